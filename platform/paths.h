#pragma once
// Per-user folders of the program.
#include <string>

namespace platform {

// The per-user cache folder: $XDG_CACHE_HOME/corvane/, else
// $HOME/.cache/corvane/, with a trailing slash. Empty when neither variable
// names an absolute folder. The folder is not created here.
std::string UserCacheFolder();

// The per-user state folder: $XDG_STATE_HOME/corvane/, else
// $HOME/.local/state/corvane/, with a trailing slash; empty and not created
// under the same rules.
std::string UserStateFolder();

// A file or folder the program ships beside its executable (a helper
// program, a module, the web-process extensions): the one `variable` names when set; else `name` beside the
// executable; a program run from elsewhere in the build tree (tests,
// benchmarks) with nothing of that name beside it gets the build's own.
std::string ProgramFile(const char* name, const char* variable);

}  // namespace platform
