// Element tooltips on platform tooltip windows: built and rebuilt by
// SetupTip, shown and hidden only by Activate, drawn in the given colours.
#include <string>

#include "headless_fixture.h"
#include "platform/headless/headless.h"
#include "platform/dialogs.h"
#include "platform/framework.h"
#include "platform/menu.h"
#include "platform/tooltip.h"
#include "ui/stdUItooltip.h"

using namespace platform;

namespace {

using TooltipTest = HeadlessTest;

// Each top-level window whose class is the tooltip class adds 1 to n, since the bool converts to 0
// or 1; a count above one would mean an earlier setup left its window behind.
size_t TooltipWindows() {
  size_t n = 0;
  for (Hwnd h : GetTopLevelWindows()) n += GetClassName(h) == kTooltipClassName;
  return n;
}

// The stride is in bytes, so dividing by 4 gives pixels per row; for example, a stride of 1200
// gives 300 pixels, and (2,2) reads index 602.
uint32_t Pixel(Hwnd h, int32_t x, int32_t y) {
  PixelView v = GetBackingStore(h);
  return v.pixels[size_t(y) * size_t(v.stride / 4) + size_t(x)];
}

TEST_F(TooltipTest, BlankTextGivesNoWindowAndEachSetupLeavesExactlyOne) {
  TstdUItooltip tip;
  // Text made only of spaces, a tab and line ends counts as blank, so SetupTip returns false and
  // creates no window.
  EXPECT_FALSE(tip.SetupTip(0, " \t\r\n ", false, 0xEEFFFF, 0, 300, 500, 0, false));
  EXPECT_EQ(tip.TipWnd(), 0);
  EXPECT_FALSE(tip.IsShowing());
  tip.Activate(false);  // no window: harmless
  tip.Activate(true);
  EXPECT_EQ(TooltipWindows(), 0u);
  EXPECT_TRUE(SetupElementTip(tip, "  padded text  "));
  EXPECT_EQ(tip.Text(), "  padded text  ");  // kept untrimmed
  // A second setup on the same object replaces its window, so the count stays at one rather than
  // two.
  EXPECT_TRUE(SetupElementTip(tip, "again"));
  EXPECT_EQ(TooltipWindows(), 1u);
  // Blank text on an object that already has a window removes that window as well as returning
  // false.
  EXPECT_FALSE(tip.SetupTip(0, "", false, 0xEEFFFF, 0, 300, 500, 0, false));
  EXPECT_EQ(TooltipWindows(), 0u);
}

TEST_F(TooltipTest, ActivateShowsATopmostInputTransparentTipInItsColours) {
  // The pointer's position places the tip: its left edge takes the pointer's x, and its top lies
  // below the pointer's y.
  headless::MouseMove(200, 200);
  TstdUItooltip tip;
  ASSERT_TRUE(SetupElementTip(tip, "Minimise"));
  EXPECT_FALSE(tip.IsShowing());
  tip.Activate(false);
  EXPECT_FALSE(tip.IsShowing());
  tip.Activate(true);
  ASSERT_TRUE(tip.IsShowing());
  const Hwnd h = tip.TipWnd();
  const uint32_t s = GetStyle(h);
  EXPECT_TRUE((s & style::Topmost) && (s & style::Popup) && (s & style::InputTransparent) &&
              (s & style::ToolWindow));
  const TRect r = GetWindowRect(h);
  EXPECT_EQ(r.Left, 200);
  EXPECT_GT(r.Top, 200);
  EXPECT_EQ(WindowFromPoint(TPoint{r.Left + 3, r.Top + 3}), 0) << "the pointer goes through";
  // 0xEEFFFF in blue-green-red order is pale yellow; the text is black.
  EXPECT_EQ(Pixel(h, 2, 2), 0xFFFFFFEEu);
  // Any opaque black pixel anywhere in the window shows that text was drawn in black.
  int black = 0;
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x) black += Pixel(h, x, y) == 0xFF000000u;
  EXPECT_GT(black, 0);
  tip.Activate(false);
  EXPECT_FALSE(tip.IsShowing());
}

TEST_F(TooltipTest, LongTextWrapsAtTheMaximumWidth) {
  TstdUItooltip shortTip, longTip;
  ASSERT_TRUE(SetupElementTip(shortTip, "One line"));
  ASSERT_TRUE(SetupElementTip(longTip, std::string(40, 'x') + " " + std::string(40, 'y') + " " +
                                           std::string(40, 'z')));
  shortTip.Activate(true);
  longTip.Activate(true);
  const TRect one = GetWindowRect(shortTip.TipWnd()), many = GetWindowRect(longTip.TipWnd());
  EXPECT_LE(many.Width(), 300);
  // Three 40-character words cannot fit in 300 pixels, so they wrap; the 8-pixel slack means a
  // 20-pixel single line needs at least 32 pixels for the long tip.
  EXPECT_GE(many.Height(), 2 * one.Height() - 8);
}

TEST_F(TooltipTest, DestroyingTheObjectDestroysItsWindow) {
  Hwnd h = 0;
  {
    TstdUItooltip tip;
    ASSERT_TRUE(SetupElementTip(tip, "bye"));
    h = tip.TipWnd();
    EXPECT_TRUE(IsWindow(h));
  }
  // The handle saved before the scope ended shows that the destructor destroyed the window.
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace

namespace {

// A tip that shows lies over whatever opens next unless it goes: a menu (also
// when the element's hover timer fires while the menu is open), a message box
// and a dialog each take it away.
TEST_F(TooltipTest, AMenuAMessageBoxOrADialogOpeningTakesTheTipAway) {
  headless::MouseMove(200, 200);
  TstdUItooltip tip;
  ASSERT_TRUE(SetupElementTip(tip, "工具"));

  PopupMenu menu;
  auto item = std::make_unique<MenuItem>();
  item->Caption = "刷新 F5";
  menu.Add(std::move(item));
  bool shownUnderMenu = true, shownAgainUnderMenu = true;
  // This runs while the menu is open: it records whether the tip went away and then tries to show
  // it again, which must also fail; kMenuDismiss closes the menu so Popup returns.
  headless::QueueMenuAction([&](const headless::ShownMenu&) {
    shownUnderMenu = tip.IsShowing();
    tip.Activate(true);
    shownAgainUnderMenu = tip.IsShowing();
    return headless::kMenuDismiss;
  });
  tip.Activate(true);
  ASSERT_TRUE(tip.IsShowing());
  menu.Popup(200, 220);
  EXPECT_FALSE(shownUnderMenu);
  EXPECT_FALSE(shownAgainUnderMenu);

  tip.Activate(true);
  ASSERT_TRUE(tip.IsShowing());
  // The queued answer lets the headless MessageBox return at once instead of waiting for a user.
  headless::QueueMessageBoxAnswer(idresult::Ok);
  MessageBox(0, "清除缓存完成", "系统提示", mb::Ok | mb::IconInformation);
  EXPECT_FALSE(tip.IsShowing());

  Form dialog;
  CreateParams p;
  p.className = "TFFrmAddAccount";
  p.bounds = RectOfSize(190, 215, 200, 100);
  ASSERT_TRUE(dialog.CreateForm(p));
  // The tip shows again after CreateForm, so creating the form alone does not take it away; only
  // Show does.
  tip.Activate(true);
  ASSERT_TRUE(tip.IsShowing());
  dialog.Show();
  EXPECT_FALSE(tip.IsShowing());
}

}  // namespace
