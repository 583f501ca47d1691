// The shell, timing and folder helpers.
#include <cstdlib>
#include <optional>
#include <string>

#include "app/helpers.h"
#include "headless_fixture.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace {

using HelpersTest = HeadlessTest;

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserCacheFolderTest, FollowsTheXdgRules) {
  const struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/corvane/"},
      {"/x/cache//", "/home/u", "/x/cache/corvane/"},
      {nullptr, "/home/u", "/home/u/.cache/corvane/"},
      {"", "/home/u/", "/home/u/.cache/corvane/"},
      {"relative/cache", "/home/u", "/home/u/.cache/corvane/"},  // relative paths are ignored
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  for (const auto& c : cases) {
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(platform::UserCacheFolder(), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    EXPECT_EQ(app::GetIECacheFolder(), c.folder);
  }
}

// The helper program and the WebKit module are found this way: the variable
// first, then beside the executable, then (run from inside the build tree
// with nothing beside it, as this test is) the build's own.
TEST(ProgramFileTest, VariableThenBesideTheExecutableThenTheBuildTree) {
  const std::string binary = CORVANE_BINARY;
  const std::string buildTree = binary.substr(0, binary.rfind('/') + 1);
  const std::string self = platform::ExecutablePath();
  const std::string selfName = self.substr(self.rfind('/') + 1);
  ASSERT_NE(self.rfind(buildTree, 0), std::string::npos) << "the test runs from the build tree";

  ScopedEnv variable("CORVANE_TEST_PROGRAM_FILE", nullptr);
  EXPECT_EQ(platform::ProgramFile(selfName.c_str(), "CORVANE_TEST_PROGRAM_FILE"), self);
  EXPECT_EQ(platform::ProgramFile("no-such-helper", "CORVANE_TEST_PROGRAM_FILE"), buildTree + "no-such-helper");
  variable.Set("/opt/elsewhere/helper");
  EXPECT_EQ(platform::ProgramFile("no-such-helper", "CORVANE_TEST_PROGRAM_FILE"), "/opt/elsewhere/helper");
  variable.Set("");
  EXPECT_EQ(platform::ProgramFile(selfName.c_str(), "CORVANE_TEST_PROGRAM_FILE"), self);
}

TEST_F(HelpersTest, ShellOpenGoesToTheDesktopHandler) {
  EXPECT_TRUE(app::ShellOpen("http://example.test/page?a=1&b=2"));
  EXPECT_EQ(platform::headless::ShellOpens(),
            std::vector<std::string>{"http://example.test/page?a=1&b=2"});
}

TEST_F(HelpersTest, DelayPumpingTakesClockTimeAndHandlesMessagesAfterEachStep) {
  // A 50 ms timer shows when messages were handled during the wait.
  std::vector<uint32_t> ticks;
  platform::CreateParams p;
  p.className = "TPumpProbe";
  p.proc = [&](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::Timer) ticks.push_back(platform::GetMessageTime());
    return platform::DefWindowProc(h, msg, w, l);
  };
  const platform::Hwnd hwnd = platform::CreateWindow(p);
  ASSERT_NE(hwnd, 0);
  platform::SetTimer(hwnd, 1, 50);
  app::DelayPumping(300, 20);
  EXPECT_EQ(platform::GetTickCount(), 300u);
  // Handled at the step after each falls due, one message per due timer.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{60, 120, 180, 240, 300}));
  platform::KillTimer(hwnd, 1);

  const struct {
    uint32_t total, step;
  } cases[] = {
      {50, 20},  // two steps and the 10 ms left over
      {5, 0},    // a zero step waits once instead of never ending
      {10, 30},  // a step longer than the wait
      {0, 20},
  };
  for (const auto& c : cases) {
    const uint32_t before = platform::GetTickCount();
    platform::PostMessage(hwnd, wm::Timer, 9, 0);
    ticks.clear();
    app::DelayPumping(c.total, c.step);
    EXPECT_EQ(platform::GetTickCount() - before, c.total) << c.total << "/" << c.step;
    EXPECT_EQ(ticks.size(), 1u) << c.total << "/" << c.step;  // the waiting message was handled
  }
}

}  // namespace
