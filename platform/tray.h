#pragma once
// The notification-area ("tray") icon: an icon with a tip that tells its
// owner window about mouse buttons on it through a callback message (posted
// with wParam = the icon's id and lParam = the mouse message, for example
// wm::LButtonDown or wm::RButtonDown). On the desktop it is an XEmbed tray
// icon; the headless backend keeps the icons in a table tests can read
// (platform/headless/fake_tray.h). User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"

namespace platform {

namespace gfx {
class Image;
}

struct TrayIcon {
  Hwnd owner = 0;
  uint32_t id = 0;
  uint32_t callbackMessage = 0;
  std::shared_ptr<gfx::Image> icon;
  std::string tip;
};

// False when the owner is not a window or the icon (owner, id) exists already.
bool AddTrayIcon(const TrayIcon& icon);
// Replaces the icon, tip and callback of an existing icon; false if none.
bool ModifyTrayIcon(const TrayIcon& icon);
// False when there is no such icon.
bool DeleteTrayIcon(Hwnd owner, uint32_t id);
// Where the icon shows on the screen; false while no tray shows it.
bool GetTrayIconRect(Hwnd owner, uint32_t id, TRect& rect);

}  // namespace platform
