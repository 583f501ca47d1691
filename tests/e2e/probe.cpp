// The end-to-end probe: a small program on the real GTK backend that the
// harness (window_e2e.py) drives under Xvfb. Its window is built from the
// skinned toolkit (a container with a title-bar image that drags the window,
// a button and labels) and holds a child browser; it reports what reaches it
// on stdout (one event per line) and takes commands on stdin.
#include <gdk/gdk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/browser.h"
#include "platform/browser_engine.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "tests/e2e/probe_commands.h"
#include "platform/tooltip.h"
#include "platform/tray.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

using namespace platform;
namespace gfx = platform::gfx;

namespace {

// Each stdin command line posts this message to the main window. WndProc's handler drains every
// queued line, so one message can run several commands, and the messages that follow may find the
// queue already empty.
constexpr uint32_t kCommandMsg = wm::App + 1;
// The tray icon posts this message number back to the main window; WndProc reports its wParam and
// lParam as a "tray-callback" line.
constexpr uint32_t kTrayCallback = 2349;
constexpr TRect kButton{40, 60, 200, 100};
// The title-bar image is built from this rectangle, at the same size as the plain bitmap that
// fills it in Build.
constexpr TRect kDragArea{0, 0, 640, 30};
constexpr TRect kBrowserArea{20, 135, 620, 510};
// The width, in pixels, of the band along each client edge that HitTest treats as a resize border.
constexpr int32_t kEdge = 5;

// The stdin reader thread pushes lines here and the window thread takes them out; the object's own
// mutex guards the queue between the two threads.
probe::Commands g_commands;
Hwnd g_main = 0;
std::unique_ptr<Browser> g_browser;
// This hidden control receives any new window a page in g_browser opens, through OnNewWindow2.
std::unique_ptr<Browser> g_popup;
// Holds whichever layered window "layered" or "layered-page" made last; the "wfp" command names it
// "layered".
Hwnd g_layered = 0;
Hwnd g_tooltip = 0;
std::unique_ptr<Browser> g_keyedPage;
// Only the form timer's handler increments this, on the window thread; the "ticks" command reads
// it.
uint32_t g_ticks = 0;

using probe::Report;

// Converts the screen point in lParam to client coordinates and classifies it against kEdge.
// Corners are tested before sides, so a point at (2, 2) gives TopLeft and not Left. With a client
// area 640 wide, X = 637 counts as right, because 637 >= 635. Every other point gives Client.
LResult HitTest(Hwnd hwnd, LParam l) {
  TPoint p{LoWordSigned(l), HiWordSigned(l)};
  ScreenToClient(hwnd, p);
  const TRect c = GetClientRect(hwnd);
  const bool left = p.X < kEdge, right = p.X >= c.Right - kEdge;
  const bool top = p.Y < kEdge, bottom = p.Y >= c.Bottom - kEdge;
  if (top && left) return hittest::TopLeft;
  if (top && right) return hittest::TopRight;
  if (bottom && left) return hittest::BottomLeft;
  if (bottom && right) return hittest::BottomRight;
  if (left) return hittest::Left;
  if (right) return hittest::Right;
  if (top) return hittest::Top;
  if (bottom) return hittest::Bottom;
  return hittest::Client;
}

// Captures the whole root window and saves it as a PNG. Returns false when either the capture or
// the save fails.
bool Screenshot(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) return false;
  const bool ok = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return ok;
}

// Splits the line at its first space. "screenshot a.png" gives cmd "screenshot" and arg "a.png"; a
// line with no space gets an empty arg. Most branches report one line at once, "navigate",
// "refresh" and "layered-page" answer later through browser events, and any other word reports
// "unknown".
void RunCommand(const std::string& line) {
  const auto space = line.find(' ');
  const std::string cmd = line.substr(0, space);
  const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
  if (cmd == "quit") {
    // This ends application::Run in main, which then reports "exit" and tears everything down.
    PostQuitMessage(0);
  } else if (cmd == "screenshot") {
    Report(std::string("screenshot ") + (Screenshot(arg) ? "ok" : "failed"));
  } else if (cmd == "msgbox") {
    // From a worker thread: it blocks while the user-interface thread shows
    // the box and keeps painting.
    std::thread([] {
      // MessageBox blocks this detached thread until the box is answered, so "msgbox shown" below
      // is normally reported before this result.
      int result = MessageBox(g_main, "测试消息框", "系统提示", mb::OkCancel | mb::IconInformation);
      Report("msgbox " + std::to_string(result));
    }).detach();
    Report("msgbox shown");
  } else if (cmd == "geometry") {
    TRect r = GetWindowRect(g_main);
    Report("geometry " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
           std::to_string(r.Width()) + " " + std::to_string(r.Height()));
  } else if (cmd == "ticks") {
    Report("ticks " + std::to_string(g_ticks));
  } else if (cmd == "tray") {
    TrayIcon icon;
    icon.owner = g_main;
    icon.callbackMessage = kTrayCallback;
    icon.tip = "点击打开Corvane微端";
    // The icon is a 16x16 bitmap filled with one solid colour.
    auto bitmap = gfx::Bitmap::Create(16, 16);
    auto g = gfx::Graphics::FromBitmap(bitmap);
    g->Clear(gfx::MakeArgb(255, 220, 80, 40));
    icon.icon = bitmap;
    Report(std::string("tray ") + (AddTrayIcon(icon) ? "added" : "failed"));
  } else if (cmd == "trayrect") {
    TRect r;
    // When no rectangle is available, the report is "tray-rect none" instead.
    if (GetTrayIconRect(g_main, 0, r))
      Report("tray-rect " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
             std::to_string(r.Width()) + " " + std::to_string(r.Height()));
    else
      Report("tray-rect none");
  } else if (cmd == "wfp") {
    TPoint pt{0, 0};
    // If the argument does not parse, the fields keep 0.
    std::sscanf(arg.c_str(), "%d %d", &pt.X, &pt.Y);
    const Hwnd h = WindowFromPoint(pt);
    // Handles are compared in this order; g_keyedPage is checked for null before its handle is
    // read, since it exists only after "layered-page".
    std::string name = h == 0 ? "none" : h == g_main ? "main" : h == g_browser->Handle() ? "browser"
                     : h == g_layered ? "layered"
                     : g_keyedPage && h == g_keyedPage->Handle() ? "keyed-page" : "other";
    Report("wfp " + name);
  } else if (cmd == "pixel") {
    int x = 0, y = 0;
    std::sscanf(arg.c_str(), "%d %d", &x, &y);
    // A 1x1 capture at (x, y); the report gives its first three channels as red, green and blue.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (shot) {
      const guchar* px = gdk_pixbuf_read_pixels(shot);
      Report("pixel " + std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]));
      g_object_unref(shot);
    } else {
      Report("pixel none");
    }
  } else if (cmd == "region") {
    // How many pixels of a screen rectangle have one colour, and how many are
    // dark (ink): "region x y w h r g b".
    int x = 0, y = 0, w = 0, h = 0, r = 0, gr = 0, b = 0;
    // Values missing from the argument stay 0, and a zero width or height reports "region none".
    std::sscanf(arg.c_str(), "%d %d %d %d %d %d %d", &x, &y, &w, &h, &r, &gr, &b);
    GdkPixbuf* shot = w > 0 && h > 0 ? gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h)
                                     : nullptr;
    if (!shot) {
      Report("region none");
      return;
    }
    // The row stride is used because pixbuf rows may be padded, and the channel count may be 3 or
    // 4.
    const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* data = gdk_pixbuf_read_pixels(shot);
    int same = 0, dark = 0;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const guchar* px = data + row * stride + col * channels;
        if (px[0] == r && px[1] == gr && px[2] == b) ++same;
        // A pixel counts as dark when its RGB sum is below 384: (100, 100, 100) sums to 300 and
        // counts, while (128, 128, 128) sums to 384 and does not.
        if (px[0] + px[1] + px[2] < 3 * 128) ++dark;
      }
    g_object_unref(shot);
    // Reports the matching count, then the dark count, then the total w*h, so the harness can work
    // out ratios.
    Report("region " + std::to_string(same) + " " + std::to_string(dark) + " " + std::to_string(w * h));
  } else if (cmd == "tooltip") {
    // A tooltip of the main window with the given text, shown at the pointer.
    if (!g_tooltip) g_tooltip = CreateTooltipWindow(tts::AlwaysTip | tts::NoPrefix);
    ToolInfo tool;
    tool.hwnd = g_main;
    tool.uId = 1;
    tool.text = arg;
    // Every call registers the same uId on the main window, then turns tracking on to show the
    // tip.
    SendMessage(g_tooltip, ttm::AddTool, 0, reinterpret_cast<LParam>(&tool));
    SendMessage(g_tooltip, ttm::TrackActivate, 1, reinterpret_cast<LParam>(&tool));
    // The report gives the tip's rectangle next to the pointer position, so the harness can check
    // where it was placed.
    const TRect r = GetWindowRect(g_tooltip);
    const TPoint at = GetCursorPos();
    Report("tooltip " + std::string(IsWindowVisible(g_tooltip) ? "shown " : "hidden ") + std::to_string(r.Left) +
           " " + std::to_string(r.Top) + " " + std::to_string(r.Width()) + " " + std::to_string(r.Height()) +
           " pointer " + std::to_string(at.X) + " " + std::to_string(at.Y));
  } else if (cmd == "tooltip-hide") {
    ToolInfo tool;
    tool.hwnd = g_main;
    tool.uId = 1;
    // Tracking is turned off only if a tooltip was ever created; without one, the report is
    // "hidden".
    if (g_tooltip) SendMessage(g_tooltip, ttm::TrackActivate, 0, reinterpret_cast<LParam>(&tool));
    Report(std::string("tooltip ") + (g_tooltip && IsWindowVisible(g_tooltip) ? "shown" : "hidden"));
  } else if (cmd == "font") {
    const gfx::IconTitleFontSetting f = gfx::GetIconTitleFontSetting();
    // The "|" separator keeps face names that contain spaces in one piece.
    Report("font " + f.faceName + "|" + std::to_string(f.height));
  } else if (cmd == "layered") {
    // A layered window whose left half is the colour key: that half shows
    // (and lets the pointer through to) what lies below.
    CreateParams lp;
    lp.className = "TCorvaneLayered";
    lp.title = "layered";
    lp.owner = g_main;
    lp.style = style::Layered | style::ToolWindow;
    TRect main = GetWindowRect(g_main);
    // The window sits 400 pixels right of and 40 pixels below the main window's top-left corner,
    // and the report gives that same position.
    lp.bounds = RectOfSize(main.Left + 400, main.Top + 40, 200, 80);
    lp.proc = [](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
      // The paint handler clears the whole window, then fills only x 100 to 200 green, so the left
      // half keeps the cleared colour.
      if (m == wm::Paint) {
        auto g = gfx::Graphics::FromWindow(h);
        g->Clear(gfx::MakeArgb(255, 255, 0, 255));
        g->FillRectangle(gfx::SolidBrush(gfx::MakeArgb(255, 0, 200, 0)), gfx::RectI{100, 0, 100, 80});
        return 0;
      }
      return DefWindowProc(h, m, w, l);
    };
    g_layered = CreateWindow(lp);
    SetLayeredAttributes(g_layered, 0xFF00FF, true, 255);
    ShowWindow(g_layered, ShowCmd::ShowNoActivate);
    Report("layered " + std::to_string(main.Left + 400) + " " + std::to_string(main.Top + 40));
  } else if (cmd == "layered-page") {
    // A colour-keyed layered window filled by a browser: the page's pixels of
    // the key colour are see-through, as on the login window.
    if (g_layered) DestroyWindow(g_layered);
    g_keyedPage.reset();
    CreateParams lp;
    lp.className = "TCorvaneKeyedPage";
    lp.title = "keyed page";
    lp.owner = g_main;
    lp.style = style::Layered | style::ToolWindow;
    TRect main = GetWindowRect(g_main);
    lp.bounds = RectOfSize(main.Left + 400, main.Top + 40, 200, 80);
    g_layered = CreateWindow(lp);
    SetLayeredAttributes(g_layered, 0xFEFEFE, true, 0);
    g_keyedPage = Browser::Create(g_layered);
    g_keyedPage->SetBounds(0, 0, 200, 80);
    g_keyedPage->OnDocumentComplete = [](BrowserObject who, std::string& url) {
      // Only the top document's completion is reported; frames inside the page are ignored.
      if (who == g_keyedPage->Application()) Report("keyed-complete " + url);
    };
    ShowWindow(g_layered, ShowCmd::ShowNoActivate);
    // The navigation starts only after the window is shown.
    g_keyedPage->Navigate(arg);
  } else if (cmd == "refresh") {
    g_browser->Refresh();
  } else if (cmd == "navigate") {
    g_browser->Navigate(arg);
  } else if (cmd == "locate") {
    // Test only: the page tells an element's centre through its title.
    g_browser->Engine().RunScriptForTests(
        "(function () { var r = document.querySelector('" + arg +
        "').getBoundingClientRect(); document.title = 'locate ' + Math.round(r.left + r.width / 2) + ' ' + "
        "Math.round(r.top + r.height / 2); })();");
  } else {
    Report("unknown " + cmd);
  }
}

// Solid pictures for the toolkit's elements: a plain image, and a button
// strip of four frames (normal, hover, pressed, disabled).
std::shared_ptr<gfx::Bitmap> Solid(int32_t w, int32_t h, gfx::Argb color) {
  auto b = gfx::Bitmap::Create(w, h);
  gfx::Graphics::FromBitmap(b)->Clear(color);
  return b;
}

// Frame i is drawn at x = i*w, so the strip is four times the button's width and one button high.
std::shared_ptr<gfx::Bitmap> ButtonStrip(int32_t w, int32_t h) {
  auto b = gfx::Bitmap::Create(w * 4, h);
  auto g = gfx::Graphics::FromBitmap(b);
  const gfx::Argb frames[] = {gfx::MakeArgb(255, 30, 120, 220), gfx::MakeArgb(255, 60, 150, 240),
                              gfx::MakeArgb(255, 20, 80, 160), gfx::MakeArgb(255, 150, 150, 150)};
  for (int i = 0; i < 4; ++i) g->FillRectangle(gfx::SolidBrush(frames[i]), gfx::RectI{i * w, 0, w, h});
  return b;
}

class ProbeForm : public Form {
 public:
  // Build uses Handle(), so it must run after CreateForm.
  void Build() {
    const TRect client = GetClientRect(Handle());
    container_ = TstdUIContainer::Create(this);
    container_->SetBackColor(gfx::MakeArgb(255, 236, 240, 246));
    // The container covers the whole client area.
    container_->Attach(Handle(), client);
    TstdUIimage* img = nullptr;
    TstdUIbutton* btn = nullptr;
    TstdUIlabel* lbl = nullptr;
    container_->AddImage(img, Solid(640, 30, gfx::MakeArgb(255, 40, 60, 90)), "img_drag", kDragArea.Left,
                         kDragArea.Top, kDragArea.Width(), kDragArea.Height(), false);
    container_->AddLabel(lbl, "lbl_title", "Corvane E2E", 8, 6, -1, -1, false);
    lbl->SetFontColor(0xFFFFFFFF);
    container_->AddButton(btn, ButtonStrip(kButton.Width(), kButton.Height()), "Btn_Test", kButton.Left,
                          kButton.Top, kButton.Width(), kButton.Height(), false);
    btn->SetCaption("按钮");
    // AddLabel fills ticks_, which the timer handler below updates.
    container_->AddLabel(ticks_, "lbl_ticks", "0", 260, 70, -1, -1, false);
    container_->SetOnClick([](TstdUIBase*, const std::string& name) {
      if (name == "Btn_Test") Report("click button");
    });
    // The title bar drags the window: the button-up releases the container's
    // capture, then the system's move by dragging.
    container_->SetOnMouseDown([this](TstdUIBase*, const std::string& name, TMouseButton button, TShiftState,
                                      int32_t, int32_t) {
      // Only a left press on the drag image starts a move; other elements and buttons fall
      // through.
      if (name != "img_drag" || button != mbLeft) return;
      Report("drag start");
      // The button-up is posted first, so the container drops its capture before the drag-move
      // command is handled.
      PostMessage(Handle(), wm::LButtonUp, 0, 0);
      PostMessage(Handle(), wm::SysCommand, syscmd::DragMove, 0);
    });
    container_->SetOnDbClick([](TstdUIBase*, const std::string& name) { Report("double click " + name); });
    container_->Update();
    timer_ = std::make_unique<FormTimer>(*this, 100, true);
    // Each tick increments g_ticks and sets, redraws and refreshes the label. The "ticks" command
    // reads the same counter, so the harness can see that repaints keep running.
    timer_->OnTimer = [this] {
      // The label repaints through the toolkit on every tick.
      ++g_ticks;
      ticks_->SetCaption(std::to_string(g_ticks));
      ticks_->Redraw();
      ticks_->Refresh();
    };
  }
  void Teardown() {
    // The timer goes first because its handler uses ticks_, which came from the container.
    timer_.reset();
    container_.reset();
  }

 protected:
  // Hit tests, tray callbacks and command messages return at once. Every other message is only
  // reported and then passed on to Form::WndProc.
  LResult WndProc(uint32_t msg, WParam w, LParam l) override {
    switch (msg) {
      case wm::NcHitTest:
        // This custom hit test is what gives a window without its own border edges to resize by.
        return HitTest(Handle(), l);
      case wm::KeyDown:
      case wm::SysKeyDown:
        Report("key " + std::to_string(w));
        break;
      case wm::Move:
        Report("moved " + std::to_string(LoWordSigned(l)) + " " + std::to_string(HiWordSigned(l)));
        break;
      case wm::Size:
        Report("sized " + std::to_string(LoWordSigned(l)) + " " + std::to_string(HiWordSigned(l)));
        break;
      case wm::Activate:
        Report(std::string("activate ") + (w ? "1" : "0"));
        break;
      case kTrayCallback:
        Report("tray-callback " + std::to_string(w) + " " + std::to_string(l));
        return 0;
      case kCommandMsg: {
        // Takes every queued line under the lock, then runs them outside it.
        for (auto& c : g_commands.TakeAll()) RunCommand(c);
        return 0;
      }
      case wm::Close:
        Report("close");
        break;
    }
    return Form::WndProc(msg, w, l);
  }

 private:
  std::shared_ptr<TstdUIContainer> container_;
  TstdUIlabel* ticks_ = nullptr;
  std::unique_ptr<FormTimer> timer_;
};

bool IsAppAddress(const std::string& url) {
  // Only an all-lowercase or all-uppercase prefix matches, so "App:" does not. Strings shorter
  // than 4 characters give false.
  return url.size() >= 4 && (url.compare(0, 4, "app:") == 0 || url.compare(0, 4, "APP:") == 0);
}

// The child browser behaves as the login window's: app: addresses are
// cancelled, a page's new window opens in a second control.
void WireBrowser() {
  // Needs g_main, so it runs after the form is created and shown.
  g_browser = Browser::Create(g_main);
  g_browser->SetBounds(kBrowserArea.Left, kBrowserArea.Top, kBrowserArea.Width(), kBrowserArea.Height());
  g_browser->SetUserInterfaceOptions(uiopt::DontUse3DBorders | uiopt::DisableTextSelect);
  g_browser->SetContextMenuEnabled(false);
  g_browser->SetNewWindowShortcutEnabled(false);
  g_popup = Browser::Create(g_main);
  g_popup->SetBounds(0, 0, 1, 1);
  g_popup->SetVisible(false);
  g_browser->OnBeforeNavigate2 = [](BrowserObject who, NavigationArgs& args, bool& cancel) {
    // A frame's navigation is told apart by comparing the sender with the top browser's
    // Application object.
    const bool top = who == g_browser->Application();
    Report(std::string("navigate-begin ") + (top ? "top " : "frame ") + args.url);
    // A cancelled address is still reported as "navigate-begin" first.
    if (IsAppAddress(args.url)) {
      cancel = true;
      Report("navigate-cancelled " + args.url);
    }
  };
  g_browser->OnDocumentComplete = [](BrowserObject who, std::string& url) {
    if (who == g_browser->Application()) Report("document-complete " + url);
  };
  g_browser->OnNavigateError = [](BrowserObject, std::string& url, std::string&, int32_t& code, bool&) {
    Report("navigate-error " + std::to_string(code) + " " + url);
  };
  g_browser->OnTitleChange = [](const std::string& text) {
    // A title starting "locate " is never reported as a title. If it does not parse into two
    // numbers or the conversion fails, nothing is reported.
    if (text.rfind("locate ", 0) == 0) {
      TPoint p{0, 0};
      if (std::sscanf(text.c_str(), "locate %d %d", &p.X, &p.Y) == 2 && ClientToScreen(g_browser->Handle(), p))
        Report("located " + std::to_string(p.X) + " " + std::to_string(p.Y));
      return;
    }
    Report("title " + text);
  };
  g_browser->OnNewWindow2 = [](BrowserObject& target, bool&) {
    Report("new-window");
    // Redirects the page's new window into the hidden g_popup control.
    target = g_popup->Application();
  };
  g_browser->OnWindowClosing = [](bool, bool&) { Report("window-closing"); };
  g_browser->OnProcessGone = [](ProcessGoneReason why) {
    Report(std::string("process-gone ") + (why == ProcessGoneReason::Crashed ? "crashed" : "other"));
  };
  g_browser->OnKeyDown = [](uint16_t& key, uint16_t, uint32_t) { Report("browser-key " + std::to_string(key)); };
  g_popup->OnDocumentComplete = [](BrowserObject who, std::string& url) {
    if (who == g_popup->Application()) Report("popup-complete " + url);
  };
}

}  // namespace

int main() {
  // With no display, the exit code is 2 and "no display" has already been printed.
  if (!probe::StartGtk()) return 2;
  ProbeForm form;
  CreateParams p;
  p.className = "TCorvaneProbe";
  p.title = "Corvane E2E 探针";
  p.bounds = RectOfSize(100, 100, 640, 520);
  p.style = style::Sizable | style::MinimizeBox;
  form.CreateForm(p);
  g_main = form.Handle();
  form.Build();
  form.Show();
  WireBrowser();
  TSize screen = GetScreenSize();
  TRect work = GetWorkArea();
  Report("ready " + std::to_string(g_main) + " screen " + std::to_string(screen.Width) + "x" +
         std::to_string(screen.Height) + " work " + std::to_string(work.Bottom));

  // Listening starts only after "ready", so commands reach a window that is already built and
  // shown.
  g_commands.Listen(g_main, kCommandMsg);

  application::Run();
  Report("exit");
  // The browsers are released before the form's toolkit objects and before the platform shuts
  // down.
  g_keyedPage.reset();
  g_popup.reset();
  g_browser.reset();
  form.Teardown();
  Shutdown();
  return 0;
}
