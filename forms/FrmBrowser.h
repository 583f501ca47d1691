#pragma once
// The game window: a borderless window whose title bar (background, line,
// icon, caption buttons, the tab strip and the toolbar) is drawn by the
// skinned toolkit, with the active tab's page below it. This module builds
// the window and gives it its behaviour as a window: sizing and its limits,
// the edges, dragging, the window states, the thin frame, the close question
// and full-screen mode.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/stdBrowser.h"
#include "platform/framework.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUIToolbar.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

class TFFrmAddAccount;
class TFFrmDeleteCache;
class TFFrmFullScreen;

class TFFrmBrowser : public platform::Form {
 public:
  // Never smaller than this, in every mode.
  static constexpr int32_t kMinWidth = 850;
  static constexpr int32_t kMinHeight = 560;
  // The sizing band along the edges of a normal window.
  static constexpr int32_t kEdge = 5;
  static constexpr const char* kCloseQuestion = "窗口即将关闭，确定要退出吗？";

  TFFrmBrowser();
  ~TFFrmBrowser() override;

  // Creates the window hidden and maximised, with its title bar, tab strip,
  // toolbar and tray menu.
  bool Create();

  // Enters or leaves full-screen mode (the window covers the screen, the page
  // covers the window, and the bar offers the way back). Leaving gives back
  // the state and bounds the window had when it entered.
  void SetFullScreen(bool Value);
  void ToggleFullScreen();
  // Brings the window to the player for a game just added: back from the
  // tray or the taskbar (in the state it had) and activated.
  void BringToFront();
  // The bar that SetFullScreen shows (the process's bar unless set).
  TFFrmFullScreen* FullScreenBar() const;
  void SetFullScreenBar(TFFrmFullScreen* bar) { FullScreenBar_ = bar; }

  // The title bar and what lives in it (the container owns the elements).
  TstdUIContainerPtr UIcontainer;
  TstdUIimage* img_Frmback = nullptr;
  TstdUIimage* img_Frmline = nullptr;
  TstdUIbutton* Btn_FrmClose = nullptr;
  TstdUIbutton* Btn_Frmrestore = nullptr;
  TstdUIbutton* Btn_Frmmin = nullptr;
  TstdUIimage* img_icon = nullptr;
  TstdUIGraphics* BrowserGraphics = nullptr;
  TstdUIGraphics* GraphicsToolBar1 = nullptr;
  // The tab strip on "BrowserGraphics" and the toolbar on "GraphicsToolBar1".
  std::unique_ptr<TstdBrowser> Browser;
  std::unique_ptr<TstdUIToolbar> ToolBar1;

  // The tray menu and the tools drop-down share it; its commands come with
  // the tray icon.
  platform::PopupMenu pmNotify;
  platform::MenuItem* N1 = nullptr;
  platform::MenuItem* N2 = nullptr;
  platform::MenuItem* N3 = nullptr;
  platform::MenuItem* N4 = nullptr;
  platform::MenuItem* N5 = nullptr;
  platform::MenuItem* N6 = nullptr;
  platform::MenuItem* N7 = nullptr;

  // What full-screen mode restores.
  platform::WindowState SavedWindowState = platform::WindowState::Normal;
  TRect SavedBounds;

  // ---- commands (FrmBrowserCommands.cpp)
  static constexpr uint32_t kTrayMessage = 2349;
  static constexpr const char* kTrayTip = "点击打开Corvane微端";
  static constexpr const char* kLogoutQuestion = "确定要退出账号：";

  // Hides the window to the tray (minimises it where no tray shows icons) and
  // mutes the game until it comes back.
  void HideToTray();
  // Shows the window again and gives the game back the mute state it had.
  void RestoreFromTray();
  bool HiddenToTray() const { return hiddenToTray_; }
  bool MinimisedForTray() const { return minimisedForTray_; }
  // The game's mute state when the window went to the tray.
  bool RememberedMute = false;

  // What the commands reach, set by start-up (null ones are left out).
  platform::Form* LauncherWindow = nullptr;
  platform::Form* LoginWindow = nullptr;
  TFFrmAddAccount* AddAccountDialog = nullptr;
  TFFrmDeleteCache* DeleteCacheDialog = nullptr;
  // The game mute and the manual version check: the real ones unless set.
  std::function<bool()> GetMute;
  std::function<void(bool)> SetMute;
  std::function<void()> StartManualVersionCheck;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void BuildTitleBar();
  void BuildTabStrip();
  void BuildToolbar();
  void BuildTrayMenu();

  void WMSize(SizeKind kind);
  // Lays out the title bar and the page for the window's client size and mode.
  void LayOut(SizeKind kind);
  static SizeKind SizeKindOf(platform::WindowState state);
  platform::LResult WMNCHitTest(platform::LParam l, platform::LResult byDefault) const;
  void WMWindowPosChanging(platform::WindowPos& pos) const;
  void WMPaint();

  void UIcontainerMouseDown(TstdUIBase* Sender);
  void UIcontainerClick(TstdUIBase* Sender);
  void ToolBar1ItemClick(int32_t ItemIndex);
  void FormCloseQuery(bool& CanClose);
  // Starts the window manager's move of the window, unless the rule forbids
  // moving a maximised window here.
  void DragWindow();
  void ToggleMaximized();

  TFFrmFullScreen* FullScreenBar_ = nullptr;

  // ---- commands (FrmBrowserCommands.cpp)
  void WireCommands();
  // Messages the commands answer; false lets the window handle the message.
  bool CommandMessage(uint32_t msg, platform::WParam w, platform::LParam l, platform::LResult& result);
  void ToolBarCommand(int32_t ItemIndex);
  void ToolBar1DropDownClick(int32_t ItemIndex);
  void OnPmNotifyClick(platform::MenuItem& Sender);
  void ReloadActiveTab();
  void ToggleTray();
  void WindowStateChanged(SizeKind kind);
  void TrayCallback(platform::LParam l);
  void ShortCut(const platform::Message& msg, bool& handled);
  void TabBeforeClose(int32_t ItemIndex, bool& Cancel);
  void LogoutAnswered(const TStdEmBrowser* tab, int answer);
  void TabClosed();
  void QueueTabClose(TStdEmBrowser* tab);
  void CloseQueuedTabs();
  platform::LResult WMCopyData(platform::WParam w, platform::LParam l);
  bool hiddenToTray_ = false;
  bool minimisedForTray_ = false;
  std::vector<const TStdEmBrowser*> closeQueue_;
  // Locked tabs whose logout question is open, and the one whose close the
  // player confirmed (while it is being closed).
  std::vector<const TStdEmBrowser*> logoutAsked_;
  const TStdEmBrowser* logoutConfirmed_ = nullptr;
  // The window's close question is open / was answered OK.
  bool closeAsked_ = false;
  bool closeConfirmed_ = false;
  // Answers that arrive after the window went find it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The game window of this process (set by Create).
extern TFFrmBrowser* FFrmBrowser;
