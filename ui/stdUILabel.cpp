/*
 * Renders one caption into a bitmap of its own, measured to fit and kept until a text or font
 * setting changes, and paints the container from that bitmap. Each font setter rebuilds the font
 * and re-renders, but only SetCaption asks for a repaint; the others show at the next redraw.
 * Mouse messages are turned into label coordinates and passed to the container's own handlers with
 * the label and its name as the source; the label keeps no mouse handlers of its own.
 */
#include "ui/stdUILabel.h"

#include "platform/message_loop.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;

TstdUIlabel::TstdUIlabel(const IstdUIContainerPtr& container) : PlacedElement(container) {
  Params_.Visible = true;
  Params_.FontName = ui::GetIconTitleFont().FaceName;
  // BuildFont reads FontName, so the face must be set first.
  BuildFont();
}

TstdUIlabel::~TstdUIlabel() = default;

// ---------------------------------------------------------------- text

void TstdUIlabel::BuildFont() { Params_.BuildFont(); }

void TstdUIlabel::SetCaption(const std::string& caption) {
  // Taken before Render changes Width and height, so a shorter text also repaints what the longer
  // one covered.
  const TRect old = GetBoundsRect();
  Params_.Caption = caption;
  Render();
  RectRefresh(ui::UnionBounds(old, GetBoundsRect()));
}

void TstdUIlabel::SetFontName(const std::string& v) {
  Params_.FontName = v;
  BuildFont();
  Render();
}

void TstdUIlabel::SetFontSize(long double v) {
  Params_.FontSize = v;
  BuildFont();
  Render();
}

void TstdUIlabel::SetFontStyle(int32_t v) {
  Params_.FontStyle = v;
  BuildFont();
  Render();
}

void TstdUIlabel::SetFontColor(uint32_t v) {
  Params_.FontColor = v;
  BuildFont();
  Render();
}

void TstdUIlabel::SetTextRenderingHint(int32_t v) {
  Params_.TextRenderingHint = v;
  // The hint is set on the drawing graphics, not on the font, so no rebuild is needed.
  Render();
}

void TstdUIlabel::Render() {
  if (Params_.Caption.empty()) return;
  const auto hint = static_cast<gfx::TextRenderingHint>(Params_.TextRenderingHint);
  // A throwaway 1x1 surface with the same hint as the drawing one, so measured and drawn text
  // agree.
  auto measurer = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  measurer->SetTextRenderingHint(hint);

  TRect attach;
  if (auto c = Container_.lock()) attach = c->GetAttachRect();
  // The text is laid out in a box starting at the attach rectangle's top-left; a -1 MaxWidth or
  // MaxHeight takes the attach rectangle's Right or Bottom as the limit.
  const gfx::RectF layout{float(attach.Left), float(attach.Top),
                          float(Params_.MaxWidth != -1 ? Params_.MaxWidth : attach.Right),
                          float(Params_.MaxHeight != -1 ? Params_.MaxHeight : attach.Bottom)};
  const gfx::StringFormat format(0, 0);
  Params_.CaptionRect = measurer->MeasureString(Params_.Caption, Params_.Font.get(), layout, format);

  // Only the measured size counts; the text is drawn from the top-left corner.
  Params_.Width = int32_t(ui::RoundHalfUp(Params_.CaptionRect.Width)) + 1;
  Params_.height = int32_t(ui::RoundHalfUp(Params_.CaptionRect.Height)) + 1;
  // One pixel is added to each rounded size: a measured 52.4 x 15.6 gives a 53 x 17 bitmap.
  auto bitmap = gfx::Bitmap::Create(Params_.Width, Params_.height);
  Params_.Image = bitmap;
  Params_.TextGraphics = gfx::Graphics::FromBitmap(bitmap);
  Params_.TextGraphics->SetTextRenderingHint(hint);
  // Without a brush no text is drawn, though the bitmap is still resized.
  if (Params_.FontBrush)
    Params_.TextGraphics->DrawString(
        Params_.Caption, Params_.Font.get(),
        gfx::RectF{0, 0, float(Params_.Width), float(Params_.height)}, format, *Params_.FontBrush);
}

// ---------------------------------------------------------------- painting

void TstdUIlabel::Redraw() {
  if (!Params_.Visible) return;
  GraphicsPtr g = GetGraphics();
  const gfx::Image* image = Params_.Image.get();
  if (!g || !image) return;
  g->DrawImage(image, gfx::RectI{Params_.Left, Params_.Top, Params_.Width, Params_.height},
               gfx::RectI{0, 0, image->Width(), image->Height()});
}

void TstdUIlabel::RectRedraw(const TRect& destRect) {
  if (!Params_.Visible) return;
  GraphicsPtr g = GetGraphics();
  const gfx::Image* image = Params_.Image.get();
  if (!g || !image) return;
  const TRect D = ui::IntersectBounds(GetBoundsRect(), destRect);
  if (!(D.Left < D.Right && D.Top < D.Bottom)) return;
  ui::DrawImagePart(g.get(), image, GetBoundsRect(), TRect{0, 0, image->Width(), image->Height()}, D);
}

// ---------------------------------------------------------------- input

void TstdUIlabel::EventMouseMsg(TWMMouse& pMouse) {
  // Handlers are fetched from the container on every message, so replacing them there takes effect
  // at once; with no container the message is dropped.
  auto c = Container_.lock();
  if (!c) return;
  const uint32_t now = platform::GetMessageTime();
  const TPoint p = ElementPoint(pMouse, c->GetAttachRect(), Params_.Left, Params_.Top);
  const TShiftState shift = KeysToShiftState(pMouse.Keys);
  const TMouseButton button = MouseButtonOfMessage(pMouse.Msg);
  switch (MouseActionOf(pMouse.Msg)) {
    case MouseAction::Move:
      if (auto h = c->GetOnMouseMove()) h(this, Params_.Name, shift, p.X, p.Y);
      break;
    case MouseAction::Press:
      // The press time lets ClickTimer judge whether the coming release counts as a click.
      Click_.Press(now);
      if (auto h = c->GetOnMouseDown()) h(this, Params_.Name, button, shift, p.X, p.Y);
      break;
    case MouseAction::Release:
      if (auto h = c->GetOnMouseUp()) h(this, Params_.Name, button, shift, p.X, p.Y);
      // Up comes first; click follows only when ClickTimer accepts the time since the press.
      if (Click_.IsClick(now))
        if (auto h = c->GetOnClick()) h(this, Params_.Name);
      break;
    case MouseAction::DoubleClick:
      // A double click raises only OnDbClick, with no press or click.
      if (auto h = c->GetOnDbClick()) h(this, Params_.Name);
      break;
    case MouseAction::None:
      break;
  }
}
