// Pictures from outside (site icons): ICO with BMP or PNG images inside, PNG,
// GIF and JPEG, decoded with gdk-pixbuf. The format is told from the first
// bytes and only those four loaders are ever used, whatever a server sends;
// sizes are capped before anything is allocated.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace platform::gfx {

namespace {

constexpr size_t kMaxFileBytes = 1024 * 1024;
constexpr int64_t kMaxPixels = 1024 * 1024;
constexpr int32_t kIconSize = 16;

struct ObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectDeleter>;

const char* LoaderFor(const std::vector<uint8_t>& b) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({0x00, 0x00, 0x01, 0x00})) return "ico";
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  return nullptr;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct IcoEntry {
  int32_t size = 0;  // width; 0 in the file means 256
  int32_t depth = 0;
  const uint8_t* header = nullptr;  // its 16 bytes in the directory
  std::vector<uint8_t> data;
};

// The image to show from an icon file: its 16 x 16 one (the deepest), else
// the largest; only entries whose data lies inside the file count.
bool ChooseIcoEntry(const std::vector<uint8_t>& ico, IcoEntry& out) {
  if (ico.size() < 6) return false;
  const size_t count = ico[4] | (ico[5] << 8);
  if (count == 0 || ico.size() < 6 + 16 * count) return false;
  const uint8_t* best = nullptr;
  int32_t bestSize = 0, bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = ico.data() + 6 + 16 * i;
    const uint32_t size = Le32(e + 8), offset = Le32(e + 12);
    if (size == 0 || offset > ico.size() || size > ico.size() - offset) continue;
    const int32_t w = e[0] == 0 ? 256 : e[0];
    const int32_t depth = e[6] | (e[7] << 8);
    const auto rank = [](int32_t s) { return s == kIconSize ? 1000 : s; };  // 16 first, then larger
    if (!best || rank(w) > rank(bestSize) || (w == bestSize && depth > bestDepth)) {
      best = e;
      bestSize = w;
      bestDepth = depth;
    }
  }
  if (!best) return false;
  const uint32_t size = Le32(best + 8), offset = Le32(best + 12);
  out.size = bestSize;
  out.depth = bestDepth;
  out.header = best;
  out.data.assign(ico.begin() + offset, ico.begin() + offset + size);
  return true;
}

// An icon file holding just that entry (the loader then has no choice).
std::vector<uint8_t> SingleImageIco(const IcoEntry& e) {
  std::vector<uint8_t> out(6 + 16);
  out[2] = 1;  // type: icon
  out[4] = 1;  // one image
  std::memcpy(out.data() + 6, e.header, 12);
  const uint32_t at = 6 + 16;
  for (int k = 0; k < 4; ++k) out[6 + 12 + k] = uint8_t(at >> (8 * k));
  out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

void RefuseHugeImages(GdkPixbufLoader* loader, int width, int height, gpointer tooBig) {
  if (int64_t(width) * int64_t(height) > kMaxPixels || width <= 0 || height <= 0) {
    *static_cast<bool*>(tooBig) = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // the loaders stop at a zero size
  }
}

GObjectPtr<GdkPixbuf> Decode(const char* type, const std::vector<uint8_t>& bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
  if (!loader) return nullptr;
  bool tooBig = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(RefuseHugeImages), &tooBig);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed || tooBig) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) return nullptr;
  return GObjectPtr<GdkPixbuf>(static_cast<GdkPixbuf*>(g_object_ref(pixbuf)));
}

std::shared_ptr<Bitmap> ToBitmap(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels < (alpha ? 4 : 3))
    return nullptr;
  auto bitmap = Bitmap::Create(w, h);
  PixelView view = bitmap->Pixels();
  if (view.empty()) return nullptr;
  const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < h; ++y) {
    const guint8* s = src + size_t(y) * size_t(stride);
    uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(view.pixels) + size_t(y) * size_t(view.stride));
    for (int x = 0; x < w; ++x, s += channels) {
      const uint32_t a = alpha ? s[3] : 255;
      auto pre = [a](uint32_t c) {
        const uint32_t t = c * a + 128;
        return (t + (t >> 8)) >> 8;
      };
      d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
    }
  }
  bitmap->PixelsChanged();
  return bitmap;
}

bool ReadCapped(const std::string& path, std::vector<uint8_t>& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  out.resize(kMaxFileBytes + 1);
  const size_t n = std::fread(out.data(), 1, out.size(), f.get());
  out.resize(n);
  return n > 0 && n <= kMaxFileBytes;
}

}  // namespace

std::shared_ptr<Image> Image::FromFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::shared_ptr<Image> decoded;
  if (ReadCapped(path, bytes)) decoded = DecodeOutside(std::move(bytes));
  return decoded ? decoded : Bitmap::Create(0, 0);
}

std::shared_ptr<Image> Image::DecodeOutside(std::vector<uint8_t> bytes) {
  if (bytes.size() > kMaxFileBytes) return nullptr;
  const char* type = LoaderFor(bytes);
  if (!type) return nullptr;
  GObjectPtr<GdkPixbuf> pixbuf;
  const bool ico = std::strcmp(type, "ico") == 0;
  if (ico) {
    IcoEntry entry;
    if (!ChooseIcoEntry(bytes, entry)) return nullptr;
    // Newer icons keep a whole PNG file as an entry, which the ICO loader
    // does not read.
    const char* inner = LoaderFor(entry.data);
    if (inner && std::strcmp(inner, "png") == 0)
      pixbuf = Decode("png", entry.data);
    else
      pixbuf = Decode("ico", SingleImageIco(entry));
  } else {
    pixbuf = Decode(type, bytes);
  }
  if (!pixbuf) return nullptr;
  if (ico && (gdk_pixbuf_get_width(pixbuf.get()) != kIconSize || gdk_pixbuf_get_height(pixbuf.get()) != kIconSize)) {
    // No 16 x 16 image inside: the best one, scaled.
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_HYPER));
    if (!scaled) return nullptr;
    pixbuf = std::move(scaled);
  }
  return ToBitmap(pixbuf.get());
}

}  // namespace platform::gfx
