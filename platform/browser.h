#pragma once
// The embedded browser control: a child window showing one web page, with the
// operations and notifications the client's windows and tabs use. On the GTK
// backend a WebKitWebView does the work; on the headless backend a scripted
// stand-in plays pages from a table (platform/headless/fake_browser.h).
// Created, called and heard on the user-interface thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_loop.h"
#include "platform/types.h"

namespace platform {

namespace detail {
class BrowserEngine;
}

// A browser object: the control's top-level page (its `Application`) or one
// of its frames. Events name the object that navigates; a client tells
// top-level navigations from frame ones by comparing with Application(), and
// hands another control's Application() back from a new-window request.
struct BrowserObject {
  uint64_t id = 0;  // 0: no object
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const BrowserObject&, const BrowserObject&) = default;
};

// Ready states.
namespace readystate {
constexpr int32_t Uninitialized = 0;
constexpr int32_t Loading = 1;
constexpr int32_t Loaded = 2;
constexpr int32_t Interactive = 3;
constexpr int32_t Complete = 4;
}  // namespace readystate

// User-interface options (flags).
namespace uiopt {
constexpr uint32_t DontUse3DBorders = 0x0001;
constexpr uint32_t DontUseScrollBars = 0x0002;
constexpr uint32_t DisableTextSelect = 0x0004;
constexpr uint32_t EnablesFormsAutoComplete = 0x0008;
constexpr uint32_t EnableThemes = 0x0010;
}  // namespace uiopt

// Commands of OnCommandStateChange.
namespace browsercmd {
constexpr int32_t NavigateForward = 1;
constexpr int32_t NavigateBack = 2;
}  // namespace browsercmd

// Status codes of OnNavigateError besides HTTP statuses (400 and up).
namespace navstatus {
constexpr int32_t ResourceNotFound = static_cast<int32_t>(0x800C0005);  // no connection, no such host
constexpr int32_t InvalidUrl = static_cast<int32_t>(0x800C0002);
constexpr int32_t InvalidCertificate = static_cast<int32_t>(0x800C0019);
constexpr int32_t DownloadFailure = static_cast<int32_t>(0x800C0008);
}  // namespace navstatus

// Why the page's process went away (OnProcessGone).
enum class ProcessGoneReason { Crashed, OutOfMemory, Terminated };

// Who started a navigation, as far as the engine can tell.
enum class NavigationSource {
  // The control's own request, its top-level document, or a document of the
  // same origin (its own frames).
  Page,
  // A document of another origin (a frame of another site), or one the
  // engine cannot rule out: that document has had the player's input, which
  // is what lets it navigate the top-level document.
  OtherSite,
};

// The variable arguments of a navigation (BeforeNavigate2). The address is
// the raw text the page used; a handler may change the fields.
struct NavigationArgs {
  std::string url;
  int32_t flags = 0;
  std::string targetFrameName;
  std::vector<uint8_t> postData;
  std::string headers;
  NavigationSource source = NavigationSource::Page;
};

// Flags of NewWindow3.
namespace newwindow {
// The player's action (a click, a key) opened it, not the page on its own.
constexpr uint32_t UserInitiated = 0x1;
}  // namespace newwindow

// One cookie of a browser session, as the site set it.
struct BrowserCookie {
  std::string domain;  // a leading dot: the domain's hosts as well
  std::string path;
  std::string name;
  std::string value;
  int64_t expires = -1;  // seconds since 1970 (UTC); -1: ends with the session
  bool secure = false;
  bool httpOnly = false;
  std::string sameSite;  // "", "Lax", "Strict" or "None"
  friend bool operator==(const BrowserCookie&, const BrowserCookie&) = default;
};

// A control's cookies at one moment: what a game tab starts a session of its
// own from. They are logins: they go to another instance of the client only
// over the per-user instance socket, and are never logged.
struct BrowserSession {
  std::vector<BrowserCookie> cookies;
  friend bool operator==(const BrowserSession&, const BrowserSession&) = default;

  // As one item's value of the parameter format (no "|", no line break, only
  // letters, digits, "-" and "_"), and back. Decode gives nothing for text
  // that is not such a value; a cookie it cannot read is left out.
  std::string Encode() const;
  static std::optional<BrowserSession> Decode(std::string_view text);
};

// How a control is made.
struct BrowserOptions {
  // Controls given the same non-empty group show their pages in one web
  // process, whichever of them starts its page first; a crash of that
  // process then takes all of their pages. Without a group a control's page
  // gets a process of its own.
  std::string processGroup;
};

class Browser {
 public:
  // Creates the control as a child window of `owner` (shown, empty bounds).
  // Null when `owner` is not a window.
  static std::unique_ptr<Browser> Create(Hwnd owner, const BrowserOptions& options = {});
  virtual ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // The control's window (0 once its parent window was destroyed).
  Hwnd Handle() const { return host_; }
  Hwnd ParentWindow() const { return parent_; }
  void SetParentWindow(Hwnd parent);
  // Bounds in the parent's client coordinates.
  TRect Bounds() const;
  int32_t Left() const { return Bounds().Left; }
  int32_t Top() const { return Bounds().Top; }
  int32_t Width() const { return Bounds().Width(); }
  int32_t Height() const { return Bounds().Height(); }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  bool Visible() const;
  void SetVisible(bool visible);
  // Below its sibling windows.
  void SendToBack();

  void Navigate(const std::string& url);
  void Stop();
  // Loads the page again; after its process ended, the page that was lost.
  // A page whose process stopped answering cannot reload there: that process
  // is ended first (no OnProcessGone for it) and the page loads in a new one.
  void Refresh();
  // The client's own notice in place of a page whose process ended (a
  // heading and a line of text); Refresh still brings the lost page back.
  void ShowNotice(const std::string& heading, const std::string& text);
  // The client's own one-line notice in place of the page (a message
  // of the client's, in its language, where the engine would show its error
  // page) until a page is shown again. No page events are raised for it.
  void ShowFailureNotice(const std::string& text);
  // Lets the page go while nothing of it is seen (its view, and its web
  // process unless another page shares it), keeping the address it showed;
  // nothing for a control without a page. ResumePage, or any navigation,
  // brings a page back: ResumePage loads that address again.
  void RestPage();
  void ResumePage();
  bool PageResting() const { return resting_; }
  int32_t ReadyState() const;
  bool Busy() const;
  std::string LocationUrl() const;
  std::string LocationName() const;  // the page title
  BrowserObject Application() const { return application_; }
  const std::string& ProcessGroup() const { return processGroup_; }

  // Sessions. Without UseOwnSession a control keeps its cookies and site
  // storage in the one jar every such control of the user shares, kept on
  // disk. UseOwnSession, before the control's first navigation, gives it a
  // jar of its own that starts as `from` and lives in memory with the
  // control (pages it opens in new windows share it): logins elsewhere never
  // change it, and its own never reach the shared jar.
  void UseOwnSession(const BrowserSession& from);
  bool HasOwnSession() const { return ownSession_; }
  // Controls with a session of their own open faster when the engine has
  // one made ahead. It makes one a while after a page of the shared session
  // has loaded (the player may log in there), and when asked here (a game is
  // to come from elsewhere: another instance the player started); the next
  // such control takes it. A program that will show none (it hands its game
  // to another instance) says so first; then none is made.
  static void PrepareOwnSessionControl();
  static void MakeNoOwnSessionControlAhead();
  // The control's cookies as they are at this call (empty before its first
  // page), handed to `done` later from the message loop, never inside this
  // call: the engine's jar may live in another process, and a wait here
  // would run other messages under the caller. `done` runs exactly once
  // while the control lives (with an empty session when the engine cannot
  // answer in time); when the control is destroyed first, it never runs.
  void ExportSession(std::function<void(BrowserSession)> done);
  // `done` runs once the page as it now stands has been drawn (or after a
  // short limit, should the engine not draw it), at most once, and never
  // after the control has gone. It may run inside this call.
  void AfterPaint(std::function<void()> done);

  // The colour (ARGB) the control shows where its page has drawn nothing:
  // before the page's first paint, and under a page without a background of
  // its own. 0, the default: the engine's own (white under a page).
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t color);

  uint32_t UserInterfaceOptions() const { return uiOptions_; }
  void SetUserInterfaceOptions(uint32_t options);
  // Whether the page's context menus may show (default true).
  bool ContextMenuEnabled() const { return contextMenu_; }
  void SetContextMenuEnabled(bool enabled);
  // Whether Ctrl+N may open a new window (default true). WebKit binds no such
  // key, so a page never gets a new window from it either way.
  bool NewWindowShortcutEnabled() const { return newWindowShortcut_; }
  void SetNewWindowShortcutEnabled(bool enabled) { newWindowShortcut_ = enabled; }

  // ---- Notifications. A handler may change its reference arguments; the
  // control acts on the result (Cancel stops what is about to happen).
  std::function<void(BrowserObject pDisp, NavigationArgs& args, bool& cancel)> OnBeforeNavigate2;
  std::function<void(BrowserObject pDisp, std::string& url)> OnNavigateComplete2;
  std::function<void(BrowserObject pDisp, std::string& url)> OnDocumentComplete;
  std::function<void(BrowserObject pDisp, std::string& url, std::string& frame, int32_t& statusCode,
                     bool& cancel)>
      OnNavigateError;
  std::function<void(const std::string& text)> OnTitleChange;
  std::function<void(const std::string& text)> OnStatusTextChange;
  std::function<void(int32_t progress, int32_t progressMax)> OnProgressChange;
  std::function<void(int32_t command, bool enable)> OnCommandStateChange;
  // A page asks for a new window: hand back the Application() of the control
  // that should show it (the page opens there), or set cancel. NewWindow3
  // comes first, with the addresses; with neither answered no window opens.
  std::function<void(BrowserObject& ppDisp, bool& cancel, uint32_t flags, const std::string& urlContext,
                     const std::string& url)>
      OnNewWindow3;
  std::function<void(BrowserObject& ppDisp, bool& cancel)> OnNewWindow2;
  // The page's script asked to close its window.
  std::function<void(bool isChildWindow, bool& cancel)> OnWindowClosing;
  // The page's script moved its window (moveTo / moveBy).
  std::function<void(int32_t x, int32_t y)> OnMove;
  std::function<void(int32_t dx, int32_t dy)> OnMoveBy;
  // A key went down in the page (shift: mk:: flags of Shift and Control,
  // plus 0x20 for Alt).
  std::function<void(uint16_t& key, uint16_t scanCode, uint32_t shift)> OnKeyDown;
  // The window features a page asked for when it opened this control's page
  // in a new window (raised on the new window's control before it loads).
  std::function<void(bool visible)> OnVisible;
  std::function<void(bool toolBar)> OnToolBar;
  std::function<void(bool menuBar)> OnMenuBar;
  std::function<void(bool statusBar)> OnStatusBar;
  std::function<void(bool addressBar)> OnAddressBar;
  std::function<void(bool fullScreen)> OnFullScreen;
  std::function<void(bool resizable)> OnWindowSetResizable;
  std::function<void(int32_t left)> OnWindowSetLeft;
  std::function<void(int32_t top)> OnWindowSetTop;
  std::function<void(int32_t width)> OnWindowSetWidth;
  std::function<void(int32_t height)> OnWindowSetHeight;
  // 0 for a page without transport security, 6 for a secure one.
  std::function<void(int32_t secureLockIcon)> OnSetSecureLockIcon;
  // The page's process ended (crashed, out of memory, terminated): the page
  // is gone until the control navigates or refreshes again.
  std::function<void(ProcessGoneReason reason)> OnProcessGone;
  // The page's process stopped answering (false), or answers again (true).
  std::function<void(bool responsive)> OnResponsiveChange;

 protected:
  // For controls that extend this one (a browser tab): the control as a
  // hidden child window of `owner`; throws std::runtime_error when `owner` is
  // not a window.
  struct CreateHidden {};
  Browser(Hwnd owner, CreateHidden);

 public:

  // ---- For the engines (platform internal).
  detail::BrowserEngine& Engine() { return *engine_; }
  // Puts another engine in the current one's place (an engine that stood in
  // until WebKit was loaded); the window stays.
  void ReplaceEngine(std::unique_ptr<detail::BrowserEngine> engine);
  // The control whose Application() is `object`; null when none.
  static Browser* FromApplication(BrowserObject object);
  // A fresh object for one of the control's frames.
  static BrowserObject NewFrameObject();

 private:
  explicit Browser(Hwnd parent);
  void CreateHost(const TRect& bounds, bool visible);
  void AskEngineForSession(uint64_t id);
  LResult HostProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l);

  Hwnd parent_ = 0;
  Hwnd host_ = 0;
  TRect lastBounds_;
  bool lastVisible_ = true;
  BrowserObject application_;
  std::string processGroup_;
  bool ownSession_ = false;
  bool resting_ = false;
  std::string restingUrl_;
  uint32_t uiOptions_ = 0;
  uint32_t backColor_ = 0;
  bool contextMenu_ = true;
  bool newWindowShortcut_ = true;
  std::unique_ptr<detail::BrowserEngine> engine_;
  // Session exports not answered yet, by request; an answer whose request is
  // gone (answered already) is dropped.
  std::map<uint64_t, std::function<void(BrowserSession)>> pendingExports_;
  uint64_t lastExport_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
