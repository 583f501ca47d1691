// The browser engine of the GTK backend: a WebKitWebView inside the control's
// window, its loads, and WebKit's signals. Every WebKit signal it needs is
// wired in one place (Wire) and removed when the view goes.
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
#include "platform/gtk/webkit_engine.h"
#include "platform/gtk/webkit_views.h"
#include "platform/messages.h"

namespace platform::detail {

namespace {

using namespace webext;

constexpr const char* kNoScrollBars = "::-webkit-scrollbar { display: none !important; }";
constexpr const char* kNoTextSelect =
    "*:not(input):not(textarea) { -webkit-user-select: none !important; user-select: none !important; }";

bool IsWebAddress(const std::string& uri) {
  return g_ascii_strncasecmp(uri.c_str(), "http://", 7) == 0 || g_ascii_strncasecmp(uri.c_str(), "https://", 8) == 0;
}

}  // namespace

WebKitEngine::~WebKitEngine() {
  alive_.reset();
  if (errorPageIdle_) g_source_remove(errorPageIdle_);
  DropView();
}

void WebKitEngine::Attach(Hwnd host) {
  host_ = host;
  PlaceView();
  ApplyBackColor();
}

void WebKitEngine::Detach() {
  if (view_) {
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
      gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  }
  host_ = 0;
}

void WebKitEngine::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (view_) gtk_widget_set_size_request(GTK_WIDGET(view_), std::max(1, width), std::max(1, height));
}

void WebKitEngine::SendToBack() {
  GtkWidget* surface = GtkSurfaceWidget(host_);
  if (GdkWindow* w = surface ? gtk_widget_get_window(surface) : nullptr) gdk_window_lower(w);
}

void WebKitEngine::Navigate(const std::string& url) {
  EnsureView();
  if (HoldForSession(url)) return;
  LeaveOwnPage();
  lostUrl_.clear();
  expectedTop_.push_back(url);
  ++requests_;
  if (std::exchange(onWarmBlankPage_, false) && IsWebAddress(url)) return ReplaceBlankPage(url);
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitEngine::Stop() {
  // A load we asked for may not have reached the page yet (its process
  // still starting): it is refused when it does.
  for (auto& url : expectedTop_) stopped_.push_back(url);
  expectedTop_.clear();
  heldUrl_.clear();
  if (view_) webkit_web_view_stop_loading(view_);
}

void WebKitEngine::Reload() {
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

void WebKitEngine::DropPage() {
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

std::string WebKitEngine::Url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

std::string WebKitEngine::Title() const {
  const char* title = view_ ? webkit_web_view_get_title(view_) : nullptr;
  return title ? title : "";
}

void WebKitEngine::OptionsChanged() {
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

void WebKitEngine::ApplyBackColor() {
  const uint32_t argb = control_.BackColor();
  if (!argb) return;
  if (GtkWidget* surface = host_ ? GtkSurfaceWidget(host_) : nullptr) SetSurfaceBackground(surface, argb);
  if (!view_) return;
  const GdkRGBA color{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      (argb >> 24) / 255.0};
  webkit_web_view_set_background_color(view_, &color);
}

void WebKitEngine::RunScriptForTests(const std::string& script) {
  if (view_)
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void WebKitEngine::KillProcessForTests() {
  if (view_) webkit_web_view_terminate_web_process(view_);
}

void WebKitEngine::UseOwnSession(const BrowserSession& from) {
  if (view_) return;
  ownSession_ = from;
}

namespace {
// Longer than a frame on a busy machine; a page that does not draw (its
// process hung) holds nothing up for longer.
constexpr guint kLongestPaintWaitMs = 500;
// Two animation frames, in a world of ours: the first runs before the frame
// that draws the page as it stands, the second once that frame has gone to
// the view.
constexpr char kTwoFrames[] =
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));";
constexpr char kPaintWorld[] = "corvane-paint";

// Answered by whichever comes first, the frames or the limit; goes when
// both have.
struct PaintWait {
  std::function<void()> done;
  int owners = 2;
  void Finish() {
    if (done) std::exchange(done, nullptr)();
    if (--owners == 0) delete this;
  }
};
}  // namespace

void WebKitEngine::AfterPaint(std::function<void()> done) {
  if (!view_ || ownPage_) return done();
  auto* wait = new PaintWait{std::move(done)};
  g_timeout_add(kLongestPaintWaitMs, [](gpointer data) -> gboolean {
    static_cast<PaintWait*>(data)->Finish();
    return G_SOURCE_REMOVE;
  }, wait);
  webkit_web_view_call_async_javascript_function(
      view_, kTwoFrames, -1, nullptr, kPaintWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(value);
        static_cast<PaintWait*>(data)->Finish();
      },
      wait);
}

void WebKitEngine::ExportSession(std::function<void(BrowserSession)> done) {
  ReadSession(view_ ? webkit_web_view_get_context(view_) : nullptr,
              [alive = Alive(alive_), done = std::move(done)](BrowserSession session) {
                if (!alive.expired()) done(std::move(session));
              });
}

WebKitWebView* WebKitEngine::AdoptNewWindow(WebKitWebView* opener, const std::string& url) {
  DropView();
  CreateView(opener);
  fromNewWindow_ = true;
  expectedTop_.push_back(url);
  return view_;
}

void WebKitEngine::EnsureView() {
  if (!view_) CreateView(nullptr);
}

void WebKitEngine::CreateView(WebKitWebView* related) {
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
  StartView(FamilyOf(related));
}

// What every view of ours has, a new one or a warm one taken over.
void WebKitEngine::StartView(uint64_t family) {
  AddLiveView(view_, control_.ProcessGroup(), family);
  FollowPageMute();
  webkit_web_view_set_is_muted(view_, pagemute::Applied());
  Wire();
  ApplyBackColor();
  readyState_ = readystate::Uninitialized;
  PlaceView();
}

WebKitWebContext* WebKitEngine::NewOwnSession() {
  if (!ownSession_) return nullptr;
  WebKitWebContext* context = NewSessionContext();
  FillOwnSession(context);
  return context;
}

void WebKitEngine::FillOwnSession(WebKitWebContext* context) {
  sessionReady_ = false;
  Alive alive = alive_;
  ImportSession(context, *ownSession_, [this, alive] {
    if (alive.expired()) return;
    sessionReady_ = true;
    if (!heldUrl_.empty()) Navigate(std::exchange(heldUrl_, std::string()));
  });
  ownSession_.reset();
}

void WebKitEngine::ReplaceBlankPage(const std::string& url) {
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

void WebKitEngine::AdoptWarmView(const WarmView& warm) {
  content_ = warm.content;
  view_ = warm.view;
  onWarmBlankPage_ = true;
  viewHeld_ = true;
  FillOwnSession(warm.context);
  OptionsChanged();
  StartView(FamilyOf(nullptr));
}

bool WebKitEngine::HoldForSession(const std::string& url) {
  if (sessionReady_) return false;
  heldUrl_ = url;
  return true;
}

void WebKitEngine::Wire() {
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

void WebKitEngine::PlaceView() {
  if (!view_ || !host_) return;
  GtkWidget* surface = GtkSurfaceWidget(host_);
  if (!surface) return;
  GtkWidget* widget = GTK_WIDGET(view_);
  if (gtk_widget_get_parent(widget) == surface) return;
  if (GtkWidget* old = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(old), widget);
  gtk_widget_set_size_request(widget, std::max(1, width_), std::max(1, height_));
  gtk_layout_put(GTK_LAYOUT(surface), widget, 0, 0);
  if (!viewHeld_) gtk_widget_show(widget);
}

void WebKitEngine::ShowHeldView() {
  if (!std::exchange(viewHeld_, false) || !view_) return;
  gtk_widget_show(GTK_WIDGET(view_));
}

void WebKitEngine::DropView() {
  StopRedrawsAfterMap();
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
  viewHeld_ = false;
}

gboolean WebKitEngine::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

gboolean WebKitEngine::DecideNavigation(WebKitNavigationPolicyDecision* nav, WebKitPolicyDecision* decision) {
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

gboolean WebKitEngine::DecideResponse(WebKitResponsePolicyDecision* response, WebKitPolicyDecision* decision) {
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

void WebKitEngine::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  if (event == WEBKIT_LOAD_STARTED) NoteViewStarted(view);
  // Whatever commits (the game, or our notice of its failure) is shown.
  if (event == WEBKIT_LOAD_COMMITTED) e->ShowHeldView();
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
      // The next game's view is made once the launcher's page the player
      // waits on is there. While a game plays none is kept (it would cost a
      // web process for a tab that may never come): the next tab comes from
      // another instance, and one is made when that starts.
      if (SharedWebContextOf(view)) WantWarmView(kWarmViewAfterPageMs);
      if (c.OnDocumentComplete) c.OnDocumentComplete(c.Application(), uri);
      break;
    }
  }
}

gboolean WebKitEngine::OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failingUri, GError* error,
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

gboolean WebKitEngine::OnTlsError(WebKitWebView* view, gchar* failingUri, GTlsCertificate*, GTlsCertificateFlags,
                                  gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  e->announced_.clear();
  e->readyState_ = readystate::Complete;
  e->failed_ = true;
  e->ReportLoadError(view, failingUri ? failingUri : "", navstatus::InvalidCertificate,
                     "The site's certificate is not trusted.");
  return TRUE;
}

void WebKitEngine::AskForTitle(const std::string& uri) {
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

void WebKitEngine::OnTitle(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  const char* title = webkit_web_view_get_title(view);
  if (e->silent_ || e->failed_ || !title || !*title || title == e->titleRaised_) return;
  e->titleRaised_ = title;
  if (e->control_.OnTitleChange) e->control_.OnTitleChange(title);
}

void WebKitEngine::OnProgress(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  if (e->silent_ || !e->control_.OnProgressChange) return;
  const int32_t p = static_cast<int32_t>(webkit_web_view_get_estimated_load_progress(view) * 100);
  if (p > 0 && p < 100) e->control_.OnProgressChange(p, 100);
}

void WebKitEngine::OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit)
                                                                 : nullptr;
  std::string text = link ? link : "";
  if (text == e->statusText_) return;
  e->statusText_ = text;
  if (e->control_.OnStatusTextChange) e->control_.OnStatusTextChange(text);
}

GtkWidget* WebKitEngine::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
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

void WebKitEngine::OnReadyToShow(WebKitWebView* view, gpointer self) {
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

void WebKitEngine::WindowClosing() {
  bool cancel = false;
  if (control_.OnWindowClosing) control_.OnWindowClosing(false, cancel);
}

gboolean WebKitEngine::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                     gpointer self) {
  return static_cast<WebKitEngine*>(self)->control_.ContextMenuEnabled() ? FALSE : TRUE;
}

void WebKitEngine::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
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

void WebKitEngine::OnResponsive(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  // WebKit stops watching a page that is hidden and calls its process
  // responsive then; whether it answers again is asked when it shows.
  if (responsive && !e->responsive_ && !gtk_widget_get_mapped(GTK_WIDGET(view))) return;
  e->SetResponsive(responsive);
}

namespace {
// After a view is shown, since its last redraw request may already be spent.
constexpr guint kRedrawsAfterMapMs[] = {150, 500, 1500, 4000};
}  // namespace

// WebKit can take in the picture its web process drew of a page while the
// view was hidden without asking the view to draw again, and the view's
// first draw after it is shown can come while WebKit still waits for that
// picture, so it draws nothing: the page would stay unpainted (a login page
// loaded off the screen showed as an empty window until something else
// covered it). A few redraws in the seconds after each map paint whatever
// WebKit holds by then; each is a copy of the view's picture, not a new
// paint of the page.
void WebKitEngine::ScheduleRedrawAfterMap() {
  const guint previous = redrawsDone_ ? kRedrawsAfterMapMs[redrawsDone_ - 1] : 0;
  redrawTimer_ = g_timeout_add(
      kRedrawsAfterMapMs[redrawsDone_] - previous,
      [](gpointer self) -> gboolean {
        auto* e = static_cast<WebKitEngine*>(self);
        e->redrawTimer_ = 0;
        if (!e->view_ || !gtk_widget_get_mapped(GTK_WIDGET(e->view_))) return G_SOURCE_REMOVE;
        gtk_widget_queue_draw(GTK_WIDGET(e->view_));
        if (++e->redrawsDone_ < std::size(kRedrawsAfterMapMs)) e->ScheduleRedrawAfterMap();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebKitEngine::StopRedrawsAfterMap() {
  if (redrawTimer_) g_source_remove(redrawTimer_);
  redrawTimer_ = 0;
  redrawsDone_ = 0;
}

void WebKitEngine::OnMapped(WebKitWebView* view, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  e->StopRedrawsAfterMap();  // from the first step again
  e->ScheduleRedrawAfterMap();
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

void WebKitEngine::CancelPing() {
  if (pingQuery_) g_cancellable_cancel(pingQuery_);
  g_clear_object(&pingQuery_);
}

void WebKitEngine::SetResponsive(bool responsive) {
  if (responsive) CancelPing();
  if (responsive == responsive_) return;
  responsive_ = responsive;
  if (control_.OnResponsiveChange) control_.OnResponsiveChange(responsive);
}

void WebKitEngine::OnGeometry(WebKitWindowProperties* props, GParamSpec*, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  // A new window's features arrive before its page does; they are told by
  // OnReadyToShow.
  if (e->committedUri_.empty() || !e->control_.OnMove) return;
  GdkRectangle g{};
  webkit_window_properties_get_geometry(props, &g);
  e->control_.OnMove(g.x, g.y);
}

std::unique_ptr<BrowserEngine> NewWebKitEngine(Browser& control) {
  return std::make_unique<WebKitEngine>(control);
}

}  // namespace platform::detail

