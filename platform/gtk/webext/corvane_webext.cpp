// Corvane's web-process extension. WebKit loads it into every web process of
// the client's views. It tells the client what only the web process knows
// for certain: which frame a document belongs to (WebKit's own frame id and
// whether it is the main frame), and when the top-level document closes its
// window. It also carries the bridge's messages and answers the client's
// title question, so the client never needs a JavaScript engine of its own
// (WebKit builds one in the client's process to read a script value).
// Nothing here trusts the page: the frame facts come from WebKit, and the
// bridge key and post function live only in the client's isolated world.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "platform/gtk/webext/protocol.h"

namespace {

using namespace platform::webext;

WebKitWebExtension* gExtension = nullptr;
WebKitScriptWorld* gBridgeWorld = nullptr;

void Send(WebKitWebPage* page, const char* name, GVariant* params) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

// GVariant strings must be UTF-8; a page's text is passed on as it reads.
GVariant* Utf8(const char* text) {
  if (!text) return g_variant_new_string("");
  if (g_utf8_validate(text, -1, nullptr)) return g_variant_new_string(text);
  gchar* valid = g_utf8_make_valid(text, -1);
  GVariant* out = g_variant_new_string(valid);
  g_free(valid);
  return out;
}

// The bridge script's post: one message to the client, in order with the
// frame reports (kind, the frame's key, text).
void OnBridgePost(const char* kind, const char* key, const char* text, gpointer pageId) {
  WebKitWebPage* page = webkit_web_extension_get_page(gExtension, GPOINTER_TO_SIZE(pageId));
  if (!page) return;
  GVariant* items[] = {Utf8(kind), Utf8(key), Utf8(text)};
  Send(page, kBridgeMessage, g_variant_new_tuple(items, 3));
}

// The document's origin as WebKit holds it ("null" for an opaque one), read
// in the client's world: a frame's address does not say it (about:blank and
// srcdoc frames take their creator's origin, sandboxed ones have none).
std::string DocumentOrigin(JSCContext* context) {
  std::string origin = "null";
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  if (value && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    if (text) origin = text;
    g_free(text);
  }
  if (value) g_object_unref(value);
  return origin;
}

// A new document in one frame, seen from the client's world: give that
// world an unguessable key for the frame and the post function, and tell
// the client which frame the key stands for. The bridge script sends the key
// with each message, so the client names the frame from WebKit's report,
// never from the message.
void OnBridgeWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context) return;
  gchar* key = g_uuid_string_random();
  JSCValue* value = jsc_value_new_string(context, key);
  jsc_context_set_value(context, kKeyName, value);
  g_object_unref(value);
  JSCValue* post = jsc_value_new_function(context, kPostName, G_CALLBACK(OnBridgePost),
                                          GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 3,
                                          G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  jsc_context_set_value(context, kPostName, post);
  g_object_unref(post);
  const char* uri = webkit_frame_get_uri(frame);
  const std::string origin = DocumentOrigin(context);
  Send(page, kFrameMessage,
       g_variant_new("(stbss)", key, static_cast<guint64>(webkit_frame_get_id(frame)),
                     webkit_frame_is_main_frame(frame), uri ? uri : "", origin.c_str()));
  g_free(key);
  g_object_unref(context);
}

void OnPageClose(gpointer pageId) {
  WebKitWebPage* page = webkit_web_extension_get_page(gExtension, GPOINTER_TO_SIZE(pageId));
  if (page) Send(page, kCloseMessage, nullptr);
}

// The top-level document's window.close() asks the client, whatever the
// page's history holds (WebKit alone refuses once the tab has navigated).
// Only the main frame's window gets it; a frame of another site reaching
// top.close() gets WebKit's own, which refuses it.
void OnPageWorldCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  if (!context) return;
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* close = jsc_value_new_function(context, "close", G_CALLBACK(OnPageClose),
                                           GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 0);
  jsc_value_object_set_property(global, "close", close);
  g_object_unref(close);
  g_object_unref(global);
  g_object_unref(context);
}

// The top-level document's title, read in the client's world (where the
// page's scripts cannot redefine it); empty when there is no document.
std::string DocumentTitle(WebKitWebPage* page) {
  std::string title;
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSCContext* context = frame ? webkit_frame_get_js_context_for_script_world(frame, gBridgeWorld) : nullptr;
  if (!context) return title;
  JSCValue* value = jsc_context_evaluate(context, "document.title", -1);
  if (value && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    title = text ? text : "";
    g_free(text);
  }
  if (value) g_object_unref(value);
  g_object_unref(context);
  return title;
}

gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kTitleMessage) != 0) return FALSE;
  const std::string title = DocumentTitle(page);
  webkit_user_message_send_reply(message, webkit_user_message_new(kTitleMessage, Utf8(title.c_str())));
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  gExtension = extension;
  // The world lives as long as the process; WebKit matches it by name with
  // the one the client's bridge script is added to.
  WebKitScriptWorld* bridge = webkit_script_world_new_with_name(kWorldName);
  gBridgeWorld = bridge;
  g_signal_connect(bridge, "window-object-cleared", G_CALLBACK(OnBridgeWorldCleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnPageWorldCleared),
                   nullptr);
}
