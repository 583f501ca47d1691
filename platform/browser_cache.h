#pragma once
// The browser cache: one per-user folder holding WebKit's disk cache and the
// client's URL cache (an address -> local file store that the tab icons read
// and fill and the cache cleaner empties). Files are only ever written or
// deleted inside the URL cache's folder.
#include <cstdint>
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

// Stores bytes as an address's entry (used by the download and by tests).
bool StoreEntry(const std::string& url, const std::string& bytes, uint32_t entryKind = kind::Normal);

// Every entry, in no particular order.
std::vector<Entry> Entries();

// Removes an address's entry and its file. False when there is none.
bool DeleteEntry(const std::string& url);

}  // namespace platform::cache
