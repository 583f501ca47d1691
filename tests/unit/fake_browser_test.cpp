// The browser control on the headless backend: the shared contract with the
// scripted stand-in as its engine, and what the control itself does (its
// window, the page's script table, key relays).
#include "unit/browser_contract.h"

#include "headless_fixture.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"

using namespace platform;

namespace {

// Every served page and frame path is placed under this origin.
constexpr const char* kSite = "http://site.test";

// Runs the shared contract on the headless backend; each driver starts from an empty page table
// and hosts the controls in one shown window.
class FakeDriver : public contract::Driver {
 public:
  FakeDriver() {
    InitOptions options;
    options.backend = "headless";
    // With the manual clock set, the driver moves time itself in WaitFor through
    // headless::Advance.
    options.manualClock = true;
    options.registerInstance = false;
    Initialize(options);
    // Clears what an earlier driver or test left behind; the destructor does the same on the way
    // out.
    headless::Reset();
    fakeweb::ClearPages();
    CreateParams p;
    p.className = "TFakeDriver";
    p.bounds = RectOfSize(50, 50, 640, 480);
    window_ = CreateWindow(p);
    ShowWindow(window_, ShowCmd::Show);
  }
  ~FakeDriver() override {
    // The window may already be gone, so it is destroyed only while it still exists.
    if (IsWindow(window_)) DestroyWindow(window_);
    fakeweb::ClearPages();
    headless::Reset();
  }

  std::string Serve(const std::string& path, const contract::ServedPage& wanted) override {
    fakeweb::FakePage page;
    page.url = kSite + path;
    page.title = wanted.title;
    page.status = wanted.status;
    for (auto& f : wanted.frames) page.frames.push_back(kSite + f);
    // Commit and load times of 1000000 ms are far beyond the 10000 ms that WaitFor can advance, so
    // a hanging page never finishes within a test.
    if (wanted.hang) page.commitMs = page.loadMs = 1000000;
    page.setsCookies = wanted.setsCookies;
    fakeweb::SetPage(page);
    return page.url;
  }
  std::string Refused() override { return "http://127.0.0.1:9/"; }
  void ClickLink(Browser& b, const std::string& href, bool inFrame) override {
    fakeweb::ClickLink(b, href, inFrame);
  }
  void OpenWindow(Browser& b, const std::string& url) override { fakeweb::OpenWindow(b, url); }
  void CloseWindow(Browser& b) override { fakeweb::CloseWindow(b); }
  void KillProcess(Browser& b) override { fakeweb::KillProcess(b); }
  std::string CookiesSentTo(const std::string& url) override { return fakeweb::CookiesSentTo(url); }
  bool WaitFor(const std::function<bool()>& done) override {
    // Advances in 5 ms steps, up to 2000 times, and stops as soon as done() holds; the final call
    // reports whether it held.
    for (int i = 0; i < 2000 && !done(); ++i) headless::Advance(5);
    return done();
  }
  Hwnd Window() override { return window_; }

 private:
  Hwnd window_ = 0;
};

using contract::BrowserContract;
// The contract suite runs with this driver, and each call of the factory makes a new one.
INSTANTIATE_TEST_SUITE_P(FakeEngine, BrowserContract,
                         ::testing::Values(contract::DriverFactory([] { return std::make_unique<FakeDriver>(); })));

using FakeBrowserTest = HeadlessTest;

// Only the address and title are set; every other field keeps FakePage's defaults.
fakeweb::FakePage Page(const std::string& url, const std::string& title) {
  fakeweb::FakePage page;
  page.url = url;
  page.title = title;
  return page;
}

// A shown top-level host whose corner at 10,10 is the origin for the point tested in the first
// test.
Hwnd MakeWindow() {
  CreateParams p;
  p.className = "TFormHost";
  p.bounds = RectOfSize(10, 10, 500, 400);
  Hwnd h = CreateWindow(p);
  ShowWindow(h, ShowCmd::Show);
  return h;
}

TEST_F(FakeBrowserTest, ControlIsAChildWindowWithItsBoundsAndVisibility) {
  Hwnd form = MakeWindow();
  auto b = Browser::Create(form);
  ASSERT_TRUE(b);
  EXPECT_EQ(GetParent(b->Handle()), form);
  EXPECT_TRUE(b->Visible());
  b->SetBounds(-89, -41, 89, 41);  // off-screen placement, as a hidden tab
  EXPECT_EQ(GetWindowRect(b->Handle()), RectOfSize(-89, -41, 89, 41));
  EXPECT_EQ(b->Left(), -89);
  EXPECT_EQ(b->Height(), 41);
  b->SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(b->Handle()));
  b->SetBounds(2, 32, 300, 200);
  b->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(b->Handle()));
  // Screen point 17,47 is the host at 10,10 plus the control's offset 2,32 plus 5 pixels each way,
  // so the bounds given to the control are relative to its host.
  EXPECT_EQ(WindowFromPoint(TPoint{10 + 2 + 5, 10 + 32 + 5}), b->Handle());
  // Without a parent window no control is made.
  EXPECT_FALSE(Browser::Create(0));
}

TEST_F(FakeBrowserTest, ParentChangeKeepsBoundsVisibilityAndThePage) {
  Hwnd first = MakeWindow(), second = MakeWindow();
  auto b = Browser::Create(first);
  b->SetBounds(5, 6, 70, 80);
  fakeweb::SetPage(Page("http://site.test/a", "A"));
  b->Navigate("http://site.test/a");
  // Lets the navigation run before the parent changes, so the check below shows the loaded page
  // surviving the move.
  headless::Advance(100);
  b->SetParentWindow(second);
  EXPECT_EQ(b->ParentWindow(), second);
  EXPECT_EQ(GetParent(b->Handle()), second);
  EXPECT_EQ(b->Bounds(), RectOfSize(5, 6, 70, 80));
  EXPECT_EQ(b->LocationUrl(), "http://site.test/a");
  // The page table is shared across tests, so each test clears the pages it set.
  fakeweb::ClearPages();
}

TEST_F(FakeBrowserTest, ControlOutlivesItsParentWindowQuietly) {
  Hwnd form = MakeWindow();
  auto b = Browser::Create(form);
  b->SetBounds(1, 2, 30, 40);
  DestroyWindow(form);
  // Destroying the host takes the control's window with it, while the control object stays, with
  // handle 0 and its last bounds.
  EXPECT_EQ(b->Handle(), 0);
  EXPECT_EQ(b->Bounds(), RectOfSize(1, 2, 30, 40));
  b->Navigate("about:blank");  // no window, nothing happens, nothing breaks
  headless::Advance(100);
  // Navigating without a window leaves the control in its initial state.
  EXPECT_EQ(b->ReadyState(), readystate::Uninitialized);
}

TEST_F(FakeBrowserTest, PageScriptsOpenAndCloseWindowsFromTheTable) {
  Hwnd form = MakeWindow();
  auto opener = Browser::Create(form);
  auto popup = Browser::Create(form);
  fakeweb::FakePage page = Page("http://site.test/ad", "Ad");
  page.opensWindow = "http://site.test/popup";
  fakeweb::SetPage(page);
  fakeweb::FakePage closing = Page("http://site.test/popup", "Popup");
  closing.closesWindow = true;
  fakeweb::SetPage(closing);
  std::string newWindowUrl;
  // opensWindow makes the engine raise OnNewWindow3 with the URL, and then OnNewWindow2, whose
  // handler hands over the popup control's application object as the target.
  opener->OnNewWindow3 = [&](BrowserObject&, bool&, uint32_t, const std::string&, const std::string& url) {
    newWindowUrl = url;
  };
  opener->OnNewWindow2 = [&](BrowserObject& target, bool&) { target = popup->Application(); };
  bool closed = false;
  // The popup page's closesWindow raises OnWindowClosing on the popup control.
  popup->OnWindowClosing = [&](bool, bool&) { closed = true; };
  opener->Navigate("http://site.test/ad");
  headless::Advance(200);
  EXPECT_EQ(newWindowUrl, "http://site.test/popup");
  EXPECT_EQ(popup->LocationUrl(), "http://site.test/popup");
  EXPECT_TRUE(closed);
  // The popup page loaded once, and only in the target that was handed over.
  EXPECT_EQ(fakeweb::LoadCount("http://site.test/popup"), 1);
  fakeweb::ClearPages();
}

TEST_F(FakeBrowserTest, HandlerMayDestroyTheControlDuringAnEvent) {
  Hwnd form = MakeWindow();
  auto b = Browser::Create(form);
  fakeweb::SetPage(Page("http://site.test/a", "A"));
  int titles = 0;
  b->OnTitleChange = [&](const std::string&) {
    ++titles;
    b.reset();  // a tab closed from its own page event
  };
  b->Navigate("http://site.test/a");
  headless::Advance(200);
  // The handler ran once, and no later title event reached the freed control.
  EXPECT_EQ(titles, 1);
  EXPECT_FALSE(b);
  fakeweb::ClearPages();
}

TEST_F(FakeBrowserTest, KeysInThePageAreRelayed) {
  Hwnd form = MakeWindow();
  auto b = Browser::Create(form);
  std::vector<uint16_t> keys;
  std::vector<uint16_t> scans;
  b->OnKeyDown = [&](uint16_t& key, uint16_t scan, uint32_t) {
    keys.push_back(key);
    scans.push_back(scan);
  };
  // What the backend posts for F5 typed into the page (scan code 0x3F).
  PostMessage(b->Handle(), wm::KeyDown, vk::F5, (0x3F << 16) | 1);
  // Handles the posted message now instead of waiting for a message loop.
  application::ProcessMessages();
  EXPECT_EQ(keys, std::vector<uint16_t>{vk::F5});
  EXPECT_EQ(scans, std::vector<uint16_t>{0x3F});
}

TEST_F(FakeBrowserTest, UnknownAddressFailsAndAboutBlankLoads) {
  Hwnd form = MakeWindow();
  auto b = Browser::Create(form);
  int32_t status = 0;
  std::vector<std::string> completed;
  b->OnNavigateError = [&](BrowserObject, std::string&, std::string&, int32_t& code, bool&) { status = code; };
  b->OnDocumentComplete = [&](BrowserObject, std::string& url) { completed.push_back(url); };
  // An address with no page in the table fails with ResourceNotFound and completes no document;
  // about:blank loads without any table entry.
  b->Navigate("http://nowhere.test/");
  headless::Advance(100);
  EXPECT_EQ(status, navstatus::ResourceNotFound);
  b->Navigate("about:blank");
  headless::Advance(100);
  EXPECT_EQ(completed, std::vector<std::string>{"about:blank"});
}

}  // namespace
