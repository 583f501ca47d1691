#pragma once
// The shared core behind the platform API: window table, message queue,
// timers and the funnel through which a backend reports what the system did.
// Internal to platform/; backends call these, nothing above platform/ does.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

class Backend;

// The window's backing store as it is, without making one for a window that
// nothing has drawn into yet (empty then: the window is fully transparent).
// For backends painting the screen.
PixelView BackingStoreIfMade(Hwnd hwnd);
// For a window with no store: the premultiplied colour all of it was cleared
// to (0 when none, or when a store is made).
uint32_t BackingStoreFill(Hwnd hwnd);
// Clears the whole window to one premultiplied pixel value. A window with no
// store yet keeps just the colour (a browser's host cleared to its colour key
// needs no picture of its own); false when a store is made, for the caller
// to paint.
bool ClearUnmadeStore(Hwnd hwnd, uint32_t pixel);

// ---- Funnel: backend events become our messages (one place for both backends).

// Queues an input message (mouse, key, activation...) for a window. `time` is
// the message time, `screenPt` the cursor position when it happened. Mouse
// messages carry client coordinates in lParam already.
void PostInput(Hwnd hwnd, uint32_t msg, WParam w, LParam l, uint32_t time, TPoint screenPt);
// Queues a button press (wm::LButtonDown, RButtonDown or MButtonDown); a
// second press of the same button on the same window within the backend's
// double-click rule becomes the double-click message instead. A third press
// starts over.
void PostButtonDown(Hwnd hwnd, uint32_t downMsg, WParam w, LParam l, uint32_t time, TPoint screenPt);
// A destroyed window's press is not the first half of anybody's double click.
void ForgetPressesOn(Hwnd hwnd);
// The system moved or resized a top-level window (window manager, user drag).
void SystemMovedWindow(Hwnd hwnd, const TRect& screenBounds);
// The system changed the window state (minimised/maximised by the WM).
void SystemChangedState(Hwnd hwnd, WindowState state);
// Sets the state exactly as asked (SystemChangedState takes an un-minimise
// as a return to the state the window was minimised from).
void ApplyState(Hwnd hwnd, WindowState state);
// The pointer is now over `hwnd` (0: none of our windows); windows that asked
// for a leave notice and are not `hwnd` (or its parent) get wm::MouseLeave.
void PointerOver(Hwnd hwnd);
// The pointer left the top-level window.
void PointerLeft(Hwnd hwnd);
// The user asked to close the window (title-bar close, WM delete): posts wm::Close.
void SystemRequestedClose(Hwnd hwnd);
// The system activated one of our top-level windows (0: another program's).
void SystemActivatedWindow(Hwnd hwnd);

// ---- Read access for backends (user-interface thread).

struct WindowInfo {
  Hwnd hwnd = 0;
  std::string className;
  std::string title;
  Hwnd owner = 0;
  Hwnd parent = 0;
  uint32_t style = 0;
  bool visible = false;
  WindowState state = WindowState::Normal;
  TRect bounds;
  uint32_t colorKey = 0;
  bool useColorKey = false;
  uint8_t alpha = 255;
  bool cloaked = false;
};
std::optional<WindowInfo> GetWindowInfo(Hwnd hwnd);
// The window's paint, when one is due, handled now as well (a backend about
// to put the window on the screen wants its content). The queued paint still
// comes, so what the program changes right after showing the window is drawn
// as before.
void PaintNow(Hwnd hwnd);
// A layered window is see-through at a client point where its pixel is fully
// transparent or of its colour key: the pointer goes to what lies below.
bool IsSeeThroughAt(Hwnd hwnd, TPoint client);
// Visible top-level windows, bottom first (paint order).
std::vector<Hwnd> TopLevelWindowsBottomFirst();
std::vector<Hwnd> ChildWindows(Hwnd parent);

// ---- Instances (used by the cross-process module).

// Top-level window of this process with this class and title; thread-safe.
Hwnd FindLocalWindow(const std::string& className, const std::string& title);
// Runs a message sent by another process on the user-interface thread and
// returns its result; blocks the calling (listener) thread meanwhile. Returns
// 0 when the window is not ours or the program is shutting down.
LResult DeliverForeignSend(Hwnd hwnd, uint32_t msg, WParam w, LParam l,
                           const std::optional<std::pair<uint64_t, std::vector<uint8_t>>>& copyData);
bool DeliverForeignPost(Hwnd hwnd, uint32_t msg, WParam w, LParam l);

// The handle space: handle = (slot << 16) | index. Slot 0 is used when the
// process is not registered as an instance.
int32_t InstanceSlot();
inline int32_t SlotOfHandle(Hwnd h) { return (h >> 16) & 0x7FFF; }

// While the user-interface thread is blocked on another process, it keeps
// serving messages sent to it (so two instances sending to each other do not
// deadlock). The cross-process module polls this descriptor and calls
// ServeIncomingSends when it becomes readable.
int IncomingSendFd();
void ServeIncomingSends();

// Hands an error that escaped a handler run by the core (a task another
// thread queued, a modal loop's dispatch) to the application's error hook.
void ReportHandlerError(std::exception_ptr error);

// The answer to the box `id` of MessageBoxAsync travels through the queue;
// `answer` runs when that message is handled and gives the button (the
// headless script runs its actions there, from the loop). Then the answer
// goes through the queue once more to the caller, after whatever the answer
// itself caused.
uint64_t RegisterPendingBox(std::function<void(int)> answered);
void AnswerMessageBoxLater(uint64_t id, std::function<int()> answer);
// Boxes not answered yet are forgotten: their callers will hear nothing
// (test fixtures starting over).
void ForgetPendingBoxes();
// Handles the queue's box-answer message; false for any other message.
bool HandleMessageBoxAnswer(const Message& msg);

// When the earliest window timer falls due (headless clock driving).
std::optional<uint32_t> NextTimerDue();

// SIGTERM, SIGINT and SIGHUP end the message loop (through wm::Quit) instead
// of killing the process, so it can leave the instance registry tidy.
void InstallTerminationHandler();

// Registers this process as an instance now (windows created afterwards are
// reachable from other instances), or leaves the registry. For processes that
// did not register at start-up, such as tests.
bool RegisterInstance();
void UnregisterInstance();

// Initialises the core with a backend (takes ownership).
void InitCore(Backend* backend, bool registerInstance);
void ShutdownCore();

}  // namespace platform::detail
