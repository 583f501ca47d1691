#pragma once
// The tab strip of the game window: the ordered tabs (each a browser control,
// stdEmBrowser.h), drawn as a bar on a graphics surface of the window's title
// bar. The strip turns the surface's mouse messages into events of its parts
// (side-bar button -2, new-tab button -3, a tab by its index, the empty bar
// -1), keeps exactly the active tab's control visible in the browser area,
// animates tabs whose page is loading on a 50 ms timer that runs only while
// one is, and relays every page notification of every tab with the tab's
// index. It must go before its owner form.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/stdEmBrowser.h"
#include "browser/tab_icons.h"
#include "browser/stdbrowserEvent.h"
#include "platform/framework.h"
#include "platform/graphics.h"
#include "ui/surface_owner.h"
#include "ui/stdUItype.h"

// A tab caption's style with its layout (no wrapping, an ellipsis at the end).
struct FontGroup : TextStyle {
  std::shared_ptr<platform::gfx::StringFormat> StringFormat;
};

class TstdBrowser final : public SurfaceOwner {
 public:
  // Part codes besides tab indices.
  static constexpr int32_t kTabBar = -1;
  static constexpr int32_t kSideBar = -2;
  static constexpr int32_t kNewTab = -3;
  // The natural width of a tab.
  static constexpr int32_t kTabWidth = 230;

  // Starts the icon thread; the owner owns the loading timer and the tabs'
  // windows.
  explicit TstdBrowser(platform::Form& AOwner);
  ~TstdBrowser() override;

  // Binds the strip to the surface and takes its events; null is ignored.
  void AttachSurface(TstdUIGraphics* g);
  void SetBrowserRect(int32_t Left, int32_t Top, int32_t Width, int32_t Height);
  // The index of the new tab, or -1 when preparing or navigating it failed.
  // With `session` the tab's page plays in a session of its own started
  // from it (a game tab as the account that opened it).
  int32_t AddTab(const std::string& address, bool Activate, const platform::BrowserSession* session = nullptr);
  void CloseTab(int32_t ItemIndex);
  void ActivateTab(int32_t ItemIndex);
  int32_t ActiveIndex() const;
  int32_t TabCount() const { return static_cast<int32_t>(Tabs_.size()); }
  TStdEmBrowser* GetTab(int32_t ItemIndex) const;
  int32_t IndexOfTab(const TStdEmBrowser* tab) const;
  bool IsValidTab(int32_t ItemIndex) const;
  void SetTabCaption(int32_t ItemIndex, const std::string& text);
  // Lays out and paints the whole strip without showing it.
  void Rebuild();
  void RebuildAndShow();

  // A page's request for a new window becomes a tab right after the active
  // one; ppDisp is where the page opens.
  void OpenNewWindowTab(platform::BrowserObject& ppDisp, bool& Cancel);

  // ---- the drawing steps (the strip calls them itself; public for tools)
  void Layout();
  void ClearSurface();
  void DrawTab(int32_t i);
  void DrawSideBar();
  void DrawNewTab();
  void RedrawTab(int32_t i);
  // Only the tab's icon place (what a loading step changes).
  void RedrawTabIcon(int32_t i);
  void RedrawSideBar();
  void RedrawNewTab();
  void SetPartState(int32_t part, uint8_t state);
  // The part at a surface point, and whether it is the tab's close button.
  int32_t HitTest(int32_t x, int32_t y, bool& onClose) const;
  // One step of the loading animation.
  void LoadingTick();

  // ---- state, read-only
  int32_t TabsWidth() const { return TabsWidth_; }
  int32_t ActiveItem() const { return ActiveItem_; }
  int32_t HotItem() const { return HotItem_; }
  int32_t PressedItem() const { return PressedItem_; }
  bool PressedOnClose() const { return PressedOnClose_; }
  uint8_t SideBarState() const { return SideBarState_; }
  uint8_t NewTabState() const { return NewTabState_; }
  const TabBox& SideBarRect() const { return SideBarRect_; }
  const TabBox& NewTabRect() const { return NewTabRect_; }
  const TabBox& BrowserRect() const { return BrowserRect_; }
  const std::shared_ptr<platform::gfx::Bitmap>& TabStates() const { return TabStates_; }
  const FontGroup& ActiveTitleFont() const { return ActiveTitleFont_; }
  const FontGroup& InactiveTitleFont() const { return InactiveTitleFont_; }
  bool LoadingTimerEnabled() const { return LoadingTimer_->Enabled(); }
  platform::Form& OwnerForm() const { return OwnerForm_; }
  IconFetcher& Icons() { return *Icons_; }

  // ---- images, set by the owner before the first Rebuild and the first tab
  ImagePtr SideBarImage;  // may stay null
  ImagePtr TabItemImage;
  ImagePtr DefaultIconImage;
  ImagePtr CloseImage;
  ImagePtr NewTabImage;  // may stay null
  ImagePtr ProcessImage;
  // The back colour every tab's control gets (platform::Browser::BackColor);
  // 0 leaves the engine's own.
  uint32_t PageBackColor = 0;

  // ---- events, in their order
  stdbrowserEvent::TOnSideBarButtonMouseMove OnSideBarButtonMouseMove;
  stdbrowserEvent::TOnSideBarButtonMouseDown OnSideBarButtonMouseDown;
  stdbrowserEvent::TOnSideBarButtonMouseUp OnSideBarButtonMouseUp;
  stdbrowserEvent::TOnSideBarButtonClick OnSideBarButtonClick;
  stdbrowserEvent::TOnSideBarButtonDblClick OnSideBarButtonDblClick;
  stdbrowserEvent::TOnNewTabButtonMouseMove OnNewTabButtonMouseMove;
  stdbrowserEvent::TOnNewTabButtonMouseDown OnNewTabButtonMouseDown;
  stdbrowserEvent::TOnNewTabButtonMouseUp OnNewTabButtonMouseUp;
  stdbrowserEvent::TOnNewTabButtonClick OnNewTabButtonClick;
  stdbrowserEvent::TOnNewTabButtonDblClick OnNewTabButtonDblClick;
  stdbrowserEvent::TOnTabBarMouseMove OnTabBarMouseMove;
  stdbrowserEvent::TOnTabBarMouseDown OnTabBarMouseDown;
  stdbrowserEvent::TOnTabBarMouseUp OnTabBarMouseUp;
  stdbrowserEvent::TOnTabBarClick OnTabBarClick;
  stdbrowserEvent::TOnTabBarDblClick OnTabBarDblClick;
  stdbrowserEvent::TOnTabItemMouseMove OnTabItemMouseMove;
  stdbrowserEvent::TOnTabItemMouseDown OnTabItemMouseDown;
  stdbrowserEvent::TOnTabItemMouseUp OnTabItemMouseUp;
  stdbrowserEvent::TOnTabItemClick OnTabItemClick;
  stdbrowserEvent::TOnTabItemDblClick OnTabItemDblClick;
  stdbrowserEvent::TOnTabCloseButtonMouseDown OnTabCloseButtonMouseDown;
  stdbrowserEvent::TOnTabCloseButtonMouseUp OnTabCloseButtonMouseUp;
  stdbrowserEvent::TOnTabCloseButtonClick OnTabCloseButtonClick;
  stdbrowserEvent::TOnTabBeforeActivate OnTabBeforeActivate;
  stdbrowserEvent::TOnTabActivate OnTabActivate;
  stdbrowserEvent::TOnTabBeforeClose OnTabBeforeClose;
  stdbrowserEvent::TOnTabClose OnTabClose;
  stdbrowserEvent::TOnTabBeforeNewTab OnTabBeforeNewTab;
  stdbrowserEvent::TOnTabNewTab OnTabNewTab;
  // The page events. Never raised: OnNewWindow2 (a new window becomes a tab),
  // and those our browser control has no notification for (OnPropertyChange,
  // OnTheaterMode, OnClientToHostWindow, OnFileDownload,
  // OnPrintTemplateInstantiation, OnPrintTemplateTeardown,
  // OnUpdatePageStatus, OnPrivacyImpactedStateChange).
  stdbrowserEvent::TOnStatusTextChange OnStatusTextChange;
  stdbrowserEvent::TOnProgressChange OnProgressChange;
  stdbrowserEvent::TOnCommandStateChange OnCommandStateChange;
  stdbrowserEvent::TOnTitleChange OnTitleChange;
  stdbrowserEvent::TOnPropertyChange OnPropertyChange;
  stdbrowserEvent::TOnBeforeNavigate2 OnBeforeNavigate2;
  stdbrowserEvent::TOnNewWindow2 OnNewWindow2;
  stdbrowserEvent::TOnNavigateComplete2 OnNavigateComplete2;
  stdbrowserEvent::TOnDocumentComplete OnDocumentComplete;
  stdbrowserEvent::TOnVisible OnVisible;
  stdbrowserEvent::TOnToolBar OnToolBar;
  stdbrowserEvent::TOnMenuBar OnMenuBar;
  stdbrowserEvent::TOnStatusBar OnStatusBar;
  stdbrowserEvent::TOnFullScreen OnFullScreen;
  stdbrowserEvent::TOnTheaterMode OnTheaterMode;
  stdbrowserEvent::TOnAddressBar OnAddressBar;
  stdbrowserEvent::TOnWindowSetResizable OnWindowSetResizable;
  stdbrowserEvent::TOnWindowSetLeft OnWindowSetLeft;
  stdbrowserEvent::TOnWindowSetTop OnWindowSetTop;
  stdbrowserEvent::TOnWindowSetWidth OnWindowSetWidth;
  stdbrowserEvent::TOnWindowSetHeight OnWindowSetHeight;
  stdbrowserEvent::TOnWindowClosing OnWindowClosing;
  stdbrowserEvent::TOnClientToHostWindow OnClientToHostWindow;
  stdbrowserEvent::TOnSetSecureLockIcon OnSetSecureLockIcon;
  stdbrowserEvent::TonFileDownLoad OnFileDownload;
  stdbrowserEvent::TOnNavigateError OnNavigateError;
  stdbrowserEvent::TOnPrintTemplateInstantiation OnPrintTemplateInstantiation;
  stdbrowserEvent::TOnPrintTemplateTeardown OnPrintTemplateTeardown;
  stdbrowserEvent::TOnUpdatePageStatus OnUpdatePageStatus;
  stdbrowserEvent::TOnPrivacyImpactedStateChange OnPrivacyImpactedStateChange;
  stdbrowserEvent::TOnNewWindow3 OnNewWindow3;
  stdbrowserEvent::TOnLoadingStart OnLoadingStart;
  stdbrowserEvent::TOnLoadingComplete OnloadingComplete;
  stdbrowserEvent::TOnKeyDown OnKeyDown;

 private:
  friend class TStdEmBrowser;

  void SurfaceMouseMessage(TWMMouse& m) override;
  void SurfaceMouseLeave() override;
  void SurfaceGraphicsReset() override;
  void HandleMouseMove(int32_t prev, bool onClose, TShiftState shift, TPoint p);
  void HandleButtonDown(int32_t prev, bool onClose, TMouseButton button, TShiftState shift, TPoint p);
  void HandleButtonUp(int32_t prev, bool onClose, TMouseButton button, TShiftState shift, TPoint p);
  void HandleDoubleClick(bool onClose);
  void BuildTabStates(long double w);
  const platform::gfx::Image* CaptionPictureOf(TStdEmBrowser& tab, bool active);
  void FitToBrowserRect(TStdEmBrowser& tab) const;
  void FreeTab(std::unique_ptr<TStdEmBrowser> tab);
  // The start of a navigation in a tab (icon, loading animation).
  void TabBeforeNavigate2(TStdEmBrowser& tab, platform::BrowserObject pDisp, platform::NavigationArgs& args,
                          bool& Cancel);
  // The tab's control reported a move: put an active tab back in place.
  void TabMoved(TStdEmBrowser& tab);
  void UpdateSiteIcon(TStdEmBrowser& tab, int32_t ItemIndex, const std::string& url);

  platform::Form& OwnerForm_;
  std::shared_ptr<platform::gfx::Bitmap> TabStates_;
  std::shared_ptr<platform::gfx::Graphics> TabStatesGraphics_;
  std::vector<std::unique_ptr<TStdEmBrowser>> Tabs_;
  int32_t TabsWidth_ = 0;
  uint8_t SideBarState_ = 0;
  uint8_t NewTabState_ = 0;
  TabBox SideBarRect_;
  TabBox NewTabRect_;
  FontGroup ActiveTitleFont_;
  FontGroup InactiveTitleFont_;
  int32_t ActiveItem_ = -1;
  int32_t HotItem_ = kTabBar;
  int32_t PressedItem_ = 0;
  bool PressedOnClose_ = false;
  std::unique_ptr<platform::FormTimer> LoadingTimer_;
  TabBox BrowserRect_;
  std::unique_ptr<IconFetcher> Icons_;
};
