#pragma once
// The launcher and the login window on the headless backend, created as
// start-up creates them, with the login page and the statistics page served
// by the scripted browser. The game window is a recording stand-in.
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "build_config.h"
#include "forms/FrmLogin.h"
#include "forms/FrmMain.h"
#include "headless_fixture.h"
#include "platform/headless/fake_browser.h"
#include "platform/shell.h"

class LoginWindowsTest : public HeadlessTest {
 protected:
  static constexpr const char* kIndexUrl = "http://site.test/qtbx/dlqn/index.php?srcid=t";
  static constexpr const char* kLoginUrl = "http://site.test/qtbx/dlqn/login.php?srcid=t";

  // The launcher's place on the default 1366 x 768 screen: centred.
  static constexpr int32_t kLeft = (1366 - 1113) / 2;
  static constexpr int32_t kTop = (768 - 606) / 2;

  struct GameWindowRecord {
    bool visible = false;
    int shows = 0;
    std::vector<std::string> tabs;
    std::vector<platform::BrowserSession> sessions;  // each tab's session to start from
    std::vector<std::pair<int, std::string>> lockedCaptions;
    int addTabResult = 0;  // -1 makes AddTab fail
  };

  void SetUp() override {
    HeadlessTest::SetUp();
    platform::fakeweb::ClearPages();
    savedGlobals_ = app::AppGlobals();
    Fresh();
  }

  void TearDown() override {
    if (launcher) launcher->SetLoginWindow(nullptr);
    login.reset();
    launcher.reset();
    platform::fakeweb::ClearPages();
    app::AppGlobals() = savedGlobals_;
    SetCommandLine({"corvane"});
    HeadlessTest::TearDown();
  }

  // A clean slate within one test: no windows, the clock at 0, the globals
  // as start-up leaves them for a plain start, the pages served.
  void Fresh() {
    if (launcher) launcher->SetLoginWindow(nullptr);
    login.reset();
    launcher.reset();
    platform::headless::Reset();
    platform::application::ResetForTests();
    SetCommandLine({"corvane"});
    app::TAppGlobals& g = app::AppGlobals();
    g.FromHandleValue = -1;
    g.IndexUrl = kIndexUrl;
    g.LoginUrl = kLoginUrl;
    game = GameWindowRecord{};
    versionChecks = 0;
    Serve(kIndexUrl, 50);
    Serve(kLoginUrl, 50);
    Serve(StatsUrl(), 50);
  }

  // Whether the login window shows in its place over the launcher as the
  // player meets it: not cloaked, and what the pointer finds over its middle.
  bool LoginShownInPlace() const {
    const platform::Hwnd h = login->Handle();
    if (platform::GetWindowRect(h) != RectOfSize(kLeft + 435, kTop + 198, 595, 370)) return false;
    platform::Hwnd under = platform::WindowFromPoint({kLeft + 435 + 297, kTop + 198 + 185});
    while (under && platform::GetParent(under)) under = platform::GetParent(under);
    return under == h && !platform::IsWindowCloaked(h);
  }

  static std::string StatsUrl() { return std::string(CORVANE_STATS_BASE_URL) + "/CNZZ/qtbx.html"; }

  static void Serve(const std::string& url, uint32_t loadMs, int32_t status = 200) {
    platform::fakeweb::FakePage page;
    page.url = url;
    page.title = "page";
    page.commitMs = loadMs / 2;
    page.loadMs = loadMs;
    page.status = status;
    platform::fakeweb::SetPage(page);
  }

  static void SetCommandLine(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  // Start-up's order: the launcher, then the login window; then the loop
  // shows the launcher.
  void CreateWindows() {
    launcher = std::make_unique<TFFrmMain>();
    launcher->StartUpdateProcess = [this] { ++versionChecks; };
    ASSERT_TRUE(launcher->Create());
    platform::application::SetMainForm(launcher.get());
    login = std::make_unique<TFFrmLogin>(*launcher);
    ASSERT_TRUE(login->Create());
    launcher->SetLoginWindow(login.get());
    login->GameWindow.Visible = [this] { return game.visible; };
    login->GameWindow.Show = [this] {
      game.visible = true;
      ++game.shows;
    };
    login->GameWindow.AddTab = [this](const std::string& url, const platform::BrowserSession& session) {
      game.tabs.push_back(url);
      game.sessions.push_back(session);
      return game.addTabResult == -1 ? -1 : static_cast<int>(game.tabs.size()) - 1;
    };
    login->GameWindow.LockCaption = [this](int index, const std::string& caption) {
      game.lockedCaptions.emplace_back(index, caption);
    };
    launcher->Show();
    platform::headless::Advance(1);  // the browsers start their loads
  }

  // Loads the login page and waits until the window sits over the launcher.
  void CreateWindowsPlaced() {
    CreateWindows();
    platform::headless::Advance(1050);
    ASSERT_TRUE(login->IsPositioned());
  }

  std::unique_ptr<TFFrmMain> launcher;
  std::unique_ptr<TFFrmLogin> login;
  GameWindowRecord game;
  int versionChecks = 0;

 private:
  app::TAppGlobals savedGlobals_;
};
