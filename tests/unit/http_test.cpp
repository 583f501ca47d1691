// HttpGetText's transport against a real server on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/helpers.h"
#include "platform/browser_cache.h"
#include "platform/http.h"
#include "test_http_server.h"

using platform::http::HttpError;
using testhttp::Request;
using testhttp::Response;
using testhttp::TestHttpServer;

namespace {

// The chain /old → /hop → /new?x=1 takes two redirects, the second with status 301. That makes
// three requests in all, and each must carry the user agent.
TEST(HttpGetTextTest, SendsTheUserAgentAndFollowsRedirects) {
  TestHttpServer server([](const Request& r) {
    if (r.target == "/old") return Response::Redirect("/hop");
    if (r.target == "/hop") return Response::Redirect("/new?x=1", 301);
    return Response::Text("reached " + r.target);
  });
  // The final target's query string survives both hops and comes back in the body.
  EXPECT_EQ(app::HttpGetText(server.BaseUrl() + "/old"), "reached /new?x=1");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const Request& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.at("user-agent"), "Mozilla/5.0");
  }
}

// Covers error statuses, a redirect to a refused port, a redirect loop, a file: URL reached
// directly or by redirect, a refused connection and text that is no URL. Every one must raise
// HttpError rather than return text.
TEST(HttpGetTextTest, FailuresRaise) {
  testhttp::RefusingPort refusing;
  TestHttpServer server([&](const Request& r) {
    if (r.target == "/nowhere") return Response::Redirect(refusing.BaseUrl() + "/x");
    if (r.target == "/500") return Response::Status(500);
    if (r.target == "/404") return Response::Status(404);
    if (r.target == "/loop") return Response::Redirect("/loop");
    if (r.target == "/file") return Response::Redirect("file:///etc/passwd");
    return Response::Text("ok");
  });
  for (const std::string& url : {server.BaseUrl() + "/500", server.BaseUrl() + "/404",
                                 server.BaseUrl() + "/nowhere",
                                server.BaseUrl() + "/loop", server.BaseUrl() + "/file",
                                refusing.BaseUrl() + "/x", std::string("file:///etc/passwd"),
                                std::string("not a url")}) {
    EXPECT_THROW(app::HttpGetText(url), HttpError) << url;
  }
  // The redirect loop stops at the bound (the first request plus ten hops).
  size_t loops = 0;
  // Only requests for /loop are counted, so the other failing URLs do not disturb the tally.
  for (const Request& r : server.Requests()) loops += r.target == "/loop";
  EXPECT_EQ(loops, 11u);
}

// Requests run in the corvane-http process: curl and its libraries never
// load into the client (they would stay for the whole session after the
// start-up check), and a helper that cannot be run is a failure, not a hang.
TEST(HttpGetTextTest, RunsInAHelperProcessAndFailsWithoutIt) {
  TestHttpServer server([](const Request&) { return Response::Text("ok"); });
  ASSERT_EQ(platform::http::GetText(server.BaseUrl() + "/"), "ok");
  // The test reads its own memory map: if libcurl had been loaded into this process, its name
  // would appear there.
  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  EXPECT_EQ(mapped.str().find("libcurl"), std::string::npos);

  // Pointing the helper variable at a missing program makes both GetText and the cache download
  // fail. DownloadToCache reports this with a nonzero result and an empty file name.
  setenv("CORVANE_HTTP_HELPER", "/nonexistent/corvane-http", 1);
  EXPECT_THROW(platform::http::GetText(server.BaseUrl() + "/"), HttpError);
  std::string file;
  EXPECT_NE(platform::cache::DownloadToCache(server.BaseUrl() + "/favicon.ico", file), 0);
  EXPECT_TRUE(file.empty());
  unsetenv("CORVANE_HTTP_HELPER");
  // Only the first GetText reached the server; the two calls made without a helper never sent a
  // request.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Each body is converted to UTF-8 by the charset its Content-Type names. The final fallback route
// serves /suffix, whose charset carries an extra "//IGNORE" suffix.
TEST(HttpGetTextTest, BodyIsDecodedByTheDeclaredCharset) {
  TestHttpServer server([](const Request& r) {
    if (r.target == "/gbk") return Response::Text("url=\xCF\xC2\xD4\xD8", "text/plain; charset=GBK");
    // The parameter is named with a capital C and its value is quoted; both forms must still be
    // recognised.
    if (r.target == "/quoted") return Response::Text("caf\xE9", "text/html; Charset=\"ISO-8859-1\"");
    if (r.target == "/none") return Response::Text("\xE6\xB5\x8B|\xFF|ok", "text/plain");
    if (r.target == "/utf8") return Response::Text("\xE6\xB5\x8B", "text/plain;charset=UTF-8");
    if (r.target == "/unknown") return Response::Text("version=2", "text/plain; charset=x-no-such");
    return Response::Text("version=2", "text/plain; charset=UTF-8//IGNORE");
  });
  EXPECT_EQ(app::HttpGetText(server.BaseUrl() + "/gbk"), "url=下载");
  EXPECT_EQ(app::HttpGetText(server.BaseUrl() + "/quoted"), "café");
  // Without a charset the body is UTF-8; bytes that are not are dropped.
  EXPECT_EQ(app::HttpGetText(server.BaseUrl() + "/none"), "测||ok");
  EXPECT_EQ(app::HttpGetText(server.BaseUrl() + "/utf8"), "测");
  // A charset that cannot be found raises an error instead of returning the raw bytes.
  EXPECT_THROW(app::HttpGetText(server.BaseUrl() + "/unknown"), HttpError);
  EXPECT_THROW(app::HttpGetText(server.BaseUrl() + "/suffix"), HttpError);
}

// A 3 MiB body exceeds the default body limit. Setting maxBodyBytes to exactly the body size lets
// it through, so a body equal to the limit is accepted.
TEST(HttpGetTextTest, OversizedReplyRaises) {
  const std::string big(3 * 1024 * 1024, 'a');
  TestHttpServer server([&](const Request&) { return Response::Text(big); });
  EXPECT_THROW(app::HttpGetText(server.BaseUrl() + "/big"), HttpError);
  platform::http::Limits limits;
  limits.maxBodyBytes = big.size();
  EXPECT_EQ(platform::http::GetText(server.BaseUrl() + "/big", limits).size(), big.size());
}

// Response::Hang sends nothing, so with a 1 s stall limit the request must end in an error rather
// than wait.
TEST(HttpGetTextTest, AServerThatStopsAnsweringTimesOut) {
  TestHttpServer server([](const Request&) { return Response::Hang(); });
  platform::http::Limits limits;
  limits.stallTimeoutSeconds = 1;
  EXPECT_THROW(platform::http::GetText(server.BaseUrl() + "/hang", limits), HttpError);
}

TEST(HttpGetTextTest, AReplyThatTricklesEndsAtTheOverallLimit) {
  // Two bytes a second never trips the stall limit; the reply would take 20 s.
  TestHttpServer server([](const Request&) { return Response::Trickle(std::string(40, 'x'), 500); });
  platform::http::Limits limits;
  limits.totalTimeoutSeconds = 1;
  EXPECT_THROW(platform::http::GetText(server.BaseUrl() + "/slow", limits), HttpError);
}

// Parameter names are matched without regard to case, and spaces around '=' and at the end are
// trimmed. Quotes are removed, and the charset may come after other parameters. An absent charset,
// or a longer name such as charsetx, gives an empty string.
TEST(HttpCharsetTest, CharsetOfContentType) {
  const struct {
    const char* contentType;
    const char* charset;
  } cases[] = {
      {"text/plain; charset=GBK", "GBK"},
      {"text/plain;charset=\"utf-8\"", "utf-8"},
      {"text/plain; format=flowed; CHARSET = big5 ", "big5"},
      {"text/plain", ""},
      {"", ""},
      {"text/plain; charsetx=1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::http::CharsetOfContentType(c.contentType), c.charset) << c.contentType;
  }
}

}  // namespace
