// The program's web context and what every view is made with: settings,
// website policies, the memory a web process may use.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/browser_cache.h"
#include "platform/paths.h"
#include "platform/gtk/software_rendering.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

// One web context for the program: the disk cache in the per-user browser
// cache folder, the rest of the site data beside the user's data.
namespace {

// Where the web-process extension is: webkit-extensions/ beside the
// executable (the build tree and the installed lib/corvane/ alike), found
// as the program's other shipped files are; empty when there is no such
// folder.
std::string WebExtensionsFolder() {
  const std::string folder = ProgramFile("webkit-extensions", "CORVANE_WEBKIT_EXTENSIONS_DIR");
  return g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) ? folder : "";
}

// A web process may use this much memory (MiB) before WebKit ends it: far
// above what a game page needs, low enough that a page allocating without
// end cannot take the machine. Its tab then comes back as after a crash.
constexpr guint kWebProcessMemoryLimitMiB = 2048;
// Caches are let go above these fractions of the limit; the process is
// ended at the limit. WebKit looks every few seconds (its default is 30 s,
// long enough for a runaway page to take gigabytes more).
constexpr double kMemoryConservative = 0.5, kMemoryStrict = 0.75, kMemoryKill = 1.0;
constexpr double kMemoryPollSeconds = 5.0;


// A game left in a background tab, in the tray or minimised plays on: WebKit
// slows the timers of a page that is not on screen to about one a second,
// which stops a game whose logic runs on timers. Its animation frames still
// pause while nothing of it shows (nothing is drawn for nobody), and the
// page still sees itself hidden.
void KeepHiddenPageTimersRunning(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// The engine's own GL policy where GL is wanted (it falls back to software
// by itself where the display offers no GL); see software_rendering.h.
WebKitHardwareAccelerationPolicy AccelerationPolicy(WebKitSettings* settings) {
  if (::gtkb::SoftwareRenderingAsked()) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  return webkit_settings_get_hardware_acceleration_policy(settings);
}

WebKitSettings* NewSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Embedded pages may open windows from script, as the client decides.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, AccelerationPolicy(settings));
  return settings;
}

}  // namespace

// Tests lower the limit (CORVANE_TEST_WEB_MEMORY_LIMIT_MB) to see a page
// ended at it without filling the machine.
WebKitMemoryPressureSettings* NewMemoryPressureSettings() {
  guint limit = kWebProcessMemoryLimitMiB;
  double poll = kMemoryPollSeconds;
  if (const char* test = g_getenv("CORVANE_TEST_WEB_MEMORY_LIMIT_MB")) {
    const guint64 mib = g_ascii_strtoull(test, nullptr, 10);
    if (mib >= 64 && mib < limit) {
      limit = static_cast<guint>(mib);
      poll = 1.0;
    }
  }
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit);
  // WebKit wants the conservative threshold below the strict one at each
  // step, so the strict one goes first.
  webkit_memory_pressure_settings_set_strict_threshold(settings, kMemoryStrict);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kMemoryConservative);
  webkit_memory_pressure_settings_set_kill_threshold(settings, kMemoryKill);
  webkit_memory_pressure_settings_set_poll_interval(settings, poll);
  return settings;
}

// The view's web context when it is the shared one, else null.
WebKitWebContext* SharedWebContextOf(WebKitWebView* view) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  return context == SharedWebContext() ? context : nullptr;
}

WebKitWebContext* SharedWebContext() {
  static WebKitWebContext* context = nullptr;
  if (context) return context;
  const std::string cacheDir = cache::WebKitCacheFolder();
  WebKitMemoryPressureSettings* memory = NewMemoryPressureSettings();
  if (cacheDir.empty()) {
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  } else {
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), "corvane", "webkit", nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-cache-directory", cacheDir.c_str(), "base-data-directory", dataDir, nullptr);
    g_free(dataDir);
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                              "memory-pressure-settings", memory, nullptr));
    g_object_unref(manager);
  }
  webkit_memory_pressure_settings_free(memory);
  SetUpWebContext(context);
  KeepLoginsOnDisk(context);
  return context;
}

void SetUpWebContext(WebKitWebContext* context) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  const std::string extensions = WebExtensionsFolder();
  if (extensions.empty())
    g_warning("corvane: no webkit-extensions folder beside the program; pages cannot talk to the client");
  else
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
}

WebKitSettings* SharedSettings() {
  static WebKitSettings* settings = NewSettings();
  return settings;
}

// Game views: those of a session of their own, and the pages they open.
WebKitSettings* GameSettings() {
  static WebKitSettings* settings = [] {
    WebKitSettings* s = NewSettings();
    KeepHiddenPageTimersRunning(s);
    return s;
  }();
  return settings;
}

// A closed view's page leaves as a closed tab's does, unload handlers
// included: it goes nowhere a later navigation could bring it back from.
WebKitSettings* LeavingSettings() {
  static WebKitSettings* settings = [] {
    WebKitSettings* s = NewSettings();
    webkit_settings_set_enable_page_cache(s, FALSE);
    return s;
  }();
  return settings;
}

// Game pages start their music without a click: a game's sound is part of
// the game, and the player chose to open it.
WebKitWebsitePolicies* SharedWebsitePolicies() {
  static WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  return policies;
}

}  // namespace platform::detail
