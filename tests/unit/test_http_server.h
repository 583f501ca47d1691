#pragma once
// A small threaded HTTP/1.1 server on 127.0.0.1 for tests: each connection
// gets one reply from the test's handler and is closed. A reply can also hang
// (accept the request and say nothing) until the test releases it or the
// server stops. Only for loopback use inside a test.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testhttp {

struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;  // names lower-cased
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool hang = false;  // send nothing until released
  int trickleMs = 0;  // send the body one byte at a time, this far apart

  static Response Text(std::string body, std::string contentType = "text/plain; charset=utf-8") {
    Response r;
    r.headers.emplace_back("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
  }
  static Response Redirect(std::string location, int status = 302) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
  }
  static Response Status(int status) {
    Response r;
    r.status = status;
    r.body = "error " + std::to_string(status);
    return r;
  }
  static Response Trickle(std::string body, int msPerByte) {
    Response r = Text(std::move(body));
    r.trickleMs = msPerByte;
    return r;
  }
  static Response Hang() {
    Response r;
    r.hang = true;
    return r;
  }
};

class TestHttpServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  explicit TestHttpServer(Handler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;
  std::vector<Request> Requests() const;
  // Waits until at least n requests have been read; false after `bound`.
  bool WaitForRequests(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
  // Ends every hanging reply (its connection is closed without an answer).
  void ReleaseHanging();
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool ReadRequest(int fd, Request& out);

  Handler handler_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> connections_;
  std::vector<Request> requests_;
  bool released_ = false;
  bool stopping_ = false;
};

// A loopback port where nothing listens: connecting is refused at once. The
// port stays reserved (bound, not listening) while the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }
  std::string BaseUrl() const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testhttp
