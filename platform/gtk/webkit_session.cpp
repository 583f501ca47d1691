// Cookie jars. The shared web context's jar holds the user's logins on disk
// (under the data folder: the cache cleaner must never take them); a game
// tab's own session is a web context of its own whose jar lives in memory,
// filled from a copy of another jar before its first page loads.
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/webkit_context.h"

namespace platform::detail {

namespace {

WebKitCookieManager* CookieManagerOf(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  return data ? webkit_website_data_manager_get_cookie_manager(data) : nullptr;
}

std::string SameSiteName(SoupSameSitePolicy policy) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_NONE: return "None";
    case SOUP_SAME_SITE_POLICY_LAX: return "Lax";
    case SOUP_SAME_SITE_POLICY_STRICT: return "Strict";
  }
  return "";
}

BrowserCookie CookieOf(SoupCookie* c) {
  BrowserCookie cookie;
  cookie.domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
  cookie.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "";
  cookie.name = soup_cookie_get_name(c) ? soup_cookie_get_name(c) : "";
  cookie.value = soup_cookie_get_value(c) ? soup_cookie_get_value(c) : "";
  if (GDateTime* expires = soup_cookie_get_expires(c)) cookie.expires = g_date_time_to_unix(expires);
  cookie.secure = soup_cookie_get_secure(c);
  cookie.httpOnly = soup_cookie_get_http_only(c);
  cookie.sameSite = SameSiteName(soup_cookie_get_same_site_policy(c));
  return cookie;
}

SoupCookie* SoupCookieOf(const BrowserCookie& cookie) {
  SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                  cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
  if (cookie.expires >= 0) {
    GDateTime* expires = g_date_time_new_from_unix_utc(cookie.expires);
    soup_cookie_set_expires(c, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(c, cookie.secure);
  soup_cookie_set_http_only(c, cookie.httpOnly);
  if (cookie.sameSite == "None") soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_NONE);
  else if (cookie.sameSite == "Lax") soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_LAX);
  else if (cookie.sameSite == "Strict") soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_STRICT);
  return c;
}

}  // namespace

void KeepLoginsOnDisk(WebKitWebContext* context) {
  WebKitCookieManager* cookies = CookieManagerOf(context);
  if (!cookies) return;
  gchar* folder = g_build_filename(g_get_user_data_dir(), "corvane", "webkit", nullptr);
  // Logins: for the user's eyes only (WebKit may have made the folder already).
  if (g_mkdir_with_parents(folder, 0700) == 0 && g_chmod(folder, 0700) == 0) {
    gchar* file = g_build_filename(folder, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(cookies, file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(file);
  } else {
    g_warning("corvane: no folder for logins; they end with the program");
  }
  g_free(folder);
}

WebKitWebContext* NewSessionContext() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* memory = NewMemoryPressureSettings();
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  SetUpWebContext(context);
  return context;
}

void ImportSession(WebKitWebContext* context, const BrowserSession& from, std::function<void()> done) {
  WebKitCookieManager* cookies = CookieManagerOf(context);
  // A new session's jar is empty already.
  if (!cookies || from.cookies.empty()) return done();
  GList* list = nullptr;
  for (auto it = from.cookies.rbegin(); it != from.cookies.rend(); ++it) list = g_list_prepend(list, SoupCookieOf(*it));
  auto* callback = new std::function<void()>(std::move(done));
  webkit_cookie_manager_replace_cookies(
      cookies, list, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        // A jar that could not be filled starts empty: the page loads all the same.
        webkit_cookie_manager_replace_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        (*then)();
      },
      callback);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void ReadSession(WebKitWebContext* context, std::function<void(BrowserSession)> done) {
  // The jar lives in WebKit's network process; its answer comes back through
  // the main loop, and so does the empty one when it takes too long (a game
  // opens without the login rather than never). Whichever comes first is the
  // answer; the other finds the read settled.
  struct Read {
    std::function<void(BrowserSession)> done;
    guint timer = 0;
    bool settled = false;
    void Settle(BrowserSession session) {
      if (settled) return;
      settled = true;
      if (timer) g_source_remove(timer);
      timer = 0;
      std::function<void(BrowserSession)> then = std::move(done);
      then(std::move(session));
    }
  };
  using Shared = std::shared_ptr<Read>;
  auto read = std::make_shared<Read>();
  read->done = std::move(done);
  WebKitCookieManager* cookies = context ? CookieManagerOf(context) : nullptr;
  if (!cookies) {
    // Nothing to ask: an empty session, still from the loop.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Shared*>(data))->Settle({});
          return G_SOURCE_REMOVE;
        },
        new Shared(read), [](gpointer data) { delete static_cast<Shared*>(data); });
    return;
  }
  read->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kSessionReadLimitMs,
      [](gpointer data) -> gboolean {
        Read& r = **static_cast<Shared*>(data);
        r.timer = 0;  // this source ends now
        if (!r.settled) g_warning("corvane: the login's cookies did not come in time; the game opens without them");
        r.Settle({});
        return G_SOURCE_REMOVE;
      },
      new Shared(read), [](gpointer data) { delete static_cast<Shared*>(data); });
  webkit_cookie_manager_get_all_cookies(
      cookies, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shared> r(static_cast<Shared*>(data));
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        BrowserSession session;
        for (GList* l = list; l; l = l->next) session.cookies.push_back(CookieOf(static_cast<SoupCookie*>(l->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        (*r)->Settle(std::move(session));
      },
      new Shared(read));
}

}  // namespace platform::detail
