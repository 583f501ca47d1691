// The game window's commands: the toolbar items, the tools drop-down and the
// tray menu, the tray icon with hiding and restoring, the keys F5/F10/F11,
// the tab strip's events and the hand-off of a game from another instance.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/helpers.h"
#include "app/mute.h"
#include "app/params.h"
#include "app/skin.h"
#include "app/version_check.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmDeleteCache.h"
#include "forms/FrmLogin.h"
#include "platform/platform.h"
#include "platform/tray.h"

namespace {

// Posted to ourselves: tabs whose page asked to close are closed once that
// notification has returned, never from inside it.
constexpr uint32_t kCloseQueuedTabs = wm::App + 0x151;

// The hand-off text: UTF-16 up to the first zero, never past the data's end.
std::u16string HandOffText(const platform::CopyDataStruct& data) {
  std::u16string text;
  if (!data.lpData) return text;
  const size_t units = data.cbData / 2;
  const auto* bytes = static_cast<const unsigned char*>(data.lpData);
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, bytes + 2 * i, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool NoModifiers() {
  return !platform::IsKeyDown(vk::Shift) && !platform::IsKeyDown(vk::Control) && !platform::IsKeyDown(vk::Menu);
}

}  // namespace

// ---------------------------------------------------------------- wiring

void TFFrmBrowser::WireCommands() {
  if (!GetMute) GetMute = [] { return app::GetLineMute(app::kLineWaveOut); };
  if (!SetMute) SetMute = [](bool mute) { app::SetLineMute(app::kLineWaveOut, mute); };
  if (!StartManualVersionCheck)
    StartManualVersionCheck = [] { app::StartVersionCheck(app::VersionCheckKind::Manual); };

  for (platform::MenuItem* item : {N1, N2, N3, N4, N5, N6, N7})
    if (item) item->OnClick = [this](platform::MenuItem& sender) { OnPmNotifyClick(sender); };

  ToolBar1->OnDropDownClick = [this](TstdUIToolbar*, int32_t index) { ToolBar1DropDownClick(index); };

  Browser->OnTabCloseButtonClick = [this](TstdBrowser*, int32_t index) { Browser->CloseTab(index); };
  Browser->OnWindowClosing = [this](int32_t, TStdEmBrowser* tab, bool, bool& Cancel) {
    // The tab goes with its control; the control must not close itself.
    Cancel = true;
    QueueTabClose(tab);
  };
  Browser->OnTabItemMouseDown = [this](TstdBrowser*, int32_t index, TMouseButton, TShiftState, int32_t, int32_t) {
    if (index != Browser->ActiveIndex()) Browser->ActivateTab(index);
  };
  Browser->OnTabBeforeClose = [this](TstdBrowser*, int32_t index, bool& Cancel) { TabBeforeClose(index, Cancel); };
  Browser->OnTabClose = [this](TstdBrowser*, int32_t) { TabClosed(); };
  Browser->OnTitleChange = [this](int32_t index, TStdEmBrowser*, const std::string& text) {
    TStdEmBrowser* tab = Browser->GetTab(index);
    if (tab && !tab->CaptionLocked && text != "about:blank") Browser->SetTabCaption(index, text);
  };

  // Errors escaping a handler are dropped: no dialog may come up over the game.
  platform::application::SetOnException([](std::exception_ptr) {});
  platform::application::SetOnShortCut([this](const platform::Message& msg, bool& handled) { ShortCut(msg, handled); });
}

// ---------------------------------------------------------------- toolbar

void TFFrmBrowser::ToolBarCommand(int32_t ItemIndex) {
  std::string name;
  if (!ToolBar1->GetItemName(ItemIndex, name)) return;
  if (name == "tb_addaccount") {
    if (AddAccountDialog) AddAccountDialog->ShowUnder(ToolBar1->GetItemScreenRect(ItemIndex));
  } else if (name == "tb_fullscreen") {
    // The toolbar's full-screen item only enters; leaving is the bar's job.
    SetFullScreen(true);
  } else if (name == "tb_voice") {
    SetMute(!GetMute());
    ToolBar1->SetItemIcon(ItemIndex, app::LoadSkinImage(GetMute() ? "tb_voiceclose" : "tb_voiceopen"));
    ToolBar1->RedrawItem(ItemIndex);
  } else if (name == "tb_minimize") {
    HideToTray();
  } else if (name == "tb_tool") {
    ToolBar1DropDownClick(ItemIndex);
  }
}

void TFFrmBrowser::ToolBar1DropDownClick(int32_t ItemIndex) {
  std::string name;
  if (!ToolBar1->GetItemName(ItemIndex, name) || name != "tb_tool") return;
  ToolBar1->SetItemDown(ItemIndex, 1);
  ToolBar1->RedrawItem(ItemIndex);
  const TRect r = ToolBar1->GetItemScreenRect(ItemIndex);
  pmNotify.Popup(r.Left, r.Bottom);
  ToolBar1->SetItemDown(ItemIndex, 0);
  ToolBar1->RedrawItem(ItemIndex);
}

// ---------------------------------------------------------------- tray menu

void TFFrmBrowser::OnPmNotifyClick(platform::MenuItem& Sender) {
  if (&Sender == N1) {
    ReloadActiveTab();
  } else if (&Sender == N2) {
    ToggleTray();
  } else if (&Sender == N3) {
    if (DeleteCacheDialog) DeleteCacheDialog->ShowAndClean();
  } else if (&Sender == N5) {
    StartManualVersionCheck();
  } else if (&Sender == N7) {
    if (hiddenToTray_) RestoreFromTray();
    Close();
  }
}

void TFFrmBrowser::ReloadActiveTab() {
  if (TStdEmBrowser* tab = Browser->GetTab(Browser->ActiveIndex())) tab->Refresh();
}

void TFFrmBrowser::ToggleTray() {
  if (Visible() && !hiddenToTray_)
    HideToTray();
  else
    RestoreFromTray();
}

// ---------------------------------------------------------------- tray icon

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

// ---------------------------------------------------------------- keys

void TFFrmBrowser::ShortCut(const platform::Message& msg, bool& handled) {
  (void)handled;  // the page sees these keys too
  // F10 arrives as a system key.
  if ((msg.message != wm::KeyDown && msg.message != wm::SysKeyDown) || !NoModifiers() || !Handle()) return;
  const uint32_t key = static_cast<uint32_t>(msg.wParam);
  if (key == vk::F11) {
    if (!platform::IsWindowVisible(Handle())) return;
    app::AppGlobals().IsFullScreen = !app::AppGlobals().IsFullScreen;
    SetFullScreen(app::AppGlobals().IsFullScreen);
    return;
  }
  if (key != vk::F5 && key != vk::F10) return;
  // Window shortcuts: only for keys that reach this window (or a page in it).
  bool ours = false;
  for (platform::Hwnd h = msg.hwnd; h && !ours; h = platform::GetParent(h)) ours = h == Handle();
  if (!ours) return;
  if (key == vk::F5)
    ReloadActiveTab();
  else
    ToggleTray();
}

// ---------------------------------------------------------------- tabs

void TFFrmBrowser::TabBeforeClose(int32_t ItemIndex, bool& Cancel) {
  TStdEmBrowser* tab = Browser->GetTab(ItemIndex);
  if (!tab || !tab->CaptionLocked) return;
  const int answer = platform::MessageBox(Handle(), std::string(kLogoutQuestion) + tab->Caption + "  ？",
                                          "系统提示", mb::OkCancel | mb::IconInformation);
  if (answer != idresult::Ok) Cancel = true;
}

void TFFrmBrowser::TabClosed() {
  if (Browser->TabCount() > 0) return;
  // Back to the launcher: the next game comes through the login page again.
  Hide();
  if (LauncherWindow) LauncherWindow->Show();
  if (LoginWindow) LoginWindow->Show();
}

void TFFrmBrowser::QueueTabClose(TStdEmBrowser* tab) {
  if (std::find(closeQueue_.begin(), closeQueue_.end(), tab) != closeQueue_.end()) return;
  closeQueue_.push_back(tab);
  if (closeQueue_.size() == 1) platform::PostMessage(Handle(), kCloseQueuedTabs, 0, 0);
}

void TFFrmBrowser::CloseQueuedTabs() {
  std::vector<const TStdEmBrowser*> queue;
  queue.swap(closeQueue_);
  // Tabs closed meanwhile are no longer found.
  for (const TStdEmBrowser* tab : queue)
    if (const int32_t index = Browser->IndexOfTab(tab); index >= 0) Browser->CloseTab(index);
}

// ---------------------------------------------------------------- hand-off

platform::LResult TFFrmBrowser::WMCopyData(platform::WParam w, platform::LParam l) {
  const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(l);
  const uint64_t tag = static_cast<uint64_t>(static_cast<int64_t>(Handle()) + 1);
  if (w != kHandOffMessage || !data || data->dwData != tag) return 0;
  const std::string text = Utf8Of(HandOffText(*data));
  const std::string caption = app::GetParamValue(text, "LockCaption");
  const std::string url = app::GetParamValue(text, "DestUrl");
  // The sender's session, when it sent one: the tab plays as its account.
  const std::optional<platform::BrowserSession> session =
      platform::BrowserSession::Decode(app::GetParamValue(text, kHandOffSessionKey));
  // The sender only waits for the tab to be added, not for the page.
  const int32_t index = Browser->AddTab(url, true, session ? &*session : nullptr);
  if (index != -1) {
    if (TStdEmBrowser* tab = Browser->GetTab(index)) {
      tab->CaptionLocked = true;
      Browser->SetTabCaption(index, caption);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- messages

bool TFFrmBrowser::CommandMessage(uint32_t msg, platform::WParam w, platform::LParam l, platform::LResult& result) {
  switch (msg) {
    case wm::CopyData:
      result = WMCopyData(w, l);
      return true;
    case kTrayMessage:
      TrayCallback(l);
      result = 0;
      return true;
    case kCloseQueuedTabs:
      CloseQueuedTabs();
      result = 0;
      return true;
    case wm::Size:
      // Coming back from the taskbar after a hide without a tray.
      if (minimisedForTray_ && static_cast<SizeKind>(w) != SizeKind::Minimized) {
        minimisedForTray_ = false;
        hiddenToTray_ = false;
        if (GetMute() != RememberedMute) SetMute(RememberedMute);
      }
      return false;
  }
  return false;
}
