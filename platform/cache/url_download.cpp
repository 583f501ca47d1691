// Downloading an address into the URL cache with libcurl (worker threads).
#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/browser_cache.h"

namespace platform::cache {

namespace {

// What a download may take at most: the cache holds page resources such as
// site icons, not downloads of any size.
constexpr curl_off_t kMaxBytes = 16 * 1024 * 1024;
constexpr int32_t kDownloadFailure = static_cast<int32_t>(0x800C0008);

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const size_t n = size * count;
  if (body->size() + n > static_cast<size_t>(kMaxBytes)) return 0;  // aborts the transfer
  body->append(data, n);
  return n;
}

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

// Registers the transfer with its cancel object so that Cancel can wake it.
struct DownloadCancelAccess {
  static bool Register(DownloadCancel& c, CURLM* m) {
    std::lock_guard<std::mutex> lock(c.mutex_);
    if (c.cancelled_) return false;
    c.transfer_ = m;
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
  if (transfer_) curl_multi_wakeup(static_cast<CURLM*>(transfer_));
}

bool DownloadCancel::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

namespace {

// The transfer, run so that a cancel wakes it wherever it waits.
CURLcode Perform(CURL* h, DownloadCancel* cancel) {
  if (!cancel) return curl_easy_perform(h);
  std::unique_ptr<CURLM, MultiDeleter> m(curl_multi_init());
  if (!m || curl_multi_add_handle(m.get(), h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (DownloadCancelAccess::Register(*cancel, m.get())) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(m.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        CURLMsg* msg = curl_multi_info_read(m.get(), &left);
        result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
        break;
      }
      if (cancel->Cancelled()) break;
      if (curl_multi_poll(m.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    DownloadCancelAccess::Unregister(*cancel);
  }
  curl_multi_remove_handle(m.get(), h);
  return result;
}

}  // namespace

int32_t DownloadToCache(const std::string& url, std::string& localFile) {
  return DownloadToCache(url, localFile, nullptr);
}

int32_t DownloadToCache(const std::string& url, std::string& localFile, DownloadCancel* cancel) {
  localFile.clear();
  if (cancel && cancel->Cancelled()) return kDownloadFailure;
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return kDownloadFailure;
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return kDownloadFailure;
  std::string body;
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, "Mozilla/5.0");
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h.get(), CURLOPT_MAXFILESIZE_LARGE, kMaxBytes);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  const CURLcode rc = Perform(h.get(), cancel);
  if (rc != CURLE_OK) return kDownloadFailure;
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return static_cast<int32_t>(status);
  if (!StoreEntry(url, body)) return kDownloadFailure;
  std::string file;
  if (GetCacheFileName(url, file) != 0) return kDownloadFailure;
  localFile = file;
  return 0;
}

}  // namespace platform::cache
