// The game window as a window: how it is built, its size rules, edges, drag
// rule, caption buttons, frame, close question and full-screen mode.
#include <cmath>

#include "app/skin.h"
#include "platform/core/core.h"
#include "gamewin_fixture.h"
#include "platform/graphics.h"
#include "ui_fixture.h"

namespace gfx = platform::gfx;
using platform::WindowState;
namespace hl = platform::headless;

namespace {

// Compares two images pixel by pixel and stops at the first difference. The size check comes
// first, so the loops never read a pixel that lies outside the smaller image.
bool SamePixels(const gfx::Image& a, const gfx::Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

// Collects the element names in the container's index order, so the test below checks the order of
// the elements as well as which ones there are.
std::vector<std::string> ElementNames(const TstdUIContainer& c) {
  std::vector<std::string> names;
  for (size_t i = 0; i < c.ElementCount(); ++i) names.push_back(c.ElementAtIndex(i)->GetName());
  return names;
}

}  // namespace

// Before it is shown, the window is maximised over the work area, which is 1366 x 728 here: the
// 768-pixel screen minus a 40-pixel panel, as the full-screen tests' 1366 x 768 bounds show.
TEST_F(GameWindowTest, IsCreatedHiddenAndMaximisedOnTheWorkAreaWithItsTitleBar) {
  EXPECT_EQ(platform::GetClassName(G()), "TFFrmBrowser");
  EXPECT_EQ(platform::GetWindowText(G()), "Corvane微端");
  EXPECT_EQ(platform::GetOwner(G()), 0);
  EXPECT_FALSE(game->Visible());
  EXPECT_EQ(State(), WindowState::Maximized);
  EXPECT_EQ(Bounds(), (TRect{0, 0, 1366, 728}));
  EXPECT_EQ(ElementNames(*game->UIcontainer),
            (std::vector<std::string>{"img_Frmback", "img_Frmline", "Btn_FrmClose", "Btn_Frmrestore", "Btn_Frmmin",
                                      "img_icon", "BrowserGraphics", "GraphicsToolBar1"}));
  EXPECT_EQ(game->UIcontainer->GetBackColor(), 0xFFFFFFFFu);
  EXPECT_EQ(game->img_icon->GetBoundsRect(), (TRect{5, 4, 29, 28}));
  EXPECT_EQ(game->img_Frmline->GetBoundsRect(), (TRect{0, 28, 1366, 29}));

  // The toolbar: five items, and its surface exactly as wide as they are.
  std::vector<std::string> items;
  // Item 1, tb_fullscreen, is the item the full-screen tests click through GetItemScreenRect(1).
  for (int32_t i = 0; i < game->ToolBar1->ItemCount(); ++i) items.push_back(game->ToolBar1->GetItem(i).Name);
  EXPECT_EQ(items, (std::vector<std::string>{"tb_addaccount", "tb_fullscreen", "tb_voice", "tb_minimize", "tb_tool"}));
  EXPECT_EQ(game->ToolBar1->GetItem(0).Flags, 7);
  EXPECT_EQ(game->ToolBar1->GetItem(4).Flags, 11);
  EXPECT_GT(game->ToolBar1->ContentWidth(), 0);
  // The toolbar's drawing surface takes the toolbar's content width, so FirstHiddenIndex reports
  // -1 when no item is cut off.
  EXPECT_EQ(game->GraphicsToolBar1->GetWidth(), game->ToolBar1->ContentWidth());
  EXPECT_EQ(game->ToolBar1->FirstHiddenIndex(), -1) << "every item fits";

  ASSERT_TRUE(game->N6);
  EXPECT_EQ(game->N6->Caption, "版本号：V1.00");
  EXPECT_EQ(game->pmNotify.Count(), 7u);
}

TEST_F(GameWindowTest, RestoreSizeOnA1366By768ScreenIsRaisedToTheMinimum) {
  ShowGame();
  platform::ShowWindow(G(), platform::ShowCmd::Restore);
  // 62 % of the screen is 847 x 476, centred at (260, 146); the limit makes it 850 x 560.
  EXPECT_EQ(State(), WindowState::Normal);
  EXPECT_EQ(Bounds(), RectOfSize(260, 146, 850, 560));
}

// Each case sets new bounds on a 900 x 600 normal window. A width over 1366 or a height over 728
// does not shrink the window; it snaps it to the whole work area. The 100 x 900 case shows that
// the height rule wins even when the width is below the minimum. A size just under the 850 x 560
// minimum is raised to it and keeps its origin.
TEST_F(GameWindowTest, PositionRuleClampsToTheWorkAreaAndTheMinimum) {
  ShowNormalAt(RectOfSize(10, 20, 900, 600));
  struct Case {
    TRect proposed, expected;
  } cases[] = {
      {RectOfSize(10, 20, 1000, 700), RectOfSize(10, 20, 1000, 700)},
      {RectOfSize(10, 20, 1367, 600), RectOfSize(0, 0, 1366, 728)},  // wider than the work area
      {RectOfSize(10, 20, 900, 729), RectOfSize(0, 0, 1366, 728)},   // taller
      {RectOfSize(30, 40, 849, 559), RectOfSize(30, 40, 850, 560)},
      {RectOfSize(30, 40, 100, 900), RectOfSize(0, 0, 1366, 728)},
  };
  for (const auto& c : cases) {
    platform::SetWindowBounds(G(), c.proposed);
    EXPECT_EQ(Bounds(), c.expected) << c.proposed.Width() << "x" << c.proposed.Height();
  }
}

TEST_F(GameWindowTest, SizeChangeLaysOutTheTitleBar) {
  // For a 1000-wide window, the attach rect is inset by the 1-pixel frame (1..999), and the title
  // bar is 32 high.
  ShowNormalAt(RectOfSize(0, 0, 1000, 700));
  auto& c = *game->UIcontainer;
  EXPECT_EQ(c.GetAttachRect(), (TRect{1, 1, 999, 32}));
  EXPECT_EQ(game->img_Frmback->GetBoundsRect(), (TRect{0, 0, 999, 32}));
  // The caption buttons are laid out from the right: close, then restore, then minimise. The
  // toolbar follows with a 6-pixel gap. BrowserGraphics fills the space from x 35 to 6 pixels
  // before the toolbar.
  const int32_t closeW = game->Btn_FrmClose->GetWidth();
  EXPECT_EQ(game->Btn_FrmClose->GetLeft(), 1000 - closeW);
  EXPECT_EQ(game->Btn_Frmrestore->GetLeft(), 1000 - closeW - game->Btn_Frmrestore->GetWidth());
  EXPECT_EQ(game->Btn_Frmmin->GetLeft(), game->Btn_Frmrestore->GetLeft() - game->Btn_Frmmin->GetWidth());
  EXPECT_EQ(game->GraphicsToolBar1->GetLeft(), game->Btn_Frmmin->GetLeft() - game->GraphicsToolBar1->GetWidth() - 6);
  EXPECT_EQ(game->GraphicsToolBar1->GetTop(), 2);
  EXPECT_EQ(game->BrowserGraphics->GetBoundsRect(),
            (TRect{35, 0, game->GraphicsToolBar1->GetLeft() - 6, 32}));
  // The image's width must follow the new width of BrowserGraphics, so a resize has to make a new
  // bitmap rather than keep the old one.
  EXPECT_EQ(game->BrowserGraphics->GetImage()->Width(), game->BrowserGraphics->GetWidth()) << "a new bitmap";
}

// The window is 900 x 600 at (100, 50), and hit points are given relative to its corner. Offsets 0
// to 4 from an edge are that edge. A point within 5 pixels of two edges is a corner. So (894, 4)
// is Top, because 894 < 895, while (897, 597) is BottomRight, and (894, 594) is Client.
TEST_F(GameWindowTest, EdgesSizeANormalWindowOnly) {
  ShowNormalAt(RectOfSize(100, 50, 900, 600));
  auto hit = [&](int32_t x, int32_t y) {
    return platform::SendMessage(G(), wm::NcHitTest, 0, platform::MakePointParam(100 + x, 50 + y));
  };
  struct Case {
    int32_t x, y;
    int64_t expected;
  } cases[] = {
      {0, 0, hittest::TopLeft},       {4, 4, hittest::TopLeft},        {897, 597, hittest::BottomRight},
      {899, 0, hittest::TopRight},    {0, 599, hittest::BottomLeft},   {5, 0, hittest::Top},
      {894, 4, hittest::Top},         {0, 5, hittest::Left},           {899, 300, hittest::Right},
      {450, 595, hittest::Bottom},    {5, 5, hittest::Client},         {450, 300, hittest::Client},
      {894, 594, hittest::Client},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(c.x, c.y), c.expected) << c.x << "," << c.y;

  // Maximised, even the corner pixels report Client, so a maximised window cannot be sized from
  // its edges.
  platform::ShowWindow(G(), platform::ShowCmd::Maximize);
  const TRect m = Bounds();
  EXPECT_EQ(platform::SendMessage(G(), wm::NcHitTest, 0, platform::MakePointParam(m.Right - 3, m.Bottom - 3)),
            hittest::Client);
  EXPECT_EQ(platform::SendMessage(G(), wm::NcHitTest, 0, platform::MakePointParam(m.Left, m.Top)), hittest::Client);

  platform::ShowWindow(G(), platform::ShowCmd::Restore);
  // In full screen the window covers the 1366 x 768 screen, so (1363, 765) lies 3 pixels from its
  // bottom-right corner and still counts as Client.
  game->SetFullScreen(true);
  EXPECT_EQ(platform::SendMessage(G(), wm::NcHitTest, 0, platform::MakePointParam(1363, 765)), hittest::Client);
  EXPECT_EQ(platform::SendMessage(G(), wm::NcHitTest, 0, platform::MakePointParam(0, 0)), hittest::Client);
}

TEST_F(GameWindowTest, PressOnTheTitleBarBackgroundMovesTheWindowByTheRule) {
  struct Case {
    bool maximised;
    uint32_t osMajor;
    int expectedDrags;
  } cases[] = {{false, 5, 1}, {false, 10, 1}, {true, 6, 1}, {true, 10, 1}, {true, 5, 0}};
  ShowGame();
  WatchDrags();
  for (const auto& c : cases) {
    // The version is read from the shared app globals, so each case sets it before pressing.
    app::AppGlobals().OSVersion.majorVersion = c.osMajor;
    if (c.maximised)
      platform::ShowWindow(G(), platform::ShowCmd::Maximize);
    else
      platform::ShowWindow(G(), platform::ShowCmd::Restore);
    drags = 0;
    hl::Advance(1000);  // not a double click of the last press
    // Between the icon and the tab strip only the background is hit.
    const TPoint p = OnBar(31, 10);
    hl::MouseDown(hl::Button::Right, p.X, p.Y);
    hl::MouseUp(hl::Button::Right, p.X, p.Y);
    EXPECT_EQ(drags, c.expectedDrags) << "maximised " << c.maximised << ", OS " << c.osMajor;
  }
  // Elsewhere on the title bar (the icon) nothing moves.
  drags = 0;
  hl::Advance(1000);
  // x 10 is inside the icon (5..29), so this press lands on an element and not on the background.
  const TPoint icon = OnBar(10, 10);
  hl::Click(hl::Button::Left, icon.X, icon.Y);
  EXPECT_EQ(drags, 0);
}

TEST_F(GameWindowTest, CaptionButtonsChangeTheStateAndTheMiddleImageFollows) {
  ShowGame();
  // Clicks the centre of an element that has bar coordinates. The move comes first so the button
  // sees the pointer over it before the press.
  auto clickOn = [&](TstdUIBase* e) {
    const TPoint p = OnBar(e->GetLeft() + e->GetWidth() / 2, e->GetTop() + e->GetHeight() / 2);
    hl::MouseMove(p.X, p.Y);
    hl::Click(hl::Button::Left, p.X, p.Y);
  };
  auto maxImage = app::LoadSkinImage("Btn_FrmMax"), restoreImage = app::LoadSkinImage("Btn_Frmrestore");
  // The two skin images must differ; otherwise the image checks below would pass whichever image
  // the middle button showed.
  ASSERT_FALSE(SamePixels(*maxImage, *restoreImage));
  EXPECT_TRUE(SamePixels(*game->Btn_Frmrestore->GetImage(), *restoreImage));

  // The middle button toggles the state: from maximised it restores and shows the maximise image,
  // and from normal it maximises to the work area and shows the restore image again.
  clickOn(game->Btn_Frmrestore);
  EXPECT_EQ(State(), WindowState::Normal);
  EXPECT_TRUE(SamePixels(*game->Btn_Frmrestore->GetImage(), *maxImage));
  clickOn(game->Btn_Frmrestore);
  EXPECT_EQ(State(), WindowState::Maximized);
  EXPECT_EQ(Bounds(), platform::GetWorkArea());
  EXPECT_TRUE(SamePixels(*game->Btn_Frmrestore->GetImage(), *restoreImage));

  clickOn(game->Btn_Frmmin);
  EXPECT_EQ(State(), WindowState::Minimized);
  // Minimising asks no question, unlike closing.
  EXPECT_TRUE(hl::MessageBoxes().empty());
}

TEST_F(GameWindowTest, CloseQuestionOkEndsTheProgramCancelKeepsEverything) {
  ShowGame();
  // The answer is queued before Close, because the question is shown and answered inside the Close
  // call.
  hl::QueueMessageBoxAnswer(idresult::Cancel);
  game->Close();
  ASSERT_EQ(hl::MessageBoxes().size(), 1u);
  const auto box = hl::MessageBoxes()[0];
  EXPECT_EQ(box.owner, G());
  EXPECT_EQ(box.text, "窗口即将关闭，确定要退出吗？");
  EXPECT_EQ(box.caption, "系统提示");
  EXPECT_EQ(box.flags, mb::OkCancel | mb::IconInformation);
  // With Cancel, both windows stay shown and the application keeps running.
  EXPECT_TRUE(game->Visible());
  EXPECT_TRUE(launcher->Visible());
  EXPECT_FALSE(platform::application::Terminated());

  // The close button asks the same question; OK closes the launcher, which ends the program.
  hl::QueueMessageBoxAnswer(idresult::Ok);
  // The click goes 5 pixels into the close button, which sits at the right end of the title bar.
  const TPoint p = OnBar(game->Btn_FrmClose->GetLeft() + 5, 5);
  hl::MouseMove(p.X, p.Y);
  hl::Click(hl::Button::Left, p.X, p.Y);
  EXPECT_EQ(hl::MessageBoxes().size(), 2u);
  // OK closes the launcher, which is what ends the program, and the game window is hidden with it.
  EXPECT_TRUE(platform::application::Terminated());
  EXPECT_FALSE(launcher->Visible());
  EXPECT_FALSE(game->Visible());
}

TEST_F(GameWindowTest, OnePixelFrameInTheSharedPen) {
  ShowNormalAt(RectOfSize(0, 0, 900, 600));
  hl::Flush();
  platform::PixelView v = platform::GetBackingStore(G());
  // The backing store is read as 32-bit pixels, so the stride in bytes is divided by 4 to get the
  // row length in pixels.
  auto px = [&](int32_t x, int32_t y) { return v.pixels[size_t(y) * size_t(v.stride / 4) + size_t(x)]; };
  // The expected frame colour is built by uitest::Over from the pen colour, 200/255 and white, and
  // it is compared with a tolerance through Near.
  const gfx::Argb frame = uitest::Over(0xFFA0B4D2, 200.0f / 255.0f, 0xFFFFFFFF);
  for (auto [x, y] : {std::pair{0, 300}, {899, 300}, {450, 599}, {450, 0}, {0, 0}})
    EXPECT_TRUE(uitest::Near(px(x, y), frame)) << x << "," << y << ": " << std::hex << px(x, y);
  // The frame is one pixel wide: the next pixel inward already has the container's white back
  // colour.
  EXPECT_EQ(px(1, 300), 0xFFFFFFFFu) << "inside the frame";
  EXPECT_EQ(px(450, 598), 0xFFFFFFFFu);
}

TEST_F(GameWindowTest, FullScreenFromMaximisedAndBackRestoresStateAndWorkArea) {
  ShowGame();
  game->SetFullScreen(true);
  EXPECT_TRUE(app::AppGlobals().IsFullScreen);
  EXPECT_TRUE(platform::IsWindowFullScreen(G()));
  // Full screen keeps the Maximized state but takes the whole 1366 x 768 screen rather than the
  // 1366 x 728 work area.
  EXPECT_EQ(Bounds(), (TRect{0, 0, 1366, 768})) << "the taskbar is covered too";
  EXPECT_EQ(State(), WindowState::Maximized);
  EXPECT_TRUE(bar->Visible());
  // The bar is 338 x 64 and centred at the top of the screen: (1366 - 338) / 2 = 514.
  EXPECT_EQ(platform::GetWindowRect(bar->Handle()), RectOfSize(514, 0, 338, 64));

  game->SetFullScreen(false);
  EXPECT_FALSE(app::AppGlobals().IsFullScreen);
  EXPECT_FALSE(platform::IsWindowFullScreen(G()));
  EXPECT_EQ(State(), WindowState::Maximized);
  EXPECT_EQ(Bounds(), platform::GetWorkArea());
  EXPECT_FALSE(bar->Visible());
  // On leaving, the title bar is laid out again for the 1366-wide window, so its right edge is
  // 1365.
  EXPECT_EQ(game->UIcontainer->GetAttachRect(), (TRect{1, 1, 1365, 32}));
}

TEST_F(GameWindowTest, FullScreenFromNormalAndBackRestoresExactBounds) {
  ShowNormalAt(RectOfSize(37, 41, 900, 600));
  game->SetFullScreen(true);
  EXPECT_EQ(Bounds(), (TRect{0, 0, 1366, 768}));
  EXPECT_EQ(State(), WindowState::Normal);
  // Asking again while in full screen keeps what is to be restored.
  game->SetFullScreen(true);
  game->SetFullScreen(false);
  EXPECT_EQ(State(), WindowState::Normal);
  EXPECT_EQ(Bounds(), RectOfSize(37, 41, 900, 600));
  // The normal size is still the one to come back to after maximising.
  platform::ShowWindow(G(), platform::ShowCmd::Maximize);
  platform::ShowWindow(G(), platform::ShowCmd::Restore);
  EXPECT_EQ(Bounds(), RectOfSize(37, 41, 900, 600));
}

// Every way into full screen (F11, the toolbar item) and out of it (F11, the
// bar's button) goes through one owner, and leaving gives back exactly the
// state and bounds the window left, read from the window system.
TEST_F(GameWindowTest, FullScreenWaysInAndOutAgreeAndGiveBackStateAndBounds) {
  // The loops run all eight combinations of starting state, way in and way out. The name labels
  // each failure message.
  enum class In { F11, Toolbar };
  enum class Out { F11, Bar };
  const TRect normal = RectOfSize(37, 41, 900, 600);
  for (const bool maximised : {true, false})
    for (const In in : {In::F11, In::Toolbar})
      for (const Out out : {Out::F11, Out::Bar}) {
        const std::string name = std::string(maximised ? "maximised" : "900x600") +
                                 (in == In::F11 ? ", F11 in" : ", toolbar in") +
                                 (out == Out::F11 ? ", F11 out" : ", bar out");
        hl::Advance(1000);  // no click here makes a double click with the last case's
        ShowNormalAt(normal);
        if (maximised) platform::ShowWindow(G(), platform::ShowCmd::Maximize);
        // The window is brought to the front so that the F11 key presses reach it.
        platform::SetForegroundWindow(G());
        hl::Flush();
        const TRect before = Bounds();
        const WindowState state = State();

        if (in == In::F11) {
          hl::KeyDown(vk::F11);
          hl::KeyUp(vk::F11);
        } else {
          const TRect item = game->ToolBar1->GetItemScreenRect(1);
          hl::MouseMove(item.Left + 4, item.Top + 4);
          hl::Click(hl::Button::Left, item.Left + 4, item.Top + 4);
        }
        EXPECT_EQ(Bounds(), (TRect{0, 0, 1366, 768})) << name;
        EXPECT_TRUE(platform::IsWindowFullScreen(G())) << name;
        EXPECT_TRUE(bar->Visible()) << name;

        if (out == Out::F11) {
          hl::KeyDown(vk::F11);
          hl::KeyUp(vk::F11);
        } else {
          const TRect b = platform::GetWindowRect(bar->Handle());
          // (250, 34) is a point inside the 338 x 64 bar that is used as its exit button.
          hl::MouseMove(b.Left + 250, b.Top + 34);
          hl::Click(hl::Button::Left, b.Left + 250, b.Top + 34);
        }
        EXPECT_FALSE(platform::IsWindowFullScreen(G())) << name;
        EXPECT_EQ(State(), state) << name;
        EXPECT_EQ(Bounds(), before) << name;
        EXPECT_FALSE(bar->Visible()) << name;
        // The attach rect is one pixel narrower than the window on each side, the same 1-pixel
        // frame inset as in a normal layout.
        EXPECT_EQ(game->UIcontainer->GetAttachRect(), (TRect{1, 1, before.Width() - 1, 32})) << name;
        // The normal size survives a round trip through full screen from maximised.
        platform::ShowWindow(G(), platform::ShowCmd::Restore);
        EXPECT_EQ(Bounds(), normal) << name;
      }
}

// A maximised window as large as the screen (no panel) gets no size change
// on entering full screen; the page must still cover the title bar, and come
// back under it on leaving.
TEST_F(GameWindowTest, FullScreenFromAMaximisedWindowAsLargeAsTheScreenCoversTheTitleBar) {
  // The screen is 1366 x 768 with no panel, so the work area and the screen are the same size.
  hl::SetScreen(1366, 768, 0);
  ShowGame();
  // Restoring and then maximising makes the window take up the new 1366 x 768 work area.
  platform::ShowWindow(G(), platform::ShowCmd::Restore);
  platform::ShowWindow(G(), platform::ShowCmd::Maximize);
  AddTabs(1);
  ASSERT_EQ(Bounds(), (TRect{0, 0, 1366, 768}));
  // The page is inset by 2 pixels at the sides and the bottom and starts below the 32-pixel title
  // bar: 1366 - 2 = 1364 and 768 - 2 = 766.
  ASSERT_EQ(PageBounds(), (TRect{2, 32, 1364, 766}));
  game->SetFullScreen(true);
  // The bounds do not change on entering full screen here, so the page layout has to follow the
  // full-screen flag itself.
  EXPECT_EQ(PageBounds(), (TRect{0, 0, 1366, 768}));
  game->SetFullScreen(false);
  EXPECT_EQ(PageBounds(), (TRect{2, 32, 1364, 766}));
  EXPECT_EQ(State(), WindowState::Maximized);
}

// Minimised through the window manager or from the taskbar, the window comes
// back in the state it left: a maximised one maximised.
TEST_F(GameWindowTest, MinimiseAndRestoreKeepTheWindowState) {
  const TRect normal = RectOfSize(37, 41, 900, 600);
  for (const bool maximised : {true, false})
    for (const bool byWindowManager : {true, false}) {
      const std::string name = std::string(maximised ? "maximised" : "normal") +
                               (byWindowManager ? ", window manager" : ", taskbar");
      ShowNormalAt(normal);
      if (maximised) platform::ShowWindow(G(), platform::ShowCmd::Maximize);
      const TRect before = Bounds();
      if (byWindowManager) {
        // The window manager path changes the state directly. On un-minimising it reports Normal
        // even for a maximised window, so the window has to restore the state it had before.
        platform::detail::SystemChangedState(G(), WindowState::Minimized);
        ASSERT_EQ(State(), WindowState::Minimized) << name;
        // What the window manager reports on un-minimising: not minimised.
        platform::detail::SystemChangedState(G(), WindowState::Normal);
      } else {
        platform::ShowWindow(G(), platform::ShowCmd::Minimize);
        ASSERT_EQ(State(), WindowState::Minimized) << name;
        platform::ShowWindow(G(), platform::ShowCmd::Restore);
      }
      EXPECT_EQ(State(), maximised ? WindowState::Maximized : WindowState::Normal) << name;
      EXPECT_EQ(Bounds(), before) << name;
      // The middle button's image must match the state the window returns to.
      EXPECT_TRUE(SamePixels(*game->Btn_Frmrestore->GetImage(),
                             *app::LoadSkinImage(maximised ? "Btn_Frmrestore" : "Btn_FrmMax")))
          << name;
    }
}

TEST_F(GameWindowTest, ToolbarFullScreenItemEnters) {
  ShowGame();
  // Item 1 is tb_fullscreen.
  TRect item = game->ToolBar1->GetItemScreenRect(1);
  hl::MouseMove(item.Left + 4, item.Top + 4);
  hl::Click(hl::Button::Left, item.Left + 4, item.Top + 4);
  EXPECT_TRUE(app::AppGlobals().IsFullScreen);
  EXPECT_EQ(Bounds(), (TRect{0, 0, 1366, 768}));
}

TEST_F(GameWindowTest, TabStripSitsInTheTitleBarAndThePageFillsTheRest) {
  // The tab item picture is 573 wide; the side-bar and new-tab pictures are absent from the skin.
  EXPECT_EQ(game->Browser->TabItemImage->Width(), 573);
  EXPECT_EQ(game->Browser->SideBarImage, nullptr) << "the skin set has no side-bar picture";
  EXPECT_EQ(game->Browser->NewTabImage, nullptr);
  ShowNormalAt(RectOfSize(20, 30, 1000, 700));
  AddTabs(2);
  // The page sits below the title bar, inset by 2 pixels: 1000 - 4 = 996 wide and 700 - 32 - 2 =
  // 666 high.
  EXPECT_EQ(PageBounds(), RectOfSize(2, 32, 996, 666));
  platform::ShowWindow(G(), platform::ShowCmd::Maximize);
  // Maximised over the 1366 x 728 work area, the page is 1362 x 694.
  EXPECT_EQ(PageBounds(), RectOfSize(2, 32, 1362, 694));
  game->SetFullScreen(true);
  EXPECT_EQ(PageBounds(), RectOfSize(0, 0, 1366, 768)) << "the page covers the whole window";
  game->SetFullScreen(false);
  EXPECT_EQ(PageBounds(), RectOfSize(2, 32, 1362, 694));
}

TEST_F(GameWindowTest, EmptyTabBarDragsAndItsDoubleClickTogglesMaximised) {
  ShowGame();
  AddTabs(1);
  WatchDrags();
  // Right of the only tab (230 wide) lies the empty bar.
  const TPoint p = OnBar(game->BrowserGraphics->GetLeft() + 300, 10);
  hl::MouseDown(hl::Button::Left, p.X, p.Y);
  hl::MouseUp(hl::Button::Left, p.X, p.Y);
  EXPECT_EQ(drags, 1);
  hl::Advance(1000);
  // The window starts maximised, so the first double click restores it.
  hl::DoubleClick(hl::Button::Left, p.X, p.Y);
  EXPECT_EQ(State(), WindowState::Normal);
  hl::Advance(1000);
  // The point is worked out again because the title bar moved when the window was restored.
  const TPoint q = OnBar(game->BrowserGraphics->GetLeft() + 300, 10);
  hl::DoubleClick(hl::Button::Left, q.X, q.Y);
  EXPECT_EQ(State(), WindowState::Maximized);
  // A press on the tab itself is not the empty bar.
  drags = 0;
  hl::Advance(1000);
  // 100 pixels in lies on the tab, so the press reaches the tab and does not start a drag.
  const TPoint tab = OnBar(game->BrowserGraphics->GetLeft() + 100, 10);
  hl::Click(hl::Button::Left, tab.X, tab.Y);
  EXPECT_EQ(drags, 0);
}
