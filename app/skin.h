#pragma once
// The skin images compiled into the executable and the few skin objects the
// windows share.
#include <memory>
#include <span>
#include <string_view>

#include "platform/graphics.h"
#include "platform/types.h"

namespace app {

// Decodes the skin image `name` (letter case ignored: "bg", "BG" and "Bg" are
// the same). Every call gives a new image that keeps its own copy of the PNG
// bytes. nullptr when the name is not in the skin set or the data does not
// decode; never throws and never reports.
std::shared_ptr<platform::gfx::Image> LoadSkinImage(std::string_view name);

// Starts decoding the skin image `name` on a thread of its own; the next
// LoadSkinImage of that name takes the result (waiting for it if need be)
// instead of decoding again. Start-up decodes the launcher's picture so while
// the display is being opened.
void PrefetchSkinImage(std::string_view name);

struct SkinResource;
// The same lookup in a given table (the embedded one is SkinResources()).
std::shared_ptr<platform::gfx::Image> LoadSkinImage(std::string_view name,
                                                    std::span<const SkinResource> resources);

// Created once, before any window; they live until the process ends.
struct SharedSkinObjects {
  // The game window's one-pixel outline.
  std::shared_ptr<platform::gfx::Pen> FramePen;
  // Nine-grid rectangle of the toolbar item images.
  TRect ToolbarGridRect;
  // The cache-cleaner dialog's background ("img_pub_frmback") and its grid.
  std::shared_ptr<platform::gfx::Image> DialogBackground;
  TRect DialogGridRect;
  // What the game window's page area shows until its page draws: the deep
  // navy of the skin, so a game opens on the night of its artwork rather than
  // on black or on a browser's white (ARGB).
  uint32_t PageBackColor = 0;
};
// The first call creates them (start-up makes that call before any window).
const SharedSkinObjects& SharedSkin();

}  // namespace app
