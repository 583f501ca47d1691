// The add-account dialog: its place under the toolbar item, its layout, the
// exact command lines its answers start this program with, and closing when
// it loses activation.
#include <gtest/gtest.h>

#include <memory>

#include "forms/FrmAddAccount.h"
#include "headless_fixture.h"
#include "platform/shell.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace hl = platform::headless;

namespace {

// Tests the add-account dialog owned by a game window: where ShowUnder places it, its element
// layout and captions, how it hides when it loses the foreground, and which launch of this program
// each button makes. SetUp shows an owner form of class TFFrmBrowser and then creates the dialog
// with that handle, so every test starts with a hidden, owned dialog. Clicks go through the
// headless pointer at screen points worked out from the dialog's window rect, so ShowUnder must
// run before ClickElement. Launches are read back from hl::StartedProcesses, which keeps every
// launch made during a test.
class AddAccountTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The game window stands first, as in the program (it owns the dialog).
    game = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmBrowser";
    p.title = "Corvane微端";
    p.bounds = RectOfSize(100, 50, 1000, 650);
    // A fatal failure here skips the test body, so a dialog is never created against an owner that
    // failed to open.
    ASSERT_TRUE(game->CreateForm(p));
    game->Show();
    dlg = std::make_unique<TFFrmAddAccount>();
    ASSERT_TRUE(dlg->Create(game->Handle()));
    // Flush delivers the messages queued by creating and showing the windows before any test reads
    // their state.
    hl::Flush();
  }
  void TearDown() override {
    // The dialog goes first so it never outlives the owner handle it was created with.
    dlg.reset();
    game.reset();
    HeadlessTest::TearDown();
  }

  // Clicks the middle of an element of the shown dialog.
  void ClickElement(const TstdUIBase* e) {
    // Element bounds are relative to the dialog, so the dialog's screen origin is added; e.g. with
    // the dialog at (656,92), btn_ok at (108,112,73,23) is clicked at (656+108+36, 92+112+11) =
    // (800,215).
    const TRect d = platform::GetWindowRect(dlg->Handle());
    const int32_t x = d.Left + e->GetLeft() + e->GetWidth() / 2, y = d.Top + e->GetTop() + e->GetHeight() / 2;
    hl::MouseMove(x, y);
    hl::Click(hl::Button::Left, x, y);
  }

  std::unique_ptr<platform::Form> game;
  std::unique_ptr<TFFrmAddAccount> dlg;
};

TEST_F(AddAccountTest, HangsUnderTheToolbarItemWithItsButtonsInPlace) {
  EXPECT_FALSE(dlg->Visible());
  EXPECT_EQ(platform::GetOwner(dlg->Handle()), game->Handle());
  EXPECT_EQ(platform::GetClassName(dlg->Handle()), "TFFrmAddAccount");

  const TRect item{900, 60, 940, 92};
  dlg->ShowUnder(item);
  ASSERT_TRUE(dlg->Visible());
  // The 284-wide dialog is right-aligned with the item and starts at its bottom: Right 940 gives
  // Left 656, Bottom 92 gives Top 92.
  EXPECT_EQ(platform::GetWindowRect(dlg->Handle()), RectOfSize(940 - 284, 92, 284, 150));

  ASSERT_NE(dlg->img_addaccount, nullptr);
  EXPECT_EQ(dlg->img_addaccount->GetBoundsRect(), RectOfSize(0, 0, 284, 150));
  EXPECT_EQ(dlg->btn_close->GetBoundsRect(), RectOfSize(256, 2, 20, 23));
  EXPECT_EQ(dlg->btn_cancel->GetBoundsRect(), RectOfSize(196, 112, 73, 23));
  EXPECT_EQ(dlg->btn_ok->GetBoundsRect(), RectOfSize(108, 112, 73, 23));
  EXPECT_EQ(dlg->btn_close->GetTipText(), "点击取消/关闭");
  EXPECT_EQ(dlg->btn_cancel->GetCaption(), "否");
  EXPECT_EQ(dlg->btn_ok->GetCaption(), "是");
  // The container covers the same 284x150 area as the background image.
  EXPECT_EQ(dlg->UIcontainer->GetAttachRect(), (TRect{0, 0, 284, 150}));

  // Shown again somewhere else, it moves there.
  dlg->Close();
  dlg->ShowUnder(TRect{300, 10, 330, 40});
  // Item Right 330 and Bottom 40 give Left 46 and Top 40.
  EXPECT_EQ(platform::GetWindowRect(dlg->Handle()), RectOfSize(330 - 284, 40, 284, 150));
}

TEST_F(AddAccountTest, LosingActivationClosesWithoutStartingAnything) {
  dlg->ShowUnder(TRect{900, 60, 940, 92});
  // Showing gives the dialog the foreground, so moving the foreground to the owner is what takes
  // its activation away.
  ASSERT_EQ(platform::GetForegroundWindow(), dlg->Handle());
  platform::SetForegroundWindow(game->Handle());
  hl::Flush();
  EXPECT_FALSE(dlg->Visible());
  // Losing activation counts as neither answer: no process is launched.
  EXPECT_TRUE(hl::StartedProcesses().empty());
  // Reused next time.
  dlg->ShowUnder(TRect{900, 60, 940, 92});
  EXPECT_TRUE(dlg->Visible());
}

TEST_F(AddAccountTest, EachAnswerStartsThisProgramWithItsExactParameters) {
  // Yes passes the owner's handle and ends with a bar, No passes handle 0 without a trailing bar,
  // and the close button launches nothing; the strings are compared exactly, so that last bar
  // matters.
  struct Case {
    const char* button;
    std::vector<std::string> args;  // of the started process; empty: none started
  } cases[] = {
      {"btn_ok", {"|Type=NewAccount|FromHandle=" + std::to_string(game->Handle()) + "|"}},
      {"btn_cancel", {"|Type=NewAccount|FromHandle=0"}},
      {"btn_close", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The count is taken each round because StartedProcesses keeps the launches of earlier rounds.
    const size_t before = hl::StartedProcesses().size();
    dlg->ShowUnder(TRect{900, 60, 940, 92});
    TstdUIBase* button = nullptr;
    // FindElement looks the button up by name and returns its kind; the assert stops the round
    // before a null element is clicked.
    ASSERT_EQ(dlg->UIcontainer->FindElement(c.button, button), uikind::Button);
    ClickElement(button);
    EXPECT_FALSE(dlg->Visible());
    const auto started = hl::StartedProcesses();
    if (c.args.empty()) {
      EXPECT_EQ(started.size(), before);
      continue;
    }
    ASSERT_EQ(started.size(), before + 1);
    // Every launch reruns this program's own executable.
    EXPECT_EQ(started.back().exe, platform::ExecutablePath());
    EXPECT_EQ(started.back().args, c.args);
  }
}

TEST_F(AddAccountTest, TwoYesAnswersInARowStartTwoInstancesForTheSameGameWindow) {
  for (int round = 0; round < 2; ++round) {
    dlg->ShowUnder(TRect{900, 60, 940, 92});
    ClickElement(dlg->btn_ok);
  }
  const auto started = hl::StartedProcesses();
  ASSERT_EQ(started.size(), 2u);
  // The static YesParams is checked against the same literal, so it and the click path produce
  // identical parameters.
  const std::string yes = TFFrmAddAccount::YesParams(game->Handle());
  EXPECT_EQ(yes, "|Type=NewAccount|FromHandle=" + std::to_string(game->Handle()) + "|");
  EXPECT_EQ(started[0].args, std::vector<std::string>{yes});
  EXPECT_EQ(started[1].args, std::vector<std::string>{yes});
}

}  // namespace
