#pragma once
// The skin PNGs compiled into the executable (table generated at build time
// by cmake/EmbedSkin.cmake). Names are the lower-case file names without
// ".png", e.g. "bg", "btn_frmclose".
#include <cstddef>
#include <cstdint>
#include <span>

namespace app {

struct SkinResource {
  const char* name;
  const uint8_t* data;
  size_t size;
};

std::span<const SkinResource> SkinResources();

}  // namespace app
