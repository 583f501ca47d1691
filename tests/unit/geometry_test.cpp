// Rounding, rectangle arithmetic and the three nine-grid forms, checked on
// pixels.
#include <gtest/gtest.h>

#include "platform/messages.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;
using gfx::Argb;

// Tests the ui geometry helpers on plain numbers, then checks picture drawing on pixels.
// GridPicture paints a 10 by 11 picture in nine region colours with checkered corners. Canvas
// makes a blank bitmap with a bicubic graphics on it. ExpectNineGrid walks every output pixel and
// demands exact corner copies, each stretched piece exactly its region's colour, and zero outside
// the destination. The DrawImagePart tests compare partial draws with one whole draw.
TEST(Geometry, RoundHalfUpRoundsHalvesTowardsPlusInfinity) {
  struct {
    long double x;
    int64_t expected;
  } cases[] = {{2.5, 3}, {-2.5, -2}, {2.4999, 2}, {-0.5, 0}, {-0.51, -1}, {0, 0}, {166.67, 167},
               {8.0 * 167 / 191, 7}, {5e12 + 0.5, 5000000000001}};
  // Halves go up: 2.5 gives 3 and -2.5 gives -2, while -0.51 gives -1. 8 * 167 / 191 is about
  // 6.995, so it gives 7. 5e12 + 0.5 is exact in long double, so it gives 5000000000001.
  for (auto c : cases) EXPECT_EQ(ui::RoundHalfUp(c.x), c.expected) << double(c.x);
  EXPECT_EQ(ui::ClampToZero(-3), 0);
  EXPECT_EQ(ui::ClampToZero(0), 0);
  EXPECT_EQ(ui::ClampToZero(7), 7);
}

TEST(Geometry, MouseKeysPreferMiddleThenRightThenLeft) {
  // Middle beats right and right beats left. Shift and control are not buttons, so with no button
  // flag the second argument comes back unchanged; any button flag overrides it, as left with
  // mbMiddle gives mbLeft.
  EXPECT_EQ(ui::MouseKeysToButton(mk::LButton | mk::RButton | mk::MButton, mbLeft), mbMiddle);
  EXPECT_EQ(ui::MouseKeysToButton(mk::LButton | mk::RButton, mbLeft), mbRight);
  EXPECT_EQ(ui::MouseKeysToButton(mk::LButton | mk::Shift, mbMiddle), mbLeft);
  EXPECT_EQ(ui::MouseKeysToButton(mk::Shift | mk::Control, mbRight), mbRight);
}

TEST(Geometry, PointInBoundsIncludesAllFourEdges) {
  // RectI is x, y, width, height, so this box spans x 10 to 40 and y 20 to 60 with both ends
  // included.
  const gfx::RectI box{10, 20, 30, 40};
  EXPECT_TRUE(ui::PointInBounds({10, 20}, box));
  EXPECT_TRUE(ui::PointInBounds({40, 60}, box)) << "right and bottom edges count";
  EXPECT_FALSE(ui::PointInBounds({41, 30}, box));
  EXPECT_FALSE(ui::PointInBounds({9, 30}, box));
  EXPECT_FALSE(ui::PointInBounds({20, 61}, box));
  EXPECT_TRUE(ui::PointInBounds({0, 0}, gfx::RectI{0, 0, 0, 0})) << "a zero box holds its corner";
  EXPECT_TRUE(ui::HasPositiveSize(gfx::RectI{5, 5, 1, 1}));
  EXPECT_FALSE(ui::HasPositiveSize(gfx::RectI{5, 5, 0, 3}));
  EXPECT_FALSE(ui::HasPositiveSize(gfx::RectI{5, 5, 3, -1}));
}

TEST(Geometry, IntersectAndUnionWithoutChecks) {
  const TRect a{0, 0, 10, 10}, b{5, 3, 20, 8}, far{30, 40, 35, 45};
  EXPECT_EQ(ui::IntersectBounds(a, b), (TRect{5, 3, 10, 8}));
  EXPECT_EQ(ui::UnionBounds(a, b), (TRect{0, 0, 20, 10}));
  TRect apart = ui::IntersectBounds(a, far);
  // The intersection takes the larger left and top and the smaller right and bottom without
  // swapping them. So a and far give right 10 below left 30, which IsRectNonEmpty rejects, just as
  // it rejects the zero width of {3, 3, 3, 9}.
  EXPECT_EQ(apart, (TRect{30, 40, 10, 10})) << "inverted, not normalised";
  EXPECT_FALSE(ui::IsRectNonEmpty(apart));
  EXPECT_TRUE(ui::IsRectNonEmpty(ui::IntersectBounds(a, b)));
  EXPECT_FALSE(ui::IsRectNonEmpty(TRect{3, 3, 3, 9}));
  EXPECT_EQ(ui::UnionBounds(a, far), (TRect{0, 0, 35, 45}));
}

TEST(Geometry, IconTitleFontIsAnInstalledFaceWithAHeight) {
  ui::IconTitleFont f = ui::GetIconTitleFont();
  EXPECT_FALSE(f.FaceName.empty());
  EXPECT_LE(f.FaceName.size(), 31u);
  EXPECT_GT(f.Height, 0);
  EXPECT_EQ(gfx::FontFamily::FromName(f.FaceName)->Name(), f.FaceName);
}

// ---------------------------------------------------------------------------
// Nine-grid drawing

namespace {

// Grid (3, 2, 7, 8) of a 10 x 11 picture: margins left 3, top 2, right 3,
// bottom 3. Each of the nine regions has its own colour, and the corners carry
// a pattern so that any scaling of them shows.
constexpr int kW = 10, kH = 11;
const TRect kGrid{3, 2, 7, 8};

Argb RegionColour(int col, int row) {
  // The table is indexed by row, then column. The bottom-right colour is the only translucent one,
  // which the Blt test uses to tell replacing from blending.
  static const Argb colours[3][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                                     {0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF},
                                     {0xFF800000, 0xFF008000, 0x80000080}};
  return colours[row][col];
}

// The result is 0 below lo, 1 from lo up to but not including hi, and 2 from hi on; with the
// grid's 3 and 7, x = 7 is already region 2.
int RegionOf(int v, int lo, int hi) { return v < lo ? 0 : v < hi ? 1 : 2; }

// offsetX widens the bitmap and shifts the picture right, leaving the first offsetX columns
// transparent, so the picture can serve as frame 1 of a strip.
std::shared_ptr<gfx::Bitmap> GridPicture(int offsetX = 0) {
  auto b = gfx::Bitmap::Create(kW + offsetX, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int c = RegionOf(x, kGrid.Left, kGrid.Right), r = RegionOf(y, kGrid.Top, kGrid.Bottom);
      Argb colour = RegionColour(c, r);
      // The xor flips colour bits only, keeping alpha, and only in the four corners, where neither
      // the column region nor the row region is 1.
      if (c != 1 && r != 1 && (x + y) % 2) colour ^= 0x00404040;  // corner checkerboard
      b->SetPixel(x + offsetX, y, colour);
    }
  return b;
}

// The tests rely on the new bitmap being all zero. Bicubic filtering is set so that any stretch
// that sampled across piece borders would break the uniform colours ExpectNineGrid demands.
std::shared_ptr<gfx::Bitmap> Canvas(int w, int h, std::shared_ptr<gfx::Graphics>* g) {
  auto b = gfx::Bitmap::Create(w, h);
  *g = gfx::Graphics::FromBitmap(b);
  (*g)->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  return b;
}

// Checks that `out` shows the grid picture nine-gridded into `d`: corners
// copied exactly, every other pixel of the destination the colour of its
// region, nothing outside `d`.
void ExpectNineGrid(const gfx::Bitmap& out, const gfx::Image& pic, const TRect& d, int picOffsetX = 0) {
  const int l = kGrid.Left, t = kGrid.Top, r = kW - kGrid.Right, b = kH - kGrid.Bottom;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      Argb px = out.GetPixel(x, y);
      if (!TRect{d.Left, d.Top, d.Right, d.Bottom}.Contains({x, y})) {
        ASSERT_EQ(px, 0u) << "outside at " << x << "," << y;
        continue;
      }
      // The destination corners keep the source margins and only the middle bands stretch. So the
      // cuts fall at d.Left + 3 and d.Right - 3 across, and at d.Top + 2 and d.Bottom - 3 down.
      int c = RegionOf(x, d.Left + l, d.Right - r), rw = RegionOf(y, d.Top + t, d.Bottom - b);
      if (c != 1 && rw != 1) {
        // For d = {5, 4, 45, 34}, x = 42 is the first right-corner column (45 - 3), so sx = 7 + 42
        // - 42 = 7, the first column of the source's right margin.
        int sx = c == 0 ? x - d.Left : kGrid.Right + x - (d.Right - r);
        int sy = rw == 0 ? y - d.Top : kGrid.Bottom + y - (d.Bottom - b);
        ASSERT_EQ(px, pic.GetPixel(sx + picOffsetX, sy)) << "corner at " << x << "," << y;
      } else {
        Argb expected = RegionColour(c, rw);
        ASSERT_EQ(px, expected) << "piece (" << c << "," << rw << ") at " << x << "," << y;
      }
    }
}

}  // namespace

TEST(NineGrid, DestinationOfTheImageSizeReproducesTheImage) {
  auto pic = GridPicture();
  std::shared_ptr<gfx::Graphics> g;
  auto out = Canvas(kW + 4, kH + 4, &g);
  ui::DrawNineGrid(g.get(), pic.get(), TRect{2, 3, 2 + kW, 3 + kH}, kGrid);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(out->GetPixel(x + 2, y + 3), pic->GetPixel(x, y));
  EXPECT_EQ(out->GetPixel(1, 3), 0u);
  EXPECT_EQ(out->GetPixel(2, 2), 0u);
}

TEST(NineGrid, StretchedKeepsCornersExactAndPutsEachPieceInPlace) {
  auto pic = GridPicture();
  // The three destinations are a large stretch both ways, one pixel larger each way (a middle of 5
  // by 7 instead of 4 by 6), and a strip 199 wide but only 12 high.
  for (TRect d : {TRect{5, 4, 45, 34}, TRect{0, 0, 11, 12}, TRect{1, 2, 200, 14}}) {
    std::shared_ptr<gfx::Graphics> g;
    auto out = Canvas(d.Right + 3, d.Bottom + 3, &g);
    ui::DrawNineGrid(g.get(), pic.get(), d, kGrid);
    ExpectNineGrid(*out, *pic, d);
  }
}

TEST(NineGrid, FrameFormMeasuresTheGridFromTheFrame) {
  // The picture as frame 1 of a strip whose frame 0 is opaque white.
  auto strip = GridPicture(kW);
  auto sg = gfx::Graphics::FromBitmap(strip);
  sg->FillRectangle(gfx::SolidBrush(0xFFFFFFFF), gfx::RectI{0, 0, kW, kH});
  std::shared_ptr<gfx::Graphics> g;
  const TRect d{4, 4, 34, 24};
  auto out = Canvas(40, 30, &g);
  // The frame rectangle is in strip pixels, x 10 to 20, while the grid stays relative to the
  // frame, so the same offset goes to ExpectNineGrid as picOffsetX.
  ui::DrawNineGridFrame(g.get(), strip.get(), d, TRect{kW, 0, 2 * kW, kH}, kGrid);
  ExpectNineGrid(*out, *strip, d, kW);
}

TEST(NineGrid, BltReplacesDestinationPixels) {
  auto pic = GridPicture();
  auto out = gfx::Bitmap::Create(30, 20);
  gfx::Graphics::FromBitmap(out)->Clear(0xFFFFFFFF);
  const TRect d{0, 0, 30, 20};
  // This form writes into the bitmap itself rather than through a graphics.
  ui::BltNineGrid(out, pic.get(), d, TRect{0, 0, kW, kH}, kGrid);
  // The translucent bottom-right region replaced the white, not blended.
  EXPECT_EQ(out->GetPixel(29, 19), pic->GetPixel(kW - 1, kH - 1));
  EXPECT_EQ(out->GetPixel(29, 19) >> 24, 0x80u);
  ExpectNineGrid(*out, *pic, d);
}

TEST(NineGrid, MissingTargetOrImageDrawsNothing) {
  auto pic = GridPicture();
  std::shared_ptr<gfx::Graphics> g;
  auto out = Canvas(20, 20, &g);
  ui::DrawNineGrid(nullptr, pic.get(), TRect{0, 0, 20, 20}, kGrid);
  ui::DrawNineGrid(g.get(), nullptr, TRect{0, 0, 20, 20}, kGrid);
  ui::DrawNineGridFrame(g.get(), nullptr, TRect{0, 0, 20, 20}, TRect{0, 0, 5, 5}, kGrid);
  ui::BltNineGrid(out, nullptr, TRect{0, 0, 20, 20}, TRect{0, 0, 5, 5}, kGrid);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(out->GetPixel(x, y), 0u);
}

TEST(DrawImagePart, PartsEqualTheSameAreasOfTheWholeStretchedDraw) {
  // A smooth, non-uniform picture stretched by a factor that is not whole.
  auto pic = gfx::Bitmap::Create(12, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      pic->SetPixel(x, y, gfx::MakeArgb(uint8_t(120 + x * 10), uint8_t(x * 21), uint8_t(y * 28), uint8_t((x * y) % 256)));
  // d is 50 by 31 and is drawn from a 10 by 7 source box, a factor of 5 across and about 4.43
  // down.
  const TRect d{3, 2, 3 + 50, 2 + 31}, s{1, 1, 11, 8};
  std::shared_ptr<gfx::Graphics> gw, gp;
  auto whole = Canvas(60, 40, &gw);
  auto parts = Canvas(60, 40, &gp);
  // The last argument is the part of d to paint; here it is all of d, as the reference.
  ui::DrawImagePart(gw.get(), pic.get(), d, s, d);
  // Four quarters with odd edges, and a part that reaches outside `d`.
  for (TRect p : {TRect{3, 2, 20, 13}, TRect{20, 2, 53, 13}, TRect{3, 13, 29, 33}, TRect{29, 13, 53, 33}})
    ui::DrawImagePart(gp.get(), pic.get(), d, s, p);
  // The filter steps through each part on its own, so its fixed-point
  // position may round differently by one step; more would be a seam.
  platform::PixelView w = whole->Pixels(), p = parts->Pixels();
  int differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // Each channel of each pixel may differ by at most one, and fewer than a tenth of the 2400
      // pixels may differ at all.
      uint32_t a = w.pixels[y * w.stride / 4 + x], b = p.pixels[y * p.stride / 4 + x];
      for (int shift : {0, 8, 16, 24})
        ASSERT_LE(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)), 1) << x << "," << y;
      differing += a != b;
    }
  EXPECT_LT(differing, 60 * 40 / 10);
  EXPECT_NE(whole->GetPixel(4, 3), 0u);
  EXPECT_EQ(whole->GetPixel(2, 2), 0u);
  // (53, 33) is d's right-bottom corner, which is not painted, and (2, 2) lies above and left of
  // d.
  EXPECT_EQ(whole->GetPixel(53, 33), 0u);

  ui::DrawImagePart(gp.get(), pic.get(), d, s, TRect{10, 10, 10, 20});  // empty part: nothing
  ui::DrawImagePart(gp.get(), pic.get(), TRect{5, 5, 5, 9}, s, TRect{5, 5, 6, 6});  // zero-width stretch
}

TEST(DrawImagePart, UnscaledPartIsAnExactCopy) {
  auto pic = gfx::Bitmap::Create(39, 22);
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 39; ++x) pic->SetPixel(x, y, gfx::MakeArgb(uint8_t(200 + y), uint8_t(x * 6), uint8_t(y * 11), 77));
  std::shared_ptr<gfx::Graphics> g;
  auto out = Canvas(50, 30, &g);
  // A button frame at its own size, of which only (10..20, 5..15) is repainted.
  ui::DrawImagePart(g.get(), pic.get(), TRect{4, 3, 43, 25}, TRect{0, 0, 39, 22}, TRect{10, 5, 20, 15});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) {
      bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
      // Inside the part, each pixel equals the picture shifted by the destination origin (4, 3),
      // even at alpha 77; every other pixel stays zero.
      ASSERT_EQ(out->GetPixel(x, y), inside ? pic->GetPixel(x - 4, y - 3) : 0u) << x << "," << y;
    }
}
