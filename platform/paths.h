#pragma once
// Per-user folders of the program.
#include <string>

namespace platform {

// The per-user cache folder: $XDG_CACHE_HOME/corvane/, else
// $HOME/.cache/corvane/, with a trailing slash. Empty when neither variable
// names an absolute folder. The folder is not created here.
std::string UserCacheFolder();

}  // namespace platform
