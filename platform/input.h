#pragma once
// The pointer and coordinate conversions.
#include "platform/types.h"

namespace platform {

TPoint GetCursorPos();
// The topmost visible window at a screen point: a child window when one is
// there, and 0 over nothing (or over another program's window).
Hwnd WindowFromPoint(TPoint screen);
// False when the window does not exist.
bool ScreenToClient(Hwnd hwnd, TPoint& p);
bool ClientToScreen(Hwnd hwnd, TPoint& p);
// Whether the key (virtual-key code) is down now.
bool IsKeyDown(uint32_t virtualKey);

}  // namespace platform
