// The browser control's own part: its window, bounds, visibility, options and
// identity. What happens inside the window is the engine's.
#include "platform/browser.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/browser_engine.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace platform {

namespace {

// Controls by their top-level object, to find the one a new-window request
// hands back. User-interface thread only.
std::map<uint64_t, Browser*>& Registry() {
  static std::map<uint64_t, Browser*> registry;
  return registry;
}

uint64_t NextObjectId() {
  static uint64_t next = 1;
  return next++;
}

constexpr const char* kHostClass = "Shell Embedding";

}  // namespace

namespace detail {

void MakeNoWarmGameView();  // platform/gtk/webkit_loader.cpp
void PrepareWarmGameView();

std::unique_ptr<BrowserEngine> CreateBrowserEngine(Browser& control) {
  return CurrentBackend() == BackendKind::Gtk ? CreateWebKitEngine(control) : CreateFakeEngine(control);
}

}  // namespace detail

// Gives null both when `owner` is not a window and when the host window cannot be made. In the
// second case the half-built control is destroyed here, and its destructor takes it out of the
// registry.
std::unique_ptr<Browser> Browser::Create(Hwnd owner, const BrowserOptions& options) {
  if (!IsWindow(owner)) return nullptr;
  std::unique_ptr<Browser> control(new Browser(owner));
  control->processGroup_ = options.processGroup;
  control->engine_ = detail::CreateBrowserEngine(*control);
  control->CreateHost(TRect{}, true);
  if (!control->host_) return nullptr;
  return control;
}

void Browser::MakeNoOwnSessionControlAhead() {
  // The headless engine makes none.
  if (CurrentBackend() == BackendKind::Gtk) detail::MakeNoWarmGameView();
}

void Browser::PrepareOwnSessionControl() {
  if (CurrentBackend() == BackendKind::Gtk) detail::PrepareWarmGameView();
}

// Registers the control under a fresh id. Ids come from the same counter as frame objects, which
// starts at 1, so no control ever gets the id 0 that means "no object".
Browser::Browser(Hwnd parent) : parent_(parent), application_{NextObjectId()} {
  Registry()[application_.id] = this;
}

// Once the delegated constructor has finished, a throw from this body still runs the destructor,
// so the registry entry is erased again.
Browser::Browser(Hwnd owner, CreateHidden) : Browser(owner) {
  if (!IsWindow(owner)) throw std::runtime_error("browser control: the owner is not a window");
  engine_ = detail::CreateBrowserEngine(*this);
  CreateHost(TRect{}, false);
  if (!host_) throw std::runtime_error("browser control: its window could not be created");
}

// Resetting `alive_` first makes every engine callback still in flight see an expired pointer and
// return. `host_` is cleared and the window procedure removed before `DestroyWindow`, so the
// resulting wm::Destroy never reaches HostProc.
Browser::~Browser() {
  alive_.reset();  // unanswered exports stay unanswered
  Registry().erase(application_.id);
  if (engine_) engine_->Detach();
  if (host_) {
    Hwnd h = host_;
    host_ = 0;
    SetWindowProc(h, {});
    DestroyWindow(h);
  }
  engine_.reset();
}

Browser* Browser::FromApplication(BrowserObject object) {
  auto it = Registry().find(object.id);
  return it == Registry().end() ? nullptr : it->second;
}

BrowserObject Browser::NewFrameObject() { return BrowserObject{NextObjectId()}; }

// Re-asks the new engine for each export still pending; the map keeps the ids, so answers still
// land on the right callbacks.
void Browser::ReplaceEngine(std::unique_ptr<detail::BrowserEngine> engine) {
  engine_ = std::move(engine);
  // The engine that went took its unanswered exports with it.
  for (const auto& [id, done] : pendingExports_) AskEngineForSession(id);
}

// `lastBounds_` and `lastVisible_` are only recorded when the window was made. The engine is
// attached and sized before the window is shown, so it never shows at a stale size.
void Browser::CreateHost(const TRect& bounds, bool visible) {
  CreateParams p;
  p.className = kHostClass;
  p.parent = parent_;
  p.style = style::Child;
  p.bounds = bounds;
  p.proc = [this](Hwnd h, uint32_t msg, WParam w, LParam l) { return HostProc(h, msg, w, l); };
  host_ = CreateWindow(p);
  if (!host_) return;
  lastBounds_ = bounds;
  lastVisible_ = visible;
  engine_->Attach(host_);
  engine_->Resize(bounds.Width(), bounds.Height());
  if (visible) ShowWindow(host_, ShowCmd::ShowNoActivate);
  // An engine may drop the exports it was asked for when its window went.
  for (const auto& [id, done] : pendingExports_) AskEngineForSession(id);
}

LResult Browser::HostProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  // The engine sees each message first; one it handles gets 0 and is not handled here.
  if (engine_ && engine_->HostMessage(msg, w, l)) return 0;
  switch (msg) {
    case wm::Size:
      if (engine_) engine_->Resize(LoWordSigned(l), HiWordSigned(l));
      return 0;
    case wm::KeyDown:
    case wm::SysKeyDown:
      if (OnKeyDown) {
        uint16_t key = static_cast<uint16_t>(w);
        uint32_t shift = 0;
        if (IsKeyDown(vk::Shift)) shift |= mk::Shift;
        if (IsKeyDown(vk::Control)) shift |= mk::Control;
        // A system key or a held Menu key counts as Alt and sets 0x20, the bit the header names
        // for Alt.
        if (msg == wm::SysKeyDown || IsKeyDown(vk::Menu)) shift |= 0x20;
        // The scan code is bits 16 to 23 of `l`. For example, `l` = 0x001E0001 gives 0x1E.
        OnKeyDown(key, static_cast<uint16_t>((l >> 16) & 0xFF), shift);
      }
      return 0;
    case wm::Destroy:
      // The parent went (or we are replacing the window): the page leaves
      // with it; the control lives on without a window.
      if (hwnd == host_) {
        if (engine_) engine_->Detach();
        // Keeps the last bounds so Bounds() still answers, and SetParentWindow can recreate the
        // window at the same place.
        lastBounds_ = GetWindowRect(hwnd);
        host_ = 0;
      }
      return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

void Browser::SetParentWindow(Hwnd parent) {
  // With the same parent but a host already destroyed, this falls through and builds a new window.
  if (parent == parent_ && host_) return;
  if (!IsWindow(parent)) return;
  // Read before the old window goes, because Bounds() asks the live window while one exists.
  const TRect bounds = Bounds();
  if (host_) {
    engine_->Detach();
    Hwnd old = host_;
    host_ = 0;
    SetWindowProc(old, {});
    DestroyWindow(old);
  }
  parent_ = parent;
  CreateHost(bounds, lastVisible_);
}

TRect Browser::Bounds() const { return host_ ? GetWindowRect(host_) : lastBounds_; }

void Browser::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // A negative size is clamped to 0. For example, SetBounds(10, 20, -5, 30) stores a rect 0 wide
  // and 30 high at (10, 20).
  lastBounds_ = RectOfSize(left, top, std::max(0, width), std::max(0, height));
  if (host_) SetWindowBounds(host_, lastBounds_);
}

bool Browser::Visible() const { return lastVisible_; }

void Browser::SetVisible(bool visible) {
  lastVisible_ = visible;
  if (host_) ShowWindow(host_, visible ? ShowCmd::ShowNoActivate : ShowCmd::Hide);
}

void Browser::SendToBack() {
  if (host_) engine_->SendToBack();
}

void Browser::Navigate(const std::string& url) {
  resting_ = false;
  restingUrl_.clear();
  engine_->Navigate(url);
}

// Does nothing when already resting or when the engine reports no address, so a second call never
// overwrites the saved URL with an empty one.
void Browser::RestPage() {
  if (resting_) return;
  const std::string url = engine_->Url();
  if (url.empty()) return;
  resting_ = true;
  restingUrl_ = url;
  engine_->DropPage();
}

void Browser::ResumePage() {
  if (resting_) Navigate(std::string(restingUrl_));  // a copy: Navigate clears it
}

void Browser::UseOwnSession(const BrowserSession& from) {
  ownSession_ = true;
  engine_->UseOwnSession(from);
}

void Browser::ExportSession(std::function<void(BrowserSession)> done) {
  // Ids start at 1 and only grow, so an old request's answer can never match a newer request.
  const uint64_t id = ++lastExport_;
  pendingExports_[id] = std::move(done);
  AskEngineForSession(id);
}

// The first answer to a request is the one; an engine asked again (a new
// window, a new engine) may answer once more, and that is dropped.
void Browser::AskEngineForSession(uint64_t id) {
  // Checking the weak pointer before touching the map is what makes capturing `this` usable: an
  // expired pointer means the control is gone.
  std::weak_ptr<int> alive = alive_;
  engine_->ExportSession([this, alive, id](BrowserSession session) {
    if (alive.expired()) return;
    auto it = pendingExports_.find(id);
    if (it == pendingExports_.end()) return;
    // The entry is erased before `done` runs, so a second answer for the same id, or a new export
    // that `done` starts, finds a consistent map.
    std::function<void(BrowserSession)> done = std::move(it->second);
    pendingExports_.erase(it);
    if (done) done(std::move(session));
  });
}
void Browser::AfterPaint(std::function<void()> done) {
  std::weak_ptr<int> alive = alive_;
  engine_->AfterPaint([alive, done = std::move(done)] {
    if (!alive.expired() && done) done();
  });
}

void Browser::Stop() { engine_->Stop(); }
void Browser::Refresh() {
  // While resting, the saved address is loaded again instead of reloading the dropped page.
  if (resting_) return ResumePage();
  engine_->Reload();
}
void Browser::ShowNotice(const std::string& heading, const std::string& text) { engine_->ShowNotice(heading, text); }
void Browser::ShowFailureNotice(const std::string& text) { engine_->ShowFailureNotice(text); }
int32_t Browser::ReadyState() const { return engine_->ReadyState(); }
bool Browser::Busy() const { return engine_->Busy(); }
std::string Browser::LocationUrl() const { return engine_->Url(); }
std::string Browser::LocationName() const { return engine_->Title(); }

void Browser::SetUserInterfaceOptions(uint32_t options) {
  // Unchanged values skip OptionsChanged, so the engine is only told when an option really
  // differs.
  if (options == uiOptions_) return;
  uiOptions_ = options;
  engine_->OptionsChanged();
}

void Browser::SetBackColor(uint32_t color) {
  if (color == backColor_) return;
  backColor_ = color;
  engine_->OptionsChanged();
}

void Browser::SetContextMenuEnabled(bool enabled) {
  if (enabled == contextMenu_) return;
  contextMenu_ = enabled;
  engine_->OptionsChanged();
}

}  // namespace platform
