// The dialogs probe: the add-account dialog and the cache cleaner on the real
// GTK backend, over a stand-in game window holding a WebKit page, for
// cleaner_e2e.py. Commands come on stdin, events go to stdout, one per
// line. Started with an argument (as the add-account dialog starts this
// program again), it only writes that argument to $CORVANE_E2E_STARTED and
// ends.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/skin.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmDeleteCache.h"
#include "platform/browser.h"
#include "platform/browser_cache.h"
#include "platform/browser_engine.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "tests/e2e/probe_commands.h"
#include "ui/stdUILabel.h"

using namespace platform;

namespace {

constexpr uint32_t kCommandMsg = wm::App + 1;
probe::Commands g_commands;

using probe::Report;

std::string Rect(const TRect& r) {
  return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Width()) + " " +
         std::to_string(r.Height());
}

class GameStandIn : public Form {
 public:
  std::unique_ptr<Browser> page;
  TFFrmAddAccount* addAccount = nullptr;
  TFFrmDeleteCache* cleaner = nullptr;

 protected:
  LResult WndProc(uint32_t msg, WParam w, LParam l) override {
    if (msg == kCommandMsg) {
      std::string line;
      if (g_commands.TakeOne(line)) Command(line);
      return 0;
    }
    if (msg == wm::Paint) {
      if (auto g = gfx::Graphics::FromWindow(Handle())) g->Clear(0xFF2B3A55);
      return 0;
    }
    return Form::WndProc(msg, w, l);
  }

 private:
  void Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb;
    std::getline(in >> std::ws, arg);
    if (verb == "navigate") {
      page->Navigate(arg);
    } else if (verb == "script") {
      page->Engine().RunScriptForTests(arg);
    } else if (verb == "addaccount") {
      // Under a toolbar item at the game window's top right.
      const TRect game = GetWindowRect(Handle());
      addAccount->ShowUnder(RectOfSize(game.Right - 60, game.Top + 40, 40, 30));
      Report("addaccount " + Rect(GetWindowRect(addAccount->Handle())));
    } else if (verb == "state") {
      Report(std::string("state addaccount ") + (addAccount->Visible() ? "shown" : "hidden") + " cleaner " +
             (cleaner->Visible() ? "shown" : "hidden") + " active " + std::to_string(GetForegroundWindow()));
    } else if (verb == "clean") {
      Report("cleaning");
      cleaner->ShowAndClean();
      // The run starts from the queue and ends with the dialog closed.
      while (cleaner->Visible()) application::HandleMessage();
      Report("cleaned " + cleaner->lab_text->GetCaption() + " " + std::to_string(cleaner->pb1->Position()) +
             "/" + std::to_string(cleaner->pb1->Max()));
    } else if (verb == "quit") {
      application::Terminate(0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  if (argc > 1) {
    if (const char* file = std::getenv("CORVANE_E2E_STARTED")) std::ofstream(file, std::ios::app) << argv[1] << "\n";
    return 0;
  }
  if (!probe::StartGtk()) return 2;
  application::SetTitle("Corvane微端");
  app::SharedSkin();

  {
    GameStandIn game;
    CreateParams p;
    p.className = "TFFrmBrowser";
    p.title = "Corvane微端";
    p.bounds = RectOfSize(80, 60, 900, 620);
    game.CreateForm(p);
    game.page = Browser::Create(game.Handle());
    game.page->SetBounds(0, 100, 900, 520);
    game.page->OnDocumentComplete = [&](BrowserObject pDisp, std::string& url) {
      if (pDisp == game.page->Application()) Report("loaded " + url);
    };
    game.page->OnTitleChange = [](const std::string& text) { Report("title " + text); };

    TFFrmAddAccount addAccount;
    addAccount.Create(game.Handle());
    TFFrmDeleteCache cleaner;
    cleaner.Create(game.Handle());
    game.addAccount = &addAccount;
    game.cleaner = &cleaner;
    game.Show();
    Report("ready " + std::to_string(game.Handle()) + " cache " + cache::CacheFolder());

    g_commands.Listen(game.Handle(), kCommandMsg);

    application::Run();
    Report("exit");
    game.page.reset();
  }
  Shutdown();
  return 0;
}
