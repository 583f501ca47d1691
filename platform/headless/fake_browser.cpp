// The scripted browser engine of the headless backend: pages from a table,
// played on the platform clock with the WebKit control's order of events.
#include "platform/headless/fake_browser.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/browser_engine.h"
#include "platform/messages.h"
#include "platform/page_mute.h"
#include "platform/window.h"

namespace platform::detail {

namespace {

std::map<std::string, fakeweb::FakePage>& Pages() {
  static std::map<std::string, fakeweb::FakePage> pages;
  return pages;
}

uint32_t& ExportDelayMs() {
  static uint32_t ms = 0;
  return ms;
}

std::map<std::string, int>& Loads() {
  static std::map<std::string, int> loads;
  return loads;
}

// Cookie jars: the one every control without a session of its own shares
// (the user's, kept on disk by WebKit), and each own session's.
using Jar = std::vector<BrowserCookie>;
std::shared_ptr<Jar>& SharedJar() {
  static std::shared_ptr<Jar> jar = std::make_shared<Jar>();
  return jar;
}

void SetCookieIn(Jar& jar, const std::string& nameValue, int64_t expires = -1) {
  const size_t eq = nameValue.find('=');
  BrowserCookie cookie;
  cookie.domain = "127.0.0.1";
  cookie.path = "/";
  cookie.name = nameValue.substr(0, eq);
  cookie.value = eq == std::string::npos ? "" : nameValue.substr(eq + 1);
  cookie.expires = expires;
  std::erase_if(jar, [&](const BrowserCookie& c) { return c.name == cookie.name; });
  jar.push_back(cookie);
}

// What a request from the jar's pages carries: "a=1; b=2".
std::string CookieHeader(const Jar& jar) {
  std::string header;
  for (const BrowserCookie& c : jar) header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
  return header;
}

std::map<std::string, std::string>& SentCookies() {
  static std::map<std::string, std::string> sent;
  return sent;
}

bool StartsWithAppScheme(const std::string& s) {
  static const char kScheme[] = "app:";
  if (s.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != kScheme[i]) return false;
  return true;
}

// A standalone run's stand-in for a player on a site (tests of several
// processes set it): CORVANE_HEADLESS_CLICK="<address prefix> <href>".
// Addresses that begin with the prefix load as plain pages, and the first of
// them to finish loading in this process has the link clicked, once.
struct SiteClick {
  std::string prefix;
  std::string href;
  bool done = false;
};

SiteClick* SiteClickOfEnvironment() {
  static std::optional<SiteClick> click = []() -> std::optional<SiteClick> {
    const char* value = std::getenv("CORVANE_HEADLESS_CLICK");
    if (!value) return std::nullopt;
    const std::string text = value;
    const size_t space = text.find(' ');
    if (space == 0 || space == std::string::npos || space + 1 == text.size()) return std::nullopt;
    return SiteClick{text.substr(0, space), text.substr(space + 1)};
  }();
  return click ? &*click : nullptr;
}

bool OnClickSite(const std::string& url) {
  const SiteClick* click = SiteClickOfEnvironment();
  return click && url.rfind(click->prefix, 0) == 0;
}

// A page of the table, or what loading an address without one gives.
fakeweb::FakePage Lookup(const std::string& url) {
  auto it = Pages().find(url);
  if (it != Pages().end()) return it->second;
  fakeweb::FakePage page;
  page.url = url;
  if (url != "about:blank" && !OnClickSite(url))
    page.status = StartsWithAppScheme(url) ? navstatus::InvalidUrl : navstatus::ResourceNotFound;
  return page;
}

bool Failed(const fakeweb::FakePage& page) { return page.status >= 400 || page.status < 0; }

class FakeEngine final : public BrowserEngine {
 public:
  explicit FakeEngine(Browser& control) : control_(control) {
    static const bool listening = [] {
      AddPageMuteListener([](bool muted) {
        for (FakeEngine* e : Engines()) e->muted_ = muted;
      });
      return true;
    }();
    (void)listening;
    muted_ = pagemute::Applied();
    Engines().insert(this);
  }
  ~FakeEngine() override {
    Engines().erase(this);
    Detach();
  }

  // What the WebKit view's is-muted would be.
  bool Muted() const { return muted_; }

  void Attach(Hwnd host) override { host_ = host; }
  void Detach() override {
    if (host_)
      for (auto& [id, step] : steps_) KillTimer(host_, id);
    steps_.clear();
    exports_.clear();
    host_ = 0;
  }
  void Resize(int32_t, int32_t) override {}

  void UseOwnSession(const BrowserSession& from) override { jar_ = std::make_shared<Jar>(from.cookies); }
  // The jar as it is now, answered through the queue: on the next turn, or
  // after the scripted delay (SetSessionExportMs).
  void ExportSession(std::function<void(BrowserSession)> done) override {
    if (!host_) return;  // asked again once the control has a window
    const uint64_t id = nextExport_++;
    exports_[id] = Export{BrowserSession{*jar_}, std::move(done)};
    if (ExportDelayMs() == 0)
      PostMessage(host_, kExportAnswer, static_cast<WParam>(id), 0);
    else
      Schedule(ExportDelayMs(), [this, id] { AnswerExport(id); }, Kind::PageEvent);
  }
  Jar& CookieJar() { return *jar_; }

  void Navigate(const std::string& url) override {
    Schedule(0, [this, url] { BeginTop(url); }, Kind::Request);
  }

  void Stop() override {
    // The load in progress and requested ones are dropped; what the page's
    // user or script did still arrives.
    ++generation_;
    for (auto it = steps_.begin(); it != steps_.end();) {
      if (it->second.kind == Kind::Request) {
        KillTimer(host_, it->first);
        it = steps_.erase(it);
      } else {
        ++it;
      }
    }
    if (busy_) {
      busy_ = false;
      readyState_ = committed_ ? readystate::Complete : readystate::Uninitialized;
    }
  }

  void Reload() override {
    // A page that stopped answering is reloaded in a new process, which answers.
    if (!responsive_) {
      responsive_ = true;
      if (!Emit(control_.OnResponsiveChange, true)) return;
    }
    if (url_.empty()) return;
    const std::string url = url_;
    Schedule(0, [this, url] { BeginTop(url); }, Kind::Request);
  }

  // As WebKit's engine does: the view goes with its page and anything on its way.
  void DropPage() override {
    ++generation_;
    for (auto& [id, step] : steps_) KillTimer(host_, id);
    steps_.clear();
    url_.clear();
    title_.clear();
    notice_.clear();
    committed_ = false;
    busy_ = false;
    responsive_ = true;
    readyState_ = readystate::Uninitialized;
    frames_.clear();
  }

  void ShowNotice(const std::string& heading, const std::string& text) override { notice_ = heading + "\n" + text; }
  void ShowFailureNotice(const std::string& text) override { notice_ = text; }
  const std::string& Notice() const { return notice_; }

  int32_t ReadyState() const override { return readyState_; }
  bool Busy() const override { return busy_; }
  std::string Url() const override { return url_; }
  std::string Title() const override { return title_; }
  void OptionsChanged() override {}

  bool HostMessage(uint32_t msg, WParam w, LParam) override {
    if (msg == kExportAnswer) {
      AnswerExport(static_cast<uint64_t>(w));
      return true;
    }
    if (msg != wm::Timer) return false;
    auto it = steps_.find(w);
    if (it == steps_.end()) return false;
    KillTimer(host_, w);
    Step step = std::move(it->second);
    steps_.erase(it);
    if (step.kind != Kind::Load || step.generation == generation_) step.run();
    return true;
  }

  // The page's process dies, and with it the pages of every control of the
  // same process group, as they share it.
  void KillProcessForTests() override {
    std::vector<std::weak_ptr<int>> alive{alive_};
    std::vector<FakeEngine*> gone{this};
    const std::string& group = control_.ProcessGroup();
    for (FakeEngine* e : Engines())
      if (e != this && !group.empty() && e->control_.ProcessGroup() == group) {
        alive.push_back(e->alive_);
        gone.push_back(e);
      }
    for (size_t i = 0; i < gone.size(); ++i) {
      if (alive[i].expired()) continue;  // a handler destroyed that control
      FakeEngine* e = gone[i];
      ++e->generation_;
      e->busy_ = false;
      e->responsive_ = true;
      e->readyState_ = readystate::Uninitialized;
      e->Emit(e->control_.OnProcessGone, ProcessGoneReason::Crashed);
    }
  }

  // ---- what the page does
  void ClickLink(const std::string& rawHref, bool inFrame) {
    Schedule(0, [this, rawHref, inFrame] {
      if (inFrame && !frames_.empty()) {
        const BrowserObject frame = frames_.front();
        LoadFrame(frame, rawHref);
      } else {
        BeginTop(rawHref);
      }
    }, Kind::PageEvent);
  }

  void OpenWindow(const std::string& url, bool byPlayer) {
    Schedule(0, [this, url, byPlayer] {
      BrowserObject target;
      bool cancel = false;
      const std::string context = url_;
      const uint32_t flags = byPlayer ? newwindow::UserInitiated : 0u;
      if (!Emit(control_.OnNewWindow3, target, cancel, flags, context, url)) return;
      if (!cancel && !Emit(control_.OnNewWindow2, target, cancel)) return;
      if (cancel) return;
      Browser* other = Browser::FromApplication(target);
      if (!other) return;  // nobody took the window: it does not open
      if (auto* engine = dynamic_cast<FakeEngine*>(&other->Engine())) {
        // A new window's page shares its opener's session, as WebKit's do.
        engine->jar_ = jar_;
        engine->Schedule(0, [engine, url] { engine->BeginTop(url); }, Kind::Request);
      }
    }, Kind::PageEvent);
  }

  void NavigateTop(const std::string& url, NavigationSource source) {
    Schedule(0, [this, url, source] { BeginTop(url, source); }, Kind::PageEvent);
  }

  void PointAtLink(const std::string& href) {
    Schedule(0, [this, href] { Emit(control_.OnStatusTextChange, href); }, Kind::PageEvent);
  }

  void SetResponsive(bool responsive) {
    Schedule(0, [this, responsive] {
      if (responsive == responsive_) return;
      responsive_ = responsive;
      Emit(control_.OnResponsiveChange, responsive);
    }, Kind::PageEvent);
  }

  void CloseWindow() {
    Schedule(0, [this] {
      bool cancel = false;
      Emit(control_.OnWindowClosing, false, cancel);
    }, Kind::PageEvent);
  }

 private:
  // Steps of a load belong to it (a newer load or Stop drops them); requested
  // navigations wait their turn unless stopped; page events always arrive.
  enum class Kind { Load, Request, PageEvent };
  struct Step {
    uint64_t generation = 0;
    Kind kind = Kind::Load;
    std::function<void()> run;
  };

  // The stand-in's own message: an export's answer is due (wParam: which).
  static constexpr uint32_t kExportAnswer = wm::App + 0x2E5;
  struct Export {
    BrowserSession session;
    std::function<void(BrowserSession)> done;
  };

  void AnswerExport(uint64_t id) {
    auto it = exports_.find(id);
    if (it == exports_.end()) return;
    Export answer = std::move(it->second);
    exports_.erase(it);
    answer.done(std::move(answer.session));
  }

  void Schedule(uint32_t ms, std::function<void()> run, Kind kind = Kind::Load) {
    if (!host_) return;
    const uint64_t id = nextTimer_++;
    steps_[id] = Step{generation_, kind, std::move(run)};
    SetTimer(host_, id, ms == 0 ? 1 : ms);
  }

  // A navigation of the top page: BeforeNavigate2, then the commit (or the
  // error), the title and the frames, then DocumentComplete.
  void BeginTop(const std::string& url, NavigationSource source = NavigationSource::Page) {
    NavigationArgs args;
    args.url = url;
    args.source = source;
    bool cancel = false;
    if (!Emit(control_.OnBeforeNavigate2, control_.Application(), args, cancel) || cancel) return;
    ++generation_;
    notice_.clear();
    const fakeweb::FakePage page = Lookup(url);
    Loads()[url]++;
    SentCookies()[url] = CookieHeader(*jar_);
    readyState_ = readystate::Loading;
    busy_ = true;
    if (!Emit(control_.OnProgressChange, 0, 100)) return;
    Schedule(page.commitMs, [this, page] {
      if (Failed(page)) {
        Fail(page);
        return;
      }
      if (!Commit(page)) return;
      Schedule(page.loadMs > page.commitMs ? page.loadMs - page.commitMs : 0, [this, page] { Complete(page); });
    });
  }

  void Fail(const fakeweb::FakePage& page) {
    // The engine's error page is its own business: no commit or completion
    // is reported for it.
    busy_ = false;
    readyState_ = readystate::Complete;
    std::string url = page.url, frame;
    int32_t status = page.status;
    bool cancel = false;
    Emit(control_.OnNavigateError, control_.Application(), url, frame, status, cancel);
  }

  // Each of these returns false once a handler has destroyed the control.
  bool Commit(const fakeweb::FakePage& page) {
    notice_.clear();
    // Kept for a day, as a site's login is.
    for (const std::string& cookie : page.setsCookies) SetCookieIn(*jar_, cookie, std::time(nullptr) + 86400);
    url_ = page.url;
    title_ = page.title;
    committed_ = true;
    readyState_ = readystate::Interactive;
    frames_.clear();
    std::string url = page.url;
    if (!Emit(control_.OnNavigateComplete2, control_.Application(), url)) return false;
    if (!Emit(control_.OnSetSecureLockIcon, url.rfind("https:", 0) == 0 ? 6 : 0)) return false;
    if (!page.title.empty() && !Emit(control_.OnTitleChange, page.title)) return false;
    if (!Emit(control_.OnProgressChange, 50, 100)) return false;
    for (const auto& frameUrl : page.frames) {
      frames_.push_back(Browser::NewFrameObject());
      if (!LoadFrame(frames_.back(), frameUrl)) return false;
    }
    return true;
  }

  bool LoadFrame(BrowserObject frame, const std::string& url) {
    NavigationArgs args;
    args.url = url;
    bool cancel = false;
    if (!Emit(control_.OnBeforeNavigate2, frame, args, cancel)) return false;
    if (cancel) return true;
    const fakeweb::FakePage page = Lookup(url);
    Loads()[url]++;
    std::string u = url;
    if (Failed(page)) {
      std::string name;
      int32_t status = page.status;
      bool ignored = false;
      return Emit(control_.OnNavigateError, frame, u, name, status, ignored);
    }
    return Emit(control_.OnNavigateComplete2, frame, u) && Emit(control_.OnDocumentComplete, frame, u);
  }

  void Complete(const fakeweb::FakePage& page) {
    busy_ = false;
    readyState_ = readystate::Complete;
    if (!Emit(control_.OnProgressChange, 100, 100)) return;
    std::string url = page.url;
    // A page without a title is known by its address.
    if (page.title.empty() && !Emit(control_.OnTitleChange, url)) return;
    if (!Emit(control_.OnDocumentComplete, control_.Application(), url)) return;
    if (SiteClick* click = SiteClickOfEnvironment(); click && !click->done && OnClickSite(page.url)) {
      click->done = true;
      ClickLink(click->href, false);
    }
    if (!page.opensWindow.empty()) OpenWindow(page.opensWindow, false);
    if (page.closesWindow) CloseWindow();
  }

  // Raises a notification when it has a handler; false when the handler
  // destroyed the control (and with it this engine).
  template <typename Handler, typename... Args>
  bool Emit(Handler& handler, Args&&... args) {
    if (!handler) return true;
    std::weak_ptr<int> alive = alive_;
    Handler copy = handler;  // the handler may replace itself
    copy(std::forward<Args>(args)...);
    return !alive.expired();
  }

  Browser& control_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Hwnd host_ = 0;
  std::string url_;
  std::string title_;
  std::string notice_;
  bool committed_ = false;
  int32_t readyState_ = readystate::Uninitialized;
  bool busy_ = false;
  uint64_t generation_ = 0;
  static std::set<FakeEngine*>& Engines() {
    static std::set<FakeEngine*> engines;
    return engines;
  }

  bool muted_ = false;
  bool responsive_ = true;
  std::shared_ptr<Jar> jar_ = SharedJar();
  uint64_t nextTimer_ = 1;
  std::map<uint64_t, Step> steps_;
  uint64_t nextExport_ = 1;
  std::map<uint64_t, Export> exports_;
  std::vector<BrowserObject> frames_;
};

FakeEngine* FakeOf(Browser& control) { return dynamic_cast<FakeEngine*>(&control.Engine()); }

}  // namespace

std::unique_ptr<BrowserEngine> CreateFakeEngine(Browser& control) {
  return std::make_unique<FakeEngine>(control);
}

}  // namespace platform::detail

namespace platform::fakeweb {

void SetPage(const FakePage& page) { detail::Pages()[page.url] = page; }

void ClearPages() {
  detail::Pages().clear();
  detail::Loads().clear();
  detail::SentCookies().clear();
  detail::SharedJar() = std::make_shared<detail::Jar>();
  detail::ExportDelayMs() = 0;
}

void SetSessionExportMs(uint32_t ms) { detail::ExportDelayMs() = ms; }

void SetCookie(Browser& control, const std::string& nameValue) {
  if (auto* e = detail::FakeOf(control)) detail::SetCookieIn(e->CookieJar(), nameValue);
}

std::string CookiesSentTo(const std::string& url) {
  auto it = detail::SentCookies().find(url);
  return it == detail::SentCookies().end() ? "" : it->second;
}

void ClickLink(Browser& control, const std::string& rawHref, bool inFrame) {
  if (auto* e = detail::FakeOf(control)) e->ClickLink(rawHref, inFrame);
}

void OpenWindow(Browser& control, const std::string& url, bool byPlayer) {
  if (auto* e = detail::FakeOf(control)) e->OpenWindow(url, byPlayer);
}

void NavigateTop(Browser& control, const std::string& url, NavigationSource source) {
  if (auto* e = detail::FakeOf(control)) e->NavigateTop(url, source);
}

void PointAtLink(Browser& control, const std::string& href) {
  if (auto* e = detail::FakeOf(control)) e->PointAtLink(href);
}

void CloseWindow(Browser& control) {
  if (auto* e = detail::FakeOf(control)) e->CloseWindow();
}

void KillProcess(Browser& control) { control.Engine().KillProcessForTests(); }

void SetResponsive(Browser& control, bool responsive) {
  if (auto* e = detail::FakeOf(control)) e->SetResponsive(responsive);
}

std::string Notice(Browser& control) {
  auto* e = detail::FakeOf(control);
  return e ? e->Notice() : std::string();
}

bool Muted(Browser& control) {
  auto* e = detail::FakeOf(control);
  return e && e->Muted();
}

int LoadCount(const std::string& url) {
  auto it = detail::Loads().find(url);
  return it == detail::Loads().end() ? 0 : it->second;
}

}  // namespace platform::fakeweb
