#include "platform/core/ipc_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace platform::detail::ipc {
namespace {

constexpr size_t kLongestEntry = sizeof("/32767.sock") - 1;

std::string LockPath(const std::string& dir, int32_t slot) {
  return dir + "/" + std::to_string(slot) + ".lock";
}

bool FitsSocketPath(const std::string& dir) {
  return dir.size() + kLongestEntry < sizeof(sockaddr_un{}.sun_path);
}

int RetryFlock(int fd, int op) {
  int rc;
  do rc = flock(fd, op); while (rc != 0 && errno == EINTR);
  return rc;
}

// Takes a slot's lock without waiting. The lock file may be removed by its
// previous holder between our open and our flock; then the lock we got is on
// a file nobody else will look at, so try again with the current file.
UniqueFd TryLockSlot(const std::string& dir, int32_t slot) {
  const std::string path = LockPath(dir, slot);
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return {};
    if (RetryFlock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return {};
    struct stat held{}, current{};
    if (fstat(fd.Get(), &held) != 0) return {};
    if (stat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev &&
        current.st_ino == held.st_ino) {
      return fd;
    }
  }
  return {};
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// "<n>.sock" with n in 1..kMaxSlot written without leading zeros; else 0.
int32_t SlotOfName(const char* name) {
  const char* end = std::strchr(name, '.');
  if (!end || std::strcmp(end, ".sock") != 0) return 0;
  size_t digits = static_cast<size_t>(end - name);
  if (digits == 0 || digits > 5 || name[0] == '0') return 0;
  int32_t slot = 0;
  for (const char* p = name; p != end; ++p) {
    if (*p < '0' || *p > '9') return 0;
    slot = slot * 10 + (*p - '0');
  }
  return slot <= kMaxSlot ? slot : 0;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) Reset(o.Release());
  return *this;
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool EnsurePrivateDir(const std::string& path, uid_t uid) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // O_NOFOLLOW: a symbolic link planted in /tmp must not redirect us.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  struct stat st{};
  if (fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
  if ((st.st_mode & 07077) != 0) return false;  // open to others (or set-id, sticky)
  if ((st.st_mode & 0700) != 0700) {
    // Ours and closed to others, but made under a narrow umask.
    if (fchmod(fd.Get(), 0700) != 0 || fstat(fd.Get(), &st) != 0) return false;
    if ((st.st_mode & 07777) != 0700) return false;
  }
  return true;
}

namespace {

// Creates the missing folders of an absolute path, each private to us.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

void LogPassedOver(const std::string& dir, const std::string& instead) {
  // Once per process: the choice is made again for every lookup.
  static std::atomic<bool> logged{false};
  if (logged.exchange(true)) return;
  std::fprintf(stderr, "corvane: %s is not a private folder of this user; instances meet in %s\n",
               dir.c_str(), instead.empty() ? "no folder (they cannot find each other)" : instead.c_str());
}

}  // namespace

std::string ChooseRuntimeDir(const RuntimePlaces& places) {
  if (!places.xdgRuntime.empty() && places.xdgRuntime[0] == '/') {
    std::string dir = places.xdgRuntime + "/corvane";
    if (FitsSocketPath(dir) && EnsurePrivateDir(dir, places.uid)) return dir;
  }
  // Anyone may create this name first; then it is not ours to use.
  const std::string shared = places.tmpRoot + "/corvane-" + std::to_string(places.uid);
  if (EnsurePrivateDir(shared, places.uid)) return shared;
  std::string own;
  if (!places.cacheFolder.empty() && places.cacheFolder[0] == '/') {
    own = places.cacheFolder + "run";
    if (FitsSocketPath(own)) {
      MakeParents(own);
      if (!EnsurePrivateDir(own, places.uid)) own.clear();
    } else {
      own.clear();
    }
  }
  LogPassedOver(shared, own);
  return own;
}

std::string ChooseRuntimeDir() {
  RuntimePlaces places;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR")) places.xdgRuntime = xdg;
  places.cacheFolder = platform::UserCacheFolder();
  places.uid = getuid();
  return ChooseRuntimeDir(places);
}

std::string SocketPath(const std::string& dir, int32_t slot) {
  return dir + "/" + std::to_string(slot) + ".sock";
}

Registration ClaimSlot(const std::string& dir, int32_t firstSlot) {
  if (!FitsSocketPath(dir)) return {};
  if (firstSlot < 1 || firstSlot > kMaxSlot) firstSlot = 1;
  for (int32_t i = 0; i < kMaxSlot; ++i) {
    const int32_t slot = (firstSlot - 1 + i) % kMaxSlot + 1;
    UniqueFd lock = TryLockSlot(dir, slot);
    if (!lock) {
      if (errno == EWOULDBLOCK || errno == EINTR) continue;
      return {};  // the directory itself is unusable
    }
    // We hold the slot: whatever socket file is there belongs to a dead owner.
    const std::string path = SocketPath(dir, slot);
    unlink(path.c_str());
    sockaddr_un addr{};
    MakeAddress(path, addr);
    UniqueFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) return {};
    if (bind(sock.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
      if (errno == EADDRINUSE) continue;  // something we could not remove; try the next slot
      return {};
    }
    chmod(path.c_str(), 0600);
    if (listen(sock.Get(), 64) != 0) {
      unlink(path.c_str());
      return {};
    }
    return Registration{slot, std::move(lock), std::move(sock)};
  }
  return {};
}

void ReleaseSlot(const std::string& dir, Registration& reg) {
  if (reg.slot == 0) return;
  unlink(SocketPath(dir, reg.slot).c_str());
  reg.listener.Reset();
  // Removed while still held: a process waiting to lock the old file notices
  // it is gone (see TryLockSlot).
  unlink(LockPath(dir, reg.slot).c_str());
  reg.lock.Reset();
  reg.slot = 0;
}

std::vector<int32_t> ListSlots(const std::string& dir) {
  std::vector<int32_t> slots;
  DIR* d = opendir(dir.c_str());
  if (!d) return slots;
  while (dirent* e = readdir(d)) {
    if (int32_t slot = SlotOfName(e->d_name)) slots.push_back(slot);
  }
  closedir(d);
  std::sort(slots.begin(), slots.end());
  return slots;
}

bool RemoveIfStale(const std::string& dir, int32_t slot) {
  UniqueFd lock = TryLockSlot(dir, slot);
  if (!lock) return false;
  const bool removed = unlink(SocketPath(dir, slot).c_str()) == 0;
  unlink(LockPath(dir, slot).c_str());
  return removed;
}

}  // namespace platform::detail::ipc
