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

// A hidden top-level window with a shown child inside it.
struct TopWithChild {
  platform::Hwnd top = 0;
  platform::Hwnd child = 0;
};
TopWithChild HiddenTopWithChild() {
  platform::CreateParams p;
  p.className = "TStoreTest";
  p.bounds = RectOfSize(0, 0, 40, 30);
  TopWithChild w;
  w.top = platform::CreateWindow(p);
  p.parent = w.top;
  p.style = platform::style::Child;
  p.bounds = RectOfSize(4, 4, 10, 10);
  w.child = platform::CreateWindow(p);
  platform::ShowWindow(w.child, platform::ShowCmd::ShowNoActivate);
  return w;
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

// A hidden window painted ahead holds its picture (and its children's) and
// shows with no further paint, unless something changed it meanwhile.
TEST_F(WindowStoreTest, PaintedAheadShowsWithNoFurtherPaintUnlessChangedMeanwhile) {
  enum class Meanwhile { Nothing, Invalidated, Resized, ChildInvalidated };
  struct Case {
    Meanwhile meanwhile;
    int topPaintsAtShow;
    int childPaintsAtShow;
  };
  for (const Case& c : {Case{Meanwhile::Nothing, 0, 0}, Case{Meanwhile::Invalidated, 1, 0},
                        Case{Meanwhile::Resized, 1, 0}, Case{Meanwhile::ChildInvalidated, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.meanwhile));
    const auto [top, child] = HiddenTopWithChild();
    ASSERT_TRUE(top && child);
    int topPaints = 0, childPaints = 0;
    platform::WindowProc previous = platform::GetWindowProc(top);
    auto painter = [&](int& paints, uint32_t colour) {
      return [&paints, colour, previous](platform::Hwnd hwnd, uint32_t msg, platform::WParam w, platform::LParam l) {
        if (msg != wm::Paint) return platform::CallWindowProc(previous, hwnd, msg, w, l);
        ++paints;
        // One colour over all of it: kept as a colour until drawn on.
        platform::detail::ClearUnmadeStore(hwnd, colour);
        return platform::LResult{0};
      };
    };
    platform::SetWindowProc(top, painter(topPaints, 0xFF102030));
    platform::SetWindowProc(child, painter(childPaints, 0xFF405060));

    platform::PaintAhead(top);
    EXPECT_EQ(topPaints, 1);
    EXPECT_EQ(childPaints, 1);
    EXPECT_FALSE(platform::IsWindowVisible(top));
    // The window's store made, not kept as a colour: the first drawing after
    // the show allocates nothing. A child stays a colour (a page area would
    // cost a whole store).
    ASSERT_FALSE(BackingStoreIfMade(top).empty());
    EXPECT_EQ(StorePixel(top, 39, 29), 0xFF102030u);
    EXPECT_TRUE(BackingStoreIfMade(child).empty());
    EXPECT_EQ(platform::detail::BackingStoreFill(child), 0xFF405060u);

    switch (c.meanwhile) {
      case Meanwhile::Nothing: break;
      case Meanwhile::Invalidated: platform::InvalidateWindow(top); break;
      case Meanwhile::Resized: platform::SetWindowBounds(top, RectOfSize(0, 0, 50, 30)); break;
      case Meanwhile::ChildInvalidated: platform::InvalidateWindow(child); break;
    }
    topPaints = childPaints = 0;
    platform::ShowWindow(top, platform::ShowCmd::Show);
    platform::headless::Flush();
    EXPECT_EQ(topPaints, c.topPaintsAtShow);
    EXPECT_EQ(childPaints, c.childPaintsAtShow);
    EXPECT_EQ(StorePixel(top, 39, 29), 0xFF102030u);

    // Hidden and shown again without painting ahead: painted as ever.
    platform::ShowWindow(top, platform::ShowCmd::Hide);
    topPaints = 0;
    platform::ShowWindow(top, platform::ShowCmd::Show);
    platform::headless::Flush();
    EXPECT_EQ(topPaints, 1);
    platform::DestroyWindow(top);
  }
}

// Only a hidden top-level window paints ahead.
TEST_F(WindowStoreTest, PaintAheadLeavesVisibleAndChildWindowsAlone) {
  const auto [top, child] = HiddenTopWithChild();
  ASSERT_TRUE(top && child);
  platform::headless::Flush();
  int paints = 0;
  platform::WindowProc previous = platform::GetWindowProc(top);
  auto counter = [&](platform::Hwnd hwnd, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::Paint) ++paints;
    return platform::CallWindowProc(previous, hwnd, msg, w, l);
  };
  platform::SetWindowProc(top, counter);
  platform::SetWindowProc(child, counter);
  platform::PaintAhead(child);
  EXPECT_EQ(paints, 0);
  platform::ShowWindow(top, platform::ShowCmd::Show);
  platform::headless::Flush();
  paints = 0;
  platform::PaintAhead(top);
  EXPECT_EQ(paints, 0);
  platform::DestroyWindow(top);
}

class HiddenGameWindowTest : public GameWindowTest {
 protected:
  // The title bar's buffer reached the window's store: the middle of the
  // close button, in the buffer and in the store.
  void ExpectTitleBarInTheStore() {
    const platform::PixelView v = BackingStoreIfMade(G());
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.width, Bounds().Width());
    const uint32_t stored = v.pixels[CloseButtonInStore(v)];
    EXPECT_EQ(stored, CloseButtonInBuffer());
    EXPECT_NE(stored, 0u);
  }
  size_t CloseButtonInStore(const platform::PixelView& v) const {
    const TRect attach = game->UIcontainer->GetAttachRect();
    return size_t(attach.Top + CloseButtonMiddle().Y) * size_t(v.stride / 4) +
           size_t(attach.Left + CloseButtonMiddle().X);
  }
  uint32_t CloseButtonInBuffer() const {
    return game->UIcontainer->GetImage()->GetPixel(CloseButtonMiddle().X, CloseButtonMiddle().Y);
  }
  TPoint CloseButtonMiddle() const {
    return TPoint{game->Btn_FrmClose->GetLeft() + game->Btn_FrmClose->GetWidth() / 2,
                  game->Btn_FrmClose->GetTop() + game->Btn_FrmClose->GetHeight() / 2};
  }
};

TEST_F(HiddenGameWindowTest, KeepsNoPictureUntilShownThenShowsItsTitleBar) {
  EXPECT_TRUE(BackingStoreIfMade(G()).empty()) << "a screen-sized picture for a window nobody sees";
  ShowGame();
  ExpectTitleBarInTheStore();
}

// Painted ahead (while the player is still on the login page), the game
// window holds its whole picture, title bar included, and shows with no
// further paint.
TEST_F(HiddenGameWindowTest, PaintedAheadHoldsItsPictureAndShowsWithNoFurtherPaint) {
  platform::PaintAhead(G());
  ExpectTitleBarInTheStore();

  int paints = 0;
  platform::WindowProc previous = platform::GetWindowProc(G());
  platform::SetWindowProc(G(), [&](platform::Hwnd hwnd, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::Paint) ++paints;
    return platform::CallWindowProc(previous, hwnd, msg, w, l);
  });
  ShowGame();
  EXPECT_EQ(paints, 0);
  ExpectTitleBarInTheStore();
  platform::SetWindowProc(G(), previous);
}

}  // namespace
