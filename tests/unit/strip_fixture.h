/*
 * Builds the StripTest fixture that the strip, icon and surface tests share. ScopedCacheHome
 * points XDG_CACHE_HOME at a fresh temporary folder for its lifetime and then restores the
 * variable. SetUp builds form, container, surface and strip in that order, wires every strip event
 * to Log, and shows the form; TearDown releases them in reverse. Page, AddTabs and Settle register
 * fake pages and drive the headless clock. Take drains the event log. SX, SY, MoveTo, Down and Up
 * turn surface points into screen points for headless pointer input.
 */
#pragma once
// The game window's tab strip on the headless backend: a shown form at
// (100, 100), a container attached at (10, 20) of its client area and the
// strip's surface at (35, 0) of the container, 500 x 32, with the shipped
// skin images (no side-bar, no new-tab picture). Each test has a cache folder
// of its own, and pages live on a loopback port that refuses connections, so
// icon downloads fail at once. Strip events are logged as short lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/skin.h"
#include "browser/stdBrowser.h"
#include "headless_fixture.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/headless.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "unit/test_http_server.h"

namespace striptest {

constexpr int32_t kFormX = 100, kFormY = 100, kFormW = 900, kFormH = 500;
constexpr int32_t kAttachX = 10, kAttachY = 20;
constexpr int32_t kSurfaceX = 35, kSurfaceW = 500, kSurfaceH = 32;
// The area given to SetBrowserRect in SetUp, where the active tab's control is placed.
constexpr TabBox kBrowserRect{2, 60, 800, 400};

// A cache home of its own for the test's lifetime.
class ScopedCacheHome {
 public:
  // mkdtemp replaces the XXXXXX in the writable buffer with a unique suffix and creates the
  // folder. The previous XDG_CACHE_HOME is saved before it is overwritten, so the destructor can
  // put it back.
  ScopedCacheHome() {
    char tmpl[] = "/tmp/corvane-strip-test-XXXXXX";
    if (::mkdtemp(tmpl)) root_ = tmpl;
    const char* old = std::getenv("XDG_CACHE_HOME");
    had_ = old != nullptr;
    if (old) saved_ = old;
    ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  }
  // The variable is restored exactly: reset to the saved value if there was one, otherwise
  // removed. remove_all takes the error_code overload, so a folder that is already gone does not
  // throw from the destructor.
  ~ScopedCacheHome() {
    if (had_)
      ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::string root_, saved_;
  bool had_ = false;
};

class StripTest : public HeadlessTest {
 protected:
  void SetUp() override {
    // The base setup runs first, then the page table is emptied and the cache home is created, all
    // before any window or strip exists.
    HeadlessTest::SetUp();
    platform::fakeweb::ClearPages();
    cacheHome = std::make_unique<ScopedCacheHome>();
    form = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmBrowser";
    p.bounds = RectOfSize(kFormX, kFormY, kFormW, kFormH);
    // A fatal assertion here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(form->CreateForm(p));
    container = TstdUIContainer::Create(form.get());
    container->SetBackColor(0xFFFFFFFF);
    container->Attach(form->Handle(), RectOfSize(kAttachX, kAttachY, 860, 40));
    // AddGraphics fills surface through its reference parameter, placing it at x 35, y 0 of the
    // container.
    ASSERT_TRUE(container->AddGraphics(surface, "BrowserGraphics", kSurfaceX, 0, kSurfaceW, kSurfaceH, false));
    strip = std::make_unique<TstdBrowser>(*form);
    strip->AttachSurface(surface);
    strip->TabItemImage = app::LoadSkinImage("img_tab_item");
    strip->DefaultIconImage = app::LoadSkinImage("img_tab_icon_default");
    strip->CloseImage = app::LoadSkinImage("img_tab_close");
    strip->ProcessImage = app::LoadSkinImage("img_tab_process");
    strip->SetBrowserRect(kBrowserRect.Left, kBrowserRect.Top, kBrowserRect.Width, kBrowserRect.Height);
    strip->Rebuild();
    HookEvents();
    form->Show();
    // Flush runs the backend's pending work before the test body starts.
    platform::headless::Flush();
  }
  void TearDown() override {
    // Objects are released in the reverse order of SetUp. The page table is cleared again so the
    // next test starts empty.
    strip.reset();
    container.reset();
    form.reset();
    cacheHome.reset();
    platform::fakeweb::ClearPages();
    HeadlessTest::TearDown();
  }

  // A page on the refusing port, loaded in `loadMs`.
  std::string Page(const std::string& path, const std::string& title = "", uint32_t loadMs = 20) {
    platform::fakeweb::FakePage page;
    page.url = refusing.BaseUrl() + path;
    page.title = title;
    // The commit comes at half the load time: with the default of 20 ms, the page commits at 10 ms
    // and loads at 20 ms.
    page.commitMs = loadMs / 2;
    page.loadMs = loadMs;
    platform::fakeweb::SetPage(page);
    return page.url;
  }
  // Adds tabs and lets their pages load and their animation end.
  void AddTabs(int n, bool activate = true) {
    // Each page is named after the tab count at the moment of adding, so three tabs added to an
    // empty strip get /p0, /p1 and /p2.
    for (int i = 0; i < n; ++i) strip->AddTab(Page("/p" + std::to_string(strip->TabCount())), activate);
    Settle();
  }
  // Moves the headless clock 1000 ms, enough in these tests for pages to load and the loading
  // animation to stop.
  void Settle() { platform::headless::Advance(1000); }

  void HookEvents() {
    TstdBrowser& s = *strip;
    // Formats a point as "x,y". Each handler below captures a copy of this lambda through [=,
    // this].
    auto P = [](int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); };
    s.OnTabBarMouseDown = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("bar down " + P(x, y)); };
    s.OnTabBarMouseUp = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("bar up " + P(x, y)); };
    s.OnTabBarClick = [this](TstdBrowser*) { Log("bar click"); };
    s.OnTabBarDblClick = [this](TstdBrowser*) { Log("bar dblclick"); };
    s.OnSideBarButtonMouseDown = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("side down " + P(x, y)); };
    s.OnSideBarButtonMouseUp = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("side up " + P(x, y)); };
    s.OnSideBarButtonClick = [this](TstdBrowser*) { Log("side click"); };
    s.OnNewTabButtonMouseDown = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("new down " + P(x, y)); };
    s.OnNewTabButtonMouseUp = [=, this](TstdBrowser*, TMouseButton, TShiftState, int32_t x, int32_t y) { Log("new up " + P(x, y)); };
    s.OnNewTabButtonClick = [this](TstdBrowser*) { Log("new click"); };
    s.OnTabItemMouseDown = [=, this](TstdBrowser*, int32_t i, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Log("tab down " + std::to_string(i) + " " + P(x, y));
    };
    s.OnTabItemMouseUp = [=, this](TstdBrowser*, int32_t i, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Log("tab up " + std::to_string(i) + " " + P(x, y));
    };
    s.OnTabItemClick = [this](TstdBrowser*, int32_t i) { Log("tab click " + std::to_string(i)); };
    s.OnTabItemDblClick = [this](TstdBrowser*, int32_t i) { Log("tab dblclick " + std::to_string(i)); };
    s.OnTabCloseButtonMouseDown = [=, this](TstdBrowser*, int32_t i, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Log("close down " + std::to_string(i) + " " + P(x, y));
    };
    s.OnTabCloseButtonMouseUp = [=, this](TstdBrowser*, int32_t i, TMouseButton, TShiftState, int32_t x, int32_t y) {
      Log("close up " + std::to_string(i) + " " + P(x, y));
    };
    s.OnTabCloseButtonClick = [this](TstdBrowser*, int32_t i) { Log("close click " + std::to_string(i)); };
    s.OnTabActivate = [this](TstdBrowser*, int32_t i) { Log("activate " + std::to_string(i)); };
    s.OnTabClose = [this](TstdBrowser*, int32_t i) { Log("closed " + std::to_string(i)); };
    s.OnTabNewTab = [this](TstdBrowser*, int32_t i) { Log("newtab " + std::to_string(i)); };
    s.OnLoadingStart = [this](int32_t i, TStdEmBrowser*) { Log("loading " + std::to_string(i)); };
    s.OnloadingComplete = [this](int32_t i, TStdEmBrowser*) { Log("loaded " + std::to_string(i)); };
  }
  void Log(const std::string& line) { events.push_back(line); }
  // The swap leaves events empty, so each call returns only the lines logged since the previous
  // Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

  // Screen point of a surface point.
  static int32_t SX(int32_t x) { return kFormX + kAttachX + kSurfaceX + x; }
  // There is no surface term because the surface sits at y 0 of the container. For example, SX(0)
  // = 100 + 10 + 35 = 145 and SY(0) = 120.
  static int32_t SY(int32_t y) { return kFormY + kAttachY + y; }
  void MoveTo(int32_t x, int32_t y) { platform::headless::MouseMove(SX(x), SY(y)); }
  void Down(int32_t x, int32_t y) { platform::headless::MouseDown(platform::headless::Button::Left, SX(x), SY(y)); }
  void Up(int32_t x, int32_t y) { platform::headless::MouseUp(platform::headless::Button::Left, SX(x), SY(y)); }
  // Which tabs' controls are visible, as a string of 0 and 1.
  std::string Shown() const {
    std::string s;
    for (int32_t i = 0; i < strip->TabCount(); ++i) s += strip->GetTab(i)->Visible() ? '1' : '0';
    return s;
  }

  // Declared first, so it is constructed before SetUp and destroyed after every other member.
  testhttp::RefusingPort refusing;
  std::unique_ptr<ScopedCacheHome> cacheHome;
  std::unique_ptr<platform::Form> form;
  std::shared_ptr<TstdUIContainer> container;
  // Not owned here; AddGraphics sets it in SetUp.
  TstdUIGraphics* surface = nullptr;
  std::unique_ptr<TstdBrowser> strip;
  std::vector<std::string> events;
};

}  // namespace striptest
