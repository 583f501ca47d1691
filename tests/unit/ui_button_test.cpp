// The button: frame geometry and choice, the cross-fade steps and their
// pixels, clicks, the disabled state with its caption colour, the tooltip,
// and a hover repaint that touches only the button on the window.
#include "ui_fixture.h"

using namespace uitest;
using platform::headless::Advance;

namespace {

// Each frame has a distinct solid colour, so one pixel at the button centre shows which frame is
// drawn or, mid-fade, how much of each.
constexpr gfx::Argb kNormal = 0xFFFF0000, kHover = 0xFF00FF00, kPressed = 0xFF0000FF,
                    kDisabled = 0xFF808080;

class ButtonTest : public UiTest {
 protected:
  // A 4-frame button of 10 x 10 at (20, 20).
  TstdUIbutton* AddButton(const std::string& name = "Btn",
                          std::vector<gfx::Argb> frames = {kNormal, kHover, kPressed, kDisabled}) {
    TstdUIbutton* b = nullptr;
    EXPECT_TRUE(container->AddButton(b, Strip(10, 10, frames), name, 20, 20, 10, 10, false));
    container->Update();
    return b;
  }
  // Reads the container buffer at the button centre: its corner at (20, 20) plus half of 10.
  gfx::Argb Face() const { return Buffer(25, 25); }
  static std::pair<int, int> Steps(const TstdUIbutton* b) {
    return {b->GetParams().EnterStep, b->GetParams().LeaveStep};
  }
};

TEST_F(ButtonTest, FramesAreCutAtRoundedEdges) {
  TstdUIbutton* b = nullptr;
  ASSERT_TRUE(container->AddButton(b, Solid(156, 22, 0xFF000000), "b", 0, 0, -1, -1, false));
  // The expected rect means 39-pixel frames across the 156-pixel strip, so frame 2 spans 78 to
  // 117.
  EXPECT_EQ(b->FrameRect(2), (TRect{78, 0, 117, 22}));
  b->SetImage(Solid(100, 22, 0xFF000000));
  // With 3 frames over 100 pixels, edge i is i * 100 / 3 plus 0.5, truncated.
  b->SetPicNum(3);
  EXPECT_EQ(b->FrameEdge(0), 0);
  EXPECT_EQ(b->FrameEdge(1), 33);  // 33.33 + 0.5 truncated
  EXPECT_EQ(b->FrameEdge(2), 67);  // 66.67 + 0.5 truncated
  EXPECT_EQ(b->FrameEdge(3), 100);
}

TEST_F(ButtonTest, TheFrameFollowsStateEnabledAndPicNum) {
  // Fewer frames change the pressed face: with 3 frames it still shows the pressed frame, with 2
  // the normal one. A disabled button shows frame 3 whatever the action.
  struct Case {
    const char* what;
    std::vector<gfx::Argb> frames;
    int32_t picNum;
    bool enabled;
    int action;  // 0 rest, 1 hover, 2 pressed
    gfx::Argb face;
  } cases[] = {
      {"rest", {kNormal, kHover, kPressed, kDisabled}, 4, true, 0, kNormal},
      {"hover", {kNormal, kHover, kPressed, kDisabled}, 4, true, 1, kHover},
      {"pressed", {kNormal, kHover, kPressed, kDisabled}, 4, true, 2, kPressed},
      {"pressed, 3 frames", {kNormal, kHover, kPressed}, 3, true, 2, kPressed},
      {"pressed, 2 frames", {kNormal, kHover}, 2, true, 2, kNormal},
      {"disabled at rest", {kNormal, kHover, kPressed, kDisabled}, 4, false, 0, kDisabled},
      {"disabled pressed", {kNormal, kHover, kPressed, kDisabled}, 4, false, 2, kDisabled},
  };
  for (const Case& c : cases) {
    // A fresh container per case keeps hover, press and fade state from leaking between cases;
    // with the cache off, the frame switches at once.
    auto fresh = TstdUIContainer::Create(form.get());
    fresh->SetBackColor(kBack);
    fresh->Attach(form->Handle(), kAttach);
    TstdUIbutton* b = nullptr;
    ASSERT_TRUE(fresh->AddButton(b, Strip(10, 10, c.frames), "b", 20, 20, 10, 10, false));
    b->SetPicNum(c.picNum);
    b->SetEnabled(c.enabled);
    b->SetUseCache(false);
    Advance(1000);
    if (c.action >= 1) MoveTo(25, 25);
    if (c.action == 2) Down(25, 25);
    fresh->Update();
    EXPECT_EQ(fresh->GetImage()->GetPixel(25, 25), c.face) << c.what;
    Up(25, 25);
    MoveAway();
    Advance(100);
    fresh->Detach();
  }
}

// Each fade has 5 steps, and each 50 ms tick advances the running fade. A switch starts the new
// fade at the mirror of the other's progress, Trunc((5 - reached) * 5 / 5), or at 1 if the other
// had finished.
TEST_F(ButtonTest, FadesContinueFromTheMirroredStep) {
  TstdUIbutton* b = AddButton();
  EXPECT_EQ(Steps(b), std::make_pair(5, 5));  // at rest the normal frame shows fully
  MoveTo(25, 25);
  EXPECT_EQ(Steps(b), std::make_pair(1, 1));  // fade-out was complete: fade in from 1
  Advance(50);
  EXPECT_EQ(Steps(b), std::make_pair(2, 1));
  MoveAway();
  Advance(50);  // leave after 2 of 5 fade-in steps: Trunc(3 * 5 / 5)
  EXPECT_EQ(Steps(b), std::make_pair(2, 3));
  // State is back at 0 while the fade-out is still running.
  EXPECT_EQ(b->GetParams().State, 0);
  Advance(50);
  EXPECT_EQ(Steps(b), std::make_pair(2, 4));
  MoveTo(25, 25);  // re-enter after the fade-out reached 4 of 5: Trunc(1 * 5 / 5)
  EXPECT_EQ(Steps(b), std::make_pair(1, 1));
  Advance(200);
  EXPECT_EQ(Steps(b), std::make_pair(5, 1));  // complete; the timer goes on ticking
  EXPECT_TRUE(b->TimerRunning());
  MoveAway();
  Advance(50);  // fade-in was complete: fade out from 1
  EXPECT_EQ(Steps(b), std::make_pair(5, 1));
  Advance(50);
  EXPECT_EQ(Steps(b), std::make_pair(5, 2));
  MoveTo(25, 25);  // re-enter after 2 of 5 fade-out steps: Trunc(3 * 5 / 5)
  EXPECT_EQ(Steps(b), std::make_pair(3, 1));
  MoveAway();
  Advance(200);  // LeaveStep 1 -> Trunc(2*5/5)=2, then 3, 4, 5: stopped
  EXPECT_EQ(Steps(b), std::make_pair(3, 5));
  EXPECT_FALSE(b->TimerRunning());
  EXPECT_EQ(Take(), (std::vector<std::string>{"enter Btn", "leave Btn", "enter Btn", "leave Btn",
                                              "enter Btn", "leave Btn"}));
}

TEST_F(ButtonTest, MirrorStepsWithDifferentStepCounts) {
  TstdUIbutton* b = AddButton();
  // These set 10 fade-out steps and 4 fade-in steps, so the remaining part of one fade is rescaled
  // to the other's count.
  b->SetLeaveCacheNum(10);
  b->SetEnterCacheNum(4);
  MoveTo(25, 25);       // EnterStep 1
  Advance(50);          // 2 of 4
  MoveAway();
  Advance(50);          // Trunc((4 - 2) * 10 / 4) = 5
  EXPECT_EQ(b->GetParams().LeaveStep, 5);
  Advance(100);         // 6, 7
  MoveTo(25, 25);       // Trunc((10 - 7) * 4 / 10) = Trunc(1.2) = 1
  EXPECT_EQ(b->GetParams().EnterStep, 1);
}

// At each step the outgoing frame is drawn over the background at its remaining share, and the
// incoming frame over that at its reached share.
TEST_F(ButtonTest, MidFadeTheFaceIsTheBlendOfBothFrames) {
  TstdUIbutton* b = AddButton();
  MoveTo(25, 25);  // hover, EnterStep 1 of 5: normal at 4/5, then hover at 1/5 over it
  EXPECT_TRUE(Near(Face(), Over(kHover, 0.2f, Over(kNormal, 0.8f, kBack))));
  Advance(100);    // EnterStep 3
  EXPECT_TRUE(Near(Face(), Over(kHover, 0.6f, Over(kNormal, 0.4f, kBack))));
  EXPECT_EQ(Screen(kAttach.Left + 25, kAttach.Top + 25), Face()) << "each step reaches the window";
  MoveAway();
  Advance(50);     // normal, LeaveStep Trunc(2 * 5 / 5) = 2: hover at 3/5, normal at 2/5
  EXPECT_EQ(b->GetParams().LeaveStep, 2);
  EXPECT_TRUE(Near(Face(), Over(kNormal, 0.4f, Over(kHover, 0.6f, kBack))));
  // 500 ms of ticks finishes the fade-out, leaving the plain normal frame.
  Advance(500);
  EXPECT_EQ(Face(), kNormal);
}

TEST_F(ButtonTest, WithoutCacheFramesSwitchAtOnceAndTheTimerStopsOnTheFirstTickOutside) {
  TstdUIbutton* b = AddButton();
  b->SetUseCache(false);
  MoveTo(25, 25);
  EXPECT_EQ(Face(), kHover);
  Advance(200);
  EXPECT_EQ(Face(), kHover);
  MoveAway();
  Advance(50);
  EXPECT_EQ(Face(), kNormal);
  // With the cache off there is no fade, so the first tick after leaving finds nothing to do and
  // stops the timer.
  EXPECT_FALSE(b->TimerRunning());
  EXPECT_EQ(Take(), (std::vector<std::string>{"enter Btn", "leave Btn"}));
}

TEST_F(ButtonTest, ClicksByMessageTimeAndTheDoubleClickSequence) {
  AddButton();
  struct Case {
    uint32_t held;
    bool clicks;
  } cases[] = {{799, true}, {800, false}};
  for (const Case& c : cases) {
    Advance(1000);
    Down(25, 25);
    Advance(c.held);
    Up(25, 25);
    auto got = Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "click Btn"), c.clicks ? 1 : 0) << c.held;
  }
  // The 1000 ms gaps keep each sequence from pairing with an earlier press as a double click.
  Advance(1000);
  platform::headless::DoubleClick(platform::headless::Button::Left, SX(25), SY(25));
  EXPECT_EQ(Take(), (std::vector<std::string>{"down Btn L 5,5", "up Btn L 5,5", "click Btn",
                                              "dblclick Btn", "up Btn L 5,5", "click Btn"}));
  // The double-click message does not restart the click window.
  Advance(1000);
  Down(25, 25);
  Up(25, 25);
  Advance(300);
  Down(25, 25);  // becomes a double-click message
  Advance(600);
  Up(25, 25);    // 900 ms after the only press
  // The last up gets no click because 900 ms since the only press is past the 800 ms limit found
  // above.
  EXPECT_EQ(Take(), (std::vector<std::string>{"down Btn L 5,5", "up Btn L 5,5", "click Btn",
                                              "dblclick Btn", "up Btn L 5,5"}));
  Advance(1000);
  Down(25, 25, platform::headless::Button::Right);
  Advance(10);
  Up(25, 25, platform::headless::Button::Right);
  // A right-button press and release click as well.
  EXPECT_EQ(Take(), (std::vector<std::string>{"down Btn R 5,5", "up Btn R 5,5", "click Btn"}));
}

TEST_F(ButtonTest, DisabledShowsFrameThreeAndTheDisabledCaptionRaisesNothingButTips) {
  TstdUIbutton* b = nullptr;
  ASSERT_TRUE(container->AddButton(b, Strip(60, 24, {kNormal, kHover, kPressed, kDisabled}),
                                   "Btn", 20, 20, -1, -1, false));
  b->SetFontSize(18);
  b->SetCaption("HH");
  b->SetTipText("tip");
  // Counts pixels within 1 of a colour over the 60 x 24 button, to tell the enabled caption colour
  // from the disabled one.
  auto captionPixels = [&](gfx::Argb colour) {
    int n = 0;
    for (int32_t y = 20; y < 44; ++y)
      for (int32_t x = 20; x < 80; ++x) n += Near(Buffer(x, y), colour, 1);
    return n;
  };
  container->Update();
  EXPECT_GT(captionPixels(0xFF383838), 0);
  EXPECT_EQ(captionPixels(0xFFB1BBC1), 0);
  const gfx::RectF cr = b->GetParams().CaptionRect;
  EXPECT_GT(cr.Width, 0);
  EXPECT_LE(cr.Width, 60);

  b->SetEnabled(false);
  container->Update();
  EXPECT_EQ(Buffer(21, 21), kDisabled);
  EXPECT_GT(captionPixels(0xFFB1BBC1), 0);
  EXPECT_EQ(captionPixels(0xFF383838), 0);

  MoveTo(25, 25);
  Down(25, 25);
  Up(25, 25);
  // After 600 ms of hover the tooltip shows, yet the disabled button has raised no events.
  Advance(600);
  EXPECT_TRUE(Take(true).empty());
  EXPECT_EQ(b->GetParams().State, 1);  // the state machine goes on
  ASSERT_NE(b->Tooltip(), nullptr);
  EXPECT_TRUE(b->Tooltip()->IsShowing());
  EXPECT_EQ(Buffer(21, 21), kDisabled);
  MoveAway();
  Advance(50);
  EXPECT_FALSE(b->Tooltip()->IsShowing());
}

TEST_F(ButtonTest, SwitchingShowTipOnDoesNotBuildTheTooltip) {
  TstdUIbutton* b = AddButton();
  b->SetShowTip(false);
  b->SetTipText("later");
  // Turning ShowTip back on builds no tooltip; it appears only when SetTipText runs again during
  // hover.
  b->SetShowTip(true);
  EXPECT_EQ(b->Tooltip(), nullptr);
  MoveTo(25, 25);
  Advance(1000);
  b->SetTipText("later");
  ASSERT_NE(b->Tooltip(), nullptr);
  Advance(50);
  EXPECT_TRUE(b->Tooltip()->IsShowing());
}

TEST_F(ButtonTest, AHoverRepaintWritesOnlyTheButtonsBoundsOnTheWindow) {
  AddButton();
  // Mark every window pixel; the hover may change only the button's 10 x 10.
  auto store = platform::GetBackingStore(form->Handle());
  for (int32_t y = 0; y < store.height; ++y)
    for (int32_t x = 0; x < store.width; ++x) store.pixels[size_t(y) * size_t(store.stride / 4) + size_t(x)] = 0xFF123456;
  MoveTo(25, 25);
  Advance(300);
  MoveAway();
  Advance(300);
  const TRect button = RectOfSize(kAttach.Left + 20, kAttach.Top + 20, 10, 10);
  int changedInside = 0;
  for (int32_t y = 0; y < store.height; ++y)
    for (int32_t x = 0; x < store.width; ++x) {
      const bool inside = button.Contains(TPoint{x, y});
      const bool changed = Screen(x, y) != 0xFF123456u;
      if (inside)
        changedInside += changed;
      else
        ASSERT_FALSE(changed) << x << "," << y;
    }
  // All 100 pixels of the 10 x 10 button changed, so the repaint covered the button and nothing
  // else.
  EXPECT_EQ(changedInside, 100);
}

}  // namespace
