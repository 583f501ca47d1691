// A closed view's last steps: its page leaves, its web process ends when no
// view of its family may share it, and the view is destroyed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/webkit_views.h"

namespace platform::detail {

namespace {

// A closed view's page is left the way a browser's closed tab is: its
// pagehide and unload handlers run (the view goes to about:blank), then
// its web process is ended unless a live view of its family may share it,
// and the view is destroyed. Ending the process is not left to WebKit:
// WebKitGTK sometimes keeps its connection to a closed view's process, a
// thread and descriptors each, after that process has exited. A page that
// takes longer than kRetireMs to leave is ended all the same.
class RetiringView {
 public:
  static constexpr guint kRetireMs = 3000;

  static void Start(WebKitWebView* view, uint64_t family, bool hasDocument) {
    auto* r = new RetiringView{view, family, hasDocument};
    // The view may be inside one of its own signals when the control
    // goes: it is left once that has returned.
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<RetiringView*>(data)->Leave();
          return G_SOURCE_REMOVE;
        },
        r);
  }

 private:
  RetiringView(WebKitWebView* view, uint64_t family, bool hasDocument)
      : view_(view), family_(family), hasDocument_(hasDocument) {}

  void Leave() {
    // A view whose first page never arrived has no document to leave
    // (and waiting for one would start its process only to end it).
    if (!hasDocument_) return Finish();
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect_swapped(view_, "web-process-terminated", G_CALLBACK(OnGone), this);
    webkit_web_view_set_settings(view_, LeavingSettings());
    timeout_ = g_timeout_add(kRetireMs, FinishSoon, this);
    webkit_web_view_load_uri(view_, "about:blank");
  }

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) OnGone(data);
  }
  // Called inside the view's own signal: finished once that has returned.
  static void OnGone(gpointer data) {
    auto* r = static_cast<RetiringView*>(data);
    g_signal_handlers_disconnect_by_data(r->view_, r);
    if (r->timeout_) g_source_remove(r->timeout_);
    r->timeout_ = g_idle_add(FinishSoon, r);
  }

  static gboolean FinishSoon(gpointer data) {
    auto* r = static_cast<RetiringView*>(data);
    r->timeout_ = 0;
    r->Finish();
    return G_SOURCE_REMOVE;
  }

  void Finish() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (!FamilyAlive(family_)) webkit_web_view_terminate_web_process(view_);
    ReleaseKeyBindingWidget(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    delete this;
  }

  WebKitWebView* view_;
  uint64_t family_;
  bool hasDocument_;
  guint timeout_ = 0;
};

}  // namespace

void RetireView(WebKitWebView* view, uint64_t family, bool hasDocument) {
  RetiringView::Start(view, family, hasDocument);
}

// WebKitGTK (GTK 3) gives each view a hidden GtkTextView of its own that
// turns keys into editing commands, parented to the view as an internal
// child. Destroying the view forgets that child without unparenting it, so
// the text view, its buffer, layout and styles (about 18 KiB) would outlive
// every closed tab. It is taken out just before the view is destroyed; the
// view gets no key after that.
void ReleaseKeyBindingWidget(WebKitWebView* view) {
  GSList* internal = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(view),
      [](GtkWidget* child, gpointer list) {
        if (GTK_IS_TEXT_VIEW(child)) *static_cast<GSList**>(list) = g_slist_prepend(*static_cast<GSList**>(list), child);
      },
      &internal);
  for (GSList* l = internal; l; l = l->next) gtk_container_remove(GTK_CONTAINER(view), GTK_WIDGET(l->data));
  g_slist_free(internal);
}

}  // namespace platform::detail
