#pragma once
// The full-screen bar: a small see-through picture at the top centre of the
// screen that offers the way out of full-screen mode. It waits a moment,
// slides up until a few pixels remain, and slides down again while the
// pointer is on it. The picture is drawn once; sliding only moves the window.
#include <memory>

#include "platform/framework.h"
#include "platform/graphics.h"

class TFFrmBrowser;

// The bar's drawing state. The window's backing store is the layered bitmap
// (per-pixel alpha), so the picture and the surface drawing on the window are
// all there is to keep.
struct TstdFullScreenParams {
  std::shared_ptr<platform::gfx::Image> Image;
  std::shared_ptr<platform::gfx::Graphics> Graphics;
  uint8_t Alpha = 255;
};

class TFFrmFullScreen : public platform::Form {
 public:
  // Where the picture shows the button that leaves full-screen mode, in
  // client coordinates (186..317 x 25..43, edges included).
  static constexpr TRect kActiveArea{186, 25, 318, 44};
  // Timer interval, the wait before sliding away, and the slide step.
  static constexpr uint32_t kInterval = 30;
  static constexpr int32_t kWait = 400;
  static constexpr int32_t kStep = 6;

  TFFrmFullScreen();
  ~TFFrmFullScreen() override;

  // Creates the hidden bar, owned by `owner`; `gameWindow` is the window whose
  // full-screen mode the bar ends.
  bool Create(platform::Hwnd owner, TFFrmBrowser* gameWindow);
  // Shows the bar at the top centre of the screen and starts its wait.
  void ShowBar();

  static bool InActiveArea(TPoint client) { return kActiveArea.Contains(client); }

  TFFrmBrowser* GameWindow = nullptr;
  TstdFullScreenParams FullScreenParams;
  // Milliseconds the bar has been shown without moving.
  int32_t ShowTime = 0;
  platform::FormTimer tmr1;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void tmr1Timer();
  void MoveTop(int32_t top);
  void MouseEnterOrLeave();

  bool MouseOver_ = false;
};

// The bar of this process (set by Create).
extern TFFrmFullScreen* FFrmFullScreen;
