#pragma once
// The game window and the full-screen bar as start-up creates them, on the
// headless 1366 x 768 screen (work area 1366 x 728): a stand-in launcher as
// the main window, then the game window, then the bar.
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmFullScreen.h"
#include "headless_fixture.h"
#include "platform/headless/fake_browser.h"
#include "platform/platform.h"
#include "strip_fixture.h"

class GameWindowTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::fakeweb::ClearPages();
    cacheHome = std::make_unique<striptest::ScopedCacheHome>();
    app::AppGlobals() = app::TAppGlobals{};
    app::AppGlobals().OSVersion.majorVersion = 10;
    launcher = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmMain";
    p.title = "launcher";
    p.bounds = RectOfSize(100, 100, 400, 300);
    ASSERT_TRUE(launcher->CreateForm(p));
    launcher->Show();
    game = std::make_unique<TFFrmBrowser>();
    ASSERT_TRUE(game->Create());
    bar = std::make_unique<TFFrmFullScreen>();
    ASSERT_TRUE(bar->Create(launcher->Handle(), game.get()));
    platform::headless::Flush();
  }
  void TearDown() override {
    bar.reset();
    game.reset();
    launcher.reset();
    cacheHome.reset();
    platform::fakeweb::ClearPages();
    app::AppGlobals() = app::TAppGlobals{};
    HeadlessTest::TearDown();
  }

  platform::Hwnd G() const { return game->Handle(); }
  TRect Bounds() const { return platform::GetWindowRect(G()); }
  platform::WindowState State() const { return platform::GetWindowState(G()); }
  void ShowGame() {
    game->Show();
    platform::headless::Flush();
  }
  // Shown in the normal state at the given bounds.
  void ShowNormalAt(const TRect& r) {
    ShowGame();
    platform::ShowWindow(G(), platform::ShowCmd::Restore);
    platform::SetWindowBounds(G(), r);
    platform::headless::Flush();
  }
  // A screen point of a container point of the game window.
  TPoint OnBar(int32_t x, int32_t y) const {
    const TRect b = Bounds();
    const TRect a = game->UIcontainer->GetAttachRect();
    return TPoint{b.Left + a.Left + x, b.Top + a.Top + y};
  }
  // Opens n tabs of pages on a port that refuses connections (their icons
  // fail at once) and lets them load.
  void AddTabs(int n) {
    for (int i = 0; i < n; ++i) {
      platform::fakeweb::FakePage page;
      page.url = refusing.BaseUrl() + "/p" + std::to_string(i);
      page.commitMs = 10;
      page.loadMs = 20;
      platform::fakeweb::SetPage(page);
      game->Browser->AddTab(page.url, true);
    }
    platform::headless::Advance(1000);
  }
  // Where the active tab's page is, in the window's client coordinates.
  TRect PageBounds() const { return game->Browser->GetTab(game->Browser->ActiveIndex())->Bounds(); }
  // Logs the window-manager moves the game window is asked for.
  void WatchDrags() {
    auto old = platform::GetWindowProc(G());
    platform::SetWindowProc(G(), [this, old](platform::Hwnd h, uint32_t msg, platform::WParam w,
                                             platform::LParam l) {
      if (msg == wm::SysCommand && (w & 0xFFF0) == syscmd::Move) ++drags;
      return platform::CallWindowProc(old, h, msg, w, l);
    });
  }

  std::unique_ptr<striptest::ScopedCacheHome> cacheHome;
  testhttp::RefusingPort refusing;
  std::unique_ptr<platform::Form> launcher;
  std::unique_ptr<TFFrmBrowser> game;
  std::unique_ptr<TFFrmFullScreen> bar;
  int drags = 0;
};
