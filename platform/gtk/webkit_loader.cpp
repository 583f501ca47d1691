// The program's side of the WebKit module (webkit_module.h): finding and
// loading it, and the stand-in engine that controls created before it is
// loaded use meanwhile.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
const WebKitModule* g_loaded = nullptr;  // once it is
bool g_noWarmView = false;  // told before the module was loaded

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
  void DropPage() override { steps_.clear(); }
  void ShowFailureNotice(const std::string& text) override { steps_.push_back({Step::Notice, text}); }
  int32_t ReadyState() const override { return readystate::Uninitialized; }
  // A load asked for and not stopped is under way, as far as the caller can tell.
  bool Busy() const override {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
      if (it->kind == Step::Navigate || it->kind == Step::Stop) return it->kind == Step::Navigate;
    return false;
  }
  std::string Url() const override { return {}; }
  std::string Title() const override { return {}; }
  // WebKit's engine reads the options when it makes its view.
  void OptionsChanged() override {}
  void KillProcessForTests() override {}
  void UseOwnSession(const BrowserSession& from) override { session_ = from; }
  // No page yet, so no cookies: answered from the loop all the same. The
  // answer goes with this engine when WebKit takes its place first (the
  // control asks WebKit's engine then).
  void ExportSession(std::function<void(BrowserSession)> done) override {
    struct Answer {
      std::weak_ptr<int> alive;
      std::function<void(BrowserSession)> done;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          Answer& a = *static_cast<Answer*>(data);
          if (!a.alive.expired()) a.done({});
          return G_SOURCE_REMOVE;
        },
        new Answer{alive_, std::move(done)}, [](gpointer data) { delete static_cast<Answer*>(data); });
  }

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
        case Step::Notice: engine->ShowFailureNotice(step.url); break;
      }
    }
    return engine;
  }

 private:
  struct Step {
    enum Kind { Navigate, Stop, Reload, Notice } kind;
    std::string url;  // or the notice's text
  };
  Browser& control_;
  Hwnd host_ = 0;
  int32_t width_ = 0, height_ = 0;
  bool toBack_ = false;
  std::optional<BrowserSession> session_;
  std::vector<Step> steps_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Controls waiting for WebKit, oldest first (the order their pages start in).
std::vector<Browser*>& Waiting() {
  static std::vector<Browser*> waiting;
  return waiting;
}

PendingEngine::~PendingEngine() { std::erase(Waiting(), &control_); }

enum class Start { NotAsked, Asked, Done };
Start g_start = Start::NotAsked;

// The first control of each process group given WebKit's engine, by its
// object (the control may go). WebKit gives a view made related to another
// (to share its web process) that view's process only once the process
// runs; a view made related while it was still starting got a process of
// its own, which at times never loaded its page (the login page, next to the
// statistics page). So the group's other controls wait until the first one's
// page has started.
struct GroupLeader {
  std::string group;
  BrowserObject object;
};
std::vector<GroupLeader> g_leaders;
constexpr guint kGroupCheckMs = 50;
// A first page that never starts holds its group back this long at most;
// the controls handed on then get web processes of their own
// (ViewToShareWith shares only a running one).
constexpr uint32_t kLongestGroupWaitMs = 10000;
guint g_groupCheck = 0;
gint64 g_groupWaitSince = 0;

void NoteLeader(const Browser& control) {
  const std::string& group = control.ProcessGroup();
  if (group.empty()) return;
  for (GroupLeader& leader : g_leaders) {
    if (leader.group != group) continue;
    if (!Browser::FromApplication(leader.object)) leader.object = control.Application();  // the first went
    return;
  }
  g_leaders.push_back({group, control.Application()});
}

// Whether the group's first view is there but its page has not started yet.
bool GroupStarting(const std::string& group) {
  if (group.empty()) return false;
  for (const GroupLeader& leader : g_leaders) {
    if (leader.group != group) continue;
    Browser* first = Browser::FromApplication(leader.object);
    return first && first->Engine().ReadyState() == readystate::Uninitialized;
  }
  return false;
}

void HandOn(Browser& control, const WebKitModule& module) {
  if (auto* pending = dynamic_cast<PendingEngine*>(&control.Engine())) {
    control.ReplaceEngine(pending->HandOn(module));
    NoteLeader(control);
  }
}

void ScheduleGroupCheck() {
  if (g_groupCheck) return;
  g_groupWaitSince = g_get_monotonic_time();
  g_groupCheck = g_timeout_add(kGroupCheckMs, [](gpointer) -> gboolean {
    const WebKitModule* module = LoadWebKitModule();
    const bool late = (g_get_monotonic_time() - g_groupWaitSince) / 1000 >= kLongestGroupWaitMs;
    if (module) HandOnStartedGroups(*module, late);
    if (module && !Waiting().empty()) return G_SOURCE_CONTINUE;
    g_groupCheck = 0;
    return G_SOURCE_REMOVE;
  }, nullptr);
}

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
    g_loaded = loaded;
    if (loaded && g_noWarmView) loaded->makeNoWarmView();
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
  if (!HandOnStartedGroups(module, false)) ScheduleGroupCheck();
}

bool HandOnStartedGroups(const WebKitModule& module, bool all) {
  // A control that went meanwhile has left the list; one that waits for its
  // group goes back on it.
  std::vector<Browser*> waiting;
  waiting.swap(Waiting());
  for (Browser* control : waiting) {
    if (!all && GroupStarting(control->ProcessGroup()))
      Waiting().push_back(control);
    else
      HandOn(*control, module);
  }
  return Waiting().empty();
}

std::unique_ptr<BrowserEngine> CreateWebKitEngine(Browser& control) {
  if (g_start == Start::Done) {
    const WebKitModule* module = LoadWebKitModule();
    if (!module) return std::make_unique<PendingEngine>(control);  // the failure has been told: no page shows
    if (GroupStarting(control.ProcessGroup())) {
      ScheduleGroupCheck();
      return NewWaitingEngine(control);
    }
    NoteLeader(control);
    return module->createEngine(control);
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

void ReleaseWarmGameView() {
  if (g_loaded) g_loaded->releaseWarmView();
}

void PrepareWarmGameView() {
  if (g_loaded) g_loaded->prepareWarmView();
}

void MakeNoWarmGameView() {
  g_noWarmView = true;
  if (g_loaded) g_loaded->makeNoWarmView();
}

bool WarmGameViewReadyForTests() { return g_loaded && g_loaded->warmViewReadyForTests(); }

// The cache cleaner's request (engine_caches.cpp); the module's function of
// the same name does the work.
void ClearWebKitCaches() {
  if (const WebKitModule* module = LoadWebKitModule()) module->clearCaches();
}

}  // namespace platform::detail
