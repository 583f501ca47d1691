/*
 * Builds the per-user folder paths from XDG variables with a HOME fallback, and locates files
 * shipped beside the executable.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/shell.h"

namespace platform {

namespace {

// An environment variable that names an absolute path (the XDG rules ignore
// relative ones), without trailing slashes; empty otherwise.
std::string AbsoluteDirFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  std::string dir(value);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir == "/" ? std::string() : dir;
}

// $<variable>/corvane/, else $HOME/<fallback>/corvane/.
std::string UserFolder(const char* variable, const char* fallback) {
  std::string base = AbsoluteDirFromEnv(variable);
  if (base.empty()) {
    const std::string home = AbsoluteDirFromEnv("HOME");
    if (home.empty()) return {};
    // The fallback begins with '/', so HOME=/home/u gives /home/u/.local/state/corvane/.
    base = home + fallback;
  }
  return base + "/corvane/";
}

}  // namespace

std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", "/.cache"); }

std::string UserStateFolder() { return UserFolder("XDG_STATE_HOME", "/.local/state"); }

std::string ProgramFile(const char* name, const char* variable) {
  // A non-empty variable wins without any check that the file exists.
  if (const char* env = std::getenv(variable); env && *env) return env;
  std::string dir = ExecutablePath();
  if (dir.empty()) return name;
  // Keeps the executable's folder with its trailing slash.
  dir.erase(dir.rfind('/') + 1);
  std::string beside = dir + name;
#ifdef CORVANE_BUILD_TREE
  const std::string tree = CORVANE_BUILD_TREE "/";
  // The build-tree copy is used only when nothing is beside the executable and the executable lies
  // under the tree.
  if (access(beside.c_str(), F_OK) != 0 && dir.rfind(tree, 0) == 0) return tree + name;
#endif
  return beside;
}

}  // namespace platform
