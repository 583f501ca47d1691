// The full-screen bar: where it shows, its wait, its slide up and back down
// under the pointer, its active area and the cursor over it.
#include "gamewin_fixture.h"
#include "platform/graphics.h"

namespace gfx = platform::gfx;
namespace hl = platform::headless;

namespace {

// The bar is centred on the 1366-pixel screen.
constexpr int32_t kBarLeft = (1366 - 338) / 2;

}  // namespace

class FullScreenBarTest : public GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    ShowGame();
    hl::MouseMove(600, 500);  // on the game page, away from the bar
    game->SetFullScreen(true);
  }
  int32_t Top() const { return platform::GetWindowRect(bar->Handle()).Top; }
  // Advances tick by tick and records the bar's top after each tick.
  std::vector<int32_t> Tops(int ticks) {
    std::vector<int32_t> tops;
    for (int i = 0; i < ticks; ++i) {
      hl::Advance(TFFrmFullScreen::kInterval);
      tops.push_back(Top());
    }
    return tops;
  }
  // A screen point on the bar, in its client coordinates.
  TPoint At(int32_t x, int32_t y) const {
    const TRect r = platform::GetWindowRect(bar->Handle());
    return TPoint{r.Left + x, r.Top + y};
  }
  void ClickBar(int32_t x, int32_t y) {
    const TPoint p = At(x, y);
    hl::MouseMove(p.X, p.Y);
    hl::Click(hl::Button::Left, p.X, p.Y);
  }
};

TEST_F(FullScreenBarTest, WaitsThenSlidesUpInTenStepsAndRestsWithItsTimerOff) {
  EXPECT_EQ(platform::GetWindowRect(bar->Handle()), RectOfSize(kBarLeft, 0, 338, 64));
  EXPECT_TRUE(platform::GetStyle(bar->Handle()) & platform::style::Topmost);
  EXPECT_EQ(platform::GetTopLevelWindows().front(), bar->Handle()) << "above the full-screen window";
  const platform::PixelView before = platform::GetBackingStore(bar->Handle());
  const std::vector<uint32_t> picture(before.pixels, before.pixels + size_t(before.width) * before.height);

  // 14 ticks (420 ms) of waiting, then 10 steps of 6 pixels, then a tick that stops the timer.
  const auto tops = Tops(25);
  EXPECT_EQ(std::vector<int32_t>(tops.begin(), tops.begin() + 14), std::vector<int32_t>(14, 0));
  EXPECT_EQ(std::vector<int32_t>(tops.begin() + 14, tops.end()),
            (std::vector<int32_t>{-6, -12, -18, -24, -30, -36, -42, -48, -54, -60, -60}));
  EXPECT_FALSE(bar->tmr1.Enabled()) << "nothing runs while the bar rests";
  Tops(5);
  EXPECT_EQ(Top(), -60);

  // Sliding only moved the window: the picture was never drawn again.
  const platform::PixelView after = platform::GetBackingStore(bar->Handle());
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), after.pixels));
  EXPECT_FALSE(platform::IsPaintPending(bar->Handle()));
}

TEST_F(FullScreenBarTest, PointerOnTheVisibleRowsBringsItDownAndLeavingSendsItUpAgain) {
  Tops(25);
  ASSERT_EQ(Top(), -60);
  // The four rows left on screen, where the picture is solid.
  int32_t x = 0;
  for (int32_t cx = 100; cx < 338; ++cx)
    if (gfx::AlphaOf(bar->FullScreenParams.Image->GetPixel(cx, 62)) == 255) {
      x = kBarLeft + cx;
      break;
    }
  ASSERT_GT(x, 0);
  hl::MouseMove(x, 2);
  EXPECT_TRUE(bar->tmr1.Enabled());
  EXPECT_EQ(Tops(11), (std::vector<int32_t>{-54, -48, -42, -36, -30, -24, -18, -12, -6, 0, 0}));
  EXPECT_FALSE(bar->tmr1.Enabled()) << "down and under the pointer: at rest";

  hl::MouseMove(x, 300);
  EXPECT_TRUE(bar->tmr1.Enabled()) << "leaving wakes it";
  Tops(11);
  EXPECT_EQ(Top(), -60);
  EXPECT_FALSE(bar->tmr1.Enabled());
}

TEST_F(FullScreenBarTest, ReleaseInTheActiveAreaLeavesFullScreen) {
  struct Case {
    int32_t x, y;
    bool leaves;
  } cases[] = {{186, 25, true}, {317, 43, true}, {250, 34, true},
               {185, 30, false}, {250, 44, false}, {318, 30, false}, {250, 24, false}};
  for (const auto& c : cases) {
    if (!app::AppGlobals().IsFullScreen) game->SetFullScreen(true);
    ClickBar(c.x, c.y);
    EXPECT_EQ(!app::AppGlobals().IsFullScreen, c.leaves) << c.x << "," << c.y;
    EXPECT_EQ(bar->Visible(), !c.leaves);
    if (c.leaves) EXPECT_EQ(platform::GetWindowRect(G()), platform::GetWorkArea()) << "back to maximised";
    hl::Advance(1000);
  }
}

TEST_F(FullScreenBarTest, PressSkipsTheWait) {
  hl::Advance(60);
  // Pressed on the bar and released outside the active area, then the pointer goes.
  const TPoint p = At(100, 50);
  hl::MouseMove(p.X, p.Y);
  hl::Click(hl::Button::Left, p.X, p.Y);
  EXPECT_TRUE(app::AppGlobals().IsFullScreen);
  hl::MouseMove(600, 500);
  EXPECT_EQ(Tops(2), (std::vector<int32_t>{-6, -12}));
}

TEST_F(FullScreenBarTest, HandCursorOnlyOverTheActiveArea) {
  auto cursorAt = [&](int32_t x, int32_t y) {
    const TPoint p = At(x, y);
    hl::MouseMove(p.X, p.Y);
    return platform::GetWindowCursor(bar->Handle());
  };
  EXPECT_EQ(cursorAt(186, 25), platform::Cursor::Hand);
  EXPECT_EQ(cursorAt(317, 43), platform::Cursor::Hand);
  EXPECT_EQ(cursorAt(185, 25), platform::Cursor::Arrow);
  EXPECT_EQ(cursorAt(250, 30), platform::Cursor::Hand);
  EXPECT_EQ(cursorAt(250, 44), platform::Cursor::Arrow);
}
