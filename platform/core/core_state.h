#pragma once
// The core's process-wide state, shared by its translation units.
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/window_table.h"
#include "platform/message_loop.h"

namespace platform::detail {

struct TimerRecord {
  Hwnd hwnd = 0;
  uint64_t id = 0;
  uint32_t interval = 0;
  uint32_t due = 0;
};

// A closure that another thread needs run on the user-interface thread.
struct UiTask {
  std::function<void()> run;
  std::promise<void> done;
};

struct CoreState {
  std::unique_ptr<Backend> backend;
  std::thread::id uiThread;
  std::atomic<bool> initialised{false};
  std::atomic<bool> shuttingDown{false};

  WindowTable windows;
  std::vector<Hwnd> zorder;   // top-level windows, topmost first
  Hwnd foreground = 0;
  // Written on the user-interface thread, read on connection threads.
  std::atomic<int32_t> slot{0};
  uint32_t nextIndex = 1;

  std::mutex queueMutex;
  std::deque<Message> posted;      // guarded by queueMutex
  std::deque<std::shared_ptr<UiTask>> tasks;  // guarded by queueMutex
  bool quitPending = false;        // guarded by queueMutex
  int quitCode = 0;
  int taskFd = -1;                 // eventfd, readable while tasks wait

  std::vector<TimerRecord> timers; // user-interface thread only
  uint32_t lastMessageTime = 0;
};

CoreState& Core();
bool OnUiThread();
// Runs `fn` on the user-interface thread and waits for it (direct when
// already there). False when the program shut down before it ran.
bool RunOnUiThread(std::function<void()> fn);
// Sends to a local window's procedure on the user-interface thread.
LResult CallProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
WindowRecord* Rec(Hwnd hwnd);
void RemoveMessagesFor(Hwnd hwnd);
void KillTimersFor(Hwnd hwnd);
Hwnd AllocateHandle();

}  // namespace platform::detail
