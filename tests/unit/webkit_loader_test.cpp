// The program's side of the WebKit module: finding out what is wrong with a
// module that will not do, and handing the engines of controls created
// before WebKit was loaded on to the module's, told what they were asked in
// the meantime.
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/gtk/webkit_module.h"
#include "platform/window.h"

using namespace platform;
using namespace platform::detail;

namespace {

std::string BuildDir() {
  const std::string exe = CORVANE_BINARY;
  return exe.substr(0, exe.rfind('/') + 1);
}

TEST(WebKitModule, ModulesThatWillNotDoAreToldApart) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {BuildDir() + "no-such-module.so", "no-such-module.so"},
      // A shared object of ours, but not this module.
      {BuildDir() + "webkit-extensions/libcorvane-webext.so", "not the program's WebKit module"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LoadWebKitModuleFrom(c.path, error), nullptr) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(WebKitModule, TheBuildsModuleLoadsAndRefusesAnotherBuild) {
  const std::string path = BuildDir() + "libcorvane-webkit.so";
  std::string error;
  const WebKitModule* module = LoadWebKitModuleFrom(path, error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_TRUE(module->createEngine && module->clearCaches && module->setWebProcessSharing &&
              module->releaseWarmView && module->warmViewReadyForTests);

  // The entry itself turns down a program of another make.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto entry = reinterpret_cast<WebKitModuleEntry>(dlsym(handle, kWebKitModuleEntry));
  ASSERT_NE(entry, nullptr);
  const WebKitHost host{};
  EXPECT_EQ(entry(kWebKitModuleAbi + 1, sizeof(Browser), &host), nullptr);
  EXPECT_EQ(entry(kWebKitModuleAbi, sizeof(Browser) + 8, &host), nullptr);
  EXPECT_EQ(entry(kWebKitModuleAbi, sizeof(Browser), nullptr), nullptr);
  dlclose(handle);
}

// The module's engines of this test: each writes down what it is told, and
// all are in the ready state the test sets.
std::vector<std::string> g_told;
int32_t g_readyState = readystate::Complete;
std::vector<std::function<void(BrowserSession)>> g_exports;

class RecordingEngine final : public BrowserEngine {
 public:
  explicit RecordingEngine(Browser& control) : name_(std::to_string(control.Application().id) + " ") {}
  void Attach(Hwnd host) override { Tell("attach " + std::to_string(host)); }
  void Detach() override { Tell("detach"); }
  void Resize(int32_t w, int32_t h) override { Tell("resize " + std::to_string(w) + "x" + std::to_string(h)); }
  void SendToBack() override { Tell("to back"); }
  void Navigate(const std::string& url) override { Tell("navigate " + url); }
  void Stop() override { Tell("stop"); }
  void Reload() override { Tell("reload"); }
  void DropPage() override { Tell("drop"); }
  int32_t ReadyState() const override { return g_readyState; }
  bool Busy() const override { return false; }
  std::string Url() const override { return "recorded"; }
  std::string Title() const override { return {}; }
  void OptionsChanged() override { Tell("options"); }
  void KillProcessForTests() override {}
  void UseOwnSession(const BrowserSession& from) override {
    Tell("own session of " + std::to_string(from.cookies.size()) + " cookies");
  }
  // Answered when the test says so (g_exports).
  void ExportSession(std::function<void(BrowserSession)> done) override {
    Tell("export");
    g_exports.push_back(std::move(done));
  }

 private:
  void Tell(const std::string& what) { g_told.push_back(name_ + what); }
  std::string name_;
};

const WebKitModule kRecordingModule{
    [](Browser& control) -> std::unique_ptr<BrowserEngine> { return std::make_unique<RecordingEngine>(control); },
    [] {}, [](WebProcessSharing) {}, [] {}, [] { return false; }};

class WaitingEngineTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_told.clear();
    g_exports.clear();
    g_readyState = readystate::Complete;
    CreateParams p;
    p.className = "TFormHost";
    p.bounds = RectOfSize(10, 10, 500, 400);
    form_ = CreateWindow(p);
  }
  void TearDown() override {
    if (IsWindow(form_)) DestroyWindow(form_);
    HeadlessTest::TearDown();
  }
  // A control as it is before WebKit is loaded: its engine waits, and has
  // been given the control's window, as a new control's engine is.
  std::unique_ptr<Browser> WaitingControl(const std::string& group = "") {
    auto control = Browser::Create(form_, {.processGroup = group});
    control->Engine().Detach();
    control->ReplaceEngine(NewWaitingEngine(*control));
    control->Engine().Attach(control->Handle());
    control->Engine().Resize(0, 0);
    return control;
  }
  std::string Id(const Browser& control) { return std::to_string(control.Application().id) + " "; }
  Hwnd form_ = 0;
};

TEST_F(WaitingEngineTest, WhatAControlWasAskedMeanwhileReachesItsEngineInOrder) {
  auto first = WaitingControl();
  auto second = WaitingControl();
  first->SetBounds(40, -56, 89, 41);
  first->Navigate("http://stats/");
  second->SetBounds(0, 0, 595, 370);
  second->SendToBack();
  BrowserSession session;
  session.cookies.push_back({"127.0.0.1", "/", "player", "A"});
  second->UseOwnSession(session);
  second->Navigate("http://site/a");
  second->Stop();
  second->Navigate("http://site/b");
  EXPECT_TRUE(second->Busy());
  EXPECT_EQ(second->ReadyState(), readystate::Uninitialized);
  EXPECT_TRUE(g_told.empty());

  HandOnWaitingEngines(kRecordingModule);
  const std::string a = Id(*first), b = Id(*second);
  const std::vector<std::string> want{
      a + "attach " + std::to_string(first->Handle()), a + "resize 89x41", a + "navigate http://stats/",
      b + "own session of 1 cookies", b + "attach " + std::to_string(second->Handle()), b + "resize 595x370",
      b + "to back",
      b + "navigate http://site/a", b + "stop", b + "navigate http://site/b"};
  EXPECT_EQ(g_told, want);
  // From now on the control talks to WebKit's engine itself.
  EXPECT_EQ(second->ReadyState(), readystate::Complete);
  second->Refresh();
  EXPECT_EQ(g_told.back(), b + "reload");

  // Handed on once: nothing waits any more.
  g_told.clear();
  HandOnWaitingEngines(kRecordingModule);
  EXPECT_TRUE(g_told.empty());
}

// The login page shares the statistics page's web process: its view is made
// only once the statistics page has started, so that WebKit has that process
// to give it. A control of no group does not wait.
TEST_F(WaitingEngineTest, AGroupsOtherControlsWaitUntilItsFirstHasStartedItsPage) {
  g_readyState = readystate::Uninitialized;
  auto stats = WaitingControl("pages");
  stats->Navigate("http://stats/");
  auto login = WaitingControl("pages");
  login->Navigate("http://site/login");
  auto alone = WaitingControl();
  alone->Navigate("http://site/alone");

  HandOnWaitingEngines(kRecordingModule);
  const std::string s = Id(*stats), l = Id(*login), a = Id(*alone);
  auto told = [&](const std::string& what) { return std::count(g_told.begin(), g_told.end(), what); };
  EXPECT_EQ(told(s + "navigate http://stats/"), 1);
  EXPECT_EQ(told(a + "navigate http://site/alone"), 1);
  EXPECT_EQ(told(l + "navigate http://site/login"), 0);
  EXPECT_TRUE(login->Busy()) << "the login page is still asked for";
  EXPECT_FALSE(HandOnStartedGroups(kRecordingModule, false));

  g_readyState = readystate::Loading;  // the statistics page has started
  EXPECT_TRUE(HandOnStartedGroups(kRecordingModule, false));
  EXPECT_EQ(g_told.back(), l + "navigate http://site/login");
}

TEST_F(WaitingEngineTest, AControlThatWentMeanwhileIsLeftOutAndAStoppedLoadIsNotBusy) {
  auto gone = WaitingControl();
  gone->Navigate("http://site/gone");
  auto kept = WaitingControl();
  kept->Navigate("http://site/kept");
  kept->Stop();
  EXPECT_FALSE(kept->Busy());
  gone.reset();

  HandOnWaitingEngines(kRecordingModule);
  for (const std::string& told : g_told) EXPECT_EQ(told.rfind(Id(*kept), 0), 0u) << told;
  EXPECT_EQ(g_told.back(), Id(*kept) + "stop");
}

}  // namespace

namespace {

// An export asked for while WebKit was still loading is asked of WebKit's
// engine once it takes over, and answered once.
TEST_F(WaitingEngineTest, AnExportAskedMeanwhileIsAnsweredByWebKitsEngineOnce) {
  auto control = WaitingControl();
  std::vector<BrowserSession> answers;
  control->ExportSession([&answers](BrowserSession s) { answers.push_back(std::move(s)); });
  HandOnWaitingEngines(kRecordingModule);
  EXPECT_EQ(std::count(g_told.begin(), g_told.end(), Id(*control) + "export"), 1);
  ASSERT_EQ(g_exports.size(), 1u);
  BrowserSession session;
  session.cookies.push_back({"127.0.0.1", "/", "player", "A"});
  g_exports[0](session);
  g_exports[0](BrowserSession{});  // a second answer to the same request is dropped
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], session);
}

}  // namespace
