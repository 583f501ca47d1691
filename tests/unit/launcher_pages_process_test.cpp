// The launcher's statistics page and the login page share one web process
// (a second one costs more memory than the rest of the launcher); a game tab
// keeps one of its own. A crash of the shared process takes the login page
// with it, and the login window loads it again.
#include "browser/stdEmBrowser.h"
#include "login_fixture.h"

using namespace platform;
namespace hl = platform::headless;

namespace {

// Which controls a dead process takes with it.
using FakeProcessGroups = HeadlessTest;

TEST_F(FakeProcessGroups, ACrashTakesTheControlsOfItsGroupOnly) {
  struct Case {
    const char* killed;
    const char* other;
    bool otherGone;
  } cases[] = {
      {"launcher", "launcher", true},
      {"launcher", "", false},
      {"", "", false},  // no group: a process each
      {"launcher", "other", false},
  };
  for (const auto& c : cases) {
    CreateParams p;
    p.className = "TGroupTest";
    const Hwnd window = CreateWindow(p);
    ASSERT_TRUE(window);
    auto killed = Browser::Create(window, {.processGroup = c.killed});
    auto other = Browser::Create(window, {.processGroup = c.other});
    ASSERT_TRUE(killed && other);
    EXPECT_EQ(killed->ProcessGroup(), c.killed);
    int killedGone = 0, otherGone = 0;
    killed->OnProcessGone = [&](ProcessGoneReason) { ++killedGone; };
    other->OnProcessGone = [&](ProcessGoneReason) { ++otherGone; };
    fakeweb::KillProcess(*killed);
    EXPECT_EQ(killedGone, 1) << c.killed << " / " << c.other;
    EXPECT_EQ(otherGone, c.otherGone ? 1 : 0) << c.killed << " / " << c.other;
    killed.reset();
    other.reset();
    DestroyWindow(window);
  }
}

using LauncherPagesTest = LoginWindowsTest;

TEST_F(LauncherPagesTest, StatisticsAndLoginPagesShareAProcessAGameTabDoesNot) {
  CreateWindowsPlaced();
  ASSERT_TRUE(launcher->embdwb1() && login->embdwb1());
  EXPECT_FALSE(launcher->embdwb1()->ProcessGroup().empty());
  EXPECT_EQ(login->embdwb1()->ProcessGroup(), launcher->embdwb1()->ProcessGroup());
  TStdEmBrowser tab(*launcher);
  EXPECT_TRUE(tab.ProcessGroup().empty());

  // A game tab's crash leaves the login page alone.
  fakeweb::KillProcess(tab);
  hl::Advance(600);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
}

TEST_F(LauncherPagesTest, TheStatisticsPagesCrashReloadsTheLoginPageOnly) {
  hl::Advance(5000);  // a clock that has run a while, as the system's has
  CreateWindowsPlaced();
  ASSERT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
  fakeweb::KillProcess(*launcher->embdwb1());
  hl::Advance(2);  // the reload's timer, then the load
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 2);
  // The statistics page is loaded once, crash or not.
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
  // The page comes back where it was; the window stays over the launcher.
  hl::Advance(1000);
  EXPECT_TRUE(login->PageLoaded());
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(kLeft + 435, kTop + 198, 595, 370));
  EXPECT_TRUE(hl::MessageBoxes().empty());
}

TEST_F(LauncherPagesTest, APageThatKeepsCrashingIsReloadedAtMostTwiceASecond) {
  hl::Advance(5000);
  CreateWindowsPlaced();
  fakeweb::KillProcess(*login->embdwb1());
  hl::Advance(1);  // the reload runs on its timer
  const uint32_t firstReload = login->LastReloadTick();
  EXPECT_EQ(firstReload, hl::Now());
  hl::Advance(10);
  fakeweb::KillProcess(*login->embdwb1());
  hl::Advance(499);
  EXPECT_EQ(login->LastReloadTick(), firstReload);
  hl::Advance(1);
  EXPECT_EQ(login->LastReloadTick(), firstReload + 10 + 500);
  hl::Advance(1);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 3);
}

}  // namespace
