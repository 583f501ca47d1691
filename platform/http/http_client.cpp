// HTTP GET through corvane-http (platform/http/helper), a process of its own
// for each request: the client itself never maps curl and the TLS and
// protocol libraries it brings, which would stay in memory for the whole
// session after the start-up version check. The reply's charset is decoded
// here.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/ascii.h"
#include "platform/http/helper_client.h"
#include "platform/paths.h"

extern char** environ;

namespace platform::http {

namespace {

constexpr const char* kHelperName = "corvane-http";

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
    if (eq != std::string::npos && ascii::EqualsNoCase(ascii::Trim(param.substr(0, eq), ascii::kSpaceAndTab), "charset")) {
      std::string value(ascii::Trim(param.substr(eq + 1), ascii::kSpaceAndTab));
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

namespace detail {

HelperReply RunGet(const std::string& url, const Limits& limits, int wakeFd) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw HttpError("cannot start the HTTP client");
  const std::string helper = ProgramFile(kHelperName, "CORVANE_HTTP_HELPER");
  const std::vector<std::string> args{helper,
                                      url,
                                      std::to_string(limits.connectTimeoutSeconds),
                                      std::to_string(limits.stallTimeoutSeconds),
                                      std::to_string(limits.totalTimeoutSeconds),
                                      std::to_string(limits.maxRedirects),
                                      std::to_string(limits.maxBodyBytes)};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Nothing else of the client's (its sockets, its display connection).
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    throw HttpError("cannot start the HTTP client " + helper);
  }

  // The header line, the body and a little slack; more is a helper gone wrong.
  const size_t most = limits.maxBodyBytes + 64 * 1024;
  std::string out;
  const char* failure = nullptr;
  char chunk[16384];
  for (;;) {
    // Waiting on the pipe and the wake-up descriptor; a cancel flag is
    // looked at once a second.
    pollfd p[2] = {{pipeFds[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = poll(p, wakeFd >= 0 ? 2 : 1, limits.cancel ? 1000 : -1);
    if ((limits.cancel && limits.cancel->load()) || (wakeFd >= 0 && p[1].revents)) {
      failure = "cancelled";
      break;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
    if (out.size() > most) {
      failure = "reply too large";
      break;
    }
  }
  close(pipeFds[0]);
  if (failure) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure) throw HttpError(failure);

  const size_t eol = out.find('\n');
  const size_t tab = out.find('\t');
  if (eol == std::string::npos || tab == std::string::npos || tab > eol)
    throw HttpError("the HTTP client " + helper + " gave no answer");
  const std::string verdict = out.substr(0, tab);
  const std::string detail = out.substr(tab + 1, eol - tab - 1);
  if (verdict != "OK") throw HttpError(detail.empty() ? "request failed" : detail);
  const size_t tab2 = detail.find('\t');
  if (tab2 == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw HttpError("the HTTP client failed");
  HelperReply reply;
  reply.status = std::strtol(detail.c_str(), nullptr, 10);
  reply.contentType = detail.substr(tab2 + 1);
  reply.body = out.substr(eol + 1);
  return reply;
}

}  // namespace detail

std::string GetText(const std::string& url, const Limits& limits) {
  const detail::HelperReply reply = detail::RunGet(url, limits);
  if (reply.status >= 400) throw HttpError("HTTP status " + std::to_string(reply.status));
  std::string charset = CharsetOfContentType(reply.contentType);
  if (charset.empty()) charset = "UTF-8";
  return ToUtf8(reply.body, charset);
}

}  // namespace platform::http
