// The login window: its place and see-through colour, the positioning after
// the page has loaded, the throttled reload, the page's app:// commands and
// the hand-off of a game to the instance that started this one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "browser/stdBrowser.h"
#include "browser/stdEmBrowser.h"
#include "child_process.h"
#include "forms/FrmBrowser.h"
#include "login_fixture.h"
#include "platform/core/core.h"
#include "strip_fixture.h"

using namespace platform;
namespace hl = platform::headless;

namespace {

TEST(LoginCommands, ItemOneDecidesWithItsCaseRules) {
  struct Case {
    const char* item;
    LoginCommand command;
  } cases[] = {
      {"", LoginCommand::None},
      {"minimize", LoginCommand::Minimize},
      {"minimize/", LoginCommand::Minimize},
      {"MINIMIZE", LoginCommand::Unknown},
      {"minimize//", LoginCommand::Unknown},
      {"exitgame", LoginCommand::ExitGame},
      {"exitgame/", LoginCommand::ExitGame},
      {"ExitGame", LoginCommand::Unknown},
      {"loadgame", LoginCommand::LoadGame},
      {"LoadGame:player1", LoginCommand::LoadGame},
      {"xLOADGAMEx:abc", LoginCommand::LoadGame},
      {"load game", LoginCommand::Unknown},
      {"hello", LoginCommand::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(LoginCommandOf(c.item), c.command) << c.item;
}

TEST(LoginCommands, CaptionIsDecodedAfterTheFirstColon) {
  struct Case {
    const char* item;
    const char* caption;
  } cases[] = {
      {"LoadGame:player1", "player1"},
      {"loadgame:%E6%B5%8B%E8%AF%95", "测试"},
      {"loadgame:a+b%20c", "a b c"},
      {"loadgame:a:b", "a:b"},
      {"loadgame", "loadgame"},  // no colon: the whole item
      {"loadgame:", ""},
      // A malformed escape keeps the text as the page wrote it.
      {"loadgame:bad%zz", "bad%zz"},
      {"loadgame:%E6%B5%8B%", "%E6%B5%8B%"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadGameCaption(c.item), c.caption) << c.item;
}

TEST(LoginHandOff, PayloadIsUtf16WithItsZero) {
  const std::vector<uint8_t> bytes = HandOffPayload("测试", "http://g/1?a=b");
  const std::u16string expected = u"LockCaption=\u6D4B\u8BD5|DestUrl=http://g/1?a=b";
  ASSERT_EQ(bytes.size(), 2 * (expected.size() + 1));
  std::u16string got(expected.size() + 1, u'x');
  std::memcpy(got.data(), bytes.data(), bytes.size());
  EXPECT_EQ(got, expected + u'\0');
  // Outside the basic plane: a surrogate pair.
  const std::vector<uint8_t> wide = HandOffPayload("\xF0\x9F\x98\x80", "u");
  EXPECT_EQ(wide.size(), 2 * (std::u16string(u"LockCaption=\U0001F600|DestUrl=u").size() + 1));
}

using LoginWindowTest = LoginWindowsTest;

TEST_F(LoginWindowTest, StartsCloakedInItsPlaceSeeThroughAndOwnedByTheLauncher) {
  CreateWindows();
  const Hwnd h = login->Handle();
  EXPECT_EQ(GetClassName(h), "TFFrmLogin");
  EXPECT_EQ(GetOwner(h), launcher->Handle());
  EXPECT_EQ(GetWindowRect(h), RectOfSize(kLeft + 435, kTop + 198, 595, 370));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(IsWindowCloaked(h));
  EXPECT_FALSE(LoginShownInPlace());
  auto info = detail::GetWindowInfo(h);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->style & style::Layered);
  EXPECT_TRUE(info->useColorKey);
  EXPECT_EQ(info->colorKey, 0xFEFEFEu);
  EXPECT_EQ(info->alpha, 255);

  Browser* page = login->embdwb1();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Bounds(), RectOfSize(0, 0, 595, 370));
  EXPECT_EQ(page->UserInterfaceOptions(), uiopt::DontUse3DBorders | uiopt::DontUseScrollBars |
                                              uiopt::DisableTextSelect | uiopt::EnablesFormsAutoComplete |
                                              uiopt::EnableThemes);
  EXPECT_FALSE(page->ContextMenuEnabled());
  EXPECT_FALSE(page->NewWindowShortcutEnabled());
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
}

TEST_F(LoginWindowTest, PlacedOverTheLauncherTheMomentItsPageHasLoaded) {
  for (uint32_t loadMs : {50u, 499u, 500u, 730u}) {
    Fresh();
    Serve(kIndexUrl, loadMs);
    CreateWindows();
    hl::Advance(loadMs - 1);
    EXPECT_FALSE(login->PageLoaded()) << loadMs;
    EXPECT_FALSE(login->IsPositioned()) << loadMs;
    EXPECT_FALSE(LoginShownInPlace()) << loadMs;
    hl::Advance(1);
    ASSERT_TRUE(login->PageLoaded()) << loadMs;
    EXPECT_TRUE(login->IsPositioned()) << loadMs;
    EXPECT_TRUE(LoginShownInPlace()) << loadMs;
  }
}

// While the player is on the login page the hidden game window readies its
// first frame, so the click that opens the game only has to show it; an
// instance started for another account hands its game over and readies none.
TEST_F(LoginWindowTest, TheGameWindowReadiesItsFirstFrameWhileTheLoginPageShows) {
  striptest::ScopedCacheHome cacheHome;
  for (const bool extraInstance : {false, true}) {
    SCOPED_TRACE(extraInstance);
    Fresh();
    if (extraInstance) app::AppGlobals().FromHandleValue = 4242;
    CreateWindows();
    {
      TFFrmBrowser gameWindow;
      ASSERT_TRUE(gameWindow.Create());
      gameWindow.LauncherWindow = launcher.get();
      gameWindow.LoginWindow = login.get();
      login->UseGameWindow(gameWindow);
      hl::Advance(50);  // the login page has loaded: it shows
      ASSERT_TRUE(LoginShownInPlace());
      hl::Advance(TFFrmLogin::kGameAheadMs - 1);
      EXPECT_TRUE(platform::detail::BackingStoreIfMade(gameWindow.Handle()).empty());
      hl::Advance(1);
      EXPECT_EQ(platform::detail::BackingStoreIfMade(gameWindow.Handle()).empty(), extraInstance);
      EXPECT_FALSE(gameWindow.Visible());
      login->GameWindow = {};
    }
  }
}

TEST_F(LoginWindowTest, SecondErrorWithinHalfASecondWaitsBeforeReloading) {
  hl::Advance(5000);
  Serve(kIndexUrl, 20, 404);
  CreateWindows();
  hl::Advance(10);  // the first error: reloaded as soon as the timer runs
  ASSERT_TRUE(login->PageFailed());
  hl::Advance(1);
  const uint32_t firstReload = login->LastReloadTick();
  EXPECT_EQ(firstReload, hl::Now());
  hl::Advance(1);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 2);
  // The second error, 11 ms after the reload, waits 500 ms before the next.
  hl::Advance(10);
  ASSERT_EQ(login->Failures(), 2);
  hl::Advance(499);
  EXPECT_EQ(login->LastReloadTick(), firstReload);
  hl::Advance(1);
  EXPECT_EQ(login->LastReloadTick(), firstReload + 11 + 500);
  hl::Advance(1);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 3);
}

// The error notification returns at once: nothing else (a page's event, a
// message for another window) runs inside it while a reload waits.
TEST_F(LoginWindowTest, ErrorNotificationRunsNoOtherMessagesInside) {
  Serve(kIndexUrl, 20, 503);
  bool inside = false;
  std::vector<bool> handledInside;
  CreateParams p;
  p.className = "TOther";
  p.bounds = RectOfSize(0, 0, 10, 10);
  p.proc = [&](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    if (msg == wm::User + 7) handledInside.push_back(inside);
    return DefWindowProc(h, msg, w, l);
  };
  const Hwnd other = CreateWindow(p);
  CreateWindows();
  Browser& page = *login->embdwb1();
  auto failing = page.OnNavigateError;
  page.OnNavigateError = [&, failing](BrowserObject who, std::string& u, std::string& f, int32_t& s, bool& cancel) {
    PostMessage(other, wm::User + 7, 0, 0);
    inside = true;
    failing(who, u, f, s, cancel);
    inside = false;
  };
  hl::Advance(3000);
  ASSERT_GE(handledInside.size(), 4u);
  for (size_t i = 0; i < handledInside.size(); ++i) EXPECT_FALSE(handledInside[i]) << i;
  EXPECT_GE(fakeweb::LoadCount(kIndexUrl), 5);
}

// The site is unreachable for minutes, then back. Reloads come from a timer:
// the quick ones keep the gap, then each wait doubles up to the cap. The
// engine's error page is never wanted; once the quick reloads are used up,
// the client's own notice shows over the launcher. When the site is back
// the page loads and lies in place, the notice gone.
TEST_F(LoginWindowTest, UnreachableSiteIsRetriedCalmlyWithTheClientsNotice) {
  hl::Advance(5000);  // a clock that has run a while, as the system's has
  Serve(kIndexUrl, 20, navstatus::ResourceNotFound);
  CreateWindows();
  Browser& page = *login->embdwb1();
  std::vector<uint32_t> loads;  // when each reload starts
  int errorsLetThrough = 0;
  auto navigating = page.OnBeforeNavigate2;
  page.OnBeforeNavigate2 = [&, navigating](BrowserObject who, NavigationArgs& args, bool& cancel) {
    if (args.url == kIndexUrl) loads.push_back(hl::Now());
    navigating(who, args, cancel);
  };
  auto failing = page.OnNavigateError;
  page.OnNavigateError = [&, failing](BrowserObject who, std::string& u, std::string& f, int32_t& s, bool& cancel) {
    failing(who, u, f, s, cancel);
    if (!cancel) ++errorsLetThrough;
  };

  // Through the quick reloads: never placed, nothing said yet.
  hl::Advance(2000);
  EXPECT_FALSE(login->IsPositioned());
  EXPECT_EQ(fakeweb::Notice(page), "");
  hl::Advance(160000);
  EXPECT_EQ(errorsLetThrough, 0);
  EXPECT_TRUE(hl::MessageBoxes().empty());
  EXPECT_TRUE(login->PageFailed());
  EXPECT_EQ(fakeweb::Notice(page), TFFrmLogin::kSiteDownNotice);
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(kLeft + 435, kTop + 198, 595, 370));

  // Each load fails 10 ms after it starts; the waits after the failures.
  const uint32_t kFailsAfter = 10;
  const std::vector<uint32_t> waits = {500, 500, 500, 500, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
  ASSERT_GE(loads.size(), waits.size() + 1);
  for (size_t i = 0; i < waits.size(); ++i) {
    const uint32_t gap = loads[i + 1] - loads[i];
    EXPECT_GE(gap, kFailsAfter + waits[i]) << i;
    EXPECT_LE(gap, kFailsAfter + waits[i] + 5) << i;
  }
  for (size_t i = waits.size() + 1; i < loads.size(); ++i) EXPECT_LE(loads[i] - loads[i - 1], 30000u + 20) << i;

  // The site is back: the next reload loads the page, which lies in place.
  Serve(kIndexUrl, 20);
  hl::Advance(31000);
  EXPECT_TRUE(login->PageLoaded());
  EXPECT_FALSE(login->PageFailed());
  EXPECT_EQ(login->Failures(), 0);
  EXPECT_EQ(fakeweb::Notice(page), "");
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(kLeft + 435, kTop + 198, 595, 370));
  // No reload follows a page that loaded.
  const size_t loaded = loads.size();
  hl::Advance(60000);
  EXPECT_EQ(loads.size(), loaded);
}

TEST_F(LoginWindowTest, FrameErrorsAndFrameLoadsDoNotCount) {
  fakeweb::FakePage page;
  page.url = kIndexUrl;
  page.loadMs = 50;
  page.frames = {"http://site.test/missing-frame"};
  fakeweb::SetPage(page);
  CreateWindows();
  hl::Advance(1000);
  EXPECT_FALSE(login->PageFailed());
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 1);
}

// ---- app:// commands

class LoginCommandTest : public LoginWindowsTest {
 protected:
  void SetUp() override {
    LoginWindowsTest::SetUp();
    CreateWindowsPlaced();
    loadsBefore = fakeweb::LoadCount(kIndexUrl);
  }
  void Click(const std::string& href, bool inFrame = false) {
    fakeweb::ClickLink(*login->embdwb1(), href, inFrame);
    hl::Advance(1);  // the page's click arrives
  }
  // The page stayed: the command was cancelled.
  void ExpectStayedOnThePage(const std::string& href) {
    EXPECT_EQ(login->embdwb1()->LocationUrl(), kIndexUrl) << href;
    EXPECT_EQ(fakeweb::LoadCount(href), 0) << href;
    EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), loadsBefore) << href;
  }
  int loadsBefore = 0;
};

TEST_F(LoginCommandTest, MinimizeIsExactAndCaseSensitive) {
  for (const std::string href : {"app://MINIMIZE", "app://Minimize/", "app://whatever|x"}) {
    Click(href);
    EXPECT_EQ(GetWindowState(launcher->Handle()), WindowState::Normal) << href;
    ExpectStayedOnThePage(href);
  }
  for (const std::string href : {"app://minimize/", "APP://minimize"}) {
    ShowWindow(launcher->Handle(), ShowCmd::Restore);
    Click(href);
    EXPECT_EQ(GetWindowState(launcher->Handle()), WindowState::Minimized) << href;
    ExpectStayedOnThePage(href);
  }
  EXPECT_FALSE(application::Terminated());
}

TEST_F(LoginCommandTest, ExitGameHidesAndEndsTheProgram) {
  Click("app://Exitgame/");
  EXPECT_FALSE(application::Terminated());
  Click("app://exitgame/");
  EXPECT_TRUE(application::Terminated());
  EXPECT_FALSE(login->Visible());
  EXPECT_TRUE(hl::MessageBoxes().empty());  // no question from the page
}

// A command that a frame of another site may have started (it navigated the
// top page after the player clicked it) is cancelled and does nothing; the
// same address set by the page itself is acted on.
TEST_F(LoginCommandTest, CommandsAnotherSiteMayHaveStartedAreDropped) {
  for (const std::string href : {"app://exitgame/", "app://minimize/", "app://loadgame:rival|http://rival.test/"}) {
    fakeweb::NavigateTop(*login->embdwb1(), href, NavigationSource::OtherSite);
    hl::Advance(1);
    EXPECT_FALSE(application::Terminated()) << href;
    EXPECT_EQ(GetWindowState(launcher->Handle()), WindowState::Normal) << href;
    EXPECT_TRUE(login->Visible()) << href;
    EXPECT_EQ(game.shows, 0) << href;
    EXPECT_TRUE(game.tabs.empty()) << href;
    ExpectStayedOnThePage(href);
  }
  fakeweb::NavigateTop(*login->embdwb1(), "app://minimize/", NavigationSource::Page);
  hl::Advance(1);
  EXPECT_EQ(GetWindowState(launcher->Handle()), WindowState::Minimized);
  ExpectStayedOnThePage("app://minimize/");
}

TEST_F(LoginCommandTest, OtherAddressesProceed) {
  Serve("http://site.test/register", 50);
  Click("http://site.test/register");
  hl::Advance(100);
  EXPECT_EQ(fakeweb::LoadCount("http://site.test/register"), 1);
  EXPECT_TRUE(game.tabs.empty());
}

TEST_F(LoginCommandTest, LoadGameOpensALockedTabAndHidesTheWayIn) {
  struct Case {
    std::string href;
    std::string url;
    std::vector<std::pair<int, std::string>> locked;
  } cases[] = {
      {"app://LoadGame:player1|http://game.test/1", "http://game.test/1", {{0, "player1"}}},
      {"app://loadgame:%E6%B5%8B%E8%AF%95|http://game.test/2", "http://game.test/2", {{0, "测试"}}},
      {"app://xxLOADGAMEyy:a+b|http://game.test/3", "http://game.test/3", {{0, "a b"}}},
      {"app://loadgame:|http://game.test/4", "http://game.test/4", {}},  // no caption: unlocked
      {"app://loadgame:bad%zz|http://game.test/5", "http://game.test/5", {{0, "bad%zz"}}},
  };
  for (const auto& c : cases) {
    Fresh();
    CreateWindowsPlaced();
    Click(c.href);
    EXPECT_EQ(game.shows, 1) << c.href;
    EXPECT_EQ(game.tabs, std::vector<std::string>{c.url}) << c.href;
    EXPECT_EQ(game.lockedCaptions, c.locked) << c.href;
    EXPECT_FALSE(login->Visible()) << c.href;
    EXPECT_FALSE(launcher->Visible()) << c.href;
    EXPECT_FALSE(application::Terminated()) << c.href;
    EXPECT_EQ(login->embdwb1()->LocationUrl(), kIndexUrl) << c.href;
  }
}

TEST_F(LoginCommandTest, LoadGameOpensALockedTabInTheGameWindow) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser gameWindow;
  ASSERT_TRUE(gameWindow.Create());
  login->UseGameWindow(gameWindow);
  Click("app://LoadGame:%E6%B5%8B%E8%AF%95|http://game.test/1");
  EXPECT_TRUE(gameWindow.Visible());
  ASSERT_EQ(gameWindow.Browser->TabCount(), 1);
  EXPECT_EQ(gameWindow.Browser->ActiveIndex(), 0);
  const TStdEmBrowser* tab = gameWindow.Browser->GetTab(0);
  EXPECT_TRUE(tab->CaptionLocked);
  EXPECT_EQ(tab->Caption, "测试");
  EXPECT_FALSE(login->Visible());
  EXPECT_FALSE(launcher->Visible());
  EXPECT_EQ(fakeweb::LoadCount("http://game.test/1"), 0);  // not before the loop turns
  hl::Advance(1);
  EXPECT_EQ(fakeweb::LoadCount("http://game.test/1"), 1);
}

TEST_F(LoginCommandTest, GameTabPlaysAsTheAccountThatOpenedIt) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser gameWindow;
  ASSERT_TRUE(gameWindow.Create());
  login->UseGameWindow(gameWindow);
  fakeweb::SetPage(fakeweb::FakePage{"http://game.test/1"});
  fakeweb::SetCookie(*login->embdwb1(), "player=A");
  Click("app://LoadGame:A|http://game.test/1");
  hl::Advance(100);
  EXPECT_EQ(fakeweb::CookiesSentTo("http://game.test/1"), "player=A");
  // The login page logs in as C afterwards: the tab, reloaded, is still A.
  fakeweb::SetCookie(*login->embdwb1(), "player=C");
  gameWindow.Browser->GetTab(0)->Refresh();
  hl::Advance(100);
  EXPECT_EQ(fakeweb::LoadCount("http://game.test/1"), 2);
  EXPECT_EQ(fakeweb::CookiesSentTo("http://game.test/1"), "player=A");
}

// Out of sight behind the game window the login page rests (its process
// may go); when the last tab closes it loads again where it was and lies over
// the launcher once loaded, never as an empty window.
TEST_F(LoginCommandTest, TheLoginPageRestsWhileTheGameIsUpAndComesBackInPlace) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser gameWindow;
  ASSERT_TRUE(gameWindow.Create());
  gameWindow.LauncherWindow = launcher.get();
  gameWindow.LoginWindow = login.get();
  login->UseGameWindow(gameWindow);
  fakeweb::SetPage(fakeweb::FakePage{"http://game.test/1"});
  Click("app://LoadGame:|http://game.test/1");
  hl::Advance(100);
  Browser& page = *login->embdwb1();
  EXPECT_TRUE(page.PageResting());
  EXPECT_EQ(page.LocationUrl(), "");
  EXPECT_FALSE(login->PageLoaded());

  gameWindow.Browser->CloseTab(0);
  hl::Advance(1);
  ASSERT_EQ(gameWindow.Browser->TabCount(), 0);
  EXPECT_TRUE(launcher->Visible());
  EXPECT_TRUE(login->Visible());
  EXPECT_FALSE(page.PageResting());
  EXPECT_FALSE(login->IsPositioned());
  EXPECT_TRUE(IsWindowCloaked(login->Handle()));
  EXPECT_FALSE(LoginShownInPlace());
  hl::Advance(100);
  EXPECT_EQ(fakeweb::LoadCount(kIndexUrl), 2);
  EXPECT_EQ(page.LocationUrl(), kIndexUrl);
  EXPECT_TRUE(login->IsPositioned());
  EXPECT_TRUE(LoginShownInPlace());
}

// A page that is on screen is never let go (a game that opened while the
// login window stayed, or a hand-off received with the launcher up).
TEST_F(LoginCommandTest, AVisibleLoginPageDoesNotRest) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser gameWindow;
  ASSERT_TRUE(gameWindow.Create());
  login->UseGameWindow(gameWindow);
  ASSERT_NE(login->GameWindow.AddTab("http://game.test/2", {}), -1);
  hl::Advance(100);
  EXPECT_TRUE(login->Visible());
  EXPECT_FALSE(login->embdwb1()->PageResting());
  EXPECT_EQ(login->embdwb1()->LocationUrl(), kIndexUrl);
}

TEST_F(LoginCommandTest, LoadGameFromAFrameAndIntoAVisibleGameWindow) {
  game.visible = true;
  fakeweb::FakePage page;
  page.url = kIndexUrl;
  page.frames = {"http://site.test/frame"};
  fakeweb::SetPage(page);
  Serve("http://site.test/frame", 20);
  login->embdwb1()->Navigate(kIndexUrl);
  hl::Advance(200);
  Click("app://loadgame:p2|http://game.test/9", true);
  EXPECT_EQ(game.shows, 0);  // already visible
  EXPECT_EQ(game.tabs, std::vector<std::string>{"http://game.test/9"});
}

TEST_F(LoginCommandTest, LoadGameWithoutAnAddressShowsTheGameWindowOnly) {
  Click("app://loadgame:player1");
  EXPECT_EQ(game.shows, 1);
  EXPECT_TRUE(game.tabs.empty());
  EXPECT_TRUE(login->Visible());
  EXPECT_TRUE(launcher->Visible());
}

TEST_F(LoginCommandTest, FailedTabIsNotLockedButTheWayInStillHides) {
  game.addTabResult = -1;
  Click("app://loadgame:player1|http://game.test/1");
  EXPECT_EQ(game.tabs.size(), 1u);
  EXPECT_TRUE(game.lockedCaptions.empty());
  EXPECT_FALSE(login->Visible());
  EXPECT_FALSE(launcher->Visible());
}

// The login page's cookies take a while to come: the game opens when they
// do, once, with the cookies of the click, whatever the page does meanwhile.
TEST_F(LoginCommandTest, SlowSessionExportOpensOneGameWithTheCookiesOfTheClick) {
  fakeweb::SetSessionExportMs(300);
  fakeweb::SetCookie(*login->embdwb1(), "player=A");
  Click("app://loadgame:A|http://game.test/1");
  EXPECT_TRUE(game.tabs.empty());
  EXPECT_TRUE(login->Visible());
  // A second click and a new login while the first waits.
  Click("app://loadgame:B|http://game.test/2");
  fakeweb::SetCookie(*login->embdwb1(), "player=C");
  fakeweb::NavigateTop(*login->embdwb1(), kLoginUrl);
  hl::Advance(400);
  ASSERT_EQ(game.tabs, std::vector<std::string>{"http://game.test/1"});
  EXPECT_EQ(game.sessions[0], (BrowserSession{{{"127.0.0.1", "/", "player", "A"}}}));
  EXPECT_EQ(game.lockedCaptions, (std::vector<std::pair<int, std::string>>{{0, "A"}}));
  EXPECT_FALSE(login->Visible());
  EXPECT_FALSE(launcher->Visible());
  hl::Advance(1000);
  EXPECT_EQ(game.tabs.size(), 1u);
  // Once the game is open, the next click opens the next game.
  Click("app://loadgame:C|http://game.test/3");
  hl::Advance(400);
  EXPECT_EQ(game.tabs, (std::vector<std::string>{"http://game.test/1", "http://game.test/3"}));
  EXPECT_EQ(game.sessions[1], (BrowserSession{{{"127.0.0.1", "/", "player", "C"}}}));
}

// What happens to the way in while the cookies are on their way decides
// whether the game still opens.
TEST_F(LoginCommandTest, WayInChangingWhileTheExportWaits) {
  struct Case {
    std::string name;
    std::function<void()> meanwhile;
    size_t tabs;
  } cases[] = {
      {"page closes itself", [this] { fakeweb::CloseWindow(*login->embdwb1()); }, 1},
      {"page reloads", [this] { login->embdwb1()->Navigate(kIndexUrl); }, 1},
      {"player exits", [this] { Click("app://exitgame/"); }, 0},
      {"login window destroyed",
       [this] {
         launcher->SetLoginWindow(nullptr);
         login.reset();
       },
       0},
  };
  for (const Case& c : cases) {
    Fresh();
    CreateWindowsPlaced();
    fakeweb::SetSessionExportMs(300);
    Click("app://loadgame:p|http://game.test/1");
    c.meanwhile();
    hl::Advance(100);
    EXPECT_TRUE(game.tabs.empty()) << c.name;
    hl::Advance(400);
    EXPECT_EQ(game.tabs.size(), c.tabs) << c.name;
  }
}

// ---- hand-off

class LoginHandOffTest : public LoginCommandTest {
 protected:
  struct Received {
    WParam w = 0;
    uint64_t tag = 0;
    std::vector<uint8_t> bytes;
  };

  // Another game window standing in for the instance that started us.
  Hwnd CreateReceiver(LResult answer) {
    CreateParams p;
    p.className = "TFFrmBrowser";
    p.bounds = RectOfSize(0, 0, 100, 100);
    p.proc = [this, answer](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      if (msg != wm::CopyData) return DefWindowProc(h, msg, w, l);
      const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
      const auto* data = static_cast<const uint8_t*>(cds->lpData);
      received.push_back({w, cds->dwData, std::vector<uint8_t>(data, data + cds->cbData)});
      return answer;
    };
    return CreateWindow(p);
  }
  std::vector<Received> received;
};

TEST_F(LoginHandOffTest, AnswerOneEndsThisInstance) {
  const Hwnd receiver = CreateReceiver(1);
  app::AppGlobals().FromHandleValue = receiver;
  fakeweb::SetCookie(*login->embdwb1(), "player=B");
  Click("app://LoadGame:%E6%B5%8B%E8%AF%95|http://game.test/1?s=2");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].w, 2050u);
  EXPECT_EQ(received[0].tag, static_cast<uint64_t>(receiver) + 1);
  // The login page's cookies go with the address: the tab plays as this account.
  const std::string session = BrowserSession{{{"127.0.0.1", "/", "player", "B"}}}.Encode();
  const std::u16string text = u"LockCaption=\u6D4B\u8BD5|DestUrl=http://game.test/1?s=2|Session=" +
                             std::u16string(session.begin(), session.end());
  std::vector<uint8_t> expected(2 * (text.size() + 1), 0);
  std::memcpy(expected.data(), text.data(), 2 * text.size());
  EXPECT_EQ(received[0].bytes, expected);
  EXPECT_TRUE(application::Terminated());
  EXPECT_TRUE(game.tabs.empty());
}

TEST_F(LoginHandOffTest, AnyOtherAnswerOrADeadWindowOpensTheGameHere) {
  for (LResult answer : {0, 2}) {
    Fresh();
    CreateWindowsPlaced();
    received.clear();
    app::AppGlobals().FromHandleValue = CreateReceiver(answer);
    Click("app://loadgame:p|http://game.test/1");
    EXPECT_EQ(received.size(), 1u) << answer;
    EXPECT_FALSE(application::Terminated()) << answer;
    EXPECT_EQ(game.tabs, std::vector<std::string>{"http://game.test/1"}) << answer;
  }

  Fresh();
  CreateWindowsPlaced();
  received.clear();
  const Hwnd gone = CreateReceiver(1);
  DestroyWindow(gone);
  app::AppGlobals().FromHandleValue = gone;
  Click("app://loadgame:p|http://game.test/1");
  EXPECT_TRUE(received.empty());
  EXPECT_FALSE(application::Terminated());
  EXPECT_EQ(game.tabs, std::vector<std::string>{"http://game.test/1"});
}

TEST_F(LoginHandOffTest, MalformedCaptionIsHandedOverAsWritten) {
  app::AppGlobals().FromHandleValue = CreateReceiver(1);
  Click("app://loadgame:bad%zz|http://game.test/1");
  ASSERT_EQ(received.size(), 1u);
  const std::string session = BrowserSession{}.Encode();
  const std::u16string text =
      u"LockCaption=bad%zz|DestUrl=http://game.test/1|Session=" + std::u16string(session.begin(), session.end());
  std::u16string got(received[0].bytes.size() / 2, u'x');
  std::memcpy(got.data(), received[0].bytes.data(), received[0].bytes.size());
  EXPECT_EQ(got, text + u'\0');
  EXPECT_TRUE(application::Terminated());
}

TEST_F(LoginHandOffTest, ReceiverWhoseTabDidNotOpenLeavesTheGameHere) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser receiver;
  ASSERT_TRUE(receiver.Create());
  receiver.Browser->OnTabActivate = [](TstdBrowser*, int32_t) { throw std::runtime_error("no tab"); };
  app::AppGlobals().FromHandleValue = receiver.Handle();
  Click("app://loadgame:p|http://game.test/1");
  EXPECT_FALSE(application::Terminated());
  EXPECT_EQ(game.tabs, std::vector<std::string>{"http://game.test/1"});
}

// A game window in another process that answers hand-offs until descriptor 3
// closes; its window handle goes out on descriptor 4. Exit code: the number
// of tabs it opened.
int HandOffReceiver(const std::vector<std::string>&) {
  InitOptions options;
  options.backend = "headless";
  if (!Initialize(options)) return 20;
  int tabs = 0;
  {
    TFFrmBrowser receiver;
    if (!receiver.Create()) return 21;
    const Hwnd h = receiver.Handle();
    if (write(4, &h, sizeof h) != static_cast<ssize_t>(sizeof h)) return 22;
    bool released = false;
    // After the release, a little longer: a request that was waiting for us
    // gets its chance to be (wrongly) carried out.
    for (int afterRelease = 0; afterRelease < 10;) {
      pollfd fds[2] = {{3, POLLIN, 0}, {detail::IncomingSendFd(), POLLIN, 0}};
      ::poll(fds, 2, 50);
      hl::Flush();
      if (fds[0].revents) released = true;
      if (released) ++afterRelease;
    }
    tabs = receiver.Browser->TabCount();
  }
  Shutdown();
  return tabs;
}
const bool kHandOffReceiver = testchild::Register("login-handoff-receiver", HandOffReceiver);

// The instance that started us is stopped (SIGSTOP): the hand-off gives up at
// its time limit and the game opens here; the stopped instance, once it runs
// again, does not open the game a second time.
TEST_F(LoginHandOffTest, StoppedReceiverLeavesTheGameHereAfterTheLimit) {
  char tmpl[] = "/tmp/cv-handoff-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  // The windows as start-up makes them: in a registered instance (and they
  // go while it is).
  Fresh();
  ASSERT_TRUE(detail::RegisterInstance());
  CreateWindowsPlaced();
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
  {
    testchild::Child child("login-handoff-receiver", {}, {toChild[0], fromChild[1]});
    close(toChild[0]);
    close(fromChild[1]);
    ASSERT_TRUE(child.Started());
    Hwnd receiver = 0;
    ASSERT_EQ(read(fromChild[0], &receiver, sizeof receiver), static_cast<ssize_t>(sizeof receiver));
    ASSERT_GT(receiver, 0);
    ASSERT_EQ(::kill(child.Pid(), SIGSTOP), 0);

    app::AppGlobals().FromHandleValue = receiver;
    const auto start = std::chrono::steady_clock::now();
    Click("app://loadgame:p|http://game.test/1");
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(application::Terminated());
    EXPECT_EQ(game.tabs, std::vector<std::string>{"http://game.test/1"});
    EXPECT_FALSE(login->Visible());
    // It did wait for the receiver (a window that is not there fails at once)
    // and gave up at the limit rather than never.
    EXPECT_GE(waited, static_cast<long>(kHandOffTimeoutMs) - 50);
    EXPECT_LT(waited, static_cast<long>(kHandOffTimeoutMs) + 5000);

    ASSERT_EQ(::kill(child.Pid(), SIGCONT), 0);
    close(toChild[1]);
    EXPECT_EQ(child.Wait(20000), std::optional<int>(0)) << "tabs the receiver opened late";
    close(fromChild[0]);
  }
  Fresh();
  detail::UnregisterInstance();
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(dir);
}

TEST_F(LoginCommandTest, LoadGameBringsBackAMinimisedGameWindowAsItWas) {
  striptest::ScopedCacheHome cacheHome;
  TFFrmBrowser gameWindow;
  ASSERT_TRUE(gameWindow.Create());
  login->UseGameWindow(gameWindow);
  const Hwnd h = gameWindow.Handle();
  gameWindow.Show();
  ShowWindow(h, ShowCmd::Maximize);
  ShowWindow(h, ShowCmd::Minimize);
  SetForegroundWindow(launcher->Handle());
  Click("app://loadgame:p|http://game.test/1");
  EXPECT_EQ(GetWindowState(h), WindowState::Maximized);
  EXPECT_EQ(GetWindowRect(h), GetWorkArea());
  EXPECT_EQ(GetForegroundWindow(), h);
  EXPECT_EQ(gameWindow.Browser->TabCount(), 1);
}

}  // namespace
