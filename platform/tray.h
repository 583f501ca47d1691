#pragma once
// The notification-area ("tray") icon: an icon with a tip that tells its
// owner window about mouse buttons on it through a callback message (posted
// with wParam = the icon's id and lParam = the mouse message, for example
// wm::LButtonDown or wm::RButtonDown). On the desktop it is a
// StatusNotifierItem where a StatusNotifier host runs (a click arrives as the
// button's down and up messages: left for Activate, right for ContextMenu
// and SecondaryActivate), else an XEmbed tray icon; the headless backend keeps the icons in a table tests can read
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
// Whether a tray would show an icon now (a StatusNotifier host, or an XEmbed
// tray on the display). Without one an added icon shows nowhere, so a window
// hidden "to the tray" would be unreachable. Asks the desktop each time
// (a D-Bus round trip at most): call it when about to hide, not per frame.
bool TrayAvailable();
// Where the icon shows on the screen; false while no tray shows it (always
// false for a StatusNotifierItem: hosts do not tell).
bool GetTrayIconRect(Hwnd owner, uint32_t id, TRect& rect);

}  // namespace platform
