/*
 * Writes one timestamped line per start-up step to stderr, but only while CORVANE_TRACE_STARTUP
 * holds a non-empty value.
 */
#include "platform/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace platform {

void TraceStartup(const char* step) {
  // Read once, at the first call: setting the variable later in the run changes nothing.
  static const bool on = [] {
    const char* env = std::getenv("CORVANE_TRACE_STARTUP");
    return env && *env;
  }();
  if (!on) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "corvane-startup %d %.3f %s\n", static_cast<int>(getpid()), now.tv_sec * 1e3 + now.tv_nsec / 1e6,
               step);
}

}  // namespace platform
