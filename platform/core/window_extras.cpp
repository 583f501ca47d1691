// Window state without visibility changes, bounds without state changes, the
// full-screen state, the pointer's shape and leave notices.
#include "platform/core/core.h"
#include "platform/core/core_state.h"

namespace platform::detail {

namespace {

// Follows parent links up to the top-level window; 0 when hwnd or an ancestor has no record.
Hwnd TopLevelOf(Hwnd h) {
  while (WindowRecord* r = Rec(h)) {
    if (!r->parent) return h;
    h = r->parent;
  }
  return 0;
}

void SendLeave(WindowRecord& r) {
  // Cleared first: one tracking owes one wm::MouseLeave, and a further leave needs TrackMouseLeave
  // again.
  r.watchLeave = false;
  PostInput(r.hwnd, wm::MouseLeave, 0, 0, Core().backend->Now(), GetCursorPos());
}

}  // namespace

void PointerOver(Hwnd hwnd) {
  // Every watching window except the pointer's top-level one is owed its leave; with no record for
  // hwnd, top is 0 and all watchers get one. Records are gathered before any notice is sent.
  const Hwnd top = TopLevelOf(hwnd);
  std::vector<WindowRecord*> leaving;
  Core().windows.ForEach([&](WindowRecord& r) {
    if (r.watchLeave && r.hwnd != top) leaving.push_back(&r);
  });
  for (WindowRecord* r : leaving) SendLeave(*r);
}

void PointerLeft(Hwnd hwnd) {
  if (WindowRecord* r = Rec(hwnd); r && r->watchLeave) SendLeave(*r);
}

}  // namespace platform::detail

namespace platform {

using namespace detail;

void SetWindowState(Hwnd hwnd, WindowState state) {
  // The same path as the window manager's own state changes: state and
  // bounds, no showing, no activation.
  if (Rec(hwnd)) ApplyState(hwnd, state);
}

void SetWindowBoundsKeepState(Hwnd hwnd, const TRect& bounds) {
  if (Rec(hwnd)) SystemMovedWindow(hwnd, bounds);
}

// Only a top-level window passes its minimum size to the backend; a child is ignored.
void SetWindowMinSize(Hwnd hwnd, TSize size) {
  WindowRecord* r = Rec(hwnd);
  if (r && !r->parent) Core().backend->WindowMinSizeChanged(hwnd, size);
}

// A child window or an unchanged state never reaches the backend.
void SetWindowFullScreen(Hwnd hwnd, bool on) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->parent || r->fullScreen == on) return;
  r->fullScreen = on;
  Core().backend->WindowFullScreenChanged(hwnd, on);
}

bool IsWindowFullScreen(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r && r->fullScreen;
}

void SetWindowCursor(Hwnd hwnd, Cursor cursor) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->cursor == cursor) return;
  r->cursor = cursor;
  Core().backend->WindowCursorChanged(hwnd, cursor);
}

Cursor GetWindowCursor(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->cursor : Cursor::Arrow;
}

void TrackMouseLeave(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->parent) return;
  r->watchLeave = true;
  Core().backend->WatchMouseLeave(hwnd);
  // When the pointer is already outside the window as tracking starts, the leave is sent at once.
  const Hwnd under = WindowFromPoint(GetCursorPos());
  if (TopLevelOf(under) != hwnd) SendLeave(*r);
}

}  // namespace platform
