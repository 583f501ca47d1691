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
  CreateWindows();
  ASSERT_TRUE(launcher->embdwb1() && login->embdwb1());
  EXPECT_FALSE(launcher->embdwb1()->ProcessGroup().empty());
  EXPECT_EQ(login->embdwb1()->ProcessGroup(), launcher->embdwb1()->ProcessGroup());
  TStdEmBrowser tab(*launcher);
  EXPECT_TRUE(tab.ProcessGroup().empty());

  // A game tab's crash leaves the login page alone.
  hl::Advance(1050);
  fakeweb::KillProcess(tab);
  hl::Advance(600);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
}

// The login page starts first: the statistics page's control is made only
// once the windows have been created, and waits for nothing else.
TEST_F(LauncherPagesTest, TheLoginPageStartsBeforeTheStatisticsPage) {
  launcher = std::make_unique<TFFrmMain>();
  launcher->StartUpdateProcess = [] {};
  ASSERT_TRUE(launcher->Create());
  EXPECT_EQ(launcher->embdwb1(), nullptr);
  login = std::make_unique<TFFrmLogin>(*launcher);
  ASSERT_TRUE(login->Create());
  launcher->SetLoginWindow(login.get());
  EXPECT_EQ(launcher->embdwb1(), nullptr);
  launcher->Show();
  hl::Advance(1);
  ASSERT_TRUE(launcher->embdwb1());
  EXPECT_EQ(launcher->embdwb1()->ProcessGroup(), login->embdwb1()->ProcessGroup());
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
}

// Nothing is read from the statistics page: its control goes once the page
// has loaded, and a crash of the login page's process afterwards brings only
// the login page back.
TEST_F(LauncherPagesTest, TheStatisticsPageIsLetGoOnceLoaded) {
  Serve(StatsUrl(), 400);
  CreateWindows();
  hl::Advance(390);
  ASSERT_TRUE(launcher->embdwb1());
  hl::Advance(20);
  EXPECT_EQ(launcher->embdwb1(), nullptr);
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
  fakeweb::KillProcess(*login->embdwb1());
  hl::Advance(PageRecovery::kFirstWaitMs + 500);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 2);
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
  EXPECT_TRUE(login->IsPositioned());
}

// The shared process's crash while both pages load takes both; each comes
// back by itself a second later, and the login window lies over the launcher.
TEST_F(LauncherPagesTest, ACrashOfTheSharedProcessBringsBothPagesBackAfterASecond) {
  hl::Advance(5000);  // a clock that has run a while, as the system's has
  fakeweb::FakePage stats;  // shown at once, loading for a while
  stats.url = StatsUrl();
  stats.commitMs = 20;
  stats.loadMs = 3000;
  fakeweb::SetPage(stats);
  CreateWindowsPlaced();
  ASSERT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
  ASSERT_TRUE(launcher->embdwb1());
  fakeweb::KillProcess(*launcher->embdwb1());
  hl::Advance(PageRecovery::kFirstWaitMs - 1);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
  hl::Advance(2);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 2);
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 2);
  hl::Advance(1000);
  EXPECT_TRUE(login->PageLoaded());
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(kLeft + 435, kTop + 198, 595, 370));
  EXPECT_TRUE(hl::MessageBoxes().empty());
}

// A login page that keeps crashing as soon as it is back waits 1 s, 2 s,
// 4 s before each reload, not half a second each time.
TEST_F(LauncherPagesTest, ALoginPageThatKeepsCrashingWaitsLongerEachTime) {
  hl::Advance(5000);
  CreateWindowsPlaced();
  int loads = 1;
  for (uint32_t wait : {1000u, 2000u, 4000u}) {
    fakeweb::KillProcess(*login->embdwb1());
    hl::Advance(wait - 1);
    EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), loads) << wait;
    hl::Advance(2);
    EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), ++loads) << wait;
    hl::Advance(200);
  }
}

}  // namespace
