/*
 * Gives another object a place to paint: a transparent bitmap the size of the element, rebuilt by
 * ResetGraphics whenever the size changes, into which the owner draws through GetGraphics.
 * Painting copies that bitmap into the container's graphics, and refreshes ask the container to
 * update the element's area; each step first raises its event so the owner can paint beforehand.
 * Entry is seen on the first move message, and leaving is found by a timer polling IsMouseOver.
 */
#include "ui/stdUIGraphics.h"

#include "ui/geometry.h"

namespace gfx = platform::gfx;

TstdUIGraphics::TstdUIGraphics(const IstdUIContainerPtr& container) : PlacedElement(container) {
  // The leave timer needs the owner form, so a surface built without a container or form never
  // reports leaving; it ticks every 50 ms.
  if (platform::Form* owner = container ? container->GetOwnerForm() : nullptr) {
    LeaveTimer_ = std::make_unique<platform::FormTimer>(*owner, 50, false);
    LeaveTimer_->OnTimer = [this] { LeaveTimerTick(); };
  }
  ResetGraphics();
}

TstdUIGraphics::~TstdUIGraphics() = default;

void TstdUIGraphics::ResetGraphics() {
  auto bitmap = gfx::Bitmap::Create(Params_.Width, Params_.height);
  auto graphics = gfx::Graphics::FromBitmap(bitmap);
  Params_.Image = bitmap;
  Params_.Graphics = graphics;
  graphics->Clear(0x00000001);  // alpha 0: fully transparent
  graphics->SetSmoothingMode(static_cast<gfx::SmoothingMode>(Params_.SmoothingMode));
  graphics->SetInterpolationMode(static_cast<gfx::InterpolationMode>(Params_.InterpolationMode));
  if (OnResetGraphics) OnResetGraphics(this);
}

void TstdUIGraphics::SetWidth(int32_t v) {
  Params_.Width = v;
  // OnResize runs while Params_.Image is still the old bitmap; the drawing is lost once
  // ResetGraphics follows.
  if (OnResize) OnResize(this);
  ResetGraphics();
}

void TstdUIGraphics::SetHeight(int32_t v) {
  Params_.height = v;
  if (OnResize) OnResize(this);
  ResetGraphics();
}

void TstdUIGraphics::SetVisible(bool v) {
  Params_.Visible = v;
  if (OnVisible) OnVisible(this);
}

void TstdUIGraphics::Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, bool bRefresh) {
  const TRect old = GetBoundsRect();
  SetBox(aLeft, aTop, aWidth, aHeight);
  if (OnMove) OnMove(aLeft, aTop, aWidth, aHeight, bRefresh);
  // The bitmap is rebuilt only when neither size is -1; otherwise the painted pixels are kept.
  if (aWidth != -1 && aHeight != -1) ResetGraphics();
  // The union repaints the vacated area too: moving {0,0,100,20} to left 50 repaints {0,0,150,20}.
  if (bRefresh) RectRefresh(ui::UnionBounds(old, GetBoundsRect()));
}

void TstdUIGraphics::Refresh() {
  auto c = Container_.lock();
  if (!c) return;
  // OnRefresh comes before the update so the owner can repaint the surface first; with no
  // container left, nothing happens.
  if (OnRefresh) OnRefresh(this);
  c->RectUpdate(GetBoundsRect());
}

void TstdUIGraphics::RectRefresh(const TRect& rect) {
  auto c = Container_.lock();
  if (!c) return;
  if (OnRectRefresh) OnRectRefresh(this, rect);
  c->RectUpdate(rect);
}

void TstdUIGraphics::ContainerToLocal(TPoint& P) const {
  // For example, container point (130,12) on a surface at left 100, top 4 becomes (30,8).
  P.X -= Params_.Left;
  P.Y -= Params_.Top;
}

void TstdUIGraphics::LocalToContainerRect(TRect& R) const {
  R.Left += Params_.Left;
  R.Right += Params_.Left;
  R.Top += Params_.Top;
  R.Bottom += Params_.Top;
}

void TstdUIGraphics::ClearRect(const TRect& R) {
  const GraphicsPtr g = Params_.Graphics;
  if (!Params_.Image || !g) return;
  // In place: only R's pixels are touched, whatever the surface's size.
  if (R.Left < R.Right && R.Top < R.Bottom) {
    g->SetClip(gfx::RectI{R.Left, R.Top, R.Width(), R.Height()});
    g->Clear(0x00000001);  // alpha 0: fully transparent
    g->ResetClip();
  }
  // Raised even when R was empty and nothing was cleared.
  if (OnResetGraphics) OnResetGraphics(this);
}

// ---------------------------------------------------------------- painting

void TstdUIGraphics::Redraw() {
  if (!Params_.Visible || !Params_.Image) return;
  GraphicsPtr g = ContainerGraphics();
  if (!g) return;
  // The whole bitmap is then scaled onto the bounds, which match its size after ResetGraphics.
  if (OnRedraw) OnRedraw(this);
  const gfx::Image* image = Params_.Image.get();
  g->DrawImage(image,
               gfx::RectF{float(Params_.Left), float(Params_.Top), float(Params_.Width),
                          float(Params_.height)},
               gfx::RectF{0, 0, float(image->Width()), float(image->Height())});
}

void TstdUIGraphics::RectRedraw(const TRect& destRect) {
  if (!Params_.Visible) return;
  GraphicsPtr g = ContainerGraphics();
  if (!g || !Params_.Image) return;
  if (OnRectRedraw) OnRectRedraw(this, destRect);
  // Only the part of the bounds inside destRect is drawn; DrawImagePart maps it back onto the
  // matching region of the bitmap.
  const TRect C = ui::IntersectBounds(GetBoundsRect(), destRect);
  if (C.Left >= C.Right || C.Top >= C.Bottom) return;
  // The owner may have replaced the bitmap in OnRectRedraw.
  const gfx::Image* image = Params_.Image.get();
  if (!image) return;
  ui::DrawImagePart(g.get(), image, GetBoundsRect(), TRect{0, 0, image->Width(), image->Height()}, C);
}

// ---------------------------------------------------------------- input

void TstdUIGraphics::EventMouseMsg(TWMMouse& pMouse) {
  // The first move message while MouseIn is false marks entry and starts the leave timer; a hidden
  // surface still tracks entry but raises no enter event.
  if (pMouse.Msg == 0x200 && !Params_.MouseIn) {
    Params_.MouseIn = true;
    if (LeaveTimer_) LeaveTimer_->SetEnabled(true);
    if (Params_.Visible && OnMouseEnter) OnMouseEnter(this);
  }
  if (OnEventMouseMsg) OnEventMouseMsg(pMouse);
}

void TstdUIGraphics::LeaveTimerTick() {
  // The timer keeps running while the pointer stays over the surface; once off, it stops and
  // raises leave only if entry was recorded and the surface is visible.
  if (IsMouseOver()) return;
  LeaveTimer_->SetEnabled(false);
  if (Params_.MouseIn) {
    Params_.MouseIn = false;
    if (Params_.Visible && OnMouseLeave) OnMouseLeave(this);
  }
}
