// The core: message queue, timers, cross-thread calls and instances. Window
// operations live in windows.cpp.
#include "platform/core/core.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/core_state.h"
#include "platform/core/ipc.h"

namespace platform::detail {

// A single state for the whole process, built on first use; the queue, timers, window table and
// backend below all live in it.
CoreState& Core() {
  static CoreState state;
  return state;
}

// Valid only between InitCore and ShutdownCore, since ShutdownCore resets the backend this
// dereferences.
Backend& CurrentBackendImpl() { return *Core().backend; }

// False before InitCore and after ShutdownCore, even on the thread that ran them, because
// `initialised` is checked first.
bool OnUiThread() { return Core().initialised && std::this_thread::get_id() == Core().uiThread; }

WindowRecord* Rec(Hwnd hwnd) { return Core().windows.Find(hwnd); }

// A handle is the instance slot in the high 16 bits and an index in the low 16, e.g. slot 3 with
// index 5 gives 0x00030005. The index runs 1 to 0xFFFF and wraps to 1, skipping handles still in
// the table; after 0x10000 tries without a free one the result is 0.
Hwnd AllocateHandle() {
  auto& c = Core();
  for (uint32_t tries = 0; tries < 0x10000; ++tries) {
    uint32_t index = c.nextIndex;
    c.nextIndex = c.nextIndex >= 0xFFFF ? 1 : c.nextIndex + 1;
    Hwnd h = static_cast<Hwnd>((static_cast<uint32_t>(c.slot) << 16) | index);
    if (h > 0 && !c.windows.Contains(h)) return h;
  }
  return 0;
}

// Adds 1 to the eventfd counter so the descriptor reads as ready; it uses only write, so the
// signal handler may call it too.
static void SignalTaskFd() {
  int fd = Core().taskFd;
  if (fd < 0) return;
  uint64_t one = 1;
  ssize_t r;
  do {
    r = ::write(fd, &one, sizeof one);
  } while (r < 0 && errno == EINTR);
}

// One read returns and zeroes the whole eventfd counter, however many signals came; the descriptor
// is non-blocking, so with nothing pending the read just fails.
static void DrainTaskFd() {
  int fd = Core().taskFd;
  if (fd < 0) return;
  uint64_t value;
  ssize_t r;
  do {
    r = ::read(fd, &value, sizeof value);
  } while (r < 0 && errno == EINTR);
}

// On the user-interface thread the closure runs at once, nested in the caller. Elsewhere it is
// queued and the caller blocks until it has run or shutdown has released it; in the released case
// the closure never runs but true is still returned.
bool RunOnUiThread(std::function<void()> fn) {
  auto& c = Core();
  if (OnUiThread()) {
    fn();
    return true;
  }
  if (!c.initialised || c.shuttingDown) return false;
  auto task = std::make_shared<UiTask>();
  task->run = std::move(fn);
  auto done = task->done.get_future();
  {
    std::lock_guard lock(c.queueMutex);
    // Checked again under the lock, as ShutdownCore may have started since the unlocked check.
    if (!c.initialised || c.shuttingDown) return false;
    c.tasks.push_back(task);
    SignalTaskFd();
    c.backend->Wake();  // under the lock: shutdown can't take the backend away meanwhile
  }
  // The closure may capture the caller's locals by reference: they stay alive because the caller
  // waits here.
  done.wait();
  return true;
}

// Runs the closures other threads queued. Each one's waiter is released even
// when the closure throws, so no worker stays blocked.
static bool RunPendingTasks() {
  // Tasks are taken one at a time under the lock and run outside it, so a task may queue or post
  // more. The descriptor is drained only when the queue is seen empty under the lock, so a task
  // pushed later signals it again.
  auto& c = Core();
  bool ranAny = false;
  for (;;) {
    std::shared_ptr<UiTask> task;
    {
      std::lock_guard lock(c.queueMutex);
      if (c.tasks.empty()) {
        DrainTaskFd();
        break;
      }
      task = c.tasks.front();
      c.tasks.pop_front();
    }
    ranAny = true;
    try {
      task->run();
    } catch (...) {
      // The handler's error is the program's, not the sender's: it goes where
      // every error escaping a handler goes.
      ReportHandlerError(std::current_exception());
    }
    // Released after the run whether or not it threw.
    task->done.set_value();
  }
  return ranAny;
}

// The eventfd that becomes readable when work is queued for the user-interface thread; -1 when the
// core is not initialised.
int IncomingSendFd() { return Core().taskFd; }

namespace {
std::atomic<bool> g_terminationRequested{false};

void OnTerminationSignal(int) {
  // Only async-signal-safe work here: note it and wake the loop.
  g_terminationRequested = true;
  SignalTaskFd();
  ipc::NoteTerminationRequested();  // waits on other instances give up
}
}  // namespace

// SIGTERM, SIGINT and SIGHUP become a quit request at the next retrieving peek; SA_RESTART resumes
// system calls the signal interrupted.
void InstallTerminationHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
}

// The exchange clears the flag, so each signal gives a single PostQuitMessage(0).
static void CheckTerminationRequest() {
  if (g_terminationRequested.exchange(false)) PostQuitMessage(0);
}
void ServeIncomingSends() {
  if (OnUiThread()) RunPendingTasks();
}

int32_t InstanceSlot() { return Core().slot; }

// Takes ownership of the backend. The eventfd is made before `initialised` is set; if it fails it
// stays -1 and signalling does nothing. Slot 0 means not registered with other instances.
void InitCore(Backend* backend, bool registerInstance) {
  auto& c = Core();
  c.backend.reset(backend);
  c.uiThread = std::this_thread::get_id();
  c.shuttingDown = false;
  c.taskFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  c.initialised = true;
  c.slot = registerInstance ? ipc::Start() : 0;
}

// Registers only once; false when the registration gave no slot.
bool RegisterInstance() {
  auto& c = Core();
  if (c.slot == 0) c.slot = ipc::Start();
  return c.slot != 0;
}

void UnregisterInstance() {
  auto& c = Core();
  if (c.slot == 0) return;
  ipc::Stop();
  c.slot = 0;
}

// Order matters: waiters are released first, then the instance link stops, then windows are
// destroyed (their teardown may still post or kill timers), and only then are the queue, timers,
// eventfd and backend dropped. Handles() is a list taken up front, and each handle is checked
// again because destroying one window may already have removed others.
void ShutdownCore() {
  auto& c = Core();
  if (!c.initialised) return;
  {
    // From here nothing new is queued; anyone already waiting for the
    // user-interface thread is let go (their calls return 0), so the
    // listener's threads are free before it stops.
    std::lock_guard lock(c.queueMutex);
    c.shuttingDown = true;
    for (auto& t : c.tasks) t->done.set_value();
    c.tasks.clear();
  }
  if (c.slot != 0) ipc::Stop();
  c.slot = 0;
  for (Hwnd h : c.windows.Handles()) {
    if (c.windows.Contains(h)) DestroyWindow(h);
  }
  {
    std::lock_guard lock(c.queueMutex);
    c.posted.clear();
    c.quitPending = false;
  }
  c.timers.clear();
  {
    // Under the queue lock, so a PostMessage or RunOnUiThread holding it never sees the backend
    // vanish midway.
    std::lock_guard lock(c.queueMutex);
    if (c.taskFd >= 0) ::close(c.taskFd);
    c.taskFd = -1;
    c.initialised = false;
    c.backend.reset();
  }
  c.nextIndex = 1;
  c.zorder.clear();
  c.foreground = 0;
  c.lastMessageTime = 0;
}

// ---------------------------------------------------------------- queue

LResult CallProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  // 0 for a handle not in the table; a window without a procedure gets the default handling.
  WindowRecord* rec = Rec(hwnd);
  if (!rec) return 0;
  WindowProc proc = rec->proc;  // a copy: the procedure may replace itself
  if (!proc) return DefWindowProc(hwnd, msg, w, l);
  return proc(hwnd, msg, w, l);
}

void RemoveMessagesFor(Hwnd hwnd) {
  auto& c = Core();
  std::lock_guard lock(c.queueMutex);
  c.posted.erase(std::remove_if(c.posted.begin(), c.posted.end(),
                                [hwnd](const Message& m) { return m.hwnd == hwnd; }),
                 c.posted.end());
}

// Takes no lock, like every other timer function here.
void KillTimersFor(Hwnd hwnd) {
  auto& t = Core().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const TimerRecord& r) { return r.hwnd == hwnd; }),
          t.end());
}

// 0 and 0 means no filter; a range with min above max matches nothing.
static bool InRange(uint32_t msg, uint32_t minMsg, uint32_t maxMsg) {
  if (minMsg == 0 && maxMsg == 0) return true;
  return msg >= minMsg && msg <= maxMsg;
}

// A filter of 0 matches every window and also messages posted to no window.
static bool WindowMatches(Hwnd filter, Hwnd h) { return filter == 0 || filter == h; }

// Signed difference of two clock values, so the 32-bit clock may wrap.
static int32_t TimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

}  // namespace platform::detail

namespace platform {

using namespace detail;

bool IsUiThread() { return OnUiThread(); }

uint32_t GetTickCount() {
  auto& c = Core();
  return c.initialised ? c.backend->Now() : 0;
}

uint32_t GetMessageTime() { return Core().lastMessageTime; }

// A handle of another instance's slot goes through the instance link; handle 0 is a message for
// the thread itself and is kept here. The time and pointer position are taken when posting. Only
// other threads wake the backend, since the user-interface thread will peek again anyway.
bool PostMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  auto& c = Core();
  if (!c.initialised || c.shuttingDown) return false;
  if (hwnd != 0 && SlotOfHandle(hwnd) != c.slot) return ipc::PostRemote(hwnd, msg, w, l);
  std::lock_guard lock(c.queueMutex);
  if (!c.initialised) return false;
  if (hwnd != 0) {
    // The table changes only on the user-interface thread; other threads read
    // it under its lock.
    std::unique_lock tableLock(c.windows.mutex, std::defer_lock);
    if (!OnUiThread()) tableLock.lock();
    if (!c.windows.Contains(hwnd)) return false;
  }
  c.posted.push_back(Message{hwnd, msg, w, l, c.backend->Now(), c.backend->CursorPos()});
  if (!OnUiThread()) c.backend->Wake();
  return true;
}

// Runs the window procedure on the user-interface thread and waits for it; 0 for handle 0, before
// InitCore, or when shutdown released the wait.
LResult SendMessage(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  auto& c = Core();
  if (!c.initialised || hwnd == 0) return 0;
  if (SlotOfHandle(hwnd) != c.slot) return ipc::SendRemote(hwnd, msg, w, l, std::nullopt);
  LResult result = 0;
  RunOnUiThread([&] { result = CallProc(hwnd, msg, w, l); });
  return result;
}

// For another instance the bytes are copied out; locally the receiver gets a pointer into the
// caller's buffer, valid as the caller blocks. Null data counts as size 0.
LResult SendCopyData(Hwnd hwnd, WParam w, uint64_t tag, const void* data, uint32_t size) {
  auto& c = Core();
  if (!c.initialised || hwnd == 0) return 0;
  if (SlotOfHandle(hwnd) != c.slot) {
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                               static_cast<const uint8_t*>(data) + (data ? size : 0));
    return ipc::SendRemote(hwnd, wm::CopyData, w, 0, std::make_pair(tag, std::move(bytes)));
  }
  CopyDataStruct cds{tag, data ? size : 0, data};
  LResult result = 0;
  RunOnUiThread([&] { result = CallProc(hwnd, wm::CopyData, w, reinterpret_cast<LParam>(&cds)); });
  return result;
}

// Posted messages come first, in posting order; a paint is made up only when no posted message
// matches, and a timer only when neither does.
bool PeekMessage(Message& out, Hwnd hwnd, uint32_t minMsg, uint32_t maxMsg, Peek mode) {
  auto& c = Core();
  if (!c.initialised) return false;
  const bool remove = mode == Peek::Remove;
  // Only a retrieving peek takes in the system's events and the other
  // threads' work: a look at the queue (from inside a paint, say) must not
  // run handlers behind its caller's back.
  if (remove) {
    c.backend->PollEvents();
    RunPendingTasks();
    // Last, as the two above may have drained the descriptor a signal woke.
    CheckTerminationRequest();
  }
  {
    std::lock_guard lock(c.queueMutex);
    for (auto it = c.posted.begin(); it != c.posted.end(); ++it) {
      if (WindowMatches(hwnd, it->hwnd) && InRange(it->message, minMsg, maxMsg)) {
        out = *it;
        if (remove) {
          c.posted.erase(it);
          c.lastMessageTime = out.time;
        }
        return true;
      }
    }
  }
  const uint32_t now = c.backend->Now();
  // The first visible window in table order that waits for a paint; taking it clears the wait.
  if (InRange(wm::Paint, minMsg, maxMsg)) {
    WindowRecord* found = nullptr;
    c.windows.ForEach([&](WindowRecord& r) {
      if (!found && r.paintPending && r.visible && WindowMatches(hwnd, r.hwnd)) found = &r;
    });
    if (found) {
      out = Message{found->hwnd, wm::Paint, 0, 0, now, c.backend->CursorPos()};
      if (remove) {
        found->paintPending = false;
        c.lastMessageTime = now;
      }
      return true;
    }
  }
  // The most overdue timer wins. Its next due time counts from now: interval 100, due at 1000,
  // taken at 1350 gives one message and next due 1450, not three messages.
  if (InRange(wm::Timer, minMsg, maxMsg)) {
    TimerRecord* due = nullptr;
    for (auto& t : c.timers) {
      if (WindowMatches(hwnd, t.hwnd) && TimeDiff(now, t.due) >= 0 &&
          (!due || TimeDiff(t.due, due->due) < 0))
        due = &t;
    }
    if (due) {
      out = Message{due->hwnd, wm::Timer, due->id, 0, now, c.backend->CursorPos()};
      if (remove) {
        // One timer message at a time, as a slow handler must not queue up ticks.
        due->due = now + due->interval;
        c.lastMessageTime = now;
      }
      return true;
    }
  }
  return false;
}

// The earliest due time, compared wrap-safe; nullopt without timers, so the wait has no deadline.
std::optional<uint32_t> detail::NextTimerDue() {
  auto& c = Core();
  std::optional<uint32_t> next;
  for (auto& t : c.timers)
    if (!next || TimeDiff(t.due, *next) < 0) next = t.due;
  return next;
}

// Returns false for quit, handing over the quit message, or when the core is not initialised. Quit
// is handed out only after a full peek found nothing, so no posted message, due paint or due timer
// goes ahead of it.
bool GetMessage(Message& out) {
  auto& c = Core();
  for (;;) {
    if (!c.initialised) return false;
    if (PeekMessage(out, 0, 0, 0, Peek::Remove)) return true;
    {
      // Quit comes once nothing posted is left.
      std::lock_guard lock(c.queueMutex);
      if (c.quitPending && c.posted.empty()) {
        c.quitPending = false;
        out = Message{0, wm::Quit, static_cast<WParam>(c.quitCode), 0, c.backend->Now(), {}};
        return false;
      }
    }
    c.backend->WaitForWork(NextTimerDue());
  }
}

// Message-box answers are taken first; a message posted to no window is not dispatched.
LResult DispatchMessage(const Message& msg) {
  if (HandleMessageBoxAnswer(msg)) return 0;
  if (msg.hwnd == 0) return 0;
  return CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// A second call before the quit is taken replaces the exit code.
void PostQuitMessage(int exitCode) {
  auto& c = Core();
  {
    std::lock_guard lock(c.queueMutex);
    c.quitPending = true;
    c.quitCode = exitCode;
    if (c.initialised && !OnUiThread()) c.backend->Wake();
  }
}

// Fails for an unknown window. An interval of 0 becomes 1 ms; setting an existing id on the same
// window restarts it with the new interval instead of adding a second timer.
bool SetTimer(Hwnd hwnd, uint64_t id, uint32_t ms) {
  auto& c = Core();
  if (!c.initialised || !Rec(hwnd)) return false;
  const uint32_t interval = std::max<uint32_t>(ms, 1);
  const uint32_t due = c.backend->Now() + interval;
  for (auto& t : c.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = interval;
      t.due = due;
      return true;
    }
  }
  c.timers.push_back(TimerRecord{hwnd, id, interval, due});
  return true;
}

bool KillTimer(Hwnd hwnd, uint64_t id) {
  auto& t = Core().timers;
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const TimerRecord& r) { return r.hwnd == hwnd && r.id == id; });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

// Uses the backend's clock once initialised, real time otherwise.
void Sleep(uint32_t ms) {
  auto& c = Core();
  if (c.initialised) {
    c.backend->Sleep(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Windows of this instance are searched before other instances.
Hwnd FindWindow(const std::string& className, const std::string& title) {
  Hwnd local = FindLocalWindow(className, title);
  if (local != 0) return local;
  return ipc::FindRemoteWindow(className, title);
}

}  // namespace platform

namespace platform::detail {

// Only top-level windows not being destroyed, with class and title equal exactly.
Hwnd FindLocalWindow(const std::string& className, const std::string& title) {
  auto& c = Core();
  std::lock_guard lock(c.windows.mutex);
  Hwnd found = 0;
  c.windows.ForEach([&](WindowRecord& r) {
    if (!found && !r.destroying && r.parent == 0 && r.className == className && r.title == title)
      found = r.hwnd;
  });
  return found;
}

// The window may be gone by the time the user-interface thread runs this, giving 0. The payload
// pointer refers to the vector held by the caller for the whole call.
LResult DeliverForeignSend(Hwnd hwnd, uint32_t msg, WParam w, LParam l,
                           const std::optional<std::pair<uint64_t, std::vector<uint8_t>>>& copyData) {
  auto& c = Core();
  if (!c.initialised || SlotOfHandle(hwnd) != c.slot) return 0;
  LResult result = 0;
  RunOnUiThread([&] {
    if (!Rec(hwnd)) return;
    if (copyData) {
      CopyDataStruct cds{copyData->first, static_cast<uint32_t>(copyData->second.size()),
                         copyData->second.data()};
      result = CallProc(hwnd, wm::CopyData, w, reinterpret_cast<LParam>(&cds));
    } else if (msg == wm::CopyData) {
      // A copy-data message must carry its payload; a bare one would hand the
      // receiver a pointer from another address space.
      result = 0;
    } else {
      result = CallProc(hwnd, msg, w, l);
    }
  });
  return result;
}

// A copy-data message is never queued from another instance: its payload could not outlive the
// call. Returns false.
bool DeliverForeignPost(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  if (msg == wm::CopyData) return false;
  return PostMessage(hwnd, msg, w, l);
}

// Unlike PostMessage it checks no window and wakes nothing, keeping the time and point the backend
// reported.
void PostInput(Hwnd hwnd, uint32_t msg, WParam w, LParam l, uint32_t time, TPoint screenPt) {
  auto& c = Core();
  std::lock_guard lock(c.queueMutex);
  c.posted.push_back(Message{hwnd, msg, w, l, time, screenPt});
}

// Queued, so the close request is handled in turn with other posted messages.
void SystemRequestedClose(Hwnd hwnd) { PostMessage(hwnd, wm::Close, 0, 0); }

namespace {
// The last press, for double clicks (user-interface thread).
struct LastPress {
  Hwnd hwnd = 0;
  uint32_t message = 0;
  uint32_t time = 0;
  TPoint pt;
  bool wasDouble = false;
};
LastPress g_lastPress;
}  // namespace

// With the default rule (500 ms, 2 px), a press at time 1000 on (10,10) then one at 1300 on
// (11,12) on the same window and button posts downMsg+2. A third press at 1400 is plain, because
// the last was a double, and an earlier timestamp never pairs.
void PostButtonDown(Hwnd hwnd, uint32_t downMsg, WParam w, LParam l, uint32_t time, TPoint screenPt) {
  const Backend::DoubleClickRule rule = Core().backend->DoubleClick();
  const LastPress& last = g_lastPress;
  const int32_t elapsed = TimeDiff(time, last.time);
  const bool isDouble = hwnd != 0 && !last.wasDouble && last.hwnd == hwnd && last.message == downMsg &&
                        elapsed >= 0 && static_cast<uint32_t>(elapsed) <= rule.timeMs &&
                        std::abs(screenPt.X - last.pt.X) <= rule.distance &&
                        std::abs(screenPt.Y - last.pt.Y) <= rule.distance;
  g_lastPress = LastPress{hwnd, downMsg, time, screenPt, isDouble};
  // The double-click message stands in for the second press.
  PostInput(hwnd, isDouble ? downMsg + 2 : downMsg, w, l, time, screenPt);
}

// Called so a later press on a reused handle cannot pair with a press on the old window.
void ForgetPressesOn(Hwnd hwnd) {
  if (g_lastPress.hwnd == hwnd) g_lastPress = LastPress{};
}

// Real time, unrelated to the backend's clock.
void Backend::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform::detail
