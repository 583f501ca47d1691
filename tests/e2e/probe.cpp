// The end-to-end probe: a small program on the real GTK backend that the
// harness (run_e2e.py) drives under Xvfb. It shows a painted window with a
// button area and a drag area, reports what reaches it on stdout (one event
// per line) and takes commands on stdin.
#include <gdk/gdk.h>

#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/graphics.h"
#include "platform/platform.h"

using namespace platform;
namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kCommandMsg = wm::App + 1;
constexpr uint64_t kTickTimer = 1;
constexpr TRect kButton{40, 60, 200, 100};
constexpr TRect kDragArea{0, 0, 480, 30};
constexpr int32_t kEdge = 5;

std::mutex g_commandsMutex;
std::deque<std::string> g_commands;
Hwnd g_main = 0;
bool g_buttonDown = false;
uint32_t g_ticks = 0;

void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Paint(Hwnd hwnd) {
  auto g = gfx::Graphics::FromWindow(hwnd);
  const TRect client = GetClientRect(hwnd);
  g->Clear(gfx::MakeArgb(255, 236, 240, 246));
  g->FillRectangle(gfx::SolidBrush(gfx::MakeArgb(255, 40, 60, 90)), gfx::ToRectI(kDragArea));
  g->FillRectangle(gfx::SolidBrush(gfx::MakeArgb(255, 30, 120, 220)), gfx::ToRectI(kButton));
  auto font = gfx::Font::Create(gfx::FontFamily::FromName("Noto Sans CJK SC"), 14);
  g->DrawString("按钮", font.get(), gfx::RectF{float(kButton.Left + 10), float(kButton.Top + 10), 140, 24},
                gfx::StringFormat(), gfx::SolidBrush(gfx::MakeArgb(255, 255, 255, 255)));
  g->DrawString("Corvane E2E", font.get(), gfx::RectF{8, 6, 300, 20}, gfx::StringFormat(),
                gfx::SolidBrush(gfx::MakeArgb(255, 255, 255, 255)));
  g->DrawRectangle(gfx::Pen(gfx::MakeArgb(255, 90, 110, 140)),
                   gfx::RectI{0, 0, client.Width() - 1, client.Height() - 1});
}

// A strip that changes with every tick, so a screenshot shows whether the
// window still repaints.
void PaintTicks(Hwnd hwnd) {
  auto g = gfx::Graphics::FromWindow(hwnd);
  const int32_t x = 40 + static_cast<int32_t>(g_ticks % 20) * 10;
  g->FillRectangle(gfx::SolidBrush(gfx::MakeArgb(255, 236, 240, 246)), gfx::RectI{40, 120, 210, 10});
  g->FillRectangle(gfx::SolidBrush(gfx::MakeArgb(255, 220, 80, 40)), gfx::RectI{x, 120, 10, 10});
}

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

bool Screenshot(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) return false;
  const bool ok = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return ok;
}

void RunCommand(const std::string& line) {
  const auto space = line.find(' ');
  const std::string cmd = line.substr(0, space);
  const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
  if (cmd == "quit") {
    PostQuitMessage(0);
  } else if (cmd == "screenshot") {
    Report(std::string("screenshot ") + (Screenshot(arg) ? "ok" : "failed"));
  } else if (cmd == "msgbox") {
    // From a worker thread: it blocks while the user-interface thread shows
    // the box and keeps painting.
    std::thread([] {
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
  } else {
    Report("unknown " + cmd);
  }
}

LResult MainProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case wm::Paint:
      Paint(hwnd);
      PaintTicks(hwnd);
      return 0;
    case wm::NcHitTest:
      return HitTest(hwnd, l);
    case wm::LButtonDown:
    case wm::LButtonDblClk: {
      TPoint p{LoWordSigned(l), HiWordSigned(l)};
      if (kButton.Contains(p)) {
        g_buttonDown = true;
      } else if (kDragArea.Contains(p)) {
        Report("drag start");
        PostMessage(hwnd, wm::LButtonUp, 0, l);
        PostMessage(hwnd, wm::SysCommand, syscmd::DragMove, 0);
      }
      if (msg == wm::LButtonDblClk) Report("double click");
      return 0;
    }
    case wm::LButtonUp: {
      TPoint p{LoWordSigned(l), HiWordSigned(l)};
      if (g_buttonDown && kButton.Contains(p)) Report("click button");
      g_buttonDown = false;
      return 0;
    }
    case wm::RButtonUp:
      Report("right click");
      return 0;
    case wm::KeyDown:
    case wm::SysKeyDown:
      Report("key " + std::to_string(w));
      return 0;
    case wm::Move:
      Report("moved " + std::to_string(LoWordSigned(l)) + " " + std::to_string(HiWordSigned(l)));
      return 0;
    case wm::Size:
      Report("sized " + std::to_string(LoWordSigned(l)) + " " + std::to_string(HiWordSigned(l)));
      return 0;
    case wm::Activate:
      Report(std::string("activate ") + (w ? "1" : "0"));
      return 0;
    case wm::Timer:
      if (w == kTickTimer) {
        ++g_ticks;
        PaintTicks(hwnd);
      }
      return 0;
    case kCommandMsg: {
      std::deque<std::string> todo;
      {
        std::lock_guard lock(g_commandsMutex);
        todo.swap(g_commands);
      }
      for (auto& c : todo) RunCommand(c);
      return 0;
    }
    case wm::Close:
      Report("close");
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

int main() {
  InitOptions options;
  options.backend = "gtk";
  options.registerInstance = false;
  if (!Initialize(options)) {
    Report("no display");
    return 2;
  }
  CreateParams p;
  p.className = "TCorvaneProbe";
  p.title = "Corvane E2E 探针";
  p.bounds = RectOfSize(100, 100, 480, 360);
  p.style = style::Sizable | style::MinimizeBox;
  p.proc = MainProc;
  g_main = CreateWindow(p);
  ShowWindow(g_main, ShowCmd::Show);
  SetTimer(g_main, kTickTimer, 100);
  TSize screen = GetScreenSize();
  TRect work = GetWorkArea();
  Report("ready " + std::to_string(g_main) + " screen " + std::to_string(screen.Width) + "x" +
         std::to_string(screen.Height) + " work " + std::to_string(work.Bottom));

  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard lock(g_commandsMutex);
        g_commands.push_back(line);
      }
      PostMessage(g_main, kCommandMsg, 0, 0);
    }
  }).detach();

  Message msg;
  while (GetMessage(msg)) DispatchMessage(msg);
  Report("exit");
  Shutdown();
  return 0;
}
