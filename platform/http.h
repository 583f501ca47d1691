#pragma once
// HTTP GET for the version check: one blocking request per call.
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace platform::http {

// Any failure of a request: no connection, an error status, too many
// redirects, a stalled or oversized reply, a charset we cannot decode.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Limits {
  // A server that accepts nothing, stops sending or trickles must not hold
  // the calling thread for long.
  long connectTimeoutSeconds = 30;
  long stallTimeoutSeconds = 60;  // fewer than 1 byte/s for this long aborts
  long totalTimeoutSeconds = 180; // the whole request, however it goes
  long maxRedirects = 10;
  size_t maxBodyBytes = 1024 * 1024;
  // When set and it becomes true, the request is abandoned (within about a
  // second) and fails.
  const std::atomic<bool>* cancel = nullptr;
};

// GETs `url` (http or https; redirects followed, user agent "Mozilla/5.0")
// and returns the body converted to UTF-8 from the charset the server declares
// (UTF-8 when it declares none). Throws HttpError on any failure, including a
// status of 400 or more and a charset that cannot be converted.
std::string GetText(const std::string& url, const Limits& limits = {});

// The charset named by a Content-Type value ("text/plain; charset=GBK" ->
// "GBK"); empty when it names none.
std::string CharsetOfContentType(const std::string& contentType);

// Converts `bytes` from `charset` to UTF-8, dropping what cannot be decoded.
// Throws HttpError when the charset is unknown.
std::string ToUtf8(const std::string& bytes, const std::string& charset);

}  // namespace platform::http
