#pragma once
// The graphics surface: an element owning a transparent ARGB bitmap of its
// own size on which another object (the tab strip, the toolbar) paints. It is
// hit-tested and painted in list order like any element but hands every step
// of its life to its owner through its events. Its owner holds it weakly
// (ui/surface_owner.h).
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/placed_element.h"
#include "ui/stdUItype.h"

class TstdUIGraphics final : public PlacedElement<TstdUIGraphicsParams>,
                             public std::enable_shared_from_this<TstdUIGraphics> {
 public:
  explicit TstdUIGraphics(const IstdUIContainerPtr& container);
  ~TstdUIGraphics() override;

  // Resizing empties the surface: OnResize, then a new bitmap.
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  void SetVisible(bool v) override;
  // The surface's own drawing surface, on which its owner paints.
  GraphicsPtr GetGraphics() const override { return Params_.Graphics; }
  uint8_t GetKind() const override { return uikind::Graphics; }
  void Redraw() override;
  void RectRedraw(const TRect& destRect) override;
  void Refresh() override;
  void RectRefresh(const TRect& rect) override;
  void EventMouseMsg(TWMMouse& pMouse) override;
  void Move(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, bool bRefresh) override;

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

  std::unique_ptr<platform::FormTimer> LeaveTimer_;
};
