// Following the page-mute state file: another instance replaces the file when
// the player switches the game's sound, and this process's pages follow.
#include <gio/gio.h>

#include "platform/page_mute.h"

namespace platform::detail {

void WatchPageMuteFile(const std::string& path) {
  static GFileMonitor* monitor = nullptr;
  if (monitor) return;
  GFile* file = g_file_new_for_path(path.c_str());
  // GLib watches the folder, so a file renamed into place is seen too.
  monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  g_object_unref(file);
  if (!monitor) return;
  g_file_monitor_set_rate_limit(monitor, 50);
  g_signal_connect(monitor, "changed",
                   G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer) { pagemute::Follow(); }),
                   nullptr);
}

}  // namespace platform::detail
