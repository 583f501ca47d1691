#pragma once
// Windows: creation, identity, ownership, styles, visibility, bounds, state,
// z-order and the replaceable window procedure. Everything here runs on the
// user-interface thread (the thread that called platform::Initialize).
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

// A window procedure. Replace it with SetWindowProc and chain to the previous
// one with CallWindowProc (subclassing).
using WindowProc = std::function<LResult(Hwnd, uint32_t msg, WParam, LParam)>;

namespace style {
constexpr uint32_t Layered = 0x0001;      // per-pixel alpha or a colour key
constexpr uint32_t Topmost = 0x0002;      // stays above ordinary windows
constexpr uint32_t MinimizeBox = 0x0004;
constexpr uint32_t MaximizeBox = 0x0008;
constexpr uint32_t Child = 0x0010;        // placed inside its parent's client area
constexpr uint32_t ToolWindow = 0x0020;   // no taskbar button
constexpr uint32_t Popup = 0x0040;        // tooltip/menu-like: never activated by a click
constexpr uint32_t Sizable = 0x0080;      // edges resize through wm::NcHitTest
constexpr uint32_t InputTransparent = 0x0100;  // the pointer goes through it (tooltips)
}  // namespace style

struct CreateParams {
  std::string className;
  std::string title;
  Hwnd owner = 0;       // top-level windows: stays above its owner, hides when it minimises
  Hwnd parent = 0;      // child windows (style::Child): bounds are parent-client coordinates
  uint32_t style = 0;
  TRect bounds;         // screen coordinates (parent-client for children)
  WindowProc proc;      // empty: DefWindowProc
};

// Creates a hidden window and sends it wm::Create. Returns 0 on failure.
Hwnd CreateWindow(const CreateParams& params);
// Sends wm::Destroy, destroys owned and child windows first, kills its timers.
void DestroyWindow(Hwnd hwnd);
bool IsWindow(Hwnd hwnd);
// True when the window belongs to this process.
bool IsLocalWindow(Hwnd hwnd);

std::string GetClassName(Hwnd hwnd);
std::string GetWindowText(Hwnd hwnd);
void SetWindowText(Hwnd hwnd, const std::string& text);
Hwnd GetOwner(Hwnd hwnd);
void SetOwner(Hwnd hwnd, Hwnd owner);
Hwnd GetParent(Hwnd hwnd);
uint32_t GetStyle(Hwnd hwnd);
void SetStyle(Hwnd hwnd, uint32_t style);

enum class ShowCmd {
  Hide,
  Show,            // show and activate, keep the state
  ShowNoActivate,
  ShowNormal,      // show, activate and restore from minimised or maximised
  Minimize,
  Maximize,
  Restore,
};
enum class WindowState { Normal, Minimized, Maximized };

void ShowWindow(Hwnd hwnd, ShowCmd cmd);
bool IsWindowVisible(Hwnd hwnd);   // the window and all its parents are shown
WindowState GetWindowState(Hwnd hwnd);
// Returns once a shown window has been drawn on the screen, or after
// `timeoutMs`: a display server asks for a new window's drawing a moment after
// it is shown, and the program's first picture should not wait until the rest
// of the program is built. At once when nothing is to wait for (hidden, off
// the screen, no display).
void WaitUntilOnScreen(Hwnd hwnd, uint32_t timeoutMs);

// Window bounds in screen coordinates (parent-client for child windows).
TRect GetWindowRect(Hwnd hwnd);
// (0, 0, width, height): these windows have no frame, client = window.
TRect GetClientRect(Hwnd hwnd);
// Moves and sizes the window; sends wm::WindowPosChanging (which may adjust the
// bounds), then wm::Move / wm::Size as they changed, then wm::WindowPosChanged.
void SetWindowBounds(Hwnd hwnd, const TRect& bounds);
inline void MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t w, int32_t h) {
  SetWindowBounds(hwnd, RectOfSize(x, y, w, h));
}

// Z-order and activation.
void BringWindowToTop(Hwnd hwnd);
void SetForegroundWindow(Hwnd hwnd);
Hwnd GetForegroundWindow();
// Top-level windows of this process, topmost first.
std::vector<Hwnd> GetTopLevelWindows();

// Layered windows: a constant alpha for the whole window, or a colour key
// (0xRRGGBB) whose pixels become transparent; per-pixel alpha otherwise.
void SetLayeredAttributes(Hwnd hwnd, uint32_t colorKey, bool useColorKey, uint8_t alpha);

// A cloaked top-level window is shown and drawn as any other (its web pages
// render), but nothing of it reaches the screen and it takes no input: a
// window can be made ready in its place and then appear whole at once.
void SetWindowCloaked(Hwnd hwnd, bool cloaked);
bool IsWindowCloaked(Hwnd hwnd);

TSize GetScreenSize();
TRect GetWorkArea();   // the screen minus the taskbar

WindowProc GetWindowProc(Hwnd hwnd);
// Installs a new procedure and returns the one it replaces.
WindowProc SetWindowProc(Hwnd hwnd, WindowProc proc);
LResult CallWindowProc(const WindowProc& proc, Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// What a window does with a message nobody handled.
LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l);

}  // namespace platform
