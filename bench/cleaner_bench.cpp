// "是" in the add-account dialog: from starting the extra instance with its
// parameters to its launcher on screen (shown; the counter findable_ms is
// when other instances could first find it).
//
// The cache cleaner on a big cache: collecting 20,000 files in a nested tree
// (goal: under 200 ms), and how responsive the dialog stays while it deletes
// them (goal: a paint and an input message handled at least every 50 ms).
// For the second, a thread sends the dialog, every 5 ms in turn, a mouse move
// (a player's pointer) and an expose that marks it for repainting (a window
// dragged over it); the counters are the longest times, in milliseconds of
// real time, that either waited to be handled during the whole run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_platform.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmDeleteCache.h"
#include "platform/backing_store.h"
#include "platform/headless/headless.h"
#include "platform/instances.h"
#include "platform/messages.h"

extern char** environ;

#ifndef CORVANE_BENCH_BINARY
#define CORVANE_BENCH_BINARY ""
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 20 folders x 10 sub-folders x 100 files.
constexpr int kTop = 20, kSub = 10, kFiles = 100;

// A cache home of its own for the benchmarks, removed at exit.
struct CacheHome {
  fs::path root;
  fs::path folder;
  CacheHome() {
    char tmpl[] = "/tmp/corvane-cleaner-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    folder = root / "cache" / "corvane";
  }
  ~CacheHome() { fs::remove_all(root); }

  void Fill() const {
    for (int t = 0; t < kTop; ++t)
      for (int s = 0; s < kSub; ++s) {
        const fs::path dir = folder / ("d" + std::to_string(t)) / ("s" + std::to_string(s));
        fs::create_directories(dir);
        for (int f = 0; f < kFiles; ++f) std::ofstream(dir / ("f" + std::to_string(f) + ".js")) << "x";
      }
  }
};

CacheHome& Home() {
  static CacheHome home;
  return home;
}

struct Dialog {
  std::unique_ptr<platform::Form> game = std::make_unique<platform::Form>();
  std::unique_ptr<TFFrmDeleteCache> dlg = std::make_unique<TFFrmDeleteCache>();
  Dialog() {
    EnsurePlatform();
    platform::CreateParams p;
    p.className = "TFFrmBrowser";
    p.bounds = RectOfSize(100, 50, 1000, 650);
    game->CreateForm(p);
    game->Show();
    dlg->Create(game->Handle());
  }
  ~Dialog() {
    dlg.reset();
    game.reset();
    platform::headless::Reset();
    platform::application::ResetForTests();
  }
};

void BM_CollectCacheFiles20000(benchmark::State& state) {
  Dialog d;
  Home().Fill();
  size_t found = 0;
  for (auto _ : state) {
    found = d.dlg->CollectCacheFiles(Home().folder.string() + "/", "*.*").size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = static_cast<double>(found);
  fs::remove_all(Home().folder);
}
BENCHMARK(BM_CollectCacheFiles20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nanoseconds of the steady clock, carried in a message's wParam.
platform::WParam Stamp() {
  return static_cast<platform::WParam>(Clock::now().time_since_epoch().count());
}
double MsSince(platform::WParam stamp) {
  const auto then = Clock::time_point(Clock::duration(static_cast<Clock::rep>(stamp)));
  return std::chrono::duration<double, std::milli>(Clock::now() - then).count();
}

constexpr uint32_t kExpose = wm::User + 1;

void BM_DeleteCacheFiles20000Responsiveness(benchmark::State& state) {
  double inputWait = 0, paintWait = 0;
  uint64_t paints = 0, inputs = 0;
  Dialog d;  // reused, as the program does
  const platform::Hwnd dialog = d.dlg->Handle();
  for (auto _ : state) {
    state.PauseTiming();
    Home().Fill();
    platform::WParam exposedAt = 0;  // when the oldest unanswered expose was sent
    platform::application::SetOnMessage([&](platform::Message& m, bool&) {
      if (m.hwnd != dialog) return;
      if (m.message == wm::MouseMove) {
        inputWait = std::max(inputWait, MsSince(m.wParam));
        ++inputs;
      } else if (m.message == kExpose) {
        if (exposedAt == 0) exposedAt = m.wParam;
        platform::InvalidateWindow(dialog);
      } else if (m.message == wm::Paint && exposedAt != 0) {
        paintWait = std::max(paintWait, MsSince(exposedAt));
        exposedAt = 0;
        ++paints;
      }
    });
    std::atomic<bool> stop{false};
    std::thread player([&] {
      for (int tick = 0; !stop; ++tick) {
        platform::PostMessage(dialog, tick % 2 ? kExpose : wm::MouseMove, Stamp(), platform::MakePointParam(20, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    state.ResumeTiming();

    d.dlg->ShowAndClean();

    state.PauseTiming();
    stop = true;
    player.join();
    platform::application::SetOnMessage(nullptr);
    platform::headless::Flush();  // what the player sent after the run
    fs::remove_all(Home().folder);
    state.ResumeTiming();
  }
  // The longest time an input message, and a repaint the window needed,
  // waited to be handled during the runs.
  state.counters["max_input_wait_ms"] = inputWait;
  state.counters["max_paint_wait_ms"] = paintWait;
  state.counters["inputs"] = static_cast<double>(inputs);
  state.counters["paints"] = static_cast<double>(paints);
}
BENCHMARK(BM_DeleteCacheFiles20000Responsiveness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Whether the record file of a started instance has this line.
bool Recorded(const std::string& path, const std::string& line) {
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

void BM_AddAccountYesToLauncher(benchmark::State& state) {
  Dialog d;
  char tmpl[] = "/tmp/corvane-bench-XXXXXX";
  const std::string runtime = ::mkdtemp(tmpl);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The started instance runs headless and notes the windows it shows.
  const std::string record = runtime + "/record.txt";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("CORVANE_PLATFORM=", 0) != 0 && v.rfind("CORVANE_HEADLESS_RECORD=", 0) != 0) env.push_back(v);
  }
  env.push_back("CORVANE_PLATFORM=headless");
  env.push_back("CORVANE_HEADLESS_RECORD=" + record);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string params = TFFrmAddAccount::YesParams(d.game->Handle());
  double findableMs = 0;
  int runs = 0;
  for (auto _ : state) {
    fs::remove(record);
    pid_t pid = 0;
    const auto start = Clock::now();
    char* argv[] = {const_cast<char*>(CORVANE_BENCH_BINARY), params.data(), nullptr};
    if (posix_spawn(&pid, CORVANE_BENCH_BINARY, nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("cannot start the client");
      break;
    }
    // On screen: the launcher shown. Findable by other instances comes first.
    bool found = false, shown = false;
    for (int i = 0; i < 5000 && !shown; ++i) {
      if (!found && platform::FindWindow("TFFrmMain", "Corvane微端")) {
        found = true;
        findableMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      shown = Recorded(record, "show TFFrmMain");
      if (!shown) poll(nullptr, 0, 1);
    }
    state.PauseTiming();
    ++runs;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!shown) state.SkipWithError("the launcher never showed");
    state.ResumeTiming();
  }
  if (runs) state.counters["findable_ms"] = findableMs / runs;
  std::error_code ec;
  fs::remove_all(runtime, ec);
}
BENCHMARK(BM_AddAccountYesToLauncher)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
