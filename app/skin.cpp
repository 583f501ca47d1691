#include "app/skin.h"

#include <cctype>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app/skin_resources.h"
#include "platform/ascii.h"

namespace app {
namespace {

namespace gfx = platform::gfx;

bool SameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return b[i] == '\0';
}


// Decodings started ahead, by lower-case name. User-interface thread only.
std::map<std::string, std::future<std::shared_ptr<gfx::Image>>>& Prefetched() {
  static std::map<std::string, std::future<std::shared_ptr<gfx::Image>>> prefetched;
  return prefetched;
}

}  // namespace

void PrefetchSkinImage(std::string_view name) {
  auto& prefetched = Prefetched();
  const std::string key = ascii::Lower(name);
  if (prefetched.count(key)) return;
  try {
    prefetched.emplace(key, std::async(std::launch::async, [key] { return LoadSkinImage(key, SkinResources()); }));
  } catch (...) {
    // No thread to spare: the image is decoded when it is asked for.
  }
}

std::shared_ptr<gfx::Image> LoadSkinImage(std::string_view name) {
  auto& prefetched = Prefetched();
  if (!prefetched.empty()) {
    if (auto it = prefetched.find(ascii::Lower(name)); it != prefetched.end()) {
      auto image = it->second.get();
      prefetched.erase(it);
      return image;
    }
  }
  return LoadSkinImage(name, SkinResources());
}

std::shared_ptr<gfx::Image> LoadSkinImage(std::string_view name, std::span<const SkinResource> resources) {
  try {
    for (const SkinResource& r : resources) {
      if (!SameName(name, r.name)) continue;
      // The image owns its copy of the bytes for as long as it lives.
      return gfx::Image::DecodePng(std::vector<uint8_t>(r.data, r.data + r.size));
    }
  } catch (...) {
    // Out of memory while copying or decoding: the caller sees no image.
  }
  return nullptr;
}

const SharedSkinObjects& SharedSkin() {
  static const SharedSkinObjects objects{
      std::make_shared<gfx::Pen>(gfx::MakeArgb(200, 160, 180, 210), 1.0f),
      TRect{3, 3, 5, 21},
      LoadSkinImage("img_pub_frmback"),
      TRect{3, 31, 281, 45},
      0xFF14234A,
  };
  return objects;
}

}  // namespace app
