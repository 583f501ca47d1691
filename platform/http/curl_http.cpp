// HTTP GET on libcurl: a new easy handle per request, nothing shared between
// threads except curl's one-time global set-up.
#include <curl/curl.h>
#include <errno.h>
#include <iconv.h>

#include <memory>
#include <mutex>

#include "platform/http.h"

namespace platform::http {

namespace {

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void GlobalInitOnce() {
  static std::once_flag once;
  // Never cleaned up: a check still running when the process ends must not
  // find curl torn down under it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
  std::string bytes;
  size_t max = 0;
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->bytes.size() + n > body->max) {
    body->tooLarge = true;
    return 0;  // makes curl abort the transfer
  }
  body->bytes.append(data, n);
  return n;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel->load() ? 1 : 0;  // non-zero aborts the transfer
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Charset names are letters, digits and a few punctuation marks; anything
// else (iconv's "//" suffixes among them) is not a charset we accept.
bool PlausibleCharsetName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string CharsetOfContentType(const std::string& contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string::npos) {
    const size_t next = contentType.find(';', pos + 1);
    const std::string param = contentType.substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
    const size_t eq = param.find('=');
    if (eq != std::string::npos && LowerAscii(Trim(param.substr(0, eq))) == "charset") {
      std::string value = Trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    pos = next;
  }
  return {};
}

std::string ToUtf8(const std::string& bytes, const std::string& charset) {
  if (!PlausibleCharsetName(charset)) throw HttpError("unknown charset: " + charset);
  Iconv cd("UTF-8", charset.c_str());
  if (!cd.ok()) throw HttpError("unknown charset: " + charset);

  std::string out;
  std::string chunk(4096, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = chunk.data();
    size_t outLeft = chunk.size();
    const size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    out.append(chunk.data(), chunk.size() - outLeft);
    if (r != static_cast<size_t>(-1) || err == E2BIG) continue;  // E2BIG: the chunk was full
    if (err != EILSEQ) break;  // EINVAL: a sequence cut off at the end is lost
    ++in;                      // an undecodable byte is lost too
    --inLeft;
  }
  // Let a stateful decoder return to its initial state.
  char* outPtr = chunk.data();
  size_t outLeft = chunk.size();
  iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
  out.append(chunk.data(), chunk.size() - outLeft);
  return out;
}

std::string GetText(const std::string& url, const Limits& limits) {
  GlobalInitOnce();
  CurlHandle curl(curl_easy_init());
  if (!curl) throw HttpError("cannot create an HTTP client");
  CURL* h = curl.get();

  Body body;
  body.max = limits.maxBodyBytes;
  char errorText[CURL_ERROR_SIZE] = {};

  // An option curl refuses (an older curl without the protocol lists, say)
  // must not leave the request running without its restrictions.
  auto set = [h](CURLoption option, auto value) {
    if (curl_easy_setopt(h, option, value) != CURLE_OK) throw HttpError("cannot set up the HTTP client");
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, limits.maxRedirects);
  set(CURLOPT_USERAGENT, "Mozilla/5.0");
  set(CURLOPT_FAILONERROR, 1L);
  set(CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  set(CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutSeconds);
  set(CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  set(CURLOPT_WRITEFUNCTION, WriteBody);
  set(CURLOPT_WRITEDATA, &body);
  set(CURLOPT_ERRORBUFFER, errorText);
  if (limits.cancel) {
    set(CURLOPT_XFERINFOFUNCTION, CheckCancel);
    set(CURLOPT_XFERINFODATA, limits.cancel);
    set(CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw HttpError("cancelled");
  if (body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw HttpError("reply too large");
  if (rc != CURLE_OK) {
    throw HttpError(errorText[0] != '\0' ? errorText : curl_easy_strerror(rc));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) throw HttpError("HTTP status " + std::to_string(status));

  char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  std::string charset = contentType != nullptr ? CharsetOfContentType(contentType) : std::string();
  if (charset.empty()) charset = "UTF-8";
  return ToUtf8(body.bytes, charset);
}

}  // namespace platform::http
