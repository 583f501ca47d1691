// The shell, timing and folder helpers.
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/helpers.h"
#include "headless_fixture.h"
#include "platform/messages.h"
#include "platform/paths.h"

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

TEST_F(HelpersTest, ShellOpenGoesToTheDesktopHandler) {
  EXPECT_TRUE(app::ShellOpen("http://example.test/page?a=1&b=2"));
  EXPECT_EQ(platform::headless::ShellOpens(),
            std::vector<std::string>{"http://example.test/page?a=1&b=2"});
}

TEST_F(HelpersTest, DelayPumpingHandlesMessagesBetweenSteps) {
  std::atomic<int> handled{0};
  platform::CreateParams p;
  p.className = "TPumpProbe";
  p.proc = [&](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::User) ++handled;
    return platform::DefWindowProc(h, msg, w, l);
  };
  const platform::Hwnd hwnd = platform::CreateWindow(p);
  ASSERT_NE(hwnd, 0);

  // The second message is posted only after the first was handled, so it is
  // handled before the wait ends only if messages are pumped between steps.
  platform::PostMessage(hwnd, wm::User, 0, 0);
  std::atomic<bool> waitOver{false};
  std::thread poster([&] {
    while (handled.load() == 0 && !waitOver.load()) std::this_thread::yield();
    if (!waitOver.load()) platform::PostMessage(hwnd, wm::User, 0, 0);
  });
  app::DelayPumping(300, 20);
  waitOver = true;
  poster.join();
  EXPECT_EQ(handled.load(), 2);

  // A zero step still waits once and pumps once instead of spinning for ever.
  platform::PostMessage(hwnd, wm::User, 0, 0);
  app::DelayPumping(5, 0);
  EXPECT_EQ(handled.load(), 3);
}

}  // namespace
