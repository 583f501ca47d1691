// The browser engine of the GTK backend: a WebKitWebView inside the control's
// window. Every WebKit signal it needs is wired in one place (Wire) and
// removed when the view goes. The page side of the app:// bridge is a
// document-start script in every frame, run in an isolated script world that
// the page's own scripts cannot reach; our web-process extension
// (platform/gtk/webext) tells which frame each document belongs to.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/browser_engine.h"
#include "platform/page_mute.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/webext/protocol.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_views.h"
#include "platform/messages.h"

namespace platform::detail {

namespace {

using namespace webext;

constexpr const char* kNoScrollBars = "::-webkit-scrollbar { display: none !important; }";
constexpr const char* kNoTextSelect =
    "*:not(input):not(textarea) { -webkit-user-select: none !important; user-select: none !important; }";

// Addresses compare equal when they differ only by the slash WebKit adds
// after a bare host.
bool SameAddress(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.size() + 1 == b.size() && b.back() == '/' && b.compare(0, a.size(), a) == 0) return true;
  if (b.size() + 1 == a.size() && a.back() == '/' && a.compare(0, b.size(), b) == 0) return true;
  return false;
}

bool IsAppAddress(const std::string& uri) { return g_ascii_strncasecmp(uri.c_str(), "app:", 4) == 0; }

bool IsWebAddress(const std::string& uri) {
  return g_ascii_strncasecmp(uri.c_str(), "http://", 7) == 0 || g_ascii_strncasecmp(uri.c_str(), "https://", 8) == 0;
}

class WebKitEngine final : public BrowserEngine {
  // How many undecided navigations and frame reports are kept.
  static constexpr size_t kRemembered = 256;
  // Longer app: addresses are no commands of the site.
  static constexpr size_t kMaxAppAddress = 64 * 1024;

 public:
  explicit WebKitEngine(Browser& control) : control_(control) {}
  ~WebKitEngine() override {
    alive_.reset();
    if (errorPageIdle_) g_source_remove(errorPageIdle_);
    DropView();
  }

  void Attach(Hwnd host) override {
    host_ = host;
    PlaceView();
    ApplyBackColor();
  }

  void Detach() override {
    if (view_) {
      if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
    }
    host_ = 0;
  }

  void Resize(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
    if (view_) gtk_widget_set_size_request(GTK_WIDGET(view_), std::max(1, width), std::max(1, height));
  }

  void SendToBack() override {
    GtkWidget* surface = GtkSurfaceWidget(host_);
    if (GdkWindow* w = surface ? gtk_widget_get_window(surface) : nullptr) gdk_window_lower(w);
  }

  void Navigate(const std::string& url) override {
    EnsureView();
    if (HoldForSession(url)) return;
    LeaveOwnPage();
    lostUrl_.clear();
    expectedTop_.push_back(url);
    ++requests_;
    if (std::exchange(onWarmBlankPage_, false) && IsWebAddress(url)) return ReplaceBlankPage(url);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void Stop() override {
    // A load we asked for may not have reached the page yet (its process
    // still starting): it is refused when it does.
    for (auto& url : expectedTop_) stopped_.push_back(url);
    expectedTop_.clear();
    heldUrl_.clear();
    if (view_) webkit_web_view_stop_loading(view_);
  }

  void Reload() override {
    if (!view_) return;
    if (!responsive_ || !webkit_web_view_get_is_web_process_responsive(view_)) {
      // A process that does not answer would not take the reload either: it
      // is ended (that end is ours, not reported) and the page loads anew.
      if (lostUrl_.empty()) lostUrl_ = Url();
      ++ownTerminations_;
      Alive alive = alive_;
      webkit_web_view_terminate_web_process(view_);
      if (alive.expired() || !view_) return;
      SetResponsive(true);
      if (alive.expired() || !view_) return;
    }
    LeaveOwnPage();
    if (!lostUrl_.empty()) {
      // The page's process died: what shows is our notice, the page to
      // reload is the one that was lost.
      const std::string url = lostUrl_;
      lostUrl_.clear();
      expectedTop_.push_back(url);
      ++requests_;
      webkit_web_view_load_uri(view_, url.c_str());
      return;
    }
    if (const char* uri = webkit_web_view_get_uri(view_)) expectedTop_.push_back(uri);
    ++requests_;
    webkit_web_view_reload(view_);
  }

  void DropPage() override {
    Stop();
    stopped_.clear();
    DropView();
    lostUrl_.clear();
    LeaveOwnPage();
    failed_ = false;
    readyState_ = readystate::Uninitialized;
    titleRaised_.clear();
    SetResponsive(true);
  }

  void ShowNotice(const std::string& heading, const std::string& text) override {
    // Only a page that is gone: a process that does not answer would not
    // show it either.
    if (!view_ || lostUrl_.empty()) return;
    ++notices_;
    ShowOwnPage(GoneNoticePage(heading, text), lostUrl_);
  }

  void ShowFailureNotice(const std::string& text) override {
    EnsureView();
    errorPage_ = NoticePage(text);
    // It stands for the page that is not there (WebKit wants an address).
    const char* uri = webkit_web_view_get_uri(view_);
    errorPageUrl_ = uri && *uri ? uri : "about:blank";
    errorPageRequests_ = requests_;
    // Inside a failing load it shows once that load has ended.
    if (!failed_) ShowPendingErrorPage();
  }

  int32_t ReadyState() const override { return readyState_; }
  bool Busy() const override { return (view_ && webkit_web_view_is_loading(view_)) || !heldUrl_.empty(); }
  std::string Url() const override {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }
  std::string Title() const override {
    const char* title = view_ ? webkit_web_view_get_title(view_) : nullptr;
    return title ? title : "";
  }

  void OptionsChanged() override {
    ApplyBackColor();
    if (!content_) return;
    webkit_user_content_manager_remove_all_style_sheets(content_);
    const uint32_t options = control_.UserInterfaceOptions();
    for (auto [flag, css] : {std::pair{uiopt::DontUseScrollBars, kNoScrollBars},
                             std::pair{uiopt::DisableTextSelect, kNoTextSelect}}) {
      if (!(options & flag)) continue;
      WebKitUserStyleSheet* sheet =
          webkit_user_style_sheet_new(css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
      webkit_user_content_manager_add_style_sheet(content_, sheet);
      webkit_user_style_sheet_unref(sheet);
    }
  }

  // The control's back colour where its page has drawn nothing: the host's
  // layout shows it until the view has a picture, and the view under the
  // page (WebKit's own white otherwise shows until the page's first paint).
  void ApplyBackColor() {
    const uint32_t argb = control_.BackColor();
    if (!argb) return;
    if (GtkWidget* surface = host_ ? GtkSurfaceWidget(host_) : nullptr) SetSurfaceBackground(surface, argb);
    if (!view_) return;
    const GdkRGBA color{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0};
    webkit_web_view_set_background_color(view_, &color);
  }

  void RunScriptForTests(const std::string& script) override {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
  }

  void KillProcessForTests() override {
    if (view_) webkit_web_view_terminate_web_process(view_);
  }

  bool PlayingAudioForTests() const override { return view_ && webkit_web_view_is_playing_audio(view_); }

  // A session of its own for the view this engine makes next (its first).
  void UseOwnSession(const BrowserSession& from) override {
    if (view_) return;
    ownSession_ = from;
  }

  // Answered from the loop; an engine gone by then answers nothing.
  void ExportSession(std::function<void(BrowserSession)> done) override {
    ReadSession(view_ ? webkit_web_view_get_context(view_) : nullptr,
                [alive = Alive(alive_), done = std::move(done)](BrowserSession session) {
                  if (!alive.expired()) done(std::move(session));
                });
  }

  // A page of another control asked for a new window and was handed this
  // control: it gets a new view related to the opener's (WebKit requires
  // that), and the page loads there.
  WebKitWebView* AdoptNewWindow(WebKitWebView* opener, const std::string& url) {
    DropView();
    CreateView(opener);
    fromNewWindow_ = true;
    expectedTop_.push_back(url);
    return view_;
  }

 private:
  using Alive = std::weak_ptr<int>;

  void EnsureView() {
    if (!view_) CreateView(nullptr);
  }

  void CreateView(WebKitWebView* related) {
    if (!related && ownSession_) {
      if (std::optional<WarmView> warm = TakeWarmView()) return AdoptWarmView(*warm);
    }
    WebKitWebContext* context = related ? nullptr : NewOwnSession();
    if (!related && !context) related = ViewToShareWith(control_.ProcessGroup());
    content_ = NewPageContentManager();
    OptionsChanged();
    WebKitSettings* settings = related   ? webkit_web_view_get_settings(related)
                               : context ? GameSettings()
                                         : SharedSettings();
    if (!related && !context) context = WEBKIT_WEB_CONTEXT(g_object_ref(SharedWebContext()));
    gpointer object = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "user-content-manager", content_, "settings", settings,
                                             "website-policies", SharedWebsitePolicies(), nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content_, "settings", settings,
                                             "website-policies", SharedWebsitePolicies(), nullptr);
    if (context) g_object_unref(context);  // the view holds it
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
    AddLiveView(view_, control_.ProcessGroup(), FamilyOf(related));
    FollowPageMute();
    webkit_web_view_set_is_muted(view_, pagemute::Applied());
    Wire();
    ApplyBackColor();
    readyState_ = readystate::Uninitialized;
    PlaceView();
  }

  // A control given a session of its own gets a web context of its own,
  // whose jar is filled from the copy before any page loads: navigations
  // wait for that (HoldForSession). Null without such a session.
  WebKitWebContext* NewOwnSession() {
    if (!ownSession_) return nullptr;
    WebKitWebContext* context = NewSessionContext();
    FillOwnSession(context);
    return context;
  }

  void FillOwnSession(WebKitWebContext* context) {
    sessionReady_ = false;
    pageMakesWarmView_ = true;
    Alive alive = alive_;
    ImportSession(context, *ownSession_, [this, alive] {
      if (alive.expired()) return;
      sessionReady_ = true;
      if (!heldUrl_.empty()) Navigate(std::exchange(heldUrl_, std::string()));
    });
    ownSession_.reset();
  }

  // The game view made ahead: its jar is filled now, with the cookies of
  // the moment the game opens, and the page waits for that as in a new one.
  // The warm view's first page takes the place of the blank one it waited
  // on, so the game's history starts with the game (no step back to a blank
  // page).
  void ReplaceBlankPage(const std::string& url) {
    std::string literal = "\"";
    for (unsigned char c : url) {
      if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) {
        char escaped[8];
        g_snprintf(escaped, sizeof escaped, "\\u%04x", c);
        literal += escaped;
      } else {
        literal += static_cast<char>(c);
      }
    }
    literal += "\"";
    const std::string script = "location.replace(" + literal + ")";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void AdoptWarmView(const WarmView& warm) {
    content_ = warm.content;
    view_ = warm.view;
    onWarmBlankPage_ = true;
    FillOwnSession(warm.context);
    OptionsChanged();
    AddLiveView(view_, control_.ProcessGroup(), FamilyOf(nullptr));
    FollowPageMute();
    webkit_web_view_set_is_muted(view_, pagemute::Applied());
    Wire();
    ApplyBackColor();
    readyState_ = readystate::Uninitialized;
    PlaceView();
  }

  bool HoldForSession(const std::string& url) {
    if (sessionReady_) return false;
    heldUrl_ = url;
    return true;
  }

  void Wire() {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsError), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(OnProgress), this);
    g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(OnReadyToShow), this);
    g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
    g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnResponsive), this);
    g_signal_connect(view_, "map", G_CALLBACK(OnMapped), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
    g_signal_connect(webkit_web_view_get_window_properties(view_), "notify::geometry", G_CALLBACK(OnGeometry), this);
  }

  void PlaceView() {
    if (!view_ || !host_) return;
    GtkWidget* surface = GtkSurfaceWidget(host_);
    if (!surface) return;
    GtkWidget* widget = GTK_WIDGET(view_);
    if (gtk_widget_get_parent(widget) == surface) return;
    if (GtkWidget* old = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(old), widget);
    gtk_widget_set_size_request(widget, std::max(1, width_), std::max(1, height_));
    gtk_layout_put(GTK_LAYOUT(surface), widget, 0, 0);
    gtk_widget_show(widget);
  }

  void DropView() {
    if (titleQuery_) g_cancellable_cancel(titleQuery_);
    g_clear_object(&titleQuery_);
    CancelPing();
    if (view_) {
      const uint64_t family = FamilyOf(view_);
      RemoveLiveView(view_);
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(view_), this);
      g_signal_handlers_disconnect_by_data(view_, this);
      webkit_web_view_stop_loading(view_);
      if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
      RetireView(view_, family, !committedUri_.empty());
    }
    if (content_) g_object_unref(content_);
    view_ = nullptr;
    content_ = nullptr;
    expectedTop_.clear();
    pending_.clear();
    announced_.clear();
    frameKeys_.clear();
    frameKeyOrder_.clear();
    frameObjects_.clear();
    arriving_.clear();
    committedUri_.clear();
    sessionReady_ = true;
    heldUrl_.clear();
    onWarmBlankPage_ = false;
  }

  // ---- which frame: WebKit tells it exactly, but not when a navigation is
  // first decided. Ours (Navigate, Refresh, a new window's first page) are
  // the top page's at once; any other is announced when WebKit names its
  // frame: the main frame's provisional load starting, a frame's document
  // arriving (its response), or the main frame's load failing.

  // A frame's object, by WebKit's id of the frame.
  BrowserObject FrameObject(uint64_t frameId) {
    auto it = frameObjects_.find(frameId);
    if (it != frameObjects_.end()) return it->second;
    const BrowserObject f = Browser::NewFrameObject();
    frameObjects_[frameId] = f;
    return f;
  }

  // The object a frame navigation was announced with, until WebKit reports
  // the frame whose document it became.
  BrowserObject ArrivingFrame(const std::string& url) {
    for (auto& [u, object] : arriving_)
      if (SameAddress(u, url)) return object;
    arriving_.push_back({url, Browser::NewFrameObject()});
    if (arriving_.size() > kRemembered) arriving_.pop_front();
    return arriving_.back().second;
  }

  // Takes a navigation decided without knowing its frame: who may have
  // started it; nothing when it was not one.
  std::optional<NavigationSource> TakePending(const std::string& url) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (SameAddress(it->url, url)) {
        const NavigationSource source = it->source;
        pending_.erase(it);
        return source;
      }
    }
    return std::nullopt;
  }

  // Raises BeforeNavigate2; false when the handler cancelled (or the control
  // went away meanwhile).
  bool BeforeNavigate(BrowserObject who, const std::string& url, NavigationSource source) {
    if (!control_.OnBeforeNavigate2) return true;
    NavigationArgs args;
    args.url = url;
    args.source = source;
    bool cancel = false;
    Alive alive = alive_;
    control_.OnBeforeNavigate2(who, args, cancel);
    return !alive.expired() && !cancel;
  }

  // The main frame's navigation to `url`, announced once (until it commits
  // or fails); false when the client cancelled it.
  bool AnnounceTop(const std::string& url, NavigationSource source) {
    if (!announced_.empty() && SameAddress(announced_, url)) return true;
    announced_ = url;
    Alive alive = alive_;
    const bool go = BeforeNavigate(control_.Application(), url, source);
    if (!go && !alive.expired()) announced_.clear();
    return go;
  }

  // ---- signals
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return e->DecideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), decision);
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_use(decision);  // the create signal asks the client
        return TRUE;
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return e->DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision), decision);
    }
    return FALSE;
  }

  gboolean DecideNavigation(WebKitNavigationPolicyDecision* nav, WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A server redirect continues a navigation already announced; our
    // notices are no navigations of the page.
    if (webkit_navigation_action_is_redirect(action) || uri == approved_ || ownPage_) {
      if (uri == approved_) approved_.clear();
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    for (auto it = stopped_.begin(); it != stopped_.end(); ++it) {
      if (SameAddress(*it, uri)) {
        stopped_.erase(stopped_.begin(), it + 1);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    for (auto it = expectedTop_.begin(); it != expectedTop_.end(); ++it) {
      if (SameAddress(*it, uri)) {
        expectedTop_.erase(expectedTop_.begin(), it + 1);
        // The page takes our requests in order: stopped ones before this
        // one will not come any more.
        stopped_.clear();
        g_object_ref(decision);
        if (AnnounceTop(uri, NavigationSource::Page))
          webkit_policy_decision_use(decision);
        else
          webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
        return TRUE;
      }
    }
    // The page's or a frame's own: announced once WebKit names the frame.
    pending_.push_back({uri, PageNavigationSource()});
    if (pending_.size() > kRemembered) pending_.pop_front();
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  gboolean DecideResponse(WebKitResponsePolicyDecision* response, WebKitPolicyDecision* decision) {
    WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(response);
    const guint status = webkit_uri_response_get_status_code(r);
    std::string url = webkit_uri_response_get_uri(r);
    g_object_ref(decision);
    Alive alive = alive_;
    bool go = true;
    BrowserObject who = control_.Application();
    if (main) {
      // Announced when its load started, unless WebKit showed another
      // address then; a redirect keeps the announcement.
      if (announced_.empty()) {
        const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        std::optional<NavigationSource> source = TakePending(url);
        if (!source && requested) source = TakePending(requested);
        go = AnnounceTop(url, source.value_or(PageNavigationSource()));
      }
      // No download manager here: what the engine cannot show is refused.
      if (go && !webkit_response_policy_decision_is_mime_type_supported(response)) go = false;
    } else {
      // A frame's document: the first moment WebKit says whose it is.
      const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      who = ArrivingFrame(url);
      std::optional<NavigationSource> source = TakePending(url);
      if (!source && requested) source = TakePending(requested);
      if (source) go = BeforeNavigate(who, url, *source);
    }
    if (!alive.expired() && go && status >= 400) {
      std::string frame;
      int32_t code = static_cast<int32_t>(status);
      bool cancel = false;
      const uint64_t requestsBefore = requests_;
      if (control_.OnNavigateError) control_.OnNavigateError(who, url, frame, code, cancel);
      // Unless cancelled, the server's error page shows, as the engine's own
      // page would; it is not reported as a loaded document. A handler that
      // navigated has replaced it: the load now on its way is the handler's,
      // and is not to be kept quiet.
      if (alive.expired() || cancel || (main && requests_ != requestsBefore)) go = false;
      else if (main) silent_ = true;
    }
    if (alive.expired() || !go)
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    g_object_unref(decision);
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    Alive alive = e->alive_;
    Browser& c = e->control_;
    const char* raw = webkit_web_view_get_uri(view);
    std::string uri = raw ? raw : "";
    if (e->ownPage_) {
      // Our notices are no documents of the client's and leave the ready
      // state as the failure left it.
      if (event == WEBKIT_LOAD_FINISHED) e->LeaveOwnPage();
      return;
    }
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        e->failed_ = false;
        e->readyState_ = readystate::Loading;
        // The main frame's own navigation, not ours: now WebKit names it.
        if (e->announced_.empty() || !SameAddress(e->announced_, uri)) {
          const std::optional<NavigationSource> source = e->TakePending(uri);
          if (source && !e->AnnounceTop(uri, *source)) {
            if (!alive.expired() && e->view_) webkit_web_view_stop_loading(view);
            return;
          }
        }
        if (alive.expired()) return;
        if (!e->silent_ && c.OnProgressChange) c.OnProgressChange(0, 100);
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_COMMITTED: {
        e->readyState_ = readystate::Interactive;
        e->announced_.clear();
        e->committedUri_ = uri;
        e->titleRaised_.clear();
        if (e->silent_) break;
        if (c.OnNavigateComplete2) c.OnNavigateComplete2(c.Application(), uri);
        if (alive.expired()) return;
        if (c.OnSetSecureLockIcon) c.OnSetSecureLockIcon(uri.rfind("https:", 0) == 0 ? 6 : 0);
        if (alive.expired()) return;
        if (c.OnCommandStateChange) {
          c.OnCommandStateChange(browsercmd::NavigateBack, webkit_web_view_can_go_back(view));
          if (alive.expired()) return;
          c.OnCommandStateChange(browsercmd::NavigateForward, webkit_web_view_can_go_forward(view));
        }
        break;
      }
      case WEBKIT_LOAD_FINISHED: {
        e->readyState_ = readystate::Complete;
        if (e->failed_) {
          // The end of a failed load: no document, perhaps our error page next.
          e->failed_ = false;
          e->ShowPendingErrorPage();
          break;
        }
        if (e->silent_) {
          e->silent_ = false;
          break;
        }
        if (c.OnProgressChange) c.OnProgressChange(100, 100);
        if (alive.expired()) return;
        // A page without a title is known by its address; WebKit may tell
        // the title only after the load, so the page itself is asked.
        if (e->titleRaised_.empty()) e->AskForTitle(uri);
        // The next game's view is made once the page the player waits for
        // (the launcher's, or this game's) is there.
        if (std::exchange(e->pageMakesWarmView_, false) || SharedWebContextOf(view)) WantWarmView(kWarmViewAfterPageMs);
        if (c.OnDocumentComplete) c.OnDocumentComplete(c.Application(), uri);
        break;
      }
    }
  }

  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failingUri, GError* error,
                               gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    if (e->ownPage_) {
      e->LeaveOwnPage();
      return TRUE;
    }
    const std::string url = failingUri ? failingUri : "";
    const bool wasAnnounced = !e->announced_.empty() && SameAddress(e->announced_, url);
    if (wasAnnounced) e->announced_.clear();
    e->readyState_ = readystate::Complete;
    e->failed_ = true;
    if (e->silent_) {
      e->silent_ = false;
      return TRUE;
    }
    // Stopped, replaced by a newer navigation, or refused by us: not errors.
    if ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
        (error->domain == WEBKIT_POLICY_ERROR &&
         error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return TRUE;
    // A main-frame navigation that failed before WebKit showed its address
    // (an app: address the page navigated to, a refused connection): it is
    // the top page's, announced now.
    if (const std::optional<NavigationSource> source = wasAnnounced ? std::nullopt : e->TakePending(url)) {
      Alive alive = e->alive_;
      const bool go = e->AnnounceTop(url, *source);
      if (alive.expired()) return TRUE;
      e->announced_.clear();
      if (!go) return TRUE;
    }
    e->ReportLoadError(view, url, StatusOfError(error), error->message);
    return TRUE;
  }

  static gboolean OnTlsError(WebKitWebView* view, gchar* failingUri, GTlsCertificate*, GTlsCertificateFlags,
                             gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    e->announced_.clear();
    e->readyState_ = readystate::Complete;
    e->failed_ = true;
    e->ReportLoadError(view, failingUri ? failingUri : "", navstatus::InvalidCertificate,
                       "The site's certificate is not trusted.");
    return TRUE;
  }

  void ReportLoadError(WebKitWebView*, std::string url, int32_t status, const char* message) {
    std::string frame;
    bool cancel = false;
    const uint64_t requestsBefore = requests_;
    Alive alive = alive_;
    if (control_.OnNavigateError) control_.OnNavigateError(control_.Application(), url, frame, status, cancel);
    if (alive.expired() || cancel || requests_ != requestsBefore) return;
    // Our own short error page, once the failed load has ended.
    errorPage_ = ErrorPage(message);
    errorPageUrl_ = url;
    errorPageRequests_ = requests_;
  }

  void ShowPendingErrorPage() {
    if (errorPage_.empty() || errorPageIdle_) return;
    errorPageIdle_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* e = static_cast<WebKitEngine*>(self);
          e->errorPageIdle_ = 0;
          std::string html, url;
          html.swap(e->errorPage_);
          url.swap(e->errorPageUrl_);
          // Not when the client navigated elsewhere meanwhile.
          if (!e->view_ || e->requests_ != e->errorPageRequests_) return G_SOURCE_REMOVE;
          e->ShowOwnPage(html, url);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void AskForTitle(const std::string& uri) {
    if (titleQuery_) g_cancellable_cancel(titleQuery_);
    g_clear_object(&titleQuery_);
    titleQuery_ = g_cancellable_new();
    titleQueryUri_ = uri;
    // Our web-process extension reads it (a script's value would make WebKit
    // start a JavaScript engine in this process just to read it).
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(kTitleMessage, nullptr), titleQuery_,
        [](GObject* source, GAsyncResult* result, gpointer self) {
          // Cancelled (the engine or its document went): no answer, and the
          // engine is not touched.
          WebKitUserMessage* reply =
              webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (reply) {
            auto* e = static_cast<WebKitEngine*>(self);
            GVariant* params = webkit_user_message_get_parameters(reply);
            const bool untitled = !params || !g_variant_is_of_type(params, G_VARIANT_TYPE_STRING) ||
                                  !*g_variant_get_string(params, nullptr);
            g_object_unref(reply);
            if (e->titleQuery_ && !g_cancellable_is_cancelled(e->titleQuery_) && untitled &&
                e->titleRaised_.empty() && e->Url() == e->titleQueryUri_) {
              e->titleRaised_ = e->titleQueryUri_;
              if (e->control_.OnTitleChange) e->control_.OnTitleChange(e->titleQueryUri_);
            }
          }
        },
        this);
  }

  static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    const char* title = webkit_web_view_get_title(view);
    if (e->silent_ || e->failed_ || !title || !*title || title == e->titleRaised_) return;
    e->titleRaised_ = title;
    if (e->control_.OnTitleChange) e->control_.OnTitleChange(title);
  }

  static void OnProgress(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    if (e->silent_ || !e->control_.OnProgressChange) return;
    const int32_t p = static_cast<int32_t>(webkit_web_view_get_estimated_load_progress(view) * 100);
    if (p > 0 && p < 100) e->control_.OnProgressChange(p, 100);
  }

  static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                                   : nullptr;
    std::string text = link ? link : "";
    if (text == e->statusText_) return;
    e->statusText_ = text;
    if (e->control_.OnStatusTextChange) e->control_.OnStatusTextChange(text);
  }

  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    Browser& c = e->control_;
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* current = webkit_web_view_get_uri(view);
    const uint32_t flags = webkit_navigation_action_is_user_gesture(action) ? 0x1 : 0x0;
    BrowserObject target;
    bool cancel = false;
    Alive alive = e->alive_;
    if (c.OnNewWindow3) c.OnNewWindow3(target, cancel, flags, current ? current : "", url);
    if (alive.expired()) return nullptr;
    if (!cancel && c.OnNewWindow2) c.OnNewWindow2(target, cancel);
    if (alive.expired() || cancel || !target) return nullptr;
    Browser* other = Browser::FromApplication(target);
    auto* engine = other && other != &c ? dynamic_cast<WebKitEngine*>(&other->Engine()) : nullptr;
    if (!engine) return nullptr;  // nobody took the window: it does not open
    // WebKit takes a reference of its own to the view it gets.
    return GTK_WIDGET(g_object_ref(engine->AdoptNewWindow(view, url)));
  }

  // The new window's features, told to the control that shows it.
  static void OnReadyToShow(WebKitWebView* view, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    if (!e->fromNewWindow_) return;
    Browser& c = e->control_;
    Alive alive = e->alive_;
    WebKitWindowProperties* props = webkit_web_view_get_window_properties(view);
    auto raise = [&](const std::function<void(bool)>& handler, bool value) {
      if (!alive.expired() && handler) handler(value);
    };
    raise(c.OnVisible, true);
    raise(c.OnToolBar, webkit_window_properties_get_toolbar_visible(props));
    raise(c.OnMenuBar, webkit_window_properties_get_menubar_visible(props));
    raise(c.OnStatusBar, webkit_window_properties_get_statusbar_visible(props));
    raise(c.OnAddressBar, webkit_window_properties_get_locationbar_visible(props));
    raise(c.OnFullScreen, webkit_window_properties_get_fullscreen(props));
    raise(c.OnWindowSetResizable, webkit_window_properties_get_resizable(props));
    GdkRectangle g{};
    webkit_window_properties_get_geometry(props, &g);
    if (g.width > 0 && g.height > 0) {
      for (auto [handler, value] : {std::pair{&c.OnWindowSetLeft, g.x}, std::pair{&c.OnWindowSetTop, g.y},
                                    std::pair{&c.OnWindowSetWidth, g.width},
                                    std::pair{&c.OnWindowSetHeight, g.height}}) {
        if (alive.expired()) return;
        if (*handler) (*handler)(value);
      }
    }
  }

  static void OnClose(WebKitWebView*, gpointer self) { static_cast<WebKitEngine*>(self)->WindowClosing(); }

  void WindowClosing() {
    bool cancel = false;
    if (control_.OnWindowClosing) control_.OnWindowClosing(false, cancel);
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self) {
    return static_cast<WebKitEngine*>(self)->control_.ContextMenuEnabled() ? FALSE : TRUE;
  }

  static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && e->ownTerminations_ > 0) {
      --e->ownTerminations_;  // Reload ended a process that did not answer
      return;
    }
    e->announced_.clear();
    e->CancelPing();
    e->responsive_ = true;  // a new process will answer; the client hears of the end
    e->silent_ = false;
    e->readyState_ = readystate::Uninitialized;
    ProcessGoneReason why = ProcessGoneReason::Crashed;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = ProcessGoneReason::OutOfMemory;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) why = ProcessGoneReason::Terminated;
    e->lostUrl_ = e->Url();
    const uint64_t requestsBefore = e->requests_, noticesBefore = e->notices_;
    Alive alive = e->alive_;
    if (e->control_.OnProcessGone) e->control_.OnProcessGone(why);
    // Unless the client navigated or put up its own notice at once, the
    // frozen last picture of the page gives way to a notice (in a fresh
    // process).
    if (!alive.expired() && e->view_ && e->requests_ == requestsBefore && e->notices_ == noticesBefore)
      e->ShowOwnPage(kProcessGonePage, e->lostUrl_);
  }

  static void OnResponsive(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
    // WebKit stops watching a page that is hidden and calls its process
    // responsive then; whether it answers again is asked when it shows.
    if (responsive && !e->responsive_ && !gtk_widget_get_mapped(GTK_WIDGET(view))) return;
    e->SetResponsive(responsive);
  }

  // Shown again while its process was last known not to answer: our
  // web-process extension is asked something, and its answer tells.
  static void OnMapped(WebKitWebView* view, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    if (e->responsive_ || e->pingQuery_) return;
    e->pingQuery_ = g_cancellable_new();
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(kTitleMessage, nullptr), e->pingQuery_,
        [](GObject* source, GAsyncResult* result, gpointer self) {
          // Cancelled (the engine or its view went): the engine is not touched.
          WebKitUserMessage* reply =
              webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (!reply) return;
          g_object_unref(reply);
          auto* e = static_cast<WebKitEngine*>(self);
          if (!e->pingQuery_ || g_cancellable_is_cancelled(e->pingQuery_)) return;
          g_clear_object(&e->pingQuery_);
          e->SetResponsive(true);
        },
        e);
  }

  void CancelPing() {
    if (pingQuery_) g_cancellable_cancel(pingQuery_);
    g_clear_object(&pingQuery_);
  }

  // Raised on changes only: WebKit may tell the same state again.
  void SetResponsive(bool responsive) {
    if (responsive) CancelPing();
    if (responsive == responsive_) return;
    responsive_ = responsive;
    if (control_.OnResponsiveChange) control_.OnResponsiveChange(responsive);
  }

  void ShowOwnPage(const std::string& html, const std::string& url) {
    silent_ = true;
    ownPage_ = true;
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.empty() ? nullptr : url.c_str(), nullptr);
  }

  void LeaveOwnPage() {
    if (!ownPage_) return;
    ownPage_ = false;
    silent_ = false;
  }

  // What WebKit's web process reported about one frame's document.
  struct FrameReport {
    uint64_t id = 0;
    bool main = false;
    std::string uri;
    std::string origin;  // "null" when opaque
  };

  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (g_strcmp0(name, kFrameMessage) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(stbss)"))) {
      const gchar *key = nullptr, *uri = nullptr, *origin = nullptr;
      guint64 id = 0;
      gboolean main = FALSE;
      g_variant_get(params, "(&stb&s&s)", &key, &id, &main, &uri, &origin);
      e->FrameReported(key, FrameReport{id, main != FALSE, uri, origin});
      return TRUE;
    }
    if (g_strcmp0(name, kBridgeMessage) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
      const gchar *kind = nullptr, *key = nullptr, *text = nullptr;
      g_variant_get(params, "(&s&s&s)", &kind, &key, &text);
      e->HandleBridge(kind, key, text);
      return TRUE;
    }
    if (g_strcmp0(name, kCloseMessage) == 0) {
      e->WindowClosing();
      return TRUE;
    }
    return FALSE;
  }

  void FrameReported(const std::string& key, FrameReport report) {
    frameKeys_[key] = report;
    frameKeyOrder_.push_back(key);
    if (frameKeyOrder_.size() > kRemembered) {
      frameKeys_.erase(frameKeyOrder_.front());
      frameKeyOrder_.pop_front();
    }
    if (report.main) {
      // A new top-level document: the documents that had the player's input
      // went with the old one.
      topOrigin_ = report.origin;
      otherSiteInput_ = false;
      return;
    }
    // A frame's new document: it keeps the object its navigation was
    // announced with.
    BrowserObject object;
    for (auto it = arriving_.begin(); it != arriving_.end(); ++it) {
      if (SameAddress(it->first, report.uri)) {
        object = it->second;
        arriving_.erase(it);
        break;
      }
    }
    if (frameObjects_.size() > kRemembered) frameObjects_.clear();
    if (object) frameObjects_[report.id] = object;
    else object = FrameObject(report.id);
    std::string uri = report.uri;
    if (control_.OnNavigateComplete2) control_.OnNavigateComplete2(object, uri);
  }

  void HandleBridge(const std::string& kind, const std::string& key, const std::string& text) {
    auto it = frameKeys_.find(key);
    if (it == frameKeys_.end()) return;  // not a document WebKit told us of
    const FrameReport frame = it->second;
    Browser& c = control_;
    if (kind == "app") {
      // The raw text, exactly as the page wrote it (it is only data here).
      const std::string& href = text;
      if (href.size() > kMaxAppAddress || !IsAppAddress(href)) return;
      // Commands come from the top-level document and its own site's
      // frames; a frame of another site (an advertisement) gives none.
      if (!OfTopOrigin(frame)) return;
      const BrowserObject who = frame.main ? c.Application() : FrameObject(frame.id);
      Alive alive = alive_;
      if (!BeforeNavigate(who, href, NavigationSource::Page) || alive.expired() || !frame.main || !view_) return;
      // Not cancelled: let the engine try it (a valid address loads, an
      // invalid one fails as a navigation error).
      approved_ = href;
      expectedTop_.push_back(href);
      ++requests_;
      webkit_web_view_load_uri(view_, href.c_str());
    } else if (kind == "input") {
      if (OfTopOrigin(frame) || otherSiteInput_) return;
      // From now on that document may navigate the top-level one; so may any
      // navigation still waiting for its frame be its own (a frame's own
      // navigation never claims its entry, so it may still be there when the
      // top-level document goes to the same address).
      otherSiteInput_ = true;
      for (Pending& p : pending_) p.source = NavigationSource::OtherSite;
    } else if (kind == "frame-load" && !frame.main) {
      std::string uri = frame.uri;
      if (c.OnDocumentComplete) c.OnDocumentComplete(FrameObject(frame.id), uri);
    }
  }

  // Whether a frame's document is the top-level one or of its origin, by
  // WebKit's own account of both origins.
  bool OfTopOrigin(const FrameReport& frame) const {
    if (frame.main) return true;
    return !topOrigin_.empty() && topOrigin_ != "null" && frame.origin == topOrigin_;
  }

  // Who may have started a navigation that the page (not the client) began.
  // WebKit's navigation policy does not name the document that started it;
  // a document of another origin can navigate the top-level one only once
  // the player's input has reached it, and the bridge reports every such
  // input with WebKit's frame facts.
  NavigationSource PageNavigationSource() const {
    return otherSiteInput_ ? NavigationSource::OtherSite : NavigationSource::Page;
  }

  // The page moved or sized its window (WebKit lets only the top-level
  // document do so).
  static void OnGeometry(WebKitWindowProperties* props, GParamSpec*, gpointer self) {
    auto* e = static_cast<WebKitEngine*>(self);
    // A new window's features arrive before its page does; they are told by
    // OnReadyToShow.
    if (e->committedUri_.empty() || !e->control_.OnMove) return;
    GdkRectangle g{};
    webkit_window_properties_get_geometry(props, &g);
    e->control_.OnMove(g.x, g.y);
  }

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
  GCancellable* titleQuery_ = nullptr;  // asking a title-less page for its title
  GCancellable* pingQuery_ = nullptr;   // asking a page that did not answer whether it does now
  std::string titleQueryUri_;
  bool fromNewWindow_ = false;
  std::optional<BrowserSession> ownSession_;  // for the view to come
  bool sessionReady_ = true;   // the own session's jar is filled
  bool pageMakesWarmView_ = false;
  bool onWarmBlankPage_ = false;  // an adopted warm view, still on its blank page  // a game view whose first page is to be followed by the next warm view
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

}  // namespace

std::unique_ptr<BrowserEngine> NewWebKitEngine(Browser& control) {
  return std::make_unique<WebKitEngine>(control);
}

}  // namespace platform::detail
