// Images and bitmaps on Cairo image surfaces (premultiplied ARGB32).
#include <cairo.h>

#include <cstring>

#include "platform/graphics/internal.h"

namespace platform::gfx {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct ReadCursor {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Cairo's PNG reader pulls length bytes at a time; asking for more than remain is a read error, so
// decoding fails before reading past the buffer.
cairo_status_t ReadFromBuffer(void* closure, unsigned char* out, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  if (cursor->size - cursor->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, cursor->data + cursor->pos, length);
  cursor->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Cairo's PNG writer hands over chunks in order; each is appended.
cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Inverse of premultiplying, with rounding: channel 64 at alpha 128 gives (16320+64)/128 = 128.
// Callers must pass a nonzero alpha.
uint8_t Unpremultiply(uint32_t channel, uint32_t alpha) {
  return uint8_t((channel * 255 + alpha / 2) / alpha);
}

// channel*alpha/255, rounded without dividing: 200 at alpha 128 gives 100, and 255 at 255 gives
// 255.
uint8_t Premultiply(uint32_t channel, uint32_t alpha) {
  uint32_t t = channel * alpha + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// Lets EncodedBytes return a reference when there is no impl.
const std::vector<uint8_t> kNoBytes;

}  // namespace

Image::Image(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Image::~Image() = default;

std::shared_ptr<Image> Image::DecodePng(std::vector<uint8_t> bytes) {
  // Data that is not PNG is turned away before Cairo sees it.
  if (bytes.size() < sizeof kPngSignature ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    return nullptr;
  ReadCursor cursor{bytes.data(), bytes.size(), 0};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(ReadFromBuffer, &cursor));
  // Cairo reports failure through the surface's status; the error surface is still released by
  // SurfacePtr.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->surface = std::move(surface);
  // Kept so EncodedBytes returns the file exactly as decoded.
  impl->bytes = std::move(bytes);
  return std::shared_ptr<Image>(new Image(std::move(impl)));
}

std::shared_ptr<Image> Image::DecodePng(const void* data, size_t size) {
  if (!data) return nullptr;
  auto* p = static_cast<const uint8_t*>(data);
  return DecodePng(std::vector<uint8_t>(p, p + size));
}

int32_t Image::Width() const { return cairo_image_surface_get_width(impl_->surface.get()); }
int32_t Image::Height() const { return cairo_image_surface_get_height(impl_->surface.get()); }

Argb Image::GetPixel(int32_t x, int32_t y) const {
  cairo_surface_t* s = impl_->surface.get();
  // Coordinates outside the image read as transparent 0.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(s);
  const uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  uint32_t p;
  std::memcpy(&p, row + size_t(x) * 4, 4);
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) return p | 0xFF000000u;
  uint32_t a = p >> 24;
  // Fully transparent pixels return 0 whatever colour is stored; opaque ones are already straight
  // colour.
  if (a == 0) return 0;
  if (a == 255) return p;
  return MakeArgb(uint8_t(a), Unpremultiply((p >> 16) & 0xFF, a), Unpremultiply((p >> 8) & 0xFF, a),
                  Unpremultiply(p & 0xFF, a));
}

const std::vector<uint8_t>& Image::EncodedBytes() const { return impl_ ? impl_->bytes : kNoBytes; }

std::vector<uint8_t> Image::EncodePng() const {
  std::vector<uint8_t> out;
  cairo_surface_t* s = impl_->surface.get();
  // Empty images encode to an empty vector; a failed write also clears any partial output.
  if (Width() < 1 || Height() < 1) return out;
  cairo_surface_flush(s);
  if (cairo_surface_write_to_png_stream(s, AppendToVector, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

bool Image::SavePng(const std::string& path) const {
  cairo_surface_t* s = impl_->surface.get();
  if (Width() < 1 || Height() < 1) return false;
  cairo_surface_flush(s);
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

Bitmap::Bitmap(std::unique_ptr<Impl> impl) : Image(std::move(impl)) {}

std::shared_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height) {
  // Any non-positive dimension gives a 0×0 bitmap.
  if (width < 1 || height < 1) width = height = 0;
  auto impl = std::make_unique<Impl>();
  impl->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(impl->surface.get()) != CAIRO_STATUS_SUCCESS) {
    // Too large for Cairo: fall back to an empty bitmap rather than fail.
    impl->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
  }
  return std::shared_ptr<Bitmap>(new Bitmap(std::move(impl)));
}

std::shared_ptr<Bitmap> Bitmap::CopyOf(const Image& image) {
  auto copy = Create(image.Width(), image.Height());
  if (copy->Width() == 0) return copy;
  auto g = Graphics::FromBitmap(copy);
  // A natural-size draw takes the exact-copy path onto the fresh transparent surface, so the copy
  // gets the same pixels.
  g->DrawImage(&image, 0, 0);
  return copy;
}

void Bitmap::SetPixel(int32_t x, int32_t y, Argb color) {
  cairo_surface_t* s = impl().surface.get();
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  cairo_surface_flush(s);
  uint8_t* row = cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s);
  uint32_t a = AlphaOf(color);
  // Stored premultiplied, matching what Cairo expects of ARGB32.
  uint32_t p = (a << 24) | (uint32_t(Premultiply(RedOf(color), a)) << 16) |
               (uint32_t(Premultiply(GreenOf(color), a)) << 8) | Premultiply(BlueOf(color), a);
  std::memcpy(row + size_t(x) * 4, &p, 4);
  // Only the one changed pixel is reported to Cairo.
  cairo_surface_mark_dirty_rectangle(s, x, y, 1, 1);
}

// Raw premultiplied pixels with a stride in bytes; after writing through them, PixelsChanged must
// be called so Cairo drops cached data.
PixelView Bitmap::Pixels() {
  cairo_surface_t* s = impl().surface.get();
  cairo_surface_flush(s);
  PixelView view;
  view.pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  view.width = Width();
  view.height = Height();
  view.stride = cairo_image_surface_get_stride(s);
  return view;
}

void Bitmap::PixelsChanged() { cairo_surface_mark_dirty(impl().surface.get()); }

ColorMatrix ColorMatrix::Identity() {
  ColorMatrix m;
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Only the alpha entry differs from the identity, which IsPlainAlpha recognizes, so drawing
// applies it as uniform opacity.
ColorMatrix ColorMatrix::AlphaFactor(float alpha) {
  ColorMatrix m = Identity();
  m.m[3][3] = alpha;
  return m;
}

}  // namespace platform::gfx
