#pragma once
// The WebKit engine of one browser control: a WebKitWebView inside the
// control's window. Its members are defined by job: the view, its loads and
// WebKit's signals (webkit_browser.cpp); which frame a navigation or the
// player's input comes from (webkit_frames.cpp); the bridge's messages from
// the page (webkit_bridge.cpp); the client's own pages in the view
// (webkit_pages.cpp). Internal to the WebKit module.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/browser_engine.h"
#include "platform/messages.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

// Addresses compare equal when they differ only by the slash WebKit adds
// after a bare host (webkit_frames.cpp).
bool SameAddress(const std::string& a, const std::string& b);

class WebKitEngine final : public BrowserEngine {
  // How many undecided navigations and frame reports are kept.
  static constexpr size_t kRemembered = 256;
  // Longer app: addresses are no commands of the site.
  static constexpr size_t kMaxAppAddress = 64 * 1024;

 public:
  explicit WebKitEngine(Browser& control) : control_(control) {}
  ~WebKitEngine() override;

  void Attach(Hwnd host) override;
  void Detach() override;
  void Resize(int32_t width, int32_t height) override;
  void SendToBack() override;
  void Navigate(const std::string& url) override;
  void Stop() override;
  void Reload() override;
  void DropPage() override;
  void ShowNotice(const std::string& heading, const std::string& text) override;
  void ShowFailureNotice(const std::string& text) override;
  int32_t ReadyState() const override { return readyState_; }
  bool Busy() const override { return (view_ && webkit_web_view_is_loading(view_)) || !heldUrl_.empty(); }
  std::string Url() const override;
  std::string Title() const override;
  void OptionsChanged() override;

  // The control's back colour where its page has drawn nothing: the host's
  // layout shows it until the view has a picture, and the view under the
  // page (WebKit's own white otherwise shows until the page's first paint).
  void ApplyBackColor();

  void RunScriptForTests(const std::string& script) override;
  void KillProcessForTests() override;
  bool PlayingAudioForTests() const override { return view_ && webkit_web_view_is_playing_audio(view_); }

  // A session of its own for the view this engine makes next (its first).
  void UseOwnSession(const BrowserSession& from) override;

  // Answered from the loop; an engine gone by then answers nothing.
  void ExportSession(std::function<void(BrowserSession)> done) override;
  void AfterPaint(std::function<void()> done) override;

  // A page of another control asked for a new window and was handed this
  // control: it gets a new view related to the opener's (WebKit requires
  // that), and the page loads there.
  WebKitWebView* AdoptNewWindow(WebKitWebView* opener, const std::string& url);

 private:
  using Alive = std::weak_ptr<int>;

  // ---- the view (webkit_browser.cpp)
  void EnsureView();
  void CreateView(WebKitWebView* related);
  void StartView(uint64_t family);

  // A control given a session of its own gets a web context of its own,
  // whose jar is filled from the copy before any page loads: navigations
  // wait for that (HoldForSession). Null without such a session.
  WebKitWebContext* NewOwnSession();
  void FillOwnSession(WebKitWebContext* context);

  // The game view made ahead: its jar is filled now, with the cookies of
  // the moment the game opens, and the page waits for that as in a new one.
  // The warm view's first page takes the place of the blank one it waited
  // on, so the game's history starts with the game (no step back to a blank
  // page).
  void ReplaceBlankPage(const std::string& url);
  void AdoptWarmView(const WarmView& warm);
  // The warm view stays out of sight until its first page commits: the
  // host's page colour shows meanwhile, and neither its web process nor ours
  // spends the moment the game's request goes out drawing the blank page.
  void ShowHeldView();

  bool HoldForSession(const std::string& url);
  void Wire();
  void PlaceView();
  void DropView();

  // ---- signals (webkit_browser.cpp)
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  gboolean DecideNavigation(WebKitNavigationPolicyDecision* nav, WebKitPolicyDecision* decision);
  gboolean DecideResponse(WebKitResponsePolicyDecision* response, WebKitPolicyDecision* decision);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failingUri, GError* error,
                               gpointer self);
  static gboolean OnTlsError(WebKitWebView* view, gchar* failingUri, GTlsCertificate*, GTlsCertificateFlags,
                             gpointer self);
  void AskForTitle(const std::string& uri);
  static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer self);
  static void OnProgress(WebKitWebView* view, GParamSpec*, gpointer self);
  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  // The new window's features, told to the control that shows it.
  static void OnReadyToShow(WebKitWebView* view, gpointer self);

  static void OnClose(WebKitWebView*, gpointer self) { static_cast<WebKitEngine*>(self)->WindowClosing(); }
  void WindowClosing();
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void OnResponsive(WebKitWebView* view, GParamSpec*, gpointer self);
  // Redraws of a view just shown (see webkit_browser.cpp).
  void ScheduleRedrawAfterMap();
  void StopRedrawsAfterMap();

  // Shown again while its process was last known not to answer: our
  // web-process extension is asked something, and its answer tells.
  static void OnMapped(WebKitWebView* view, gpointer self);

  void CancelPing();

  // Raised on changes only: WebKit may tell the same state again.
  void SetResponsive(bool responsive);

  // The page moved or sized its window (WebKit lets only the top-level
  // document do so).
  static void OnGeometry(WebKitWindowProperties* props, GParamSpec*, gpointer self);

  // ---- which frame (webkit_frames.cpp): WebKit tells it exactly, but not
  // when a navigation is first decided. Ours (Navigate, Refresh, a new
  // window's first page) are the top page's at once; any other is announced
  // when WebKit names its frame: the main frame's provisional load starting,
  // a frame's document arriving (its response), or the main frame's load
  // failing.

  // What WebKit's web process reported about one frame's document.
  struct FrameReport {
    uint64_t id = 0;
    bool main = false;
    std::string uri;
    std::string origin;  // "null" when opaque
  };

  // A frame's object, by WebKit's id of the frame.
  BrowserObject FrameObject(uint64_t frameId);

  // The object a frame navigation was announced with, until WebKit reports
  // the frame whose document it became.
  BrowserObject ArrivingFrame(const std::string& url);

  // Takes a navigation decided without knowing its frame: who may have
  // started it; nothing when it was not one.
  std::optional<NavigationSource> TakePending(const std::string& url);

  // Raises BeforeNavigate2; false when the handler cancelled (or the control
  // went away meanwhile).
  bool BeforeNavigate(BrowserObject who, const std::string& url, NavigationSource source);

  // The main frame's navigation to `url`, announced once (until it commits
  // or fails); false when the client cancelled it.
  bool AnnounceTop(const std::string& url, NavigationSource source);

  void FrameReported(const std::string& key, FrameReport report);

  // Whether a frame's document is the top-level one or of its origin, by
  // WebKit's own account of both origins.
  bool OfTopOrigin(const FrameReport& frame) const;

  // Who may have started a navigation that the page (not the client) began.
  // WebKit's navigation policy does not name the document that started it;
  // a document of another origin can navigate the top-level one only once
  // the player's input has reached it, and the bridge reports every such
  // input with WebKit's frame facts.
  NavigationSource PageNavigationSource() const;

  // ---- the bridge's messages from the page (webkit_bridge.cpp)
  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void HandleBridge(const std::string& kind, const std::string& key, const std::string& text);

  // ---- the client's own pages in the view (webkit_pages.cpp)
  void ReportLoadError(WebKitWebView*, std::string url, int32_t status, const char* message);
  void ShowPendingErrorPage();
  void ShowOwnPage(const std::string& html, const std::string& url);
  void LeaveOwnPage();

  Browser& control_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Hwnd host_ = 0;
  int32_t width_ = 0, height_ = 0;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  int32_t readyState_ = readystate::Uninitialized;
  bool silent_ = false;        // the load in progress is an error page
  bool failed_ = false;        // the load in progress failed; its end is not a document
  bool ownPage_ = false;       // our error or process-gone notice is loading
  std::string lostUrl_;        // the page whose process died
  uint64_t notices_ = 0;       // notices the client put up (ShowNotice)
  int ownTerminations_ = 0;    // processes Reload ended, not to be reported
  bool responsive_ = true;     // as last told (OnResponsiveChange)
  std::string titleRaised_;    // the title told for the current document
  std::string errorPage_, errorPageUrl_;
  uint64_t errorPageRequests_ = 0;
  guint errorPageIdle_ = 0;
  guint redrawTimer_ = 0;      // the next redraw of a view just shown
  size_t redrawsDone_ = 0;
  GCancellable* titleQuery_ = nullptr;  // asking a title-less page for its title
  GCancellable* pingQuery_ = nullptr;   // asking a page that did not answer whether it does now
  std::string titleQueryUri_;
  bool fromNewWindow_ = false;
  std::optional<BrowserSession> ownSession_;  // for the view to come
  bool sessionReady_ = true;   // the own session's jar is filled
  bool onWarmBlankPage_ = false;    // an adopted warm view, still on its blank page
  bool viewHeld_ = false;           // placed but not shown yet (ShowHeldView)
  std::string heldUrl_;        // the load that waits for it
  uint64_t requests_ = 0;      // loads we started, to see whether a handler navigated
  std::string approved_;       // an app: address the client let through
  std::string statusText_;
  std::deque<std::string> expectedTop_;
  std::deque<std::string> stopped_;  // our requests that Stop came before
  // Which frame: navigations decided before WebKit named their frame, the
  // main-frame navigation announced and not yet committed, frame navigations
  // announced whose documents have not arrived, WebKit's frame reports by
  // their bridge key, and each frame's object.
  struct Pending {
    std::string url;
    NavigationSource source;
  };
  std::deque<Pending> pending_;
  std::string announced_;
  std::deque<std::pair<std::string, BrowserObject>> arriving_;
  std::map<std::string, FrameReport> frameKeys_;
  std::deque<std::string> frameKeyOrder_;
  std::map<uint64_t, BrowserObject> frameObjects_;
  std::string committedUri_;   // the top-level document's address
  std::string topOrigin_;      // the top-level document's origin, as WebKit reported it
  bool otherSiteInput_ = false;  // a document of another origin has had the player's input
};

}  // namespace platform::detail
