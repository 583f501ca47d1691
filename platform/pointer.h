#pragma once
// The pointer over our windows: its shape per window, and a one-shot notice
// (wm::MouseLeave) when it leaves a window. User-interface thread only.
#include "platform/types.h"

namespace platform {

enum class Cursor { Arrow, Hand };

// The shape the pointer takes over the window's client area.
void SetWindowCursor(Hwnd hwnd, Cursor cursor);
Cursor GetWindowCursor(Hwnd hwnd);

// Asks for one wm::MouseLeave when the pointer leaves the top-level window
// (at once when it is not over the window now); ask again after each one.
void TrackMouseLeave(Hwnd hwnd);

}  // namespace platform
