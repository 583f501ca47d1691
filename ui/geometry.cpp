/*
 * Implements the toolkit's shared helpers: half-up rounding, mapping mouse key flags to a button,
 * the desktop's icon-title font, rectangle tests and unions, and nine-grid drawing. The three
 * nine-grid entry points all end in DrawPieces, which has CutNineGrid split destination and source
 * into nine pieces and draws them in order. They differ only in the source rectangle (the whole
 * image or one frame) and in the target (a given Graphics, or a new one on a bitmap).
 * DrawImagePart maps a destination part back into the source so only that part of a stretched
 * picture is repainted.
 */
#include "ui/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/messages.h"

namespace ui {

int64_t RoundHalfUp(long double x) { return int64_t(std::floor(x + 0.5L)); }

int32_t ClampToZero(int32_t value) { return value < 0 ? 0 : value; }

TMouseButton MouseKeysToButton(uint32_t keys, TMouseButton defaultButton) {
  if (keys & mk::MButton) return mbMiddle;
  if (keys & mk::RButton) return mbRight;
  if (keys & mk::LButton) return mbLeft;
  return defaultButton;
}

IconTitleFont GetIconTitleFont() {
  gfx::IconTitleFontSetting s = gfx::GetIconTitleFontSetting();
  // The setting's height may be negative; only its size is kept, so -12 and 12 both give 12.
  return IconTitleFont{s.faceName, std::abs(s.height)};
}

bool PointInBounds(TPoint p, const gfx::RectI& box) {
  // With box {10, 10, 5, 5}, X runs over 10..15, six columns, so a point at X 15 is inside.
  return box.X <= p.X && p.X <= box.X + box.Width && box.Y <= p.Y && p.Y <= box.Y + box.Height;
}

TRect IntersectBounds(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

TRect UnionBounds(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

bool IsRectNonEmpty(const TRect& r) { return r.Left < r.Right && r.Top < r.Bottom; }

bool HasPositiveSize(const gfx::RectI& box) { return box.Width >= 1 && box.Height >= 1; }

namespace {

struct Piece {
  gfx::RectI source;
  gfx::RectI dest;
};

// The nine source and destination pieces in drawing order: corners, top and
// bottom edges, left and right edges, centre.
void CutNineGrid(const TRect& d, const TRect& s, const TRect& g, Piece out[9]) {
  // l, t, r and b are the fixed margins and gw, gh the stretched source middle. E.g. source 191 x
  // 32, grid {8, 4, 183, 28}: l = 8, t = 4, r = 8, b = 4, gw = 175, gh = 24; a destination 164 x
  // 28 gets a middle of dw = 148, dh = 20.
  const int32_t sw = s.Width(), sh = s.Height();
  const int32_t l = g.Left, t = g.Top, r = sw - g.Right, b = sh - g.Bottom;
  const int32_t gw = g.Right - g.Left, gh = g.Bottom - g.Top;
  const int32_t dw = d.Width() - l - r, dh = d.Height() - t - b;
  const int32_t sl = s.Left, st = s.Top;
  // Source pieces are offset by the source's top-left, so one frame of a strip is cut with the
  // grid measured from that frame's corner.
  out[0] = {{sl, st, l, t}, {d.Left, d.Top, l, t}};
  out[1] = {{sl + g.Right, st, r, t}, {d.Right - r, d.Top, r, t}};
  out[2] = {{sl, st + g.Bottom, l, b}, {d.Left, d.Bottom - b, l, b}};
  out[3] = {{sl + g.Right, st + g.Bottom, r, b}, {d.Right - r, d.Bottom - b, r, b}};
  out[4] = {{sl + g.Left, st, gw, t}, {d.Left + l, d.Top, dw, t}};
  out[5] = {{sl + g.Left, st + g.Bottom, gw, b}, {d.Left + l, d.Bottom - b, dw, b}};
  out[6] = {{sl, st + g.Top, l, gh}, {d.Left, d.Top + t, l, dh}};
  out[7] = {{sl + g.Right, st + g.Top, r, gh}, {d.Right - r, d.Top + t, r, dh}};
  out[8] = {{sl + g.Left, st + g.Top, gw, gh}, {d.Left + l, d.Top + t, dw, dh}};
}

void DrawPieces(gfx::Graphics& target, const gfx::Image& image, const TRect& d, const TRect& s,
                const TRect& g) {
  Piece pieces[9];
  CutNineGrid(d, s, g, pieces);
  for (const Piece& p : pieces) target.DrawImage(&image, p.dest, p.source);
}

}  // namespace

void DrawNineGrid(gfx::Graphics* target, const gfx::Image* image, const TRect& dest, const TRect& grid) {
  if (!target || !image) return;
  DrawPieces(*target, *image, dest, TRect{0, 0, image->Width(), image->Height()}, grid);
}

void DrawNineGridFrame(gfx::Graphics* target, const gfx::Image* image, const TRect& dest,
                       const TRect& source, const TRect& grid) {
  if (!target || !image) return;
  DrawPieces(*target, *image, dest, source, grid);
}

void BltNineGrid(const std::shared_ptr<gfx::Bitmap>& dest, const gfx::Image* source,
                 const TRect& destRect, const TRect& sourceRect, const TRect& grid) {
  if (!dest || !source) return;
  auto g = gfx::Graphics::FromBitmap(dest);
  // SourceCopy replaces destination pixels alpha included; nearest-neighbour sampling keeps
  // stretched pieces from blending in pixels from beyond their own edges.
  g->SetCompositingMode(gfx::CompositingMode::SourceCopy);
  g->SetInterpolationMode(gfx::InterpolationMode::NearestNeighbor);
  DrawPieces(*g, *source, destRect, sourceRect, grid);
}

void DrawImagePart(gfx::Graphics* target, const gfx::Image* image, const TRect& dest, const TRect& source,
                   const TRect& part) {
  if (!target || !image || !IsRectNonEmpty(part)) return;
  const int32_t dw = dest.Width(), dh = dest.Height();
  // A degenerate destination maps nowhere (the division would be by zero).
  if (dw == 0 || dh == 0) return;
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t pw = part.Width(), ph = part.Height();
  // The products wrap as 32-bit integers; the divisions are real.
  auto product = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); };
  // Source offset = source size * (part offset from dest) / dest size. E.g. dest {0, 0, 200, 100},
  // source {0, 0, 100, 50}, part {50, 20, 150, 60}: from = {25, 10, 50, 20}.
  const gfx::RectF from{float(source.Left + double(product(sw, part.Left - dest.Left)) / dw),
                        float(source.Top + double(product(sh, part.Top - dest.Top)) / dh),
                        float(double(product(sw, pw)) / dw), float(double(product(sh, ph)) / dh)};
  const gfx::RectF to{float(part.Left), float(part.Top), float(pw), float(ph)};
  // Filtering sees the whole source rectangle, as it does when the whole
  // picture is drawn, so a repainted part shows no seam.
  target->DrawImage(image, to, from, nullptr, gfx::ToRectI(source));
}

}  // namespace ui
