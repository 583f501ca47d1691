// Pixel tests of the 2D graphics binding: draw, then read exact pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "headless_fixture.h"
#include "platform/backing_store.h"
#include "platform/graphics.h"
#include "platform/graphics/font_setting.h"
#include "platform/window.h"

namespace gfx = platform::gfx;
using gfx::Argb;

namespace {

// Channels may differ by one step of rounding.
::testing::AssertionResult Near(Argb actual, Argb expected, int tolerance = 1) {
  // Draws into gfx bitmaps, window surfaces and text, then reads exact pixels back. Near compares
  // two colours channel by channel within a tolerance and reports both in hex on failure. Pattern
  // makes a picture of transparent, translucent and opaque pixels, and CountInked counts the
  // pixels with any alpha. GraphicsText supplies a size-12 font of the icon-title face.
  // GraphicsWindow reads a window's backing store after drawing through a surface made from that
  // window.
  auto diff = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
  if (diff(gfx::AlphaOf(actual), gfx::AlphaOf(expected)) <= tolerance &&
      diff(gfx::RedOf(actual), gfx::RedOf(expected)) <= tolerance &&
      diff(gfx::GreenOf(actual), gfx::GreenOf(expected)) <= tolerance &&
      diff(gfx::BlueOf(actual), gfx::BlueOf(expected)) <= tolerance)
    return ::testing::AssertionSuccess();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08X, expected %08X", actual, expected);
  return ::testing::AssertionFailure() << buf;
}

// A picture with every kind of pixel: opaque, translucent, transparent.
std::shared_ptr<gfx::Bitmap> Pattern(int w, int h) {
  auto b = gfx::Bitmap::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Alpha is 0 where (37x + 11y) % 4 is 0 and otherwise runs from 60 to 255; at (1, 0) it is
      // 60 + 53 = 113. The colour bytes wrap through uint8_t.
      uint8_t a = uint8_t((x * 37 + y * 11) % 4 == 0 ? 0 : 60 + (x * 53 + y * 29) % 196);
      b->SetPixel(x, y, gfx::MakeArgb(a, uint8_t(x * 23), uint8_t(y * 41), uint8_t((x + y) * 7)));
    }
  return b;
}

int CountInked(const gfx::Image& img) {
  int n = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) n += gfx::AlphaOf(img.GetPixel(x, y)) != 0;
  return n;
}

}  // namespace

TEST(GraphicsBitmap, ReadsBackPlainArgbAndStoresPremultiplied) {
  auto b = gfx::Bitmap::Create(3, 1);
  // Plain ARGB goes in and comes back out; for 0x80FF8040, memory holds each colour byte scaled by
  // 128/255.
  b->SetPixel(0, 0, 0x80FF8040);
  b->SetPixel(1, 0, 0xFF123456);
  b->SetPixel(2, 0, 0x00FFFFFF);  // fully transparent keeps no colour
  EXPECT_EQ(b->GetPixel(0, 0), 0x80FF8040u);
  EXPECT_EQ(b->GetPixel(1, 0), 0xFF123456u);
  EXPECT_EQ(b->GetPixel(2, 0), 0u);
  EXPECT_EQ(b->GetPixel(3, 0), 0u) << "outside the bitmap";
  platform::PixelView v = b->Pixels();
  EXPECT_EQ(v.pixels[0], 0x80804020u) << "premultiplied in memory";
  EXPECT_EQ(v.pixels[1], 0xFF123456u);
}

TEST(GraphicsBitmap, EmptySizeIsAValidBitmapThatDrawsNothing) {
  // A zero-width bitmap is still made, and clearing or drawing into it does nothing rather than
  // failing.
  auto b = gfx::Bitmap::Create(0, 5);
  EXPECT_EQ(b->Width(), 0);
  auto g = gfx::Graphics::FromBitmap(b);
  g->Clear(0xFFFFFFFF);
  g->DrawImage(Pattern(4, 4).get(), 0, 0);
  EXPECT_EQ(g->Width(), 0);
}

TEST(GraphicsPng, RoundTripsThroughMemoryAndKeepsTheBytes) {
  auto src = Pattern(7, 5);
  std::vector<uint8_t> png = src->EncodePng();
  ASSERT_FALSE(png.empty());
  auto img = gfx::Image::DecodePng(png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width(), 7);
  EXPECT_EQ(img->Height(), 5);
  // EncodedBytes returns the bytes the image was decoded from, unchanged.
  EXPECT_EQ(img->EncodedBytes(), png);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(img->GetPixel(x, y), src->GetPixel(x, y)) << x << "," << y;
}

TEST(GraphicsPng, RejectsDataThatIsNotAWholePng) {
  std::vector<uint8_t> png = Pattern(7, 5)->EncodePng();
  // Half a PNG, text with another format's header, no bytes, and a null pointer with a length all
  // decode to nothing.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  std::string text = "GIF89a not a png at all";
  EXPECT_FALSE(gfx::Image::DecodePng(truncated));
  EXPECT_FALSE(gfx::Image::DecodePng(text.data(), text.size()));
  EXPECT_FALSE(gfx::Image::DecodePng(std::vector<uint8_t>{}));
  EXPECT_FALSE(gfx::Image::DecodePng(nullptr, 10));
}

TEST(GraphicsDraw, UnscaledCopyIsExactUnderEveryInterpolationMode) {
  auto src = Pattern(13, 9);
  for (auto mode : {gfx::InterpolationMode::Default, gfx::InterpolationMode::HighQualityBicubic,
                    gfx::InterpolationMode::Bilinear, gfx::InterpolationMode::NearestNeighbor}) {
    auto dst = gfx::Bitmap::Create(20, 20);
    auto g = gfx::Graphics::FromBitmap(dst);
    g->SetInterpolationMode(mode);
    g->DrawImage(src.get(), 3, 4);
    // Source box form, a part of the picture, integer and real coordinates.
    g->DrawImage(src.get(), gfx::RectI{0, 15, 5, 4}, gfx::RectI{2, 3, 5, 4});
    g->DrawImage(src.get(), gfx::RectF{10, 15, 5, 4}, gfx::RectF{2, 3, 5, 4});
    // RectI is x, y, width and height, so both 5 by 4 copies take source pixels from (2, 3) on and
    // land at (0, 15) and (10, 15).
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(dst->GetPixel(x + 3, y + 4), src->GetPixel(x, y));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        ASSERT_EQ(dst->GetPixel(x, y + 15), src->GetPixel(x + 2, y + 3));
        ASSERT_EQ(dst->GetPixel(x + 10, y + 15), src->GetPixel(x + 2, y + 3));
      }
    EXPECT_EQ(dst->GetPixel(2, 4), 0u) << "nothing outside the destination";
  }
}

TEST(GraphicsDraw, BlendsSourceOverDestination) {
  // Worked in premultiplied values: half red over blue keeps red 0x80 and blue 255 * 127/255 =
  // 0x7F. Two alpha-0x80 layers give alpha 128 + 128 * 127/255 = 0xC0, red 128 * 255/192 = 0xAA,
  // and blue about 64 * 255/192 = 0x55.
  struct Case {
    Argb under, over, expected;
  } cases[] = {
      {0xFF0000FF, 0x80FF0000, 0xFF80007F},  // half red over blue
      {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},  // opaque replaces
      {0xFF336699, 0x00FFFFFF, 0xFF336699},  // transparent leaves
      {0x00000000, 0x80FF0000, 0x80FF0000},  // over nothing keeps its alpha
      {0x800000FF, 0x80FF0000, 0xC0AA0055},  // translucent over translucent
  };
  for (const Case& c : cases) {
    auto dst = gfx::Bitmap::Create(2, 2);
    auto g = gfx::Graphics::FromBitmap(dst);
    g->Clear(c.under);
    g->FillRectangle(gfx::SolidBrush(c.over), gfx::RectI{0, 0, 2, 2});
    EXPECT_TRUE(Near(dst->GetPixel(1, 1), c.expected)) << std::hex << c.under << " " << c.over;
    // The same through an image.
    auto src = gfx::Bitmap::Create(1, 1);
    src->SetPixel(0, 0, c.over);
    g->Clear(c.under);
    g->DrawImage(src.get(), 1, 0);
    EXPECT_TRUE(Near(dst->GetPixel(1, 0), c.expected)) << std::hex << c.under << " " << c.over;
  }
}

TEST(GraphicsDraw, SourceCopyReplacesPixelsAlphaIncluded) {
  auto dst = gfx::Bitmap::Create(4, 1);
  auto g = gfx::Graphics::FromBitmap(dst);
  g->Clear(0xFFFFFFFF);
  // SourceCopy writes the brush colour with its 0x40 alpha instead of blending it over white; the
  // pixels on either side of the 2-wide rectangle keep the white.
  g->SetCompositingMode(gfx::CompositingMode::SourceCopy);
  g->FillRectangle(gfx::SolidBrush(0x40FF0000), gfx::RectI{1, 0, 2, 1});
  EXPECT_EQ(dst->GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(Near(dst->GetPixel(1, 0), 0x40FF0000));
  EXPECT_EQ(dst->GetPixel(3, 0), 0xFFFFFFFFu);
}

TEST(GraphicsDraw, AlphaFactorOfTheColourMatrixScalesTheImage) {
  auto white = gfx::Bitmap::Create(4, 4);
  gfx::Graphics::FromBitmap(white)->Clear(0xFFFFFFFF);
  for (bool scaled : {false, true}) {
    auto dst = gfx::Bitmap::Create(8, 8);
    auto g = gfx::Graphics::FromBitmap(dst);
    g->Clear(0xFF000000);
    g->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
    gfx::ImageAttributes attrs;
    attrs.SetColorMatrix(gfx::ColorMatrix::AlphaFactor(0.4f));
    g->DrawImage(white.get(), gfx::RectI{0, 0, scaled ? 8 : 4, scaled ? 8 : 4}, gfx::RectI{0, 0, 4, 4}, &attrs);
    // 0.4 of white over opaque black: 102 in every channel.
    EXPECT_TRUE(Near(dst->GetPixel(2, 2), 0xFF666666)) << scaled;
    // Unscaled, the 4 by 4 draw leaves (6, 6) black; stretched to 8 by 8, it covers that pixel
    // with the same grey as (2, 2).
    EXPECT_EQ(dst->GetPixel(6, 6), scaled ? dst->GetPixel(2, 2) : 0xFF000000u);
  }
}

TEST(GraphicsDraw, FullColourMatrixTransformsEachPixel) {
  auto src = gfx::Bitmap::Create(1, 1);
  src->SetPixel(0, 0, 0xFFFF0000);
  // m is indexed [source channel][output channel], so m[0][1] = 1 sends the source's red into the
  // output's green, and m[3][3] = 0.5 halves alpha to about 0x80.
  gfx::ColorMatrix swap = gfx::ColorMatrix::Identity();
  swap.m[0][0] = 0;  // red goes to green
  swap.m[0][1] = 1;
  swap.m[3][3] = 0.5f;
  gfx::ImageAttributes attrs;
  attrs.SetColorMatrix(swap);
  auto dst = gfx::Bitmap::Create(1, 1);
  gfx::Graphics::FromBitmap(dst)->DrawImage(src.get(), gfx::RectI{0, 0, 1, 1}, gfx::RectI{0, 0, 1, 1}, &attrs);
  EXPECT_TRUE(Near(dst->GetPixel(0, 0), 0x8000FF00));
}

TEST(GraphicsDraw, StretchedStripFrameKeepsToItsOwnPixels) {
  // Two frames, red | blue; frame 0 stretched three times.
  auto strip = gfx::Bitmap::Create(8, 4);
  auto sg = gfx::Graphics::FromBitmap(strip);
  sg->FillRectangle(gfx::SolidBrush(0xFFFF0000), gfx::RectI{0, 0, 4, 4});
  sg->FillRectangle(gfx::SolidBrush(0xFF0000FF), gfx::RectI{4, 0, 4, 4});
  auto dst = gfx::Bitmap::Create(12, 12);
  auto g = gfx::Graphics::FromBitmap(dst);
  g->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  // Source box {0, 0, 4, 4} scaled to 12 by 12 is a factor of 3, and the filter must sample only
  // inside that box.
  g->DrawImage(strip.get(), gfx::RectI{0, 0, 12, 12}, gfx::RectI{0, 0, 4, 4});
  // No blue bleeds in from frame 1, and the edges do not fade out.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(dst->GetPixel(x, y), 0xFFFF0000u) << x << "," << y;
}

TEST(GraphicsDraw, DrawingInPartsWithTheWholeSampleBoxEqualsDrawingWhole) {
  auto src = Pattern(10, 6);
  auto whole = gfx::Bitmap::Create(37, 23);
  auto parts = gfx::Bitmap::Create(37, 23);
  auto gw = gfx::Graphics::FromBitmap(whole);
  auto gp = gfx::Graphics::FromBitmap(parts);
  gw->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  gp->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  gw->DrawImage(src.get(), gfx::RectF{0, 0, 37, 23}, gfx::RectF{0, 0, 10, 6});
  // Left and right halves mapped back into the source.
  const float k = 10.0f / 37.0f, ky = 6.0f / 23.0f;
  const gfx::RectI all{0, 0, 10, 6};
  // Each half maps its destination box back into the source through k and ky. The last argument
  // passes the whole picture as the box the filter may sample, so pixels at the seam x = 15 see
  // the same neighbours as in the whole draw and match within one step.
  gp->DrawImage(src.get(), gfx::RectF{0, 0, 15, 23}, gfx::RectF{0, 0, 15 * k, 23 * ky}, nullptr, all);
  gp->DrawImage(src.get(), gfx::RectF{15, 0, 22, 23}, gfx::RectF{15 * k, 0, 22 * k, 23 * ky}, nullptr, all);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_TRUE(Near(parts->GetPixel(x, y), whole->GetPixel(x, y), 1)) << x << "," << y;
}

TEST(GraphicsDraw, RectangleOutlineCoversTheBoxEdges) {
  auto dst = gfx::Bitmap::Create(8, 6);
  auto g = gfx::Graphics::FromBitmap(dst);
  g->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
  // The box is x 1, y 1, width 5, height 3. A one-pixel pen covers columns 1 to 6 and rows 1 to 4,
  // one past the width and height, and each edge pixel is wholly the pen colour even with
  // antialiasing.
  g->DrawRectangle(gfx::Pen(0xC8A0B4D2, 1.0f), gfx::RectI{1, 1, 5, 3});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool edge = (x >= 1 && x <= 6 && (y == 1 || y == 4)) || (y >= 1 && y <= 4 && (x == 1 || x == 6));
      ASSERT_TRUE(Near(dst->GetPixel(x, y), edge ? 0xC8A0B4D2u : 0u)) << x << "," << y;
    }
}

TEST(GraphicsClip, RectMinusRectLeavesExactlyTheExcludedColumns) {
  auto dst = gfx::Bitmap::Create(10, 4);
  auto g = gfx::Graphics::FromBitmap(dst);
  // The clip is the first box, columns 0 to 7, less columns 3 and 4; the excluded box runs from y
  // -5 to 15, past the bitmap. Clear, the image and the fill all obey the clip, leaving columns 3,
  // 4, 8 and 9 at zero.
  g->SetClipExclude(gfx::RectI{0, 0, 8, 4}, gfx::RectI{3, -5, 2, 20});
  g->Clear(0xFF00FF00);
  g->DrawImage(Pattern(10, 4).get(), 0, 0);
  g->FillRectangle(gfx::SolidBrush(0xFFFF0000), gfx::RectI{0, 0, 10, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      bool untouched = x == 3 || x == 4 || x >= 8;
      ASSERT_EQ(dst->GetPixel(x, y), untouched ? 0u : 0xFFFF0000u) << x << "," << y;
    }
  // After the reset, the blue fill reaches the columns that were excluded before.
  g->ResetClip();
  g->FillRectangle(gfx::SolidBrush(0xFF0000FF), gfx::RectI{0, 0, 10, 4});
  EXPECT_EQ(dst->GetPixel(3, 0), 0xFF0000FFu);
  EXPECT_EQ(dst->GetPixel(9, 3), 0xFF0000FFu);
}

TEST(GraphicsModes, KeepWhatWasSet) {
  auto g = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  g->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
  g->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
  // Each getter returns what was set, compared here by the enum's number.
  EXPECT_EQ(int(g->GetSmoothingMode()), 4);
  EXPECT_EQ(int(g->GetInterpolationMode()), 7);
  EXPECT_EQ(int(g->GetTextRenderingHint()), 3);
}

// ---------------------------------------------------------------------------
// Text

namespace {

const std::string kCaption = "官网首页 游戏资料";

class GraphicsText : public ::testing::Test {
 protected:
  // The font is the icon-title face at size 12, the same for every text test.
  std::shared_ptr<gfx::Font> font_ =
      gfx::Font::Create(gfx::FontFamily::FromName(gfx::GetIconTitleFontSetting().faceName), 12.0f);
  gfx::StringFormat format_{0, 0};
};

}  // namespace

TEST_F(GraphicsText, MissingFamilyFallsBackToAFaceWithChineseGlyphs) {
  auto family = gfx::FontFamily::FromName("No Such Family 42");
  // The family keeps the name asked for, while Name reports the face used in its place.
  EXPECT_EQ(family->RequestedName(), "No Such Family 42");
  EXPECT_NE(family->Name(), "No Such Family 42");
  auto font = gfx::Font::Create(family, 14.0f, gfx::FontStyleBold);
  // Every glyph of the caption is found: no boxes.
  EXPECT_TRUE(font->HasGlyphsFor(kCaption));
  EXPECT_FALSE(font->HasGlyphsFor("\xF3\xB0\x80\x80")) << "a private-use character has no glyph";
}

TEST_F(GraphicsText, ChineseCaptionMeasuresToAPlausibleBoxAndDraws) {
  auto dst = gfx::Bitmap::Create(200, 40);
  auto g = gfx::Graphics::FromBitmap(dst);
  g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
  // The 200 by 40 layout box is larger than the text, so the measured box is the text's own size.
  gfx::RectF box = g->MeasureString(kCaption, font_.get(), gfx::RectF{0, 0, 200, 40}, format_);
  // Eight CJK characters and a space at 12 px.
  EXPECT_GT(box.Width, 8 * 10.0f);
  EXPECT_LT(box.Width, 9 * 14.0f);
  EXPECT_GE(box.Height, 12.0f);
  EXPECT_LE(box.Height, 24.0f);
  g->DrawString(kCaption, font_.get(), gfx::RectF{0, 0, 200, 40}, format_, gfx::SolidBrush(0xFF202020));
  EXPECT_GT(CountInked(*dst), 100);
  // Nothing drawn right of or below the measured box.
  for (int y = 0; y < 40; ++y)
    for (int x = int(box.Width) + 2; x < 200; ++x) ASSERT_EQ(dst->GetPixel(x, y), 0u) << x << "," << y;
}

TEST_F(GraphicsText, LongCaptionWrapsInANarrowBoxAndIsClippedToIt) {
  auto g = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  const std::string text = "此操作将退出游戏，是否继续？ Continue anyway";
  // In the wide 1000 by 1000 box the text is one line. In the narrow box, 60 wide, the same text
  // wraps to at least three lines and keeps the layout box's origin.
  gfx::RectF wide = g->MeasureString(text, font_.get(), gfx::RectF{0, 0, 1000, 1000}, format_);
  gfx::RectF narrow = g->MeasureString(text, font_.get(), gfx::RectF{5, 6, 60, 1000}, format_);
  EXPECT_EQ(narrow.X, 5.0f);
  EXPECT_EQ(narrow.Y, 6.0f);
  EXPECT_LE(narrow.Width, 60.0f);
  EXPECT_GE(narrow.Height, 3 * wide.Height);
  // A zero-sized layout box means no limit, so the text stays on one line, as in the wide box. An
  // empty string measures to zero size at the box's origin.
  gfx::RectF unlimited = g->MeasureString(text, font_.get(), gfx::RectF{0, 0, 0, 0}, format_);
  EXPECT_EQ(unlimited.Height, wide.Height);
  EXPECT_EQ(g->MeasureString("", font_.get(), gfx::RectF{1, 2, 50, 50}, format_), (gfx::RectF{1, 2, 0, 0}));

  auto dst = gfx::Bitmap::Create(100, 100);
  auto dg = gfx::Graphics::FromBitmap(dst);
  // Drawn text is clipped to the layout box, x 10 to 69 and y 10 to 29, which is shorter than the
  // three or more wrapped lines.
  dg->DrawString(text, font_.get(), gfx::RectF{10, 10, 60, 20}, format_, gfx::SolidBrush(0xFFFFFFFF));
  EXPECT_GT(CountInked(*dst), 50);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      if (x < 10 || x >= 70 || y < 10 || y >= 30) ASSERT_EQ(dst->GetPixel(x, y), 0u) << x << "," << y;
    }
}

TEST_F(GraphicsText, StylesChangeTheDrawing) {
  // Each style draws the same text at size 16 in the fixture's family; bold, underline and
  // strikeout must each ink more pixels than regular.
  auto draw = [&](gfx::FontStyleFlags style) {
    auto dst = gfx::Bitmap::Create(120, 30);
    auto font = gfx::Font::Create(font_->Family(), 16.0f, style);
    gfx::Graphics::FromBitmap(dst)->DrawString("Corvane微端", font.get(), gfx::RectF{0, 0, 120, 30}, format_,
                                               gfx::SolidBrush(0xFF000000));
    return CountInked(*dst);
  };
  int regular = draw(gfx::FontStyleRegular);
  EXPECT_GT(draw(gfx::FontStyleBold), regular);
  EXPECT_GT(draw(gfx::FontStyleUnderline), regular);
  EXPECT_GT(draw(gfx::FontStyleStrikeout), regular);
}

TEST(GraphicsFontSetting, DesktopFontNameGivesFaceAndPixelHeight) {
  // xftDpi is in 1024ths of a dpi, and -1 means unset, read as 96. Points convert at dpi / 72 and
  // round: 11 at 96 is 14.67, so 15, and 10 at 120 is 16.67, so 17, while a px size stays 13 at
  // any dpi. Of a comma list only the first family counts, and the long name is cut to its first
  // 31 characters.
  struct {
    const char* setting;
    int xftDpi;
    const char* face;
    int height;
  } cases[] = {
      {"Cantarell 11", -1, "Cantarell", 15},                     // points at 96 dpi
      {"Ubuntu 10", 120 * 1024, "Ubuntu", 17},                   // a scaled desktop
      {"Noto Sans CJK SC, Sans Bold 9", 96 * 1024, "Noto Sans CJK SC", 12},
      {"DejaVu Sans 13px", 144 * 1024, "DejaVu Sans", 13},       // pixels stay pixels
      {"An Exceedingly Long Family Name For A Font 10", -1, "An Exceedingly Long Family Name", 13},
      {"", -1, "Noto Sans CJK SC", 12},                          // nothing usable: the fixed face
  };
  for (const auto& c : cases) {
    gfx::IconTitleFontSetting s = gfx::FontSettingFromName(c.setting, c.xftDpi);
    EXPECT_EQ(s.faceName, c.face) << c.setting;
    EXPECT_EQ(s.height, c.height) << c.setting;
  }
}

TEST(GraphicsFontSetting, HeadlessUsesTheFixedCjkFace) {
  // Headless, the setting comes back as the fixed face at height 12, the same result as for an
  // empty setting.
  gfx::IconTitleFontSetting s = gfx::GetIconTitleFontSetting();
  EXPECT_EQ(s.faceName, "Noto Sans CJK SC");
  EXPECT_EQ(s.height, 12);
  EXPECT_EQ(gfx::FontFamily::FromName(s.faceName)->Name(), s.faceName) << "the face is installed";
}

// ---------------------------------------------------------------------------
// Drawing surfaces on windows

namespace {

class GraphicsWindow : public HeadlessTest {
 protected:
  static uint32_t StorePixel(platform::Hwnd h, int x, int y) {
    platform::PixelView v = platform::GetBackingStore(h);
    // stride counts bytes, so stride / 4 pixels make a row.
    return v.pixels[y * (v.stride / 4) + x];
  }
};

}  // namespace

TEST_F(GraphicsWindow, DrawsIntoTheBackingStoreAndFollowsResizes) {
  platform::CreateParams params;
  params.className = "GraphicsWindowTest";
  params.bounds = RectOfSize(10, 10, 40, 30);
  platform::Hwnd h = platform::CreateWindow(params);
  ASSERT_NE(h, 0);
  auto g = gfx::Graphics::FromWindow(h);
  // A surface made from the window takes the window's 40 by 30 size.
  EXPECT_EQ(g->Width(), 40);
  EXPECT_EQ(g->Height(), 30);
  g->Clear(0xFF102030);
  g->FillRectangle(gfx::SolidBrush(0x80FFFFFF), gfx::RectI{5, 5, 10, 10});
  EXPECT_EQ(StorePixel(h, 0, 0), 0xFF102030u);
  // For 0x80FFFFFF over 0xFF102030, red is 16 + 239 * 128/255 = 136 = 0x88, and green and blue
  // come to 0x90 and 0x98 the same way. The result is opaque, so the stored and plain values
  // match.
  EXPECT_EQ(StorePixel(h, 6, 6), 0xFF889098u) << "premultiplied blend in the store";

  // A resize replaces the store; the same surface draws into the new one.
  platform::MoveWindow(h, 10, 10, 80, 60);
  EXPECT_EQ(g->Width(), 80);
  g->FillRectangle(gfx::SolidBrush(0xFF00FF00), gfx::RectI{70, 50, 5, 5});
  EXPECT_EQ(StorePixel(h, 72, 52), 0xFF00FF00u);

  // Once the window is gone the surface draws nothing and does not fail.
  platform::DestroyWindow(h);
  EXPECT_EQ(g->Width(), 0);
  g->Clear(0xFFFFFFFF);
  g->DrawImage(Pattern(4, 4).get(), 0, 0);
}
