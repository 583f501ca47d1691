// Start-up: from starting a headless client to its main window being found by
// another instance (process start, platform, registry, skin decode, window).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_platform.h"

// Passed to posix_spawn so the child inherits XDG_RUNTIME_DIR and CORVANE_PLATFORM as set below.
extern char** environ;

namespace {

#ifndef CORVANE_BENCH_BINARY
// With no binary path configured, the spawn fails and the benchmark stops with an error.
#define CORVANE_BENCH_BINARY ""
#endif

void BM_StartToFindableMainWindow(benchmark::State& state) {
  EnsurePlatform();
  char tmpl[] = "/tmp/corvane-bench-XXXXXX";
  // A fresh runtime directory shared by every spawned child and removed after the last iteration.
  const std::string runtime = mkdtemp(tmpl);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("CORVANE_PLATFORM", "headless", 1);
  for (auto _ : state) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(CORVANE_BENCH_BINARY), nullptr};
    if (posix_spawn(&pid, CORVANE_BENCH_BINARY, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the client");
      break;
    }
    platform::Hwnd found = 0;
    // Up to 5000 tries with about 1 ms between them, roughly five seconds; the search time is part
    // of the measurement.
    for (int i = 0; i < 5000 && !found; ++i) {
      found = platform::FindWindow("TFFrmMain", "Corvane微端");
      if (!found) poll(nullptr, 0, 1);
    }
    // Stopping and reaping the child are left out of the timing. Waiting for the child keeps it
    // from overlapping the next iteration's search.
    state.PauseTiming();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!found) state.SkipWithError("the main window never appeared");
    state.ResumeTiming();
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing.
  std::filesystem::remove_all(runtime, ec);
}
// Real time is used because the work happens in the child process, not in this thread.
BENCHMARK(BM_StartToFindableMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
