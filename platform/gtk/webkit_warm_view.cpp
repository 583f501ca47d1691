// The warm game view: a game view made ahead, that the next game tab takes.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/gtk/warm_spare.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

// Starting a game view's web process is most of the wait between the click
// and the game's first picture, so one is started ahead: a view of a session
// of its own on about:blank (nothing is asked of any site), in no window and
// muted, its jar's network process started too.

namespace {

// These live until the process ends (never destroyed): the backend gives
// the warm view back when it goes, which in a program that never shuts the
// platform down comes after the statics' destructors.
std::map<WarmSpare::Id, WarmView>& WarmViews() {
  static auto* views = new std::map<WarmSpare::Id, WarmView>;
  return *views;
}
// Its blank page has loaded: its web process runs.
std::map<WarmSpare::Id, bool>& WarmViewsStarted() {
  static auto* started = new std::map<WarmSpare::Id, bool>;
  return *started;
}
bool g_quitting = false;

void OnWarmViewGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer id);

// Its process ends with the view (no other view shares it). It is not
// ended from here: asking WebKit to end a process that has died or is still
// starting makes it start one only to see it end, which WebKit takes for a
// crash at launch and aborts the program.
void DestroyWarmView(const WarmView& warm) {
  ReleaseKeyBindingWidget(warm.view);
  gtk_widget_destroy(GTK_WIDGET(warm.view));
  g_object_unref(warm.view);
  g_object_unref(warm.content);
}

// Inside the view's own signal (its process ended) it goes once that has
// returned; at quit at once, as no loop runs any more.
void ReleaseWarmViewById(WarmSpare::Id id) {
  auto it = WarmViews().find(id);
  if (it == WarmViews().end()) return;
  const WarmView warm = it->second;
  WarmViews().erase(it);
  WarmViewsStarted().erase(id);
  g_signal_handlers_disconnect_by_data(warm.view, GSIZE_TO_POINTER(id));
  if (g_quitting) return DestroyWarmView(warm);
  auto* later = new WarmView(warm);
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<WarmView> w(static_cast<WarmView*>(data));
        DestroyWarmView(*w);
        return G_SOURCE_REMOVE;
      },
      later);
}

WarmSpare::Id MakeWarmView() {
  static WarmSpare::Id last = 0;
  WarmView warm;
  warm.context = NewSessionContext();
  warm.content = NewPageContentManager();
  warm.view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", warm.context, "user-content-manager", warm.content,
                   "settings", GameSettings(), "website-policies", SharedWebsitePolicies(), nullptr)));
  g_object_unref(warm.context);  // the view holds it
  webkit_web_view_set_is_muted(warm.view, TRUE);
  const WarmSpare::Id id = ++last;
  WarmViews().emplace(id, warm);
  g_signal_connect(warm.view, "web-process-terminated", G_CALLBACK(OnWarmViewGone), GSIZE_TO_POINTER(id));
  g_signal_connect(warm.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer id) {
                     if (event == WEBKIT_LOAD_FINISHED) WarmViewsStarted()[GPOINTER_TO_SIZE(id)] = true;
                   }),
                   GSIZE_TO_POINTER(id));
  webkit_web_view_load_uri(warm.view, "about:blank");
  // The jar lives in a network process of the session's own; asking it
  // once starts that process too.
  if (WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(warm.context))
    webkit_cookie_manager_get_all_cookies(
        webkit_website_data_manager_get_cookie_manager(data), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GList* none = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          g_list_free_full(none, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        nullptr);
  return id;
}

WarmSpare& Spare() {
  static auto* spare = new WarmSpare({
      MakeWarmView,
      ReleaseWarmViewById,
      [](std::function<void()> work, uint32_t delayMs) {
        // Low priority: drawing and every page event go first.
        g_timeout_add_full(
            G_PRIORITY_LOW, delayMs,
            [](gpointer data) -> gboolean {
              (*static_cast<std::function<void()>*>(data))();
              return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      },
  });
  return *spare;
}

void OnWarmViewGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer id) {
  Spare().Died(GPOINTER_TO_SIZE(id));
}

}  // namespace

std::optional<WarmView> TakeWarmView() {
  const WarmSpare::Id id = Spare().Take();
  auto it = WarmViews().find(id);
  if (id == 0 || it == WarmViews().end()) return std::nullopt;
  if (!WarmViewsStarted().contains(id)) {
    // Still on its way to the blank page: a view of its own serves better
    // than one whose blank page could still arrive after the game's.
    ReleaseWarmViewById(id);
    return std::nullopt;
  }
  const WarmView warm = it->second;
  WarmViews().erase(it);
  WarmViewsStarted().erase(id);
  g_signal_handlers_disconnect_by_data(warm.view, GSIZE_TO_POINTER(id));
  return warm;
}

void WantWarmView(uint32_t delayMs) { Spare().Want(delayMs); }

void ReleaseWarmView() {
  g_quitting = true;
  Spare().Close();
}

void MakeNoWarmView() { Spare().Close(); }

void PrepareWarmView() { WantWarmView(kWarmViewForHandOffMs); }

bool WarmViewReadyForTests() {
  const WarmSpare::Id id = Spare().Ready();
  return id != 0 && WarmViewsStarted().contains(id);
}

}  // namespace platform::detail
