// Drawing surfaces: each operation runs in its own save/restore so the
// surface's modes and clip are applied fresh and nothing leaks between calls.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/internal.h"

namespace platform::gfx {
namespace {

// Cairo takes each channel as a double in 0..1, so every 8-bit component is divided by 255; an
// alpha of 0x80 becomes about 0.502.
void SetSourceColor(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0,
                        AlphaOf(c) / 255.0);
}

// Bicubic filtering in Cairo (CAIRO_FILTER_BEST) is a separable convolution
// several times slower than GOOD, which already prefilters when shrinking and
// interpolates bilinearly when growing; skin pieces look the same either way.
cairo_filter_t FilterFor(InterpolationMode mode) {
  // Every mode not named here, including the default, gets bilinear filtering.
  switch (mode) {
    case InterpolationMode::NearestNeighbor:
      return CAIRO_FILTER_NEAREST;
    case InterpolationMode::HighQuality:
    case InterpolationMode::Bicubic:
    case InterpolationMode::HighQualityBilinear:
    case InterpolationMode::HighQualityBicubic:
      return CAIRO_FILTER_GOOD;
    default:
      return CAIRO_FILTER_BILINEAR;
  }
}

// Only AntiAlias and HighQuality turn on Cairo's default antialiasing; every other smoothing mode
// draws hard edges.
cairo_antialias_t AntialiasFor(SmoothingMode mode) {
  return (mode == SmoothingMode::AntiAlias || mode == SmoothingMode::HighQuality)
             ? CAIRO_ANTIALIAS_DEFAULT
             : CAIRO_ANTIALIAS_NONE;
}

// True for values with no fractional part, such as 3.0 but not 2.5; used to tell whether an image
// draw lands on whole pixels.
bool IsWhole(float v) { return std::floor(v) == v; }

// Overlap of two position-and-size boxes, e.g. {0,0,10,10} and {5,5,10,10} give {5,5,5,5}; boxes
// that only touch or do not meet give an empty RectI.
RectI Intersect(const RectI& a, const RectI& b) {
  int32_t l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  int32_t r = std::min(a.X + a.Width, b.X + b.Width), bo = std::min(a.Y + a.Height, b.Y + b.Height);
  if (r <= l || bo <= t) return RectI{};
  return RectI{l, t, r - l, bo - t};
}

// Smallest whole-pixel box covering a fractional one: x=1.5 and w=2 give left 1 and right
// ceil(3.5)=4, so width 3.
RectI Enclosing(double x, double y, double w, double h) {
  int32_t l = int32_t(std::floor(x)), t = int32_t(std::floor(y));
  int32_t r = int32_t(std::ceil(x + w)), b = int32_t(std::ceil(y + h));
  return RectI{l, t, r - l, b - t};
}

// Writes through alpha only when the other 24 entries match the identity, and returns true just
// when that entry lies in 0..1.
bool IsPlainAlpha(const ColorMatrix& m, float* alpha) {
  ColorMatrix id = ColorMatrix::Identity();
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      if (!(i == 3 && j == 3) && m.m[i][j] != id.m[i][j]) return false;
  *alpha = m.m[3][3];
  return *alpha >= 0.0f && *alpha <= 1.0f;
}

// Rounds to the nearest byte: 0.5 gives lround(127.5)=128; values outside 0..1 clamp to 0 or 255.
uint8_t ClampByte(float v) { return uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

// A copy of `area` of the surface with the colour matrix applied per pixel.
SurfacePtr TransformedCopy(cairo_surface_t* src, const RectI& area, const ColorMatrix& cm) {
  // The copy is sized to the area alone, so its pixel (0,0) is the source's (area.X, area.Y); the
  // draw matrix offsets by area for this reason.
  SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.Width, area.Height));
  // Pending Cairo drawing must reach pixel memory before it is read directly.
  cairo_surface_flush(src);
  // RGB24 leaves the top byte undefined, so such pixels are taken as opaque instead of reading it.
  const bool opaque = cairo_image_surface_get_format(src) == CAIRO_FORMAT_RGB24;
  const uint8_t* sdata = cairo_image_surface_get_data(src);
  const int sstride = cairo_image_surface_get_stride(src);
  uint8_t* odata = cairo_image_surface_get_data(out.get());
  const int ostride = cairo_image_surface_get_stride(out.get());
  for (int y = 0; y < area.Height; ++y) {
    const uint32_t* srow = reinterpret_cast<const uint32_t*>(sdata + size_t(area.Y + y) * sstride) + area.X;
    uint32_t* orow = reinterpret_cast<uint32_t*>(odata + size_t(y) * ostride);
    for (int x = 0; x < area.Width; ++x) {
      uint32_t p = srow[x];
      float a = opaque ? 1.0f : (p >> 24) / 255.0f;
      float in[5] = {0, 0, 0, a, 1};
      // Stored colour is premultiplied; dividing by alpha gives straight colour for the matrix,
      // e.g. red 0x40 at alpha 0x80 gives about 0.5. Transparent pixels keep zero colour so
      // nothing is divided by zero.
      if (a > 0) {
        in[0] = ((p >> 16) & 0xFF) / 255.0f / a;
        in[1] = ((p >> 8) & 0xFF) / 255.0f / a;
        in[2] = (p & 0xFF) / 255.0f / a;
      }
      float res[4];
      for (int j = 0; j < 4; ++j) {
        float v = 0;
        // Row vector times matrix: input i (R, G, B, A, then a constant 1) weights output column
        // j, so row 4 adds a fixed offset.
        for (int i = 0; i < 5; ++i) v += in[i] * cm.m[i][j];
        res[j] = std::clamp(v, 0.0f, 1.0f);
      }
      uint8_t oa = ClampByte(res[3]);
      // The ARGB32 output must be premultiplied, so each colour is scaled by the new alpha before
      // packing.
      orow[x] = (uint32_t(oa) << 24) | (uint32_t(ClampByte(res[0] * res[3])) << 16) |
                (uint32_t(ClampByte(res[1] * res[3])) << 8) | ClampByte(res[2] * res[3]);
    }
  }
  // The pixels were written directly, so Cairo must be told to drop anything it cached for this
  // surface.
  cairo_surface_mark_dirty(out.get());
  return out;
}

// A surface sharing the pixels of `area` of an image surface.
SurfacePtr AliasOf(cairo_surface_t* src, const RectI& area) {
  // The alias reads src's memory directly, so pending drawing must land there first.
  cairo_surface_flush(src);
  uint8_t* data = cairo_image_surface_get_data(src);
  const int stride = cairo_image_surface_get_stride(src);
  // Points at the area's first pixel with src's own stride and format, so the area is read in
  // place without copying; Cairo does not keep src alive for it, so src must outlive the alias.
  return SurfacePtr(cairo_image_surface_create_for_data(
      data + size_t(area.Y) * stride + size_t(area.X) * 4, cairo_image_surface_get_format(src),
      area.Width, area.Height, stride));
}

// Holds a shared reference to the bitmap and one Cairo context, made once on its surface and
// reused for every operation.
class BitmapTarget final : public Graphics::Target {
 public:
  explicit BitmapTarget(std::shared_ptr<Bitmap> bitmap)
      : bitmap_(std::move(bitmap)), cr_(cairo_create(bitmap_->impl().surface.get())) {}
  // An empty bitmap yields no context, which makes GraphicsAccess::Run skip the operation.
  cairo_t* Begin() override { return bitmap_->Width() > 0 ? cr_.get() : nullptr; }
  // Flushing after each operation lets direct pixel reads see what was drawn.
  void End(const RectI&) override { cairo_surface_flush(bitmap_->impl().surface.get()); }
  int32_t Width() const override { return bitmap_->Width(); }
  int32_t Height() const override { return bitmap_->Height(); }

 private:
  // Declared before cr_ so it is built first; the initializer list reads it to create cr_.
  std::shared_ptr<Bitmap> bitmap_;
  ContextPtr cr_;
};

}  // namespace

std::unique_ptr<Graphics::Target> MakeBitmapTarget(std::shared_ptr<Bitmap> bitmap) {
  return std::make_unique<BitmapTarget>(std::move(bitmap));
}

// Shared by every operation: sets up the state, runs the drawing, reports
// the changed box.
struct GraphicsAccess {
  // The changed box is checked before any state is saved, so an empty or off-surface operation
  // touches nothing; clip and modes are set inside save/restore, so none of them outlive the call.
  template <typename Draw>
  static void Run(Graphics& g, const RectI& bounds, Draw&& draw) {
    cairo_t* cr = g.target_->Begin();
    if (!cr) return;
    // E.g. bounds {-5,0,20,10} on a 100×50 target give {0,0,15,10}; a set clip narrows this
    // further.
    RectI changed = Intersect(bounds, RectI{0, 0, g.target_->Width(), g.target_->Height()});
    if (g.clipped_) changed = Intersect(changed, g.clipArea_);
    // Intersect gives width 0 for no overlap, so this catches both empty bounds and bounds wholly
    // outside.
    if (changed.Width <= 0) return;
    cairo_save(cr);
    if (g.clipped_) {
      // Under even-odd filling the excluded box drawn inside the area becomes a hole; winding is
      // set back so the operation's own fills behave normally.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      const RectI& a = g.clipArea_;
      cairo_rectangle(cr, a.X, a.Y, a.Width, a.Height);
      // Trimmed to the area first: under even-odd, any part of the excluded box outside the area
      // would otherwise be added to the clip.
      RectI ex = Intersect(g.clipExcluded_, a);
      if (ex.Width > 0) cairo_rectangle(cr, ex.X, ex.Y, ex.Width, ex.Height);
      cairo_clip(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    // SourceCopy replaces target pixels, alpha included; every other compositing mode blends over
    // them.
    cairo_set_operator(cr, g.compositing_ == CompositingMode::SourceCopy ? CAIRO_OPERATOR_SOURCE
                                                                         : CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, AntialiasFor(g.smoothing_));
    draw(cr);
    cairo_restore(cr);
    g.target_->End(changed);
  }

  static void Image(Graphics& g, const gfx::Image* image, double dx, double dy, double dw, double dh,
                    double sx, double sy, double sw, double sh, const ImageAttributes* attributes,
                    const RectI* sampleLimit) {
    // NaN or infinite coordinates end the call before any box arithmetic.
    for (double v : {dx, dy, dw, dh, sx, sy, sw, sh})
      if (!std::isfinite(v)) return;
    if (!image || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    cairo_surface_t* src = image->impl().surface.get();
    const RectI bounds{0, 0, image->Width(), image->Height()};
    // Filtering reads only pixels of the sample box (the source box unless
    // the caller names a larger one); its edges are extended. Pieces of a
    // strip or a nine-grid therefore never pick up their neighbours' colours.
    RectI area = Intersect(sampleLimit ? *sampleLimit : Enclosing(sx, sy, sw, sh), bounds);
    if (area.Width <= 0) return;
    // Only the part of the source inside the image is drawn, into the
    // matching part of the destination.
    const double iw = image->Width(), ih = image->Height();
    // Destination pixels per source pixel, used to move destination edges by as much as the source
    // is trimmed.
    const double kx = dw / sw, ky = dh / sh;
    // E.g. sx=-2 with kx=3: dx moves right by 6, dw and sw shrink by 6 and 2, and sx becomes 0.
    if (sx < 0) { dx -= sx * kx; dw += sx * kx; sw += sx; sx = 0; }
    if (sy < 0) { dy -= sy * ky; dh += sy * ky; sh += sy; sy = 0; }
    // E.g. iw=10, sx=8, sw=4, kx=2: dw shrinks by 4 and sw becomes 2.
    if (sx + sw > iw) { dw -= (sx + sw - iw) * kx; sw = iw - sx; }
    if (sy + sh > ih) { dh -= (sy + sh - ih) * ky; sh = ih - sy; }
    // A source lying wholly outside the image is trimmed to nothing here.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;

    float alpha = 1.0f;
    // True only for a colour matrix other than the plain identity; plainAlpha then means only the
    // alpha entry differs, and it is drawn as uniform opacity instead of a per-pixel transform.
    const bool matrix = attributes && attributes->HasColorMatrix() &&
                        !(IsPlainAlpha(attributes->Matrix(), &alpha) && alpha == 1.0f);
    const bool plainAlpha = matrix && IsPlainAlpha(attributes->Matrix(), &alpha);
    // The first IsPlainAlpha call may have written alpha even when no matrix applies.
    if (!matrix) alpha = 1.0f;
    if (plainAlpha && alpha == 0.0f) return;

    // Same size at whole-pixel offsets maps each destination pixel onto exactly one source pixel,
    // so nearest filtering with no extension gives a plain copy.
    const bool exact = dw == sw && dh == sh && IsWhole(float(dx)) && IsWhole(float(dy)) &&
                       IsWhole(float(sx)) && IsWhole(float(sy));
    SurfacePtr piece;
    if (matrix && !plainAlpha) {
      piece = TransformedCopy(src, area, attributes->Matrix());
    } else if (exact) {
      area = bounds;  // a plain copy samples nothing around its pixels
      // Takes its own reference, so releasing piece leaves the image's surface alive.
      piece.reset(cairo_surface_reference(src));
    } else {
      // With PAD extension, samples past the area's edges repeat its edge pixels instead of
      // reading neighbouring ones.
      piece = AliasOf(src, area);
    }
    Run(g, Enclosing(dx, dy, dw, dh), [&](cairo_t* cr) {
      PatternPtr pattern(cairo_pattern_create_for_surface(piece.get()));
      cairo_matrix_t m;
      // Maps device space to piece space. E.g. dx=10, dw=20, sx=4, sw=10, area.X=2 give xx=0.5 and
      // x0=-3, so device x 10 reads piece x 2 and device x 30 reads piece x 12.
      cairo_matrix_init(&m, sw / dw, 0, 0, sh / dh, (sx - area.X) - dx * sw / dw,
                        (sy - area.Y) - dy * sh / dh);
      cairo_pattern_set_matrix(pattern.get(), &m);
      cairo_pattern_set_filter(pattern.get(), exact ? CAIRO_FILTER_NEAREST : FilterFor(g.interpolation_));
      cairo_pattern_set_extend(pattern.get(), exact ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
      cairo_set_source(cr, pattern.get());
      cairo_rectangle(cr, dx, dy, dw, dh);
      // A fill carries no opacity factor, so partial opacity clips to the rectangle and paints the
      // pattern with alpha.
      if (alpha < 1.0f) {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
      } else {
        cairo_fill(cr);
      }
    });
  }
};

Graphics::Graphics(std::unique_ptr<Target> target) : target_(std::move(target)) {}
Graphics::~Graphics() = default;

// A null bitmap becomes an empty one, so the result always has a target, on which every operation
// draws nothing.
std::shared_ptr<Graphics> Graphics::FromBitmap(std::shared_ptr<Bitmap> bitmap) {
  if (!bitmap) bitmap = Bitmap::Create(0, 0);
  return std::shared_ptr<Graphics>(new Graphics(MakeBitmapTarget(std::move(bitmap))));
}

int32_t Graphics::Width() const { return target_->Width(); }
int32_t Graphics::Height() const { return target_->Height(); }

void Graphics::Clear(Argb color) {
  // The fast path needs no clip, an opaque colour and a target that clears itself; BitmapTarget
  // keeps the default false and is painted.
  if (!clipped_ && (color >> 24) == 0xFF && target_->ClearWhole(color)) return;
  GraphicsAccess::Run(*this, RectI{0, 0, Width(), Height()}, [&](cairo_t* cr) {
    // SOURCE replaces pixels, so a transparent colour clears the surface; under OVER it would
    // change nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr, color);
    cairo_paint(cr);
  });
}

void Graphics::FillRectangle(const SolidBrush& brush, const RectI& r) {
  FillRectangle(brush, ToRectF(r));
}

void Graphics::FillRectangle(const SolidBrush& brush, const RectF& r) {
  // The exact fractional box is filled; Run receives its enclosing whole-pixel box as the changed
  // area.
  if (r.Width <= 0 || r.Height <= 0) return;
  GraphicsAccess::Run(*this, Enclosing(r.X, r.Y, r.Width, r.Height), [&](cairo_t* cr) {
    SetSourceColor(cr, brush.Color());
    cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
    cairo_fill(cr);
  });
}

// Whole image at natural size and integer position, so with no attributes it takes the exact-copy
// path.
void Graphics::DrawImage(const gfx::Image* image, int32_t x, int32_t y) {
  if (!image) return;
  GraphicsAccess::Image(*this, image, x, y, image->Width(), image->Height(), 0, 0, image->Width(),
                        image->Height(), nullptr, nullptr);
}

void Graphics::DrawImage(const gfx::Image* image, const RectI& d, const RectI& s,
                         const ImageAttributes* attributes) {
  GraphicsAccess::Image(*this, image, d.X, d.Y, d.Width, d.Height, s.X, s.Y, s.Width, s.Height,
                        attributes, nullptr);
}

void Graphics::DrawImage(const gfx::Image* image, const RectF& d, const RectF& s,
                         const ImageAttributes* attributes) {
  GraphicsAccess::Image(*this, image, d.X, d.Y, d.Width, d.Height, s.X, s.Y, s.Width, s.Height,
                        attributes, nullptr);
}

// sampleLimit lets filtering read beyond the source box up to the given box, such as a whole
// strip.
void Graphics::DrawImage(const gfx::Image* image, const RectF& d, const RectF& s,
                         const ImageAttributes* attributes, const RectI& sampleLimit) {
  GraphicsAccess::Image(*this, image, d.X, d.Y, d.Width, d.Height, s.X, s.Y, s.Width, s.Height,
                        attributes, &sampleLimit);
}

void Graphics::DrawRectangle(const Pen& pen, const RectI& r) { DrawRectangle(pen, ToRectF(r)); }

void Graphics::DrawRectangle(const Pen& pen, const RectF& r) {
  // A zero-size box still strokes a line or point; negative sizes or a non-positive pen width draw
  // nothing.
  if (r.Width < 0 || r.Height < 0 || pen.Width() <= 0) return;
  const double half = pen.Width() / 2.0;
  // Lines are centred on the pixel centres of the box edges.
  const double x = r.X + 0.5, y = r.Y + 0.5;
  // The stroke straddles the path, so the changed box grows by half the pen width on every side.
  GraphicsAccess::Run(*this, Enclosing(x - half, y - half, r.Width + 2 * half, r.Height + 2 * half),
                      [&](cairo_t* cr) {
                        SetSourceColor(cr, pen.Color());
                        cairo_set_line_width(cr, pen.Width());
                        // Miter joins give square outer corners.
                        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
                        cairo_rectangle(cr, x, y, r.Width, r.Height);
                        cairo_stroke(cr);
                      });
}

RectF Graphics::MeasureString(const std::string& text, const Font* font, const RectF& layout,
                              const StringFormat& format) const {
  // Without a font the measure is an empty box at the layout origin.
  if (!font) return RectF{layout.X, layout.Y, 0, 0};
  return MeasureText(text, *font, layout, format, textHint_);
}

void Graphics::DrawString(const std::string& text, const Font* font, const RectF& layout,
                          const StringFormat& format, const SolidBrush& brush) {
  if (!font || text.empty()) return;
  const bool noClip = format.Flags() & StringFormatFlagsNoClip;
  RectI bounds = RectI{0, 0, Width(), Height()};
  // A non-positive width or height leaves that direction unbounded, e.g. width 50 with height 0
  // clips to a full-height column.
  if (!noClip) {
    if (layout.Width > 0 && layout.Height > 0)
      bounds = Enclosing(layout.X, layout.Y, layout.Width, layout.Height);
    else if (layout.Width > 0)
      bounds = Enclosing(layout.X, 0, layout.Width, Height());
    else if (layout.Height > 0)
      bounds = Enclosing(0, layout.Y, Width(), layout.Height);
  }
  GraphicsAccess::Run(*this, bounds, [&](cairo_t* cr) {
    if (!noClip) {
      // The exact layout box: a caption must not spill into a neighbour's
      // pixels even when the box has fractional edges.
      const double w = layout.Width > 0 ? layout.Width : Width(), h = layout.Height > 0 ? layout.Height : Height();
      cairo_rectangle(cr, layout.Width > 0 ? layout.X : 0, layout.Height > 0 ? layout.Y : 0, w, h);
      cairo_clip(cr);
    }
    SetSourceColor(cr, brush.Color());
    // ShowText draws with the source colour set on the line above.
    ShowText(cr, text, *font, layout, format, textHint_);
  });
}

// Only stored here; Run applies the clip to each later operation.
void Graphics::SetClip(const RectI& area) {
  clipped_ = true;
  clipArea_ = area;
  // Clears any hole left by an earlier SetClipExclude.
  clipExcluded_ = RectI{};
}

void Graphics::SetClipExclude(const RectI& area, const RectI& excluded) {
  clipped_ = true;
  clipArea_ = area;
  clipExcluded_ = excluded;
}

// Area and exclusion are kept but ignored while clipped_ is false.
void Graphics::ResetClip() { clipped_ = false; }

}  // namespace platform::gfx
