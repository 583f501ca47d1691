#pragma once
// The game window: a borderless window whose title bar (background, line,
// icon, caption buttons, the tab strip and the toolbar) is drawn by the
// skinned toolkit, with the active tab's page below it. This module builds
// the window and gives it its behaviour as a window: sizing and its limits,
// the edges, dragging, the window states, the thin frame, the close question
// and full-screen mode.
#include <memory>
#include <string>

#include "browser/stdBrowser.h"
#include "platform/framework.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUIToolbar.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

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
  // covers the window, and the bar offers the way back).
  void SetFullScreen(bool Value);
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

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void BuildTitleBar();
  void BuildTabStrip();
  void BuildToolbar();
  void BuildTrayMenu();

  void WMSize(SizeKind kind);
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
};

// The game window of this process (set by Create).
extern TFFrmBrowser* FFrmBrowser;
