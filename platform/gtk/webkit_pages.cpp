// The pages the client shows in a view itself: a page whose process is gone,
// the client's own notice, and a load that failed.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/browser_engine.h"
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

}  // namespace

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

}  // namespace platform::detail
