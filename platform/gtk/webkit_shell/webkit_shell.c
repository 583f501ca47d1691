/* The smallest WebKitGTK program showing one page, for comparing memory with
 * the client: webkit_shell URL [EXTRA_URL [related]] (an extra hidden view,
 * in a web process of its own or sharing the first view's). Prints "loaded"
 * when the first page has loaded.
 *
 * webkit_shell --tabs N URL: the smallest tabbed browser showing a game the
 * way the client's game window does: N tabs of URL in a notebook, each view
 * in a session of its own (an ephemeral context: its own web and network
 * process), the first tab shown, the window as large as the work area (as
 * the game window opens), so both draw pages of about one size. Prints
 * "loaded" when all have loaded. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) { printf("loaded\n"); fflush(stdout); }
}

static int tabs_left;

static void on_tab_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED && --tabs_left == 0) { printf("loaded\n"); fflush(stdout); }
}

static int tabbed(int tabs, const char *url) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle area = {0, 0, 1000, 700};
  GdkDisplay *display = gdk_display_get_default();
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
  GtkWidget *notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(window), notebook);
  tabs_left = tabs;
  for (int i = 0; i < tabs; i++) {
    WebKitWebContext *context = webkit_web_context_new_ephemeral();
    WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
    g_object_unref(context);
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_tab_load), NULL);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), GTK_WIDGET(view), gtk_label_new("game"));
    webkit_web_view_load_uri(view, url);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc == 4 && strcmp(argv[1], "--tabs") == 0) return tabbed(atoi(argv[2]), argv[3]);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 595, 370);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  /* Software rendering, as the client's views have it. */
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, argc > 1 ? argv[1] : "about:blank");
  if (argc > 2) {  /* an extra view that is never shown */
    WebKitWebView *extra = WEBKIT_WEB_VIEW(argc > 3 && strcmp(argv[3], "related") == 0
                                               ? webkit_web_view_new_with_related_view(view)
                                               : webkit_web_view_new());
    g_object_ref_sink(extra);
    webkit_web_view_set_settings(extra, settings);
    webkit_web_view_load_uri(extra, argv[2]);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
