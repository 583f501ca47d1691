// The game window's commands: the toolbar items, the tools drop-down and the
// tray menu, the tray icon with hiding and restoring, the keys F5/F10/F11,
// the tab strip's events and the hand-off of a game from another instance.
#include <algorithm>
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
#include "forms/HandOff.h"
#include "platform/platform.h"
#include "platform/tray.h"

namespace {

// Posted to ourselves: tabs whose page asked to close are closed once that
// notification has returned, never from inside it.
constexpr uint32_t kCloseQueuedTabs = wm::App + 0x151;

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

// ---------------------------------------------------------------- keys

void TFFrmBrowser::ShortCut(const platform::Message& msg, bool& handled) {
  (void)handled;  // the page sees these keys too
  // F10 arrives as a system key.
  if ((msg.message != wm::KeyDown && msg.message != wm::SysKeyDown) || !NoModifiers() || !Handle()) return;
  const uint32_t key = static_cast<uint32_t>(msg.wParam);
  if (key == vk::F11) {
    if (platform::IsWindowVisible(Handle())) ToggleFullScreen();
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
  const TStdEmBrowser* tab = Browser->GetTab(ItemIndex);
  if (!tab) return;
  const bool asking = std::find(logoutAsked_.begin(), logoutAsked_.end(), tab) != logoutAsked_.end();
  if (tab == logoutConfirmed_ || !tab->CaptionLocked) {
    // It goes now; a question still open about it has nothing left to close.
    if (asking) std::erase(logoutAsked_, tab);
    return;
  }
  // Asked without waiting: pages keep opening and closing tabs while the
  // player reads the question, so the answer finds the tab again by itself.
  Cancel = true;
  if (asking) return;
  logoutAsked_.push_back(tab);
  std::weak_ptr<int> alive = alive_;
  platform::MessageBoxAsync(Handle(), std::string(kLogoutQuestion) + tab->Caption + "  ？", "系统提示",
                            mb::OkCancel | mb::IconInformation, [this, alive, tab](int answer) {
                              if (!alive.expired()) LogoutAnswered(tab, answer);
                            });
}

void TFFrmBrowser::LogoutAnswered(const TStdEmBrowser* tab, int answer) {
  // A tab that left meanwhile took its entry with it.
  if (std::find(logoutAsked_.begin(), logoutAsked_.end(), tab) == logoutAsked_.end()) return;
  std::erase(logoutAsked_, tab);
  const int32_t index = Browser->IndexOfTab(tab);
  if (answer != idresult::Ok || index < 0) return;
  logoutConfirmed_ = tab;
  Browser->CloseTab(index);
  logoutConfirmed_ = nullptr;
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
  if (!IsHandOffFor(Handle(), w, data)) return 0;
  const HandOffItems items = ParseHandOff(*data);
  // The sender's session, when it sent one: the tab plays as its account.
  // The sender only waits for the tab to be added, not for the page.
  const int32_t index = Browser->AddTab(items.DestUrl, true, items.Session ? &*items.Session : nullptr);
  if (index != -1) {
    if (TStdEmBrowser* tab = Browser->GetTab(index)) {
      tab->CaptionLocked = true;
      Browser->SetTabCaption(index, items.LockCaption);
    }
  }
  // A game that did not open here is opened by the sender itself.
  return HandOffAnswer(index != -1);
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
      WindowStateChanged(static_cast<SizeKind>(w));
      return false;
  }
  return false;
}
