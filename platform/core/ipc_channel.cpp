#include "platform/core/ipc_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <map>
#include <system_error>

#include "platform/core/core.h"
#include "platform/core/ipc.h"

namespace platform::detail::ipc {

bool PeerAllowed(uid_t peerUid, uid_t ownUid) { return peerUid == ownUid; }

namespace {

// Termination: a flag, and an eventfd that stays readable once written so
// that every waiting thread wakes. The descriptor is made by the first wait;
// a request that comes before it is seen through the flag.
std::atomic<bool> g_terminating{false};
std::atomic<int> g_terminationFd{-1};

int TerminationFd() {
  static const int fd = [] {
    int made = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_terminationFd.store(made);
    return made;
  }();
  return fd;
}

}  // namespace

void NoteTerminationRequested() {
  g_terminating.store(true);
  const int fd = g_terminationFd.load();
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof(one));
    (void)ignored;
  }
}

bool TerminationRequested() { return g_terminating.load(); }

void ResetTerminationForTests() {
  g_terminating.store(false);
  uint64_t value = 0;
  ssize_t ignored = read(TerminationFd(), &value, sizeof(value));
  (void)ignored;
}

namespace {

using Clock = std::chrono::steady_clock;
// No value: wait as long as it takes.
using Deadline = std::optional<Clock::time_point>;

// A peer has a moment to start its request (every instance sends at once on
// connecting), then a while for the rest of it.
constexpr int kHeaderTimeoutMs = 500;
constexpr int kRequestTimeoutMs = 5000;
constexpr int kReplyTimeoutMs = 5000;     // and to take our reply
constexpr int kConnectTimeoutMs = 2000;
constexpr size_t kMaxConnections = 64;

Deadline After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Milliseconds left for poll(); -1 for no deadline.
int PollTimeout(const Deadline& d) {
  if (!d) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*d - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left + 1, 60000));
}

bool Expired(const Deadline& d) { return d && Clock::now() >= *d; }

// Waits until `fd` is ready for `events`, serving the hook meanwhile. False on
// time-out, on termination, or when the peer hung up without data to read.
bool WaitFor(int fd, short events, const Deadline& deadline, const WaitHook* hook) {
  const int termination = TerminationFd();
  for (;;) {
    if (TerminationRequested()) return false;
    pollfd fds[3] = {{fd, events, 0}, {termination, POLLIN, 0}, {hook ? hook->fd : -1, POLLIN, 0}};
    const nfds_t n = hook && hook->fd >= 0 ? 3 : 2;
    int rc = poll(fds, n, PollTimeout(deadline));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents & POLLIN) return false;
    if (n == 3 && (fds[2].revents & POLLIN)) hook->serve();
    if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) {
      // Let the read or write report what happened (data may precede a hang-up).
      return !(fds[0].revents & POLLNVAL);
    }
    if (Expired(deadline)) return false;
  }
}

bool SendAll(int fd, std::span<const uint8_t> data, const Deadline& deadline, const WaitHook* hook) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline, hook)) return false;
    } else {
      return false;  // EPIPE, ECONNRESET: the peer is gone
    }
  }
  return true;
}

bool RecvAll(int fd, std::span<uint8_t> out, const Deadline& deadline, const WaitHook* hook) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = recv(fd, out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      return false;  // closed before the frame was complete
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline, hook)) return false;
    } else {
      return false;
    }
  }
  return true;
}

struct Frame {
  Header header;
  std::vector<uint8_t> body;
};

// Reads one frame; the body is read only after the header passed its checks,
// so an announced length never makes us allocate beyond the kind's cap. The
// body has until `bodyDeadline`, or the header's deadline when that is unset.
std::optional<Frame> RecvFrame(int fd, const Deadline& deadline, const WaitHook* hook,
                               const Deadline& bodyDeadline = std::nullopt) {
  uint8_t head[kHeaderSize];
  if (!RecvAll(fd, head, deadline, hook)) return std::nullopt;
  auto header = ParseHeader(head);
  if (!header) return std::nullopt;
  Frame f{*header, std::vector<uint8_t>(header->bodyLength)};
  if (!RecvAll(fd, f.body, bodyDeadline ? bodyDeadline : deadline, hook)) return std::nullopt;
  return f;
}

std::optional<uid_t> PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return std::nullopt;
  }
  return cred.uid;
}

bool PeerIsUs(int fd) {
  auto uid = PeerUid(fd);
  return uid && PeerAllowed(*uid, getuid());
}

enum class ConnectResult { Connected, Stale, Failed };

// Connects without blocking. An AF_UNIX connect either completes at once or
// fails; EAGAIN means the peer's backlog is full, which is retried briefly.
ConnectResult Connect(const std::string& path, UniqueFd& out, const Deadline& deadline) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return ConnectResult::Failed;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  for (;;) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return ConnectResult::Failed;
    int rc;
    do rc = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == EISCONN) {  // EISCONN: completed by a retry after EINTR
      // Our directory is private, but the socket could still have been put
      // there by a privileged process of another user.
      if (!PeerIsUs(fd.Get())) return ConnectResult::Failed;
      out = std::move(fd);
      return ConnectResult::Connected;
    }
    if (errno == ECONNREFUSED || errno == ENOENT) return ConnectResult::Stale;
    if (errno != EAGAIN || Expired(deadline) || TerminationRequested()) return ConnectResult::Failed;
    pollfd wake{TerminationFd(), POLLIN, 0};
    poll(&wake, 1, 20);
  }
}

// One request and its reply over a fresh connection. nullopt when the peer
// is gone, refuses, or answers with anything but the expected reply.
std::optional<int64_t> Exchange(const std::string& path, Kind kind,
                                const std::vector<uint8_t>& request, const Deadline& deadline,
                                const WaitHook* hook) {
  if (request.empty()) return std::nullopt;
  UniqueFd fd;
  if (Connect(path, fd, After(kConnectTimeoutMs)) != ConnectResult::Connected) return std::nullopt;
  if (!SendAll(fd.Get(), request, deadline, hook)) return std::nullopt;
  auto frame = RecvFrame(fd.Get(), deadline, hook);
  if (!frame || frame->header.kind != ReplyKindOf(kind)) return std::nullopt;
  return ParseReply(frame->header.kind, frame->body);
}

}  // namespace

// ---- Listener

struct Listener::Shared {
  Handlers handlers;
  UniqueFd listenFd;
  UniqueFd wakeFd;
  std::mutex mutex;
  std::condition_variable idle;
  struct Connection {
    uint64_t order = 0;     // accepted as the order-th connection
    bool handling = false;  // its request arrived and is being handled
    bool dropped = false;   // cut to make room; its thread is ending
  };
  std::map<int, Connection> connections;  // open connection sockets
  uint64_t accepted = 0;
  // Kept open to be given up when descriptors run out, so that a waiting
  // peer can still be accepted and hung up on instead of being retried.
  UniqueFd spare;
  bool stopping = false;
  int stopWaitMs = 0;
};

namespace {

// The reply to one request, or nullopt to hang up without one.
std::optional<std::vector<uint8_t>> Answer(Listener::Shared& s, const Frame& f) {
  switch (f.header.kind) {
    case Kind::Find: {
      auto req = ParseFind(f.body);
      if (!req) return std::nullopt;
      Hwnd h = s.handlers.find ? s.handlers.find(req->className, req->title) : 0;
      return EncodeReply(Kind::FindReply, h > 0 ? h : 0);
    }
    case Kind::Send: {
      auto req = ParseMessage(Kind::Send, f.body);
      if (!req) return std::nullopt;
      LResult r = s.handlers.send ? s.handlers.send(*req) : 0;
      return EncodeReply(Kind::SendReply, r);
    }
    case Kind::Post: {
      auto req = ParseMessage(Kind::Post, f.body);
      if (!req) return std::nullopt;
      bool ok = s.handlers.post && s.handlers.post(*req);
      return EncodeReply(Kind::PostReply, ok ? 1 : 0);
    }
    default:
      return std::nullopt;  // a reply where a request belongs
  }
}

bool PeerHungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void Serve(std::shared_ptr<Listener::Shared> s, int rawFd) {
  UniqueFd fd(rawFd);
  auto frame = RecvFrame(fd.Get(), After(kHeaderTimeoutMs), nullptr, After(kRequestTimeoutMs));
  bool deliver = false;
  {
    std::lock_guard lock(s->mutex);
    auto& conn = s->connections[fd.Get()];
    deliver = !s->stopping && !conn.dropped;
    if (deliver) conn.handling = true;
  }
  // A sender that stopped waiting (its time limit ran out while we were
  // stopped or busy) has hung up: it acts on its own, so the request is not
  // carried out here too.
  if (frame && deliver && frame->header.kind == Kind::Send && PeerHungUp(fd.Get())) deliver = false;
  if (frame && deliver) {
    if (auto reply = Answer(*s, *frame)) SendAll(fd.Get(), *reply, After(kReplyTimeoutMs), nullptr);
  }
  std::lock_guard lock(s->mutex);
  s->connections.erase(fd.Get());
  fd.Reset();
  s->idle.notify_all();
}

UniqueFd OpenSpare() { return UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// Makes room when every slot is taken: the connection that has waited
// longest without sending its request is cut. False when all are busy.
bool DropOldestIdle(Listener::Shared& s) {
  Listener::Shared::Connection* oldest = nullptr;
  int oldestFd = -1;
  for (auto& [fd, c] : s.connections) {
    if (c.handling || c.dropped) continue;
    if (!oldest || c.order < oldest->order) {
      oldest = &c;
      oldestFd = fd;
    }
  }
  if (!oldest) return false;
  oldest->dropped = true;
  shutdown(oldestFd, SHUT_RDWR);  // its thread sees the end and cleans up
  return true;
}

size_t LiveConnections(const Listener::Shared& s) {
  size_t n = 0;
  for (const auto& [fd, c] : s.connections) n += c.dropped ? 0 : 1;
  return n;
}

// Accepts what is waiting. True when the listener should pause before
// trying again (the system is short of descriptors or memory).
bool Accept(const std::shared_ptr<Listener::Shared>& s) {
  for (;;) {
    int fd = accept4(s->listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // The peer stays queued and poll keeps saying so: take it with the
        // spare descriptor and hang up, or pause when even that fails. Back
        // to poll either way: accept fails like this even with nobody queued.
        if (!s->spare) return true;
        s->spare.Reset();
        UniqueFd(accept4(s->listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        s->spare = OpenSpare();
        return false;
      }
      return errno == ENOBUFS || errno == ENOMEM;  // EAGAIN: nothing more waiting
    }
    UniqueFd conn(fd);
    if (!PeerIsUs(fd)) continue;  // another user: hang up unread
    std::lock_guard lock(s->mutex);
    if (s->stopping) continue;
    if (LiveConnections(*s) >= kMaxConnections && !DropOldestIdle(*s)) continue;
    s->connections[fd] = Listener::Shared::Connection{++s->accepted};
    try {
      std::thread(Serve, s, fd).detach();
      conn.Release();
    } catch (const std::system_error&) {
      s->connections.erase(fd);
    }
  }
}

constexpr int kAcceptBackOffMs = 100;

void ListenLoop(std::shared_ptr<Listener::Shared> s) {
  bool backOff = false;
  for (;;) {
    // While pausing, only a stop is listened for.
    pollfd fds[2] = {{s->wakeFd.Get(), POLLIN, 0}, {s->listenFd.Get(), POLLIN, 0}};
    int rc = poll(fds, backOff ? 1 : 2, backOff ? kAcceptBackOffMs : -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (backOff) {
      backOff = false;
      if (!s->spare) s->spare = OpenSpare();
      continue;
    }
    if (fds[1].revents & POLLIN) backOff = Accept(s);
    if (fds[1].revents & (POLLERR | POLLNVAL)) return;
  }
}

}  // namespace

Listener::Listener(UniqueFd listenFd, Handlers handlers, int stopWaitMs)
    : shared_(std::make_shared<Shared>()) {
  shared_->handlers = std::move(handlers);
  shared_->stopWaitMs = stopWaitMs;
  shared_->listenFd = std::move(listenFd);
  shared_->spare = OpenSpare();
  shared_->wakeFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared_->wakeFd) {
    // Without a way to stop the thread, do not serve at all; closing the
    // socket makes peers fail at once instead of waiting on a backlog.
    shared_->listenFd.Reset();
    return;
  }
  thread_ = std::thread(ListenLoop, shared_);
}

Listener::~Listener() { Stop(); }

void Listener::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  uint64_t one = 1;
  ssize_t ignored = write(shared_->wakeFd.Get(), &one, sizeof(one));
  (void)ignored;
  thread_.join();
  std::unique_lock lock(shared_->mutex);
  // Requests still arriving are cut off; requests being handled get their
  // answer out (a post that closes our last window must still be answered).
  for (const auto& [fd, conn] : shared_->connections) {
    if (!conn.handling) shutdown(fd, SHUT_RDWR);
  }
  const bool finished = shared_->idle.wait_for(lock, std::chrono::milliseconds(shared_->stopWaitMs),
                                               [&] { return shared_->connections.empty(); });
  // A handler that is stuck keeps its thread (and the shared state); its
  // sender is let go with no answer.
  if (!finished) {
    for (const auto& [fd, conn] : shared_->connections) shutdown(fd, SHUT_RDWR);
  }
  shared_->listenFd.Reset();
}

// ---- Client side

Hwnd FindAmong(const std::string& dir, const std::vector<int32_t>& slots,
               const std::string& className, const std::string& title, int timeoutMs) {
  const std::vector<uint8_t> request = EncodeFind(className, title);
  if (request.empty()) return 0;
  const Deadline deadline = After(timeoutMs);

  // All peers are asked at once, so a stuck one costs one time-out in total.
  struct Peer {
    int32_t slot = 0;
    UniqueFd fd;
    size_t sent = 0;
    std::vector<uint8_t> in;
    bool done = false;
    Hwnd answer = 0;
  };
  const size_t replySize = kHeaderSize + MaxBodyLength(Kind::FindReply);
  std::vector<Peer> peers;
  for (int32_t slot : slots) {
    Peer p;
    p.slot = slot;
    switch (Connect(SocketPath(dir, slot), p.fd, deadline)) {
      case ConnectResult::Connected:
        peers.push_back(std::move(p));
        break;
      case ConnectResult::Stale:
        RemoveIfStale(dir, slot);
        break;
      case ConnectResult::Failed:
        break;
    }
  }

  auto decided = [&]() -> std::optional<Hwnd> {
    for (const Peer& p : peers) {  // in slot order
      if (!p.done) return std::nullopt;
      if (p.answer > 0) return p.answer;
    }
    return Hwnd{0};
  };

  auto giveUpOnTheRest = [&] {
    for (Peer& p : peers) p.done = true;
    return *decided();
  };
  const int termination = TerminationFd();
  for (;;) {
    if (auto result = decided()) return *result;
    // A peer that has not answered in time has no such window, as far as we know.
    if (Expired(deadline) || TerminationRequested()) return giveUpOnTheRest();
    std::vector<pollfd> fds;
    std::vector<Peer*> owners;
    for (Peer& p : peers) {
      if (p.done) continue;
      fds.push_back({p.fd.Get(), static_cast<short>(p.sent < request.size() ? POLLOUT : POLLIN), 0});
      owners.push_back(&p);
    }
    fds.push_back({termination, POLLIN, 0});
    int rc = poll(fds.data(), fds.size(), PollTimeout(deadline));
    if (rc < 0 && errno != EINTR) return giveUpOnTheRest();
    for (size_t i = 0; rc > 0 && i < owners.size(); ++i) {
      Peer& p = *owners[i];
      if (!fds[i].revents) continue;
      if (p.sent < request.size()) {
        ssize_t n = send(p.fd.Get(), request.data() + p.sent, request.size() - p.sent, MSG_NOSIGNAL);
        if (n > 0) p.sent += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) p.done = true;
        continue;
      }
      uint8_t buf[64];
      ssize_t n = recv(p.fd.Get(), buf, std::min(sizeof(buf), replySize - p.in.size()), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        p.done = true;
        continue;
      }
      p.in.insert(p.in.end(), buf, buf + n);
      if (p.in.size() < replySize) continue;
      p.done = true;
      auto header = ParseHeader(std::span(p.in).first(kHeaderSize));
      if (!header || header->kind != Kind::FindReply) continue;
      auto value = ParseReply(Kind::FindReply, std::span(p.in).subspan(kHeaderSize));
      // A peer answers only with its own windows.
      if (value && *value > 0 && SlotOfHandle(static_cast<Hwnd>(*value)) == p.slot) {
        p.answer = static_cast<Hwnd>(*value);
      }
    }
  }
}

LResult SendTo(const std::string& socketPath, const MessageRequest& request, const WaitHook* hook,
               int timeoutMs) {
  const Deadline deadline = timeoutMs < 0 ? Deadline() : After(timeoutMs);
  auto r = Exchange(socketPath, Kind::Send, EncodeMessage(Kind::Send, request), deadline, hook);
  return r.value_or(0);
}

bool PostTo(const std::string& socketPath, const MessageRequest& request, int timeoutMs,
            const WaitHook* hook) {
  auto r = Exchange(socketPath, Kind::Post, EncodeMessage(Kind::Post, request), After(timeoutMs), hook);
  return r.value_or(0) == 1;
}

}  // namespace platform::detail::ipc
