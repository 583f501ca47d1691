// Drawing surfaces on a window's backing store. The store is looked up again
// for every operation because a resize replaces it.
#include <cairo.h>

#include "platform/backing_store.h"
#include "platform/core/core.h"
#include "platform/graphics/internal.h"

namespace platform::gfx {
namespace {

// Begin makes a Cairo image surface over the backing store's pixels and keeps it until the store's
// address, size or stride changes; a resize that hands over a new buffer therefore gets a new
// surface and context.
class WindowTarget final : public Graphics::Target {
 public:
  explicit WindowTarget(Hwnd hwnd) : hwnd_(hwnd) {}

  // An empty store drops the surface, context and remembered view, and returns null so the caller
  // draws nothing.
  cairo_t* Begin() override {
    PixelView view = GetBackingStore(hwnd_);
    if (view.empty()) {
      cr_.reset();
      surface_.reset();
      view_ = PixelView{};
      return nullptr;
    }
    if (!cr_ || view.pixels != view_.pixels || view.width != view_.width ||
        view.height != view_.height || view.stride != view_.stride) {
      view_ = view;
      surface_.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(view.pixels),
                                                         CAIRO_FORMAT_ARGB32, view.width, view.height,
                                                         view.stride));
      cr_.reset(cairo_create(surface_.get()));
    }
    return cr_.get();
  }

  // The flush has to come before PresentRect, or Cairo's pending drawing might not yet be in the
  // pixels being shown.
  void End(const RectI& changed) override {
    cairo_surface_flush(surface_.get());
    PresentRect(hwnd_, RectOfSize(changed.X, changed.Y, changed.Width, changed.Height));
  }

  // The size is read from the current store, not from view_, so it is correct even before the next
  // Begin after a resize.
  int32_t Width() const override { return GetBackingStore(hwnd_).width; }
  int32_t Height() const override { return GetBackingStore(hwnd_).height; }
  // An opaque colour is its own premultiplied pixel.
  bool ClearWhole(Argb color) override { return detail::ClearUnmadeStore(hwnd_, color); }

 private:
  Hwnd hwnd_;
  // The store geometry the current surface and context were built for.
  PixelView view_;
  SurfacePtr surface_;
  ContextPtr cr_;
};

}  // namespace

std::shared_ptr<Graphics> Graphics::FromWindow(Hwnd hwnd) {
  return std::shared_ptr<Graphics>(new Graphics(std::make_unique<WindowTarget>(hwnd)));
}

}  // namespace platform::gfx
