/*
 * Test access to the headless tray: icons are read from the backend's shared tray table, clicks go
 * through the normal icon callback path, and Clear also restores availability.
 */
#include "platform/headless/fake_tray.h"

#include "platform/framework.h"
#include "platform/tray/tray_presenter.h"

namespace platform::detail {
std::vector<TrayIcon>& TrayTable();
}

namespace platform::faketray {

// Returns a copy of the table, so a list a test holds is not changed by later icons or Clear.
std::vector<TrayIcon> Icons() { return detail::TrayTable(); }

void Click(Hwnd owner, uint32_t id, uint32_t mouseMessage) {
  detail::TrayIconClicked(owner, id, mouseMessage);
  // The callback posted by TrayIconClicked is handled here, so its effects are visible when Click
  // returns.
  application::ProcessMessages();
}

void SetAvailable(bool available) { detail::HeadlessTrayAvailable() = available; }

void Clear() {
  detail::TrayTable().clear();
  detail::HeadlessTrayAvailable() = true;
}

}  // namespace platform::faketray
