// The process's side of the instance registry: one listener that hands other
// instances' requests to the core, and the calls the core makes to reach them.
#include "platform/core/ipc.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/core/core.h"
#include "platform/core/ipc_channel.h"
#include "platform/core/ipc_registry.h"
#include "platform/instances.h"
#include "platform/message_loop.h"

namespace platform::detail::ipc {
namespace {

// The find timeout covers the search across every other slot. Posts use a fixed limit, while sends
// take theirs from the caller.
constexpr int kFindTimeoutMs = 1500;
constexpr int kPostTimeoutMs = 2000;

// Every field is guarded by `mutex`; the listener takes over the socket that came with the
// registration.
struct State {
  std::mutex mutex;
  std::string dir;
  Registration reg;
  std::unique_ptr<Listener> listener;
};

State& Registry() {
  static State s;
  return s;
}

// Our own directory and slot; a process that did not register still finds
// and reaches the others through the same directory.
std::pair<std::string, int32_t> Where() {
  State& s = Registry();
  {
    std::lock_guard lock(s.mutex);
    // A non-zero slot means this process registered, so the directory it claimed in is reused.
    if (s.reg.slot != 0) return {s.dir, s.reg.slot};
  }
  return {RuntimeDir(), 0};
}

// Only the user-interface thread has sends queued for it to keep serving.
std::optional<WaitHook> HookForThisThread() {
  // On the user-interface thread a blocked send or post keeps serving sends from other instances
  // through the core's descriptor, so two instances sending to each other do not deadlock.
  if (!platform::IsUiThread()) return std::nullopt;
  return WaitHook{IncomingSendFd(), [] { ServeIncomingSends(); }};
}

}  // namespace

std::string RuntimeDir() { return ChooseRuntimeDir(); }

int32_t Start() {
  State& s = Registry();
  std::lock_guard lock(s.mutex);
  // Calling again after a successful start returns the slot already held.
  if (s.reg.slot != 0) return s.reg.slot;
  s.dir = ChooseRuntimeDir();
  if (s.dir.empty()) return 0;
  // The process id suggests a slot; the +1 keeps it off 0, which means unregistered. ClaimSlot
  // returning 0 is failure.
  s.reg = ClaimSlot(s.dir, static_cast<int32_t>(getpid() % kMaxSlot) + 1);
  if (s.reg.slot == 0) return 0;
  // These run on the listener's thread: finding is thread-safe, while sends and posts are carried
  // over to the user-interface thread by the core.
  Handlers handlers;
  handlers.find = [](const std::string& cls, const std::string& title) {
    return FindLocalWindow(cls, title);
  };
  handlers.send = [](const MessageRequest& r) {
    return DeliverForeignSend(r.hwnd, r.msg, r.wParam, r.lParam, r.copyData);
  };
  handlers.post = [](const MessageRequest& r) {
    return DeliverForeignPost(r.hwnd, r.msg, r.wParam, r.lParam);
  };
  try {
    s.listener = std::make_unique<Listener>(std::move(s.reg.listener), std::move(handlers));
  } catch (const std::system_error&) {  // no thread for the listener
    ReleaseSlot(s.dir, s.reg);
    return 0;
  }
  return s.reg.slot;
}

void Stop() {
  State& s = Registry();
  std::unique_ptr<Listener> listener;
  {
    std::lock_guard lock(s.mutex);
    // The listener is moved out under the lock, so a concurrent Start or Stop sees none.
    listener = std::move(s.listener);
  }
  // Outside the lock: stopping may wait for a request in progress.
  if (listener) listener->Stop();
  std::lock_guard lock(s.mutex);
  ReleaseSlot(s.dir, s.reg);
}

Hwnd FindRemoteWindow(const std::string& className, const std::string& title) {
  auto [dir, own] = Where();
  if (dir.empty()) return 0;
  std::vector<int32_t> slots = ListSlots(dir);
  // The own slot is dropped so the process does not query itself.
  std::erase(slots, own);
  return FindAmong(dir, slots, className, title, kFindTimeoutMs);
}

LResult SendRemote(Hwnd hwnd, uint32_t msg, WParam w, LParam l,
                   const std::optional<std::pair<uint64_t, std::vector<uint8_t>>>& copyData,
                   int timeoutMs) {
  auto [dir, own] = Where();
  const int32_t slot = SlotOfHandle(hwnd);
  // Handles of slot 0, of this process's slot or that are not positive never go out: they belong
  // to no other instance.
  if (dir.empty() || hwnd <= 0 || slot == 0 || slot == own) return 0;
  auto hook = HookForThisThread();
  return SendTo(SocketPath(dir, slot), MessageRequest{hwnd, msg, w, l, copyData},
                hook ? &*hook : nullptr, timeoutMs);
}

bool PostRemote(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  auto [dir, own] = Where();
  const int32_t slot = SlotOfHandle(hwnd);
  if (dir.empty() || hwnd <= 0 || slot == 0 || slot == own) return false;
  auto hook = HookForThisThread();
  return PostTo(SocketPath(dir, slot), MessageRequest{hwnd, msg, w, l, std::nullopt},
                kPostTimeoutMs, hook ? &*hook : nullptr);
}

}  // namespace platform::detail::ipc

namespace platform {

LResult SendMessageTimeout(Hwnd hwnd, uint32_t msg, WParam w, LParam l, uint32_t timeoutMs) {
  if (hwnd == 0) return 0;
  // A handle from this process's slot, including slot 0 when unregistered, goes to the local
  // procedure without any timeout.
  if (detail::SlotOfHandle(hwnd) == detail::InstanceSlot()) return SendMessage(hwnd, msg, w, l);
  // Clamping keeps a huge timeout from turning negative as an int: 0xFFFFFFFF becomes INT32_MAX.
  const int limit = static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX));
  return detail::ipc::SendRemote(hwnd, msg, w, l, std::nullopt, limit);
}

LResult SendCopyDataTimeout(Hwnd hwnd, WParam w, uint64_t tag, const void* data, uint32_t size,
                            uint32_t timeoutMs) {
  if (hwnd == 0) return 0;
  if (detail::SlotOfHandle(hwnd) == detail::InstanceSlot()) return SendCopyData(hwnd, w, tag, data, size);
  // A null `data` gives an empty payload whatever `size` says.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
  const int limit = static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX));
  return detail::ipc::SendRemote(hwnd, wm::CopyData, w, 0, std::make_pair(tag, std::move(bytes)), limit);
}

}  // namespace platform
