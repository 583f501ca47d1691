#pragma once
// The one WebKit web context every view of the program shares: its disk
// cache sits in the per-user browser cache folder, and its website-data
// manager is what clears WebKit's caches. Internal to platform/gtk.
#include <webkit2/webkit2.h>

namespace platform::detail {

// Created on first use (user-interface thread); lives until the process ends.
WebKitWebContext* SharedWebContext();

}  // namespace platform::detail
