// The label: its size from the measured text, wrapping inside MaxWidth, when
// it re-renders and repaints, and its events.
#include "ui_fixture.h"

#include "ui/geometry.h"

using namespace uitest;
using platform::headless::Advance;

namespace {

// The sentence is long enough that, once MaxWidth is 100, it wraps onto at least three lines. The
// wrapping test checks its height against that.
const char* kSentence = "The quick brown fox jumps over the lazy dog while the cache is cleared";

class LabelTest : public UiTest {
 protected:
  // Adds a label named "Lbl" at (left, top), passing -1 for both sizes. The EXPECT only records a
  // failure. The pointer is returned either way, so it stays null if the container did not set it.
  TstdUIlabel* AddLabel(const std::string& caption, int32_t left = 10, int32_t top = 10) {
    TstdUIlabel* label = nullptr;
    EXPECT_TRUE(container->AddLabel(label, "Lbl", caption, left, top, -1, -1, true));
    return label;
  }
  // The box the label measures its caption in, measured independently.
  static gfx::RectF Measure(const std::string& text, float boxWidth, float boxHeight) {
    // Measures on a 1x1 bitmap with the same rendering hint, font face and 12-point size the label
    // uses. The box starts at kAttach's top-left corner, so the result should equal the label's
    // own CaptionRect exactly.
    auto g = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
    g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
    auto font = gfx::Font::Create(gfx::FontFamily::FromName(ui::GetIconTitleFont().FaceName), 12.0f);
    return g->MeasureString(text, font.get(),
                            gfx::RectF{float(kAttach.Left), float(kAttach.Top), boxWidth, boxHeight},
                            gfx::StringFormat());
  }
  // Counts the container-buffer pixels in r that differ from the background kBack. The right and
  // bottom edges of r are exclusive.
  int CountInk(TRect r) const {
    int n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) n += Buffer(x, y) != kBack;
    return n;
  }
};

// Each caption's control size is RoundHalfUp of the measured box plus one. For example, a measured
// width of 14.5 gives 15 + 1 = 16. The label's image must have that same size. The three captions
// cover plain ASCII, CJK text and digits with a percent sign.
TEST_F(LabelTest, TheSizeIsTheMeasuredBoxRoundedHalfUpPlusOne) {
  for (const std::string caption : {"Hi", "清理缓存", "Cleaning 42%"}) {
    TstdUIlabel* label = AddLabel(caption);
    // Without a MaxWidth the caption is measured in a box bounded by kAttach.Right and
    // kAttach.Bottom.
    const gfx::RectF box = Measure(caption, float(kAttach.Right), float(kAttach.Bottom));
    EXPECT_EQ(label->GetParams().CaptionRect, box) << caption;
    EXPECT_EQ(label->GetWidth(), ui::RoundHalfUp(box.Width) + 1) << caption;
    EXPECT_EQ(label->GetHeight(), ui::RoundHalfUp(box.Height) + 1) << caption;
    EXPECT_EQ(label->GetImage()->Width(), label->GetWidth());
    EXPECT_EQ(label->GetImage()->Height(), label->GetHeight());
  }
}

TEST_F(LabelTest, LongTextWrapsInsideMaxWidthOrTheAttachRectangle) {
  TstdUIlabel* oneLine = AddLabel("The quick");
  TstdUIlabel* label = AddLabel(kSentence, 10, 40);
  const int32_t lineHeight = oneLine->GetHeight();
  EXPECT_LE(label->GetWidth(), kAttach.Right + 1);  // MaxWidth -1: AttachRect.Right
  // SetMaxWidth only stores the limit. The label keeps its unlimited width until SetCaption
  // renders it again.
  label->SetMaxWidth(100);
  EXPECT_GT(label->GetWidth(), 101) << "MaxWidth alone does not re-render";
  label->SetCaption(kSentence);
  EXPECT_LE(label->GetWidth(), 101);
  // Each wrapped line is at least lineHeight - 1 tall, because the one-line label's height already
  // includes the +1.
  EXPECT_GE(label->GetHeight(), 3 * (lineHeight - 1));
  EXPECT_EQ(label->GetParams().CaptionRect, Measure(kSentence, 100, float(kAttach.Bottom)));
}

TEST_F(LabelTest, CaptionRepaintsTheOldAndTheNewExtent) {
  TstdUIlabel* label = AddLabel("A much longer caption");
  const TRect longBounds = label->GetBoundsRect();
  EXPECT_GT(CountInk(longBounds), 0);
  label->SetCaption("x");
  EXPECT_LT(label->GetWidth(), longBounds.Width());
  // tail is the strip the long caption covered to the right of the new, shorter bounds. It is
  // clean both in the buffer and on screen, so the repaint covered the old extent and not only the
  // new one. Screen coordinates add kAttach to buffer coordinates.
  const TRect tail{label->GetBoundsRect().Right, longBounds.Top, longBounds.Right, longBounds.Bottom};
  EXPECT_EQ(CountInk(tail), 0) << "no remains of the old text";
  EXPECT_EQ(Screen(kAttach.Left + tail.Left + 5, kAttach.Top + tail.Top + 5), kBack);
  // An empty caption keeps the old picture and size.
  const TRect before = label->GetBoundsRect();
  label->SetCaption("");
  EXPECT_EQ(label->GetBoundsRect(), before);
  EXPECT_GT(CountInk(before), 0);
}

TEST_F(LabelTest, FontChangesReRenderWithoutRepainting) {
  // A white background lets the colour test below tell black ink from red ink.
  container->SetBackColor(0xFFFFFFFF);
  TstdUIlabel* label = AddLabel("HHHH");
  const TRect b = label->GetBoundsRect();
  // Ink on white: black text darkens all channels, red text only green and blue.
  auto count = [&](bool red) {
    int n = 0;
    for (int32_t y = b.Top; y < b.Bottom; ++y)
      for (int32_t x = b.Left; x < b.Right; ++x) {
        const gfx::Argb p = Buffer(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
        n += red ? (r > 0xE0 && g < 0xA0) : (r < 0xA0 && g < 0xA0);
      }
    return n;
  };
  ASSERT_GT(count(false), 0);
  label->SetFontColor(0xFFFF0000);
  // SetFontColor has already re-rendered the label's image, but the buffer still holds the black
  // text until Refresh paints it.
  EXPECT_EQ(count(true), 0);  // rendered, not shown yet
  EXPECT_GT(count(false), 0);
  label->Refresh();
  EXPECT_GT(count(true), 0);
  EXPECT_EQ(count(false), 0);
  label->SetFontSize(24);
  // SetFontSize re-measures at once, so the height grows beyond the 12-point bounds without a
  // SetCaption.
  EXPECT_GT(label->GetHeight(), b.Height());
}

// Event coordinates are local to the label: (left + 2, top + 3) arrives as 2,3. The second press
// within the double-click time gives dblclick followed by its own up and click. No enter or leave
// entries appear.
TEST_F(LabelTest, RaisesMoveDownUpClickAndDoubleClickButNoEnterOrLeave) {
  TstdUIlabel* label = AddLabel("Click me");
  const int32_t x = label->GetLeft() + 2, y = label->GetTop() + 3;
  MoveTo(x, y);
  Down(x, y);
  Advance(100);
  Up(x, y);
  Down(x, y);  // within the double-click time
  Up(x, y);
  Advance(1000);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move Lbl 2,3", "down Lbl L 2,3", "up Lbl L 2,3",
                                                  "click Lbl", "dblclick Lbl", "up Lbl L 2,3",
                                                  "click Lbl"}));
  // A press held for 800 ms and then released gives down and up but no click.
  Down(x, y);
  Advance(800);
  Up(x, y);
  EXPECT_EQ(Take(), (std::vector<std::string>{"down Lbl L 2,3", "up Lbl L 2,3"}));
}

}  // namespace
