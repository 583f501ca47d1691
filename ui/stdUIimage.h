#pragma once
// The image element: a skin picture filling its bounds unscaled, tiled,
// stretched or as a nine-grid; raises the container's mouse events under its
// own name, finds out by itself that the pointer left (a 50 ms timer of the
// owner form) and shows a tooltip after hovering.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/placed_element.h"
#include "ui/stdUItooltip.h"
#include "ui/stdUItype.h"

class TstdUIimage final : public PlacedElement<TstdUIImageParams> {
 public:
  explicit TstdUIimage(const IstdUIContainerPtr& container);
  ~TstdUIimage() override;

  bool GetShowTip() const override { return Params_.ShowTip; }
  void SetShowTip(bool on) override;
  std::string GetTipText() const override { return Params_.TipText; }
  void SetTipText(const std::string& text) override;
  uint8_t GetKind() const override { return uikind::Image; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;

  TstdUIImageDrawStyle GetDrawStyle() const { return Params_.DrawStyle; }
  void SetDrawStyle(TstdUIImageDrawStyle style) {
    if (Params_.DrawStyle != style) Params_.DrawStyle = style;
  }
  TRect GetGridRect() const { return Params_.GridRect; }
  void SetGridRect(const TRect& r) { Params_.GridRect = r; }
  int32_t GetTag() const { return Tag_; }
  void SetTag(int32_t tag) { Tag_ = tag; }

  // For tests: the tooltip (null when there is none) and whether the leave
  // timer runs.
  const TstdUItooltip* Tooltip() const { return Tooltip_.get(); }
  bool LeaveTimerRunning() const { return LeaveTimer_ && LeaveTimer_->Enabled(); }

 private:
  void LeaveTimerTick();
  void DrawTile(platform::gfx::Graphics& g, const platform::gfx::Image& image, int64_t i, int64_t j);

  std::unique_ptr<platform::FormTimer> LeaveTimer_;
  uint32_t EnterTime_ = 0;
  std::unique_ptr<TstdUItooltip> Tooltip_;
  ClickTimer Click_;
  int32_t Tag_ = 0;
};
