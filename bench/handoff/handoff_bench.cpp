// The hand-off of a game between two real processes through the instance
// sockets: this program starts itself again as the receiver (a real game
// window, TFFrmBrowser, with one game tab of its own open) and then acts as
// the extra instance, sending the hand-off the way the login window does.
//
//   corvane_handoff_bench --backend gtk|headless [--count 1000] [--at-rest 50] [--tab-life 0]
//
// For each hand-off it times the send until the answer 1 comes back (the tab
// is added by then; the page loads afterwards), then has the receiver close
// the new tab at once, or after --tab-life milliseconds (a tab closed while
// its page loads, or once it has loaded, rather than before its web process
// is up). First `count` hand-offs in a row, with the receiver's
// RSS, PSS, open descriptors, threads and child processes before the first
// and after 10, 100, 500, every 1,000 and `count` of them; then `at-rest`
// hand-offs that each wait until the receiver is at rest, and a last sample
// after those (what the burst left once the receiver has had time). Prints the
// times of both (first, median, 90th and 99th percentile, largest) and the
// samples.
// The GTK backend needs a display (bench/handoff_bench.py brings up Xvfb).
// CORVANE_HANDOFF_WRAP runs the receiver under another program, for example
// "valgrind --tool=massif" to see what its heap holds.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/skin.h"
#include "app/app_names.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmLogin.h"
#include "platform/framework.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "unit/test_http_server.h"

extern char** environ;

namespace {

// Sent by the driver to the receiver's control window (not a game message).
constexpr platform::WParam kCloseHandedTabs = 1;

// ---------------------------------------------------------------- receiver

// A window of the receiver that the driver asks to close the handed-off tabs
// (every tab but the first). The tabs are unlocked first: the logout question
// would otherwise wait for a person.
class Control : public platform::Form {
 public:
  TFFrmBrowser* game = nullptr;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override {
    if (msg == wm::CopyData && w == kCloseHandedTabs && game) {
      int closed = 0;
      while (game->Browser->TabCount() > 1) {
        const int32_t last = game->Browser->TabCount() - 1;
        game->Browser->GetTab(last)->CaptionLocked = false;
        game->Browser->CloseTab(last);
        ++closed;
      }
      return 1 + closed;
    }
    return Form::WndProc(msg, w, l);
  }
};

int Receive(const std::string& backend, const std::string& firstTab) {
  platform::InitOptions options;
  options.backend = backend;
  options.handleTerminationSignals = true;
  if (!platform::Initialize(options)) return 2;
  app::InitAppGlobals(platform::ExecutablePath());
  platform::application::SetTitle(app::kAppTitle);
  app::SharedSkin();
  {
    Control control;
    platform::CreateParams p;
    p.className = "CorvaneHandOffBench";
    p.bounds = RectOfSize(0, 0, 10, 10);
    if (!control.CreateForm(p)) return 3;
    platform::application::SetMainForm(&control);
    TFFrmBrowser game;
    if (!game.Create()) return 4;
    control.game = &game;
    game.Show();
    game.Browser->AddTab(firstTab, true);
    std::printf("ready %lld %lld\n", static_cast<long long>(game.Handle()), static_cast<long long>(control.Handle()));
    std::fflush(stdout);
    platform::application::Run();
  }
  platform::Shutdown();
  return 0;
}

// ---------------------------------------------------------------- driver

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

long Field(const std::string& text, const std::string& name) {
  const size_t at = text.find("\n" + name);
  if (at == std::string::npos) return -1;
  return std::atol(text.c_str() + at + 1 + name.size());
}

int CountEntries(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

int Children(pid_t parent) {
  int n = 0;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* d = readdir(proc)) {
      const int pid = std::atoi(d->d_name);
      if (pid <= 0) continue;
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      int ppid = 0;
      char state = 0;
      if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
          ppid == parent)
        ++n;
    }
    closedir(proc);
  }
  return n;
}

struct Sample {
  long rssKib, pssKib;
  int fds, threads, children;
};

Sample Measure(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string rollup = "\n" + ReadFile(base + "/smaps_rollup");
  return {Field(rollup, "Rss:"), Field(rollup, "Pss:"), CountEntries(base + "/fd"), CountEntries(base + "/task"),
          Children(pid)};
}

// Lets the receiver finish what closing tabs left behind (WebKit's web
// processes end asynchronously) before a sample is taken.
Sample Settled(pid_t pid, int baselineChildren) {
  for (int i = 0; i < 100 && Children(pid) > baselineChildren; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return Measure(pid);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

int Drive(const std::string& backend, int count, int latencyRuns, int tabLifeMs) {
  // The game pages: a small page on a loopback server of our own.
  testhttp::TestHttpServer site([](const testhttp::Request&) {
    return testhttp::Response::Text(
        "<!doctype html><html><head><title>game</title></head><body><canvas width=640 height=400></canvas>"
        "<script>document.title='game ' + location.search;</script></body></html>",
        "text/html; charset=utf-8");
  });

  int out[2];
  if (::pipe(out) != 0) return 10;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string self = platform::ExecutablePath();
  const std::string first = site.BaseUrl() + "/game?own";
  std::vector<std::string> args = {self, "--receive", "--backend", backend, "--first-tab", first};
  std::string program = self;
  if (const char* wrap = std::getenv("CORVANE_HANDOFF_WRAP")) {
    std::istringstream words(wrap);
    std::vector<std::string> pre(std::istream_iterator<std::string>(words), {});
    args.insert(args.begin(), pre.begin(), pre.end());
    program = pre.front();
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t receiver = 0;
  if (posix_spawnp(&receiver, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return 11;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  long long game = 0, control = 0;
  if (std::sscanf(line.c_str(), "ready %lld %lld", &game, &control) != 2) {
    std::fprintf(stderr, "the receiver did not start: '%s'\n", line.c_str());
    ::kill(receiver, SIGKILL);
    ::waitpid(receiver, nullptr, 0);
    return 12;
  }

  platform::InitOptions options;
  options.backend = "headless";
  if (!platform::Initialize(options)) return 13;

  // The receiver's own tab has asked for its page before the first sample.
  site.WaitForRequests(1, std::chrono::seconds(20));
  const int baselineChildren = Children(receiver);
  int failures = 0;
  auto handOff = [&](int i) {
    const auto data = HandOffPayload("账号" + std::to_string(i), site.BaseUrl() + "/game?" + std::to_string(i));
    const auto t0 = std::chrono::steady_clock::now();
    const platform::LResult r =
        platform::SendCopyData(static_cast<platform::Hwnd>(game), kHandOffMessage, static_cast<uint64_t>(game) + 1,
                               data.data(), static_cast<uint32_t>(data.size()));
    const auto t1 = std::chrono::steady_clock::now();
    if (r != 1) ++failures;
    if (tabLifeMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tabLifeMs));
    if (platform::SendCopyData(static_cast<platform::Hwnd>(control), kCloseHandedTabs, 0, "", 0) != 2) ++failures;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
  };
  auto report = [](const char* what, const std::vector<double>& ms) {
    std::printf("%s (ms): first %.2f  median %.2f  p90 %.2f  p99 %.2f  max %.2f\n", what, ms.front(),
                Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
  };

  // Many in a row into the same window, each tab closed at once.
  std::vector<std::pair<int, Sample>> samples{{0, Settled(receiver, baselineChildren)}};
  std::vector<double> inARow;
  for (int i = 1; i <= count; ++i) {
    inARow.push_back(handOff(i));
    if (i == 10 || i == 100 || i == 500 || i % 1000 == 0 || i == count) {
      samples.push_back({i, Settled(receiver, baselineChildren)});
    }
  }

  // Then hand-offs that each find the receiver at rest, as a player's would:
  // the previous tab's closing and repainting are over.
  std::vector<double> atRest;
  for (int i = 1; i <= latencyRuns; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    atRest.push_back(handOff(-i));
  }
  samples.push_back({count + latencyRuns, Settled(receiver, baselineChildren)});

  std::printf("backend=%s hand-offs=%d+%d tab-life=%d ms failures=%d\n", backend.c_str(), count, latencyRuns,
              tabLifeMs, failures);
  report("send -> answer 1, receiver at rest", atRest);
  report("send -> answer 1, in a row        ", inARow);
  std::printf("%-6s %10s %10s %5s %8s %9s\n", "after", "RSS KiB", "PSS KiB", "fds", "threads", "children");
  for (const auto& [n, s] : samples)
    std::printf("%-6d %10ld %10ld %5d %8d %9d\n", n, s.rssKib, s.pssKib, s.fds, s.threads, s.children);
  std::fflush(stdout);

  ::kill(receiver, SIGTERM);
  int status = 0;
  ::waitpid(receiver, &status, 0);
  platform::Shutdown();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string backend = "headless", firstTab;
  int count = 1000, latencyRuns = 50, tabLifeMs = 0;
  bool receive = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--receive") receive = true;
    else if (a == "--backend" && i + 1 < argc) backend = argv[++i];
    else if (a == "--count" && i + 1 < argc) count = std::max(1, std::atoi(argv[++i]));
    else if (a == "--at-rest" && i + 1 < argc) latencyRuns = std::max(1, std::atoi(argv[++i]));
    else if (a == "--tab-life" && i + 1 < argc) tabLifeMs = std::max(0, std::atoi(argv[++i]));
    else if (a == "--first-tab" && i + 1 < argc) firstTab = argv[++i];
  }
  return receive ? Receive(backend, firstTab) : Drive(backend, count, latencyRuns, tabLifeMs);
}
