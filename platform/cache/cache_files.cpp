// Walking and emptying the cache folder without ever leaving it: folders are
// opened relative to their parent's descriptor with O_NOFOLLOW, so neither a
// link found inside nor a folder swapped for a link later leads outside.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/ascii.h"
#include "platform/browser_cache.h"

namespace platform::cache {

namespace {


// '*' any run, '?' one character, letter case ignored.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || ascii::Lower(pattern[p]) == ascii::Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  return WildcardMatch(pattern, name);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

// ---------------------------------------------------------------- FolderSearch

struct FolderSearch::Impl {
  DIR* dir = nullptr;
  std::string pattern;

  Impl(int fd, std::string p) : pattern(std::move(p)) {
    if (fd < 0) return;
    dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
  }
  ~Impl() {
    if (dir) ::closedir(dir);
  }
};

FolderSearch::FolderSearch(const std::string& folder, const std::string& pattern)
    : impl_(std::make_unique<Impl>(folder.empty() ? -1 : ::open(folder.c_str(), kDirFlags), pattern)) {}

FolderSearch::FolderSearch(const FolderSearch& parent, const std::string& name, const std::string& pattern) {
  int fd = -1;
  if (parent.IsOpen() && !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
    fd = ::openat(::dirfd(parent.impl_->dir), name.c_str(), kDirFlags | O_NOFOLLOW);
  impl_ = std::make_unique<Impl>(fd, pattern);
}

FolderSearch::~FolderSearch() = default;

bool FolderSearch::IsOpen() const { return impl_ && impl_->dir; }

bool FolderSearch::Next(FolderItem& out) {
  if (!IsOpen()) return false;
  while (dirent* d = ::readdir(impl_->dir)) {
    std::string name = d->d_name;
    if (!NameMatches(impl_->pattern, name)) continue;
    bool directory = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN) {
      struct stat st{};
      directory = ::fstatat(::dirfd(impl_->dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    out.name = std::move(name);
    out.directory = directory;
    return true;
  }
  return false;
}

void FolderSearch::Close() { impl_.reset(); }

// ---------------------------------------------------------------- CacheFileDeleter

struct CacheFileDeleter::Impl {
  std::string root = CacheFolder();
  int rootFd = root.empty() ? -1 : ::open(root.c_str(), kDirFlags);
  // The folder of the last deletion, kept open: the cleaner deletes a
  // folder's files one after another.
  std::string lastFolder;
  int lastFd = -1;

  ~Impl() {
    if (lastFd >= 0) ::close(lastFd);
    if (rootFd >= 0) ::close(rootFd);
  }

  // The descriptor of folder `rel` (inside the root, "" the root itself);
  // -1 when any step is not a real folder.
  int OpenFolder(const std::string& rel) {
    if (rel.empty()) return rootFd;
    if (lastFd >= 0 && rel == lastFolder) return lastFd;
    if (lastFd >= 0) ::close(lastFd);
    lastFd = -1;
    lastFolder.clear();
    int fd = ::dup(rootFd);
    if (fd < 0) return -1;
    size_t start = 0;
    while (start <= rel.size()) {
      const size_t slash = rel.find('/', start);
      const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      const int next = ::openat(fd, part.c_str(), kDirFlags | O_NOFOLLOW);
      ::close(fd);
      if (next < 0) return -1;
      fd = next;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    lastFd = fd;
    lastFolder = rel;
    return fd;
  }
};

CacheFileDeleter::CacheFileDeleter() : impl_(std::make_unique<Impl>()) {}
CacheFileDeleter::~CacheFileDeleter() = default;

bool CacheFileDeleter::Delete(const std::string& path) {
  Impl& d = *impl_;
  if (d.rootFd < 0 || path.size() <= d.root.size() || path.compare(0, d.root.size(), d.root) != 0) return false;
  const std::string rel = path.substr(d.root.size());
  // Every step a plain name: no empty, "." or ".." parts.
  size_t start = 0;
  for (;;) {
    const size_t slash = rel.find('/', start);
    const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const size_t last = rel.rfind('/');
  const std::string folder = last == std::string::npos ? std::string() : rel.substr(0, last);
  const std::string name = last == std::string::npos ? rel : rel.substr(last + 1);
  const int fd = d.OpenFolder(folder);
  // Without AT_REMOVEDIR a folder is refused; a link goes as a link.
  return fd >= 0 && ::unlinkat(fd, name.c_str(), 0) == 0;
}

}  // namespace platform::cache
