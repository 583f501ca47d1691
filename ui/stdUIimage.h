#pragma once
// The image element: a skin picture filling its bounds unscaled, tiled,
// stretched or as a nine-grid; raises the container's mouse events under its
// own name, finds out by itself that the pointer left (a 50 ms timer of the
// owner form) and shows a tooltip after hovering.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/stdUItooltip.h"
#include "ui/stdUItype.h"

class TstdUIimage final : public TstdUIBase {
 public:
  explicit TstdUIimage(const IstdUIContainerPtr& container);
  ~TstdUIimage() override;

  int32_t GetTop() const override { return Params_.Top; }
  void SetTop(int32_t v) override { Params_.Top = v; }
  int32_t GetLeft() const override { return Params_.Left; }
  void SetLeft(int32_t v) override { Params_.Left = v; }
  int32_t GetWidth() const override { return Params_.Width; }
  void SetWidth(int32_t v) override { Params_.Width = v; }
  int32_t GetHeight() const override { return Params_.height; }
  void SetHeight(int32_t v) override { Params_.height = v; }
  bool GetVisible() const override { return Params_.Visible; }
  void SetVisible(bool v) override { Params_.Visible = v; }
  TImagePtr GetImage() const override { return Params_.Image; }
  void SetImage(TImagePtr image) override { Params_.Image = std::move(image); }
  TGraphicsPtr GetGraphics() const override;
  bool GetShowTip() const override { return Params_.ShowTip; }
  void SetShowTip(bool on) override;
  std::string GetTipText() const override { return Params_.TipText; }
  void SetTipText(const std::string& text) override;
  TRect GetBoundsRect() const override;
  uint8_t GetKind() const override { return uikind::Image; }
  bool CursorInBounds() const override;
  std::string GetName() const override { return Params_.Name; }
  void SetName(const std::string& name) override { Params_.Name = name; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void Refresh() override;
  void RectRefresh(const TRect& rect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;
  void Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, bool bRefresh) override;
  bool IsMouseOver() const override;

  const TstdUIImageParams& GetParams() const { return Params_; }
  void SetParams(const TstdUIImageParams& params) { Params_ = params; }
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

  TstdUIImageParams Params_;
  std::weak_ptr<IstdUIContainer> Container_;
  std::unique_ptr<platform::FormTimer> LeaveTimer_;
  uint32_t EnterTime_ = 0;
  std::unique_ptr<TstdUItooltip> Tooltip_;
  TClickTimer Click_;
  int32_t Tag_ = 0;
};
