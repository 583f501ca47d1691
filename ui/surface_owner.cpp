/*
 * Ties an owner to one graphics surface: binding keeps a weak reference plus a raw pointer and
 * routes the surface's callbacks to the owner's virtual handlers, and unhooking, also run on
 * destruction, clears them all. The helpers read the surface through Surface(), so after expiry
 * they return null or the unchanged point.
 */
#include "ui/surface_owner.h"

SurfaceOwner::~SurfaceOwner() { Unhook(); }

void SurfaceOwner::Unhook() {
  // A surface that outlives its owner must not call back into it.
  if (TstdUIGraphics* s = Surface()) {
    s->OnMouseEnter = nullptr;
    s->OnMouseLeave = nullptr;
    s->OnResize = nullptr;
    s->OnResetGraphics = nullptr;
    s->OnRedraw = nullptr;
    s->OnRectRedraw = nullptr;
    s->OnRefresh = nullptr;
    s->OnRectRefresh = nullptr;
    s->OnEventMouseMsg = nullptr;
    s->OnVisible = nullptr;
    s->OnMove = nullptr;
  }
  Surface_.reset();
  SurfaceRaw_ = nullptr;
}

bool SurfaceOwner::BindSurface(TstdUIGraphics* surface) {
  if (!surface) return false;
  // An unowned surface yields an expired weak pointer and is refused before any state changes.
  std::weak_ptr<TstdUIGraphics> weak = surface->weak_from_this();
  if (weak.expired()) return false;
  // Rebinding the same surface skips Unhook, so its callbacks are simply overwritten.
  if (surface != Surface()) Unhook();
  Surface_ = std::move(weak);
  SurfaceRaw_ = surface;
  // These lambdas capture this, which is why the destructor must clear them.
  surface->OnMouseEnter = [this](TstdUIBase*) { SurfaceMouseEnter(); };
  surface->OnMouseLeave = [this](TstdUIBase*) { SurfaceMouseLeave(); };
  surface->OnResize = [this](TstdUIBase*) { SurfaceResized(); };
  surface->OnResetGraphics = [this](TstdUIBase*) { SurfaceGraphicsReset(); };
  surface->OnEventMouseMsg = [this](TWMMouse& m) { SurfaceMouseMessage(m); };
  // Nothing to add to these.
  surface->OnRedraw = [](TstdUIBase*) {};
  surface->OnRectRedraw = [](TstdUIBase*, const TRect&) {};
  surface->OnRefresh = [](TstdUIBase*) {};
  surface->OnRectRefresh = [](TstdUIBase*, const TRect&) {};
  surface->OnVisible = [](TstdUIBase*) {};
  surface->OnMove = [](int32_t, int32_t, int32_t, int32_t, bool) {};
  return true;
}

GraphicsPtr SurfaceOwner::SurfaceGraphics() const {
  TstdUIGraphics* s = Surface();
  return s ? s->GetGraphics() : nullptr;
}

TPoint SurfaceOwner::SurfacePoint(const TWMMouse& m) const {
  TPoint p{m.XPos, m.YPos};
  TstdUIGraphics* s = Surface();
  if (!s) return p;
  // Window-client coordinates become container coordinates, then surface-local ones.
  if (auto c = s->GetContainer()) c->ClientToContainer(p);
  s->ContainerToLocal(p);
  return p;
}
