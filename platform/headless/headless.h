#pragma once
// Test-facing controls of the headless backend: the virtual screen and clock,
// injected input, scripted answers for message boxes, the records of what the
// program showed or started, and rendering to PNG.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::gfx {
class Bitmap;
}

namespace platform::headless {

bool Active();

// The virtual screen (default 1366 x 768 with a 40-pixel taskbar at the bottom).
void SetScreen(int32_t width, int32_t height, int32_t taskbarHeight);

// The clock: under a driving test it moves only by Advance, which fires due
// timers in order (each at its own time) and handles the messages they cause,
// and by Sleep on the test's own thread; other threads' Sleep waits for it.
uint32_t Now();
void Advance(uint32_t ms);
// Handles every message waiting now (without moving the clock).
void Flush();

// Input at screen coordinates, routed like a real pointer: to the topmost
// visible window there, in its client coordinates, stamped with the clock.
// Each call posts the message(s) and handles them before returning.
enum class Button { Left, Right, Middle };
void MouseMove(int32_t x, int32_t y);
void MouseDown(Button b, int32_t x, int32_t y);
void MouseUp(Button b, int32_t x, int32_t y);
void Click(Button b, int32_t x, int32_t y);
// Down, up, then a second down that becomes a double click, and its up.
void DoubleClick(Button b, int32_t x, int32_t y);
void KeyDown(uint32_t virtualKey);
void KeyUp(uint32_t virtualKey);
TPoint CursorPos();

// Message boxes: every box shown is recorded; the answer comes from the
// script (first queued answer), else the box's default (OK / Yes). A box
// asked without waiting (MessageBoxAsync) is answered through the queue: the
// answer, or the action, runs when the queue is next handled, and the caller
// hears it one turn later, after whatever the action caused.
struct ShownMessageBox {
  Hwnd owner = 0;
  std::string text;
  std::string caption;
  uint32_t flags = 0;
  int result = 0;
};
void QueueMessageBoxAnswer(int result);
// Runs `action` while the box is open (from the queue for a box that does
// not wait); its result is the answer.
void QueueMessageBoxAction(std::function<int(const ShownMessageBox&)> action);
std::vector<ShownMessageBox> MessageBoxes();

// Popup menus: every menu shown is recorded with its entries' captions, the
// point it was asked for, its bounds on the screen and its picture (the chosen
// entry drawn selected). The choice comes from the script: the first queued
// answer, an entry index or kMenuDismiss; without one the menu is dismissed.
// An index naming a separator, a disabled entry or nothing dismisses it too.
constexpr int kMenuDismiss = -1;
struct ShownMenu {
  TPoint requested;
  TRect bounds;
  std::vector<std::string> entries;
  int choice = kMenuDismiss;  // what the menu answered
  std::shared_ptr<platform::gfx::Bitmap> picture;
};
void QueueMenuChoice(int entryIndex);
// Runs `action` while the menu is open (inside the program's modal call; the
// menu's picture shows no selection yet); its result is the choice.
void QueueMenuAction(std::function<int(const ShownMenu&)> action);
std::vector<ShownMenu> Menus();

// Shell opens and started processes (recorded, never run). When the
// environment names a file in CORVANE_HEADLESS_RECORD, each of these, every
// message box, every popup menu and every top-level window shown or hidden
// is also appended there as one line: "open <target>", "start <exe>
// <args...>", "box <caption>\t<text>", "menu <caption>|<caption>|..."
// (separators as "-"), "show <class>" or "hide <class>".
std::vector<std::string> ShellOpens();
struct StartedProcess {
  std::string exe;
  std::vector<std::string> args;
};
std::vector<StartedProcess> StartedProcesses();
// A test that wants started processes to run hands them to `start` (after
// they are recorded); its result is what starting reports. Reset() removes it.
void SetProcessStarter(std::function<bool(const StartedProcess&)> start);

// Renders one window's backing store, or the whole screen composed from the
// visible windows in z-order, into a PNG file.
bool RenderWindowPng(Hwnd hwnd, const std::string& path);
bool RenderScreenPng(const std::string& path);

// Clears the records and scripted answers, destroys every window, resets the
// clock to 0 and the screen to its default. For test fixtures.
void Reset();

}  // namespace platform::headless
