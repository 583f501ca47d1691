#pragma once
// What every browser engine must do, as one table of cases run against each
// implementation: the scripted stand-in (fake_browser_test.cpp, headless) and
// WebKit (tests/e2e/webkit_contract_test.cpp, under Xvfb). A driver hides how
// pages are made and how time passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser.h"

namespace contract {

// A page the driver serves: what is on it and how the server answers.
struct ServedPage {
  ServedPage(std::string title = "", std::vector<std::string> frames = {}, std::vector<std::string> links = {},
             int status = 200, bool hang = false)
      : title(std::move(title)), frames(std::move(frames)), links(std::move(links)), status(status), hang(hang) {}
  std::string title;
  std::vector<std::string> frames;  // paths shown as frames of the page
  std::vector<std::string> links;   // raw href attributes of links on the page
  int status = 200;                 // >= 400: the server answers with this error
  bool hang = false;                // the server never answers
  std::vector<std::string> setsCookies;  // "name=value", set by the answer for a day
};

class Driver {
 public:
  virtual ~Driver() = default;
  // Makes a page available at `path`; returns its address.
  virtual std::string Serve(const std::string& path, const ServedPage& wanted) = 0;
  // An address whose connection is refused.
  virtual std::string Refused() = 0;
  // The page's user or script (links must be on the page, see ServedPage).
  virtual void ClickLink(platform::Browser& b, const std::string& rawHref, bool inFrame = false) = 0;
  virtual void OpenWindow(platform::Browser& b, const std::string& url) = 0;
  virtual void CloseWindow(platform::Browser& b) = 0;
  virtual void KillProcess(platform::Browser& b) = 0;
  // The cookies ("a=1; b=2") the last request for `url` carried.
  virtual std::string CookiesSentTo(const std::string& url) = 0;
  // Lets the program run (and time pass) until `done` holds; false when the
  // deadline passed first.
  virtual bool WaitFor(const std::function<bool()>& done) = 0;
  // A shown top-level window to put controls in.
  virtual platform::Hwnd Window() = 0;
};

using DriverFactory = std::function<std::unique_ptr<Driver>()>;

// Every notification of a control, in order.
struct EventLog {
  struct Event {
    std::string kind;
    platform::BrowserObject who;
    std::string text;
    int32_t code = 0;
  };
  std::vector<Event> events;
  // Addresses whose BeforeNavigate2 (or NavigateError, NewWindow2) is cancelled.
  std::vector<std::string> cancelNavigation;
  bool cancelErrors = false;
  bool cancelNewWindow = false;
  platform::BrowserObject newWindowTarget;

  void Attach(platform::Browser& b) {
    using platform::BrowserObject;
    b.OnBeforeNavigate2 = [this](BrowserObject who, platform::NavigationArgs& a, bool& cancel) {
      events.push_back({"BeforeNavigate2", who, a.url});
      for (auto& c : cancelNavigation)
        if (a.url.find(c) != std::string::npos) cancel = true;
    };
    b.OnNavigateComplete2 = [this](BrowserObject who, std::string& url) {
      events.push_back({"NavigateComplete2", who, url});
    };
    b.OnDocumentComplete = [this](BrowserObject who, std::string& url) {
      events.push_back({"DocumentComplete", who, url});
    };
    b.OnNavigateError = [this](BrowserObject who, std::string& url, std::string&, int32_t& code, bool& cancel) {
      events.push_back({"NavigateError", who, url, code});
      cancel = cancelErrors;
    };
    b.OnTitleChange = [this](const std::string& t) { events.push_back({"TitleChange", {}, t}); };
    b.OnNewWindow3 = [this](BrowserObject&, bool&, uint32_t, const std::string&, const std::string& url) {
      events.push_back({"NewWindow3", {}, url});
    };
    b.OnNewWindow2 = [this](BrowserObject& target, bool& cancel) {
      events.push_back({"NewWindow2", {}, ""});
      if (cancelNewWindow) cancel = true;
      else target = newWindowTarget;
    };
    b.OnWindowClosing = [this](bool child, bool&) { events.push_back({"WindowClosing", {}, "", child}); };
    b.OnProcessGone = [this](platform::ProcessGoneReason) { events.push_back({"ProcessGone", {}, ""}); };
    b.OnMove = [this](int32_t x, int32_t y) {
      events.push_back({"Move", {}, std::to_string(x) + "," + std::to_string(y)});
    };
  }

  // Index of the first event of `kind` (whose text contains `text`), -1 if none.
  int Find(const std::string& kind, const std::string& text = "", int from = 0) const {
    for (size_t i = static_cast<size_t>(from); i < events.size(); ++i)
      if (events[i].kind == kind && events[i].text.find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  bool Has(const std::string& kind, const std::string& text = "") const { return Find(kind, text) >= 0; }
  int Count(const std::string& kind, const std::string& text = "") const {
    int n = 0;
    for (auto& e : events)
      if (e.kind == kind && e.text.find(text) != std::string::npos) ++n;
    return n;
  }
};

class BrowserContract : public ::testing::TestWithParam<DriverFactory> {
 protected:
  void SetUp() override {
    driver = GetParam()();
    control = platform::Browser::Create(driver->Window());
    ASSERT_TRUE(control);
    control->SetBounds(0, 0, 400, 300);
    log.Attach(*control);
  }
  void TearDown() override {
    control.reset();
    driver.reset();
  }
  // The control's cookies as its export answers them (nothing when no
  // answer came); the answer never comes inside the call.
  std::optional<platform::BrowserSession> Export(platform::Browser& b) {
    std::optional<platform::BrowserSession> got;
    b.ExportSession([&got](platform::BrowserSession s) { got = std::move(s); });
    EXPECT_FALSE(got) << "answered inside the call";
    if (!driver->WaitFor([&] { return got.has_value(); })) return std::nullopt;
    return got;
  }
  // Navigates and waits for the top-level document of `url` to complete.
  bool Load(platform::Browser& b, EventLog& l, const std::string& url) {
    const int before = l.Count("DocumentComplete", url);
    b.Navigate(url);
    return driver->WaitFor([&] { return l.Count("DocumentComplete", url) > before; });
  }

  std::unique_ptr<Driver> driver;
  std::unique_ptr<platform::Browser> control;
  EventLog log;
};

TEST_P(BrowserContract, TopLevelNavigationReportsItsStepsInOrder) {
  const std::string url = driver->Serve("/a", {"Page A"});
  EXPECT_EQ(control->ReadyState(), platform::readystate::Uninitialized);
  ASSERT_TRUE(Load(*control, log, url));
  // WebKit may tell the title after the load has completed.
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("TitleChange", "Page A"); }));
  const int before = log.Find("BeforeNavigate2", url);
  const int committed = log.Find("NavigateComplete2", url);
  const int complete = log.Find("DocumentComplete", url);
  ASSERT_GE(before, 0);
  ASSERT_GE(committed, 0);
  EXPECT_LT(before, committed);
  EXPECT_LT(committed, complete);
  EXPECT_EQ(log.Count("TitleChange"), 1);
  for (int i : {before, committed, complete}) EXPECT_EQ(log.events[i].who, control->Application());
  EXPECT_EQ(control->ReadyState(), platform::readystate::Complete);
  EXPECT_FALSE(control->Busy());
  EXPECT_EQ(control->LocationUrl(), url);
  EXPECT_EQ(control->LocationName(), "Page A");
}

TEST_P(BrowserContract, PageWithoutATitleIsKnownByItsAddress) {
  const std::string url = driver->Serve("/untitled", {""});
  ASSERT_TRUE(Load(*control, log, url));
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("TitleChange"); }));
  EXPECT_EQ(log.events[log.Find("TitleChange")].text, url);
}

TEST_P(BrowserContract, CancelledNavigationNeverLoads) {
  const std::string a = driver->Serve("/a", {"Page A"});
  const std::string b = driver->Serve("/b", {"Page B"});
  const std::string c = driver->Serve("/c", {"Page C"});
  ASSERT_TRUE(Load(*control, log, a));
  log.cancelNavigation = {"/b"};
  control->Navigate(b);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("BeforeNavigate2", b); }));
  ASSERT_TRUE(Load(*control, log, c));
  EXPECT_FALSE(log.Has("NavigateComplete2", b));
  EXPECT_FALSE(log.Has("DocumentComplete", b));
  EXPECT_FALSE(log.Has("TitleChange", "Page B"));
}

TEST_P(BrowserContract, HttpErrorIsANavigateErrorWithItsStatus) {
  const std::string missing = driver->Serve("/missing", {"Not here", {}, {}, 404});
  const std::string a = driver->Serve("/a", {"Page A"});
  control->Navigate(missing);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("NavigateError", missing); }));
  const auto& e = log.events[log.Find("NavigateError", missing)];
  EXPECT_EQ(e.code, 404);
  EXPECT_EQ(e.who, control->Application());
  // The error page is not a loaded document of the client's.
  ASSERT_TRUE(Load(*control, log, a));
  EXPECT_FALSE(log.Has("DocumentComplete", missing));
}

TEST_P(BrowserContract, RefusedConnectionIsANavigateError) {
  const std::string refused = driver->Refused();
  log.cancelErrors = true;
  control->Navigate(refused);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("NavigateError"); }));
  const auto& e = log.events[log.Find("NavigateError")];
  EXPECT_EQ(e.code, platform::navstatus::ResourceNotFound);
  EXPECT_EQ(e.who, control->Application());
  EXPECT_FALSE(log.Has("DocumentComplete"));
}

TEST_P(BrowserContract, FrameNavigationsNameTheirFrameNotTheTopPage) {
  const std::string inner = driver->Serve("/inner", {"Inner"});
  const std::string outer = driver->Serve("/outer", {"Outer", {"/inner"}});
  ASSERT_TRUE(Load(*control, log, outer));
  const int before = log.Find("BeforeNavigate2", inner);
  const int complete = log.Find("DocumentComplete", inner);
  ASSERT_GE(before, 0);
  ASSERT_GE(complete, 0);
  const platform::BrowserObject frame = log.events[before].who;
  EXPECT_TRUE(frame);
  EXPECT_NE(frame, control->Application());
  EXPECT_EQ(log.events[complete].who, frame);
  // A frame completes before its page does.
  EXPECT_LT(complete, log.Find("DocumentComplete", outer));
  EXPECT_EQ(control->LocationUrl(), outer);
}

TEST_P(BrowserContract, AppLinkClickArrivesAsTheRawAddress) {
  const std::string loadGame = "app://LoadGame:%E6%B5%8B%E8%AF%95|http://127.0.0.1/game";
  const std::string minimize = "app://minimize/";
  const std::string page = driver->Serve("/login", {"Login", {}, {loadGame, minimize}});
  ASSERT_TRUE(Load(*control, log, page));
  log.cancelNavigation = {"app:"};
  driver->ClickLink(*control, loadGame);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("BeforeNavigate2", loadGame); }));
  const auto& e = log.events[log.Find("BeforeNavigate2", loadGame)];
  EXPECT_EQ(e.text, loadGame);
  EXPECT_EQ(e.who, control->Application());
  driver->ClickLink(*control, minimize);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("BeforeNavigate2", minimize); }));
  EXPECT_EQ(log.events[log.Find("BeforeNavigate2", minimize)].text, minimize);
  // Cancelled: the login page stays, nothing else happened.
  const std::string after = driver->Serve("/after", {"After"});
  ASSERT_TRUE(Load(*control, log, after));
  EXPECT_EQ(log.Count("BeforeNavigate2", "app:"), 2);
  EXPECT_FALSE(log.Has("NavigateComplete2", "app:"));
  EXPECT_FALSE(log.Has("NavigateError", "app:"));
}

TEST_P(BrowserContract, AppLinkInAFrameNamesTheFrame) {
  const std::string loadGame = "app://LoadGame:player1|http://127.0.0.1/game";
  driver->Serve("/inner", {"Inner", {}, {loadGame}});
  const std::string outer = driver->Serve("/outer", {"Outer", {"/inner"}});
  ASSERT_TRUE(Load(*control, log, outer));
  log.cancelNavigation = {"app:"};
  driver->ClickLink(*control, loadGame, true);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("BeforeNavigate2", loadGame); }));
  const auto& e = log.events[log.Find("BeforeNavigate2", loadGame)];
  EXPECT_EQ(e.text, loadGame);
  EXPECT_TRUE(e.who);
  EXPECT_NE(e.who, control->Application());
}

TEST_P(BrowserContract, NewWindowOpensInTheControlHandedBack) {
  const std::string a = driver->Serve("/a", {"Page A"});
  const std::string first = driver->Serve("/first", {"First popup"});
  const std::string second = driver->Serve("/second", {"Second popup"});
  auto other = platform::Browser::Create(driver->Window());
  ASSERT_TRUE(other);
  other->SetBounds(0, 0, 300, 200);
  EventLog otherLog;
  otherLog.Attach(*other);
  ASSERT_TRUE(Load(*control, log, a));

  log.cancelNewWindow = true;
  driver->OpenWindow(*control, first);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("NewWindow2"); }));
  log.cancelNewWindow = false;
  log.newWindowTarget = other->Application();
  driver->OpenWindow(*control, second);
  ASSERT_TRUE(driver->WaitFor([&] { return otherLog.Has("DocumentComplete", second); }));
  // The title may come after the document completed.
  ASSERT_TRUE(driver->WaitFor([&] { return otherLog.Has("TitleChange", "Second popup"); }));

  EXPECT_TRUE(log.Has("NewWindow3", first));
  EXPECT_TRUE(log.Has("NewWindow3", second));
  EXPECT_LT(log.Find("NewWindow3", second), log.Find("NewWindow2", "", log.Find("NewWindow3", second)));
  EXPECT_TRUE(otherLog.Has("BeforeNavigate2", second));
  EXPECT_FALSE(otherLog.Has("BeforeNavigate2", first));
  EXPECT_EQ(other->LocationUrl(), second);
  EXPECT_EQ(control->LocationUrl(), a);
  other.reset();
}

TEST_P(BrowserContract, WindowCloseFromThePageRaisesWindowClosing) {
  const std::string a = driver->Serve("/a", {"Page A"});
  ASSERT_TRUE(Load(*control, log, a));
  driver->CloseWindow(*control);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("WindowClosing"); }));
  EXPECT_EQ(log.events[log.Find("WindowClosing")].code, 0);  // not a child window
}

TEST_P(BrowserContract, StopEndsALoadThatNeverAnswers) {
  const std::string slow = driver->Serve("/slow", {"Slow", {}, {}, 200, true});
  control->Navigate(slow);
  ASSERT_TRUE(driver->WaitFor([&] { return control->Busy(); }));
  control->Stop();
  ASSERT_TRUE(driver->WaitFor([&] { return !control->Busy(); }));
  EXPECT_FALSE(log.Has("DocumentComplete", slow));
  EXPECT_FALSE(log.Has("NavigateError", slow));
}

// Whether a Cookie header holds the cookie "name=value".
inline bool Carries(const std::string& header, const std::string& cookie) {
  return ("; " + header + ";").find("; " + cookie + ";") != std::string::npos;
}

TEST_P(BrowserContract, OwnSessionStartsAsACopyAndKeepsToItself) {
  ServedPage asA("Login A"), asC("Login C"), game("Game"), plain("Plain");
  asA.setsCookies = {"player=A"};
  asC.setsCookies = {"player=C"};
  game.setsCookies = {"level=2"};
  const std::string loginA = driver->Serve("/login-a", asA), loginC = driver->Serve("/login-c", asC);
  const std::string gameUrl = driver->Serve("/game", game), plainUrl = driver->Serve("/plain", plain);
  ASSERT_TRUE(Load(*control, log, loginA));
  const std::optional<platform::BrowserSession> exported = Export(*control);
  ASSERT_TRUE(exported);
  const platform::BrowserSession copy = *exported;
  ASSERT_TRUE(std::any_of(copy.cookies.begin(), copy.cookies.end(), [](const platform::BrowserCookie& c) {
    return c.name == "player" && c.value == "A" && c.expires > 0;
  }));

  auto tab = platform::Browser::Create(driver->Window());
  EventLog tabLog;
  tabLog.Attach(*tab);
  tab->UseOwnSession(copy);
  EXPECT_TRUE(tab->HasOwnSession());
  ASSERT_TRUE(Load(*tab, tabLog, gameUrl));
  EXPECT_EQ(driver->CookiesSentTo(gameUrl), "player=A");

  // The shared jar logs in as C: the tab still plays as A, and its own
  // cookie stays in its session.
  ASSERT_TRUE(Load(*control, log, loginC));
  tab->Refresh();
  ASSERT_TRUE(driver->WaitFor([&] { return tabLog.Count("DocumentComplete", gameUrl) == 2; }));
  const std::string fromTab = driver->CookiesSentTo(gameUrl);
  EXPECT_TRUE(Carries(fromTab, "player=A") && Carries(fromTab, "level=2")) << fromTab;
  EXPECT_FALSE(Carries(fromTab, "player=C")) << fromTab;
  auto other = platform::Browser::Create(driver->Window());
  EventLog otherLog;
  otherLog.Attach(*other);
  ASSERT_TRUE(Load(*other, otherLog, plainUrl));
  EXPECT_EQ(driver->CookiesSentTo(plainUrl), "player=C");
}

// Each export is answered once, from the loop, with the cookies of when it
// was asked; a control destroyed before its answer never calls back.
TEST_P(BrowserContract, SessionExportAnswersOnceAndNeverAfterTheControlWent) {
  ServedPage asA("Login A");
  asA.setsCookies = {"player=A"};
  const std::string loginA = driver->Serve("/login-a", asA);
  ASSERT_TRUE(Load(*control, log, loginA));

  std::vector<std::string> answers;  // "<request> <player cookie>"
  auto record = [&answers](const std::string& request) {
    return [&answers, request](platform::BrowserSession s) {
      std::string player = "-";
      for (const auto& c : s.cookies)
        if (c.name == "player") player = c.value;
      answers.push_back(request + " " + player);
    };
  };
  auto gone = platform::Browser::Create(driver->Window());
  EventLog goneLog;
  goneLog.Attach(*gone);
  ASSERT_TRUE(Load(*gone, goneLog, loginA));
  gone->ExportSession(record("gone"));
  gone.reset();
  control->ExportSession(record("first"));
  control->ExportSession(record("second"));
  EXPECT_TRUE(answers.empty()) << "answered inside the call";
  ASSERT_TRUE(driver->WaitFor([&] { return answers.size() >= 2; }));
  // A later request's answer does not overtake an earlier one's for long:
  // one more round trip lets any late or doubled answer arrive.
  ASSERT_TRUE(Export(*control));
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"first A", "second A"}));
}

// The answer that the page has been drawn comes once per request, and never
// to a control that has gone.
TEST_P(BrowserContract, AfterPaintAnswersOnceAndNeverAfterTheControlWent) {
  const std::string a = driver->Serve("/a", {"Page A"});
  ASSERT_TRUE(Load(*control, log, a));
  auto gone = platform::Browser::Create(driver->Window());
  EventLog goneLog;
  goneLog.Attach(*gone);
  ASSERT_TRUE(Load(*gone, goneLog, a));
  int goneAnswers = 0, first = 0, second = 0;
  gone->AfterPaint([&] { ++goneAnswers; });
  gone.reset();
  const int goneBefore = goneAnswers;  // an engine that draws at once answers inside the call
  control->AfterPaint([&] { ++first; });
  control->AfterPaint([&] { ++second; });
  ASSERT_TRUE(driver->WaitFor([&] { return first > 0 && second > 0; }));
  // A later round lets any doubled or late answer arrive.
  int third = 0;
  control->AfterPaint([&] { ++third; });
  ASSERT_TRUE(driver->WaitFor([&] { return third > 0; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(goneAnswers, goneBefore);
}

// A page let go while out of sight raises nothing, and comes back at the
// address it showed; a control without a page has nothing to let go.
TEST_P(BrowserContract, ARestingPageRaisesNothingAndComesBackWhereItWas) {
  control->RestPage();
  EXPECT_FALSE(control->PageResting());
  const std::string a = driver->Serve("/a", {"Page A"});
  const std::string b = driver->Serve("/b", {"Page B"});
  ASSERT_TRUE(Load(*control, log, a));
  ASSERT_TRUE(Load(*control, log, b));
  const size_t before = log.events.size();
  control->RestPage();
  EXPECT_TRUE(control->PageResting());
  EXPECT_EQ(control->LocationUrl(), "");
  EXPECT_EQ(control->ReadyState(), platform::readystate::Uninitialized);
  // Another page's load settles how long the rest had to raise something.
  auto other = platform::Browser::Create(driver->Window());
  EventLog otherLog;
  otherLog.Attach(*other);
  ASSERT_TRUE(Load(*other, otherLog, a));
  EXPECT_EQ(log.events.size(), before);
  control->ResumePage();
  EXPECT_FALSE(control->PageResting());
  ASSERT_TRUE(driver->WaitFor([&] { return log.Count("DocumentComplete", b) == 2; }));
  EXPECT_EQ(log.Count("DocumentComplete", a), 1);
  EXPECT_EQ(control->LocationUrl(), b);
  EXPECT_FALSE(log.Has("ProcessGone"));
}

TEST_P(BrowserContract, ProcessGoneIsReportedAndRefreshBringsThePageBack) {
  const std::string a = driver->Serve("/a", {"Page A"});
  ASSERT_TRUE(Load(*control, log, a));
  driver->KillProcess(*control);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("ProcessGone"); }));
  EXPECT_EQ(control->ReadyState(), platform::readystate::Uninitialized);
  control->Refresh();
  ASSERT_TRUE(driver->WaitFor([&] { return log.Count("DocumentComplete", a) == 2; }));
  EXPECT_EQ(control->ReadyState(), platform::readystate::Complete);
}

// The client's notice in place of a lost page is no document of the page:
// it raises nothing, and Refresh loads the lost page, not the notice.
TEST_P(BrowserContract, ANoticeInPlaceOfALostPageRaisesNothingAndRefreshBringsThePageBack) {
  const std::string a = driver->Serve("/a", {"Page A"});
  const std::string b = driver->Serve("/b", {"Page B"});
  ASSERT_TRUE(Load(*control, log, b));
  ASSERT_TRUE(Load(*control, log, a));
  control->OnProcessGone = [&](platform::ProcessGoneReason) {
    log.events.push_back({"ProcessGone", {}, ""});
    control->ShowNotice("Gone", "Back soon");
  };
  driver->KillProcess(*control);
  ASSERT_TRUE(driver->WaitFor([&] { return log.Has("ProcessGone"); }));
  const int gone = log.Find("ProcessGone");
  // Another page's load settles how long the notice had to raise something.
  auto other = platform::Browser::Create(driver->Window());
  EventLog otherLog;
  otherLog.Attach(*other);
  ASSERT_TRUE(Load(*other, otherLog, b));
  EXPECT_EQ(static_cast<int>(log.events.size()), gone + 1);
  control->Refresh();
  ASSERT_TRUE(driver->WaitFor([&] { return log.Count("DocumentComplete", a) == 2; }));
  EXPECT_EQ(log.Find("BeforeNavigate2", b, gone), -1);
  EXPECT_EQ(log.Count("BeforeNavigate2", a), 2);
  EXPECT_EQ(control->LocationUrl(), a);
}

}  // namespace contract
