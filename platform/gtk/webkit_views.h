#pragma once
// What the files of the WebKit engine share about its views: how a view is
// made (settings, policies, the page side of the bridge), which views live
// and which of them share web processes, the page shown for a lost process,
// the retiring of a closed view, and the warm game view. Internal to the
// WebKit module, as webkit_context.h is.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::detail {

// ---- Settings and policies (webkit_settings.cpp). Each lives until the
// process ends.
// Launcher and login views.
WebKitSettings* SharedSettings();
// Game views: those of a session of their own, and the pages they open.
WebKitSettings* GameSettings();
// A closed view while its page leaves.
WebKitSettings* LeavingSettings();
WebKitWebsitePolicies* SharedWebsitePolicies();
// The view's web context when it is the shared one, else null.
WebKitWebContext* SharedWebContextOf(WebKitWebView* view);

// ---- Live views and their web processes (webkit_live_views.cpp).
// Live views, oldest first, with their controls' process groups: a new view
// is made related to one of its group (or, with one process for all, to any),
// so WebKit gives it that view's web process. Views made related to another
// (that way, or as a page's new window) are of its family: only a family's
// views share web processes.
void AddLiveView(WebKitWebView* view, const std::string& group, uint64_t family);
void RemoveLiveView(WebKitWebView* view);
// A page of the view started loading (its web process runs).
void NoteViewStarted(WebKitWebView* view);
// The family of a live view; any other (or none) starts a new one.
uint64_t FamilyOf(WebKitWebView* view);
bool FamilyAlive(uint64_t family);
// The live view of the shared session a new view of `group` is to share a
// web process with (one whose page has started); null when it gets one of
// its own.
WebKitWebView* ViewToShareWith(const std::string& group);
// A view inherits nothing of the mute state, so each one is set at creation
// and every live one when the state changes.
void FollowPageMute();

// ---- The page side of the bridge (webkit_bridge.cpp).
// A view's content manager: the bridge's script in every frame.
WebKitUserContentManager* NewPageContentManager();

// ---- The client's own pages (webkit_pages.cpp).
// Shown in place of a page whose process is gone.
extern const char* const kProcessGonePage;
// The navigation status a load error stands for.
int32_t StatusOfError(GError* error);

// ---- Closed views (webkit_retire.cpp).
// Leaves a closed view's page (once the current signal has returned), ends
// its web process unless a live view of `family` may share it, and destroys
// the view; the caller's reference goes with it.
void RetireView(WebKitWebView* view, uint64_t family, bool hasDocument);
// Takes the view's hidden key-binding widget out, just before the view is
// destroyed.
void ReleaseKeyBindingWidget(WebKitWebView* view);

// ---- The warm game view (webkit_warm_view.cpp): a game view made ahead,
// with a session of its own and its web process running, that the next game
// tab takes instead of making one at the click.
struct WarmView {
  WebKitWebContext* context;  // the view's, not held separately
  WebKitUserContentManager* content;
  WebKitWebView* view;
};
// The caller holds the view and the content manager it gets.
std::optional<WarmView> TakeWarmView();
// One is wanted again after `delayMs` of quiet.
void WantWarmView(uint32_t delayMs);
// After a page of the launcher, the next warm view waits this long, then for
// the program to be idle: it never competes with the page the player is
// waiting for.
constexpr uint32_t kWarmViewAfterPageMs = 1500;
// Asked for while a game is open (another instance starts, whose game comes
// back as a tab), it waits this long: that instance's start goes first, and
// its player takes longer to log in.
constexpr uint32_t kWarmViewForHandOffMs = 3000;

}  // namespace platform::detail
