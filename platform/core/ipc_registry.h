#pragma once
// The registry of running instances: a private directory holding, per
// process, "<slot>.sock" (its listening socket) and "<slot>.lock" (held with
// flock for the life of the process). The lock, not the socket file, says who
// owns a slot, so two processes reclaiming the same stale slot cannot remove
// each other's socket, and a crashed process frees its slot by dying.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::detail::ipc {

constexpr int32_t kMaxSlot = 32767;

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int Get() const { return fd_; }
  int Release();
  void Reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Makes `path` a directory only `uid` can use: creates it with mode 0700 when
// missing. False (nothing done) when the path is a symbolic link or not a
// directory, belongs to someone else, or is open to others: whatever others
// could have put in such a directory is not to be trusted.
bool EnsurePrivateDir(const std::string& path, uid_t uid);

// The places the registry may live, in order: "<xdgRuntime>/corvane",
// "<tmpRoot>/corvane-<uid>", then "<cacheFolder>run" (our per-user cache
// folder, made as needed). Each must be private to `uid` and short enough for
// socket addresses; a shared one that is not (another user may create it
// first) is passed over, and that is logged.
struct RuntimePlaces {
  std::string xdgRuntime;
  std::string tmpRoot = "/tmp";
  std::string cacheFolder;  // ends with '/'
  uid_t uid = 0;
};
// The first usable place; empty when none is.
std::string ChooseRuntimeDir(const RuntimePlaces& places);
// The same from the environment (XDG_RUNTIME_DIR, /tmp, the cache folder).
std::string ChooseRuntimeDir();

std::string SocketPath(const std::string& dir, int32_t slot);

// A claimed slot: the held lock and the listening socket bound in `dir`.
struct Registration {
  int32_t slot = 0;
  UniqueFd lock;
  UniqueFd listener;
};
// Claims the first free slot, trying `firstSlot` onward (wrapping) so that
// handles of a process that just ended are not soon reused. A leftover socket
// of a dead owner is replaced. slot 0 when every slot is taken or binding fails.
Registration ClaimSlot(const std::string& dir, int32_t firstSlot);
// Gives a slot up: removes its socket and lock file, then releases the lock.
void ReleaseSlot(const std::string& dir, Registration& reg);

// Slots with a socket file in `dir`, ascending.
std::vector<int32_t> ListSlots(const std::string& dir);
// Removes the socket of a slot nobody holds (its process died without
// cleaning up). Leaves a held slot alone. True when something was removed.
bool RemoveIfStale(const std::string& dir, int32_t slot);

}  // namespace platform::detail::ipc
