// The game window's modes, written in this one place: full screen (with the
// bounds and state it came from), hidden to the tray (with the game's mute
// state from before), and bringing the window back for a new game. Every way
// in and out (toolbar item, F11, the bar's button, F10, the tray menu and
// icon, the window manager) goes through these functions.
#include "app/app_globals.h"
#include "app/skin.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmFullScreen.h"
#include "platform/platform.h"
#include "platform/tray.h"

// ---------------------------------------------------------------- full screen

void TFFrmBrowser::ToggleFullScreen() { SetFullScreen(!app::AppGlobals().IsFullScreen); }

void TFFrmBrowser::SetFullScreen(bool Value) {
  // Entering again must not take the full screen for the bounds to restore.
  if (Value == app::AppGlobals().IsFullScreen) return;
  const platform::Hwnd h = Handle();
  if (Value) {
    SavedWindowState = platform::GetWindowState(h);
    SavedBounds = platform::GetWindowRect(h);
    app::AppGlobals().IsFullScreen = true;
    const TSize screen = platform::GetScreenSize();
    platform::SetWindowFullScreen(h, true);
    platform::SetWindowBoundsKeepState(h, TRect{0, 0, screen.Width, screen.Height});
    // A maximised window as large as the screen gets no size change: the
    // page is moved over the title bar here, not by one.
    LayOut(SizeKindOf(platform::GetWindowState(h)));
    if (TFFrmFullScreen* bar = FullScreenBar()) bar->ShowBar();
    return;
  }
  app::AppGlobals().IsFullScreen = false;
  platform::SetWindowFullScreen(h, false);
  platform::SetWindowState(h, SavedWindowState);
  platform::SetWindowBoundsKeepState(h, SavedBounds);
  LayOut(SizeKindOf(platform::GetWindowState(h)));
  if (TFFrmFullScreen* bar = FullScreenBar(); bar && bar->Visible()) bar->Hide();
}

SizeKind TFFrmBrowser::SizeKindOf(platform::WindowState state) {
  switch (state) {
    case platform::WindowState::Maximized: return SizeKind::Maximized;
    case platform::WindowState::Minimized: return SizeKind::Minimized;
    case platform::WindowState::Normal: break;
  }
  return SizeKind::Restored;
}

// ---------------------------------------------------------------- tray

void TFFrmBrowser::ToggleTray() {
  if (Visible() && !hiddenToTray_)
    HideToTray();
  else
    RestoreFromTray();
}

void TFFrmBrowser::HideToTray() {
  if (hiddenToTray_) return;
  if (platform::TrayAvailable()) {
    platform::TrayIcon icon;
    icon.owner = Handle();
    icon.id = 0;
    icon.callbackMessage = kTrayMessage;
    icon.icon = app::LoadSkinImage("mainicon_32");
    icon.tip = kTrayTip;
    platform::AddTrayIcon(icon);
    Hide();
  } else {
    // Without a tray the window would be unreachable: it goes to the taskbar.
    minimisedForTray_ = true;
    platform::ShowWindow(Handle(), platform::ShowCmd::Minimize);
  }
  hiddenToTray_ = true;
  RememberedMute = GetMute();
  if (!RememberedMute) SetMute(true);
}

void TFFrmBrowser::RestoreFromTray() {
  platform::DeleteTrayIcon(Handle(), 0);
  const bool wasMinimised = minimisedForTray_;
  const bool wasHidden = hiddenToTray_;
  hiddenToTray_ = false;
  minimisedForTray_ = false;
  // Restoring a minimised window gives back the state it was minimised from.
  if (wasMinimised)
    platform::ShowWindow(Handle(), platform::ShowCmd::Restore);
  else
    Show();
  // Only a window that went to the tray has a state to give back.
  if (wasHidden && GetMute() != RememberedMute) SetMute(RememberedMute);
}

void TFFrmBrowser::TrayCallback(platform::LParam l) {
  if (l == wm::LButtonDown) {
    RestoreFromTray();
  } else if (l == wm::RButtonDown) {
    const TPoint p = platform::GetCursorPos();
    pmNotify.Popup(p.X, p.Y);
  }
}

void TFFrmBrowser::WindowStateChanged(SizeKind kind) {
  // Coming back from the taskbar after a hide without a tray.
  if (minimisedForTray_ && kind != SizeKind::Minimized) {
    minimisedForTray_ = false;
    hiddenToTray_ = false;
    if (GetMute() != RememberedMute) SetMute(RememberedMute);
  }
}

// ---------------------------------------------------------------- a new game

void TFFrmBrowser::BringToFront() {
  if (hiddenToTray_) RestoreFromTray();
  const platform::Hwnd h = Handle();
  if (!Visible())
    Show();
  else if (platform::GetWindowState(h) == platform::WindowState::Minimized)
    platform::ShowWindow(h, platform::ShowCmd::Restore);
  platform::SetForegroundWindow(h);
}
