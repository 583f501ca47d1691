// Memory of the game window's tabs: opens N browser controls on the demo
// game page the way the tab strip does (the first shown, the others hidden),
// waits until they are loaded and running, and prints the proportional set
// size of this process and every process under it (WebKit's web, network and
// other helpers), in KiB:
//
//   corvane_tab_memory --tabs 3 --sharing per-control|one-for-all [--sessions shared|own]
//   -> tabs=3 sharing=per-control processes=5 pss_kib=412345
//
// With --sessions own each tab plays in a session of its own, as game tabs
// do (Browser::UseOwnSession), started from a login cookie.
//
// bench/tab_memory.py runs it for 1, 3 and 5 tabs both ways under Xvfb and
// prints the table side by side. Needs a display.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/browser.h"
#include "platform/core/backend.h"
#include "platform/gtk/webkit_module.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "unit/test_http_server.h"

using namespace platform;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process and all its descendants.
std::vector<int> ProcessTree() {
  std::vector<std::pair<int, int>> parents;  // pid, ppid
  if (DIR* proc = opendir("/proc")) {
    while (dirent* d = readdir(proc)) {
      const int pid = atoi(d->d_name);
      if (pid <= 0) continue;
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parents.push_back({pid, ppid});
    }
    closedir(proc);
  }
  std::set<int> tree{getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parents)
      if (tree.count(ppid) && tree.insert(pid).second) grew = true;
  }
  return {tree.begin(), tree.end()};
}

long PssKib(int pid) {
  std::istringstream rollup(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Pss:", 0) == 0) return atol(line.c_str() + 4);
  return 0;
}

// Runs the program until `done` holds or `ms` pass.
bool Pump(uint32_t ms, const std::function<bool()>& done = [] { return false; }) {
  const uint32_t deadline = GetTickCount() + ms;
  while (!done()) {
    if (static_cast<int32_t>(GetTickCount() - deadline) >= 0) return false;
    Message m;
    while (PeekMessage(m, 0, 0, 0, Peek::Remove)) DispatchMessage(m);
    detail::CurrentBackendImpl().WaitForWork(GetTickCount() + 50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int tabs = 1;
  std::string sharing = "per-control";
  bool ownSessions = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--tabs")) tabs = atoi(argv[i + 1]);
    if (!strcmp(argv[i], "--sharing")) sharing = argv[i + 1];
    if (!strcmp(argv[i], "--sessions")) ownSessions = !strcmp(argv[i + 1], "own");
  }
  detail::SetWebProcessSharing(sharing == "one-for-all" ? detail::WebProcessSharing::OneForAll
                                                        : detail::WebProcessSharing::PerControl);
  InitOptions options;
  options.backend = "gtk";
  options.registerInstance = false;
  if (!Initialize(options)) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const std::string game = ReadFile(CORVANE_DEMO_GAME_PAGE);
  testhttp::TestHttpServer server([&](const testhttp::Request&) {
    return testhttp::Response::Text(game, "text/html; charset=utf-8");
  });

  CreateParams p;
  p.className = "TTabMemory";
  p.title = "tab memory";
  p.bounds = RectOfSize(0, 0, 1024, 700);
  const Hwnd window = CreateWindow(p);
  ShowWindow(window, ShowCmd::Show);

  std::vector<std::unique_ptr<Browser>> controls;
  int loaded = 0;
  for (int i = 0; i < tabs; ++i) {
    auto control = Browser::Create(window);
    control->SetBounds(0, 0, 1024, 700);
    control->SetVisible(i == 0);
    if (ownSessions) control->UseOwnSession(BrowserSession{{{"127.0.0.1", "/", "player", "A"}}});
    control->OnDocumentComplete = [&, app = control->Application()](BrowserObject who, std::string&) {
      if (who == app) ++loaded;
    };
    control->Navigate(server.BaseUrl() + "/game/play.php?server=" + std::to_string(i + 1));
    controls.push_back(std::move(control));
  }
  if (!Pump(60000, [&] { return loaded >= tabs; })) {
    fprintf(stderr, "only %d of %d tabs loaded\n", loaded, tabs);
    return 1;
  }
  Pump(4000);  // the games run for a while
  long total = 0;
  const auto tree = ProcessTree();
  for (int pid : tree) total += PssKib(pid);
  printf("tabs=%d sharing=%s processes=%zu pss_kib=%ld\n", tabs, sharing.c_str(), tree.size(), total);
  fflush(stdout);
  controls.clear();
  DestroyWindow(window);
  server.Stop();
  return 0;
}
