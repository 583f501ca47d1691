// The pointer goes through the see-through parts of layered windows (fully
// transparent pixels and those of the colour key), as both backends do.
#include "headless_fixture.h"
#include "platform/backing_store.h"

using namespace platform;

namespace {

using WindowFromPointTest = HeadlessTest;

Hwnd Make(const TRect& bounds, uint32_t style, Hwnd parent = 0) {
  CreateParams p;
  p.className = "TPointTarget";
  p.bounds = bounds;
  p.style = style;
  p.parent = parent;
  Hwnd h = CreateWindow(p);
  ShowWindow(h, ShowCmd::ShowNoActivate);
  return h;
}

void Fill(Hwnd h, uint32_t argb) {
  PixelView v = GetBackingStore(h);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) v.pixels[y * (v.stride / 4) + x] = argb;
}

void Set(Hwnd h, int32_t x, int32_t y, uint32_t argb) {
  PixelView v = GetBackingStore(h);
  v.pixels[y * (v.stride / 4) + x] = argb;
}

TEST_F(WindowFromPointTest, LayeredWindowsAreSeeThroughWhereTheyShowNothing) {
  const Hwnd below = Make(RectOfSize(0, 0, 300, 300), 0);
  const Hwnd keyed = Make(RectOfSize(100, 100, 100, 100), style::Layered | style::Topmost);
  Fill(keyed, 0xFFFEFEFE);
  SetLayeredAttributes(keyed, 0xFEFEFE, true, 0);
  Set(keyed, 10, 10, 0xFF102030);
  Set(keyed, 20, 20, 0x00000000);
  EXPECT_EQ(WindowFromPoint({150, 150}), below);  // the colour key
  EXPECT_EQ(WindowFromPoint({110, 110}), keyed);  // a painted pixel
  EXPECT_EQ(WindowFromPoint({120, 120}), below);  // fully transparent
  // A child control over the keyed area takes the pointer.
  const Hwnd child = Make(RectOfSize(40, 40, 20, 20), style::Child, keyed);
  EXPECT_EQ(WindowFromPoint({145, 145}), child);
  // An ordinary window is never see-through.
  const Hwnd plain = Make(RectOfSize(250, 250, 40, 40), style::Topmost);
  Fill(plain, 0);
  EXPECT_EQ(WindowFromPoint({260, 260}), plain);
}

}  // namespace
