#pragma once
// Every benchmark in the binary shares one headless platform with a clock
// that only the benchmark moves.
#include "platform/platform.h"

inline void EnsurePlatform() {
  static bool ready = [] {
    platform::InitOptions options;
    options.backend = "headless";
    options.manualClock = true;
    options.registerInstance = false;
    return platform::Initialize(options);
  }();
  (void)ready;
}
