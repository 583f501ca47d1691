#pragma once
// The seam between the shared core (window table, queue, timers) and a backend
// (headless or GTK). Internal to platform/.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

class MenuSession;  // platform/core/menu_session.h

class Backend {
 public:
  virtual ~Backend() = default;
  virtual BackendKind Kind() const = 0;

  // The platform clock in milliseconds.
  virtual uint32_t Now() = 0;
  // Blocks the user-interface thread until Wake() is called or the clock
  // reaches `deadline`. Returns at once when woken since the last call.
  virtual void WaitForWork(std::optional<uint32_t> deadline) = 0;
  // Thread-safe.
  virtual void Wake() = 0;
  // Blocks the calling thread for `ms` of the platform clock (any thread).
  virtual void Sleep(uint32_t ms);
  // Two presses of a button on one window make a double click when the second
  // comes within `timeMs` and `distance` pixels (each way) of the first.
  struct DoubleClickRule {
    uint32_t timeMs = 500;
    int32_t distance = 2;
  };
  virtual DoubleClickRule DoubleClick() { return {}; }

  // Window notifications; the core already holds the new state.
  virtual void WindowCreated(Hwnd) {}
  virtual void WindowDestroyed(Hwnd) {}
  virtual void WindowVisibilityChanged(Hwnd) {}
  virtual void WindowBoundsChanged(Hwnd) {}
  virtual void WindowStateChanged(Hwnd) {}
  virtual void WindowTitleChanged(Hwnd) {}
  virtual void WindowZOrderChanged(Hwnd) {}
  virtual void WindowStyleChanged(Hwnd) {}
  virtual void WindowCloakChanged(Hwnd) {}
  // A hidden top-level window painted ahead of being shown (PaintAhead):
  // the backend may ready its first frame now.
  virtual void WindowPaintedAhead(Hwnd) {}
  virtual void Present(Hwnd, const TRect&) {}
  // Until the shown window has been drawn on the screen, at most timeoutMs.
  virtual void WaitUntilOnScreen(Hwnd, uint32_t timeoutMs) {}
  // platform/window_state.h and platform/pointer.h: the window manager's
  // full-screen state, the pointer's shape, and watching for the pointer to
  // leave a window (the core tells the window; see PointerLeft).
  virtual void WindowFullScreenChanged(Hwnd, bool) {}
  virtual void WindowMinSizeChanged(Hwnd, TSize) {}
  virtual void WindowCursorChanged(Hwnd, Cursor) {}
  virtual void WatchMouseLeave(Hwnd) {}
  // The core made `hwnd` the active window (0: none of ours), on the
  // program's request; activations the system reports come the other way.
  virtual void WindowActivated(Hwnd) {}
  // Called by PeekMessage on the user-interface thread: a backend with a
  // system event queue handles what is waiting there without blocking, as
  // the system's input is part of what a message peek sees.
  virtual void PollEvents() {}

  virtual TSize ScreenSize() = 0;
  virtual TRect WorkArea() = 0;
  virtual TPoint CursorPos() = 0;
  virtual bool IsKeyDown(uint32_t) { return false; }
  // The topmost window at a screen point when the backend knows better than
  // the core's z-order (foreign windows); nullopt: let the core decide.
  virtual std::optional<Hwnd> WindowFromPoint(TPoint) { return std::nullopt; }
  // Starts a move of the window by the pointer (the window manager's drag).
  virtual void BeginMoveDrag(Hwnd) {}

  // On the user-interface thread.
  virtual int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                             uint32_t flags) = 0;
  // Shows the box and returns; the answer goes to AnswerMessageBoxLater(id).
  virtual void ShowMessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption,
                                   uint32_t flags, uint64_t id);
  virtual bool ShellOpen(const std::string& target) = 0;
  virtual bool StartProcess(const std::string& exe, const std::vector<std::string>& args) = 0;
  // Popup menus (platform/menu.h): the chosen entry's index, -1 when the menu
  // was dismissed. The default shows it as one of our popup windows and runs
  // its modal loop (platform/menu.cpp).
  virtual int TrackPopupMenu(MenuSession& session);
};

Backend& CurrentBackendImpl();

}  // namespace platform::detail
