#pragma once
// Start-up timestamps for the start-up benchmark (bench/login_bench.py): with
// CORVANE_TRACE_STARTUP set, each step prints a line
//   corvane-startup <pid> <CLOCK_MONOTONIC in ms> <step>
// on stderr, so the benchmark can place it against its own clock.
namespace platform {

void TraceStartup(const char* step);

}  // namespace platform
