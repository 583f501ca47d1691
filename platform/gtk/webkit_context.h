#pragma once
// The one WebKit web context every view of the program shares: its disk
// cache sits in the per-user browser cache folder, and its website-data
// manager is what clears WebKit's caches. Internal to the WebKit module
// (webkit_module.h).
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "platform/gtk/webkit_module.h"

namespace platform::detail {

// Created on first use (user-interface thread); lives until the process ends.
WebKitWebContext* SharedWebContext();

// The memory limit every web context's processes get (the caller frees it).
WebKitMemoryPressureSettings* NewMemoryPressureSettings();
// What every web context of the program is given (web-process extensions,
// cache model).
void SetUpWebContext(WebKitWebContext* context);
// Every web context with a live view (the shared one and the game tabs' own).
std::vector<WebKitWebContext*> LiveWebContexts();

// Sessions (webkit_session.cpp): the shared context's jar kept on disk; a new
// context for one session of its own, in memory; filling its jar with a copy
// (`done` runs once it is filled, or could not be); the cookies of a
// context's jar as asked for now, handed to `done` once from the main loop
// (empty for a null context, or when they take longer than the limit; a
// late answer is dropped).
void KeepLoginsOnDisk(WebKitWebContext* context);
WebKitWebContext* NewSessionContext();
void ImportSession(WebKitWebContext* context, const BrowserSession& from, std::function<void()> done);
constexpr guint kSessionReadLimitMs = 3000;
void ReadSession(WebKitWebContext* context, std::function<void(BrowserSession)> done);

// The module's engine for a new control, and what the cache cleaner asks of
// WebKit (webkit_data.cpp).
std::unique_ptr<BrowserEngine> NewWebKitEngine(Browser& control);
void ClearWebKitCaches();
// The warm game view (webkit_warm_view.cpp) is given back at quit; whether one
// is ready, for tests.
void ReleaseWarmView();
bool WarmViewReadyForTests();
// None is made from now on; one made is given back.
void MakeNoWarmView();
// One is wanted soon (a game is to come from another instance).
void PrepareWarmView();

}  // namespace platform::detail
