#pragma once
// The part every object that paints on a graphics surface shares (the
// toolbar, the tab strip): it holds the surface through a weak reference, so
// a surface that goes first (with its container) is simply no longer there,
// and takes the surface's events, which it hands back when it goes itself.
#include <memory>

#include "ui/stdUIGraphics.h"
#include "ui/stdUItype.h"

class SurfaceOwner {
 public:
  SurfaceOwner() = default;
  virtual ~SurfaceOwner();
  SurfaceOwner(const SurfaceOwner&) = delete;
  SurfaceOwner& operator=(const SurfaceOwner&) = delete;

  // The surface, or null when none is attached or it has gone.
  TstdUIGraphics* Surface() const { return Surface_.expired() ? nullptr : SurfaceRaw_; }

 protected:
  // Takes over the surface's events (a surface attached before is let go).
  // False, changing nothing, for null or for a surface that no container
  // holds.
  bool BindSurface(TstdUIGraphics* surface);
  // The surface's drawing surface; null without a surface.
  GraphicsPtr SurfaceGraphics() const;
  // The position of a routed mouse message (window-client coordinates) on
  // the surface.
  TPoint SurfacePoint(const TWMMouse& m) const;
  // Makes `rect` (surface coordinates, edges) transparent, lets `draw` paint
  // into it and shows that rectangle on the window.
  template <typename Draw>
  void RedrawSurfaceRect(TRect rect, Draw&& draw) {
    TstdUIGraphics* s = Surface();
    if (!s) return;
    s->ClearRect(rect);
    draw();
    s->LocalToContainerRect(rect);
    s->RectRefresh(rect);
  }

  // The surface's events; each does nothing unless overridden.
  virtual void SurfaceMouseMessage(TWMMouse& m) {}
  virtual void SurfaceMouseEnter() {}
  virtual void SurfaceMouseLeave() {}
  virtual void SurfaceResized() {}
  virtual void SurfaceGraphicsReset() {}

 private:
  void Unhook();

  std::weak_ptr<TstdUIGraphics> Surface_;
  TstdUIGraphics* SurfaceRaw_ = nullptr;
};
