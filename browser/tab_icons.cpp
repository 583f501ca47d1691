/*
 * Finds site icons in the browser cache and downloads missing ones on a background thread.
 * GetSiteRoot reduces an address to scheme and host, and FindCachedSiteIcon checks three favicon
 * addresses built from it against the cache. IconFetcher's queue is filled by Add and drained by
 * IconFetchThread. All shared state sits behind Shared's mutex, whose condition variable wakes
 * both the thread and WaitUntilAsleep.
 */
#include "browser/tab_icons.h"

#include <algorithm>

#include "platform/browser_cache.h"
#include "platform/threads.h"

std::string GetSiteRoot(const std::string& address, bool WithScheme) {
  std::string s = address;
  std::replace(s.begin(), s.end(), '\\', '/');
  std::string scheme;
  // A "//" within the first seven characters ends a scheme; one further on
  // belongs to the path.
  const size_t p = s.find("//");
  if (p != std::string::npos && p + 1 < 8) {
    scheme = s.substr(0, p + 2);
    s.erase(0, p + 2);
  }
  for (char cut : {'/', '?', '&'}) {
    const size_t at = s.find(cut);
    if (at != std::string::npos) s.resize(at);
  }
  return WithScheme ? scheme + s : s;
}

void FindCachedSiteIcon(const std::string& address, std::string& iconAddress, std::string& localFile) {
  localFile.clear();
  const std::string host = GetSiteRoot(address, false);
  // The parent domain is everything after the first dot: "game.site.org" gives "site.org".
  const size_t dot = host.find('.');
  const std::string parent = dot == std::string::npos ? std::string() : host.substr(dot + 1);
  // The site's own root, then its parent domain with and without "www.",
  // always over plain http.
  const std::string candidates[] = {
      GetSiteRoot(address, true) + "/favicon.ico",
      "http://www." + parent + "/favicon.ico",
      "http://" + parent + "/favicon.ico",
  };
  // The first candidate with a cached file wins, and iconAddress is left set to it.
  for (const std::string& candidate : candidates) {
    iconAddress = candidate;
    platform::cache::GetCacheFileName(iconAddress, localFile);
    if (!localFile.empty()) return;
  }
  iconAddress.clear();
  localFile.clear();
}

// ---------------------------------------------------------------- thread

struct IconFetcher::Shared {
  mutable std::mutex mutex;
  // The queue grew, the thread's state changed or it is told to stop.
  mutable std::condition_variable changed;
  std::deque<TstdIcon> queue;
  bool stopping = false;
  bool asleep = false;
  uint64_t fetched = 0;
  platform::cache::DownloadCancel cancel;
};

// The thread starts at once and reaches shared_ through this, so shared_ must be set first; its
// declaration before thread_ ensures that.
IconFetcher::IconFetcher() : shared_(std::make_shared<Shared>()) {
  thread_ = std::thread([this] { IconFetchThread(); });
}

// stopping is set before the download is cancelled, so when DownloadToCache returns, the thread's
// next wait sees it and ends.
IconFetcher::~IconFetcher() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->cancel.Cancel();
  shared_->changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IconFetcher::Add(const TstdIcon& entry) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(entry);
  }
  shared_->changed.notify_all();
}

size_t IconFetcher::Count() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size();
}

std::vector<TstdIcon> IconFetcher::Pending() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return std::vector<TstdIcon>(shared_->queue.begin(), shared_->queue.end());
}

uint64_t IconFetcher::Fetched() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->fetched;
}

bool IconFetcher::Asleep() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // The queue must be empty too: an entry added just now may not yet have woken the thread.
  return shared_->asleep && shared_->queue.empty();
}

bool IconFetcher::WaitUntilAsleep(std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->changed.wait_for(lock, bound, [&] { return shared_->asleep && shared_->queue.empty(); });
}

void IconFetcher::IconFetchThread() {
  platform::SetCurrentThreadName("corvane-icons");
  Shared& s = *shared_;
  bool batchStarts = true;  // the queue was empty: its first entry is a new tab's
  for (;;) {
    TstdIcon entry;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      if (s.queue.empty() && !s.stopping) {
        s.asleep = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return !s.queue.empty() || s.stopping; });
        s.asleep = false;
        batchStarts = true;
      }
      // Only the first entry after a wake-up waits kStartDelay, and entries already queued behind
      // it skip that delay. wait_for returns true only if stopping became true meanwhile.
      if (batchStarts && s.changed.wait_for(lock, kStartDelay, [&] { return s.stopping; })) return;
      batchStarts = false;
      if (s.stopping) return;
      entry = s.queue.front();
      s.queue.pop_front();
    }
    // Only the site root's icon; whether it came is seen in the cache.
    std::string localFile;
    platform::cache::DownloadToCache(GetSiteRoot(entry.Url, true) + "/favicon.ico", localFile, &s.cancel);
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.fetched;
    s.changed.notify_all();
    if (s.changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return s.stopping; })) return;
  }
}
