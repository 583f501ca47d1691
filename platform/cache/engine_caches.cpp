// Asking the browser engine to forget what the cache cleaner removed: WebKit
// on GTK; the headless stand-in keeps no cache, so only the request is counted.
#include <atomic>

#include "platform/browser_cache.h"
#include "platform/platform.h"

namespace platform::detail {
void ClearWebKitCaches();  // platform/gtk/webkit_loader.cpp
}

namespace platform::cache {

namespace {
std::atomic<uint64_t> g_clears{0};
}

void ClearEngineCaches() {
  ++g_clears;
  if (CurrentBackend() == BackendKind::Gtk) detail::ClearWebKitCaches();
}

uint64_t EngineCacheClears() { return g_clears; }

}  // namespace platform::cache
