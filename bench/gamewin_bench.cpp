// The game window's two moving paths: a size change at 1920 x 1080 (the
// title-bar layout, the tab strip's new surface and repaint, the browser
// area; WebKit's own relayout is not in it), and one step of the full-screen
// bar's slide, next to a bare move of a window of the bar's size: the step
// costs the move and nothing more (the picture is not drawn again).
#include <benchmark/benchmark.h>

#include "bench_platform.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmFullScreen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

namespace hl = platform::headless;

// The tab icons' cache in a folder of the benchmark's own.
struct ScratchCache {
  std::string root;
  ScratchCache() {
    char tmpl[] = "/tmp/corvane-gamewin-bench-XXXXXX";
    if (::mkdtemp(tmpl)) root = tmpl;
    ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
  }
  ~ScratchCache() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

struct GameWindow {
  ScratchCache cache;
  std::unique_ptr<platform::Form> launcher = std::make_unique<platform::Form>();
  std::unique_ptr<TFFrmBrowser> game = std::make_unique<TFFrmBrowser>();
  std::unique_ptr<TFFrmFullScreen> bar = std::make_unique<TFFrmFullScreen>();

  GameWindow() {
    EnsurePlatform();
    hl::SetScreen(1920, 1080, 40);
    app::AppGlobals() = app::TAppGlobals{};
    platform::CreateParams p;
    p.className = "TFFrmMain";
    p.bounds = RectOfSize(100, 100, 400, 300);
    launcher->CreateForm(p);
    game->Create();
    bar->Create(launcher->Handle(), game.get());
    game->Show();
    hl::Flush();
  }
  ~GameWindow() {
    bar.reset();
    game.reset();
    launcher.reset();
    hl::Reset();
    app::AppGlobals() = app::TAppGlobals{};
  }
};

void BM_GameWindowSizeChange(benchmark::State& state) {
  GameWindow w;
  // Five tabs on a closed loopback port: nothing loads, nothing is fetched.
  for (int i = 0; i < 5; ++i) w.game->Browser->AddTab("http://127.0.0.1:9/tab" + std::to_string(i), true);
  hl::Advance(1000);
  const platform::Hwnd h = w.game->Handle();
  const TRect client = platform::GetClientRect(h);
  const platform::LParam size = platform::MakePointParam(client.Width(), client.Height());
  for (auto _ : state) {
    platform::SendMessage(h, wm::Size, static_cast<platform::WParam>(SizeKind::Maximized), size);
  }
}
BENCHMARK(BM_GameWindowSizeChange)->Unit(benchmark::kMicrosecond);

void BM_FullScreenBarSlideStep(benchmark::State& state) {
  GameWindow w;
  hl::MouseMove(900, 900);
  w.game->SetFullScreen(true);
  hl::Advance(450);  // past the wait
  const platform::Hwnd bar = w.bar->Handle();
  for (auto _ : state) {
    const int32_t top = platform::GetWindowRect(bar).Top;
    if (top == -60 || top == 0) {
      // At either end: turn the pointer round so the next tick moves again.
      state.PauseTiming();
      if (top == -60)
        hl::MouseMove(960, 2);
      else
        hl::MouseMove(900, 900);
      w.bar->tmr1.SetEnabled(true);
      state.ResumeTiming();
    }
    hl::Advance(TFFrmFullScreen::kInterval);
  }
}
BENCHMARK(BM_FullScreenBarSlideStep)->Unit(benchmark::kMicrosecond);

// The cost of the move alone, for comparison.
void BM_MoveWindowOfTheBarsSize(benchmark::State& state) {
  EnsurePlatform();
  platform::Form form;
  platform::CreateParams p;
  p.className = "TFFrmFullScreen";
  p.style = platform::style::Layered | platform::style::Topmost | platform::style::Popup;
  p.bounds = RectOfSize(791, 0, 338, 64);
  form.CreateForm(p);
  form.Show();
  hl::Flush();
  int32_t top = 0;
  for (auto _ : state) {
    top = top <= -60 ? 0 : top - 6;
    platform::MoveWindow(form.Handle(), 791, top, 338, 64);
    hl::Advance(TFFrmFullScreen::kInterval);
  }
  hl::Reset();
}
BENCHMARK(BM_MoveWindowOfTheBarsSize)->Unit(benchmark::kMicrosecond);

}  // namespace
