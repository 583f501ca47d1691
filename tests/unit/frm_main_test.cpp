// The launcher: hot spots and their edges, links, dragging, the cursor, the
// minimise and close spots, the extra-instance start and the login window
// following the picture.
#include <algorithm>
#include <vector>

#include "app/skin.h"
#include "login_fixture.h"
#include "platform/backing_store.h"
#include "platform/core/core.h"
#include "platform/pointer.h"

using namespace platform;
namespace hl = platform::headless;

namespace {

// Checks the launcher window through the headless platform. HotSpotAt maps a client point to a
// code: -1 is minimise, -2 is close, 1 to 5 are the links and 0 is everywhere else, and it is
// tested on its own. The other tests first create the launcher and login windows with
// CreateWindows or CreateWindowsPlaced. They then drive them with simulated mouse input, window
// moves and timer advances, and read back the backing store, the shell opens, the message boxes
// and the window state.
TEST(LauncherHotSpots, EdgesAndCodes) {
  // Each case sits on a spot's edge or one pixel past it, and edges count as inside. Close covers
  // x 1045 to 1070, so 1071 gives 0, and both corner spots end at y 125, so y 126 gives 0. The
  // link band runs from y 145 to 180, which 144 and 181 just miss.
  struct Case {
    int32_t x, y;
    int code;
  } cases[] = {
      {1020, 102, -1}, {1042, 125, -1},  // minimise, both inner corners
      {1043, 102, 0},                    // the gap between minimise and close
      {1045, 125, -2}, {1070, 102, -2}, {1071, 102, 0}, {1045, 126, 0},
      {460, 145, 1},   {555, 180, 1},    {556, 160, 0},   // between links 1 and 2
      {573, 160, 2},   {686, 145, 3},    {799, 145, 4},   {1007, 180, 5}, {1008, 160, 0},
      {460, 144, 0},   {460, 181, 0},    {0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TFFrmMain::HotSpotAt(c.x, c.y), c.code) << c.x << "," << c.y;
}

using LauncherTest = LoginWindowsTest;

TEST_F(LauncherTest, IsTheCentredLayeredMainWindowWithThePicture) {
  CreateWindows();
  const Hwnd h = launcher->Handle();
  EXPECT_EQ(GetClassName(h), "TFFrmMain");
  EXPECT_EQ(GetWindowText(h), "Corvane微端");
  EXPECT_EQ(GetWindowRect(h), RectOfSize(kLeft, kTop, 1113, 606));
  EXPECT_TRUE(GetStyle(h) & style::Layered);
  EXPECT_EQ(application::MainForm(), launcher.get());

  // The picture's soft edges stay translucent: the store holds "bg" as is.
  auto bg = app::LoadSkinImage("bg");
  ASSERT_TRUE(bg);
  const PixelView store = GetBackingStore(h);
  ASSERT_EQ(store.width, 1113);
  for (TPoint p : {TPoint{0, 0}, TPoint{3, 300}, TPoint{556, 303}}) {
    // Stride is in bytes, so stride / 4 is the row length in 32-bit pixels. Only the top byte,
    // alpha, is compared, because premultiplying leaves alpha unchanged while the colour bytes may
    // differ from the picture's plain ones.
    const uint32_t stored = store.pixels[p.Y * (store.stride / 4) + p.X];
    EXPECT_EQ(stored >> 24, bg->GetPixel(p.X, p.Y) >> 24) << p.X << "," << p.Y;
  }
  // Creating the windows runs exactly one version check and loads the statistics page once.
  EXPECT_EQ(versionChecks, 1);
  EXPECT_EQ(fakeweb::LoadCount(StatsUrl()), 1);
}

// Hidden behind a game, the launcher keeps no picture; shown again (the last
// game tab closed) it has its whole picture back before it is on the screen.
TEST_F(LauncherTest, HiddenLetsItsPictureGoAndShowsItWholeAgain) {
  CreateWindowsPlaced();
  const Hwnd h = launcher->Handle();
  const PixelView before = GetBackingStore(h);
  ASSERT_FALSE(before.empty());
  // The pixels are copied now because hiding drops the store; height * stride / 4 covers every
  // row, padding included.
  const std::vector<uint32_t> picture(before.pixels, before.pixels + before.height * (before.stride / 4));

  login->Hide();
  launcher->Hide();
  EXPECT_TRUE(detail::BackingStoreIfMade(h).empty());
  hl::Flush();
  EXPECT_TRUE(detail::BackingStoreIfMade(h).empty());

  launcher->Show();
  // This is read straight after Show with no flush, so the store must already exist and hold the
  // same pixels it had before hiding.
  const PixelView after = detail::BackingStoreIfMade(h);
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), after.pixels)) << "not the picture it had";
}

TEST_F(LauncherTest, StatisticsBrowserLiesOutsideThePicture) {
  CreateWindows();
  Browser* stats = launcher->embdwb1();
  ASSERT_TRUE(stats);
  // Left 40, top -56, width 89 and height 41 put the bottom at -15, so the whole browser sits
  // above the client area.
  EXPECT_EQ(stats->Bounds(), RectOfSize(40, -56, 89, 41));
  EXPECT_FALSE(stats->NewWindowShortcutEnabled());
}

TEST_F(LauncherTest, LinksOpenTheirPagesOnRelease) {
  CreateWindows();
  const std::string site = app::SiteBaseUrl();
  struct Case {
    int32_t x, y;
    std::string target;
  } cases[] = {
      {460, 145, site + "/qtbx/"},
      {573, 160, site + "/pay.php?gamecode=qtbx"},
      {700, 170, site + "/bbs.php?game=qtbx"},
      {800, 150, std::string("tencent://message/?uin=") + CORVANE_MESSENGER_UIN + "&Site=" +
                     CORVANE_MESSENGER_SITE + "&Menu=yes"},
      {1007, 180, site + "/qtbx/ziliao/"},
  };
  // Clicks are in screen coordinates, the window origin plus the client point. Each click must add
  // exactly one shell open, and its target must be that link's address.
  for (const auto& c : cases) {
    const size_t before = hl::ShellOpens().size();
    hl::Click(hl::Button::Left, kLeft + c.x, kTop + c.y);
    ASSERT_EQ(hl::ShellOpens().size(), before + 1) << c.target;
    EXPECT_EQ(hl::ShellOpens().back(), c.target);
  }
  // The release decides, whatever button it is.
  hl::Click(hl::Button::Right, kLeft + 573, kTop + 160);
  EXPECT_EQ(hl::ShellOpens().back(), site + "/pay.php?gamecode=qtbx");
}

TEST_F(LauncherTest, PressOutsideTheSpotsDragsTheWindow) {
  CreateWindows();
  struct Seen {
    uint32_t msg;
    WParam w;
  };
  std::vector<Seen> seen;
  const Hwnd h = launcher->Handle();
  WindowProc previous = GetWindowProc(h);
  SetWindowProc(h, [&](Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    if (msg == wm::SysCommand || msg == wm::LButtonUp) seen.push_back({msg, w});
    return CallWindowProc(previous, hwnd, msg, w, l);
  });

  hl::MouseDown(hl::Button::Left, kLeft + 556, kTop + 160);  // between two links
  hl::Flush();
  // A press on a point with code 0 (x 556 is the gap between links 1 and 2) yields a
  // left-button-up first and then the drag-move system command, in that order.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, wm::LButtonUp);
  EXPECT_EQ(seen[1].msg, wm::SysCommand);
  EXPECT_EQ(seen[1].w, syscmd::DragMove);
  hl::MouseUp(hl::Button::Left, kLeft + 556, kTop + 160);
  EXPECT_TRUE(hl::ShellOpens().empty());

  seen.clear();
  hl::MouseDown(hl::Button::Right, kLeft + 573, kTop + 160);  // on a link: no drag
  hl::Flush();
  EXPECT_TRUE(seen.empty());
  // The hook captures seen by reference, so the old procedure goes back before seen leaves scope.
  SetWindowProc(h, previous);
}

TEST_F(LauncherTest, HandCursorOverTheSpotsOnly) {
  CreateWindows();
  const Hwnd h = launcher->Handle();
  // Point 1030, 110 is inside the minimise spot and 1043 is the one-column gap before close, so
  // the arrow returns there; 850, 160 lies within the link band.
  hl::MouseMove(kLeft + 1030, kTop + 110);
  EXPECT_EQ(GetWindowCursor(h), Cursor::Hand);
  hl::MouseMove(kLeft + 1043, kTop + 110);
  EXPECT_EQ(GetWindowCursor(h), Cursor::Arrow);
  hl::MouseMove(kLeft + 850, kTop + 160);
  EXPECT_EQ(GetWindowCursor(h), Cursor::Hand);
}

TEST_F(LauncherTest, MinimiseSpotTakesTheLoginWindowAlong) {
  CreateWindowsPlaced();
  hl::Click(hl::Button::Left, kLeft + 1020, kTop + 102);
  EXPECT_EQ(GetWindowState(launcher->Handle()), WindowState::Minimized);
  EXPECT_FALSE(IsWindowVisible(login->Handle()));
}

TEST_F(LauncherTest, CloseSpotAsksFirst) {
  CreateWindowsPlaced();
  // Each answer is queued before its click and is taken by the next message box: Cancel for the
  // first close attempt and Ok for the second.
  hl::QueueMessageBoxAnswer(idresult::Cancel);
  hl::Click(hl::Button::Left, kLeft + 1045, kTop + 125);
  ASSERT_EQ(hl::MessageBoxes().size(), 1u);
  const auto box = hl::MessageBoxes()[0];
  EXPECT_EQ(box.text, "此操作将退出游戏，是否继续？");
  EXPECT_EQ(box.caption, "系统提示");
  EXPECT_EQ(box.flags, mb::OkCancel | mb::IconInformation);
  EXPECT_EQ(box.owner, login->Handle());
  // Cancel leaves everything as it was.
  EXPECT_FALSE(application::Terminated());
  EXPECT_TRUE(launcher->Visible());
  EXPECT_TRUE(login->Visible());

  hl::QueueMessageBoxAnswer(idresult::Ok);
  hl::Click(hl::Button::Left, kLeft + 1045, kTop + 125);
  EXPECT_TRUE(application::Terminated());
}

TEST_F(LauncherTest, ExtraInstanceParameters) {
  // The argument is a |Key=Value| list. Key names match in any case, but the NewAccount value must
  // match exactly. A FromHandle that is missing or not a whole number, such as 12ab, gives 0.
  // Without the mode, FromHandleValue stays -1 and the plain index address is used instead of the
  // login address with bCookie=No.
  struct Case {
    std::vector<std::string> args;
    int32_t fromHandle;
    std::string indexUrl;
  } cases[] = {
      {{"corvane", "|Type=NewAccount|FromHandle=0|"}, 0, std::string(kLoginUrl) + "&bCookie=No"},
      {{"corvane", "|type=NewAccount|fromhandle=987|"}, 987, std::string(kLoginUrl) + "&bCookie=No"},
      {{"corvane", "|Type=NewAccount|FromHandle=12ab|"}, 0, std::string(kLoginUrl) + "&bCookie=No"},
      {{"corvane", "|Type=NewAccount|"}, 0, std::string(kLoginUrl) + "&bCookie=No"},
      {{"corvane", "|Type=newaccount|FromHandle=5|"}, -1, kIndexUrl},  // the mode's name is exact
  };
  for (const auto& c : cases) {
    Fresh();
    SetCommandLine(c.args);
    // The count is taken first because earlier cases load the same address.
    const int loadsBefore = fakeweb::LoadCount(c.indexUrl);
    CreateWindows();
    EXPECT_EQ(app::AppGlobals().FromHandleValue, c.fromHandle) << c.args[1];
    EXPECT_EQ(app::AppGlobals().IndexUrl, c.indexUrl) << c.args[1];
    // The login window, created next, loads the address the launcher chose.
    EXPECT_EQ(fakeweb::LoadCount(c.indexUrl), loadsBefore + 1) << c.args[1];
  }
}

TEST_F(LauncherTest, LoginWindowFollowsTheMovedLauncher) {
  CreateWindows();
  // Still cloaked, it follows the launcher as well.
  MoveWindow(launcher->Handle(), 10, 20, 1113, 606);
  EXPECT_TRUE(IsWindowCloaked(login->Handle()));
  // The login window keeps an offset of 435, 198 from the launcher's origin and a size of 595 by
  // 370, so a launcher moved to 10, 20 puts it at 445, 218.
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(10 + 435, 20 + 198, 595, 370));

  hl::Advance(1000);
  ASSERT_TRUE(login->IsPositioned());
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(10 + 435, 20 + 198, 595, 370));
  MoveWindow(launcher->Handle(), 200, 90, 1113, 606);
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(200 + 435, 90 + 198, 595, 370));

  // A hidden login window (the game is open) stays where it is.
  login->Hide();
  MoveWindow(launcher->Handle(), 0, 0, 1113, 606);
  // It keeps its last place, 635, 288, while hidden.
  EXPECT_EQ(GetWindowRect(login->Handle()), RectOfSize(200 + 435, 90 + 198, 595, 370));
}

}  // namespace
