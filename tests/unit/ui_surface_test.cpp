// The graphics surface element: the order of its events, its bitmap through
// moves and resizes, ClearRect, painting into the container and the pointer.
#include "ui_fixture.h"

#include "platform/messages.h"

using namespace uitest;
using platform::headless::Advance;

namespace {

class SurfaceTest : public UiTest {
 protected:
  // Each handler logs one line, and P formats a pair. The move handler adds " refresh" when its
  // last argument is true, so every test can compare the exact order of events.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(container->AddGraphics(surface, "Surface", 20, 10, 100, 16, false));
    surface->OnMove = [this](int32_t l, int32_t t, int32_t w, int32_t h, bool r) {
      Log("move " + P(l, t) + " " + P(w, h) + (r ? " refresh" : ""));
    };
    surface->OnResize = [this](TstdUIBase*) { Log("resize"); };
    surface->OnResetGraphics = [this](TstdUIBase*) { Log("reset"); };
    surface->OnVisible = [this](TstdUIBase*) { Log("visible"); };
    surface->OnRedraw = [this](TstdUIBase*) { Log("redraw"); };
    surface->OnRectRedraw = [this](TstdUIBase*, const TRect& r) { Log("rectredraw " + P(r.Left, r.Top)); };
    surface->OnRefresh = [this](TstdUIBase*) { Log("refresh"); };
    surface->OnRectRefresh = [this](TstdUIBase*, const TRect& r) { Log("rectrefresh " + P(r.Left, r.Top)); };
    surface->OnMouseEnter = [this](TstdUIBase*) { Log("enter"); };
    surface->OnMouseLeave = [this](TstdUIBase*) { Log("leave"); };
    // The mouse message is logged raw: its message number and the position it carries.
    surface->OnEventMouseMsg = [this](TWMMouse& m) { Log("msg " + std::to_string(m.Msg) + " " + P(m.XPos, m.YPos)); };
  }
  // Covers the whole initial 100x16 bitmap, so any later pixel shows whether the bitmap survived.
  void Fill(gfx::Argb colour) {
    surface->GetGraphics()->FillRectangle(gfx::SolidBrush(colour), gfx::RectI{0, 0, 100, 16});
  }
  TstdUIGraphics* surface = nullptr;
};

TEST_F(SurfaceTest, MoveAndResizeRaiseTheirEventsBeforeTheBitmapIsRebuilt) {
  // Move logs the move first, then the bitmap is rebuilt (reset), and the new image is 80 wide.
  surface->Move(30, -1, 80, 20, false);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move 30,-1 80,20", "reset"}));
  EXPECT_EQ(surface->GetImage()->Width(), 80);
  surface->Move(-1, -1, 80, 20, false);  // even unchanged sizes rebuild it
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move -1,-1 80,20", "reset"}));
  Fill(0xFFFF0000);
  // A -1 size keeps that dimension. With one size kept, no reset is logged and the red picture
  // stays.
  surface->Move(40, 5, -1, 20, false);  // one size kept: the bitmap and its picture stay
  EXPECT_EQ(Take(true), std::vector<std::string>{"move 40,5 -1,20"});
  EXPECT_EQ(surface->GetImage()->GetPixel(3, 3), 0xFFFF0000u);
  // SetWidth logs resize then reset, and the rebuilt bitmap starts transparent (pixel 0).
  surface->SetWidth(50);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"resize", "reset"}));
  EXPECT_EQ(surface->GetImage()->Width(), 50);
  EXPECT_EQ(surface->GetImage()->GetPixel(3, 3), 0u);  // a new, transparent bitmap
  surface->SetHeight(30);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"resize", "reset"}));
  // SetVisible logs only "visible", with no reset.
  surface->SetVisible(true);
  EXPECT_EQ(Take(true), std::vector<std::string>{"visible"});
}

TEST_F(SurfaceTest, ClearRectMakesExactlyThoseColumnsTransparent) {
  Fill(0xFF00FF00);
  Take(true);
  // ClearRect rebuilds the bitmap (one reset) and copies everything outside the rectangle. Columns
  // 10 to 19 are cleared because the right edge is exclusive.
  surface->ClearRect(TRect{10, 0, 20, 16});
  EXPECT_EQ(Take(true), std::vector<std::string>{"reset"});
  // Both the top and bottom rows are checked, so the cleared band spans the full height.
  for (int32_t x = 0; x < 100; ++x) {
    const gfx::Argb want = (x >= 10 && x < 20) ? 0u : 0xFF00FF00u;
    EXPECT_EQ(surface->GetImage()->GetPixel(x, 0), want) << x;
    EXPECT_EQ(surface->GetImage()->GetPixel(x, 15), want) << x;
  }
  surface->ClearRect(TRect{200, 0, 220, 16});  // outside: copied whole
  EXPECT_EQ(surface->GetImage()->GetPixel(50, 5), 0xFF00FF00u);
  // The new surface keeps the old one's modes.
  EXPECT_EQ(surface->GetGraphics()->GetSmoothingMode(), gfx::SmoothingMode::AntiAlias);
  EXPECT_EQ(surface->GetGraphics()->GetInterpolationMode(), gfx::InterpolationMode::HighQualityBicubic);
}

TEST_F(SurfaceTest, PaintsItsBitmapIntoTheContainerAfterTellingItsOwner) {
  // Alpha 0x80 is 128, so the buffer should hold opaque red over kBack at 128/255 coverage.
  Fill(0x80FF0000);  // half transparent over the background
  Take(true);
  container->Redraw();
  EXPECT_EQ(Take(true), std::vector<std::string>{"redraw"});
  // The surface spans container x 20 to 119 and y 10 to 25. (25, 15) lies inside it, and x 19 just
  // left of it stays background.
  EXPECT_TRUE(Near(Buffer(25, 15), Over(0xFFFF0000, 128 / 255.0f, kBack)));
  EXPECT_EQ(Buffer(19, 15), kBack);
  // RectRefresh logs its own event first, then asks the owner to redraw the same rectangle.
  surface->RectRefresh(TRect{0, 0, 30, 30});
  EXPECT_EQ(Take(true), (std::vector<std::string>{"rectrefresh 0,0", "rectredraw 0,0"}));
  surface->Refresh();
  // Refresh logs refresh, then a rectangle redraw at the surface's container origin 20,10.
  EXPECT_EQ(Take(true), (std::vector<std::string>{"refresh", "rectredraw 20,10"}));
  // After the refresh the window shows what the buffer holds.
  EXPECT_EQ(Screen(kAttach.Left + 25, kAttach.Top + 15), Buffer(25, 15));
  surface->SetVisible(false);
  Take(true);
  // An invisible surface neither raises redraw nor paints, so the buffer keeps the background.
  container->Redraw();
  EXPECT_TRUE(Take(true).empty());
  EXPECT_EQ(Buffer(25, 15), kBack);
}

TEST_F(SurfaceTest, EnterOnceEveryMessageRawAndLeaveWithinATick) {
  // Container (25,12) and (26,12) lie inside the surface. Enter is logged once, before the first
  // message. Each message carries the window-client position, which is kAttach plus the container
  // position.
  MoveTo(25, 12);
  MoveTo(26, 12);
  Down(26, 12);
  const int32_t cx = kAttach.Left + 26, cy = kAttach.Top + 12;  // window-client position
  EXPECT_EQ(Take(true), (std::vector<std::string>{"enter", "msg 512 " + P(cx - 1, cy), "msg 512 " + P(cx, cy),
                                                  "msg 513 " + P(cx, cy)}));
  // The leave timer runs while the pointer is inside. After MoveAway, leave arrives within 50 ms
  // and the timer stops.
  EXPECT_TRUE(surface->LeaveTimerRunning());
  MoveAway();
  Advance(50);
  EXPECT_EQ(Take(true), std::vector<std::string>{"leave"});
  EXPECT_FALSE(surface->LeaveTimerRunning());

  // Setting it invisible logs "visible". A later move over its area goes to the container instead,
  // with no enter.
  surface->SetVisible(false);
  MoveTo(25, 12);
  Advance(100);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"visible", "move Container 25,12"}));
}

TEST_F(SurfaceTest, LocalAndContainerCoordinates) {
  // ContainerToLocal subtracts the surface origin (20,10), and LocalToContainerRect adds it back.
  TPoint p{25, 12};
  surface->ContainerToLocal(p);
  EXPECT_EQ(p, (TPoint{5, 2}));
  TRect r{0, 0, 10, 10};
  surface->LocalToContainerRect(r);
  EXPECT_EQ(r, (TRect{20, 10, 30, 20}));
}

}  // namespace
