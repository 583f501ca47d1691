// Skin images decoded ahead on a thread of their own: the next load of that
// name takes the result, whatever the letter case, and later loads decode
// afresh as before.
#include <gtest/gtest.h>

#include "app/skin.h"

using app::LoadSkinImage;
using app::PrefetchSkinImage;

namespace {

void ExpectSamePicture(const platform::gfx::Image& got, const platform::gfx::Image& want) {
  ASSERT_EQ(got.Width(), want.Width());
  ASSERT_EQ(got.Height(), want.Height());
  EXPECT_EQ(got.EncodedBytes(), want.EncodedBytes());
  for (int y = 0; y < want.Height(); y += 37)
    for (int x = 0; x < want.Width(); x += 41) ASSERT_EQ(got.GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;
}

}  // namespace

TEST(PrefetchSkinImage, TheNextLoadTakesTheDecodedImageAndLaterLoadsDecodeAfresh) {
  const auto bg = LoadSkinImage("bg"), tool = LoadSkinImage("tb_tool");
  ASSERT_TRUE(bg && tool);
  PrefetchSkinImage("BG");
  PrefetchSkinImage("tb_tool");
  PrefetchSkinImage("bg");  // already under way: no second decoding

  // Taken in another order and letter case than prefetched.
  const auto tool1 = LoadSkinImage("TB_Tool");
  const auto bg1 = LoadSkinImage("Bg");
  const auto bg2 = LoadSkinImage("bg");
  ASSERT_TRUE(tool1 && bg1 && bg2);
  ExpectSamePicture(*tool1, *tool);
  ExpectSamePicture(*bg1, *bg);
  ExpectSamePicture(*bg2, *bg);
  // Every load still gives an image of its own.
  EXPECT_NE(bg1.get(), bg2.get());
  EXPECT_NE(bg1.get(), bg.get());
}

TEST(PrefetchSkinImage, ANameOutsideTheSetGivesNothingThenAsNow) {
  PrefetchSkinImage("no_such_image");
  EXPECT_FALSE(LoadSkinImage("no_such_image"));
  EXPECT_FALSE(LoadSkinImage("no_such_image"));
}
