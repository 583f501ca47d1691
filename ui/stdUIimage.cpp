/*
 * Paints the element's picture into the container's graphics in one of four styles, either over
 * all its bounds or only where it meets a given rectangle, and turns container mouse messages into
 * the container's element events. A first move stamps EnterTime_, sets MouseIn and starts the
 * leave timer. Each tick then either shows the tooltip once the hover outlasts TipDelay, or, with
 * the pointer gone, stops itself, hides the tip and raises the leave event.
 */
#include "ui/stdUIimage.h"

#include <cmath>

#include "platform/message_loop.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;
using ui::DrawImagePart;
using ui::IntersectBounds;
using ui::IsRectNonEmpty;

TstdUIimage::TstdUIimage(const IstdUIContainerPtr& container) : PlacedElement(container) {
  // Without a container or owner form no timer exists, so leave detection and the delayed tooltip
  // never run.
  if (platform::Form* owner = container ? container->GetOwnerForm() : nullptr) {
    LeaveTimer_ = std::make_unique<platform::FormTimer>(*owner, 50, false);
    LeaveTimer_->OnTimer = [this] { LeaveTimerTick(); };
  }
}

TstdUIimage::~TstdUIimage() = default;

// ---------------------------------------------------------------- tooltip

void TstdUIimage::SetTipText(const std::string& text) {
  Params_.TipText = text;
  // With ShowTip off the text is only stored; SetShowTip(true) later builds the tooltip from it.
  if (!Params_.ShowTip) return;
  if (!Tooltip_) Tooltip_ = std::make_unique<TstdUItooltip>();
  SetupElementTip(*Tooltip_, Params_.TipText);
}

void TstdUIimage::SetShowTip(bool on) {
  Params_.ShowTip = on;
  // Switching off destroys the tooltip and its window; switching on rebuilds it from the stored
  // text.
  if (on)
    SetTipText(Params_.TipText);
  else
    Tooltip_.reset();
}

// ---------------------------------------------------------------- painting

// Tile (i, j), 1-based: whole where it fits, else cut at the element's own
// right and bottom edges (a cut to nothing draws nothing).
void TstdUIimage::DrawTile(gfx::Graphics& g, const gfx::Image& image, int64_t i, int64_t j) {
  const int64_t iw = image.Width(), ih = image.Height();
  const int64_t w = Params_.Width, h = Params_.height;
  const int64_t x = Params_.Left + (i - 1) * iw;
  const int64_t y = Params_.Top + (j - 1) * ih;
  if (iw * i <= w && ih * j <= h) {
    g.DrawImage(&image, int32_t(x), int32_t(y));
    return;
  }
  // The cut is the overhang past the element: a 40x30 picture in a 100x50 element draws tile (3,
  // 2) at Left + 80, Top + 30 with cw = 40 - 20 = 20 and ch = 30 - 10 = 20.
  const int64_t cw = iw - std::max<int64_t>(iw * i - w, 0);
  const int64_t ch = ih - std::max<int64_t>(ih * j - h, 0);
  // A tile starting exactly at the edge, as i = 3 with W = 80 and iw = 40, gets cw = 0 and is
  // skipped.
  if (cw <= 0 || ch <= 0) return;
  g.DrawImage(&image, gfx::RectI{int32_t(x), int32_t(y), int32_t(cw), int32_t(ch)},
              gfx::RectI{0, 0, int32_t(cw), int32_t(ch)});
}

void TstdUIimage::Redraw() {
  if (!Params_.Visible) return;
  GraphicsPtr g = GetGraphics();
  const gfx::Image* image = Params_.Image.get();
  if (!g || !image) return;
  const int32_t iw = image->Width(), ih = image->Height();
  if (iw <= 0 || ih <= 0) return;
  const int32_t L = Params_.Left, T = Params_.Top, W = Params_.Width, H = Params_.height;
  switch (Params_.DrawStyle) {
    case Enumartwork:
      g->DrawImage(image, gfx::RectI{L, T, W, H}, gfx::RectI{0, 0, W, H});
      break;
    case EnumTilesMap: {
      // One column more than W / iw: W = 100 with iw = 40 gives trunc(3.5) = 3; W = 80 also gives
      // 3, and DrawTile skips the empty third column.
      const int64_t nx = int64_t(std::trunc(double(W) / iw + 1));
      const int64_t ny = int64_t(std::trunc(double(H) / ih + 1));
      for (int64_t i = 1; i <= nx; ++i)
        for (int64_t j = 1; j <= ny; ++j) DrawTile(*g, *image, i, j);
      break;
    }
    case EnumStretch:
      g->DrawImage(image, gfx::RectF{float(L), float(T), float(W), float(H)},
                   gfx::RectF{0, 0, float(iw), float(ih)});
      break;
    case EnumGrid:
      ui::DrawNineGrid(g.get(), image, GetBoundsRect(), Params_.GridRect);
      break;
  }
}

void TstdUIimage::RectRedraw(const TRect& destRect) {
  if (!Params_.Visible) return;
  GraphicsPtr g = GetGraphics();
  const gfx::Image* image = Params_.Image.get();
  if (!g || !image) return;
  const int32_t iw = image->Width(), ih = image->Height();
  if (iw <= 0 || ih <= 0) return;
  const int32_t L = Params_.Left, T = Params_.Top, W = Params_.Width, H = Params_.height;
  const TRect C = IntersectBounds(GetBoundsRect(), destRect);
  switch (Params_.DrawStyle) {
    case Enumartwork:
      if (!IsRectNonEmpty(C)) return;
      g->DrawImage(image, gfx::RectI{C.Left, C.Top, C.Width(), C.Height()},
                   gfx::RectI{C.Left - L, C.Top - T, C.Width(), C.Height()});
      break;
    case EnumTilesMap: {
      // A rectangle beside the element asks for none of its tiles.
      if (!IsRectNonEmpty(C)) return;
      // With C.Left - L = 50, C.Right - L = 100 and iw = 40, i0 = trunc(1.25) + 1 = 2 and i1 =
      // trunc(3.5) = 3; whole tiles are drawn, cut only at the element's edges, so they may reach
      // past destRect.
      const int64_t i0 = int64_t(std::trunc(double(C.Left - L) / iw)) + 1;
      const int64_t i1 = int64_t(std::trunc(double(C.Right - L) / iw + 1));
      const int64_t j0 = int64_t(std::trunc(double(C.Top - T) / ih)) + 1;
      const int64_t j1 = int64_t(std::trunc(double(C.Bottom - T) / ih + 1));
      if (i1 < i0 || j1 < j0) return;
      for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) DrawTile(*g, *image, i, j);
      break;
    }
    case EnumStretch: {
      if (!IsRectNonEmpty(C) || W == 0 || H == 0) return;
      // C maps back into the picture in proportion: a 200-pixel-wide picture in a 100-wide
      // element, with C starting 30 in and 20 wide, reads from sx = 60 with sw = 40.
      const double sx = double(int64_t(C.Left - L) * iw) / W;
      const double sy = double(int64_t(C.Top - T) * ih) / H;
      const double sw = double(int64_t(C.Width()) * iw) / W;
      const double sh = double(int64_t(C.Height()) * ih) / H;
      // Filtering sees the whole picture, as in a full repaint.
      g->DrawImage(image, gfx::ToRectF(gfx::RectI{C.Left, C.Top, C.Width(), C.Height()}),
                   gfx::RectF{float(sx), float(sy), float(sw), float(sh)}, nullptr,
                   gfx::RectI{0, 0, iw, ih});
      break;
    }
    case EnumGrid: {
      const TRect& G = Params_.GridRect;
      // gl and gt are the left and top margins; rm and bm run from GridRect's Right and Bottom to
      // the picture's edges.
      const int32_t gl = G.Left, gt = G.Top, rm = iw - G.Right, bm = ih - G.Bottom;
      // Corners: unscaled copies of the part that falls into destRect.
      auto corner = [&](const TRect& D, auto sourceOrigin) {
        const TRect P = IntersectBounds(D, destRect);
        if (!IsRectNonEmpty(P)) return;
        // Right and bottom corners count from the picture's far edge: P.Left = L + W - rm reads
        // from x = iw - rm, which is G.Right.
        const TPoint s = sourceOrigin(P);
        g->DrawImage(image, gfx::RectI{P.Left, P.Top, P.Width(), P.Height()},
                     gfx::RectI{s.X, s.Y, P.Width(), P.Height()});
      };
      auto scaled = [&](const TRect& D, const TRect& S) {
        const TRect P = IntersectBounds(D, destRect);
        if (!IsRectNonEmpty(P)) return;
        DrawImagePart(g.get(), image, D, S, P);
      };
      corner(TRect{L, T, L + gl, T + gt},
             [&](const TRect& P) { return TPoint{P.Left - L, P.Top - T}; });
      corner(TRect{L + W - rm, T, L + W, T + gt},
             [&](const TRect& P) { return TPoint{iw - (L + W - P.Left), P.Top - T}; });
      corner(TRect{L, T + H - bm, L + gl, T + H},
             [&](const TRect& P) { return TPoint{P.Left - L, ih - (T + H - P.Top)}; });
      corner(TRect{L + W - rm, T + H - bm, L + W, T + H},
             [&](const TRect& P) { return TPoint{iw - (L + W - P.Left), ih - (T + H - P.Top)}; });
      // The four edge pieces stretch along one axis only; the last piece maps the whole GridRect
      // onto the centre.
      scaled(TRect{L + gl, T, L + W - rm, T + gt}, TRect{G.Left, 0, G.Right, G.Top});
      scaled(TRect{L + gl, T + H - bm, L + W - rm, T + H}, TRect{G.Left, G.Bottom, G.Right, ih});
      scaled(TRect{L, T + gt, L + gl, T + H - bm}, TRect{0, G.Top, G.Left, G.Bottom});
      scaled(TRect{L + W - rm, T + gt, L + W, T + H - bm}, TRect{G.Right, G.Top, iw, G.Bottom});
      scaled(TRect{L + gl, T + gt, L + W - rm, T + H - bm}, G);
      break;
    }
  }
}

// ---------------------------------------------------------------- input

void TstdUIimage::EventMouseMsg(TWMMouse& pMouse) {
  auto c = Container_.lock();
  if (!c) return;
  const uint32_t now = platform::GetMessageTime();
  const TPoint p = ElementPoint(pMouse, c->GetAttachRect(), Params_.Left, Params_.Top);
  switch (MouseActionOf(pMouse.Msg)) {
    case MouseAction::Move:
      // Only the first move after arrival counts as entering; MouseIn is set even while hidden,
      // but the enter event needs the element visible.
      if (!Params_.MouseIn) {
        Params_.MouseIn = true;
        EnterTime_ = now;
        if (Params_.Visible)
          if (auto h = c->GetOnMouseEnter()) h(this, Params_.Name);
      }
      if (LeaveTimer_ && !LeaveTimer_->Enabled()) LeaveTimer_->SetEnabled(true);
      if (auto h = c->GetOnMouseMove()) h(this, Params_.Name, KeysToShiftState(pMouse.Keys), p.X, p.Y);
      break;
    case MouseAction::Press:
      Click_.Press(now);
      if (auto h = c->GetOnMouseDown())
        h(this, Params_.Name, MouseButtonOfMessage(pMouse.Msg), KeysToShiftState(pMouse.Keys), p.X, p.Y);
      break;
    case MouseAction::DoubleClick:
      // A double click records no press, so the release after it is judged against the press that
      // began the pair.
      if (auto h = c->GetOnDbClick()) h(this, Params_.Name);
      break;
    case MouseAction::Release:
      if (auto h = c->GetOnMouseUp())
        h(this, Params_.Name, MouseButtonOfMessage(pMouse.Msg), KeysToShiftState(pMouse.Keys), p.X, p.Y);
      // OnMouseUp always comes first; OnClick follows only when this release is less than 800 ms
      // after the last press.
      if (Click_.IsClick(now))
        if (auto h = c->GetOnClick()) h(this, Params_.Name);
      break;
    case MouseAction::None:
      break;
  }
}

void TstdUIimage::LeaveTimerTick() {
  if (!IsMouseOver()) {
    LeaveTimer_->SetEnabled(false);
    if (Params_.ShowTip && Tooltip_ && Tooltip_->IsShowing()) Tooltip_->Activate(false);
    // Leave is raised once per enter, and only while the element is visible and the container
    // lives.
    if (Params_.MouseIn) {
      Params_.MouseIn = false;
      auto c = Container_.lock();
      if (c && Params_.Visible)
        if (auto h = c->GetOnMouseLeave()) h(this, Params_.Name);
    }
    return;
  }
  if (Params_.ShowTip && Tooltip_ && !Params_.TipText.empty()) {
    // Entered at 1000, a tick at 1550 gives 550, above the default TipDelay of 500, so the tip
    // shows; a time before EnterTime_ gives a negative value and no tip.
    const int64_t hovered = int64_t(platform::GetMessageTime()) - int64_t(EnterTime_);
    if (hovered > Params_.TipDelay && !Tooltip_->IsShowing()) Tooltip_->Activate(true);
  }
}
