// The headless compositor: what a window or the virtual screen looks like as
// a PNG.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "headless_fixture.h"
#include "platform/graphics.h"

using namespace platform;
using platform::gfx::Image;

namespace {

std::shared_ptr<Image> ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return Image::DecodePng(std::move(bytes));
}

Hwnd FilledWindow(TRect bounds, gfx::Argb color, uint32_t style = 0) {
  CreateParams p;
  p.className = "TRender";
  p.bounds = bounds;
  p.style = style;
  Hwnd h = CreateWindow(p);
  gfx::Graphics::FromWindow(h)->Clear(color);
  ShowWindow(h, ShowCmd::ShowNoActivate);
  return h;
}

using HeadlessRenderTest = HeadlessTest;

TEST_F(HeadlessRenderTest, ScreenShowsWindowsInZOrderWithLayeredTransparency) {
  headless::SetScreen(400, 300, 40);
  Hwnd back = FilledWindow(RectOfSize(10, 10, 100, 100), 0xFF0000FF);
  FilledWindow(RectOfSize(50, 50, 100, 100), 0xFF00FF00);
  // A layered window: its colour-key pixels and transparent pixels show what is behind.
  Hwnd layered = FilledWindow(RectOfSize(200, 10, 100, 100), 0xFFFEFEFE, style::Layered);
  SetLayeredAttributes(layered, 0xFEFEFE, true, 255);
  gfx::Graphics::FromWindow(layered)->FillRectangle(gfx::SolidBrush(0xFFFF0000), gfx::RectI{0, 0, 10, 10});
  Hwnd plain = FilledWindow(RectOfSize(10, 150, 50, 50), 0x00000000);  // not layered: alpha ignored

  const std::string path = "/tmp/corvane-render-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(headless::RenderScreenPng(path));
  auto shot = ReadPng(path);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), 400);
  EXPECT_EQ(shot->Height(), 300);
  EXPECT_EQ(shot->GetPixel(20, 20), 0xFF0000FFu);   // back window
  EXPECT_EQ(shot->GetPixel(60, 60), 0xFF00FF00u);   // the later window is on top
  EXPECT_EQ(shot->GetPixel(205, 15), 0xFFFF0000u);  // layered, drawn pixel
  const gfx::Argb desktop = shot->GetPixel(390, 5);
  EXPECT_EQ(shot->GetPixel(250, 50), desktop);       // layered, colour key: see-through
  EXPECT_EQ(shot->GetPixel(20, 160), 0xFF000000u);  // opaque black
  EXPECT_NE(shot->GetPixel(5, 295), desktop);       // the taskbar

  BringWindowToTop(back);
  ASSERT_TRUE(headless::RenderScreenPng(path));
  EXPECT_EQ(ReadPng(path)->GetPixel(60, 60), 0xFF0000FFu);

  ASSERT_TRUE(headless::RenderWindowPng(plain, path));
  auto one = ReadPng(path);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Width(), 50);
  EXPECT_FALSE(headless::RenderWindowPng(0, path));
}

// A cloaked window is shown and keeps its picture, but the screen and the
// pointer meet what lies beneath it until the cloak goes.
TEST_F(HeadlessRenderTest, ACloakedWindowShowsNothingAndTakesNoPointer) {
  headless::SetScreen(400, 300, 40);
  Hwnd back = FilledWindow(RectOfSize(10, 10, 100, 100), 0xFF0000FF);
  Hwnd front = FilledWindow(RectOfSize(10, 10, 100, 100), 0xFF00FF00);
  SetWindowCloaked(front, true);
  EXPECT_TRUE(IsWindowVisible(front));
  const std::string path = "/tmp/corvane-render-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(headless::RenderScreenPng(path));
  EXPECT_EQ(ReadPng(path)->GetPixel(50, 50), 0xFF0000FFu);
  EXPECT_EQ(WindowFromPoint({50, 50}), back);

  SetWindowCloaked(front, false);
  EXPECT_FALSE(IsWindowCloaked(front));
  ASSERT_TRUE(headless::RenderScreenPng(path));
  EXPECT_EQ(ReadPng(path)->GetPixel(50, 50), 0xFF00FF00u);
  EXPECT_EQ(WindowFromPoint({50, 50}), front);

  // Only top-level windows are cloaked.
  CreateParams child;
  child.className = "TRender";
  child.parent = front;
  child.bounds = RectOfSize(0, 0, 10, 10);
  Hwnd c = CreateWindow(child);
  SetWindowCloaked(c, true);
  EXPECT_FALSE(IsWindowCloaked(c));
}

}  // namespace
