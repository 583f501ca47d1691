#include "platform/paths.h"

#include <cstdlib>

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

}  // namespace

std::string UserCacheFolder() {
  std::string base = AbsoluteDirFromEnv("XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = AbsoluteDirFromEnv("HOME");
    if (home.empty()) return {};
    base = home + "/.cache";
  }
  return base + "/corvane/";
}

}  // namespace platform
