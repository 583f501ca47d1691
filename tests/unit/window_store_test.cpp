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

platform::Hwnd LayeredWindow(const TRect& bounds) {
  platform::CreateParams p;
  p.className = "TStoreTest";
  p.style = platform::style::Layered;
  p.bounds = bounds;
  return platform::CreateWindow(p);
}

// A pixel of the window's made store.
uint32_t StorePixel(platform::Hwnd h, int32_t x, int32_t y) {
  const platform::PixelView v = BackingStoreIfMade(h);
  return v.pixels[size_t(y) * size_t(v.stride / 4) + size_t(x)];
}

TEST_F(WindowStoreTest, MadeOnFirstDrawingAtTheSizeOfThatMoment) {
  const platform::Hwnd h = LayeredWindow(RectOfSize(10, 10, 40, 30));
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
    g->FillRectangle(gfx::SolidBrush(0xFF102030), gfx::RectI{0, 0, 60, 50});
  }
  const platform::PixelView v = BackingStoreIfMade(h);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.width, 60);
  EXPECT_EQ(v.height, 50);
  EXPECT_EQ(StorePixel(h, 59, 49), 0xFF102030u);
  EXPECT_FALSE(platform::detail::IsSeeThroughAt(h, TPoint{59, 49}));

  // Once made, it keeps what it holds through a resize.
  platform::SetWindowBounds(h, RectOfSize(10, 10, 30, 20));
  const platform::PixelView smaller = BackingStoreIfMade(h);
  ASSERT_EQ(smaller.width, 30);
  EXPECT_EQ(StorePixel(h, 29, 19), 0xFF102030u);
  platform::DestroyWindow(h);
}

// A window cleared to one colour (the login window's key colour under its
// page) keeps the colour, not a picture, until something is drawn into it;
// it reads, resizes and shows through exactly as a made store would.
TEST_F(WindowStoreTest, ClearedToOneColourKeepsNoPictureYetReadsAsOne) {
  constexpr uint32_t kKey = 0xFEFEFE, kOther = 0x102030;
  const platform::Hwnd h = LayeredWindow(RectOfSize(0, 0, 40, 30));
  ASSERT_TRUE(h);
  platform::SetLayeredAttributes(h, kKey, true, 255);
  auto g = gfx::Graphics::FromWindow(h);
  ASSERT_TRUE(g);

  for (uint32_t colour : {kKey, kOther}) {
    SCOPED_TRACE(colour);
    g->Clear(0xFF000000 | colour);
    EXPECT_TRUE(BackingStoreIfMade(h).empty());
    EXPECT_EQ(platform::detail::IsSeeThroughAt(h, TPoint{39, 29}), colour == kKey);
    EXPECT_FALSE(platform::detail::IsSeeThroughAt(h, TPoint{40, 29})) << "outside the window";
  }
  // A resize makes the store as it would have been: the colour where the
  // window was, see-through where it grew.
  platform::SetWindowBounds(h, RectOfSize(0, 0, 50, 30));
  ASSERT_FALSE(BackingStoreIfMade(h).empty());
  EXPECT_EQ(StorePixel(h, 39, 29), 0xFF000000 | kOther);
  EXPECT_EQ(StorePixel(h, 40, 29), 0u);

  platform::DestroyWindow(h);

  // Cleared, then drawn into: the drawing lands on the colour.
  const platform::Hwnd h2 = LayeredWindow(RectOfSize(0, 0, 40, 30));
  auto g2 = gfx::Graphics::FromWindow(h2);
  g2->Clear(0xFF000000 | kOther);
  g2->FillRectangle(gfx::SolidBrush(0xFFFF0000), gfx::RectI{0, 0, 2, 2});
  ASSERT_FALSE(BackingStoreIfMade(h2).empty());
  EXPECT_EQ(StorePixel(h2, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(StorePixel(h2, 39, 29), 0xFF000000 | kOther);
  platform::DestroyWindow(h2);
}

// A window out of sight for long lets its store go; it paints as it shows
// again, before the backend puts it on the screen, so the picture that shows
// is whole from its first frame.
TEST_F(WindowStoreTest, ReleasedWhileHiddenPaintedAgainAsItShows) {
  const platform::Hwnd h = LayeredWindow(RectOfSize(0, 0, 40, 30));
  ASSERT_TRUE(h);
  int paints = 0;
  platform::WindowProc previous = platform::GetWindowProc(h);
  platform::SetWindowProc(h, [&](platform::Hwnd hwnd, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg != wm::Paint) return platform::CallWindowProc(previous, hwnd, msg, w, l);
    ++paints;
    auto g = gfx::Graphics::FromWindow(hwnd);
    g->FillRectangle(gfx::SolidBrush(0xFF102030), gfx::RectI{0, 0, 40, 30});
    return platform::LResult{0};
  });
  platform::ShowWindow(h, platform::ShowCmd::Show);
  platform::headless::Flush();
  ASSERT_EQ(paints, 1);
  ASSERT_FALSE(BackingStoreIfMade(h).empty());

  // Visible, the window keeps its store.
  platform::ReleaseBackingStore(h);
  EXPECT_FALSE(BackingStoreIfMade(h).empty());

  platform::ShowWindow(h, platform::ShowCmd::Hide);
  platform::ReleaseBackingStore(h);
  EXPECT_TRUE(BackingStoreIfMade(h).empty());
  EXPECT_TRUE(platform::detail::IsSeeThroughAt(h, TPoint{39, 29}));
  platform::headless::Flush();
  EXPECT_EQ(paints, 1) << "no paint while hidden";

  // Shown again: painted by the time ShowWindow returns, nothing pumped.
  platform::ShowWindow(h, platform::ShowCmd::ShowNoActivate);
  EXPECT_EQ(paints, 2);
  ASSERT_FALSE(BackingStoreIfMade(h).empty());
  EXPECT_EQ(StorePixel(h, 39, 29), 0xFF102030u);
  platform::SetWindowProc(h, previous);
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
