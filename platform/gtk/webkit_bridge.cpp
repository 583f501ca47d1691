// The app:// bridge: its page side, a script in every frame of every view in
// an isolated script world that the page's own scripts cannot reach, and the
// engine's handling of what it and our web-process extension send.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/webext/protocol.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

namespace {

using namespace webext;

// Runs at document start in every frame, in our isolated world. It hands the
// client what WebKit cannot: the raw href of app: links and forms (an address
// like app://LoadGame:x|http://y is not a valid URL there, so no navigation
// would ever start) and the frames' own load ends. Each message carries the
// key our web-process extension gave this frame's document; the client knows
// the frame from the key, and what the message says is only data. It also
// says when the player's input reaches a frame's document, so the client knows
// which documents may navigate the top-level one. Messages
// go through the extension's post function as plain strings, not through a
// script message handler, whose values WebKit would read with a JavaScript
// engine of its own in the client's process.
constexpr const char* kBridgeScript = R"JS(
(function () {
  var key = self.__corvaneFrameKey, send = self.__corvanePost;
  if (typeof key !== 'string' || typeof send !== 'function' || self.__corvaneBridge) return;
  self.__corvaneBridge = true;
  function post(kind, text) {
    try { send(kind, key, text); } catch (e) {}
  }
  function isApp(text) { return /^\s*app:/i.test(text || ''); }
  function linkOf(node) {
    while (node && !(node.nodeType === 1 && /^(a|area)$/i.test(node.tagName) && node.hasAttribute('href')))
      node = node.parentNode;
    return node;
  }
  window.addEventListener('click', function (e) {
    if (e.button !== 0) return;
    var a = linkOf(e.target);
    var raw = a ? a.getAttribute('href') : '';
    if (!isApp(raw)) return;
    e.preventDefault();
    post('app', String(raw).trim());
  }, true);
  window.addEventListener('submit', function (e) {
    var f = e.target;
    var raw = f && f.getAttribute ? f.getAttribute('action') : '';
    if (!isApp(raw)) return;
    e.preventDefault();
    post('app', String(raw).trim());
  }, true);
  if (window !== window.top) window.addEventListener('load', function () { post('frame-load', ''); });
  // The player's own input (never a page's synthetic events): a document
  // that has had it may navigate the top-level document from then on.
  function input(e) { if (e.isTrusted) post('input', ''); }
  ['pointerdown', 'mousedown', 'touchstart', 'keydown'].forEach(function (type) {
    window.addEventListener(type, input, true);
  });
})();
)JS";

bool IsAppAddress(const std::string& uri) { return g_ascii_strncasecmp(uri.c_str(), "app:", 4) == 0; }

}  // namespace

// A view's content manager: the page side of the bridge in every frame
// (the control's style sheets are added by OptionsChanged).
WebKitUserContentManager* NewPageContentManager() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

gboolean WebKitEngine::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* e = static_cast<WebKitEngine*>(self);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, kFrameMessage) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(stbss)"))) {
    const gchar *key = nullptr, *uri = nullptr, *origin = nullptr;
    guint64 id = 0;
    gboolean main = FALSE;
    g_variant_get(params, "(&stb&s&s)", &key, &id, &main, &uri, &origin);
    e->FrameReported(key, FrameReport{id, main != FALSE, uri, origin});
    return TRUE;
  }
  if (g_strcmp0(name, kBridgeMessage) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
    const gchar *kind = nullptr, *key = nullptr, *text = nullptr;
    g_variant_get(params, "(&s&s&s)", &kind, &key, &text);
    e->HandleBridge(kind, key, text);
    return TRUE;
  }
  if (g_strcmp0(name, kCloseMessage) == 0) {
    e->WindowClosing();
    return TRUE;
  }
  return FALSE;
}

void WebKitEngine::HandleBridge(const std::string& kind, const std::string& key, const std::string& text) {
  auto it = frameKeys_.find(key);
  if (it == frameKeys_.end()) return;  // not a document WebKit told us of
  const FrameReport frame = it->second;
  Browser& c = control_;
  if (kind == "app") {
    // The raw text, exactly as the page wrote it (it is only data here).
    const std::string& href = text;
    if (href.size() > kMaxAppAddress || !IsAppAddress(href)) return;
    // Commands come from the top-level document and its own site's
    // frames; a frame of another site (an advertisement) gives none.
    if (!OfTopOrigin(frame)) return;
    const BrowserObject who = frame.main ? c.Application() : FrameObject(frame.id);
    Alive alive = alive_;
    if (!BeforeNavigate(who, href, NavigationSource::Page) || alive.expired() || !frame.main || !view_) return;
    // Not cancelled: let the engine try it (a valid address loads, an
    // invalid one fails as a navigation error).
    approved_ = href;
    expectedTop_.push_back(href);
    ++requests_;
    webkit_web_view_load_uri(view_, href.c_str());
  } else if (kind == "input") {
    if (OfTopOrigin(frame) || otherSiteInput_) return;
    // From now on that document may navigate the top-level one; so may any
    // navigation still waiting for its frame be its own (a frame's own
    // navigation never claims its entry, so it may still be there when the
    // top-level document goes to the same address).
    otherSiteInput_ = true;
    for (Pending& p : pending_) p.source = NavigationSource::OtherSite;
  } else if (kind == "frame-load" && !frame.main) {
    std::string uri = frame.uri;
    if (c.OnDocumentComplete) c.OnDocumentComplete(FrameObject(frame.id), uri);
  }
}

}  // namespace platform::detail
