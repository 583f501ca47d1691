#pragma once
// The browser cache: one per-user folder holding WebKit's disk cache and the
// client's URL cache (an address -> local file store that the tab icons read
// and fill and the cache cleaner empties). Files are only ever written or
// deleted inside the URL cache's folder.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cache {

// Entry kinds (flags).
namespace kind {
constexpr uint32_t Normal = 0x00000001;
constexpr uint32_t Sticky = 0x00000004;
constexpr uint32_t Cookie = 0x00100000;   // never stored by us; kept for callers that filter
constexpr uint32_t History = 0x00200000;  // never stored by us; kept for callers that filter
}  // namespace kind

// Error codes of the lookups (0 is success).
namespace err {
constexpr uint32_t FileNotFound = 2;   // no entry for the address
constexpr uint32_t NoCacheFolder = 3;  // no per-user cache folder
}  // namespace err

// The per-user browser cache folder with a trailing slash (what the cache
// cleaner empties); empty when the user has none.
std::string CacheFolder();
// WebKit's disk cache and the URL cache, inside it (trailing slash).
std::string WebKitCacheFolder();
std::string UrlCacheFolder();

struct Entry {
  std::string url;        // the source address
  std::string localFile;  // full path of the cached file
  uint32_t kind = kind::Normal;
  uint64_t size = 0;
};

// The local file of an address's entry. 0 and `localFile` set when found;
// otherwise an err:: code and `localFile` unchanged.
uint32_t GetCacheFileName(const std::string& url, std::string& localFile);

// Downloads an address into the cache (blocking: worker threads). Returns 0
// and the local file on success; otherwise a non-zero status (an HTTP status
// or a transport error) and `localFile` empty. A failed download leaves no
// entry behind.
int32_t DownloadToCache(const std::string& url, std::string& localFile);

// Lets another thread abandon a download in progress at once (a server that
// never answers must not hold up the end of the program). Once cancelled,
// every download given this object fails at once.
class DownloadCancel {
 public:
  void Cancel();
  bool Cancelled() const;

 private:
  friend struct DownloadCancelAccess;
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  void* transfer_ = nullptr;  // the transfer in progress, woken by Cancel
};
int32_t DownloadToCache(const std::string& url, std::string& localFile, DownloadCancel* cancel);

// Stores bytes as an address's entry (used by the download and by tests).
bool StoreEntry(const std::string& url, const std::string& bytes, uint32_t entryKind = kind::Normal);

// Every entry, in no particular order.
std::vector<Entry> Entries();

// Removes an address's entry and its file. False when there is none.
bool DeleteEntry(const std::string& url);

// ---- Emptying the cache folder (the cache cleaner). Nothing here follows a
// symbolic link inside the folder: a link is listed and deleted as a link,
// its target never touched.

// One entry of a folder search.
struct FolderItem {
  std::string name;
  bool directory = false;  // a real folder, never a link to one
};

// The entries of one folder whose names match a pattern ('*' any run, '?' any
// one character, letter case ignored; "*.*" matches every name, with a dot or
// without), "." and ".." included, in the order the file system gives them.
class FolderSearch {
 public:
  FolderSearch(const std::string& folder, const std::string& pattern);
  // Sub-folder `name` of an open search, opened through it; a link there is
  // not opened.
  FolderSearch(const FolderSearch& parent, const std::string& name, const std::string& pattern);
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  bool IsOpen() const;
  // The next matching entry; false at the end.
  bool Next(FolderItem& out);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Deletes files of the cache folder one at a time. Only a path inside
// CacheFolder() is deleted, every folder on its way opened without following
// links, so a folder swapped for a link meanwhile is not followed either;
// folders themselves are never deleted.
class CacheFileDeleter {
 public:
  CacheFileDeleter();
  ~CacheFileDeleter();
  CacheFileDeleter(const CacheFileDeleter&) = delete;
  CacheFileDeleter& operator=(const CacheFileDeleter&) = delete;

  // False when the path is not a file or link inside the cache folder or
  // cannot be deleted.
  bool Delete(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Tells the browser engine to drop its memory cache and its disk-cache index,
// so no page is served from files the cleaner removed. Nothing on the
// headless backend but a count (EngineCacheClears) for tests.
void ClearEngineCaches();
uint64_t EngineCacheClears();

}  // namespace platform::cache
