#include "test_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/ascii.h"

namespace testhttp {

namespace {

// The size check runs before each read, so the head buffer can pass this bound by up to one
// 4096-byte read before the connection is dropped.
constexpr size_t kMaxRequestHead = 64 * 1024;



// Gives reason phrases for the statuses the Response helpers produce; any other code gets a
// generic word, so the status line is still well formed.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Port 0 lets the kernel choose a free port, and getsockname reads it back into port. On failure
// the socket is closed before throwing; otherwise the caller owns the returned descriptor.
int BindLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind on loopback failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Loops because send may take only part of the buffer; EINTR retries. MSG_NOSIGNAL turns a closed
// peer into an error return instead of a SIGPIPE.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the client went away (it may abort a long reply)
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = BindLoopback(port_);
  if (::listen(listenFd_, 16) != 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("listen failed");
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() { Stop(); }

std::string TestHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<Request> TestHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The predicate is checked before any wait and after each notify, so requests already recorded
// count at once; the result is false only if fewer than n exist when the bound runs out.
bool TestHttpServer::WaitForRequests(size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return requests_.size() >= n; });
}

void TestHttpServer::ReleaseHanging() {
  std::lock_guard lock(mutex_);
  // The flag is never cleared, so a hanging reply that starts after this call also returns at
  // once.
  released_ = true;
  changed_.notify_all();
}

void TestHttpServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Later calls, including the destructor's, return here; setting stopping_ ends hanging waits
    // and trickle pauses.
    if (stopping_) return;
    stopping_ = true;
    changed_.notify_all();
  }
  const char byte = 1;
  (void)!::write(wakePipe_[1], &byte, 1);  // wakes the accept loop and every reader
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The accept thread is already joined, so nothing adds to connections_ while these threads are
    // joined.
    connections.swap(connections_);
  }
  for (std::thread& t : connections) t.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void TestHttpServer::AcceptLoop() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The pipe is checked first, so a connection pending when Stop runs is not accepted.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

// The head must end with a blank line; any body is ignored. A header line without a colon is
// skipped, and a repeated name keeps its last value.
bool TestHttpServer::ReadRequest(int fd, Request& out) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestHead) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t sp1 = requestLine.find(' ');
  // If there is no first space, sp1 + 1 wraps to 0, and the npos check below rejects both cases.
  const size_t sp2 = requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  out.method = requestLine.substr(0, sp1);
  out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = lineEnd + 2;
  while (true) {
    lineEnd = head.find("\r\n", pos);
    if (lineEnd == std::string::npos || lineEnd == pos) break;
    const std::string line = head.substr(pos, lineEnd - pos);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      out.headers[ascii::Lower(ascii::Trim(line.substr(0, colon), ascii::kSpaceAndTab))] =
          std::string(ascii::Trim(line.substr(colon + 1), ascii::kSpaceAndTab));
    }
    pos = lineEnd + 2;
  }
  return true;
}

void TestHttpServer::Serve(int fd) {
  Request request;
  if (!ReadRequest(fd, request)) return;
  const Response response = handler_(request);
  {
    std::unique_lock lock(mutex_);
    // The request is recorded only after the handler returns, so WaitForRequests succeeds only
    // after the handler has run for it.
    requests_.push_back(request);
    changed_.notify_all();
    if (response.hang) {
      // Keeps this connection thread parked until ReleaseHanging or Stop, then returns without
      // writing, so the socket closes unanswered.
      changed_.wait(lock, [&] { return released_ || stopping_; });
      return;
    }
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!SendAll(fd, out)) return;
  if (response.trickleMs <= 0) {
    SendAll(fd, response.body);
    return;
  }
  // Paced by the server itself; a client that gives up makes the send fail.
  for (char c : response.body) {
    if (!SendAll(fd, std::string(1, c))) return;
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::milliseconds(response.trickleMs), [&] { return stopping_; }))
      return;
  }
}

RefusingPort::RefusingPort() { fd_ = BindLoopback(port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testhttp
