// A tab's control and its wiring: every notification of the control goes to
// the strip, which relays it with the tab's index at that moment.
#include "browser/stdEmBrowser.h"

#include <memory>
#include <utility>

#include "browser/stdBrowser.h"
#include "platform/messages.h"

namespace {

// Raises a strip event for a tab when it is set. A copy is called: the
// handler may replace itself or close the tab.
template <typename Event, typename... Args>
void Relay(TstdBrowser& strip, Event TstdBrowser::*event, TStdEmBrowser* tab, Args&&... args) {
  if (!(strip.*event)) return;
  Event handler = strip.*event;
  handler(strip.IndexOfTab(tab), tab, std::forward<Args>(args)...);
}

TShiftState ShiftOfKey(uint32_t shift) {
  TShiftState s = 0;
  if (shift & mk::Shift) s |= ssShift;
  if (shift & mk::Control) s |= ssCtrl;
  if (shift & 0x20) s |= ssAlt;
  return s;
}

}  // namespace

TStdEmBrowser::TStdEmBrowser(platform::Form& AOwner)
    : platform::Browser(AOwner.Handle(), CreateHidden{}), Recovery(AOwner, *this) {}

TStdEmBrowser::~TStdEmBrowser() = default;

void TStdEmBrowser::StartLoading() {
  Loading = true;
  QuietTicks = 0;
}

void TStdEmBrowser::InitTab(TstdBrowser& strip) {
  Caption = "新建标签";
  Loading = false;
  AnimationFrame = 1;
  Icon = strip.DefaultIconImage;
  if (strip.PageBackColor) SetBackColor(strip.PageBackColor);

  TstdBrowser* s = &strip;
  using B = platform::BrowserObject;
  OnBeforeNavigate2 = [this, s](B pDisp, platform::NavigationArgs& args, bool& cancel) {
    s->TabBeforeNavigate2(*this, pDisp, args, cancel);
  };
  // Only a window the player's action opened (a click, a key) becomes a tab;
  // one a page opens on its own (on load, on a timer) is refused quietly, as
  // browsers refuse pop-ups. NewWindow3 comes first and says which it is.
  auto byPlayer = std::make_shared<bool>(false);
  OnNewWindow2 = [s, byPlayer](B& ppDisp, bool& cancel) {
    if (!*byPlayer) {
      cancel = true;
      return;
    }
    s->OpenNewWindowTab(ppDisp, cancel);
  };
  OnMove = [this, s](int32_t, int32_t) { s->TabMoved(*this); };
  OnMoveBy = [this, s](int32_t, int32_t) { s->TabMoved(*this); };

  OnStatusTextChange = [this, s](const std::string& text) { Relay(*s, &TstdBrowser::OnStatusTextChange, this, text); };
  OnProgressChange = [this, s](int32_t progress, int32_t max) {
    Relay(*s, &TstdBrowser::OnProgressChange, this, progress, max);
  };
  OnCommandStateChange = [this, s](int32_t command, bool enable) {
    Relay(*s, &TstdBrowser::OnCommandStateChange, this, command, enable);
  };
  OnTitleChange = [this, s](const std::string& text) { Relay(*s, &TstdBrowser::OnTitleChange, this, text); };
  OnNavigateComplete2 = [this, s](B pDisp, std::string& url) {
    Relay(*s, &TstdBrowser::OnNavigateComplete2, this, pDisp, url);
  };
  OnDocumentComplete = [this, s](B pDisp, std::string& url) {
    Relay(*s, &TstdBrowser::OnDocumentComplete, this, pDisp, url);
  };
  OnVisible = [this, s](bool v) { Relay(*s, &TstdBrowser::OnVisible, this, v); };
  OnToolBar = [this, s](bool v) { Relay(*s, &TstdBrowser::OnToolBar, this, v); };
  OnMenuBar = [this, s](bool v) { Relay(*s, &TstdBrowser::OnMenuBar, this, v); };
  OnStatusBar = [this, s](bool v) { Relay(*s, &TstdBrowser::OnStatusBar, this, v); };
  OnFullScreen = [this, s](bool v) { Relay(*s, &TstdBrowser::OnFullScreen, this, v); };
  OnAddressBar = [this, s](bool v) { Relay(*s, &TstdBrowser::OnAddressBar, this, v); };
  OnWindowSetResizable = [this, s](bool v) { Relay(*s, &TstdBrowser::OnWindowSetResizable, this, v); };
  OnWindowSetLeft = [this, s](int32_t v) { Relay(*s, &TstdBrowser::OnWindowSetLeft, this, v); };
  OnWindowSetTop = [this, s](int32_t v) { Relay(*s, &TstdBrowser::OnWindowSetTop, this, v); };
  OnWindowSetWidth = [this, s](int32_t v) { Relay(*s, &TstdBrowser::OnWindowSetWidth, this, v); };
  OnWindowSetHeight = [this, s](int32_t v) { Relay(*s, &TstdBrowser::OnWindowSetHeight, this, v); };
  OnWindowClosing = [this, s](bool isChild, bool& cancel) {
    Relay(*s, &TstdBrowser::OnWindowClosing, this, isChild, cancel);
  };
  OnSetSecureLockIcon = [this, s](int32_t icon) { Relay(*s, &TstdBrowser::OnSetSecureLockIcon, this, icon); };
  OnNavigateError = [this, s](B pDisp, std::string& url, std::string& frame, int32_t& status, bool& cancel) {
    Relay(*s, &TstdBrowser::OnNavigateError, this, pDisp, url, frame, status, cancel);
  };
  OnNewWindow3 = [this, s, byPlayer](B& ppDisp, bool& cancel, uint32_t flags, const std::string& context,
                                     const std::string& url) {
    *byPlayer = (flags & platform::newwindow::UserInitiated) != 0;
    Relay(*s, &TstdBrowser::OnNewWindow3, this, ppDisp, cancel, flags, context, url);
  };
  OnKeyDown = [this, s](uint16_t& key, uint16_t scanCode, uint32_t shift) {
    Relay(*s, &TstdBrowser::OnKeyDown, this, key, scanCode, ShiftOfKey(shift));
  };
  // Not relayed: the tab recovers by itself (the strip tells it when a
  // navigation starts, TabBeforeNavigate2).
  OnProcessGone = [this](platform::ProcessGoneReason reason) { Recovery.ProcessGone(reason); };
  OnResponsiveChange = [this](bool responsive) { Recovery.ResponsiveChanged(responsive); };
  Recovery.OnHungChange = [this, s] { s->RedrawTab(s->IndexOfTab(this)); };

  // Hidden and off-screen, at the back of the owner's children, then in the
  // browser area, where activating shows it.
  SetBounds(-Width(), -Height(), Width(), Height());
  SetParentWindow(strip.OwnerForm().Handle());
  SendToBack();
  SetVisible(false);
  SetUserInterfaceOptions(UserInterfaceOptions() | platform::uiopt::DontUse3DBorders);
  const TabBox& r = strip.BrowserRect();
  SetBounds(r.Left, r.Top, r.Width, r.Height);
}
