// A window's backing store is made when something first draws into it, so a
// window that stays hidden costs no picture memory (the game window until a
// game opens, a browser control's host); showing it still shows its picture.
#include "gamewin_fixture.h"
#include "platform/core/core.h"
#include "platform/graphics.h"

namespace gfx = platform::gfx;
using platform::detail::BackingStoreIfMade;

namespace {

using WindowStoreTest = HeadlessTest;

TEST_F(WindowStoreTest, MadeOnFirstDrawingAtTheSizeOfThatMoment) {
  platform::CreateParams p;
  p.className = "TStoreTest";
  p.style = platform::style::Layered;
  p.bounds = RectOfSize(10, 10, 40, 30);
  const platform::Hwnd h = platform::CreateWindow(p);
  ASSERT_TRUE(h);
  EXPECT_TRUE(BackingStoreIfMade(h).empty());
  // Not drawn yet: all of it is see-through, as a cleared store would be.
  EXPECT_TRUE(platform::detail::IsSeeThroughAt(h, TPoint{0, 0}));
  EXPECT_TRUE(platform::detail::IsSeeThroughAt(h, TPoint{39, 29}));
  EXPECT_FALSE(platform::detail::IsSeeThroughAt(h, TPoint{40, 0}));

  platform::SetWindowBounds(h, RectOfSize(10, 10, 60, 50));
  EXPECT_TRUE(BackingStoreIfMade(h).empty());
  {
    auto g = gfx::Graphics::FromWindow(h);
    ASSERT_TRUE(g);
    g->Clear(0xFF102030);
  }
  const platform::PixelView v = BackingStoreIfMade(h);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.width, 60);
  EXPECT_EQ(v.height, 50);
  EXPECT_EQ(v.pixels[49 * (v.stride / 4) + 59], 0xFF102030u);
  EXPECT_FALSE(platform::detail::IsSeeThroughAt(h, TPoint{59, 49}));

  // Once made, it keeps what it holds through a resize.
  platform::SetWindowBounds(h, RectOfSize(10, 10, 30, 20));
  const platform::PixelView smaller = BackingStoreIfMade(h);
  ASSERT_EQ(smaller.width, 30);
  EXPECT_EQ(smaller.pixels[19 * (smaller.stride / 4) + 29], 0xFF102030u);
  platform::DestroyWindow(h);
}

using HiddenGameWindowTest = GameWindowTest;

TEST_F(HiddenGameWindowTest, KeepsNoPictureUntilShownThenShowsItsTitleBar) {
  EXPECT_TRUE(BackingStoreIfMade(G()).empty()) << "a screen-sized picture for a window nobody sees";
  ShowGame();
  const platform::PixelView v = BackingStoreIfMade(G());
  ASSERT_FALSE(v.empty());
  ASSERT_EQ(v.width, Bounds().Width());
  // The title bar's buffer reached the window: the close button's pixels.
  const auto& buffer = *game->UIcontainer->GetImage();
  const TRect attach = game->UIcontainer->GetAttachRect();
  const int32_t x = game->Btn_FrmClose->GetLeft() + game->Btn_FrmClose->GetWidth() / 2;
  const int32_t y = game->Btn_FrmClose->GetTop() + game->Btn_FrmClose->GetHeight() / 2;
  const uint32_t stored = v.pixels[size_t(attach.Top + y) * size_t(v.stride / 4) + size_t(attach.Left + x)];
  EXPECT_EQ(stored, buffer.GetPixel(x, y));
  EXPECT_NE(stored, 0u);
}

}  // namespace
