/* The smallest WebKitGTK program showing one page, for comparing memory with
 * the client: webkit_shell URL [EXTRA_URL [related]] (an extra hidden view,
 * in a web process of its own or sharing the first view's). Prints "loaded"
 * when the first page has loaded. */
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) { printf("loaded\n"); fflush(stdout); }
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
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
