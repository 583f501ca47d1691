// The browser contract against WebKit on the GTK backend, with pages served
// on loopback, and what only WebKit can show: frames told apart, the page
// bridge out of the page's reach, sound without a click. Needs a display:
// contract_e2e.py runs this binary under Xvfb.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/browser_engine.h"
#include "platform/core/backend.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/webkit_module.h"
#include "platform/platform.h"
#include "unit/browser_contract.h"
#include "unit/test_http_server.h"

using namespace platform;

namespace {

std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JavaScript string literal.
std::string JsQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class WebKitDriver : public contract::Driver {
 public:
  void Run(Browser& b, const std::string& script) { b.Engine().RunScriptForTests(script); }

 public:
  WebKitDriver() : server_([this](const testhttp::Request& r) { return Answer(r); }) {
    static bool started = [] {
      InitOptions options;
      options.backend = "gtk";
      options.registerInstance = false;
      return Initialize(options);
    }();
    EXPECT_TRUE(started) << "no display";
    CreateParams p;
    p.className = "TWebKitContract";
    p.title = "contract";
    p.bounds = RectOfSize(20, 20, 640, 480);
    window_ = CreateWindow(p);
    ShowWindow(window_, ShowCmd::Show);
  }
  ~WebKitDriver() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    server_.Stop();
  }

  std::string Serve(const std::string& path, const contract::ServedPage& wanted) override {
    std::string html = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + HtmlEscape(wanted.title) +
                       "</title></head><body>";
    for (auto& href : wanted.links) html += "<p><a href=\"" + HtmlEscape(href) + "\">link</a></p>";
    for (auto& frame : wanted.frames) html += "<iframe src=\"" + HtmlEscape(frame) + "\"></iframe>";
    html += "</body></html>";
    std::lock_guard lock(mutex_);
    pages_[path] = {wanted, html};
    return server_.BaseUrl() + path;
  }
  std::string Refused() override { return refusing_.BaseUrl() + "/"; }
  // A page of tests/e2e/pages, served under /e2e/.
  std::string Page(const std::string& name) { return server_.BaseUrl() + "/e2e/" + name; }

  void ClickLink(Browser& b, const std::string& href, bool inFrame) override {
    const std::string doc = inFrame ? "document.querySelector('iframe').contentDocument" : "document";
    Run(b, "Array.from(" + doc + ".querySelectorAll('a')).find(function (a) { return a.getAttribute('href') === " +
               JsQuote(href) + "; }).click();");
  }
  void OpenWindow(Browser& b, const std::string& url) override { Run(b, "window.open(" + JsQuote(url) + ");"); }
  void CloseWindow(Browser& b) override { Run(b, "window.close();"); }
  void KillProcess(Browser& b) override { b.Engine().KillProcessForTests(); }
  std::string CookiesSentTo(const std::string& url) override {
    std::lock_guard lock(mutex_);
    auto it = cookiesSent_.find(url.substr(server_.BaseUrl().size()));
    return it == cookiesSent_.end() ? "" : it->second;
  }

  bool WaitFor(const std::function<bool()>& done) override {
    // Generous: a web process starting on a busy machine takes seconds.
    const uint32_t deadline = GetTickCount() + 30000;
    while (!done()) {
      if (static_cast<int32_t>(GetTickCount() - deadline) > 0) return false;
      Message m;
      while (PeekMessage(m, 0, 0, 0, Peek::Remove)) DispatchMessage(m);
      if (done()) break;
      detail::CurrentBackendImpl().WaitForWork(GetTickCount() + 20);
    }
    return true;
  }
  Hwnd Window() override { return window_; }
  // Whether a request for this target has come in.
  bool Served(const std::string& target) {
    std::lock_guard lock(mutex_);
    return std::find(served_.begin(), served_.end(), target) != served_.end();
  }

 private:
  // One second of a quiet 440 Hz tone, 8 kHz mono 16-bit.
  static std::string ToneWav() {
    const uint32_t rate = 8000, samples = rate;
    std::string wav;
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    wav += "RIFF";
    put(36 + samples * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
      put(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
    return wav;
  }

  testhttp::Response Answer(const testhttp::Request& r) {
    std::lock_guard lock(mutex_);
    served_.push_back(r.target);
    auto cookie = r.headers.find("cookie");
    cookiesSent_[r.target] = cookie == r.headers.end() ? "" : cookie->second;
    const std::string path = r.target.substr(0, r.target.find('?'));
    if (path == "/e2e/tone.wav") return testhttp::Response::Text(ToneWav(), "audio/wav");
    if (path.rfind("/e2e/", 0) == 0 && path.find("..") == std::string::npos) {
      std::ifstream file(std::string(CORVANE_E2E_PAGES) + path.substr(4));
      if (!file) return testhttp::Response::Status(404);
      std::stringstream html;
      html << file.rdbuf();
      return testhttp::Response::Text(html.str(), "text/html; charset=utf-8");
    }
    auto it = pages_.find(path);
    if (it == pages_.end()) return testhttp::Response::Status(404);
    const auto& [wanted, html] = it->second;
    if (wanted.hang) return testhttp::Response::Hang();
    auto response = testhttp::Response::Text(html, "text/html; charset=utf-8");
    response.status = wanted.status;
    for (const std::string& cookie : wanted.setsCookies)
      response.headers.emplace_back("Set-Cookie", cookie + "; Path=/; Max-Age=86400");
    return response;
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<contract::ServedPage, std::string>> pages_;
  std::vector<std::string> served_;
  std::map<std::string, std::string> cookiesSent_;  // by target
  testhttp::TestHttpServer server_;
  testhttp::RefusingPort refusing_;
  Hwnd window_ = 0;
};

using contract::BrowserContract;
using contract::EventLog;
INSTANTIATE_TEST_SUITE_P(WebKitEngine, BrowserContract,
                         ::testing::Values(contract::DriverFactory([] { return std::make_unique<WebKitDriver>(); })));

// ---- What only WebKit shows, on the pages of tests/e2e/pages.
class WebKitPages : public ::testing::Test {
 protected:
  void SetUp() override {
    control = Browser::Create(driver.Window());
    ASSERT_TRUE(control);
    control->SetBounds(0, 0, 400, 300);
    log.Attach(*control);
  }
  bool Load(const std::string& url) {
    const int before = log.Count("DocumentComplete", url);
    control->Navigate(url);
    return driver.WaitFor([&] { return log.Count("DocumentComplete", url) > before; });
  }
  const EventLog::Event& First(const std::string& kind, const std::string& text) {
    static const EventLog::Event none;
    const int i = log.Find(kind, text);
    return i < 0 ? none : log.events[i];
  }

  WebKitDriver driver;
  std::unique_ptr<Browser> control;
  EventLog log;
};

TEST_F(WebKitPages, AFrameNavigatingAfterTheLoadIsNeverTheTopPage) {
  // The page moves its frame on after it has loaded; the frame then moves
  // itself on, on a timer.
  const std::string top = driver.Page("late_frame.html");
  ASSERT_TRUE(Load(top));
  const int loaded = log.Find("DocumentComplete", top);
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("DocumentComplete", "late_frame_third.html"); }));
  for (size_t i = static_cast<size_t>(loaded) + 1; i < log.events.size(); ++i) {
    const auto& e = log.events[i];
    if (e.who) {
      EXPECT_NE(e.who, control->Application()) << e.kind << " " << e.text;
    }
  }
  EXPECT_EQ(log.Count("BeforeNavigate2", top), 1);
  for (const char* frame : {"late_frame_second.html", "late_frame_third.html"}) {
    const auto who = First("BeforeNavigate2", frame).who;
    EXPECT_TRUE(who) << frame;
    EXPECT_EQ(First("NavigateComplete2", frame).who, who) << frame;
    EXPECT_EQ(First("DocumentComplete", frame).who, who) << frame;
  }
  EXPECT_EQ(control->LocationUrl(), top);
  EXPECT_EQ(control->ReadyState(), platform::readystate::Complete);
}

TEST_F(WebKitPages, TheTopPageNavigatingByScriptIsAnnouncedAsTheTopPageAndCanBeCancelled) {
  const std::string start = driver.Page("late_frame_first.html");
  const std::string next = driver.Page("late_frame_third.html");
  log.cancelNavigation = {"app:", "late_frame_third"};
  for (const std::string& target : {std::string("app://minimize/"), next}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(Load(start));
    driver.Run(*control, "location.href = " + JsQuote(target) + ";");
    ASSERT_TRUE(driver.WaitFor([&] { return log.Has("BeforeNavigate2", target); }));
    EXPECT_EQ(First("BeforeNavigate2", target).who, control->Application());
  }
  // Cancelled: neither went anywhere.
  ASSERT_TRUE(Load(driver.Page("late_frame_second.html")));
  EXPECT_FALSE(log.Has("NavigateComplete2", "app:"));
  EXPECT_FALSE(log.Has("NavigateError", "app:"));
  EXPECT_FALSE(log.Has("NavigateComplete2", next));
  EXPECT_FALSE(log.Has("DocumentComplete", next));
}

TEST_F(WebKitPages, PageScriptsCannotReachTheBridge) {
  ASSERT_TRUE(Load(driver.Page("bridge_probe.html")));
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("TitleChange", "probe:"); }));
  // No message handler, no frame key, no bridge, no post function in the
  // page's own world.
  EXPECT_EQ(First("TitleChange", "probe:").text, "probe:undefined,undefined,undefined,undefined");
  EXPECT_FALSE(log.Has("BeforeNavigate2", "app:"));
}

TEST_F(WebKitPages, AFrameOfAnotherSiteCannotCloseMoveOrExit) {
  ASSERT_TRUE(Load(driver.Page("foreign_frame.html")));
  // The frame clicks its app://exitgame/ link, closes and moves the top
  // window, navigates itself and the top to app://exitgame/, then moves on.
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("DocumentComplete", "foreign_done.html"); }));
  EXPECT_TRUE(log.Has("DocumentComplete", "foreign_ad.html"));
  EXPECT_FALSE(log.Has("BeforeNavigate2", "app:"));
  EXPECT_FALSE(log.Has("NavigateError", "app:"));
  EXPECT_FALSE(log.Has("WindowClosing"));
  EXPECT_FALSE(log.Has("Move"));
  // The top-level document itself still may.
  driver.Run(*control, "window.moveTo(30, 40);");
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("Move", "30,40"); }));
  driver.CloseWindow(*control);
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("WindowClosing"); }));
}

// WebKit says whether the player's action opened a new window: the forty a
// page opens as it loads are its own; one opened by script the client runs
// counts as the player's (WebKit runs it as a user gesture).
TEST_F(WebKitPages, NewWindowsSayWhetherThePlayerOpenedThem) {
  std::vector<uint32_t> flags;
  control->OnNewWindow3 = [&](BrowserObject&, bool& cancel, uint32_t f, const std::string&, const std::string&) {
    flags.push_back(f);
    cancel = true;
  };
  ASSERT_TRUE(Load(driver.Page("popups.html")));
  ASSERT_TRUE(driver.WaitFor([&] { return flags.size() >= 40; }));
  for (uint32_t f : flags) EXPECT_EQ(f & newwindow::UserInitiated, 0u);
  flags.clear();
  driver.OpenWindow(*control, driver.Page("page.html"));
  ASSERT_TRUE(driver.WaitFor([&] { return !flags.empty(); }));
  EXPECT_NE(flags[0] & newwindow::UserInitiated, 0u);
}

TEST_F(WebKitPages, TheTopDocumentClosesItsWindowAfterNavigating) {
  // WebKit alone refuses window.close() once the page has history.
  ASSERT_TRUE(Load(driver.Page("late_frame_first.html")));
  ASSERT_TRUE(Load(driver.Page("late_frame_third.html")));
  driver.CloseWindow(*control);
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("WindowClosing"); }));
}

TEST_F(WebKitPages, EachControlHasAWebProcessOfItsOwn) {
  // A page that crashes takes no other tab with it.
  auto other = Browser::Create(driver.Window());
  ASSERT_TRUE(other);
  other->SetBounds(0, 0, 300, 200);
  EventLog otherLog;
  otherLog.Attach(*other);
  const std::string page = driver.Page("late_frame_first.html");
  ASSERT_TRUE(Load(page));
  other->Navigate(page);
  ASSERT_TRUE(driver.WaitFor([&] { return otherLog.Has("DocumentComplete", page); }));
  driver.KillProcess(*control);
  ASSERT_TRUE(driver.WaitFor([&] { return log.Has("ProcessGone"); }));
  // The other still answers: it loads a page after the crash.
  const std::string next = driver.Page("late_frame_third.html");
  other->Navigate(next);
  ASSERT_TRUE(driver.WaitFor([&] { return otherLog.Has("DocumentComplete", next); }));
  EXPECT_FALSE(otherLog.Has("ProcessGone"));
  other.reset();
}

TEST_F(WebKitPages, ControlsOfOneProcessGroupShareOneWebProcess) {
  // The launcher's two pages, the second from another site as the
  // statistics host is; a crash of their process takes both, also once both
  // have been loaded again, and no control outside the group.
  std::unique_ptr<Browser> pages[2];
  EventLog logs[2];
  for (int i = 0; i < 2; ++i) {
    pages[i] = Browser::Create(driver.Window(), {.processGroup = "launcher"});
    ASSERT_TRUE(pages[i]);
    pages[i]->SetBounds(0, 0, 300, 200);
    logs[i].Attach(*pages[i]);
  }
  const std::string page = driver.Page("late_frame_first.html");
  std::string otherSite = page;
  otherSite.replace(otherSite.find("127.0.0.1"), 9, "localhost");
  ASSERT_TRUE(Load(page));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    pages[0]->Navigate(page);
    pages[1]->Navigate(otherSite);
    ASSERT_TRUE(driver.WaitFor([&] {
      return logs[0].Count("DocumentComplete", page) >= round && logs[1].Count("DocumentComplete", otherSite) >= round;
    }));
    driver.KillProcess(*pages[round - 1]);
    ASSERT_TRUE(driver.WaitFor([&] { return logs[0].Count("ProcessGone") >= round && logs[1].Count("ProcessGone") >= round; }));
  }
  EXPECT_FALSE(log.Has("ProcessGone"));
  for (auto& p : pages) p.reset();
}

TEST_F(WebKitPages, PagesPlaySoundWithoutAClickNewWindowsToo) {
  const std::string page = driver.Page("autoplay.html");
  ASSERT_TRUE(Load(page));
  EXPECT_TRUE(driver.WaitFor([&] { return control->Engine().PlayingAudioForTests(); }));
  auto other = Browser::Create(driver.Window());
  ASSERT_TRUE(other);
  other->SetBounds(0, 0, 300, 200);
  log.newWindowTarget = other->Application();
  driver.OpenWindow(*control, page);
  EXPECT_TRUE(driver.WaitFor([&] { return other->Engine().PlayingAudioForTests(); }));
  other.reset();
}

// A closed control leaves nothing of its view behind: the view and every
// widget inside it, WebKit's internal ones included, are finalized.
void CollectWidgets(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  out.push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer list) { CollectWidgets(child, *static_cast<std::vector<GtkWidget*>*>(list)); },
        &out);
}

// Static: widgets that outlive a failed test still report here.
int gWidgetsAlive = 0;

TEST_F(WebKitPages, AClosedControlReleasesItsViewAndEverythingInIt) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Load(driver.Page("late_frame_first.html")));
    GtkWidget* surface = detail::GtkSurfaceWidget(control->Handle());
    ASSERT_TRUE(surface);
    std::vector<GtkWidget*> widgets;
    GList* children = gtk_container_get_children(GTK_CONTAINER(surface));
    for (GList* c = children; c; c = c->next) CollectWidgets(GTK_WIDGET(c->data), widgets);
    g_list_free(children);
    // The view, and inside it at least WebKit's own key-binding widget.
    ASSERT_GE(widgets.size(), 2u);
    gWidgetsAlive = static_cast<int>(widgets.size());
    for (GtkWidget* w : widgets) g_object_weak_ref(G_OBJECT(w), [](gpointer, GObject*) { --gWidgetsAlive; }, nullptr);
    control = Browser::Create(driver.Window());
    ASSERT_TRUE(control);
    control->SetBounds(0, 0, 400, 300);
    log.Attach(*control);
    ASSERT_TRUE(driver.WaitFor([] { return gWidgetsAlive == 0; }))
        << gWidgetsAlive << " of " << widgets.size() << " widgets still alive";
  }
}

// A closed control's page is left as a closed browser tab's is: its pagehide
// and unload handlers run and what they send gets out. The web process is
// ended with it only when no live control may share it: a control alone, one
// of a process group, a page's new window; the group's other control and the
// opener keep their process.
TEST_F(WebKitPages, AClosedControlsPageSaysGoodbyeAndSharedProcessesLiveOn) {
  enum class Kind { Alone, Group, NewWindow };
  for (Kind kind : {Kind::Alone, Kind::Group, Kind::NewWindow}) {
    const std::string tag = std::to_string(static_cast<int>(kind));
    SCOPED_TRACE(tag);
    const std::string goodbye = driver.Page("goodbye.html?" + tag);
    const BrowserOptions options{.processGroup = kind == Kind::Group ? "g" + tag : ""};
    std::unique_ptr<Browser> stays = Browser::Create(driver.Window(), options);
    std::unique_ptr<Browser> closes = Browser::Create(driver.Window(), options);
    ASSERT_TRUE(stays && closes);
    EventLog staysLog, closesLog;
    staysLog.Attach(*stays);
    closesLog.Attach(*closes);
    closes->SetBounds(0, 0, 300, 200);
    const std::string page = driver.Page("page.html?" + tag);
    stays->Navigate(page);
    ASSERT_TRUE(driver.WaitFor([&] { return staysLog.Has("DocumentComplete", page); }));
    if (kind == Kind::NewWindow) {
      staysLog.newWindowTarget = closes->Application();
      driver.OpenWindow(*stays, goodbye);
    } else {
      closes->Navigate(goodbye);
    }
    ASSERT_TRUE(driver.WaitFor([&] { return closesLog.Has("DocumentComplete", goodbye); }));

    GtkWidget* surface = detail::GtkSurfaceWidget(closes->Handle());
    GList* children = gtk_container_get_children(GTK_CONTAINER(surface));
    ASSERT_TRUE(children);
    bool viewGone = false;
    g_object_weak_ref(G_OBJECT(children->data), [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; },
                      &viewGone);
    g_list_free(children);
    closes.reset();
    EXPECT_TRUE(driver.WaitFor([&] {
      return driver.Served("/e2e/bye?pagehide&" + tag) && driver.Served("/e2e/bye?unload&" + tag);
    })) << "pagehide " << driver.Served("/e2e/bye?pagehide&" + tag) << ", unload "
        << driver.Served("/e2e/bye?unload&" + tag);
    ASSERT_TRUE(driver.WaitFor([&] { return viewGone; }));

    // The view is gone, its process ended if it was to be: the control that
    // stays still loads pages.
    const std::string next = driver.Page("late_frame_third.html?" + tag);
    stays->Navigate(next);
    EXPECT_TRUE(driver.WaitFor([&] { return staysLog.Has("DocumentComplete", next); }));
    EXPECT_FALSE(staysLog.Has("ProcessGone"));
  }
}

}  // namespace

// The game view made ahead: after a page of the shared session has loaded
// one is made; a control of the shared session never takes it; the next game
// control does and plays in its own jar filled at that moment. While it
// plays none is made, until a game to come is announced.
TEST_F(WebKitPages, TheNextGameTakesTheWarmViewAndOnlyAGameDoes) {
  const std::string page = driver.Page("page.html");
  ASSERT_TRUE(Load(page));
  ASSERT_TRUE(driver.WaitFor([] { return detail::WarmGameViewReadyForTests(); }));

  auto shared = Browser::Create(driver.Window());
  EventLog sharedLog;
  sharedLog.Attach(*shared);
  shared->Navigate(page);
  ASSERT_TRUE(driver.WaitFor([&] { return sharedLog.Has("DocumentComplete", page); }));
  EXPECT_TRUE(detail::WarmGameViewReadyForTests());

  auto game = Browser::Create(driver.Window());
  game->SetBounds(0, 0, 400, 300);
  EventLog gameLog;
  gameLog.Attach(*game);
  bool canGoBack = false;
  game->OnCommandStateChange = [&](int32_t command, bool enable) {
    if (command == browsercmd::NavigateBack) canGoBack = enable;
  };
  game->UseOwnSession(BrowserSession{{{"127.0.0.1", "/", "player", "W", -1, false, false, ""}}});
  const std::string served = driver.Serve("/warm-game", {"Warm game"});
  game->Navigate(served);
  EXPECT_FALSE(detail::WarmGameViewReadyForTests());  // taken at once
  ASSERT_TRUE(driver.WaitFor([&] { return gameLog.Has("DocumentComplete", served); }));
  EXPECT_EQ(driver.CookiesSentTo(served), "player=W");
  EXPECT_TRUE(gameLog.Has("TitleChange", "Warm game") ||
              driver.WaitFor([&] { return gameLog.Has("TitleChange", "Warm game"); }));
  // Its history starts with the game page: the blank page it waited on is no
  // step back.
  EXPECT_FALSE(canGoBack);
  // Longer than a launcher page's wait before the next one.
  const uint32_t quietUntil = GetTickCount() + 3000;
  driver.WaitFor([&] { return static_cast<int32_t>(GetTickCount() - quietUntil) >= 0; });
  EXPECT_FALSE(detail::WarmGameViewReadyForTests());
  Browser::PrepareOwnSessionControl();
  ASSERT_TRUE(driver.WaitFor([] { return detail::WarmGameViewReadyForTests(); }));
  game.reset();
  shared.reset();
}
