#pragma once
// Small thread services for worker threads.
#include <string>

namespace platform {

// Names the calling thread for debuggers and process listings (at most 15
// bytes are kept).
void SetCurrentThreadName(const std::string& name);

}  // namespace platform
