// The page probe: a window with one browser control on the real GTK backend,
// driven over stdin by audio_e2e.py and keys_e2e.py. It switches the
// game's sound line as the game window does (app::SetLineMute(2, ...)), so a
// test can hear whether the pages follow: this probe's own, a page's new
// window, and another running probe's; and it reports page titles, which the
// key test's page uses to tell what the keys did.
//
// Commands: open URL | mute 0|1 | get | applied | quit. Events: ready, doc URL,
// title TEXT, popup, status N, muted 0|1 (the state file), applied 0|1 (what
// this process last told its pages), exit.
#include <memory>
#include <string>

#include "app/mute.h"
#include "platform/browser.h"
#include "platform/page_mute.h"
#include "platform/platform.h"
#include "tests/e2e/probe_commands.h"

using namespace platform;

namespace {

constexpr uint32_t kCommandMsg = wm::App + 1;

probe::Commands g_commands;
Hwnd g_main = 0;
std::unique_ptr<Browser> g_page;
std::unique_ptr<Browser> g_popup;

using probe::Report;

void Wire(Browser& b) {
  b.OnDocumentComplete = [&b](BrowserObject pDisp, std::string& url) {
    if (pDisp == b.Application()) Report("doc " + url);
  };
  b.OnTitleChange = [](const std::string& text) { Report("title " + text); };
  // A page's window.open lands in a second control, as a tab would.
  b.OnNewWindow2 = [](BrowserObject& ppDisp, bool&) {
    g_popup = Browser::Create(g_main);
    g_popup->SetBounds(0, 300, 400, 200);
    Wire(*g_popup);
    ppDisp = g_popup->Application();
    Report("popup");
  };
}

void Run(const std::string& line) {
  if (line.rfind("open ", 0) == 0) {
    if (!g_page) {
      g_page = Browser::Create(g_main);
      g_page->SetBounds(0, 0, 400, 300);
      Wire(*g_page);
    }
    g_page->Navigate(line.substr(5));
  } else if (line.rfind("mute ", 0) == 0) {
    Report("status " + std::to_string(app::SetLineMute(app::kLineWaveOut, line.substr(5) == "1")));
  } else if (line == "get") {
    Report(std::string("muted ") + (app::GetLineMute(app::kLineWaveOut) ? "1" : "0"));
  } else if (line == "applied") {
    Report(std::string("applied ") + (platform::pagemute::Applied() ? "1" : "0"));
  } else if (line == "quit") {
    PostQuitMessage(0);
  }
}

LResult Proc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  if (msg == kCommandMsg) {
    for (const auto& c : g_commands.TakeAll()) Run(c);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

int main() {
  if (!probe::StartGtk()) return 2;
  CreateParams p;
  p.className = "TCorvaneAudioProbe";
  p.title = "Corvane audio probe";
  p.bounds = RectOfSize(50, 50, 400, 520);
  p.proc = Proc;
  g_main = CreateWindow(p);
  ShowWindow(g_main, ShowCmd::Show);
  Report("ready");
  g_commands.Listen(g_main, kCommandMsg, "quit");
  application::Run();
  Report("exit");
  g_popup.reset();
  g_page.reset();
  DestroyWindow(g_main);
  Shutdown();
  return 0;
}
