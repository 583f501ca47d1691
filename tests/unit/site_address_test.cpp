// The site address setting: which texts are addresses, what an invalid one
// says, and the client reading it from its environment.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_globals.h"
#include "app/site_address.h"
#include "build_config.h"
#include "child_process.h"

namespace {

// Only http and https with a host and an optional port are accepted, and the result is normalized:
// scheme and host are lower-cased and leading zeros are dropped from the port, so ":080" becomes
// ":80". Any path (even "/"), query, fragment, user info, surrounding space or control character
// is refused. So is a port that is empty or outside 1..65535. A host is dotted labels of letters,
// digits and inner hyphens, or a bracketed literal of hex digits and colons.
TEST(SiteAddress, OnlySchemeHostAndPortAreAddresses) {
  struct Case {
    const char* text;
    const char* expected;  // null: refused
  } cases[] = {
      {"http://127.0.0.1:40123", "http://127.0.0.1:40123"},
      {"https://game.example.com", "https://game.example.com"},
      {"HTTP://Game.Example.COM:8080", "http://game.example.com:8080"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://a-b.c:65535", "http://a-b.c:65535"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://[::1]", "http://[::1]"},
      {"http://127.0.0.1:080", "http://127.0.0.1:80"},
      {"http://127.0.0.1:18631/", nullptr},
      {"http://127.0.0.1:18631/qtbx", nullptr},
      {"http://127.0.0.1:18631?x=1", nullptr},
      {"http://127.0.0.1:18631#x", nullptr},
      {"http://user@127.0.0.1:18631", nullptr},
      {"http://user:pw@host", nullptr},
      {"http://127.0.0.1:0", nullptr},
      {"http://127.0.0.1:65536", nullptr},
      {"http://127.0.0.1:", nullptr},
      {"http://127.0.0.1:80a", nullptr},
      {"http://127.0.0.1:-1", nullptr},
      {"http://", nullptr},
      {"http://:80", nullptr},
      {"http://-bad.example", nullptr},
      {"http://bad..example", nullptr},
      {"http://bad_host", nullptr},
      {"http://host name", nullptr},
      {"http://[::1", nullptr},
      {"http://[]:80", nullptr},
      {"http://[::1]x", nullptr},
      {"http://[::g]", nullptr},
      {"ftp://example.com", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"example.com:80", nullptr},
      {" http://example.com", nullptr},
      {"http://example.com ", nullptr},
      {"http://exa\nmple.com", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = app::ValidSiteAddress(c.text);
    if (c.expected) {
      EXPECT_EQ(got, std::optional<std::string>(c.expected)) << c.text;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.text;
    }
  }
}

// Runs SiteAddressSetting with a temporary file as its message stream, hands back the chosen
// address through chosen, and returns the text written to the stream. ftell after the call gives
// the number of bytes written, which sizes the buffer before rewinding to read them.
std::string Complaints(const char* value, std::string* chosen) {
  std::FILE* f = std::tmpfile();
  *chosen = app::SiteAddressSetting("CORVANE_SITE_BASE_URL", value, "http://built.in:1", f);
  std::string text(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  // Shrinking to the count fread returned keeps a short read from leaving trailing NULs in the
  // result.
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

// A null or empty value keeps the built-in address without a message, and a valid value replaces
// it. An invalid value keeps the built-in address and writes one line naming the variable, the
// quoted value and the fallback.
TEST(SiteAddress, SettingKeepsTheBuiltInAddressUnlessValid) {
  std::string chosen;
  EXPECT_EQ(Complaints(nullptr, &chosen), "");
  EXPECT_EQ(chosen, "http://built.in:1");
  EXPECT_EQ(Complaints("", &chosen), "");
  EXPECT_EQ(chosen, "http://built.in:1");
  EXPECT_EQ(Complaints("http://127.0.0.1:40000", &chosen), "");
  EXPECT_EQ(chosen, "http://127.0.0.1:40000");

  const std::string said = Complaints("http://127.0.0.1:40000/path", &chosen);
  EXPECT_EQ(chosen, "http://built.in:1");
  EXPECT_EQ(said,
            "corvane: CORVANE_SITE_BASE_URL=\"http://127.0.0.1:40000/path\" is not an address of the form "
            "http(s)://host[:port]; using http://built.in:1\n");
  // What the terminal gets of a hostile value: no control characters.
  const std::string hostile = Complaints("\x1b]0;owned\x07", &chosen);
  EXPECT_EQ(chosen, "http://built.in:1");
  EXPECT_EQ(hostile.find('\x1b'), std::string::npos) << hostile;
  // The control characters of the value appear as "?" inside the quoted text.
  EXPECT_NE(hostile.find("\"?]0;owned?\""), std::string::npos) << hostile;
}

// A client process with the variables set: what its login and statistics
// addresses are, on descriptor 3.
int AddressesOfEnvironment(const std::vector<std::string>& args) {
  // The two arguments map in order to these names. "-" removes the variable, so the child sees it
  // unset rather than empty.
  const char* names[] = {"CORVANE_SITE_BASE_URL", "CORVANE_STATS_BASE_URL"};
  for (int i = 0; i < 2; ++i) {
    if (args[i] == "-")
      ::unsetenv(names[i]);
    else
      ::setenv(names[i], args[i].c_str(), 1);
  }
  // The path names a folder that does not exist, so no Config.ini is read and the identifier stays
  // empty, which is why the expected index address ends in "srcid=".
  app::InitAppGlobals("/nonexistent/corvane");
  const std::string out = app::AppGlobals().IndexUrl + "\n" + app::StatsBaseUrl() + "\n";
  // Descriptor 3 is the pipe's write end passed in by RunWithEnvironment; the child reports 0 only
  // if the whole text went out in one write.
  return ::write(3, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}
// Registering during static initialization makes this entry point known under its name before any
// test runs, so testchild::Child can start it.
const bool kAddressesOfEnvironment = testchild::Register("site-address-environment", AddressesOfEnvironment);

std::string RunWithEnvironment(const std::string& site, const std::string& stats) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  std::string text;
  {
    // The child gets the write end, and the parent closes its own copy at once so that read
    // reaches end of file when the child ends instead of waiting forever.
    testchild::Child child("site-address-environment", {site, stats}, {fds[1]});
    ::close(fds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    // The braces limit the Child's lifetime to the reading and this status check.
    EXPECT_EQ(child.Wait(10000), std::optional<int>(0));
  }
  return text;
}

TEST(SiteAddress, TheClientAsksTheAddressesItsEnvironmentNames) {
  // The built-in addresses come from build_config.h; an invalid site value and an unset stats
  // value both fall back to them.
  const std::string site = CORVANE_SITE_BASE_URL, stats = CORVANE_STATS_BASE_URL;
  EXPECT_EQ(RunWithEnvironment("http://127.0.0.1:40001", "http://127.0.0.2:40002"),
            "http://127.0.0.1:40001/qtbx/dlqn/index.php?srcid=\nhttp://127.0.0.2:40002\n");
  EXPECT_EQ(RunWithEnvironment("http://127.0.0.1:40001/evil", "-"),
            site + "/qtbx/dlqn/index.php?srcid=\n" + stats + "\n");
  EXPECT_EQ(RunWithEnvironment("-", "-"), site + "/qtbx/dlqn/index.php?srcid=\n" + stats + "\n");
}

}  // namespace
