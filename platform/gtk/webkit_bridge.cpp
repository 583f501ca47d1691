// The page side of the app:// bridge: a script in every frame of every view,
// in an isolated script world that the page's own scripts cannot reach.
#include <webkit2/webkit2.h>

#include "platform/gtk/webext/protocol.h"
#include "platform/gtk/webkit_views.h"

namespace platform::detail {

namespace {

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

}  // namespace

// A view's content manager: the page side of the bridge in every frame
// (the control's style sheets are added by OptionsChanged).
WebKitUserContentManager* NewPageContentManager() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      webext::kWorldName, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

}  // namespace platform::detail
