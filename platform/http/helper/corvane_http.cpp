// corvane-http: one HTTP GET on libcurl, run by the client as a short-lived
// process of its own (platform/http/http_client.cpp), so the long-running
// client never maps curl and its TLS and protocol libraries.
//
//   corvane-http URL CONNECT_S STALL_S TOTAL_S MAX_REDIRECTS MAX_BODY_BYTES
//
// Writes "OK\t<status>\t<content type>\n" and the body, or "ERR\t<reason>\n",
// to standard output; exits 0 after OK, 1 after ERR. A total time of 0 sets
// no limit.
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

int Fail(const std::string& reason) {
  std::string line = reason;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::printf("ERR\t%s\n", line.c_str());
  return 1;
}

long Number(const char* text) { return std::strtol(text, nullptr, 10); }

// The request on a handle the caller owns (and cleans up on every path).
int Get(CURL* h, char** argv) {
  Body body;
  body.max = static_cast<size_t>(std::strtoull(argv[6], nullptr, 10));
  char errorText[CURL_ERROR_SIZE] = {};
  // An option curl refuses (an older curl without the protocol lists, say)
  // must not leave the request running without its restrictions.
  bool ok = true;
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK; };
  set(CURLOPT_URL, argv[1]);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, Number(argv[5]));
  set(CURLOPT_USERAGENT, "Mozilla/5.0");
  set(CURLOPT_CONNECTTIMEOUT, Number(argv[2]));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, Number(argv[3]));
  set(CURLOPT_TIMEOUT, Number(argv[4]));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body.max));
  set(CURLOPT_WRITEFUNCTION, WriteBody);
  set(CURLOPT_WRITEDATA, &body);
  set(CURLOPT_ERRORBUFFER, errorText);
  if (!ok) return Fail("cannot set up the HTTP client");

  const CURLcode rc = curl_easy_perform(h);
  if (body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return Fail("reply too large");
  if (rc != CURLE_OK) return Fail(errorText[0] != '\0' ? errorText : curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  std::string type = contentType ? contentType : "";
  for (char& c : type)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::printf("OK\t%ld\t%s\n", status, type.c_str());
  if (!body.bytes.empty() && std::fwrite(body.bytes.data(), 1, body.bytes.size(), stdout) != body.bytes.size())
    return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return Fail("usage: corvane-http URL CONNECT_S STALL_S TOTAL_S MAX_REDIRECTS MAX_BODY_BYTES");
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail("cannot set up the HTTP client");
  int status = 1;
  if (CURL* h = curl_easy_init()) {
    status = Get(h, argv);
    curl_easy_cleanup(h);
  } else {
    status = Fail("cannot create an HTTP client");
  }
  curl_global_cleanup();
  return status;
}
