#pragma once
// The one WebKit web context every view of the program shares: its disk
// cache sits in the per-user browser cache folder, and its website-data
// manager is what clears WebKit's caches. Internal to the WebKit module
// (webkit_module.h).
#include <webkit2/webkit2.h>

#include "platform/gtk/webkit_module.h"

namespace platform::detail {

// Created on first use (user-interface thread); lives until the process ends.
WebKitWebContext* SharedWebContext();

// The module's engine for a new control, and what the cache cleaner asks of
// WebKit (webkit_data.cpp).
std::unique_ptr<BrowserEngine> NewWebKitEngine(Browser& control);
void ClearWebKitCaches();

}  // namespace platform::detail
