/*
 * Drives the full-screen bar. Create sets the process-wide FFrmFullScreen pointer, and FormCreate
 * sizes the layered window to its picture and draws it once. ShowBar centres the bar at the top,
 * resets ShowTime and starts tmr1. Each tick first waits out kWait, then slides the bar 6 px down
 * while the pointer is over it, or up while the pointer is away. The timer stops when the bar
 * reaches either end. Mouse enter and leave restart the timer, and a release over kActiveArea
 * calls back into the game window to leave full screen.
 */
#include "forms/FrmFullScreen.h"

#include <cmath>

#include "app/skin.h"
#include "forms/FrmBrowser.h"
#include "platform/platform.h"

namespace gfx = platform::gfx;

TFFrmFullScreen* FFrmFullScreen = nullptr;

TFFrmFullScreen::TFFrmFullScreen() : tmr1(*this, kInterval, true) {
  tmr1.OnTimer = [this] { tmr1Timer(); };
}

TFFrmFullScreen::~TFFrmFullScreen() {
  // The global is cleared only when it still points at this bar.
  if (FFrmFullScreen == this) FFrmFullScreen = nullptr;
}

bool TFFrmFullScreen::Create(platform::Hwnd owner, TFFrmBrowser* gameWindow) {
  GameWindow = gameWindow;
  platform::CreateParams p;
  p.className = "TFFrmFullScreen";
  p.title = "TFFrmFullScreen";
  p.owner = owner;
  // Layered for the picture's own alpha; topmost above the full-screen game
  // window. A window manager keeps its full-screen windows above even its
  // always-on-top ones, so the bar is one it does not manage (a popup).
  p.style = platform::style::Layered | platform::style::Topmost | platform::style::Popup;
  OnCreate = [this] { FormCreate(); };
  if (!CreateForm(p)) return false;
  // Set only after creation succeeds.
  FFrmFullScreen = this;
  return true;
}

void TFFrmFullScreen::FormCreate() {
  const platform::Hwnd h = Handle();
  FullScreenParams.Image = app::LoadSkinImage("img_fullscreen");
  const auto& image = FullScreenParams.Image;
  const TRect at = platform::GetWindowRect(h);
  // The window takes the picture's size, or 0×0 when the picture did not load.
  platform::SetWindowBounds(h, RectOfSize(at.Left, at.Top, image ? image->Width() : 0,
                                          image ? image->Height() : 0));
  platform::SetLayeredAttributes(h, 0, false, FullScreenParams.Alpha);
  // Drawn once: the backing store keeps the picture, and moving the window
  // never asks for it again.
  FullScreenParams.Graphics = gfx::Graphics::FromWindow(h);
  if (FullScreenParams.Graphics && image) {
    FullScreenParams.Graphics->SetCompositingMode(gfx::CompositingMode::SourceCopy);
    FullScreenParams.Graphics->DrawImage(image.get(), 0, 0);
  }
}

void TFFrmFullScreen::ShowBar() {
  const platform::Hwnd h = Handle();
  const TRect r = platform::GetWindowRect(h);
  const TSize screen = platform::GetScreenSize();
  // Halves go to the even neighbour.
  const auto left = static_cast<int32_t>(std::nearbyint((screen.Width - r.Width()) / 2.0));
  platform::MoveWindow(h, left, 0, r.Width(), r.Height());
  Show();
  // Each showing starts the wait again.
  ShowTime = 0;
  if (!tmr1.Enabled()) tmr1.SetEnabled(true);
}

void TFFrmFullScreen::MoveTop(int32_t top) {
  const TRect r = platform::GetWindowRect(Handle());
  platform::MoveWindow(Handle(), r.Left, top, r.Width(), r.Height());
}

void TFFrmFullScreen::tmr1Timer() {
  if (!Visible()) {
    tmr1.SetEnabled(false);
    return;
  }
  // With 30 ms ticks, ShowTime goes 0, 30, …, 390, 420. The slide starts on the 15th tick.
  if (ShowTime < kWait) {
    ShowTime += static_cast<int32_t>(tmr1.Interval());
    return;
  }
  const TRect r = platform::GetWindowRect(Handle());
  if (r.Contains(platform::GetCursorPos())) {
    if (r.Top < 0)
      MoveTop(r.Top + kStep);
    else
      tmr1.SetEnabled(false);
  } else {
    // Sliding up stops once the top is at or above 5 − height, leaving about 5 px on screen. A bar
    // 50 px high stops at top −45 or higher.
    if (r.Top > 5 - r.Height())
      MoveTop(r.Top - kStep);
    else
      tmr1.SetEnabled(false);
  }
}

void TFFrmFullScreen::MouseEnterOrLeave() {
  // A stopped slide resumes in the direction that matches where the pointer now is.
  if (!tmr1.Enabled()) tmr1.SetEnabled(true);
}

platform::LResult TFFrmFullScreen::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  switch (msg) {
    case wm::Paint:
      // The picture is already in the backing store.
      return 0;
    case wm::MouseMove: {
      // The first move after entering asks for a leave notice. MouseLeave clears the flag, so the
      // next entry is caught.
      if (!MouseOver_) {
        MouseOver_ = true;
        platform::TrackMouseLeave(Handle());
        MouseEnterOrLeave();
      }
      const TPoint p{platform::LoWordSigned(l), platform::HiWordSigned(l)};
      const platform::Cursor want = InActiveArea(p) ? platform::Cursor::Hand : platform::Cursor::Arrow;
      if (platform::GetWindowCursor(Handle()) != want) platform::SetWindowCursor(Handle(), want);
      return 0;
    }
    case wm::MouseLeave:
      MouseOver_ = false;
      MouseEnterOrLeave();
      return 0;
    case wm::LButtonDown:
    case wm::RButtonDown:
    case wm::MButtonDown:
    case wm::LButtonDblClk:
    case wm::RButtonDblClk:
    case wm::MButtonDblClk:
      // Any press ends the wait at once, since 10000 is beyond kWait.
      ShowTime = 10000;
      return 0;
    case wm::LButtonUp:
    case wm::RButtonUp:
    case wm::MButtonUp: {
      const TPoint p{platform::LoWordSigned(l), platform::HiWordSigned(l)};
      // Leaving full screen happens on release, and only over the button's area of the picture.
      if (InActiveArea(p) && GameWindow) GameWindow->SetFullScreen(false);
      return 0;
    }
    case wm::KeyDown:
    case wm::KeyUp:
    case wm::Char:
    case wm::SysKeyDown:
    case wm::SysKeyUp:
      // Keyboard messages are swallowed, so the bar never acts on keys.
      return 0;
  }
  return Form::WndProc(msg, w, l);
}
