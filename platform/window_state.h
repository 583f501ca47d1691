#pragma once
// Window state and bounds beyond what window.h offers: setting the state of a
// hidden window without showing it, moving a window without touching its
// state, and the system's full-screen state (a window above every panel and
// taskbar). User-interface thread only.
#include "platform/types.h"
#include "platform/window.h"

namespace platform {

// Sets normal, minimised or maximised as ShowWindow would, but leaves the
// window shown or hidden as it is (a hidden window opens in that state).
void SetWindowState(Hwnd hwnd, WindowState state);

// Moves and sizes the window like SetWindowBounds, but a maximised window
// stays maximised (the bounds it had in the normal state are kept).
void SetWindowBoundsKeepState(Hwnd hwnd, const TRect& bounds);

// Tells the window manager the smallest size the window takes, so that
// sizing by the user stops there too (the window's wm::WindowPosChanging
// handler still has the last word on every change).
void SetWindowMinSize(Hwnd hwnd, TSize size);

// Tells the window manager that the window is (or no longer is) a full-screen
// window, which it then keeps above panels and taskbars. Bounds and state are
// the caller's business: this changes neither.
void SetWindowFullScreen(Hwnd hwnd, bool on);
bool IsWindowFullScreen(Hwnd hwnd);

}  // namespace platform
