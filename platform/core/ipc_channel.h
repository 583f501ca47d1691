#pragma once
// Both ends of an instance connection: the listener that answers other
// instances, and the calls that ask them. Independent of the core (the
// listener calls handlers), so it can be exercised on its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ipc_registry.h"
#include "platform/core/ipc_wire.h"
#include "platform/types.h"

namespace platform::detail::ipc {

// What a listener does with the requests it accepts. Called on connection
// threads, one per request, so a send that waits for the user-interface thread
// does not hold up a find.
struct Handlers {
  std::function<Hwnd(const std::string& className, const std::string& title)> find;
  std::function<LResult(const MessageRequest&)> send;
  std::function<bool(const MessageRequest&)> post;
};

// Serves a listening socket on a thread of its own until stopped. Peers of
// another user are disconnected before anything they send is read; a request
// that is malformed, oversized or not complete within a few seconds is
// dropped with its connection.
class Listener {
 public:
  // `stopWaitMs`: how long Stop waits for requests being handled.
  explicit Listener(UniqueFd listenFd, Handlers handlers, int stopWaitMs = 3000);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Stops accepting and cuts connections whose request has not arrived yet;
  // requests being handled are waited for (a bounded time) so their answers
  // go out, then any still stuck are cut as well.
  void Stop();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Lets a waiting user-interface thread keep answering sends made to it: while
// a call waits on another process, `serve` runs whenever `fd` is readable.
struct WaitHook {
  int fd = -1;
  std::function<void()> serve;
};

// Asks the instances in `slots` of `dir` for a top-level window; the answer of
// the lowest slot that has one wins. Each peer gets `timeoutMs` in all.
// Sockets nobody listens on are removed when their slot is free.
Hwnd FindAmong(const std::string& dir, const std::vector<int32_t>& slots,
               const std::string& className, const std::string& title, int timeoutMs);

// Sends a message to the instance behind `socketPath` and waits for its
// result, without a time limit when `timeoutMs` is negative (a blocking
// send). Returns 0 as soon as the peer goes away or refuses, when the time is
// up, or when termination is requested.
LResult SendTo(const std::string& socketPath, const MessageRequest& request, const WaitHook* hook,
               int timeoutMs = -1);

// Posts a message; true when the peer queued it. Waits at most `timeoutMs`.
bool PostTo(const std::string& socketPath, const MessageRequest& request, int timeoutMs,
            const WaitHook* hook);

}  // namespace platform::detail::ipc
