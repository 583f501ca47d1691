/* Bare WebKitWebViews made and destroyed on a web context like the client's,
 * to tell WebKitGTK's own cost per view from the client's:
 *
 *   webkit_views [COUNT] [--keep-key-widget] [--load]
 *
 * Each view goes into a shown window, optionally loads a small page, and is
 * destroyed the way the client destroys a closed tab's view: its hidden
 * key-binding text view taken out first, unless --keep-key-widget (then
 * WebKitGTK forgets that widget, and every view leaves it behind). Prints the
 * process's RSS, the heap in use (glibc's main arena), open descriptors and
 * threads after 10, 100 and every 500 views. Malloc=1 in the environment makes
 * WebKit allocate from glibc too, so its own heap shows as "in use". */
#define _XOPEN_SOURCE 700
#include <ftw.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static long rss_kib(void) {
  FILE *f = fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kib = atol(line + 6);
  if (f) fclose(f);
  return kib;
}

static int entries(const char *dir) {
  int n = 0;
  GDir *d = g_dir_open(dir, 0, NULL);
  while (d && g_dir_read_name(d)) n++;
  if (d) g_dir_close(d);
  return n;
}

/* Runs what is due for `ms` milliseconds (WebKit frees some things later). */
static void run_for(int ms) {
  const gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(NULL, FALSE)) {}
    g_usleep(2000);
  }
}

static void report(int views) {
  struct mallinfo2 mi = mallinfo2();
  printf("%6d views  RSS %7ld KiB  heap in use %6zu KiB  fds %3d  threads %2d\n", views, rss_kib(),
         mi.uordblks / 1024, entries("/proc/self/fd"), entries("/proc/self/task"));
  fflush(stdout);
}

static int remove_entry(const char *path, const struct stat *st, int type, struct FTW *ftw) {
  (void)st, (void)type, (void)ftw;
  return remove(path);
}

static void collect_text_views(GtkWidget *child, gpointer list) {
  if (GTK_IS_TEXT_VIEW(child)) *(GSList **)list = g_slist_prepend(*(GSList **)list, child);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  int count = 1000;
  gboolean keep_key_widget = FALSE, load = FALSE;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--keep-key-widget") == 0) keep_key_widget = TRUE;
    else if (strcmp(argv[i], "--load") == 0) load = TRUE;
    else count = atoi(argv[i]) > 0 ? atoi(argv[i]) : count;
  }

  gchar *base = g_dir_make_tmp("webkit-views-XXXXXX", NULL);
  gchar *cache = g_build_filename(base, "cache", NULL), *data = g_build_filename(base, "data", NULL);
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-cache-directory", cache, "base-data-directory", data, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *layout = gtk_layout_new(NULL, NULL);
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_widget_show_all(window);
  run_for(500);
  report(0);

  for (int i = 1; i <= count; i++) {
    GtkWidget *view = g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
    gtk_widget_set_size_request(view, 320, 200);
    gtk_layout_put(GTK_LAYOUT(layout), view, 0, 0);
    gtk_widget_show(view);
    if (load) {
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>view</p>", NULL);
      run_for(20);
    }
    gtk_container_remove(GTK_CONTAINER(layout), view);
    if (!keep_key_widget) {
      GSList *found = NULL;
      gtk_container_forall(GTK_CONTAINER(view), collect_text_views, &found);
      for (GSList *l = found; l; l = l->next) gtk_container_remove(GTK_CONTAINER(view), l->data);
      g_slist_free(found);
    }
    gtk_widget_destroy(view);
    g_object_unref(view);
    while (g_main_context_iteration(NULL, FALSE)) {}
    if (i == 10 || i == 100 || i % 500 == 0 || i == count) {
      run_for(300);
      report(i);
    }
  }

  gtk_widget_destroy(window);
  g_object_unref(settings);
  g_object_unref(context);
  run_for(300);
  nftw(base, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  g_free(cache);
  g_free(data);
  g_free(base);
  return 0;
}
