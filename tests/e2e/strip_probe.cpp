// The tab strip's end-to-end probe (strip_e2e.py): a game window stand-in
// on the GTK backend with the strip on its title bar's surface and WebKit
// tabs below, wired as the game window wires them (a press on a tab
// activates it, a close button or a page's window.close() closes its tab,
// titles become captions). Commands come on stdin, events go to stdout, one
// per line.
#include <gdk/gdk.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/skin.h"
#include "browser/stdBrowser.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "tests/e2e/probe_commands.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUIimage.h"

using namespace platform;

namespace {

// Each time this message reaches the window, WndProc takes one queued stdin line and runs it, so
// one posted message yields one command.
constexpr uint32_t kCommandMsg = wm::App + 1;
// kBar is the title bar's height and the browser area starts right below it. Tab and caption rects
// are relative to the graphics surface, which sits kSurfaceLeft pixels into the bar, so screen
// boxes add that offset.
constexpr int32_t kWidth = 900, kHeight = 620, kBar = 32, kSurfaceLeft = 35;
probe::Commands g_commands;

using probe::Report;

std::string Str(int32_t v) { return std::to_string(v); }

// Captures the whole root window, not only the probe's window, so the PNG shows whatever lies on
// screen. It returns false when either the capture or the save fails.
bool Screenshot(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return false;
  const bool ok = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return ok;
}

class GameStandIn : public Form {
 public:
  std::shared_ptr<TstdUIContainer> container;
  TstdUIGraphics* surface = nullptr;
  std::unique_ptr<TstdBrowser> strip;

  // The form must already have a handle, because the container attaches to it. AddImage and
  // AddGraphics fill back and surface through their first arguments, which is why surface is only
  // passed to AttachSurface after AddGraphics.
  void Build() {
    container = TstdUIContainer::Create(this);
    container->SetBackColor(0xFFFFFFFF);
    container->Attach(Handle(), RectOfSize(0, 0, kWidth, kBar));
    TstdUIimage* back = nullptr;
    container->AddImage(back, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, 0, kWidth, kBar, false);
    back->SetDrawStyle(EnumGrid);
    back->SetGridRect(TRect{2, 2, 4, 30});
    container->AddGraphics(surface, "BrowserGraphics", kSurfaceLeft, 0, 500, kBar, false);
    strip = std::make_unique<TstdBrowser>(*this);
    TstdBrowser& s = *strip;
    s.AttachSurface(surface);
    // The browser area has a 2-pixel margin on each side and below. With 900x620 and a 32-pixel
    // bar, that gives x 2, y 32, width 896, height 586.
    s.SetBrowserRect(2, kBar, kWidth - 4, kHeight - kBar - 2);
    surface->ResetGraphics();
    s.TabItemImage = app::LoadSkinImage("img_tab_item");
    s.DefaultIconImage = app::LoadSkinImage("img_tab_icon_default");
    s.CloseImage = app::LoadSkinImage("img_tab_close");
    s.ProcessImage = app::LoadSkinImage("img_tab_process");
    s.Rebuild();

    // A press on the tab that is already active does nothing; only a press on another tab
    // activates it.
    s.OnTabItemMouseDown = [](TstdBrowser* b, int32_t i, TMouseButton, TShiftState, int32_t, int32_t) {
      if (i != b->ActiveIndex()) b->ActivateTab(i);
    };
    s.OnTabCloseButtonClick = [](TstdBrowser* b, int32_t i) { b->CloseTab(i); };
    // Handles a page's window.close(): it reports the index, then closes that tab in the same way
    // a close button does.
    s.OnWindowClosing = [this](int32_t i, TStdEmBrowser*, bool, bool&) {
      Report("closing " + Str(i));
      strip->CloseTab(i);
    };
    s.OnTitleChange = [this](int32_t i, TStdEmBrowser*, const std::string& text) {
      Report("title " + Str(i) + " " + text);
      // Every title is reported, but about:blank never becomes a caption, so the tab keeps the
      // caption it had.
      if (text != "about:blank") strip->SetTabCaption(i, text);
    };
    s.OnTabActivate = [](TstdBrowser*, int32_t i) { Report("activate " + Str(i)); };
    s.OnTabNewTab = [](TstdBrowser*, int32_t i) { Report("newtab " + Str(i)); };
    s.OnTabClose = [](TstdBrowser*, int32_t i) { Report("closed " + Str(i)); };
    s.OnLoadingStart = [](int32_t i, TStdEmBrowser*) { Report("loading " + Str(i)); };
    s.OnloadingComplete = [](int32_t i, TStdEmBrowser*) { Report("loaded " + Str(i)); };
    s.OnBeforeNavigate2 = [](int32_t i, TStdEmBrowser* tab, BrowserObject pDisp, std::string& url, int32_t&,
                             std::string&, std::vector<uint8_t>&, std::string&, bool&) {
      // A navigation counts as top-level when its dispatch object is the tab's own Application();
      // anything else is reported as a frame.
      Report("nav " + Str(i) + (pDisp == tab->Application() ? " top " : " frame ") + url);
    };
    s.OnDocumentComplete = [](int32_t i, TStdEmBrowser* tab, BrowserObject pDisp, std::string& url) {
      // Only the top document's completion is reported; frame completions are dropped.
      if (pDisp == tab->Application()) Report("doc " + Str(i) + " " + url);
    };
  }

  // The screen box of a tab (or of the browser area for -1).
  std::string ScreenBox(int32_t i) const {
    // Maps client coordinates to screen. For example, with the client origin at (60,70) and a tab
    // whose TabRect.Left is 10, the reported x is 60+35+10 = 105.
    TPoint origin{0, 0};
    ClientToScreen(Handle(), origin);
    TabBox b = strip->BrowserRect();
    if (i >= 0) {
      const TStdEmBrowser* tab = strip->GetTab(i);
      // An index with no tab, including one past the end, yields "none" instead of a box.
      if (!tab) return "none";
      b = tab->TabRect;
      b.Left += kSurfaceLeft;
    }
    return Str(origin.X + b.Left) + " " + Str(origin.Y + b.Top) + " " + Str(b.Width) + " " + Str(b.Height);
  }

  void RunCommand(const std::string& line) {
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb;
    std::getline(in >> std::ws, arg);
    TstdBrowser& s = *strip;
    if (verb == "quit") {
      application::Terminate();
    } else if (verb == "add") {
      // Reports the index that AddTab returned for the new tab.
      Report("added " + Str(s.AddTab(arg, true)));
    } else if (verb == "activate") {
      s.ActivateTab(std::stoi(arg));
    } else if (verb == "close") {
      s.CloseTab(std::stoi(arg));
    } else if (verb == "refresh") {
      if (TStdEmBrowser* tab = s.GetTab(std::stoi(arg))) tab->Refresh();
      // "refreshed" is reported even when no tab has that index.
      Report("refreshed " + arg);
    } else if (verb == "recovery") {
      const TStdEmBrowser* tab = s.GetTab(std::stoi(arg));
      if (!tab)
        Report("recovery " + arg + " none");
      else
        Report("recovery " + arg + " streak " + Str(tab->Recovery.Streak()) + " wait " +
               Str(static_cast<int32_t>(tab->Recovery.PendingWaitMs())) + " hung " + (tab->Recovery.Hung() ? "1" : "0"));
    } else if (verb == "captionbox") {
      const TStdEmBrowser* tab = s.GetTab(std::stoi(arg));
      TPoint origin{0, 0};
      ClientToScreen(Handle(), origin);
      if (!tab)
        Report("captionbox " + arg + " none");
      else
        Report("captionbox " + arg + " " + Str(origin.X + kSurfaceLeft + tab->CaptionRect.Left) + " " +
               Str(origin.Y + tab->CaptionRect.Top) + " " + Str(tab->CaptionRect.Width) + " " +
               Str(tab->CaptionRect.Height));
    } else if (verb == "box") {
      Report("box " + arg + " " + ScreenBox(std::stoi(arg)));
    } else if (verb == "state") {
      // Reports the tab count, the active index, one visibility digit per tab and the captions
      // joined by '|'. With two tabs and the second one active and alone shown, the line reads
      // "state 2 1 01 A|B". "-" stands in for the digits when there are no tabs.
      std::string shown, captions;
      for (int32_t i = 0; i < s.TabCount(); ++i) {
        shown += s.GetTab(i)->Visible() ? '1' : '0';
        captions += (i ? "|" : "") + s.GetTab(i)->Caption;
      }
      Report("state " + Str(s.TabCount()) + " " + Str(s.ActiveIndex()) + " " + (shown.empty() ? "-" : shown) + " " +
             captions);
    } else if (verb == "icon") {
      const TStdEmBrowser* tab = s.GetTab(std::stoi(arg));
      // "default" means the tab's icon is the same image object as DefaultIconImage; any other
      // icon counts as a site icon.
      if (!tab || !tab->Icon)
        Report("icon " + arg + " none");
      else
        Report("icon " + arg + (tab->Icon == s.DefaultIconImage ? " default " : " site ") + Str(tab->Icon->Width()) +
               " " + Str(tab->Icon->Height()));
    } else if (verb == "timer") {
      // Reports whether the loading timer runs, whether the icon fetcher is asleep, and how many
      // icons it has fetched.
      Report(std::string("timer ") + (s.LoadingTimerEnabled() ? "on" : "off") + " icons " +
             (s.Icons().Asleep() ? "asleep" : "busy") + " fetched " + std::to_string(s.Icons().Fetched()));
    } else if (verb == "screenshot") {
      Report(std::string("screenshot ") + (Screenshot(arg) ? "ok" : "failed"));
    } else if (verb == "pixel") {
      // If the argument does not parse, the coordinates stay 0 0. The first three bytes of the 1x1
      // capture are reported as red, green and blue.
      int x = 0, y = 0;
      std::sscanf(arg.c_str(), "%d %d", &x, &y);
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
      if (!shot) {
        Report("pixel none");
        return;
      }
      const guchar* px = gdk_pixbuf_read_pixels(shot);
      Report("pixel " + Str(px[0]) + " " + Str(px[1]) + " " + Str(px[2]));
      g_object_unref(shot);
    } else {
      Report("unknown " + verb);
    }
  }

 protected:
  // Command messages are consumed here and return 0; every other message goes to the form's
  // default handling.
  LResult WndProc(uint32_t msg, WParam w, LParam l) override {
    if (msg == kCommandMsg) {
      std::string line;
      if (g_commands.TakeOne(line)) RunCommand(line);
      return 0;
    }
    return Form::WndProc(msg, w, l);
  }
};

}  // namespace

int main() {
  // Exits with 2 when GTK cannot start, before any window exists.
  if (!probe::StartGtk()) return 2;
  app::SharedSkin();
  {
    GameStandIn game;
    CreateParams p;
    p.className = "TFFrmBrowser";
    p.title = "Corvane微端";
    p.bounds = RectOfSize(60, 40, kWidth, kHeight);
    game.CreateForm(p);
    application::SetMainForm(&game);
    // Build runs after CreateForm because the container attaches to the form's handle.
    game.Build();
    game.Show();
    game.container->Update();
    Report("ready");

    // Listening begins only after "ready", so no command can arrive before the strip is built.
    g_commands.Listen(game.Handle(), kCommandMsg);

    application::Run();
    // The strip draws on a surface that the container owns, so the strip is released first, and
    // both go before the form leaves scope and Shutdown runs.
    game.strip.reset();
    game.container.reset();
    Report("exit");
  }
  Shutdown();
  return 0;
}
