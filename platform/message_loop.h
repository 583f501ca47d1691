#pragma once
// The message queue of the user-interface thread, message time, timers and the
// platform clock. PostMessage and SendMessage may be called from any thread;
// the rest belongs to the user-interface thread.
#include <cstdint>

#include "platform/types.h"

namespace platform {

struct Message {
  Hwnd hwnd = 0;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;   // platform clock (ms) when the message was made
  TPoint pt;           // cursor position (screen) when the message was made
};

// Queues a message for the window's thread. False when the window is not a
// window of this process (and not one of another instance, see instances.h).
bool PostMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// Calls the window procedure and returns its result. On the user-interface
// thread the call is direct; from another thread, or to a window of another
// instance, it blocks until the receiver has handled it. Returns 0 when the
// window does not exist or its process went away.
LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
// Sends wm::CopyData with a payload that the receiver sees as CopyDataStruct.
LResult SendCopyData(Hwnd hwnd, WParam w, uint64_t tag, const void* data, uint32_t size);

enum class Peek { NoRemove, Remove };
// Looks for a message for `hwnd` (0: any window) whose number lies in
// [minMsg, maxMsg] (both 0: any). Paint messages are made for windows whose
// content is invalid, timer messages for due timers, after posted messages.
// Peek::Remove takes the message and first takes in the system's pending
// events and serves work other threads are waiting on; Peek::NoRemove only
// looks and runs nothing.
bool PeekMessage(Message& out, Hwnd hwnd, uint32_t minMsg, uint32_t maxMsg, Peek mode);
// Waits for the next message; false when it is wm::Quit.
bool GetMessage(Message& out);
LResult DispatchMessage(const Message& msg);
// Makes GetMessage return false once the queue reaches it.
void PostQuitMessage(int exitCode);

// The time of the message most recently retrieved on this thread.
uint32_t GetMessageTime();
// Milliseconds of the platform clock (the headless clock under test control).
uint32_t GetTickCount();

// A timer owned by a window: wm::Timer with wParam = id every `ms`
// milliseconds while the timer exists. Setting an existing id restarts it.
bool SetTimer(Hwnd hwnd, uint64_t id, uint32_t ms);
bool KillTimer(Hwnd hwnd, uint64_t id);

// Sleeps the calling thread for `ms` of the platform clock; on the
// user-interface thread messages are not processed meanwhile (see
// DelayPumping for that). Under a test's clock the thread the test drives
// moves the clock by `ms` instead, and other threads wait for the test to.
void Sleep(uint32_t ms);

bool IsUiThread();

}  // namespace platform
