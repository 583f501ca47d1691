// The cost of the platform core's hot paths: posting and dispatching
// messages, timers under the driving clock, and window lookup.
#include <benchmark/benchmark.h>

#include "bench_platform.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// Creates a window whose procedure counts the User and Timer messages it receives into *counter
// and passes every message on to DefWindowProc; the counter must outlive the window, which each
// benchmark ensures by destroying the window before returning.
platform::Hwnd CountingWindow(int64_t* counter) {
  platform::CreateParams p;
  p.className = "TBench";
  p.proc = [counter](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::User || msg == wm::Timer) ++*counter;
    return platform::DefWindowProc(h, msg, w, l);
  };
  return platform::CreateWindow(p);
}

void BM_PostAndDispatch(benchmark::State& state) {
  EnsurePlatform();
  int64_t handled = 0;
  platform::Hwnd h = CountingWindow(&handled);
  // Each iteration posts this many messages and then drains the queue once, so Arg(64) measures 64
  // posts per ProcessMessages call.
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) platform::PostMessage(h, wm::User, i, 0);
    platform::application::ProcessMessages();
  }
  // Counts the messages the procedure actually received over all iterations, not the ones posted.
  state.SetItemsProcessed(handled);
  platform::DestroyWindow(h);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(64);

void BM_SendOnUiThread(benchmark::State& state) {
  EnsurePlatform();
  int64_t handled = 0;
  platform::Hwnd h = CountingWindow(&handled);
  for (auto _ : state) benchmark::DoNotOptimize(platform::SendMessage(h, wm::User, 1, 2));
  state.SetItemsProcessed(handled);
  platform::DestroyWindow(h);
}
BENCHMARK(BM_SendOnUiThread);

// Ten windows each with a 50 ms timer (the toolkit's element timers), one
// simulated second per iteration.
void BM_TimersOneSecond(benchmark::State& state) {
  EnsurePlatform();
  // These run under the manual clock that EnsurePlatform sets up, so only Advance moves the
  // timers.
  int64_t ticks = 0;
  std::vector<platform::Hwnd> windows;
  for (int i = 0; i < 10; ++i) {
    windows.push_back(CountingWindow(&ticks));
    platform::SetTimer(windows.back(), 1, 50);
  }
  // Each 50 ms timer can fire 20 times in one simulated second, so ten windows give up to 200
  // ticks per iteration.
  for (auto _ : state) platform::headless::Advance(1000);
  state.SetItemsProcessed(ticks);
  for (auto h : windows) platform::DestroyWindow(h);
}
BENCHMARK(BM_TimersOneSecond);

void BM_FindLocalWindow(benchmark::State& state) {
  EnsurePlatform();
  std::vector<platform::Hwnd> windows;
  int64_t unused = 0;
  for (int i = 0; i < 30; ++i) windows.push_back(CountingWindow(&unused));
  // All 30 windows share the class, so only this caption makes the lookup match a single window.
  platform::SetWindowText(windows[20], "target");
  for (auto _ : state) benchmark::DoNotOptimize(platform::FindWindow("TBench", "target"));
  for (auto h : windows) platform::DestroyWindow(h);
}
BENCHMARK(BM_FindLocalWindow);

}  // namespace
