// The window manager's full-screen state and size limit, the pointer's shape over a window
// and the notice that the pointer left a window.
#include "platform/core/core.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

namespace {

gboolean OnLeaveSignal(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  const auto hwnd = static_cast<Hwnd>(GPOINTER_TO_INT(data));
  GtkBackend* b = Active();
  GtkWin* w = b ? b->Find(hwnd) : nullptr;
  if (!w) return FALSE;
  // Into a child control (the web page) is still inside the window.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  if (e->window != gtk_layout_get_bin_window(GTK_LAYOUT(w->surface))) return FALSE;
  PointerLeft(hwnd);
  return FALSE;
}

}  // namespace

void GtkBackend::WindowFullScreenChanged(Hwnd h, bool on) {
  GtkWin* w = Find(h);
  if (!w || !w->topLevel || !w->window) return;
  // Only a window in the manager's full-screen state goes above the panels;
  // its size is set by the core as for any other window.
  if (on)
    gtk_window_fullscreen(GTK_WINDOW(w->window));
  else
    gtk_window_unfullscreen(GTK_WINDOW(w->window));
}

void GtkBackend::WindowMinSizeChanged(Hwnd h, TSize size) {
  GtkWin* w = Find(h);
  if (!w || !w->topLevel || !w->window) return;
  // The manager's interactive sizing would otherwise go below it, and only
  // learn of the window's own limit after the button is up.
  GdkGeometry hints{};
  hints.min_width = size.Width;
  hints.min_height = size.Height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkBackend::WindowCursorChanged(Hwnd h, Cursor cursor) {
  GtkWin* w = Find(h);
  if (!w || !w->surface) return;
  gtk_widget_realize(w->surface);
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(w->surface));
  if (!bin) return;
  GdkCursor* shape =
      cursor == Cursor::Hand ? gdk_cursor_new_from_name(gdk_window_get_display(bin), "pointer") : nullptr;
  gdk_window_set_cursor(bin, shape);
  if (shape) g_object_unref(shape);
}

void GtkBackend::WatchMouseLeave(Hwnd h) {
  GtkWin* w = Find(h);
  if (!w || !w->surface || g_object_get_data(G_OBJECT(w->surface), "corvane-leave")) return;
  g_object_set_data(G_OBJECT(w->surface), "corvane-leave", GINT_TO_POINTER(1));
  gtk_widget_add_events(w->surface, GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(w->surface, "leave-notify-event", G_CALLBACK(OnLeaveSignal), GINT_TO_POINTER(h));
}

}  // namespace platform::detail::gtkb
