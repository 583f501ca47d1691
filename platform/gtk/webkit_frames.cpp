// Which frame and which document a navigation or the player's input comes
// from. WebKit tells it exactly, but not when a navigation is first decided:
// ours are the top page's at once; any other is announced when WebKit names
// its frame. Frames' documents are known by the reports of our web-process
// extension.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/webkit_engine.h"

namespace platform::detail {

// Addresses compare equal when they differ only by the slash WebKit adds
// after a bare host.
bool SameAddress(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.size() + 1 == b.size() && b.back() == '/' && b.compare(0, a.size(), a) == 0) return true;
  if (b.size() + 1 == a.size() && a.back() == '/' && a.compare(0, b.size(), b) == 0) return true;
  return false;
}

BrowserObject WebKitEngine::FrameObject(uint64_t frameId) {
  auto it = frameObjects_.find(frameId);
  if (it != frameObjects_.end()) return it->second;
  const BrowserObject f = Browser::NewFrameObject();
  frameObjects_[frameId] = f;
  return f;
}

BrowserObject WebKitEngine::ArrivingFrame(const std::string& url) {
  for (auto& [u, object] : arriving_)
    if (SameAddress(u, url)) return object;
  arriving_.push_back({url, Browser::NewFrameObject()});
  if (arriving_.size() > kRemembered) arriving_.pop_front();
  return arriving_.back().second;
}

std::optional<NavigationSource> WebKitEngine::TakePending(const std::string& url) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (SameAddress(it->url, url)) {
      const NavigationSource source = it->source;
      pending_.erase(it);
      return source;
    }
  }
  return std::nullopt;
}

bool WebKitEngine::BeforeNavigate(BrowserObject who, const std::string& url, NavigationSource source) {
  if (!control_.OnBeforeNavigate2) return true;
  NavigationArgs args;
  args.url = url;
  args.source = source;
  bool cancel = false;
  Alive alive = alive_;
  control_.OnBeforeNavigate2(who, args, cancel);
  return !alive.expired() && !cancel;
}

bool WebKitEngine::AnnounceTop(const std::string& url, NavigationSource source) {
  if (!announced_.empty() && SameAddress(announced_, url)) return true;
  announced_ = url;
  Alive alive = alive_;
  const bool go = BeforeNavigate(control_.Application(), url, source);
  if (!go && !alive.expired()) announced_.clear();
  return go;
}

void WebKitEngine::FrameReported(const std::string& key, FrameReport report) {
  frameKeys_[key] = report;
  frameKeyOrder_.push_back(key);
  if (frameKeyOrder_.size() > kRemembered) {
    frameKeys_.erase(frameKeyOrder_.front());
    frameKeyOrder_.pop_front();
  }
  if (report.main) {
    // A new top-level document: the documents that had the player's input
    // went with the old one.
    topOrigin_ = report.origin;
    otherSiteInput_ = false;
    return;
  }
  // A frame's new document: it keeps the object its navigation was
  // announced with.
  BrowserObject object;
  for (auto it = arriving_.begin(); it != arriving_.end(); ++it) {
    if (SameAddress(it->first, report.uri)) {
      object = it->second;
      arriving_.erase(it);
      break;
    }
  }
  if (frameObjects_.size() > kRemembered) frameObjects_.clear();
  if (object) frameObjects_[report.id] = object;
  else object = FrameObject(report.id);
  std::string uri = report.uri;
  if (control_.OnNavigateComplete2) control_.OnNavigateComplete2(object, uri);
}

bool WebKitEngine::OfTopOrigin(const FrameReport& frame) const {
  if (frame.main) return true;
  return !topOrigin_.empty() && topOrigin_ != "null" && frame.origin == topOrigin_;
}

NavigationSource WebKitEngine::PageNavigationSource() const {
  return otherSiteInput_ ? NavigationSource::OtherSite : NavigationSource::Page;
}

}  // namespace platform::detail
