// The module's entry: what it offers the program, and the few services of
// the rest of the platform it reaches through the program (the module's
// copies of these names are hidden, so they call the program's).
#include "platform/gtk/webkit_module.h"

#include "platform/browser_cache.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/webkit_context.h"
#include "platform/page_mute.h"
#include "platform/paths.h"

namespace platform {

namespace {
const detail::WebKitHost* g_host = nullptr;
}

namespace cache {
std::string WebKitCacheFolder() { return g_host->webKitCacheFolder(); }
}  // namespace cache

std::string ProgramFile(const char* name, const char* variable) { return g_host->programFile(name, variable); }

namespace pagemute {
bool Applied() { return g_host->pageMuteApplied(); }
}  // namespace pagemute

namespace detail {

GtkWidget* GtkSurfaceWidget(Hwnd hwnd) { return g_host->surfaceWidget(hwnd); }
void AddPageMuteListener(std::function<void(bool muted)> listener) {
  g_host->addPageMuteListener(std::move(listener));
}

}  // namespace detail

BrowserObject Browser::NewFrameObject() { return g_host->newFrameObject(); }
Browser* Browser::FromApplication(BrowserObject object) { return g_host->fromApplication(object); }

}  // namespace platform

extern "C" __attribute__((visibility("default"))) const platform::detail::WebKitModule* corvane_webkit_module(
    uint32_t abi, size_t controlSize, const platform::detail::WebKitHost* host) {
  using namespace platform::detail;
  if (abi != kWebKitModuleAbi || controlSize != sizeof(platform::Browser) || !host) return nullptr;
  platform::g_host = host;
  static const WebKitModule module{NewWebKitEngine, ClearWebKitCaches, SetWebProcessSharing, ReleaseWarmView,
                                   WarmViewReadyForTests, MakeNoWarmView, PrepareWarmView};
  return &module;
}
