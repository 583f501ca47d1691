#pragma once
// The one WebKit web context every view of the program shares: its disk
// cache sits in the per-user browser cache folder, and its website-data
// manager is what clears WebKit's caches. Internal to platform/gtk.
#include <webkit2/webkit2.h>

namespace platform::detail {

// Created on first use (user-interface thread); lives until the process ends.
WebKitWebContext* SharedWebContext();

// Whether each browser control gets a web process of its own (the client's
// choice: a page that crashes or hangs takes no other tab with it) or all
// share one (less memory). For the tab-memory benchmark, which measures
// both; set before the first control is created.
enum class WebProcessSharing { PerControl, OneForAll };
void SetWebProcessSharing(WebProcessSharing sharing);

}  // namespace platform::detail
