#pragma once
// The tab strip's event types. The strip's own events name it as Sender (the
// tab life-cycle ones as `sender`); the page events and the loading events
// carry the tab's index (-1 once the tab has left the strip) and the tab.
// Reference parameters pass a handler's answer back to the page (Cancel
// cancels what was about to happen). The types live in the namespace of
// this module: the toolkit has a TOnVisible of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/browser.h"
#include "ui/stdUItype.h"

class TstdBrowser;
class TStdEmBrowser;

namespace stdbrowserEvent {

// ---- the side-bar button, the new-tab button and the empty bar
using TOnSideBarButtonMouseMove = std::function<void(TstdBrowser* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnSideBarButtonMouseDown =
    std::function<void(TstdBrowser* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnSideBarButtonMouseUp = TOnSideBarButtonMouseDown;
using TOnSideBarButtonClick = std::function<void(TstdBrowser* Sender)>;
using TOnSideBarButtonDblClick = TOnSideBarButtonClick;
using TOnNewTabButtonMouseMove = TOnSideBarButtonMouseMove;
using TOnNewTabButtonMouseDown = TOnSideBarButtonMouseDown;
using TOnNewTabButtonMouseUp = TOnSideBarButtonMouseDown;
using TOnNewTabButtonClick = TOnSideBarButtonClick;
using TOnNewTabButtonDblClick = TOnSideBarButtonClick;
using TOnTabBarMouseMove = TOnSideBarButtonMouseMove;
using TOnTabBarMouseDown = TOnSideBarButtonMouseDown;
using TOnTabBarMouseUp = TOnSideBarButtonMouseDown;
using TOnTabBarClick = TOnSideBarButtonClick;
using TOnTabBarDblClick = TOnSideBarButtonClick;

// ---- tabs and their close buttons
using TOnTabItemMouseMove =
    std::function<void(TstdBrowser* Sender, int32_t ItemIndex, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnTabItemMouseDown = std::function<void(TstdBrowser* Sender, int32_t ItemIndex, TMouseButton Button,
                                               TShiftState Shift, int32_t X, int32_t Y)>;
using TOnTabItemMouseUp = TOnTabItemMouseDown;
using TOnTabItemClick = std::function<void(TstdBrowser* Sender, int32_t ItemIndex)>;
using TOnTabItemDblClick = TOnTabItemClick;
using TOnTabCloseButtonMouseDown = TOnTabItemMouseDown;
using TOnTabCloseButtonMouseUp = TOnTabItemMouseDown;
using TOnTabCloseButtonClick = TOnTabItemClick;

// ---- the tabs' life
using TOnTabBeforeActivate = std::function<void(TstdBrowser* sender, int32_t ItemIndex, bool& Cancel)>;
using TOnTabActivate = std::function<void(TstdBrowser* sender, int32_t ItemIndex)>;
using TOnTabBeforeClose = TOnTabBeforeActivate;
using TOnTabClose = TOnTabActivate;
using TOnTabBeforeNewTab = std::function<void(TstdBrowser* sender, bool& Cancel)>;
using TOnTabNewTab = TOnTabActivate;

// ---- the page events of every tab
using platform::BrowserObject;

using TOnStatusTextChange = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, const std::string& Text)>;
using TOnProgressChange =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Progress, int32_t ProgressMax)>;
using TOnCommandStateChange =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Command, bool Enable)>;
using TOnTitleChange = TOnStatusTextChange;
using TOnPropertyChange =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, const std::string& szProperty)>;
using TOnBeforeNavigate2 = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject pDisp,
                                              std::string& URL, int32_t& Flags, std::string& TargetFrameName,
                                              std::vector<uint8_t>& PostData, std::string& Headers, bool& Cancel)>;
using TOnNewWindow2 =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject& ppDisp, bool& Cancel)>;
using TOnNavigateComplete2 =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject pDisp, std::string& URL)>;
using TOnDocumentComplete = TOnNavigateComplete2;
using TOnVisible = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool Visible)>;
using TOnToolBar = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool ToolBar)>;
using TOnMenuBar = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool MenuBar)>;
using TOnStatusBar = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool StatusBar)>;
using TOnFullScreen = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool FullScreen)>;
using TOnTheaterMode = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool TheaterMode)>;
using TOnAddressBar = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool AddressBar)>;
using TOnWindowSetResizable = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool Resizable)>;
using TOnWindowSetLeft = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Left)>;
using TOnWindowSetTop = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Top)>;
using TOnWindowSetWidth = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Width)>;
using TOnWindowSetHeight = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t Height)>;
using TOnWindowClosing =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool IsChildWindow, bool& Cancel)>;
using TOnClientToHostWindow =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t& CX, int32_t& CY)>;
using TOnSetSecureLockIcon = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, int32_t SecureLockIcon)>;
// The system download hook's moniker, binding context and binding info have
// no counterpart in our browser control; they stay opaque here.
using TonFileDownLoad = std::function<void(int32_t ItemIndex, platform::Browser* ASender, const void* pmk,
                                           const void* pbc, uint32_t dwBindVerb, uint32_t grfBINDF,
                                           const void* pBindInfo, const std::string& pszHeaders,
                                           const std::string& pszRedir, uint32_t uiCP, int32_t& Rezult)>;
using TOnNavigateError =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject pDisp, std::string& URL,
                       std::string& Frame, int32_t& StatusCode, bool& Cancel)>;
using TOnPrintTemplateInstantiation =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject pDisp)>;
using TOnPrintTemplateTeardown = TOnPrintTemplateInstantiation;
using TOnUpdatePageStatus = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject pDisp,
                                               int32_t& nPage, bool& fDone)>;
using TOnPrivacyImpactedStateChange =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, bool bImpacted)>;
using TOnNewWindow3 =
    std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, BrowserObject& ppDisp, bool& Cancel,
                       uint32_t dwFlags, const std::string& bstrUrlContext, const std::string& bstrUrl)>;
// Shift: ssShift, ssCtrl and ssAlt as they were when the key went down.
using TOnKeyDown = std::function<void(int32_t ItemIndex, TStdEmBrowser* ASender, uint16_t& Key, uint16_t ScanCode,
                                      TShiftState Shift)>;

// ---- loading
using TOnLoadingStart = std::function<void(int32_t ItemIndex, TStdEmBrowser* Asender)>;
using TOnLoadingComplete = TOnLoadingStart;

}  // namespace stdbrowserEvent
