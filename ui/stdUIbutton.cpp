/*
 * Implements a skinned push button drawn from a strip of PicNum frames on the container's
 * graphics, with a timed cross-fade between the normal and hover frames. EventMouseMsg moves State
 * between 0 (normal), 1 (hover) and 2 (pressed), calls Refresh and raises the container's
 * handlers. Tick, run by AnimTimer_ every Interval milliseconds, advances the EnterStep and
 * LeaveStep counters, shows or hides the tooltip and notices that the mouse has left. RectRedraw
 * maps any part of the button onto the same part of the chosen frame and blends in the partner
 * frame according to the step counters. Each font setter rebuilds the font and brushes.
 */
#include "ui/stdUIbutton.h"

#include <cmath>

#include "platform/message_loop.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;

// The timer exists only when the container has an owner form. Without it StartTimer and StopTimer
// do nothing, so no fade steps or leave detection run.
TstdUIbutton::TstdUIbutton(const IstdUIContainerPtr& container) : PlacedElement(container) {
  Params_.Interval = 50;
  if (platform::Form* owner = container ? container->GetOwnerForm() : nullptr) {
    AnimTimer_ = std::make_unique<platform::FormTimer>(*owner, uint32_t(Params_.Interval), false);
    AnimTimer_->OnTimer = [this] { Tick(); };
  }
  // The identity matrix draws images unchanged until SetFadeAlpha replaces it.
  FadeAttributes_.SetColorMatrix(gfx::ColorMatrix::Identity());
  // Only the face name is taken; the size stays 12 pixels.
  Params_.FontName = ui::GetIconTitleFont().FaceName;
}

TstdUIbutton::~TstdUIbutton() = default;

// ---------------------------------------------------------------- properties

void TstdUIbutton::SetLeaveCacheNum(int32_t v) {
  // Setting the count also puts the step at its end, so the fade starts out complete: step / steps
  // is 1 for the current frame.
  Params_.LeaveCacheNum = v;
  Params_.LeaveStep = v;
}

void TstdUIbutton::SetEnterCacheNum(int32_t v) {
  Params_.EnterCacheNum = v;
  Params_.EnterStep = v;
}

void TstdUIbutton::SetInterval(int32_t v) {
  Params_.Interval = v;
  // The timer gets 0 for a negative value, while Params_ keeps the raw value.
  if (AnimTimer_) AnimTimer_->SetInterval(uint32_t(std::max(v, 0)));
}

void TstdUIbutton::SetCaption(const std::string& caption) {
  if (!Params_.FontFamily) BuildFont();
  Params_.Caption = caption;
}

void TstdUIbutton::SetFontName(const std::string& v) {
  Params_.FontName = v;
  BuildFont();
}

void TstdUIbutton::SetFontSize(long double v) {
  Params_.FontSize = v;
  BuildFont();
}

void TstdUIbutton::SetFontStyle(int32_t v) {
  Params_.FontStyle = v;
  BuildFont();
}

void TstdUIbutton::SetFontColor(uint32_t v) {
  Params_.FontColor = v;
  BuildFont();
}

void TstdUIbutton::BuildFont() {
  // DisabledBrush is rebuilt with every font build, so a change to DisabledFontColor shows after
  // the next rebuild.
  Params_.BuildFont();
  Params_.DisabledBrush = std::make_shared<gfx::SolidBrush>(Params_.DisabledFontColor);
}

void TstdUIbutton::SetTipText(const std::string& text) {
  Params_.TipText = text;
  if (!Params_.ShowTip) return;
  if (!Tooltip_) Tooltip_ = std::make_unique<TstdUItooltip>();
  SetupElementTip(*Tooltip_, Params_.TipText);
}

// ---------------------------------------------------------------- frames

int32_t TstdUIbutton::FrameEdge(int32_t k) const {
  // Edges are rounded half up from Width / PicNum * k. For width 100 and PicNum 3 the edges are 0,
  // 33, 67 and 100, and frame k spans edge k to edge k + 1.
  if (k <= 0 || !Params_.Image || Params_.PicNum <= 0) return 0;
  const long double w = Params_.Image->Width();
  return int32_t(std::trunc(w / Params_.PicNum * k + 0.5L));
}

TRect TstdUIbutton::FrameRect(int32_t k) const {
  const int32_t h = Params_.Image ? Params_.Image->Height() : 0;
  return TRect{FrameEdge(k), 0, FrameEdge(k + 1), h};
}

void TstdUIbutton::SetFadeAlpha(float alpha) {
  FadeAttributes_.SetColorMatrix(gfx::ColorMatrix::AlphaFactor(alpha));
}

// The part D of the button, mapped back into frame S.
void TstdUIbutton::DrawFrame(gfx::Graphics& g, const TRect& D, const TRect& S,
                             const gfx::ImageAttributes* attributes) {
  const int32_t sw = S.Width(), sh = S.Height();
  const int32_t W = Params_.Width, H = Params_.height;
  // The part's offset inside the button is scaled into the frame. For a button 100 wide at Left 10
  // and a frame 33 wide, a part at x 60 starts 50 * 33 / 100 = 16.5 into the frame.
  const float sx = float(S.Left) + float((D.Left - Params_.Left) * sw) / float(W);
  const float sy = float(S.Top) + float((D.Top - Params_.Top) * sh) / float(H);
  const float pw = float(D.Width() * sw) / float(W);
  const float ph = float(D.Height() * sh) / float(H);
  // Filtering stays inside the frame and sees all of it, so a part repaints
  // exactly as the whole button would.
  g.DrawImage(Params_.Image.get(), gfx::ToRectF(gfx::RectI{D.Left, D.Top, D.Width(), D.Height()}),
              gfx::RectF{sx, sy, pw, ph}, attributes, gfx::ToRectI(S));
}

void TstdUIbutton::DrawCaption(gfx::Graphics& g) {
  if (!Params_.FontFamily) BuildFont();
  const gfx::StringFormat format(0, 0);
  // CaptionRect is updated on every call, even when no brush is set and nothing is drawn.
  Params_.CaptionRect =
      g.MeasureString(Params_.Caption, Params_.Font.get(),
                      gfx::RectF{0, 0, float(Params_.Width), float(Params_.height)}, format);
  const gfx::RectF& cr = Params_.CaptionRect;
  // For a Width of 100 and a measured width of 41, x is Left + RoundHalfUp(29.5) = Left + 30.
  const int64_t x = ui::RoundHalfUp(Params_.Left + (Params_.Width - (long double)cr.Width) / 2);
  const int64_t y = ui::RoundHalfUp(Params_.Top + (Params_.height - (long double)cr.Height) / 2);
  const auto& brush = Params_.Enabled ? Params_.FontBrush : Params_.DisabledBrush;
  if (!brush) return;
  g.DrawString(Params_.Caption, Params_.Font.get(), gfx::RectF{float(x), float(y), cr.Width, cr.Height},
               format, *brush);
}

void TstdUIbutton::Redraw() { RectRedraw(GetBoundsRect()); }

void TstdUIbutton::RectRedraw(const TRect& destRect) {
  if (!Params_.Visible) return;
  GraphicsPtr g = GetGraphics();
  if (!g || !Params_.Image) return;
  // Any request is clipped to the button, and an empty overlap paints nothing.
  const TRect D = ui::IntersectBounds(GetBoundsRect(), destRect);
  if (!(D.Right > D.Left && D.Bottom > D.Top)) return;

  TRect current, partner;
  // A disabled button uses frame 3. A pressed one uses frame 2, or frame 0 when PicNum is below 3.
  // Hover shows frame 1 over frame 0, and normal shows frame 0 over frame 1.
  if (!Params_.Enabled) {
    current = FrameRect(3);
  } else if (Params_.State == 2) {
    current = FrameRect(Params_.PicNum >= 3 ? 2 : 0);
  } else if (Params_.State == 1) {
    current = FrameRect(1);
    partner = FrameRect(0);
  } else {
    current = FrameRect(0);
    partner = FrameRect(1);
  }

  const bool hover = Params_.State == 1;
  const int32_t steps = hover ? Params_.EnterCacheNum : Params_.LeaveCacheNum;
  const int32_t step = hover ? Params_.EnterStep : Params_.LeaveStep;
  // A fade needs at least one step to divide by; without it the frame shows plain.
  if (Params_.Enabled && Params_.State != 2 && Params_.UseCache && steps > 0) {
    // With 5 steps at step 2, the partner is drawn at 3/5 alpha and the current frame at 2/5. At
    // step 5 the partner disappears.
    SetFadeAlpha(float(steps - step) / float(steps));
    DrawFrame(*g, D, partner, &FadeAttributes_);
    SetFadeAlpha(float(step) / float(steps));
    DrawFrame(*g, D, current, &FadeAttributes_);
  } else {
    DrawFrame(*g, D, current, nullptr);
  }

  if (!Params_.Caption.empty()) DrawCaption(*g);
}

// ---------------------------------------------------------------- input

void TstdUIbutton::StartTimer() {
  if (AnimTimer_ && !AnimTimer_->Enabled()) AnimTimer_->SetEnabled(true);
}

void TstdUIbutton::StopTimer() {
  if (AnimTimer_) AnimTimer_->SetEnabled(false);
}

void TstdUIbutton::EventMouseMsg(TWMMouse& pMouse) {
  auto c = Container_.lock();
  if (!c) return;
  const uint32_t now = platform::GetMessageTime();
  const TPoint p = ElementPoint(pMouse, c->GetAttachRect(), Params_.Left, Params_.Top);
  // State always changes, but the container's handlers are raised only while the button is
  // enabled.
  const bool raise = Params_.Enabled;
  const TShiftState shift = KeysToShiftState(pMouse.Keys);
  const TMouseButton button = MouseButtonOfMessage(pMouse.Msg);
  switch (MouseActionOf(pMouse.Msg)) {
    case MouseAction::Move:
      if (Params_.State == 0) {
        // Example: after a fade-out stopped at LeaveStep 4 of 10, with EnterCacheNum 5, EnterStep
        // becomes 6 * 5 / 10 = 3. Frame 1 then shows at 0.6, as frame 1 did at that point of the
        // fade-out.
        Params_.State = 1;
        // Continue an interrupted fade-out from the same blend.
        if (Params_.LeaveCacheNum > Params_.LeaveStep)
          Params_.EnterStep = int32_t(std::trunc(
              double((Params_.LeaveCacheNum - Params_.LeaveStep) * Params_.EnterCacheNum) /
              Params_.LeaveCacheNum));
        else
          Params_.EnterStep = 1;
        Params_.LeaveStep = 1;
        Refresh();
        // EnterTime_ is where Tick measures TipDelay from.
        EnterTime_ = now;
        if (raise)
          if (auto h = c->GetOnMouseEnter()) h(this, Params_.Name);
      }
      // The timer is started on every move, so Tick keeps stepping the fade and can notice the
      // leave.
      StartTimer();
      if (raise)
        if (auto h = c->GetOnMouseMove()) h(this, Params_.Name, shift, p.X, p.Y);
      break;
    case MouseAction::Press:
      // The press time is recorded here so Click_.IsClick can decide at release whether the
      // release counts as a click.
      Click_.Press(now);
      // The fade-in is marked complete, so the hover frame shows at once after the release.
      Params_.EnterStep = Params_.EnterCacheNum;
      if (Params_.State != 2) {
        Params_.State = 2;
        Refresh();
      }
      if (raise)
        if (auto h = c->GetOnMouseDown()) h(this, Params_.Name, button, shift, p.X, p.Y);
      break;
    case MouseAction::Release:
      if (Params_.State != 1) {
        Params_.State = 1;
        Refresh();
      }
      if (raise)
        if (auto h = c->GetOnMouseUp()) h(this, Params_.Name, button, shift, p.X, p.Y);
      if (raise && Click_.IsClick(now))
        if (auto h = c->GetOnClick()) h(this, Params_.Name);
      break;
    case MouseAction::DoubleClick:
      if (raise)
        if (auto h = c->GetOnDbClick()) h(this, Params_.Name);
      break;
    case MouseAction::None:
      break;
  }
}

void TstdUIbutton::Tick() {
  // While the mouse is over the button, the tip is shown once TipDelay milliseconds have passed
  // since entry, and each tick adds one fade-in step.
  if (IsMouseOver()) {
    if (Params_.ShowTip && Tooltip_ && !Params_.TipText.empty()) {
      const int64_t hovered = int64_t(platform::GetMessageTime()) - int64_t(EnterTime_);
      if (hovered > Params_.TipDelay && !Tooltip_->IsShowing()) Tooltip_->Activate(true);
    }
    if (Params_.UseCache && Params_.EnterStep < Params_.EnterCacheNum && Params_.State == 1) {
      ++Params_.EnterStep;
      Refresh();
    }
    return;
  }
  // Once the mouse is off, the timer stops when the fade-out is complete or when UseCache is off.
  if (Params_.LeaveStep < Params_.LeaveCacheNum) ++Params_.LeaveStep;
  if (Params_.LeaveStep >= Params_.LeaveCacheNum) StopTimer();
  if (!Params_.UseCache) StopTimer();
  if (Params_.ShowTip && Tooltip_ && Tooltip_->IsShowing()) Tooltip_->Activate(false);
  if (Params_.State != 0) {
    // Example: a fade-in stopped at EnterStep 2 of 5, with LeaveCacheNum 10, gives LeaveStep 3 *
    // 10 / 5 = 6. Frame 0 then shows at 0.6, matching the blend at that moment.
    Params_.State = 0;
    // Continue an interrupted fade-in from the same blend.
    if (Params_.EnterCacheNum > Params_.EnterStep)
      Params_.LeaveStep = int32_t(std::trunc(
          double((Params_.EnterCacheNum - Params_.EnterStep) * Params_.LeaveCacheNum) /
          Params_.EnterCacheNum));
    else
      Params_.LeaveStep = 1;
    // The leave handler fires only on the tick that resets State. Refresh runs on every tick to
    // paint the current fade step.
    if (Params_.Enabled)
      if (auto c = Container_.lock())
        if (auto h = c->GetOnMouseLeave()) h(this, Params_.Name);
  }
  Refresh();
}
