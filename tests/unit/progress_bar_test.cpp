// The framework's progress bar on the headless backend: a child window of its
// form, filled from the left by its share of the range (full past the
// maximum), repainted when its value changes, every change recorded.
#include <gtest/gtest.h>

#include <memory>

#include "headless_fixture.h"
#include "platform/backing_store.h"
#include "platform/headless/fake_progress_bar.h"
#include "platform/progress_bar.h"

namespace fp = platform::fakeprogress;

namespace {

class ProgressBarTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.bounds = RectOfSize(50, 50, 300, 100);
    ASSERT_TRUE(form->CreateForm(p));
    form->Show();
    bar = platform::ProgressBar::Create(form->Handle(), RectOfSize(10, 20, 102, 15));
    ASSERT_NE(bar, nullptr);
    platform::headless::Flush();
  }
  void TearDown() override {
    bar.reset();
    form.reset();
    HeadlessTest::TearDown();
  }
  uint32_t Pixel(int32_t x, int32_t y) const {
    platform::PixelView v = platform::GetBackingStore(bar->Handle());
    return v.pixels[size_t(y) * size_t(v.stride / 4) + size_t(x)];
  }
  // How many of the 100 inner columns are drawn as bar.
  int FilledColumns() const {
    int n = 0;
    for (int32_t x = 1; x <= 100; ++x) n += Pixel(x, 7) == fp::kBarColor;
    return n;
  }

  std::unique_ptr<platform::Form> form;
  std::unique_ptr<platform::ProgressBar> bar;
};

TEST_F(ProgressBarTest, IsAChildWindowAtItsBounds) {
  EXPECT_EQ(platform::GetParent(bar->Handle()), form->Handle());
  EXPECT_EQ(bar->Bounds(), RectOfSize(10, 20, 102, 15));
  bar->SetBounds(15, 40, 102, 15);
  EXPECT_EQ(bar->Bounds(), RectOfSize(15, 40, 102, 15));
  EXPECT_TRUE(platform::IsWindowVisible(bar->Handle()));
  EXPECT_EQ(Pixel(0, 0), fp::kBorderColor);
}

TEST_F(ProgressBarTest, FillsItsShareOfTheRange) {
  struct Case {
    int32_t max, position;
    int filled;  // of 100 columns
  } cases[] = {
      {100, 0, 0}, {100, 50, 50}, {100, 100, 100}, {100, 105, 100},  // past the maximum: full
      {100, -5, 0}, {45, 9, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "/" << c.max);
    const uint64_t paints = fp::PaintCount(bar->Handle());
    const bool changes = bar->Max() != c.max || bar->Position() != c.position;
    bar->SetMax(c.max);
    bar->SetPosition(c.position);
    platform::headless::Flush();
    EXPECT_EQ(FilledColumns(), c.filled);
    EXPECT_EQ(bar->Position(), c.position);  // kept as given
    // One repaint for both changes, none without a change.
    EXPECT_EQ(fp::PaintCount(bar->Handle()), paints + (changes ? 1 : 0));
  }
  const auto history = fp::History(bar->Handle());
  ASSERT_GE(history.size(), 3u);
  EXPECT_EQ(history.front(), (fp::State{0, 100, 0}));
  EXPECT_EQ(history.back(), (fp::State{0, 45, 9}));
}

}  // namespace
