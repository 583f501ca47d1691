// The browser contract against WebKit on the GTK backend, with pages served
// on loopback. Needs a display: run_e2e.py runs this binary under Xvfb.
#include <map>
#include <mutex>

#include "platform/browser_engine.h"
#include "platform/core/backend.h"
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

  void ClickLink(Browser& b, const std::string& href, bool inFrame) override {
    const std::string doc = inFrame ? "document.querySelector('iframe').contentDocument" : "document";
    Run(b, "Array.from(" + doc + ".querySelectorAll('a')).find(function (a) { return a.getAttribute('href') === " +
               JsQuote(href) + "; }).click();");
  }
  void OpenWindow(Browser& b, const std::string& url) override { Run(b, "window.open(" + JsQuote(url) + ");"); }
  void CloseWindow(Browser& b) override { Run(b, "window.close();"); }
  void KillProcess(Browser& b) override { b.Engine().KillProcessForTests(); }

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

 private:
  void Run(Browser& b, const std::string& script) { b.Engine().RunScriptForTests(script); }

  testhttp::Response Answer(const testhttp::Request& r) {
    std::lock_guard lock(mutex_);
    const std::string path = r.target.substr(0, r.target.find('?'));
    auto it = pages_.find(path);
    if (it == pages_.end()) return testhttp::Response::Status(404);
    const auto& [wanted, html] = it->second;
    if (wanted.hang) return testhttp::Response::Hang();
    auto response = testhttp::Response::Text(html, "text/html; charset=utf-8");
    response.status = wanted.status;
    return response;
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<contract::ServedPage, std::string>> pages_;
  testhttp::TestHttpServer server_;
  testhttp::RefusingPort refusing_;
  Hwnd window_ = 0;
};

using contract::BrowserContract;
INSTANTIATE_TEST_SUITE_P(WebKitEngine, BrowserContract,
                         ::testing::Values(contract::DriverFactory([] { return std::make_unique<WebKitDriver>(); })));

}  // namespace
