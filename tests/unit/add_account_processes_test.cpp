// "是" and "否" of the add-account dialog with real processes: this test
// process holds the game window and the dialog; each answer starts the real
// corvane executable on the headless backend, which goes through its launcher
// and login window until its login page asks for the game (a scripted click)
// and then hands the game back or keeps its own game window.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmBrowser.h"
#include "headless_fixture.h"
#include "platform/core/core.h"
#include "platform/headless/fake_browser.h"
#include "platform/shell.h"
#include "strip_fixture.h"

extern char** environ;

namespace hl = platform::headless;
namespace fw = platform::fakeweb;

namespace {

// The real program, started by the dialog, with its own record file.
class Instance {
 public:
  Instance(const std::vector<std::string>& args, std::vector<std::string> env, std::string record)
      : record_(std::move(record)) {
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore = {CORVANE_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, CORVANE_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
  }
  ~Instance() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // Its exit status once it has ended.
  std::optional<int> Status() {
    int status = 0;
    if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  void Terminate() {
    if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
  }
  std::vector<std::string> Record() const {
    std::ifstream in(record_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Recorded(const std::string& line) const {
    for (const auto& l : Record())
      if (l == line) return true;
    return false;
  }

 private:
  std::string record_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

class AddAccountProcessesTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    fw::ClearPages();
    cacheHome = std::make_unique<striptest::ScopedCacheHome>();
    char tmpl[] = "/tmp/cv-addaccount-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    scratch = tmpl;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) savedRuntime = old;
    const std::string runtime = (scratch / "run").string();
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(platform::detail::RegisterInstance());
    app::AppGlobals() = app::TAppGlobals{};
    app::AppGlobals().OSVersion.majorVersion = 10;

    // Created after registering, so the other processes can reach them.
    game = std::make_unique<TFFrmBrowser>();
    ASSERT_TRUE(game->Create());
    game->Show();
    dlg = std::make_unique<TFFrmAddAccount>();
    ASSERT_TRUE(dlg->Create(game->Handle()));
    game->AddAccountDialog = dlg.get();
    hl::Flush();
    hl::SetProcessStarter([this](const hl::StartedProcess& p) {
      EXPECT_EQ(p.exe, platform::ExecutablePath());
      const size_t n = instances.size();
      instances.push_back(std::make_unique<Instance>(p.args, ChildEnvironment(n), RecordPath(n)));
      return instances.back()->Started();
    });
  }
  void TearDown() override {
    instances.clear();
    dlg.reset();
    game.reset();
    HeadlessTest::TearDown();
    platform::detail::UnregisterInstance();
    if (savedRuntime)
      ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    cacheHome.reset();
    app::AppGlobals() = app::TAppGlobals{};
  }

  std::string RecordPath(size_t n) const { return (scratch / ("record-" + std::to_string(n) + ".txt")).string(); }
  // The n-th started instance's login page asks for the game with its own
  // caption (account n).
  static std::string Caption(size_t n) { return "账号" + std::to_string(n + 1); }
  static std::string GameUrl(size_t n) {
    return app::SiteBaseUrl() + "/game/play.php?server=" + std::to_string(n + 1);
  }
  std::vector<std::string> ChildEnvironment(size_t n) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("CORVANE_", 0) == 0 || v.rfind("XDG_", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("CORVANE_PLATFORM=headless");
    env.push_back("CORVANE_HEADLESS_RECORD=" + RecordPath(n));
    env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    for (const char* var : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      env.push_back(std::string(var) + "=" + (scratch / ("home-" + std::to_string(n))).string());
    // Percent-encoded UTF-8, as the site writes its captions.
    std::string encoded;
    for (unsigned char c : Caption(n)) {
      static const char kHex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
    env.push_back("CORVANE_HEADLESS_CLICK=" + app::SiteBaseUrl() + "/qtbx/dlqn/ app://LoadGame:" + encoded + "|" +
                  GameUrl(n));
    return env;
  }

  void ClickButton(TstdUIBase* button) {
    dlg->ShowUnder(TRect{900, 60, 940, 92});
    ASSERT_TRUE(dlg->Visible());
    const TRect d = platform::GetWindowRect(dlg->Handle());
    const int32_t x = d.Left + button->GetLeft() + button->GetWidth() / 2;
    const int32_t y = d.Top + button->GetTop() + button->GetHeight() / 2;
    hl::MouseMove(x, y);
    hl::Click(hl::Button::Left, x, y);
    EXPECT_FALSE(dlg->Visible());
  }

  // Serves the other processes' sends to this one until `done` holds or
  // 20 s have passed (a loaded machine starts processes slowly).
  bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd pfd{platform::detail::IncomingSendFd(), POLLIN, 0};
      ::poll(&pfd, 1, 20);
      hl::Flush();
    }
    return true;
  }

  std::unique_ptr<striptest::ScopedCacheHome> cacheHome;
  std::filesystem::path scratch;
  std::optional<std::string> savedRuntime;
  std::unique_ptr<TFFrmBrowser> game;
  std::unique_ptr<TFFrmAddAccount> dlg;
  std::vector<std::unique_ptr<Instance>> instances;
};

TEST_F(AddAccountProcessesTest, YesHandsTheGameBackAndTheSecondProcessEnds) {
  fw::SetPage(fw::FakePage{GameUrl(0)});
  ClickButton(dlg->btn_ok);
  ASSERT_EQ(instances.size(), 1u);
  Instance& second = *instances[0];
  ASSERT_TRUE(ServeUntil([&] { return second.Status().has_value(); }));
  EXPECT_EQ(second.Status(), std::optional<int>(0));
  // The second process got as far as its launcher and login window, and
  // never showed a game window of its own.
  EXPECT_TRUE(second.Recorded("show TFFrmMain"));
  EXPECT_TRUE(second.Recorded("show TFFrmLogin"));
  EXPECT_FALSE(second.Recorded("show TFFrmBrowser"));

  ASSERT_EQ(game->Browser->TabCount(), 1);
  EXPECT_EQ(game->Browser->GetTab(0)->Caption, Caption(0));
  EXPECT_TRUE(game->Browser->GetTab(0)->CaptionLocked);
  EXPECT_EQ(game->Browser->ActiveIndex(), 0);
  hl::Advance(200);
  EXPECT_EQ(game->Browser->GetTab(0)->LocationUrl(), GameUrl(0));
  EXPECT_EQ(game->Browser->GetTab(0)->Caption, Caption(0)) << "the page's title does not replace it";
}

TEST_F(AddAccountProcessesTest, NoKeepsTwoGameWindows) {
  ClickButton(dlg->btn_cancel);
  ASSERT_EQ(instances.size(), 1u);
  Instance& second = *instances[0];
  // Its game window shows, then its launcher hides.
  ASSERT_TRUE(ServeUntil([&] { return second.Recorded("hide TFFrmMain") || second.Status(); }));
  EXPECT_TRUE(second.Recorded("show TFFrmBrowser"));
  EXPECT_FALSE(second.Status().has_value()) << "it keeps running with its own game";
  // Nothing came to this game window, which is still there.
  EXPECT_TRUE(game->Visible());
  EXPECT_EQ(game->Browser->TabCount(), 0);
  second.Terminate();
  ASSERT_TRUE(ServeUntil([&] { return second.Status().has_value(); }));
  EXPECT_EQ(second.Status(), std::optional<int>(0));
}

TEST_F(AddAccountProcessesTest, YesWithTheFirstGameWindowClosedOpensTheGameInTheSecondProcess) {
  ClickButton(dlg->btn_ok);
  ASSERT_EQ(instances.size(), 1u);
  // Gone before this process serves anything, so before the second process's
  // login can reach it.
  dlg.reset();
  game.reset();
  Instance& second = *instances[0];
  ASSERT_TRUE(ServeUntil([&] { return second.Recorded("hide TFFrmMain") || second.Status(); }));
  EXPECT_TRUE(second.Recorded("show TFFrmBrowser"));
  EXPECT_TRUE(second.Recorded("hide TFFrmLogin"));
  EXPECT_FALSE(second.Status().has_value()) << "the game stays in the second process";
  second.Terminate();
  ASSERT_TRUE(ServeUntil([&] { return second.Status().has_value(); }));
  EXPECT_EQ(second.Status(), std::optional<int>(0));
}

TEST_F(AddAccountProcessesTest, TwoYesInARowAddTwoTabsToTheFirstGameWindow) {
  for (size_t n = 0; n < 2; ++n) fw::SetPage(fw::FakePage{GameUrl(n)});
  ClickButton(dlg->btn_ok);
  ClickButton(dlg->btn_ok);
  ASSERT_EQ(instances.size(), 2u);
  ASSERT_TRUE(ServeUntil([&] { return instances[0]->Status() && instances[1]->Status(); }));
  EXPECT_EQ(instances[0]->Status(), std::optional<int>(0));
  EXPECT_EQ(instances[1]->Status(), std::optional<int>(0));
  ASSERT_EQ(game->Browser->TabCount(), 2);
  std::set<std::string> captions;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(game->Browser->GetTab(i)->CaptionLocked);
    captions.insert(game->Browser->GetTab(i)->Caption);
  }
  EXPECT_EQ(captions, (std::set<std::string>{Caption(0), Caption(1)}));
}

}  // namespace
