#pragma once
// The push button: paints itself from a horizontal strip of frames (normal,
// hover, pressed, disabled), cross-fades between the normal and the hover
// frame on a 50 ms timer of the owner form, can carry a centred caption and a
// tooltip, and raises the container's mouse events while it is enabled.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/placed_element.h"
#include "ui/stdUItooltip.h"
#include "ui/stdUItype.h"

class TstdUIbutton final : public PlacedElement<TstdUIbuttonParams> {
 public:
  explicit TstdUIbutton(const IstdUIContainerPtr& container);
  ~TstdUIbutton() override;

  bool GetShowTip() const override { return Params_.ShowTip; }
  // Stores only: the next SetTipText builds the tooltip.
  void SetShowTip(bool on) override { Params_.ShowTip = on; }
  std::string GetTipText() const override { return Params_.TipText; }
  void SetTipText(const std::string& text) override;
  uint8_t GetKind() const override { return uikind::Button; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;

  int32_t GetPicNum() const { return Params_.PicNum; }
  void SetPicNum(int32_t v) { Params_.PicNum = v; }
  bool GetEnabled() const { return Params_.Enabled; }
  void SetEnabled(bool v) { Params_.Enabled = v; }
  bool GetUseCache() const { return Params_.UseCache; }
  void SetUseCache(bool v) { Params_.UseCache = v; }
  int32_t GetLeaveCacheNum() const { return Params_.LeaveCacheNum; }
  void SetLeaveCacheNum(int32_t v);
  int32_t GetEnterCacheNum() const { return Params_.EnterCacheNum; }
  void SetEnterCacheNum(int32_t v);
  int32_t GetInterval() const { return Params_.Interval; }
  void SetInterval(int32_t v);
  int32_t GetTag() const { return Tag_; }
  void SetTag(int32_t tag) { Tag_ = tag; }
  std::string GetCaption() const { return Params_.Caption; }
  void SetCaption(const std::string& caption);
  std::string GetFontName() const { return Params_.FontName; }
  void SetFontName(const std::string& v);
  long double GetFontSize() const { return Params_.FontSize; }
  void SetFontSize(long double v);
  int32_t GetFontStyle() const { return Params_.FontStyle; }
  void SetFontStyle(int32_t v);
  uint32_t GetFontColor() const { return Params_.FontColor; }
  void SetFontColor(uint32_t v);
  int32_t GetTextRenderingHint() const { return Params_.TextRenderingHint; }
  void SetTextRenderingHint(int32_t v) { Params_.TextRenderingHint = v; }

  // Frame k of the strip: (FrameEdge(k), 0, FrameEdge(k + 1), image height).
  TRect FrameRect(int32_t k) const;
  int32_t FrameEdge(int32_t k) const;

  // One animation step; the timer calls it every Interval ms.
  void Tick();

  // For tests.
  const TstdUItooltip* Tooltip() const { return Tooltip_.get(); }
  bool TimerRunning() const { return AnimTimer_ && AnimTimer_->Enabled(); }

 private:
  void BuildFont();
  void SetFadeAlpha(float alpha);
  void DrawFrame(platform::gfx::Graphics& g, const TRect& D, const TRect& S,
                 const platform::gfx::ImageAttributes* attributes);
  void DrawCaption(platform::gfx::Graphics& g);
  void StartTimer();
  void StopTimer();

  std::unique_ptr<platform::FormTimer> AnimTimer_;
  uint32_t EnterTime_ = 0;
  std::unique_ptr<TstdUItooltip> Tooltip_;
  platform::gfx::ImageAttributes FadeAttributes_;
  ClickTimer Click_;
  int32_t Tag_ = 0;
};
