// The tray probe: one window and its tray icon on the real GTK backend,
// driven over stdin by tray_e2e.py.
// Commands: avail | add | del | quit. Events: ready, avail 0|1, added 0|1,
// deleted, callback ID MESSAGE, exit.
#include <string>

#include "platform/platform.h"
#include "tests/e2e/probe_commands.h"
#include "platform/tray.h"

using namespace platform;

namespace {

constexpr uint32_t kCommandMsg = wm::App + 1;
constexpr uint32_t kTrayMsg = wm::App + 2;

probe::Commands g_commands;
Hwnd g_main = 0;

using probe::Report;

void Run(const std::string& line) {
  if (line == "avail") {
    Report(std::string("avail ") + (TrayAvailable() ? "1" : "0"));
  } else if (line == "add") {
    TrayIcon icon;
    icon.owner = g_main;
    icon.callbackMessage = kTrayMsg;
    icon.tip = "点击打开Corvane微端";
    Report(std::string("added ") + (AddTrayIcon(icon) ? "1" : "0"));
  } else if (line == "del") {
    DeleteTrayIcon(g_main, 0);
    Report("deleted");
  } else if (line == "quit") {
    PostQuitMessage(0);
  }
}

LResult Proc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  if (msg == kCommandMsg) {
    for (const auto& c : g_commands.TakeAll()) Run(c);
    return 0;
  }
  if (msg == kTrayMsg) {
    Report("callback " + std::to_string(w) + " " + std::to_string(l));
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

int main() {
  if (!probe::StartGtk()) return 2;
  CreateParams p;
  p.className = "TCorvaneTrayProbe";
  p.title = "Corvane tray probe";
  p.bounds = RectOfSize(50, 50, 300, 200);
  p.proc = Proc;
  g_main = CreateWindow(p);
  Report("ready");
  g_commands.Listen(g_main, kCommandMsg, "quit");
  application::Run();
  Report("exit");
  DestroyWindow(g_main);
  Shutdown();
  return 0;
}
