// The tab strip: layout figures, hit testing, the pointer's press/release
// pairing, activating and closing, new windows, the loading animation and
// which navigations change a tab's icon.
#include "strip_fixture.h"

#include <set>

#include "platform/messages.h"

using namespace striptest;
using platform::headless::Advance;

namespace {

TabBox Box(int32_t l, int32_t t, int32_t w, int32_t h) { return TabBox{l, t, w, h}; }

std::string Str(const TabBox& b) {
  return "(" + std::to_string(b.Left) + "," + std::to_string(b.Top) + "," + std::to_string(b.Width) + "," +
         std::to_string(b.Height) + ")";
}

class TabStripTest : public StripTest {};

TEST_F(TabStripTest, TwoTabsOnFiveHundredPixelsLieAtNaturalWidth) {
  AddTabs(2);
  EXPECT_EQ(strip->TabsWidth(), 460);
  const TStdEmBrowser& a = *strip->GetTab(0);
  const TStdEmBrowser& b = *strip->GetTab(1);
  EXPECT_EQ(Str(a.TabRect), Str(Box(0, 0, 230, 32)));
  EXPECT_EQ(Str(b.TabRect), Str(Box(230, 0, 230, 32)));
  EXPECT_EQ(Str(a.CloseRect), Str(Box(202, 8, 16, 16)));
  EXPECT_EQ(Str(b.CloseRect), Str(Box(432, 8, 16, 16)));
  EXPECT_EQ(Str(a.IconRect), Str(Box(10, 8, 16, 16)));
  EXPECT_EQ(Str(b.IconRect), Str(Box(240, 8, 16, 16)));
  EXPECT_EQ(Str(strip->NewTabRect()), Str(Box(460, 0, 0, 0)));
  EXPECT_EQ(Str(strip->SideBarRect()), Str(Box(0, 0, 0, 0)));
  // The caption runs from the icon's right edge to the close button.
  EXPECT_EQ(a.CaptionRect.Left, 26);
  EXPECT_EQ(a.CaptionRect.Width, 202 - 26);
  // Three backgrounds of the tab width, side by side.
  EXPECT_EQ(strip->TabStates()->Width(), 690);
  EXPECT_EQ(strip->TabStates()->Height(), 32);
}

TEST_F(TabStripTest, ThreeTabsOnFiveHundredPixelsAreSqueezed) {
  AddTabs(3);
  EXPECT_EQ(strip->TabsWidth(), 500);
  const int32_t lefts[] = {0, 167, 333};
  for (int32_t i = 0; i < 3; ++i) {
    const TStdEmBrowser& t = *strip->GetTab(i);
    EXPECT_EQ(t.TabRect.Left, lefts[i]) << i;
    EXPECT_EQ(t.TabRect.Width, 167) << i;
    EXPECT_EQ(t.IconRect.Left - t.TabRect.Left, 7) << i;  // R(8 x 167 / 191)
    EXPECT_EQ(t.IconRect.Width, 16) << i;
  }
  // The close button's right margin shrinks with the tab: R(167 - 12 x 166.67 / 191 - 16).
  EXPECT_EQ(strip->GetTab(0)->CloseRect.Left, 141);
  EXPECT_EQ(strip->TabStates()->Width(), 500);
}

TEST_F(TabStripTest, ATabTooNarrowForItsCaptionGivesItTheIconsPlace) {
  AddTabs(8);
  surface->SetWidth(300);  // w = 37.5
  strip->Rebuild();
  const TStdEmBrowser& t = *strip->GetTab(1);
  EXPECT_EQ(t.TabRect.Width, 38);
  EXPECT_EQ(t.IconRect.Width, 0);
  EXPECT_EQ(t.CaptionRect.Left, t.IconRect.Left);
  EXPECT_EQ(t.CaptionRect.Width, t.CloseRect.Left - t.IconRect.Left);
}

TEST_F(TabStripTest, HitTestEdges) {
  AddTabs(2);
  struct Case {
    int32_t x, y, part;
    bool onClose;
  } cases[] = {
      {0, 0, TstdBrowser::kSideBar, false},  // the zero-size side-bar keeps its corner
      {1, 0, 0, false},
      {230, 5, 0, false},  // the shared edge belongs to the left tab
      {231, 5, 1, false},
      {460, 0, TstdBrowser::kNewTab, false},  // the zero-size new-tab button at (TabsWidth, 0)
      {460, 1, 1, false},
      {461, 1, TstdBrowser::kTabBar, false},
      {202, 8, 0, true},
      {218, 24, 0, true},  // both edges of the close button count
      {201, 8, 0, false},
      {432, 16, 1, true},
      {100, 33, TstdBrowser::kTabBar, false},
  };
  for (const Case& c : cases) {
    bool onClose = !c.onClose;
    EXPECT_EQ(strip->HitTest(c.x, c.y, onClose), c.part) << c.x << "," << c.y;
    EXPECT_EQ(onClose, c.onClose) << c.x << "," << c.y;
  }
}

TEST_F(TabStripTest, PressesGoToThePartUnderThePointerInItsCoordinates) {
  AddTabs(2);
  Take();
  struct Case {
    int32_t x, y;
    std::vector<std::string> events;
  } cases[] = {
      {0, 0, {"side down 0,0", "side up 0,0", "side click"}},
      {460, 0, {"new down 0,0", "new up 0,0", "new click"}},
      {470, 10, {"bar down 470,10", "bar up 470,10", "bar click"}},
      {240, 12, {"tab down 1 10,12", "tab up 1 10,12", "tab click 1"}},
      {205, 10, {"close down 0 3,2", "close up 0 3,2", "close click 0"}},
  };
  for (const Case& c : cases) {
    Down(c.x, c.y);
    Up(c.x, c.y);
    EXPECT_EQ(Take(), c.events) << c.x << "," << c.y;
  }
}

TEST_F(TabStripTest, ReleaseElsewhereThanThePressGivesNoClick) {
  AddTabs(3);
  Take();
  // Press on tab 1, release on tab 2.
  Down(200, 20);
  Up(350, 20);
  EXPECT_EQ(Take(), (std::vector<std::string>{"tab down 1 33,20", "tab up 2 17,20"}));
  // Press a close button, release on the same tab outside it: a tab click.
  const TabBox close = strip->GetTab(0)->CloseRect;
  Down(close.Left + 2, close.Top + 2);
  Up(20, 20);
  EXPECT_EQ(Take(), (std::vector<std::string>{"close down 0 2,2", "tab up 0 20,20", "tab click 0"}));
  // Press on the tab, release on its close button: no close click.
  Down(20, 20);
  Up(close.Left + 2, close.Top + 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"tab down 0 20,20", "close up 0 2,2"}));
}

TEST_F(TabStripTest, DoubleClickCountsOnlyOnThePressedTabOutsideItsCloseButton) {
  AddTabs(2);
  Take();
  platform::headless::DoubleClick(platform::headless::Button::Left, SX(50), SY(10));
  std::vector<std::string> got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "tab dblclick 0"), 1);
  platform::headless::DoubleClick(platform::headless::Button::Left, SX(205), SY(10));
  got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "tab dblclick 0"), 0);
  platform::headless::DoubleClick(platform::headless::Button::Left, SX(480), SY(10));
  got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "bar dblclick"), 1);
}

TEST_F(TabStripTest, HoverPaintsTheHotBackgroundAndLeavingPutsItBack) {
  AddTabs(2);
  strip->ActivateTab(0);
  const auto& states = *strip->TabStates();
  const int32_t sw3 = states.Width() / 3;
  // A background pixel of tab 1 right of its caption's text, on a row where
  // the normal and hot backgrounds differ.
  int32_t y = 0;
  while (y < 32 && states.GetPixel(120, y) == states.GetPixel(sw3 + 120, y)) ++y;
  ASSERT_LT(y, 32);
  auto tab1 = [&] { return surface->GetImage()->GetPixel(230 + 120, y); };
  auto slice = [&](int k) { return states.GetPixel(sw3 * k + 120, y); };
  EXPECT_EQ(tab1(), slice(0));
  MoveTo(300, 10);
  EXPECT_EQ(strip->HotItem(), 1);
  EXPECT_EQ(tab1(), slice(1));
  // The close button lights up once the pointer is on it.
  MoveTo(433, 9);
  EXPECT_EQ(strip->GetTab(1)->CloseState, 1);
  // Off the surface: the leave timer finds it and the tab goes back.
  platform::headless::MouseMove(kFormX + 600, kFormY + 300);
  Advance(60);
  EXPECT_EQ(strip->HotItem(), TstdBrowser::kTabBar);
  EXPECT_EQ(strip->GetTab(1)->CloseState, 0);
  EXPECT_EQ(tab1(), slice(0));
}

// Closing: which tab is active afterwards, and which events come.
TEST_F(TabStripTest, ClosingKeepsTheRightTabActive) {
  struct Case {
    const char* name;
    int tabs, active, close;
    int32_t wantActive;
    std::vector<std::string> events;
  } cases[] = {
      {"active middle", 3, 1, 1, 1, {"activate 1", "closed 1"}},
      {"active last", 3, 2, 2, 1, {"activate 1", "closed 2"}},
      {"inactive left of the active", 3, 2, 0, 1, {"closed 0"}},
      {"last remaining", 1, 0, 0, -1, {"closed 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (strip->TabCount() > 0) strip->CloseTab(0);
    AddTabs(c.tabs);
    strip->ActivateTab(c.active);
    TStdEmBrowser* survivor = c.wantActive >= 0 && c.close != c.active ? strip->GetTab(c.active) : nullptr;
    Take();
    strip->CloseTab(c.close);
    EXPECT_EQ(strip->TabCount(), c.tabs - 1);
    EXPECT_EQ(strip->ActiveIndex(), c.wantActive);
    EXPECT_EQ(Take(), c.events);
    if (survivor) {
      EXPECT_EQ(strip->GetTab(c.wantActive), survivor);
    }
    // Exactly the active tab's control is visible.
    std::string want(size_t(strip->TabCount()), '0');
    if (c.wantActive >= 0) want[size_t(c.wantActive)] = '1';
    EXPECT_EQ(Shown(), want);
  }
}

TEST_F(TabStripTest, CancelledCloseOrActivateChangesNothing) {
  AddTabs(2);
  strip->ActivateTab(1);
  strip->OnTabBeforeClose = [](TstdBrowser*, int32_t, bool& Cancel) { Cancel = true; };
  strip->OnTabBeforeActivate = [](TstdBrowser*, int32_t, bool& Cancel) { Cancel = true; };
  Take();
  strip->CloseTab(1);
  strip->ActivateTab(0);
  EXPECT_EQ(strip->TabCount(), 2);
  EXPECT_EQ(strip->ActiveIndex(), 1);
  EXPECT_EQ(Shown(), "01");
  EXPECT_TRUE(Take().empty());
  // Out-of-range indices are ignored.
  strip->OnTabBeforeClose = nullptr;
  strip->CloseTab(2);
  strip->CloseTab(-1);
  EXPECT_EQ(strip->TabCount(), 2);
  EXPECT_EQ(strip->GetTab(5), nullptr);
}

TEST_F(TabStripTest, ActiveTabFillsTheBrowserAreaAndFollowsIt) {
  AddTabs(2);
  strip->ActivateTab(0);
  const TStdEmBrowser& t = *strip->GetTab(0);
  EXPECT_EQ(t.Bounds(), RectOfSize(kBrowserRect.Left, kBrowserRect.Top, kBrowserRect.Width, kBrowserRect.Height));
  strip->SetBrowserRect(2, 32, 600, 300);
  EXPECT_EQ(t.Bounds(), RectOfSize(2, 32, 600, 300));
  // A move reported by the control puts the active tab back; an inactive one stays.
  TStdEmBrowser& active = *strip->GetTab(0);
  TStdEmBrowser& inactive = *strip->GetTab(1);
  active.SetBounds(50, 50, 10, 10);
  inactive.SetBounds(70, 70, 10, 10);
  active.OnMove(50, 50);
  inactive.OnMoveBy(5, 5);
  EXPECT_EQ(active.Bounds(), RectOfSize(2, 32, 600, 300));
  EXPECT_EQ(inactive.Bounds(), RectOfSize(70, 70, 10, 10));
}

TEST_F(TabStripTest, NewWindowOpensRightAfterTheActiveTab) {
  AddTabs(3);
  strip->ActivateTab(0);
  TStdEmBrowser* formerOne = strip->GetTab(1);
  TStdEmBrowser* formerTwo = strip->GetTab(2);
  const std::string popup = Page("/popup", "Popup");
  Take();
  platform::fakeweb::OpenWindow(*strip->GetTab(0), popup);
  Advance(1);
  ASSERT_EQ(strip->TabCount(), 4);
  EXPECT_EQ(strip->ActiveIndex(), 1);
  EXPECT_EQ(strip->GetTab(2), formerOne);
  EXPECT_EQ(strip->GetTab(3), formerTwo);
  EXPECT_EQ(Shown(), "0100");
  EXPECT_EQ(Take(), (std::vector<std::string>{"activate 1", "newtab 1"}));
  // The page opens in the new tab.
  Settle();
  EXPECT_EQ(strip->GetTab(1)->LocationUrl(), popup);

  // Refused by the owner: no tab.
  strip->OnTabBeforeNewTab = [](TstdBrowser*, bool& Cancel) { Cancel = true; };
  platform::fakeweb::OpenWindow(*strip->GetTab(1), popup);
  Settle();
  EXPECT_EQ(strip->TabCount(), 4);
}

// A page that opens windows on its own, 40 of them as it loads, gets none:
// they are refused before the owner is asked, and NewWindow3 still tells of
// each. The same page's window opened by the player's click becomes a tab.
TEST_F(TabStripTest, OnlyWindowsThePlayerOpenedBecomeTabs) {
  const std::string popup = Page("/popup", "Popup");
  platform::fakeweb::FakePage spammer;
  spammer.url = Page("/spam", "Spam");
  spammer.opensWindow = popup;
  platform::fakeweb::SetPage(spammer);
  int asked = 0, told = 0;
  strip->OnTabBeforeNewTab = [&](TstdBrowser*, bool&) { ++asked; };
  strip->OnNewWindow3 = [&](int32_t, TStdEmBrowser*, platform::BrowserObject&, bool&, uint32_t flags,
                            const std::string&, const std::string&) { told += flags == 0; };
  strip->AddTab(spammer.url, true);
  Settle();
  for (int i = 0; i < 40; ++i) platform::fakeweb::OpenWindow(*strip->GetTab(0), popup, false);
  Settle();
  EXPECT_EQ(strip->TabCount(), 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(told, 41);
  EXPECT_EQ(platform::fakeweb::LoadCount(popup), 0);

  platform::fakeweb::OpenWindow(*strip->GetTab(0), popup, true);
  Settle();
  ASSERT_EQ(strip->TabCount(), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(strip->GetTab(1)->LocationUrl(), popup);
}

TEST_F(TabStripTest, PageEventsArriveWithTheirTabsIndex) {
  std::vector<std::string> got;
  strip->OnTitleChange = [&](int32_t i, TStdEmBrowser* tab, const std::string& text) {
    EXPECT_EQ(strip->GetTab(i), tab);
    got.push_back(std::to_string(i) + " " + text);
  };
  strip->OnWindowClosing = [&](int32_t i, TStdEmBrowser*, bool, bool&) { got.push_back("closing " + std::to_string(i)); };
  strip->OnStatusTextChange = [&](int32_t i, TStdEmBrowser*, const std::string& text) {
    got.push_back("status " + std::to_string(i) + " " + text);
  };
  strip->AddTab(Page("/a", "甲"), true);
  strip->AddTab(Page("/b", "Bee"), false);
  Settle();
  platform::fakeweb::PointAtLink(*strip->GetTab(0), "http://example.com/link");
  Advance(1);
  platform::fakeweb::CloseWindow(*strip->GetTab(1));
  Advance(1);
  EXPECT_EQ(got, (std::vector<std::string>{"0 甲", "1 Bee", "status 0 http://example.com/link", "closing 1"}));
}

TEST_F(TabStripTest, LoadingAnimatesUntilTheNinthQuietTick) {
  const std::string url = Page("/quick", "", 4);
  strip->AddTab(url, true);
  Advance(5);  // started and loaded; the timer's first tick is still ahead
  EXPECT_EQ(Take(), (std::vector<std::string>{"activate 0", "loading 0"}));
  EXPECT_TRUE(strip->LoadingTimerEnabled());
  TStdEmBrowser& t = *strip->GetTab(0);
  for (int tick = 1; tick <= 8; ++tick) {
    Advance(50);
    EXPECT_TRUE(t.Loading) << tick;
    EXPECT_EQ(t.AnimationFrame, 1 + tick) << tick;
  }
  EXPECT_TRUE(Take().empty());
  // A tick repaints only the icon place, and leaves what a whole repaint
  // of the tab would.
  auto tabPixels = [&] {
    std::vector<platform::gfx::Argb> px;
    for (int32_t y = 0; y < t.TabRect.Height; ++y)
      for (int32_t x = t.TabRect.Left; x < t.TabRect.Left + t.TabRect.Width; ++x)
        px.push_back(surface->GetImage()->GetPixel(x, y));
    return px;
  };
  const auto afterTick = tabPixels();
  strip->RedrawTab(0);
  EXPECT_EQ(tabPixels(), afterTick);
  Advance(50);
  EXPECT_FALSE(t.Loading);
  EXPECT_EQ(Take(), (std::vector<std::string>{"loaded 0"}));
  // The tick after that finds nothing loading and stops the timer.
  EXPECT_TRUE(strip->LoadingTimerEnabled());
  Advance(50);
  EXPECT_FALSE(strip->LoadingTimerEnabled());
  EXPECT_TRUE(strip->Icons().WaitUntilAsleep(std::chrono::seconds(5)));
}

TEST_F(TabStripTest, ABusyPageKeepsAnimatingThroughTheFrames) {
  strip->AddTab(Page("/slow", "", 100000), true);
  Advance(5);
  TStdEmBrowser& t = *strip->GetTab(0);
  for (int tick = 1; tick <= 20; ++tick) Advance(50);
  EXPECT_TRUE(t.Loading);
  EXPECT_EQ(t.AnimationFrame, 1 + 20 - 16);  // 1, 2 ... 16, 1 ...
  EXPECT_EQ(t.QuietTicks, 0);
}

TEST_F(TabStripTest, OnlyUncancelledTopLevelNavigationsChangeIconAndAnimation) {
  platform::fakeweb::FakePage framed;
  framed.url = refusing.BaseUrl() + "/framed";
  framed.frames = {refusing.BaseUrl() + "/ad"};
  platform::fakeweb::SetPage(framed);
  Page("/ad");
  const std::string other = Page("/other");
  strip->AddTab(framed.url, true);
  Settle();
  TStdEmBrowser& t = *strip->GetTab(0);
  const auto sentinel = platform::gfx::Bitmap::Create(3, 3);
  t.Icon = sentinel;
  Take();

  int navigations = 0;
  bool cancel = false;
  strip->OnBeforeNavigate2 = [&](int32_t, TStdEmBrowser*, platform::BrowserObject, std::string&, int32_t&,
                                 std::string&, std::vector<uint8_t>&, std::string&, bool& Cancel) {
    ++navigations;
    Cancel = cancel;
  };
  // A frame navigating after the page has loaded.
  platform::fakeweb::ClickLink(t, other, /*inFrame=*/true);
  Advance(1);
  EXPECT_EQ(navigations, 1);
  // A top-level navigation that the handler cancels.
  cancel = true;
  platform::fakeweb::ClickLink(t, other);
  Advance(1);
  EXPECT_EQ(navigations, 2);
  EXPECT_EQ(t.Icon, sentinel);
  EXPECT_FALSE(t.Loading);
  EXPECT_FALSE(strip->LoadingTimerEnabled());
  EXPECT_TRUE(Take().empty());
  // Uncancelled, it does both.
  cancel = false;
  platform::fakeweb::ClickLink(t, other);
  Advance(1);
  EXPECT_EQ(t.Icon, strip->DefaultIconImage);
  EXPECT_TRUE(t.Loading);
  EXPECT_EQ(Take(), (std::vector<std::string>{"loading 0"}));
}

TEST_F(TabStripTest, ANewTabIsCaptionedNewUntilItsTitleIsSet) {
  strip->AddTab(Page("/t", "Title"), true);
  EXPECT_EQ(strip->GetTab(0)->Caption, "新建标签");
  EXPECT_EQ(strip->GetTab(0)->Icon, strip->DefaultIconImage);
  strip->SetTabCaption(0, "玩家一");
  EXPECT_EQ(strip->GetTab(0)->Caption, "玩家一");
  strip->SetTabCaption(3, "nobody");  // ignored
}

// A caption longer than its tab ends in an ellipsis (a few dots: ink on
// only a few rows at the end) short of the close button; one that fits ends
// in its own last character.
TEST_F(TabStripTest, ALongCaptionEndsInAnEllipsisBeforeTheCloseButton) {
  struct Case {
    std::string caption;
    bool ellipsis;
  };
  std::string longCaption;
  for (int i = 0; i < 20; ++i) longCaption += "测试账号";
  for (const Case& c : {Case{"玩家测试", false}, Case{longCaption, true}}) {
    SCOPED_TRACE(c.ellipsis ? "long" : "short");
    while (strip->TabCount() > 0) strip->CloseTab(0);
    AddTabs(2);
    strip->ActivateTab(0);
    strip->SetTabCaption(0, c.caption);
    strip->RedrawTab(0);
    const TStdEmBrowser& t = *strip->GetTab(0);
    const auto& states = *strip->TabStates();
    const int32_t sw3 = states.Width() / 3;
    // Ink: where the tab differs from its (active) background.
    auto ink = [&](int32_t x, int32_t y) {
      return surface->GetImage()->GetPixel(x, y) != states.GetPixel(2 * sw3 + x - t.TabRect.Left, y);
    };
    int32_t right = -1;
    for (int32_t x = t.CaptionRect.Left; x < t.CloseRect.Left; ++x)
      for (int32_t y = 0; y < t.TabRect.Height; ++y)
        if (ink(x, y)) right = x;
    ASSERT_GE(right, 0);
    std::set<int32_t> rows;
    for (int32_t x = right - 5; x <= right; ++x)
      for (int32_t y = 0; y < t.TabRect.Height; ++y)
        if (ink(x, y)) rows.insert(y);
    EXPECT_EQ(rows.size() <= 4, c.ellipsis) << rows.size() << " rows of ink end the caption";
    if (c.ellipsis) EXPECT_LT(right, t.CloseRect.Left - 1);
  }
}

}  // namespace
