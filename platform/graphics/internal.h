#pragma once
// Cairo-side state behind the objects of platform/graphics.h. Internal to
// platform/graphics.
#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <vector>

#include "platform/graphics.h"

namespace platform::gfx {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

struct Image::Impl {
  SurfacePtr surface;          // image surface, ARGB32 or RGB24
  std::vector<uint8_t> bytes;  // the PNG the image was decoded from
};

struct Font::Impl {
  PangoFontDescription* description = nullptr;
  ~Impl() {
    if (description) pango_font_description_free(description);
  }
};

// What a drawing surface draws on.
struct Graphics::Target {
  virtual ~Target() = default;
  // The context to draw with; null when there is nothing to draw on.
  virtual cairo_t* Begin() = 0;
  // The device-space box an operation may have changed (already clipped to
  // the surface).
  virtual void End(const RectI& changed) {}
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Clears all of the target to one opaque colour without drawing, when the
  // target can hold it that way; false to have it painted.
  virtual bool ClearWhole(Argb) { return false; }
};

// Text layout shared by measuring and drawing.
RectF MeasureText(const std::string& text, const Font& font, const RectF& layout,
                  const StringFormat& format, TextRenderingHint hint);
void ShowText(cairo_t* cr, const std::string& text, const Font& font, const RectF& layout,
              const StringFormat& format, TextRenderingHint hint);

std::unique_ptr<Graphics::Target> MakeBitmapTarget(std::shared_ptr<Bitmap> bitmap);

}  // namespace platform::gfx
