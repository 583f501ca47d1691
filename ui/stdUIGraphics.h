#pragma once
// The graphics surface: an element owning a transparent ARGB bitmap of its
// own size on which another object (the tab strip, the toolbar) paints. It is
// hit-tested and painted in list order like any element but hands every step
// of its life to its owner through its events.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/stdUItype.h"

class TstdUIGraphics final : public TstdUIBase {
 public:
  explicit TstdUIGraphics(const IstdUIContainerPtr& container);
  ~TstdUIGraphics() override;

  int32_t GetTop() const override { return Params_.Top; }
  void SetTop(int32_t v) override { Params_.Top = v; }
  int32_t GetLeft() const override { return Params_.Left; }
  void SetLeft(int32_t v) override { Params_.Left = v; }
  int32_t GetWidth() const override { return Params_.Width; }
  // Resizing empties the surface: OnResize, then a new bitmap.
  void SetWidth(int32_t v) override;
  int32_t GetHeight() const override { return Params_.height; }
  void SetHeight(int32_t v) override;
  bool GetVisible() const override { return Params_.Visible; }
  void SetVisible(bool v) override;
  TImagePtr GetImage() const override { return Params_.Image; }
  void SetImage(TImagePtr image) override { Params_.Image = std::move(image); }
  // The surface's own drawing surface, on which its owner paints.
  TGraphicsPtr GetGraphics() const override { return Params_.Graphics; }
  TRect GetBoundsRect() const override;
  uint8_t GetKind() const override { return uikind::Graphics; }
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

  const TstdUIGraphicsParams& GetParams() const { return Params_; }
  void SetParams(const TstdUIGraphicsParams& params) { Params_ = params; }

  // A new transparent bitmap of the current size; raises OnResetGraphics.
  void ResetGraphics();
  // A container point to a point on the surface.
  void ContainerToLocal(TPoint& P) const;
  // A rectangle on the surface to container coordinates.
  void LocalToContainerRect(TRect& R) const;
  // Makes the pixels inside R (surface coordinates) transparent.
  void ClearRect(const TRect& R);

  bool LeaveTimerRunning() const { return LeaveTimer_ && LeaveTimer_->Enabled(); }
  // The container the surface lives in (null once it is gone).
  IstdUIContainerPtr GetContainer() const { return Container_.lock(); }

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TNotifyEvent OnResetGraphics;
  TOnRedraw OnRedraw;
  TOnRectRedraw OnRectRedraw;
  TOnRefresh OnRefresh;
  TOnRectRefresh OnRectRefresh;
  TOnEventMouseMsg OnEventMouseMsg;
  TOnVisible OnVisible;
  TOnMove OnMove;

 private:
  void LeaveTimerTick();
  TGraphicsPtr ContainerGraphics() const;

  TstdUIGraphicsParams Params_;
  std::weak_ptr<IstdUIContainer> Container_;
  std::unique_ptr<platform::FormTimer> LeaveTimer_;
};
