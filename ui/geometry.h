#pragma once
// Rounding, rectangle arithmetic, the toolkit's default font and the three
// forms of nine-grid drawing shared by the elements, the toolbar and the tab
// strip. Rectangles are left/top/right/bottom; a "box" is left/top/width/height.
// A grid rectangle is the part of the source (in its own coordinates) that
// stretches; what lies outside it keeps its size.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/types.h"
#include "ui/mouse_button.h"

namespace ui {

namespace gfx = platform::gfx;

// floor(x + 0.5): 2.5 gives 3, -2.5 gives -2.
int64_t RoundHalfUp(long double x);
int32_t ClampToZero(int32_t value);
// Middle before right before left, by the mouse message's key flags.
TMouseButton MouseKeysToButton(uint32_t keys, TMouseButton defaultButton);

struct IconTitleFont {
  std::string FaceName;
  int32_t Height = 0;
};
// The desktop's icon-title font: the toolkit's default caption face.
IconTitleFont GetIconTitleFont();

// Both edges included: a point on the right or bottom edge is inside.
bool PointInBounds(TPoint p, const gfx::RectI& box);
// May be empty or inverted; nothing is checked.
TRect IntersectBounds(const TRect& a, const TRect& b);
TRect UnionBounds(const TRect& a, const TRect& b);
bool IsRectNonEmpty(const TRect& r);
bool HasPositiveSize(const gfx::RectI& box);

// The whole image drawn into `dest` as a nine-grid. Nothing without a target
// or an image.
void DrawNineGrid(gfx::Graphics* target, const gfx::Image* image, const TRect& dest, const TRect& grid);
// The same with the `source` rectangle of the image (one frame of a strip) in
// place of the whole image; `grid` is measured from the source's top-left.
void DrawNineGridFrame(gfx::Graphics* target, const gfx::Image* image, const TRect& dest,
                       const TRect& source, const TRect& grid);
// The same nine pieces as plain pixel copies into a bitmap: corners 1:1, edges
// and centre stretched, destination pixels replaced (alpha included).
void BltNineGrid(const std::shared_ptr<gfx::Bitmap>& dest, const gfx::Image* source,
                 const TRect& destRect, const TRect& sourceRect, const TRect& grid);
// Paints only the part `part` (in destination coordinates) of `source` of the
// image stretched over `dest`. Nothing when `part` is empty.
void DrawImagePart(gfx::Graphics* target, const gfx::Image* image, const TRect& dest, const TRect& source,
                   const TRect& part);

}  // namespace ui
