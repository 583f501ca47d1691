// The program's side of the WebKit module (webkit_module.h): finding and
// loading it, and the stand-in engine that controls created before it is
// loaded use meanwhile.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/browser_cache.h"
#include "platform/dialogs.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/webkit_module.h"
#include "platform/page_mute.h"
#include "platform/paths.h"
#include "platform/startup_trace.h"

namespace platform::detail {

namespace {

constexpr const char* kModuleName = "libcorvane-webkit.so";

const WebKitHost kHost{
    [] { return cache::WebKitCacheFolder(); },
    [](const char* name, const char* variable) { return ProgramFile(name, variable); },
    [](Hwnd hwnd) { return GtkSurfaceWidget(hwnd); },
    [](std::function<void(bool)> listener) { AddPageMuteListener(std::move(listener)); },
    [] { return pagemute::Applied(); },
    [] { return Browser::NewFrameObject(); },
    [](BrowserObject object) { return Browser::FromApplication(object); },
};

std::string g_loadError;  // why the module could not be loaded

// What a control asks of its engine before WebKit is there, handed on in
// order once it is: where the page goes, and the loads asked for.
class PendingEngine final : public BrowserEngine {
 public:
  explicit PendingEngine(Browser& control) : control_(control) {}
  ~PendingEngine() override;

  void Attach(Hwnd host) override { host_ = host; }
  void Detach() override { host_ = 0; }
  void Resize(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
  }
  void SendToBack() override { toBack_ = true; }
  void Navigate(const std::string& url) override { steps_.push_back({Step::Navigate, url}); }
  void Stop() override { steps_.push_back({Step::Stop, {}}); }
  void Reload() override { steps_.push_back({Step::Reload, {}}); }
  int32_t ReadyState() const override { return readystate::Uninitialized; }
  // A load asked for and not stopped is under way, as far as the caller can tell.
  bool Busy() const override {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
      if (it->kind != Step::Reload) return it->kind == Step::Navigate;
    return false;
  }
  std::string Url() const override { return {}; }
  std::string Title() const override { return {}; }
  // WebKit's engine reads the options when it makes its view.
  void OptionsChanged() override {}
  void KillProcessForTests() override {}
  void UseOwnSession(const BrowserSession& from) override { session_ = from; }
  BrowserSession ExportSession() override { return {}; }  // no page yet

  // The WebKit engine in this one's place, told what this one was told.
  std::unique_ptr<BrowserEngine> HandOn(const WebKitModule& module) const {
    std::unique_ptr<BrowserEngine> engine = module.createEngine(control_);
    if (session_) engine->UseOwnSession(*session_);
    if (host_) engine->Attach(host_);
    engine->Resize(width_, height_);
    if (toBack_) engine->SendToBack();
    for (const Step& step : steps_) {
      switch (step.kind) {
        case Step::Navigate: engine->Navigate(step.url); break;
        case Step::Stop: engine->Stop(); break;
        case Step::Reload: engine->Reload(); break;
      }
    }
    return engine;
  }

 private:
  struct Step {
    enum Kind { Navigate, Stop, Reload } kind;
    std::string url;
  };
  Browser& control_;
  Hwnd host_ = 0;
  int32_t width_ = 0, height_ = 0;
  bool toBack_ = false;
  std::optional<BrowserSession> session_;
  std::vector<Step> steps_;
};

// Controls waiting for WebKit, oldest first (the order their pages start in).
std::vector<Browser*>& Waiting() {
  static std::vector<Browser*> waiting;
  return waiting;
}

PendingEngine::~PendingEngine() { std::erase(Waiting(), &control_); }

enum class Start { NotAsked, Asked, Done };
Start g_start = Start::NotAsked;

void TellLoadFailure() {
  std::fprintf(stderr, "corvane: web pages cannot be shown: %s\n", g_loadError.c_str());
  MessageBox(0, "网页组件无法加载，无法显示网页。\n" + g_loadError, "系统提示", mb::Ok | mb::IconError);
}

// The first window is on the screen: WebKit now, and the waiting controls'
// engines with it.
void StartWebKit() {
  g_start = Start::Done;
  const WebKitModule* module = LoadWebKitModule();
  if (!module) {
    TellLoadFailure();
    return;  // the controls keep their stand-ins: no page ever shows
  }
  HandOnWaitingEngines(*module);
  TraceStartup("pages started");
}

}  // namespace

std::string WebKitModulePath() { return ProgramFile(kModuleName, "CORVANE_WEBKIT_MODULE"); }

const WebKitModule* LoadWebKitModuleFrom(const std::string& path, std::string& error) {
  // Local: nothing of the module's is there for other libraries to find.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : path + ": cannot be loaded";
    return nullptr;
  }
  auto entry = reinterpret_cast<WebKitModuleEntry>(dlsym(handle, kWebKitModuleEntry));
  if (!entry) {
    error = path + ": not the program's WebKit module";
  } else if (const WebKitModule* module = entry(kWebKitModuleAbi, sizeof(Browser), &kHost)) {
    return module;  // loaded for good: its engines live until the process ends
  } else {
    error = path + ": the module belongs to another build of the program";
  }
  // Left loaded: the libraries it brought may have registered types with
  // GLib, which cannot be unloaded.
  return nullptr;
}

const WebKitModule* LoadWebKitModule() {
  static const WebKitModule* module = [] {
    const WebKitModule* loaded = LoadWebKitModuleFrom(WebKitModulePath(), g_loadError);
    if (loaded)
      TraceStartup("web engine loaded");
    else
      std::fprintf(stderr, "corvane: %s\n", g_loadError.c_str());
    return loaded;
  }();
  return module;
}

std::unique_ptr<BrowserEngine> NewWaitingEngine(Browser& control) {
  Waiting().push_back(&control);
  return std::make_unique<PendingEngine>(control);
}

void HandOnWaitingEngines(const WebKitModule& module) {
  // A control that went meanwhile has left the list.
  std::vector<Browser*> waiting;
  waiting.swap(Waiting());
  for (Browser* control : waiting)
    if (auto* pending = dynamic_cast<PendingEngine*>(&control->Engine()))
      control->ReplaceEngine(pending->HandOn(module));
}

std::unique_ptr<BrowserEngine> CreateWebKitEngine(Browser& control) {
  if (g_start == Start::Done) {
    if (const WebKitModule* module = LoadWebKitModule()) return module->createEngine(control);
    return std::make_unique<PendingEngine>(control);  // the failure has been told: no page shows
  }
  if (g_start == Start::NotAsked) {
    g_start = Start::Asked;
    gtkb::AfterFirstFrames(StartWebKit);
  }
  return NewWaitingEngine(control);
}

void SetWebProcessSharing(WebProcessSharing sharing) {
  if (const WebKitModule* module = LoadWebKitModule()) module->setWebProcessSharing(sharing);
}

// The cache cleaner's request (engine_caches.cpp); the module's function of
// the same name does the work.
void ClearWebKitCaches() {
  if (const WebKitModule* module = LoadWebKitModule()) module->clearCaches();
}

}  // namespace platform::detail
