#pragma once
// A skinned face to test the toolkit on: a shown form at (100, 100), 400 x 200,
// covered by a container whose attach rectangle starts at (10, 20) of the
// client, so client, container and element coordinates all differ. Events of
// the container are logged as short lines ("click Btn", "down Img L 0,0").
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/graphics.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace uitest {

namespace gfx = platform::gfx;

constexpr int32_t kFormX = 100, kFormY = 100, kFormW = 400, kFormH = 200;
constexpr TRect kAttach{10, 20, 390, 180};
constexpr uint32_t kBack = 0xFF102030;

// A bitmap filled with one colour.
inline std::shared_ptr<gfx::Bitmap> Solid(int32_t w, int32_t h, gfx::Argb color) {
  auto b = gfx::Bitmap::Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetPixel(x, y, color);
  return b;
}

// A strip of frames side by side, frame i of width `frameW` in colours[i].
inline std::shared_ptr<gfx::Bitmap> Strip(int32_t frameW, int32_t h, const std::vector<gfx::Argb>& colours) {
  auto b = gfx::Bitmap::Create(frameW * int32_t(colours.size()), h);
  for (size_t i = 0; i < colours.size(); ++i)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < frameW; ++x) b->SetPixel(int32_t(i) * frameW + x, y, colours[i]);
  return b;
}

// Every pixel different, so a misplaced copy shows: r = x, g = y, b = x ^ y.
inline std::shared_ptr<gfx::Bitmap> Gradient(int32_t w, int32_t h) {
  auto b = gfx::Bitmap::Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SetPixel(x, y, gfx::MakeArgb(0xFF, uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3)));
  return b;
}

class UiTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmTest";
    p.title = "ui test";
    p.bounds = RectOfSize(kFormX, kFormY, kFormW, kFormH);
    ASSERT_TRUE(form->CreateForm(p));
    container = TstdUIContainer::Create(form.get());
    container->SetName("Container");
    container->SetBackColor(kBack);
    container->Attach(form->Handle(), kAttach);
    HookEvents();
    form->Show();
    platform::headless::Flush();
  }
  void TearDown() override {
    container.reset();
    form.reset();
    HeadlessTest::TearDown();
  }

  void HookEvents() {
    container->SetOnClick([this](TstdUIBase*, const std::string& n) { Log("click " + n); });
    container->SetOnDbClick([this](TstdUIBase*, const std::string& n) { Log("dblclick " + n); });
    container->SetOnMouseEnter([this](TstdUIBase*, const std::string& n) { Log("enter " + n); });
    container->SetOnMouseLeave([this](TstdUIBase*, const std::string& n) { Log("leave " + n); });
    container->SetOnMouseDown([this](TstdUIBase*, const std::string& n, TMouseButton b, TShiftState,
                                     int32_t x, int32_t y) { Log("down " + n + " " + B(b) + " " + P(x, y)); });
    container->SetOnMouseUp([this](TstdUIBase*, const std::string& n, TMouseButton b, TShiftState,
                                   int32_t x, int32_t y) { Log("up " + n + " " + B(b) + " " + P(x, y)); });
    container->SetOnMouseMove([this](TstdUIBase*, const std::string& n, TShiftState, int32_t x,
                                     int32_t y) { Log("move " + n + " " + P(x, y)); });
  }

  static std::string B(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }
  static std::string P(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
  void Log(const std::string& line) { events.push_back(line); }
  // The events logged since the last call, moves left out unless asked for.
  std::vector<std::string> Take(bool withMoves = false) {
    std::vector<std::string> out;
    for (auto& e : events)
      if (withMoves || e.rfind("move ", 0) != 0) out.push_back(e);
    events.clear();
    return out;
  }

  // Screen point of a container point.
  static int32_t SX(int32_t cx) { return kFormX + kAttach.Left + cx; }
  static int32_t SY(int32_t cy) { return kFormY + kAttach.Top + cy; }
  void MoveTo(int32_t cx, int32_t cy) { platform::headless::MouseMove(SX(cx), SY(cy)); }
  void Down(int32_t cx, int32_t cy, platform::headless::Button b = platform::headless::Button::Left) {
    platform::headless::MouseDown(b, SX(cx), SY(cy));
  }
  void Up(int32_t cx, int32_t cy, platform::headless::Button b = platform::headless::Button::Left) {
    platform::headless::MouseUp(b, SX(cx), SY(cy));
  }
  // Moves the pointer off the form altogether.
  void MoveAway() { platform::headless::MouseMove(5, 5); }

  // A pixel of the container's buffer (container coordinates).
  gfx::Argb Buffer(int32_t x, int32_t y) const { return container->GetImage()->GetPixel(x, y); }
  // A pixel of the window's backing store (client coordinates), as 0xAARRGGBB.
  gfx::Argb Screen(int32_t x, int32_t y) const {
    platform::PixelView v = platform::GetBackingStore(form->Handle());
    if (v.empty() || x < 0 || y < 0 || x >= v.width || y >= v.height) return 0;
    return v.pixels[size_t(y) * size_t(v.stride / 4) + size_t(x)];
  }

  std::unique_ptr<platform::Form> form;
  std::shared_ptr<TstdUIContainer> container;
  std::vector<std::string> events;
};

// Channels within `tolerance` of each other.
inline bool Near(gfx::Argb a, gfx::Argb b, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The colour `top` drawn with alpha `a` over `under` (both opaque).
inline gfx::Argb Over(gfx::Argb top, float a, gfx::Argb under) {
  auto ch = [&](int shift) {
    const float t = float((top >> shift) & 0xFF), u = float((under >> shift) & 0xFF);
    return uint32_t(std::lround(t * a + u * (1 - a))) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace uitest
