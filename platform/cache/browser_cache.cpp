// The URL cache: each entry is a data file "<key>.<ext>" and a record file
// "<key>.url" (the address, the kind and the extension) in the URL cache
// folder, the key being a hash of the address. Both are written to a
// temporary name and renamed into place, so a reader on another thread sees
// a whole entry or none. An entry counts only while both files exist: the
// cache cleaner deletes files one by one and may stop half way.
#include "platform/browser_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace platform::cache {

namespace {

constexpr const char* kRecordMagic = "corvane-urlcache 1";

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string KeyOf(const std::string& url) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a(url)));
  return buf;
}

// The extension of the address's last path segment, letters and digits only,
// so a data file's name is always a plain name inside the folder.
std::string ExtensionOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  const auto lastSlash = path.rfind('/');
  const std::string name = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size() || name.size() - dot - 1 > 8) return "bin";
  std::string ext;
  for (char c : name.substr(dot + 1)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return "bin";
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The cache cleaner keeps these kinds of files; an entry must be removable.
  if (ext == "txt" || ext == "dat" || ext == "ini" || ext == "url" || ext == "tmp") return "bin";
  return ext;
}

bool ValidUrl(const std::string& url) {
  return !url.empty() && url.find_first_of("\r\n") == std::string::npos;
}

bool MakeDirs(const std::string& dir) {
  std::string partial;
  std::stringstream ss(dir);
  std::string part;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) {
      if (partial.empty()) partial = "/";
      continue;
    }
    partial += (partial.empty() || partial.back() == '/' ? "" : "/") + part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Record {
  std::string url;
  uint32_t kind = kind::Normal;
  std::string ext;
};

bool ReadRecord(const std::string& path, Record& out) {
  std::ifstream in(path);
  std::string magic, kindText;
  if (!std::getline(in, magic) || magic != kRecordMagic) return false;
  if (!std::getline(in, out.url) || !std::getline(in, kindText) || !std::getline(in, out.ext)) return false;
  try {
    out.kind = static_cast<uint32_t>(std::stoul(kindText));
  } catch (...) {
    return false;
  }
  // A record names only a plain file in its own folder.
  for (char c : out.ext)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  return !out.ext.empty() && ValidUrl(out.url);
}

bool IsRegularFile(const std::string& path, uint64_t* size = nullptr) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Writes a file under a temporary name beside it and renames it into place.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string tmp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Deletes a plain file directly inside the URL cache folder; anything else
// (another folder, a path with separators) is refused.
bool RemoveInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return false;
  return ::unlink((folder + name).c_str()) == 0;
}

}  // namespace

std::string CacheFolder() { return UserCacheFolder(); }

std::string WebKitCacheFolder() {
  const std::string base = CacheFolder();
  return base.empty() ? std::string() : base + "webkit/";
}

std::string UrlCacheFolder() {
  const std::string base = CacheFolder();
  return base.empty() ? std::string() : base + "urlcache/";
}

uint32_t GetCacheFileName(const std::string& url, std::string& localFile) {
  const std::string folder = UrlCacheFolder();
  if (folder.empty()) return err::NoCacheFolder;
  if (!ValidUrl(url)) return err::FileNotFound;
  const std::string key = KeyOf(url);
  Record record;
  if (!ReadRecord(folder + key + ".url", record) || record.url != url) return err::FileNotFound;
  const std::string data = folder + key + "." + record.ext;
  if (!IsRegularFile(data)) return err::FileNotFound;
  localFile = data;
  return 0;
}

bool StoreEntry(const std::string& url, const std::string& bytes, uint32_t entryKind) {
  const std::string folder = UrlCacheFolder();
  if (folder.empty() || !ValidUrl(url) || !MakeDirs(folder)) return false;
  const std::string key = KeyOf(url);
  const std::string ext = ExtensionOf(url);
  // Another address with the same key, or this one stored under another
  // extension before, gives way.
  Record old;
  if (ReadRecord(folder + key + ".url", old) && old.ext != ext) RemoveInFolder(folder, key + "." + old.ext);
  if (!WriteAtomically(folder + key + "." + ext, bytes)) return false;
  std::ostringstream record;
  record << kRecordMagic << '\n' << url << '\n' << entryKind << '\n' << ext << '\n';
  return WriteAtomically(folder + key + ".url", record.str());
}

std::vector<Entry> Entries() {
  std::vector<Entry> out;
  const std::string folder = UrlCacheFolder();
  if (folder.empty()) return out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.size() != 16 + 4 || name.compare(16, 4, ".url") != 0) continue;
    Record record;
    if (!ReadRecord(folder + name, record) || KeyOf(record.url) != name.substr(0, 16)) continue;
    Entry e;
    e.url = record.url;
    e.kind = record.kind;
    e.localFile = folder + name.substr(0, 16) + "." + record.ext;
    if (!IsRegularFile(e.localFile, &e.size)) continue;
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  return out;
}

bool DeleteEntry(const std::string& url) {
  const std::string folder = UrlCacheFolder();
  if (folder.empty() || !ValidUrl(url)) return false;
  const std::string key = KeyOf(url);
  Record record;
  if (!ReadRecord(folder + key + ".url", record) || record.url != url) return false;
  RemoveInFolder(folder, key + "." + record.ext);
  return RemoveInFolder(folder, key + ".url");
}

}  // namespace platform::cache
