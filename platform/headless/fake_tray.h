#pragma once
// Test access to the tray icons on the headless backend, where no tray shows
// them: the icons the program added, and mouse buttons on one of them.
#include <cstdint>
#include <vector>

#include "platform/tray.h"

namespace platform::faketray {

std::vector<TrayIcon> Icons();
// A mouse message (wm::LButtonDown, wm::RButtonDown...) on an icon: its
// callback is posted to the owner and handled before this returns.
void Click(Hwnd owner, uint32_t id, uint32_t mouseMessage);
// What TrayAvailable answers (true until set; Clear sets it back).
void SetAvailable(bool available);
// Forgets every icon (test fixtures).
void Clear();

}  // namespace platform::faketray
