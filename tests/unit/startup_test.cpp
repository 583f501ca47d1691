// Start-up: AppGlobals and Config.ini, and the start modes as real processes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/app_globals.h"
#include "entry/startup.h"
#include "build_config.h"
#include "headless_fixture.h"
#include "platform/core/core.h"

// POSIX does not require a header to declare environ, hence the declaration here; Child copies
// this process's environment from it.
extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A fresh folder made by mkdtemp and removed with its contents when the object goes. The
// error_code overload of remove_all keeps the destructor from throwing.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    char tmpl[] = "/tmp/corvane-startup-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Binary mode writes content byte for byte, with no line-end translation; the temporary stream
  // is flushed and closed at the end of the statement.
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(path / name, std::ios::binary) << content;
  }
};

// Section and key names match without case, and the value is trimmed and unquoted, then cleaned as
// CleanSourceId does. A missing key or section gives the default "weiduan-unknow", while a present
// but empty key gives "". Within the section the first SrcID wins, and garbage bytes or malformed
// lines before the section do not stop the parse.
TEST(SourceId, ReadFromTheAppSetSectionAndCleaned) {
  struct Case {
    const char* ini;
    const char* expected;
  } cases[] = {
      {"[AppSet]\nSrcID=C:\\dl\\weiduan-abc(2).exe\n", "weiduan-abc"},
      {"[AppSet]\r\nSrcID=site.one\r\n", "site"},
      {"[appset]\nsrcid = plain \n", "plain"},                 // names without case, value trimmed
      {"[AppSet]\nSrcID=\"quoted.x\"\n", "quoted"},
      {"[Other]\nSrcID=elsewhere\n[AppSet]\nKey=1\n", "weiduan-unknow"},  // the key is missing
      {"", "weiduan-unknow"},
      {"[AppSet]\nSrcID=first\nSrcID=second\n", "first"},
      {"[AppSet]\nSrcID=\n", ""},
      {"\x01\x02\xff\xfe[AppSet\n=\n===\n[AppSet]\nSrcID=a:b\\c\n", "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::SourceIdFromIni(c.ini), c.expected) << c.ini;
}

TEST(AppGlobalsInit, DefaultsAndLoginAddresses) {
  ScratchDir dir;
  // AppDir is the folder of the given path with a trailing "/"; the login addresses are the
  // built-in site base followed by fixed paths and the identifier.
  app::InitAppGlobals((dir.path / "corvane").string());
  const auto& g = app::AppGlobals();
  EXPECT_EQ(g.AppDir, dir.path.string() + "/");
  EXPECT_FALSE(g.IsFullScreen);
  EXPECT_EQ(g.CaptionMargins, (TRect{1, 1, 1, 100}));
  EXPECT_EQ(g.FromHandleValue, -1);
  EXPECT_GE(g.OSVersion.majorVersion, 6u);
  // No Config.ini: no identifier, not even the default.
  EXPECT_EQ(g.SrcID, "");
  EXPECT_EQ(g.IndexUrl, std::string(CORVANE_SITE_BASE_URL) + "/qtbx/dlqn/index.php?srcid=");
  EXPECT_EQ(g.LoginUrl, std::string(CORVANE_SITE_BASE_URL) + "/qtbx/dlqn/login.php?srcid=");
}

// Each row gets its own scratch folder and initializes the globals again, so nothing carries over
// between rows. A folder named Config.ini, a file with NUL bytes, and a key lying after 3 << 20
// bytes of filler all fall back to the default, which then shows up in the index address.
TEST(AppGlobalsInit, ConfigFileCases) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> make;
    const char* expected;
  } cases[] = {
      {"with the key", [](const ScratchDir& d) { d.Write("Config.ini", "[AppSet]\nSrcID=weiduan-abc(2).exe\n"); },
       "weiduan-abc"},
      {"without the key", [](const ScratchDir& d) { d.Write("Config.ini", "[AppSet]\n"); }, "weiduan-unknow"},
      {"a folder of that name", [](const ScratchDir& d) { fs::create_directory(d.path / "Config.ini"); },
       "weiduan-unknow"},
      {"binary", [](const ScratchDir& d) { d.Write("Config.ini", std::string("\0\xff[AppSet]\0SrcID=x", 18)); },
       "weiduan-unknow"},
      {"huge, key past the first megabyte",
       [](const ScratchDir& d) { d.Write("Config.ini", std::string(3 << 20, 'z') + "\n[AppSet]\nSrcID=late\n"); },
       "weiduan-unknow"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    c.make(dir);
    app::InitAppGlobals((dir.path / "corvane").string());
    EXPECT_EQ(app::AppGlobals().SrcID, c.expected) << c.name;
    EXPECT_EQ(app::AppGlobals().IndexUrl,
              std::string(CORVANE_SITE_BASE_URL) + "/qtbx/dlqn/index.php?srcid=" + c.expected)
        << c.name;
  }
}

TEST(AppGlobalsInit, SourceIdCannotChangeTheLoginAddresses) {
  ScratchDir dir;
  // The raw value is first cut to what follows its last "/", then percent-encoded into both
  // addresses. As a result "&", "=", "#", space, "?" and "%" cannot add parameters or end the
  // query.
  dir.Write("Config.ini", "[AppSet]\nSrcID=/dl/a&next=x#y z?%\n");
  app::InitAppGlobals((dir.path / "corvane").string());
  const auto& g = app::AppGlobals();
  EXPECT_EQ(g.SrcID, "a&next=x#y z?%");
  const std::string base = CORVANE_SITE_BASE_URL;
  EXPECT_EQ(g.IndexUrl, base + "/qtbx/dlqn/index.php?srcid=a%26next%3Dx%23y%20z%3F%25");
  EXPECT_EQ(g.LoginUrl, base + "/qtbx/dlqn/login.php?srcid=a%26next%3Dx%23y%20z%3F%25");
}

// The Type key is found without case, but its value must match exactly, so "autostart" or
// "AutoStart " with a trailing space start normally. ShowDeskIcon and CreateDeskIcon both give
// DeskIcon. An unknown value, a missing Type, or a Type inside an unclosed quote gives Normal.
TEST(StartModes, TypeKeyWithoutCaseValueExactly) {
  struct Case {
    const char* line;
    app::StartMode mode;
  } cases[] = {
      {"\"/opt/Corvane App/corvane\" |type=AutoStart|", app::StartMode::AutoStart},
      {"\"/opt/x=y/corvane\" |TYPE=AutoStart|", app::StartMode::AutoStart},
      {"corvane |type=autostart|", app::StartMode::Normal},
      {"corvane |Type=ShowDeskIcon|", app::StartMode::DeskIcon},
      {"corvane |Type=CreateDeskIcon|", app::StartMode::DeskIcon},
      {"corvane |Type=OpenKeldo|", app::StartMode::OpenKeldo},
      {"corvane |Type=NewAccount|FromHandle=987|", app::StartMode::Normal},
      {"corvane |Type=AutoStart |", app::StartMode::Normal},  // a trailing space is part of the value
      {"corvane |type=A|Type=AutoStart|", app::StartMode::Normal},  // the first Type wins
      {"", app::StartMode::Normal},
      {"|||'|type=AutoStart", app::StartMode::Normal},  // inside an unclosed quote
  };
  for (const auto& c : cases) EXPECT_EQ(app::StartModeOf(c.line), c.mode) << c.line;
}

// A headless corvane process with a scratch registry.
class Child {
 public:
  // Starts the corvane binary with one argument and this process's environment. The platform is
  // forced to headless, an inherited record setting is dropped, and extraEnv is appended last. If
  // the spawn fails, pid_ stays 0, which tests check through pid().
  Child(const std::string& arg, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // rfind from position 0 is a prefix test.
      if (v.rfind("CORVANE_PLATFORM=", 0) == 0 || v.rfind("CORVANE_HEADLESS_RECORD=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("CORVANE_PLATFORM=headless");
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    // envp points into the strings of env, which must outlive the posix_spawn call.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a = arg;
    char* argv[] = {const_cast<char*>(CORVANE_BINARY), a.data(), nullptr};
    if (posix_spawn(&pid_, CORVANE_BINARY, nullptr, nullptr, argv, envp.data()) != 0) pid_ = 0;
  }
  // A process not yet seen to exit is killed and reaped so it cannot outlive the test.
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the process has ended within `ms`, while this
  // process keeps serving its own windows.
  std::optional<int> WaitForExit(int ms) {
    // Checks in 10 ms steps until ms is used up. Once a status is stored, the loop is skipped and
    // later calls return it without another waitpid. A ms of 0 makes exactly one check.
    for (int waited = 0; waited <= ms && !status_; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A death by signal is reported as 128 plus the signal number, so it can never read as a
        // clean exit 0.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      // Handling this process's messages between checks lets the child find and message windows
      // the test created.
      application::ProcessMessages();
      poll(nullptr, 0, 10);
    }
    return status_;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// This test process registered as an instance in a scratch runtime folder,
// with windows the started processes can look for.
class StartModeProcessTest : public HeadlessTest {
 protected:
  // XDG_RUNTIME_DIR points at the scratch folder so the instance registry belongs to this test
  // alone. Registering makes this process an instance the started processes can find.
  void SetUp() override {
    HeadlessTest::SetUp();
    setenv("XDG_RUNTIME_DIR", runtime_.path.c_str(), 1);
    ASSERT_TRUE(detail::RegisterInstance());
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    detail::UnregisterInstance();
    unsetenv("XDG_RUNTIME_DIR");
  }
  // The window's procedure appends every message it receives to received_ before default handling,
  // so tests can see what another process sent.
  Hwnd MakeWindow(const std::string& cls, const std::string& title) {
    CreateParams p;
    p.className = cls;
    p.title = title;
    p.bounds = RectOfSize(10, 10, 100, 100);
    p.proc = [this](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      received_.push_back(Message{h, msg, w, l, 0, {}});
      return DefWindowProc(h, msg, w, l);
    };
    Hwnd h = CreateWindow(p);
    ShowWindow(h, ShowCmd::Show);
    return h;
  }
  ScratchDir runtime_;
  std::vector<Message> received_;
};

// A shown window with the main class and this exact title is enough for an AutoStart process to
// end with status 0.
TEST_F(StartModeProcessTest, AutoStartEndsAtOnceWhenAnInstanceShowsItsMainWindow) {
  MakeWindow("TFFrmMain", "Corvane微端");
  Child second("|type=AutoStart|");
  ASSERT_GT(second.pid(), 0);
  EXPECT_EQ(second.WaitForExit(5000), 0);
}

// Class and title must match together. A main-class window with another title and a login-class
// window with the right title do not count, so the child starts normally.
TEST_F(StartModeProcessTest, AutoStartStartsNormallyWhenTheTitleDiffers) {
  MakeWindow("TFFrmMain", "Corvane");
  MakeWindow("TFFrmLogin", "Corvane微端");
  Child second("|type=AutoStart|");
  ASSERT_GT(second.pid(), 0);
  // It starts normally: its own main window can be found by its class and
  // title while it runs, and it ends when that window closes.
  Hwnd theirs = 0;
  for (int i = 0; i < 500 && !theirs; ++i) {
    theirs = FindWindow("TFFrmMain", "Corvane微端");
    if (!theirs) poll(nullptr, 0, 10);  // a retry towards a deadline, not a wait for time
  }
  ASSERT_NE(theirs, 0);
  // The window found belongs to the child, not to one this test made.
  EXPECT_FALSE(IsLocalWindow(theirs));
  // A zero wait shows the child is still running.
  EXPECT_FALSE(second.WaitForExit(0).has_value());
  PostMessage(theirs, wm::Close, 0, 0);
  EXPECT_EQ(second.WaitForExit(5000), 0);
}

// Without a desk icon window the modes just end. With one, exactly one message numbered 2051, with
// wParam 2051 and lParam 0, must reach it.
TEST_F(StartModeProcessTest, DeskIconModesNotifyTheDeskIconWindowAndEnd) {
  for (const char* mode : {"|Type=ShowDeskIcon|", "|Type=CreateDeskIcon|"}) {
    // With nobody to tell, the process just ends.
    Child alone(mode);
    EXPECT_EQ(alone.WaitForExit(5000), 0) << mode;
  }
  Hwnd deskIcon = MakeWindow("TFFrmDeskIcon", "Corvane微端");
  // Dropping what window creation delivered leaves only the child's messages.
  received_.clear();
  Child notifier("|Type=ShowDeskIcon|");
  EXPECT_EQ(notifier.WaitForExit(5000), 0);
  std::vector<Message> pings;
  for (auto& m : received_)
    if (m.message == 2051) pings.push_back(m);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].hwnd, deskIcon);
  EXPECT_EQ(pings[0].wParam, 2051u);
  EXPECT_EQ(pings[0].lParam, 0);
}

TEST_F(StartModeProcessTest, OpenKeldoOpensTheSitePageThroughTheShellAndEnds) {
  const std::string record = (runtime_.path / "record.txt").string();
  // The headless platform appends to this file what it asks the shell to do; exactly one open of
  // the site page is expected.
  Child keldo("|Type=OpenKeldo|", {"CORVANE_HEADLESS_RECORD=" + record});
  EXPECT_EQ(keldo.WaitForExit(5000), 0);
  std::ifstream in(record);
  std::string line, all;
  while (std::getline(in, line)) all += line + "\n";
  EXPECT_EQ(all, "open " + std::string(CORVANE_SITE_BASE_URL) + "/client/qtbx/tn.php?k=1\n");
}

TEST_F(StartModeProcessTest, TerminationSignalEndsTheLoopCleanly) {
  Child normal("|Type=NewAccount|FromHandle=12|");
  Hwnd theirs = 0;
  for (int i = 0; i < 300 && !theirs; ++i) {
    theirs = FindWindow("TFFrmMain", "Corvane微端");
    if (!theirs) poll(nullptr, 0, 10);
  }
  ASSERT_NE(theirs, 0);
  // SIGTERM must end the loop with status 0 rather than 128 plus the signal number.
  kill(normal.pid(), SIGTERM);
  EXPECT_EQ(normal.WaitForExit(5000), 0);
  // It left the registry: only our own socket remains.
  size_t sockets = 0;
  for (auto& e : fs::directory_iterator(runtime_.path / "corvane"))
    if (e.path().extension() == ".sock") ++sockets;
  // One socket left means the child removed its own entry from the registry on the way out.
  EXPECT_EQ(sockets, 1u);
}

}  // namespace
