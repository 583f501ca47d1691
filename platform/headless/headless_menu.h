#pragma once
// The headless backend's popup menus: answered from the test's script and
// recorded. Internal to platform/headless.
namespace platform::detail {

class MenuSession;

int HeadlessTrackPopupMenu(MenuSession& session);
// Forgets the script and the records (headless::Reset).
void ResetHeadlessMenus();

}  // namespace platform::detail
