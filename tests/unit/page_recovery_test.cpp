// Tabs that come back by themselves: a tab whose web process ends shows a
// notice and reloads its page after a wait that grows while the page keeps
// ending soon after it is back; F5 does not wait; the other tabs are left
// alone; a process that stops answering is marked on the tab's caption.
#include <string>
#include <vector>

#include "browser/page_recovery.h"
#include "platform/headless/fake_browser.h"
#include "strip_fixture.h"

namespace {

using platform::ProcessGoneReason;
namespace fakeweb = platform::fakeweb;
using platform::headless::Advance;

class PageRecoveryTest : public striptest::StripTest {
 protected:
  // Three loaded tabs; the middle one is the game that crashes, its caption
  // locked to the account as the login window locks it.
  void SetUp() override {
    StripTest::SetUp();
    AddTabs(3);
    game = strip->GetTab(1);
    game->CaptionLocked = true;
    strip->SetTabCaption(1, "player1");
    for (int i = 0; i < 3; ++i) urls.push_back(strip->GetTab(i)->LocationUrl());
    loadsBefore = Loads();
  }
  std::vector<int> Loads() const {
    std::vector<int> n;
    for (const auto& u : urls) n.push_back(fakeweb::LoadCount(u));
    return n;
  }
  // Reloads of each tab since SetUp.
  std::vector<int> Reloads() const {
    std::vector<int> n = Loads();
    for (size_t i = 0; i < n.size(); ++i) n[i] -= loadsBefore[i];
    return n;
  }
  // The caption as the strip shows it: the pixels of the tab's caption box.
  std::vector<platform::gfx::Argb> CaptionPixels(int i) {
    const TStdEmBrowser& t = *strip->GetTab(i);
    std::vector<platform::gfx::Argb> px;
    for (int32_t y = t.CaptionRect.Top; y < t.CaptionRect.Top + t.CaptionRect.Height; ++y)
      for (int32_t x = t.CaptionRect.Left; x < t.CaptionRect.Left + t.CaptionRect.Width; ++x)
        px.push_back(surface->GetImage()->GetPixel(x, y));
    return px;
  }

  TStdEmBrowser* game = nullptr;
  std::vector<std::string> urls;
  std::vector<int> loadsBefore;
};

TEST(PageRecoverySchedule, WaitsDoubleFromOneSecondUpToAMinute) {
  const std::vector<std::pair<int32_t, uint32_t>> cases = {
      {0, 1000}, {1, 1000}, {2, 2000}, {3, 4000}, {4, 8000}, {5, 16000}, {6, 32000}, {7, 60000}, {8, 60000}, {40, 60000}};
  for (auto [n, wait] : cases) EXPECT_EQ(PageRecovery::WaitBefore(n), wait) << n;
}

// Each end in a row: the notice names the count and the wait; the page is
// not asked for before the wait is over and is asked for once at its end;
// the other tabs are never reloaded; the caption stays locked.
TEST_F(PageRecoveryTest, ACrashedTabReloadsByItselfAfterWaitsThatGrow) {
  struct Round {
    uint32_t wait;
    const char* notice;
  } rounds[] = {
      {1000, "页面已停止运行\n1 秒后自动重新载入，按 F5 立即刷新。"},
      {2000, "页面已停止运行（连续第 2 次）\n2 秒后自动重新载入，按 F5 立即刷新。"},
      {4000, "页面已停止运行（连续第 3 次）\n4 秒后自动重新载入，按 F5 立即刷新。"},
  };
  int round = 0;
  for (const Round& r : rounds) {
    ++round;
    fakeweb::KillProcess(*game);
    EXPECT_EQ(fakeweb::Notice(*game), r.notice) << round;
    Advance(r.wait - 1);
    EXPECT_EQ(Reloads(), (std::vector<int>{0, round - 1, 0})) << round;
    Advance(2);  // the wait, and the load it asks for
    EXPECT_EQ(Reloads(), (std::vector<int>{0, round, 0})) << round;
    Settle();  // back, and its notice gone
    EXPECT_EQ(fakeweb::Notice(*game), "") << round;
    EXPECT_EQ(game->ReadyState(), platform::readystate::Complete) << round;
    EXPECT_FALSE(game->Recovery.ReloadPending()) << round;
  }
  EXPECT_EQ(game->Caption, "player1");
  EXPECT_TRUE(game->CaptionLocked);
  EXPECT_EQ(strip->ActiveIndex(), 2);
  // Nothing left running: the strip's timer stopped, no reload owed.
  Advance(120000);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 3, 0}));
}

TEST_F(PageRecoveryTest, APageThatStayedUpAMinuteStartsTheWaitsOver) {
  fakeweb::KillProcess(*game);
  Advance(1001);
  Settle();
  fakeweb::KillProcess(*game);  // a second after it came back: the second in a row
  EXPECT_EQ(game->Recovery.PendingWaitMs(), 2000u);
  Advance(2001);  // reloaded
  Advance(PageRecovery::kSteadyMs);
  fakeweb::KillProcess(*game);
  EXPECT_EQ(game->Recovery.Streak(), 1);
  EXPECT_EQ(fakeweb::Notice(*game), "页面已停止运行\n1 秒后自动重新载入，按 F5 立即刷新。");
}

TEST_F(PageRecoveryTest, OutOfMemoryIsSaidAndRecoversTheSameWay) {
  // The stand-in reports every end as a crash; the tab hears what WebKit
  // says of a page ended at the memory limit.
  game->OnProcessGone(ProcessGoneReason::OutOfMemory);
  EXPECT_EQ(fakeweb::Notice(*game), "页面占用内存过多，已被关闭\n1 秒后自动重新载入，按 F5 立即刷新。");
  Advance(1001);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 1, 0}));
}

TEST_F(PageRecoveryTest, F5DuringTheWaitReloadsAtOnceAndOnlyOnce) {
  fakeweb::KillProcess(*game);
  Advance(300);
  game->Refresh();  // what the game window's F5 does on the active tab
  Advance(1);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 1, 0}));
  EXPECT_FALSE(game->Recovery.ReloadPending());
  Advance(5000);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 1, 0}));
}

TEST_F(PageRecoveryTest, AClosedTabIsNotReloaded) {
  fakeweb::KillProcess(*game);
  strip->CloseTab(1);
  Advance(5000);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 0, 0}));
}

// A process that does not answer for a few seconds is marked on its tab's
// caption; F5 reloads it in a new process and the mark goes. A short stall
// is not told.
TEST_F(PageRecoveryTest, AHungTabSaysSoOnItsCaptionAndF5ReloadsIt) {
  const auto plain = CaptionPixels(1);
  fakeweb::SetResponsive(*game, false);
  Advance(1 + PageRecovery::kHangNoticeMs - 1);
  EXPECT_EQ(CaptionPixels(1), plain);
  Advance(1);
  EXPECT_TRUE(game->Recovery.Hung());
  EXPECT_NE(CaptionPixels(1), plain);
  EXPECT_EQ(game->Caption, "player1");
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 0, 0}));  // nothing reloads by itself

  game->Refresh();
  EXPECT_FALSE(game->Recovery.Hung());
  EXPECT_EQ(CaptionPixels(1), plain);
  Advance(1);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 1, 0}));

  fakeweb::SetResponsive(*game, false);
  Advance(2000);
  fakeweb::SetResponsive(*game, true);
  Advance(PageRecovery::kHangNoticeMs);
  EXPECT_FALSE(game->Recovery.Hung());
  EXPECT_EQ(CaptionPixels(1), plain);
}

TEST_F(PageRecoveryTest, AHungPageWhoseProcessEndsRecoversAsACrash) {
  fakeweb::SetResponsive(*game, false);
  Advance(1 + PageRecovery::kHangNoticeMs);
  ASSERT_TRUE(game->Recovery.Hung());
  fakeweb::KillProcess(*game);
  EXPECT_FALSE(game->Recovery.Hung());
  Advance(1001);
  EXPECT_EQ(Reloads(), (std::vector<int>{0, 1, 0}));
}

}  // namespace
