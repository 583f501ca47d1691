#pragma once
// Tab icons: a site's icon is its root's "/favicon.ico" in the browser cache.
// A tab looks it up at the start of every top-level navigation; when it is
// missing the address is queued for the icon thread, which downloads it into
// the cache for the next visit. The thread and the user-interface thread
// share only the queue, under its lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TStdEmBrowser;

// The scheme and host ("http://host:port") of an address, or the host alone.
// Backslashes count as slashes.
std::string GetSiteRoot(const std::string& address, bool WithScheme);
// Tries the site root's icon, then "http://www.<parent>/favicon.ico" and
// "http://<parent>/favicon.ico" for the host's parent domain; both results
// are empty when none of them is cached.
void FindCachedSiteIcon(const std::string& address, std::string& iconAddress, std::string& localFile);

// One queued request.
struct TstdIcon {
  std::string Url;
  int32_t TabIndex = 0;
  TStdEmBrowser* Tab = nullptr;  // carried along; the thread never touches it
};

// The queue and the icon thread. The thread sleeps until an entry arrives,
// lets the tab's own page load first (kStartDelay: the icon is for the next
// visit, and starting a download helper competes with the page for the
// processor), then downloads the entries' site icons one at a time in queue
// order, 10 ms apart, and is stopped and joined when this goes; a download
// in progress is abandoned then, so a server that never answers does not
// hold up the exit.
class IconFetcher {
 public:
  static constexpr std::chrono::milliseconds kStartDelay{1000};

  IconFetcher();
  ~IconFetcher();
  IconFetcher(const IconFetcher&) = delete;
  IconFetcher& operator=(const IconFetcher&) = delete;

  void Add(const TstdIcon& entry);
  size_t Count() const;

  // ---- for tests and benchmarks
  std::vector<TstdIcon> Pending() const;
  // Entries taken from the queue so far (downloaded or failed).
  uint64_t Fetched() const;
  // The thread waits for an entry, with nothing queued and no deadline.
  bool Asleep() const;
  // Waits until the thread is asleep with an empty queue; false after `bound`.
  bool WaitUntilAsleep(std::chrono::milliseconds bound) const;

 private:
  struct Shared;
  void IconFetchThread();

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
