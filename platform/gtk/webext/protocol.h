#pragma once
// What the client (platform/gtk/webkit_bridge.cpp, webkit_browser.cpp) and
// its web-process extension (corvane_webext.cpp) say to each other: the
// isolated script world they share and the names of their user messages.
// The bridge script also names the extension's two globals in that world
// (__corvaneFrameKey, __corvanePost).
namespace platform::webext {

constexpr const char* kWorldName = "corvane";
constexpr const char* kKeyName = "__corvaneFrameKey";
constexpr const char* kPostName = "__corvanePost";
// The extension to the client: a frame's new document (its key, WebKit's
// frame id, whether it is the main frame, its address and its origin); the
// top document closing its window; a bridge message (kind, key, text).
constexpr const char* kFrameMessage = "corvane-frame";
constexpr const char* kCloseMessage = "corvane-close";
constexpr const char* kBridgeMessage = "corvane-bridge";
// The client's question for the top document's title, and its answer.
constexpr const char* kTitleMessage = "corvane-title";

}  // namespace platform::webext
