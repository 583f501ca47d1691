// The version check end to end: a real HTTP server on loopback, the check on a
// worker thread, its message boxes shown through the headless user-interface
// thread, and the recorded shell opens.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/version_check.h"
#include "headless_fixture.h"
#include "platform/dialogs.h"
#include "platform/framework.h"
#include "child_process.h"
#include "platform/core/core.h"
#include "platform/platform.h"
#include "test_http_server.h"

using namespace app;
using platform::headless::MessageBoxes;
using platform::headless::ShellOpens;
using platform::headless::ShownMessageBox;
using testhttp::Request;
using testhttp::Response;
using testhttp::TestHttpServer;

namespace {

constexpr const char* kTitle = "Corvane微端";
constexpr const char* kPrompt105 = "检测到新版本V1.05，确定要立即启动更新吗？";
constexpr const char* kLatest = "当前为最新版本：V1.00，无需更新！";
constexpr const char* kError = "获取版本信息出错，请稍后重试！";

// Handles the user-interface thread's work until `done` holds; false after a
// generous bound. Sleeps until work arrives for the user-interface thread or
// `wakeFd` (when given) is written.
bool PumpUntil(const std::function<bool()>& done, int wakeFd = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    platform::headless::Flush();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{platform::detail::IncomingSendFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
  }
}

// A check that ends at once: the process quits while it hangs or while its
// prompt waits for a user-interface thread that is no longer there.
int CheckThenQuit(const std::vector<std::string>& args) {
  platform::InitOptions options;
  options.backend = "headless";
  options.registerInstance = false;
  if (!platform::Initialize(options)) return 3;
  platform::application::SetTitle(kTitle);
  StartVersionCheck(args.at(0) == "manual" ? VersionCheckKind::Manual : VersionCheckKind::StartUp,
                    args.at(1));
  char byte;
  (void)!read(3, &byte, 1);  // quit when told, as a user closing the client would
  return 0;
}
const bool kCheckThenQuit = testchild::Register("version-check-then-quit", CheckThenQuit);

int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  closedir(dir);
  return count;
}

class VersionCheckTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::application::SetTitle(kTitle);
  }

  // The site serves `reply` for the version address; /moved redirects there.
  void Serve(Response reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

  // Runs one check on a worker thread of the test's own, pumping the
  // user-interface thread until the check has ended.
  void RunCheck(VersionCheckKind kind, const std::string& base) {
    std::atomic<bool> done{false};
    const int ended = eventfd(0, EFD_CLOEXEC);
    std::thread worker([&] {
      RunVersionCheck(VersionCheckJob{kind, base, kTitle, nullptr});
      done = true;
      uint64_t one = 1;
      (void)!write(ended, &one, sizeof one);
    });
    const bool finished = PumpUntil([&] { return done.load(); }, ended);
    worker.join();  // a check that never ends fails the test here rather than hanging it
    close(ended);
    ASSERT_TRUE(finished);
  }

  std::mutex mutex_;
  Response reply_;
  TestHttpServer server_{[this](const Request& r) {
    if (r.target.rfind("/moved/", 0) == 0) return Response::Redirect(r.target.substr(6));
    std::lock_guard lock(mutex_);
    return reply_;
  }};
};

struct Box {
  std::string text;
  std::string caption;
  uint32_t flags;
};

void ExpectBoxes(const std::vector<Box>& expected, const std::string& label) {
  const std::vector<ShownMessageBox> shown = MessageBoxes();
  ASSERT_EQ(shown.size(), expected.size()) << label;
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].text) << label;
    EXPECT_EQ(shown[i].caption, expected[i].caption) << label;
    EXPECT_EQ(shown[i].flags, expected[i].flags) << label;
    EXPECT_EQ(shown[i].owner, 0) << label;
  }
}

Box PromptBox(const std::string& version) {
  return {"检测到新版本V" + version + "，确定要立即启动更新吗？", "系统提示",
          mb::OkCancel | mb::IconInformation};
}
const Box kLatestBox{kLatest, "系统提示", mb::Ok | mb::IconInformation};
const Box kErrorBox{kError, kTitle, mb::Ok};

struct ReplyCase {
  const char* label;
  Response reply;
  std::vector<Box> startUp;  // what the silent check shows
  std::vector<Box> manual;   // what the menu's check shows
  std::vector<std::string> opens;  // opened after OK on the prompt
};

TEST_F(VersionCheckTest, RepliesAndTheirOutcomes) {
  const std::string gbkUrl = "http://dl.example/\xCF\xC2\xD4\xD8";  // "下载" in GBK
  const ReplyCase cases[] = {
      {"newer with url", Response::Text("|version=1.05|url=http://dl.example/setup.exe|"),
       {PromptBox("1.05")}, {PromptBox("1.05")}, {"http://dl.example/setup.exe"}},
      {"same version", Response::Text("|version=1.00|url=http://dl.example/x|"),
       {}, {kLatestBox}, {}},
      {"newer without url", Response::Text("|version=2|"), {}, {kLatestBox}, {}},
      {"newer with empty url", Response::Text("|version=2|url=|"), {}, {kLatestBox}, {}},
      {"two lines", Response::Text("version=1.5\r\nurl=http://dl.example/two"),
       {PromptBox("1.50")}, {PromptBox("1.50")}, {"http://dl.example/two"}},
      {"keys in other case, other items", Response::Text("|note=x|URL=http://u|Version= 3 |"),
       {PromptBox("3.00")}, {PromptBox("3.00")}, {"http://u"}},
      {"older", Response::Text("|version=0.9|url=http://dl.example/x|"), {}, {kLatestBox}, {}},
      // 32-bit comparison: 1.0000001 is a float above 1, 1.00000001 rounds to 1.
      {"just above in float", Response::Text("|version=1.0000001|url=http://u|"),
       {PromptBox("1.00")}, {PromptBox("1.00")}, {"http://u"}},
      {"equal in float", Response::Text("|version=1.00000001|url=http://u|"), {}, {kLatestBox}, {}},
      {"empty reply", Response::Text(""), {}, {kErrorBox}, {}},
      {"not a number", Response::Text("|version=abc|url=http://u|"), {}, {kErrorBox}, {}},
      {"number with junk", Response::Text("|version=1.5x|url=http://u|"), {}, {kErrorBox}, {}},
      {"no version", Response::Text("|url=http://u|"), {}, {kErrorBox}, {}},
      {"server error", Response::Status(500), {}, {kErrorBox}, {}},
      {"reply of megabytes",
       Response::Text("version=2|url=http://u|" + std::string(3 * 1024 * 1024, 'x')), {},
       {kErrorBox}, {}},
      {"declared charset", Response::Text("version=1.2|url=" + gbkUrl, "text/plain; charset=GBK"),
       {PromptBox("1.20")}, {PromptBox("1.20")}, {"http://dl.example/下载"}},
      // Only web addresses reach the opener; anything else is no address.
      {"option for the opener", Response::Text("|version=2|url=--manual|"), {}, {kLatestBox}, {}},
      {"local file", Response::Text("|version=2|url=file:///etc/passwd|"), {}, {kLatestBox}, {}},
      {"program path", Response::Text("|version=2|url=/usr/bin/xterm|"), {}, {kLatestBox}, {}},
      {"other scheme", Response::Text("|version=2|url=smb://host/setup.desktop|"), {}, {kLatestBox}, {}},
      {"upper-case scheme", Response::Text("|version=2|url=HTTPS://dl.example/a|"),
       {PromptBox("2.00")}, {PromptBox("2.00")}, {"HTTPS://dl.example/a"}},
      {"unknown charset", Response::Text("version=1.2|url=http://u", "text/plain; charset=x-nope"),
       {}, {kErrorBox}, {}},
  };
  for (const ReplyCase& c : cases) {
    Serve(c.reply);
    for (VersionCheckKind kind : {VersionCheckKind::StartUp, VersionCheckKind::Manual}) {
      const bool manual = kind == VersionCheckKind::Manual;
      const std::string label = std::string(c.label) + (manual ? " (manual)" : " (start-up)");
      platform::headless::Reset();
      RunCheck(kind, server_.BaseUrl());
      ExpectBoxes(manual ? c.manual : c.startUp, label);
      const bool prompted = !(manual ? c.manual : c.startUp).empty() &&
                            (manual ? c.manual : c.startUp)[0].flags & mb::OkCancel;
      EXPECT_EQ(ShellOpens(), prompted ? c.opens : std::vector<std::string>{}) << label;
    }
  }
}

TEST_F(VersionCheckTest, RequestCarriesTheVersionTextOfEachCheck) {
  Serve(Response::Text("|version=1.00|"));
  RunCheck(VersionCheckKind::StartUp, server_.BaseUrl());
  RunCheck(VersionCheckKind::Manual, server_.BaseUrl());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/client/qtbx/version.php?game=qtbx&version=1");
  EXPECT_EQ(requests[1].target, "/client/qtbx/version.php?game=qtbx&version=1.00");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Mozilla/5.0");
}

TEST_F(VersionCheckTest, CancelOpensNothing) {
  Serve(Response::Text("|version=1.05|url=http://dl.example/setup.exe|"));
  platform::headless::QueueMessageBoxAnswer(idresult::Cancel);
  RunCheck(VersionCheckKind::StartUp, server_.BaseUrl());
  ExpectBoxes({PromptBox("1.05")}, "cancelled");
  EXPECT_TRUE(ShellOpens().empty());
}

TEST_F(VersionCheckTest, RedirectedVersionServiceIsFollowed) {
  Serve(Response::Text("|version=1.05|url=http://dl.example/setup.exe|"));
  RunCheck(VersionCheckKind::Manual, server_.BaseUrl() + "/moved");
  ExpectBoxes({PromptBox("1.05")}, "redirect");
  EXPECT_EQ(ShellOpens(), std::vector<std::string>{"http://dl.example/setup.exe"});
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(VersionCheckTest, UnreachableSiteIsSilentAtStartUpAndAnErrorOnDemand) {
  testhttp::RefusingPort nobody;
  RunCheck(VersionCheckKind::StartUp, nobody.BaseUrl());
  EXPECT_TRUE(MessageBoxes().empty());
  RunCheck(VersionCheckKind::Manual, nobody.BaseUrl());
  ExpectBoxes({kErrorBox}, "unreachable");
}

TEST_F(VersionCheckTest, StartedCheckRunsOnItsOwnThreadUntilStopped) {
  // A site that never answers: the caller gets control back at once and the
  // check waits on a thread named UpdateProcess, showing nothing. Stopping
  // abandons the request and joins the thread.
  Serve(Response::Hang());
  StartVersionCheck(VersionCheckKind::Manual, server_.BaseUrl());
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_EQ(ThreadsNamed("UpdateProcess"), 1);
  platform::headless::Flush();
  EXPECT_TRUE(MessageBoxes().empty());
  StopVersionChecks();
  EXPECT_EQ(ThreadsNamed("UpdateProcess"), 0);
  platform::headless::Flush();
  EXPECT_TRUE(MessageBoxes().empty());  // a stopped check reports nothing
  server_.ReleaseHanging();
}

TEST_F(VersionCheckTest, ErrorCaptionIsTheTitleWhenTheCheckStarted) {
  // The worker never reads the application's state: the title it shows is
  // the one taken when it started.
  Serve(Response::Hang());
  StartVersionCheck(VersionCheckKind::Manual, server_.BaseUrl());
  ASSERT_TRUE(server_.WaitForRequests(1));
  platform::application::SetTitle("another title");
  server_.ReleaseHanging();  // the check fails and says so
  ASSERT_TRUE(PumpUntil([] { return !MessageBoxes().empty(); }));
  ExpectBoxes({kErrorBox}, "caption");
  StopVersionChecks();
}

TEST_F(VersionCheckTest, SeveralManualChecksRunAtOnce) {
  Serve(Response::Text("|version=1.05|url=http://dl.example/setup.exe|"));
  for (int i = 0; i < 3; ++i) StartVersionCheck(VersionCheckKind::Manual, server_.BaseUrl());
  ASSERT_TRUE(PumpUntil([] { return ShellOpens().size() == 3; }));
  ExpectBoxes({PromptBox("1.05"), PromptBox("1.05"), PromptBox("1.05")}, "three checks");
  StopVersionChecks();
  EXPECT_EQ(ThreadsNamed("UpdateProcess"), 0);
}

TEST_F(VersionCheckTest, ProcessEndsWhileACheckHangsOrWaitsToShowItsPrompt) {
  // Another process (spawned, so no thread of ours is in it) starts a check
  // and quits: its request hangs, or its prompt waits for a user-interface
  // thread that has stopped. It still ends, cleanly.
  for (const char* kind : {"startup", "manual"}) {
    const bool prompt = std::string(kind) == "manual";
    Serve(prompt ? Response::Text("|version=2|url=http://dl.example/x|") : Response::Hang());
    const size_t before = server_.Requests().size();
    int quit[2];
    ASSERT_EQ(pipe2(quit, O_CLOEXEC), 0);
    testchild::Child child("version-check-then-quit", {kind, server_.BaseUrl()}, {quit[0]});
    close(quit[0]);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(server_.WaitForRequests(before + 1)) << kind;
    (void)!write(quit[1], "q", 1);
    close(quit[1]);
    EXPECT_EQ(child.Wait(20000), std::optional<int>(0)) << kind;
    server_.ReleaseHanging();
  }
}

TEST(VersionFormatTest, DownloadAddresses) {
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://dl.example/setup.exe", true}, {"https://dl.example", true},
      {"HtTp://h?x=1", true}, {"http://dl.example/下载", true},
      {"", false}, {"-http://x", false}, {"--manual", false}, {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false}, {"smb://host/setup.desktop", false}, {"http:/x", false},
      {"http://", false}, {"http:///etc/passwd", false}, {"https://?q", false},
      {"http://h/a b", false}, {"http://h/\n", false}, {" http://h", false},
      {"javascript:alert(1)", false}, {"httpx://h", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDownloadAddress(c.url), c.ok) << c.url;
}

TEST(VersionFormatTest, NumbersInAndOut) {
  EXPECT_EQ(VersionText(VersionCheckKind::StartUp), "1");
  EXPECT_EQ(VersionText(VersionCheckKind::Manual), "1.00");
  const struct {
    float value;
    const char* text;
  } formats[] = {{1.05f, "1.05"}, {1.0f, "1.00"}, {2.5f, "2.50"}, {1.125f, "1.13"},
                 {1.005f, "1.00"}, {9.999f, "10.00"}, {0.0f, "0.00"}, {12345.678f, "12345.68"}};
  for (const auto& f : formats) EXPECT_EQ(FormatVersion(f.value), f.text) << f.value;

  const struct {
    const char* text;
    std::optional<float> value;
  } parses[] = {{"1.05", 1.05f}, {" 2 ", 2.0f}, {"+1.5", 1.5f}, {"1e1", 10.0f}, {".5", 0.5f},
                {"", std::nullopt}, {"abc", std::nullopt}, {"1.5x", std::nullopt},
                {"1,5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
                {"1e99", std::nullopt}, {"0x10", std::nullopt}, {"- 1", std::nullopt}};
  for (const auto& p : parses) EXPECT_EQ(ParseVersionNumber(p.text), p.value) << p.text;
}

}  // namespace
