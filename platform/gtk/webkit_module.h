#pragma once
// WebKit's side of the browser control (the webkit_*.cpp files here but
// webkit_loader.cpp) is a module of its own, libcorvane-webkit.so beside the
// executable: loading WebKit's libraries takes longer than starting
// everything else, so the program loads the module only once its first
// window is on the screen.
// Controls created before then get their WebKit engine at that moment (what
// they were asked meanwhile is handed on); controls created later get it at
// once. Internal to platform/gtk; no WebKit header here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser_engine.h"

typedef struct _GtkWidget GtkWidget;

namespace platform::detail {

// Whether each browser control gets a web process of its own (the client's
// choice: a page that crashes or hangs takes no other tab with it) or all
// share one (less memory). For the tab-memory benchmark, which measures
// both; set before the first control is created. In the program this loads
// the module and passes the choice on.
enum class WebProcessSharing { PerControl, OneForAll };
void SetWebProcessSharing(WebProcessSharing sharing);

// The services of the rest of the platform the module uses.
struct WebKitHost {
  std::string (*webKitCacheFolder)();
  std::string (*programFile)(const char* name, const char* variable);
  GtkWidget* (*surfaceWidget)(Hwnd hwnd);
  void (*addPageMuteListener)(std::function<void(bool muted)> listener);
  bool (*pageMuteApplied)();
  BrowserObject (*newFrameObject)();
  Browser* (*fromApplication)(BrowserObject object);
};

// What the module offers.
struct WebKitModule {
  std::unique_ptr<BrowserEngine> (*createEngine)(Browser& control);
  void (*clearCaches)();
  void (*setWebProcessSharing)(WebProcessSharing sharing);
  // The game view kept warm for the next game tab: given back at quit;
  // whether one is ready (tests).
  void (*releaseWarmView)();
  bool (*warmViewReadyForTests)();
  // None is made from now on (one made is given back).
  void (*makeNoWarmView)();
  // One is wanted now (a game is to come from another instance).
  void (*prepareWarmView)();
};

// The module's one exported function. The module and the program must come
// from the same build: `abi` and the size of a control are checked, and a
// mismatch gives null.
constexpr const char* kWebKitModuleEntry = "corvane_webkit_module";
constexpr uint32_t kWebKitModuleAbi = 5;
using WebKitModuleEntry = const WebKitModule* (*)(uint32_t abi, size_t controlSize, const WebKitHost* host);

// The program's side. The module, loaded now if it is not yet; null (and the
// reason told once on stderr) when it cannot be loaded.
const WebKitModule* LoadWebKitModule();
// One attempt at the module at `path`: null with the reason in `error` when
// it is missing, is no module of ours or comes from another build.
const WebKitModule* LoadWebKitModuleFrom(const std::string& path, std::string& error);
// A stand-in engine for a control created before WebKit is there: it keeps
// what the control asks of it, and HandOnWaitingEngines gives every waiting
// control the module's engine, told all that in order.
std::unique_ptr<BrowserEngine> NewWaitingEngine(Browser& control);
void HandOnWaitingEngines(const WebKitModule& module);
// Controls of a process group wait until the group's first control has
// started its page (so that theirs share its web process); this hands on
// those whose group has, or every waiting one when `all`. True when none
// waits any more. HandOnWaitingEngines checks again on a short timer.
bool HandOnStartedGroups(const WebKitModule& module, bool all);
// The warm game view given back (at quit); nothing when WebKit was never
// loaded. Whether one is ready now (tests).
void ReleaseWarmGameView();
bool WarmGameViewReadyForTests();
// No warm game view from now on: told to the module, now or once it loads.
void MakeNoWarmGameView();
// One warm game view wanted soon; nothing when WebKit was never loaded.
void PrepareWarmGameView();
// Where the module is looked for: CORVANE_WEBKIT_MODULE when set, else beside
// the executable; programs run from elsewhere in the build tree use the
// build's own.
std::string WebKitModulePath();

}  // namespace platform::detail
