// The pages the client shows in a view itself (a page whose process is gone,
// the client's own notice, a load that failed) and how the engine shows them:
// quietly, as no document of the page.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/browser_engine.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

extern const char* const kProcessGonePage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title></title></head>"
    "<body style='font-family:sans-serif;color:#555;margin:40px'>"
    "<h3>页面已停止响应</h3><p>请刷新页面（F5）。</p></body></html>";

constexpr const char* kGoneNoticePage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title></title></head>"
    "<body style='font-family:sans-serif;color:#555;margin:40px'>"
    "<h3>%s</h3><p>%s</p></body></html>";
// The client's own notice: one line on a panel, around it the colour that a
// see-through window (the login window's) lets the picture behind show through.
constexpr const char* kNoticePage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title></title></head>"
    "<body style='margin:0;background:rgb(254,254,254);overflow:hidden;"
    "font-family:\"Noto Sans CJK SC\",sans-serif'>"
    "<div style='position:absolute;left:50%%;top:50%%;transform:translate(-50%%,-50%%);padding:16px 28px;"
    "background:rgb(22,31,48);color:#f2e3c0;border:1px solid #c8a25a;font-size:14px;white-space:nowrap'>"
    "%s</div></body></html>";

constexpr const char* kErrorPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title></title></head>"
    "<body style='font-family:sans-serif;color:#555;margin:40px'>"
    "<h3>无法显示该网页</h3><p>%s</p></body></html>";

namespace {

// A printed page as a string (the printed copy freed).
std::string Taken(gchar* text) {
  std::string result = text;
  g_free(text);
  return result;
}

std::string GoneNoticePage(const std::string& heading, const std::string& text) {
  gchar* h = g_markup_escape_text(heading.c_str(), -1);
  gchar* t = g_markup_escape_text(text.c_str(), -1);
  std::string html = Taken(g_strdup_printf(kGoneNoticePage, h, t));
  g_free(t);
  g_free(h);
  return html;
}

std::string NoticePage(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string html = Taken(g_strdup_printf(kNoticePage, escaped));
  g_free(escaped);
  return html;
}

std::string ErrorPage(const char* message) {
  gchar* text = g_markup_escape_text(message ? message : "", -1);
  std::string html = Taken(g_strdup_printf(kErrorPage, text));
  g_free(text);
  return html;
}

}  // namespace

int32_t StatusOfError(GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
    return navstatus::InvalidUrl;
  if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)
    return navstatus::InvalidUrl;
  // No connection, no such host, a connection lost on the way.
  if (error->domain == WEBKIT_NETWORK_ERROR || error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR)
    return navstatus::ResourceNotFound;
  return navstatus::DownloadFailure;
}

void WebKitEngine::ShowNotice(const std::string& heading, const std::string& text) {
  // Only a page that is gone: a process that does not answer would not
  // show it either.
  if (!view_ || lostUrl_.empty()) return;
  ++notices_;
  ShowOwnPage(GoneNoticePage(heading, text), lostUrl_);
}

void WebKitEngine::ShowFailureNotice(const std::string& text) {
  EnsureView();
  errorPage_ = NoticePage(text);
  // It stands for the page that is not there (WebKit wants an address).
  const char* uri = webkit_web_view_get_uri(view_);
  errorPageUrl_ = uri && *uri ? uri : "about:blank";
  errorPageRequests_ = requests_;
  // Inside a failing load it shows once that load has ended.
  if (!failed_) ShowPendingErrorPage();
}

void WebKitEngine::ReportLoadError(WebKitWebView*, std::string url, int32_t status, const char* message) {
  std::string frame;
  bool cancel = false;
  const uint64_t requestsBefore = requests_;
  Alive alive = alive_;
  if (control_.OnNavigateError) control_.OnNavigateError(control_.Application(), url, frame, status, cancel);
  if (alive.expired() || cancel || requests_ != requestsBefore) return;
  // Our own short error page, once the failed load has ended.
  errorPage_ = ErrorPage(message);
  errorPageUrl_ = url;
  errorPageRequests_ = requests_;
}

void WebKitEngine::ShowPendingErrorPage() {
  if (errorPage_.empty() || errorPageIdle_) return;
  errorPageIdle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* e = static_cast<WebKitEngine*>(self);
        e->errorPageIdle_ = 0;
        std::string html, url;
        html.swap(e->errorPage_);
        url.swap(e->errorPageUrl_);
        // Not when the client navigated elsewhere meanwhile.
        if (!e->view_ || e->requests_ != e->errorPageRequests_) return G_SOURCE_REMOVE;
        e->ShowOwnPage(html, url);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebKitEngine::ShowOwnPage(const std::string& html, const std::string& url) {
  silent_ = true;
  ownPage_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), url.empty() ? nullptr : url.c_str(), nullptr);
}

void WebKitEngine::LeaveOwnPage() {
  if (!ownPage_) return;
  ownPage_ = false;
  silent_ = false;
}

}  // namespace platform::detail
