/*
 * Keeps this process's page-mute state in memory, mirrored from one per-user file, and tells
 * listeners when it changes. WriteMuted replaces the file and applies the new value at once,
 * Applied reads the file lazily on first use, and Follow rereads it after the watch reports a
 * change. Apply alone updates the shared State and calls the listeners, and only for a first value
 * or a change. Under the GTK backend the first write or first Applied starts a single watch on the
 * file once its folder exists.
 */
#include "platform/page_mute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The state folder without its trailing slash.
std::string StateFolder() {
  // UserStateFolder ends in '/', so one pop removes it; an empty result stays empty.
  std::string folder = UserStateFolder();
  if (!folder.empty()) folder.pop_back();
  return folder;
}

// mkdir -p, private to the user for the folders it creates.
int MakeFolders(const std::string& path) {
  // i runs up to path.size() inclusive so every prefix ending before a '/' is made, then the whole
  // path: "/a/b" makes "/a", then "/a/b". Folders that already exist are passed over.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
  }
  struct stat st {};
  // A prefix that exists as a plain file also gives EEXIST, so the final stat checks that the path
  // really is a folder.
  if (::stat(path.c_str(), &st) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

struct State {
  bool known = false;
  bool muted = false;
  bool watching = false;
  std::vector<std::function<void(bool)>> listeners;
};

State& TheState() {
  static State state;
  return state;
}

void Apply(bool muted) {
  State& s = TheState();
  // The first Apply counts as a change even for false, so listeners always hear the initial state.
  const bool changed = !s.known || s.muted != muted;
  s.known = true;
  s.muted = muted;
  if (!changed) return;
  for (auto& listener : s.listeners) listener(muted);
}

void EnsureWatch() {
  State& s = TheState();
  // watching is set only after the folder exists, so a failed attempt is tried again on the next
  // call.
  if (s.watching || CurrentBackend() != BackendKind::Gtk) return;
  const std::string folder = StateFolder();
  if (folder.empty() || MakeFolders(folder) != 0) return;
  s.watching = true;
  detail::WatchPageMuteFile(pagemute::StateFile());
}

}  // namespace

namespace pagemute {

std::string StateFile() {
  const std::string folder = StateFolder();
  return folder.empty() ? std::string() : folder + "/game-muted";
}

bool ReadMuted() {
  const std::string path = StateFile();
  if (path.empty()) return false;
  // Only the first byte is read: anything but '1', or an empty file, reads as unmuted.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char c = 0;
  const ssize_t n = ::read(fd, &c, 1);
  ::close(fd);
  return n == 1 && c == '1';
}

int WriteMuted(bool muted) {
  const std::string folder = StateFolder();
  if (folder.empty()) return -ENOENT;
  if (int error = MakeFolders(folder)) return error;
  std::string temp = folder + "/.game-muted.XXXXXX";
  // mkostemp fills in the XXXXXX of temp in place; the temporary sits in the same folder, so the
  // rename replaces the old file in one step.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -errno;
  const char text[2] = {muted ? '1' : '0', '\n'};
  int error = 0;
  // A short write that leaves errno at 0 is reported as -EIO.
  if (::write(fd, text, sizeof text) != static_cast<ssize_t>(sizeof text)) error = errno ? -errno : -EIO;
  if (::close(fd) != 0 && error == 0) error = -errno;
  if (error == 0 && ::rename(temp.c_str(), StateFile().c_str()) != 0) error = -errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  EnsureWatch();
  // Applied here at once; when the watch later calls Follow it reads the same value and Apply does
  // nothing.
  Apply(muted);
  return 0;
}

bool Applied() {
  if (!TheState().known) {
    EnsureWatch();
    Apply(ReadMuted());
  }
  return TheState().muted;
}

void Follow() { Apply(ReadMuted()); }

}  // namespace pagemute

namespace detail {

void AddPageMuteListener(std::function<void(bool)> listener) {
  TheState().listeners.push_back(std::move(listener));
}

}  // namespace detail

}  // namespace platform
