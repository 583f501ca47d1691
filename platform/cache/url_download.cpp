// Downloading an address into the URL cache (worker threads), through the
// HTTP helper process (platform/http/helper_client.h).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/browser_cache.h"
#include "platform/http/helper_client.h"

namespace platform::cache {

namespace {

// What a download may take at most: the cache holds page resources such as
// site icons, not downloads of any size.
constexpr size_t kMaxBytes = 16 * 1024 * 1024;
constexpr int32_t kDownloadFailure = static_cast<int32_t>(0x800C0008);

}  // namespace

// Registers the transfer's wake-up descriptor with its cancel object, so
// that Cancel can end the wait at once.
struct DownloadCancelAccess {
  static bool Register(DownloadCancel& c, int* wakeFd) {
    std::lock_guard<std::mutex> lock(c.mutex_);
    if (c.cancelled_) return false;
    c.transfer_ = wakeFd;
    return true;
  }
  static void Unregister(DownloadCancel& c) {
    std::lock_guard<std::mutex> lock(c.mutex_);
    c.transfer_ = nullptr;
  }
};

void DownloadCancel::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  if (transfer_) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = write(*static_cast<int*>(transfer_), &wake, 1);
  }
}

bool DownloadCancel::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

int32_t DownloadToCache(const std::string& url, std::string& localFile) {
  return DownloadToCache(url, localFile, nullptr);
}

int32_t DownloadToCache(const std::string& url, std::string& localFile, DownloadCancel* cancel) {
  localFile.clear();
  if (cancel && cancel->Cancelled()) return kDownloadFailure;
  int wake[2] = {-1, -1};
  if (cancel) {
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return kDownloadFailure;
    if (!DownloadCancelAccess::Register(*cancel, &wake[1])) {
      close(wake[0]);
      close(wake[1]);
      return kDownloadFailure;
    }
  }
  http::Limits limits;
  limits.totalTimeoutSeconds = 0;  // a slow but moving download may go on
  limits.maxBodyBytes = kMaxBytes;
  http::detail::HelperReply reply;
  bool ok = true;
  try {
    reply = http::detail::RunGet(url, limits, wake[0]);
  } catch (const http::HttpError&) {
    ok = false;
  }
  if (cancel) {
    DownloadCancelAccess::Unregister(*cancel);
    close(wake[0]);
    close(wake[1]);
  }
  if (!ok) return kDownloadFailure;
  if (reply.status >= 400) return static_cast<int32_t>(reply.status);
  if (!StoreEntry(url, reply.body)) return kDownloadFailure;
  std::string file;
  if (GetCacheFileName(url, file) != 0) return kDownloadFailure;
  localFile = file;
  return 0;
}

}  // namespace platform::cache
