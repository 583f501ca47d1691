// The image element: clicks by message time, enter and leave through its
// timer, the tooltip, and its four draw styles whole and in parts.
#include "ui_fixture.h"

#include "platform/tooltip.h"

using namespace uitest;
using platform::headless::Advance;
using platform::headless::Button;

namespace {

class ImageTest : public UiTest {
 protected:
  TstdUIimage* Add(const std::string& name, TRect b, ImagePtr image = nullptr) {
    TstdUIimage* img = nullptr;
    EXPECT_TRUE(container->AddImage(img, image ? image : Solid(4, 4, 0xFFFF0000), name, b.Left,
                                    b.Top, b.Width(), b.Height(), false));
    return img;
  }
  // The visible tooltip windows of the process.
  static std::vector<platform::Hwnd> ShownTips() {
    std::vector<platform::Hwnd> out;
    for (platform::Hwnd h : platform::GetTopLevelWindows())
      if (platform::GetClassName(h) == platform::kTooltipClassName && platform::IsWindowVisible(h))
        out.push_back(h);
    return out;
  }
};

TEST_F(ImageTest, AReleaseClicksWhenItsOwnPressWasLessThan800msEarlier) {
  Add("Img", RectOfSize(10, 10, 40, 40));
  struct Case {
    uint32_t held;
    Button button;
    bool clicks;
  } cases[] = {{799, Button::Left, true}, {800, Button::Left, false}, {100, Button::Right, true},
               {0, Button::Middle, true}, {5000, Button::Right, false}};
  for (const Case& c : cases) {
    Advance(1000);
    Down(20, 20, c.button);
    Advance(c.held);
    Up(20, 20, c.button);
    const std::string b = c.button == Button::Left ? "L" : c.button == Button::Right ? "R" : "M";
    std::vector<std::string> expected{"down Img " + b + " 10,10", "up Img " + b + " 10,10"};
    if (c.clicks) expected.push_back("click Img");
    EXPECT_EQ(Take(), expected) << c.held;
  }
}

TEST_F(ImageTest, AReleaseCountsFromThisElementsOwnLastPress) {
  Add("A", RectOfSize(0, 0, 20, 20));
  Add("B", RectOfSize(40, 0, 20, 20));
  Advance(1000);
  Up(45, 5);  // B never had a press: no click
  Down(5, 5);
  Advance(100);
  Up(45, 5);  // A's press does not make B's release a click
  EXPECT_EQ(Take(), (std::vector<std::string>{"up B L 5,5", "down A L 5,5", "up B L 5,5"}));
  Advance(1000);
  Down(45, 5);
  Advance(100);
  Up(5, 5);
  Down(5, 5);
  Advance(600);
  Up(45, 5);  // B's own press 700 ms ago
  EXPECT_EQ(Take(), (std::vector<std::string>{"down B L 5,5", "up A L 5,5", "down A L 5,5",
                                              "up B L 5,5", "click B"}));
}

TEST_F(ImageTest, EnterOnFirstMoveAndLeaveFromTheTimerAfterThePointerWent) {
  TstdUIimage* a = Add("A", RectOfSize(0, 0, 20, 20));
  Add("B", RectOfSize(20, 0, 20, 20));
  EXPECT_FALSE(a->LeaveTimerRunning());
  MoveTo(5, 5);
  MoveTo(6, 6);
  EXPECT_EQ(Take(), std::vector<std::string>{"enter A"});
  EXPECT_TRUE(a->LeaveTimerRunning());
  Advance(200);  // still over it: nothing
  EXPECT_TRUE(Take().empty());
  MoveTo(25, 5);  // onto B: B enters at once, A leaves at its next tick
  EXPECT_EQ(Take(), std::vector<std::string>{"enter B"});
  Advance(50);
  EXPECT_EQ(Take(), std::vector<std::string>{"leave A"});
  EXPECT_FALSE(a->LeaveTimerRunning());
  MoveAway();
  Advance(49);
  EXPECT_TRUE(Take().empty()) << "leave comes with the tick";
  Advance(100);
  EXPECT_EQ(Take(), std::vector<std::string>{"leave B"});
  MoveTo(5, 5);
  EXPECT_EQ(Take(), std::vector<std::string>{"enter A"});
}

TEST_F(ImageTest, AnElementHiddenUnderThePointerIsNotRoutedAndRaisesNoLeave) {
  TstdUIimage* a = Add("A", RectOfSize(0, 0, 20, 20));
  MoveTo(5, 5);
  Take();
  a->SetVisible(false);
  MoveTo(6, 6);
  Advance(100);
  EXPECT_EQ(Take(true), std::vector<std::string>{"move Container 6,6"});
  EXPECT_FALSE(a->LeaveTimerRunning());
  EXPECT_FALSE(a->GetParams().MouseIn);
}

TEST_F(ImageTest, TooltipShowsAfterTheDelayAndHidesOnLeave) {
  TstdUIimage* a = Add("A", RectOfSize(0, 0, 20, 20));
  a->SetTipText("Close the window");
  ASSERT_NE(a->Tooltip(), nullptr);
  Advance(1000);
  MoveTo(5, 5);  // entered at t = 1000
  Advance(500);  // ticks up to t = 1500: 500 ms is not more than TipDelay
  EXPECT_FALSE(a->Tooltip()->IsShowing());
  Advance(50);
  EXPECT_TRUE(a->Tooltip()->IsShowing());
  auto tips = ShownTips();
  ASSERT_EQ(tips.size(), 1u);
  TRect r = platform::GetWindowRect(tips[0]);
  EXPECT_LE(r.Width(), 300);
  EXPECT_GT(r.Top, SY(5));  // below the pointer
  EXPECT_EQ(platform::WindowFromPoint(TPoint{r.Left + 2, r.Top + 2}), form->Handle())
      << "the pointer goes through a tip";
  MoveAway();
  Advance(50);
  EXPECT_FALSE(a->Tooltip()->IsShowing());
  EXPECT_EQ(Take(), (std::vector<std::string>{"enter A", "leave A"}));
}

TEST_F(ImageTest, ShowTipOffForgetsTheTooltipAndOnBuildsAFreshOne) {
  TstdUIimage* a = Add("A", RectOfSize(0, 0, 20, 20));
  a->SetTipText("tip");
  const platform::Hwnd first = a->Tooltip()->TipWnd();
  a->SetShowTip(false);
  EXPECT_EQ(a->Tooltip(), nullptr);
  EXPECT_FALSE(platform::IsWindow(first));
  MoveTo(5, 5);
  Advance(1000);
  EXPECT_TRUE(ShownTips().empty());
  a->SetShowTip(true);
  ASSERT_NE(a->Tooltip(), nullptr);
  EXPECT_NE(a->Tooltip()->TipWnd(), 0);
  EXPECT_NE(a->Tooltip()->TipWnd(), first);
}

// Pixels of the buffer in a box, row by row.
std::vector<gfx::Argb> Pixels(const TstdUIContainer& c, TRect r) {
  std::vector<gfx::Argb> out;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) out.push_back(c.GetImage()->GetPixel(x, y));
  return out;
}

TEST_F(ImageTest, TilesRepeatFromTheTopLeftAndAreCutAtTheElementsEdges) {
  auto tile = Gradient(30, 30);
  struct Case {
    int32_t w, h;
  } cases[] = {{100, 40}, {60, 30}, {29, 75}};
  for (const Case& c : cases) {
    auto fresh = TstdUIContainer::Create(form.get());
    fresh->SetBackColor(kBack);
    fresh->Attach(form->Handle(), kAttach);
    TstdUIimage* img = nullptr;
    ASSERT_TRUE(fresh->AddImage(img, tile, "tiles", 5, 7, c.w, c.h, false));
    img->SetDrawStyle(EnumTilesMap);
    fresh->Redraw();
    for (int32_t y = 0; y < 90; ++y)
      for (int32_t x = 0; x < 120; ++x) {
        const bool inside = x >= 5 && x < 5 + c.w && y >= 7 && y < 7 + c.h;
        const gfx::Argb want = inside ? tile->GetPixel((x - 5) % 30, (y - 7) % 30) : kBack;
        ASSERT_EQ(fresh->GetImage()->GetPixel(x, y), want) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    fresh->Detach();
  }
}

TEST_F(ImageTest, APartialRepaintOfTilesDrawsWholeTilesTouchingTheRectangle) {
  auto tile = Gradient(30, 30);
  TstdUIimage* img = Add("tiles", RectOfSize(0, 0, 100, 40), tile);
  img->SetDrawStyle(EnumTilesMap);
  img->SetVisible(false);
  container->Redraw();
  img->SetVisible(true);
  img->RectRedraw(TRect{35, 5, 40, 10});  // inside tile (2, 1) only
  EXPECT_EQ(Buffer(31, 1), tile->GetPixel(1, 1));   // same tile, outside the rectangle
  EXPECT_EQ(Buffer(59, 29), tile->GetPixel(29, 29));
  EXPECT_EQ(Buffer(29, 1), kBack);                  // the tile to the left is untouched
  EXPECT_EQ(Buffer(61, 1), kBack);
  img->RectRedraw(TRect{200, 0, 210, 10});          // beside the element: nothing
  EXPECT_EQ(Buffer(95, 1), kBack);
}

TEST_F(ImageTest, APartialRepaintEqualsTheSameAreaOfAFullRepaintInEveryStyle) {
  auto picture = Gradient(30, 20);
  const TRect bounds = RectOfSize(50, 20, 120, 60);
  const TRect rects[] = {bounds,
                         RectOfSize(50, 20, 3, 3),     // top-left corner only
                         RectOfSize(53, 22, 40, 30),   // across corner, edges, centre
                         RectOfSize(150, 60, 30, 30),  // bottom-right, beyond the element
                         RectOfSize(60, 50, 1, 25),    // one column
                         RectOfSize(0, 30, 200, 1)};   // one row, wider than the element
  for (TstdUIImageDrawStyle style : {Enumartwork, EnumTilesMap, EnumStretch, EnumGrid}) {
    auto fresh = TstdUIContainer::Create(form.get());
    fresh->SetBackColor(kBack);
    fresh->Attach(form->Handle(), kAttach);
    TstdUIimage* img = nullptr;
    ASSERT_TRUE(fresh->AddImage(img, picture, "img", bounds.Left, bounds.Top, bounds.Width(),
                                bounds.Height(), false));
    img->SetDrawStyle(style);
    img->SetGridRect(TRect{5, 4, 22, 15});
    fresh->Redraw();
    const TRect whole = RectOfSize(0, 0, 200, 100);
    const auto full = Pixels(*fresh, whole);
    for (const TRect& r : rects) {
      // Spoil the area first, so anything the repaint leaves out shows.
      fresh->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFFFFFFFF), gfx::ToRectI(r));
      fresh->RectRedraw(r);
      const TRect inside = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, 200),
                                 std::min(r.Bottom, 100)};
      // A stretched part is sampled from another starting column than the
      // whole picture, and the filter may then land a step apart; the
      // nine-grid's pieces and the unscaled styles must match exactly.
      const int tolerance = style == EnumStretch ? 3 : 0;
      for (int32_t y = inside.Top; y < inside.Bottom; ++y)
        for (int32_t x = inside.Left; x < inside.Right; ++x)
          ASSERT_TRUE(Near(fresh->GetImage()->GetPixel(x, y), full[size_t(y) * 200 + size_t(x)], tolerance))
              << "style " << int(style) << " rect " << r.Left << "," << r.Top << " at " << x << "," << y;
      fresh->Redraw();
    }
    fresh->Detach();
  }
}

TEST_F(ImageTest, ArtworkIsCutAndGridCornersKeepTheirPixels) {
  auto picture = Gradient(30, 20);
  TstdUIimage* art = Add("art", RectOfSize(0, 0, 10, 50), picture);
  art->SetDrawStyle(Enumartwork);
  TstdUIimage* grid = Add("grid", RectOfSize(50, 20, 100, 60), picture);
  grid->SetDrawStyle(EnumGrid);
  grid->SetGridRect(TRect{5, 4, 22, 15});
  container->Redraw();
  EXPECT_EQ(Buffer(9, 19), picture->GetPixel(9, 19));
  EXPECT_EQ(Buffer(10, 5), kBack);  // cut at the element's width
  EXPECT_EQ(Buffer(5, 20), kBack);  // the picture ends before the element does
  // The four corners of the nine-grid, unscaled, at the element's corners.
  EXPECT_EQ(Buffer(50, 20), picture->GetPixel(0, 0));
  EXPECT_EQ(Buffer(54, 23), picture->GetPixel(4, 3));
  EXPECT_EQ(Buffer(149, 20), picture->GetPixel(29, 0));
  EXPECT_EQ(Buffer(50, 79), picture->GetPixel(0, 19));
  EXPECT_EQ(Buffer(149, 79), picture->GetPixel(29, 19));
  EXPECT_EQ(Buffer(142, 75), picture->GetPixel(22, 15));
}

TEST_F(ImageTest, AnEmptyPictureDrawsNothingInAnyStyle) {
  TstdUIimage* img = Add("empty", RectOfSize(0, 0, 20, 20), gfx::Bitmap::Create(0, 0));
  for (TstdUIImageDrawStyle style : {Enumartwork, EnumTilesMap, EnumStretch, EnumGrid}) {
    img->SetDrawStyle(style);
    container->Redraw();
    img->RectRedraw(RectOfSize(0, 0, 20, 20));
    EXPECT_EQ(Buffer(5, 5), kBack);
  }
}

}  // namespace
