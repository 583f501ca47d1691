// Which views live, and which of them share a web process; every live view
// follows the client's mute.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/page_mute.h"
#include "platform/gtk/webkit_context.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

namespace {

WebProcessSharing gSharing = WebProcessSharing::PerControl;

// Live views, oldest first, with their controls' process groups: a new view
// is made related to one of its group (or, with one process for all, to any),
// so WebKit gives it that view's web process. Views made related to another
// (that way, or as a page's new window) are of its family: only a family's
// views share web processes.
struct LiveView {
  WebKitWebView* view;
  std::string group;
  uint64_t family = 0;
  bool started = false;  // a page of it has started loading: its web process runs
  friend bool operator==(const LiveView& a, const LiveView& b) { return a.view == b.view; }
};
std::deque<LiveView>& LiveViews() {
  static std::deque<LiveView> views;
  return views;
}

}  // namespace

void AddLiveView(WebKitWebView* view, const std::string& group, uint64_t family) {
  LiveViews().push_back({view, group, family});
}

void RemoveLiveView(WebKitWebView* view) { std::erase(LiveViews(), LiveView{view, {}}); }

void NoteViewStarted(WebKitWebView* view) {
  for (LiveView& live : LiveViews())
    if (live.view == view) live.started = true;
}

// The family of a live view; any other (or none) starts a new one.
uint64_t FamilyOf(WebKitWebView* view) {
  for (const LiveView& live : LiveViews())
    if (live.view == view) return live.family;
  static uint64_t last = 0;
  return ++last;
}

bool FamilyAlive(uint64_t family) {
  return std::any_of(LiveViews().begin(), LiveViews().end(), [&](const LiveView& l) { return l.family == family; });
}

WebKitWebView* ViewToShareWith(const std::string& group) {
  // Only views of the shared session: a related view takes its web context.
  // And only views whose process runs: WebKit gives a view made related to
  // one whose process is still starting a process of its own, which at
  // times never loaded the view's page; a view of its own process loads.
  for (const LiveView& live : LiveViews()) {
    if (!SharedWebContextOf(live.view) || !live.started) continue;
    if (gSharing == WebProcessSharing::OneForAll || (!group.empty() && live.group == group)) return live.view;
  }
  return nullptr;
}

// A view inherits nothing of the mute state, so each one is set at creation
// (CreateView) and every live one when the state changes.
void FollowPageMute() {
  static const bool listening = [] {
    detail::AddPageMuteListener([](bool muted) {
      for (const LiveView& live : LiveViews()) webkit_web_view_set_is_muted(live.view, muted);
    });
    return true;
  }();
  (void)listening;
}

void SetWebProcessSharing(WebProcessSharing sharing) { gSharing = sharing; }

std::vector<WebKitWebContext*> LiveWebContexts() {
  std::vector<WebKitWebContext*> contexts;
  for (const LiveView& live : LiveViews()) {
    WebKitWebContext* context = webkit_web_view_get_context(live.view);
    if (std::find(contexts.begin(), contexts.end(), context) == contexts.end()) contexts.push_back(context);
  }
  return contexts;
}

}  // namespace platform::detail
