// The embedded skin set: lookup, sizes, transparency where the windows need it,
// and artwork that fits the frame layouts and nine-grid rectangles it is drawn
// with.
#include <gtest/gtest.h>

#include <string>

#include "app/skin.h"
#include "app/skin_resources.h"

namespace gfx = platform::gfx;
using app::LoadSkinImage;

TEST(LoadSkinImage, NameIsMatchedWithoutRegardToCaseAndEachCallGivesANewImage) {
  auto a = LoadSkinImage("bg"), b = LoadSkinImage("BG"), c = LoadSkinImage("Bg");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->EncodedBytes(), b->EncodedBytes());
  EXPECT_EQ(a->EncodedBytes(), c->EncodedBytes());
  for (auto [x, y] : {std::pair{0, 0}, {500, 300}, {1100, 600}, {508, 163}}) {
    EXPECT_EQ(a->GetPixel(x, y), b->GetPixel(x, y));
    EXPECT_EQ(a->GetPixel(x, y), c->GetPixel(x, y));
  }
  EXPECT_TRUE(LoadSkinImage("Btn_FrmClose"));
  EXPECT_TRUE(LoadSkinImage("IMG_FRMBACK"));
}

TEST(LoadSkinImage, NamesOutsideTheSetGiveNothing) {
  for (const char* name : {"img_tab_side", "img_tab_newtab", "", "bg.png", "b", "bgx", "skin/bg"})
    EXPECT_FALSE(LoadSkinImage(name)) << name;
}

TEST(LoadSkinImage, DataThatIsNotAPngGivesNothing) {
  static const uint8_t text[] = "just some text, not a picture";
  const auto* png = app::SkinResources().data();
  ASSERT_FALSE(app::SkinResources().empty());
  // A PNG cut short after its header decodes to nothing too.
  const app::SkinResource table[] = {{"text", text, sizeof text}, {"cut", png->data, 40}, {"empty", nullptr, 0},
                                     {"good", png->data, png->size}};
  EXPECT_FALSE(LoadSkinImage("TEXT", table));
  EXPECT_FALSE(LoadSkinImage("cut", table));
  EXPECT_FALSE(LoadSkinImage("empty", table));
  EXPECT_TRUE(LoadSkinImage("good", table));
}

TEST(LoadSkinImage, TheImageOwnsACopyOfThePngBytes) {
  auto img = LoadSkinImage("tb_tool");
  ASSERT_TRUE(img);
  const app::SkinResource* res = nullptr;
  for (const auto& r : app::SkinResources())
    if (std::string(r.name) == "tb_tool") res = &r;
  ASSERT_TRUE(res);
  EXPECT_EQ(img->EncodedBytes(), std::vector<uint8_t>(res->data, res->data + res->size));
  EXPECT_NE(img->EncodedBytes().data(), res->data);
}

TEST(SkinSet, EveryImageAWindowUsesIsThereAtItsSize) {
  struct {
    const char* name;
    int w, h;
  } set[] = {{"bg", 1113, 606},           {"btn_frmclose", 156, 22},    {"btn_frmmax", 108, 22},
             {"btn_frmrestore", 108, 22}, {"btn_frmmin", 108, 22},      {"btn_pub_close", 80, 23},
             {"btn_pub_normal", 292, 23}, {"btn_pub_ok", 292, 23},      {"img_addaccount", 284, 150},
             {"img_frmback", 6, 32},      {"img_frmline", 45, 1},       {"img_fullscreen", 338, 64},
             {"img_icon", 48, 48},        {"img_pub_frmback", 284, 48}, {"img_tab_item", 573, 32},
             {"img_tab_close", 48, 16},   {"img_tab_icon_default", 16, 16}, {"img_tab_process", 256, 16},
             {"img_tb_item", 36, 24},     {"img_tb_dropdown", 44, 24},  {"img_tb_arrow", 16, 16},
             {"tb_addaccount", 16, 16},   {"tb_fullscreen", 16, 16},    {"tb_voiceopen", 16, 16},
             {"tb_voiceclose", 16, 16},   {"tb_minimize", 16, 16},      {"tb_tool", 16, 16},
             {"mainicon_16", 16, 16},     {"mainicon_24", 24, 24},      {"mainicon_32", 32, 32},
             {"mainicon_48", 48, 48}};
  for (auto s : set) {
    auto img = LoadSkinImage(s.name);
    ASSERT_TRUE(img) << s.name;
    EXPECT_EQ(img->Width(), s.w) << s.name;
    EXPECT_EQ(img->Height(), s.h) << s.name;
  }
}

TEST(SkinSet, LauncherPictureHasSoftEdgesAndSolidSpots) {
  auto bg = LoadSkinImage("bg");
  ASSERT_TRUE(bg);
  auto alpha = [&](int x, int y) { return int(gfx::AlphaOf(bg->GetPixel(x, y))); };
  EXPECT_EQ(alpha(1112, 0), 0) << "clear above the picture";
  EXPECT_EQ(alpha(1112, 300), 0) << "clear beside the picture";
  // The edge fades out through a soft shadow rather than stopping hard.
  int partial = 0;
  for (int x = 1097; x < 1113; ++x) partial += alpha(x, 300) > 0 && alpha(x, 300) < 255;
  EXPECT_GE(partial, 5);
  // The links, the caption spots and the login page's bed are opaque.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(alpha(508 + 113 * i, 163), 255) << "link " << i;
  EXPECT_EQ(alpha(1031, 114), 255);
  EXPECT_EQ(alpha(1058, 114), 255);
  EXPECT_EQ(alpha(435 + 297, 198 + 185), 255);
  // A link's face differs from the bar between two links.
  EXPECT_NE(bg->GetPixel(480, 170), bg->GetPixel(564, 175));
}

TEST(SkinSet, FullScreenBarIsShapedAndItsButtonIsInTheActiveArea) {
  auto bar = LoadSkinImage("img_fullscreen");
  ASSERT_TRUE(bar);
  EXPECT_LT(gfx::AlphaOf(bar->GetPixel(0, 63)), 64) << "rounded, transparent corner";
  EXPECT_LT(gfx::AlphaOf(bar->GetPixel(337, 63)), 64);
  for (int x : {190, 250, 313})
    for (int y : {28, 34, 40}) EXPECT_EQ(gfx::AlphaOf(bar->GetPixel(x, y)), 255) << x << "," << y;
  // The button stands out from the bar around it.
  auto lum = [](gfx::Argb c) { return gfx::RedOf(c) + gfx::GreenOf(c) + gfx::BlueOf(c); };
  EXPECT_GT(lum(bar->GetPixel(190, 30)), lum(bar->GetPixel(120, 50)) + 200);
  // The bottom rows stay visible when the bar has slid up.
  int visible = 0;
  for (int x = 0; x < 338; ++x) visible += gfx::AlphaOf(bar->GetPixel(x, 61)) > 128;
  EXPECT_GT(visible, 40);
}

namespace {

bool SameFrames(const gfx::Image& img, int fw, int a, int b) {
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < fw; ++x)
      if (img.GetPixel(a * fw + x, y) != img.GetPixel(b * fw + x, y)) return false;
  return true;
}

// Whether every row is constant across columns [l, r) and every column is
// constant across rows [t, b) inside that box, so stretching changes nothing.
::testing::AssertionResult Stretchable(const gfx::Image& img, int l, int t, int r, int b, bool rows = true) {
  for (int y = 0; y < img.Height(); ++y)
    for (int x = l; x < r; ++x)
      if (img.GetPixel(x, y) != img.GetPixel(l, y))
        return ::testing::AssertionFailure() << "column " << x << " differs in row " << y;
  if (rows)
    for (int y = t; y < b; ++y)
      for (int x = 0; x < img.Width(); ++x)
        if (img.GetPixel(x, y) != img.GetPixel(x, t))
          return ::testing::AssertionFailure() << "row " << y << " differs at column " << x;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SkinSet, StripsHoldDistinctFrames) {
  struct {
    const char* name;
    int frames;
    std::vector<std::pair<int, int>> differ;  // frame pairs that must not be equal
  } strips[] = {{"btn_frmclose", 4, {{0, 1}, {1, 2}, {0, 3}}},  {"btn_frmmax", 4, {{0, 1}, {1, 2}, {0, 3}}},
                {"btn_frmrestore", 4, {{0, 1}, {1, 2}, {0, 3}}}, {"btn_frmmin", 4, {{0, 1}, {1, 2}, {0, 3}}},
                {"btn_pub_close", 4, {{0, 1}, {1, 2}, {0, 3}}}, {"btn_pub_normal", 4, {{0, 1}, {1, 2}, {0, 3}}},
                {"btn_pub_ok", 4, {{0, 1}, {1, 2}, {0, 3}}},    {"img_tab_item", 3, {{0, 1}, {1, 2}, {0, 2}}},
                {"img_tab_close", 3, {{0, 1}, {1, 2}}},         {"img_tb_item", 4, {{0, 1}, {1, 2}}},
                {"img_tb_dropdown", 4, {{0, 1}, {1, 2}}}};
  for (const auto& s : strips) {
    auto img = LoadSkinImage(s.name);
    ASSERT_TRUE(img) << s.name;
    ASSERT_EQ(img->Width() % s.frames, 0) << s.name;
    for (auto [a, b] : s.differ) EXPECT_FALSE(SameFrames(*img, img->Width() / s.frames, a, b)) << s.name << " " << a << "/" << b;
  }
  // Sixteen different loading frames.
  auto spin = LoadSkinImage("img_tab_process");
  for (int f = 1; f < 16; ++f) EXPECT_FALSE(SameFrames(*spin, 16, f - 1, f)) << f;
}

TEST(SkinSet, ArtworkFitsTheNineGridRectanglesItIsDrawnWith) {
  // Title bar (2, 2, 4, 30): stretched sideways only.
  EXPECT_TRUE(Stretchable(*LoadSkinImage("img_frmback"), 2, 2, 4, 30, false));
  // Shared dialog background (3, 31, 281, 45): the title band stretches
  // sideways, the body both ways.
  auto dialog = app::SharedSkin().DialogBackground;
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(Stretchable(*dialog, 3, 31, 281, 45));
  // Toolbar item frames (3, 3, 5, 21), each on its own; items are as high as
  // the frames, so only the sideways stretch shows.
  auto item = LoadSkinImage("img_tb_item");
  for (int f = 0; f < 4; ++f) {
    auto frame = gfx::Bitmap::Create(9, 24);
    gfx::Graphics::FromBitmap(frame)->DrawImage(item.get(), gfx::RectI{0, 0, 9, 24}, gfx::RectI{f * 9, 0, 9, 24});
    EXPECT_TRUE(Stretchable(*frame, 3, 3, 5, 21, false)) << "frame " << f;
  }
  // The tab slices stretch between their 8-pixel caps, sideways.
  auto tab = LoadSkinImage("img_tab_item");
  for (int k = 0; k < 3; ++k) {
    auto slice = gfx::Bitmap::Create(191, 32);
    gfx::Graphics::FromBitmap(slice)->DrawImage(tab.get(), gfx::RectI{0, 0, 191, 32}, gfx::RectI{k * 191, 0, 191, 32});
    EXPECT_TRUE(Stretchable(*slice, 8, 0, 183, 32, false)) << "slice " << k;
  }
}

TEST(SharedSkin, ObjectsHaveTheirValues) {
  const app::SharedSkinObjects& s = app::SharedSkin();
  EXPECT_EQ(&s, &app::SharedSkin()) << "created once";
  ASSERT_TRUE(s.FramePen);
  EXPECT_EQ(s.FramePen->Color(), 0xC8A0B4D2u);
  EXPECT_EQ(s.FramePen->Width(), 1.0f);
  EXPECT_EQ(s.ToolbarGridRect, (TRect{3, 3, 5, 21}));
  EXPECT_EQ(s.DialogGridRect, (TRect{3, 31, 281, 45}));
  ASSERT_TRUE(s.DialogBackground);
  EXPECT_EQ(s.DialogBackground->Width(), 284);
  EXPECT_EQ(s.DialogBackground->Height(), 48);
}
