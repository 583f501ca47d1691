// The headless backend: a virtual screen, a clock a test can drive, injected
// input, scripted message boxes and records of what the program started.
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>

#include "platform/core/backend.h"
#include "platform/core/core.h"
#include "platform/core/menu_session.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/fake_tray.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_menu.h"
#include "platform/messages.h"

namespace platform::detail {

namespace {

// The defaults that SetScreen overrides and Reset restores; the taskbar strip is cut from the
// bottom, so 1366 x 768 with 40 leaves a work area whose bottom edge is at 728.
constexpr int32_t kDefaultWidth = 1366;
constexpr int32_t kDefaultHeight = 768;
constexpr int32_t kDefaultTaskbar = 40;

class HeadlessBackend;
// The one backend the headless:: functions act on; CreateHeadlessBackend sets it, and the
// destructor clears it only while it still points at that instance, so destroying an older backend
// leaves a newer one active.
HeadlessBackend* g_active = nullptr;

// The test-control fields below are public so the headless:: free functions can read and change
// them directly.
class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(bool manualClock)
      : manual_(manualClock), start_(std::chrono::steady_clock::now()) {
    // A nonblocking eventfd that Wake writes and WaitForWork drains; if it cannot be created,
    // wakeFd_ is negative and the destructor does not close it.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~HeadlessBackend() override {
    if (g_active == this) g_active = nullptr;
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  BackendKind Kind() const override { return BackendKind::Headless; }

  uint32_t Now() override {
    // Under the test clock time moves only through SetManualNow and ResetClock; otherwise it is
    // milliseconds since construction, truncated to 32 bits, so it wraps after about 49.7 days.
    if (manual_) return manualNow_.load();
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

  void WaitForWork(std::optional<uint32_t> deadline) override {
    // Wakes on Wake(), on work queued by other threads or a termination
    // signal (the core's task descriptor), or when the next timer falls due.
    int timeout = -1;
    // Under the test clock the deadline is ignored and the wait is unbounded, since no timer can
    // fall due by real time passing. Otherwise the signed gap to the deadline is clamped at 0, so
    // a passed deadline polls without waiting: deadline 100 at now 130 gives -30, then 0.
    if (deadline && !manual_) timeout = std::max(0, static_cast<int32_t>(*deadline - Now()));
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {IncomingSendFd(), POLLIN, 0}};
    // When IncomingSendFd is negative only the wake descriptor is polled.
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    int r;
    do {
      r = ::poll(fds, count, timeout);
    } while (r < 0 && errno == EINTR && timeout < 0);
    if (r > 0 && (fds[0].revents & POLLIN)) {
      uint64_t value;
      // Reading resets the eventfd counter to zero, so several Wake calls before one wait make one
      // wakeup and the next poll can block again.
      ssize_t ignored = ::read(wakeFd_, &value, sizeof value);
      (void)ignored;
    }
  }

  void Wake() override {
    uint64_t one = 1;
    // Adds 1 to the counter, which makes the descriptor readable; a failed write is ignored
    // because the counter is then already nonzero.
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;
  }

  // Under the test clock a sleep takes clock time, not real time: the thread
  // the test drives moves the clock itself (nothing else could while it
  // sleeps); any other thread waits until the test has moved it far enough.
  void Sleep(uint32_t ms) override {
    if (!manual_) {
      Backend::Sleep(ms);
      return;
    }
    if (IsUiThread()) {
      // The thread the test drives moves the clock by ms at once and returns without waiting.
      SetManualNow(manualNow_ + ms);
      return;
    }
    std::unique_lock lock(clockMutex_);
    // The wait ends when the clock reaches `until`, compared as a signed difference so it holds
    // across wraparound (now 0xFFFFFFFE, until 5 gives -7: still waiting), or when ResetClock
    // bumps the epoch, since a restarted clock may never reach the old target.
    const uint32_t until = manualNow_ + ms;
    const uint64_t epoch = clockEpoch_;
    clockMoved_.wait(lock, [&] {
      return static_cast<int32_t>(manualNow_ - until) >= 0 || clockEpoch_ != epoch;
    });
  }

  void SetManualNow(uint32_t now) {
    // Storing under the mutex means a sleeper cannot test its condition and start waiting between
    // this store and the notification.
    std::lock_guard lock(clockMutex_);
    manualNow_ = now;
    clockMoved_.notify_all();
  }
  // The clock starts over (test fixtures): sleepers are let go.
  void ResetClock() {
    std::lock_guard lock(clockMutex_);
    manualNow_ = 0;
    // The new epoch releases every waiting sleeper, even though 0 is below all their targets.
    ++clockEpoch_;
    clockMoved_.notify_all();
  }

  TSize ScreenSize() override { return {screenW_, screenH_}; }
  TRect WorkArea() override { return {0, 0, screenW_, screenH_ - taskbar_}; }
  TPoint CursorPos() override { return TPoint{cursorX_.load(), cursorY_.load()}; }
  // Keys outside 0..255 read as up instead of indexing past keys_.
  bool IsKeyDown(uint32_t key) override { return key < 256 && keys_[key]; }

  int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                     uint32_t flags) override {
    // The box is recorded with result 0 before its script runs, so an action can see it in
    // MessageBoxes; an index is kept rather than a reference because an action that shows another
    // box can grow boxes_ and move its elements.
    boxes_.push_back({owner, text, caption, flags, 0});
    Record("box " + caption + "\t" + text);
    const size_t at = boxes_.size() - 1;
    const int result = ScriptedAnswer(boxes_[at]);
    boxes_[at].result = result;
    return result;
  }

  // The script's answer reaches the program through the queue, as a
  // player's click on a real box does; actions run there too.
  void ShowMessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                           uint64_t id) override {
    boxes_.push_back({owner, text, caption, flags, 0});
    Record("box " + caption + "\t" + text);
    const size_t at = boxes_.size() - 1;
    std::function<int(const headless::ShownMessageBox&)> script;
    // The answer is taken from the queue now, in the order boxes are shown, even though it runs
    // later.
    if (!answers_.empty()) {
      script = std::move(answers_.front());
      answers_.pop_front();
    }
    // A callback that runs after a Reset sees a different count, answers 0 and writes nothing into
    // the cleared records.
    const uint64_t epoch = resets_;
    detail::AnswerMessageBoxLater(id, [this, at, epoch, script = std::move(script)] {
      if (epoch != resets_ || at >= boxes_.size()) return 0;
      const int result = script ? script(boxes_[at]) : DefaultAnswer(boxes_[at].flags);
      // Checked again because the script itself may have called Reset while it ran.
      if (epoch == resets_ && at < boxes_.size()) boxes_[at].result = result;
      return result;
    });
  }

  static int DefaultAnswer(uint32_t flags) {
    // Only Yes/No and Yes/No/Cancel boxes default to Yes; every other button set, OK/Cancel
    // included, defaults to OK.
    const uint32_t buttons = flags & mb::ButtonMask;
    return buttons == mb::YesNo || buttons == mb::YesNoCancel ? idresult::Yes : idresult::Ok;
  }
  int ScriptedAnswer(const headless::ShownMessageBox& box) {
    if (answers_.empty()) return DefaultAnswer(box.flags);
    auto script = std::move(answers_.front());
    answers_.pop_front();
    return script(box);
  }

  bool ShellOpen(const std::string& target) override {
    opens_.push_back(target);
    Record("open " + target);
    // Shell opens are only recorded and always report success.
    return true;
  }

  int TrackPopupMenu(MenuSession& session) override {
    std::string line = "menu ";
    const std::vector<std::string> captions = session.Captions();
    // Captions are joined with "|", so "Open" and "Quit" give "menu Open|Quit".
    for (size_t i = 0; i < captions.size(); ++i) line += (i ? "|" : "") + captions[i];
    Record(line);
    return HeadlessTrackPopupMenu(session);
  }

  bool StartProcess(const std::string& exe, const std::vector<std::string>& args) override {
    started_.push_back({exe, args});
    std::string line = "start " + exe;
    for (auto& a : args) line += " " + a;
    Record(line);
    // The process is recorded before the starter runs, so the starter gets the last entry; without
    // a starter, starting always reports success.
    return starter_ ? starter_(started_.back()) : true;
  }

  void WindowVisibilityChanged(Hwnd h) override {
    // Child windows are not recorded, only windows without a parent.
    if (GetParent(h) != 0) return;
    Record((IsWindowVisible(h) ? "show " : "hide ") + GetClassName(h));
  }

  // ---- test controls
  bool manual_;
  // Atomic so Now can read it from any thread without the mutex; writes still go through
  // clockMutex_ so sleepers are notified.
  std::atomic<uint32_t> manualNow_{0};
  std::mutex clockMutex_;
  std::condition_variable clockMoved_;
  uint64_t clockEpoch_ = 0;  // guarded by clockMutex_
  int32_t screenW_ = kDefaultWidth, screenH_ = kDefaultHeight, taskbar_ = kDefaultTaskbar;
  std::atomic<int32_t> cursorX_{0}, cursorY_{0};
  bool keys_[256] = {};
  // These flags, together with Shift and Control, form the wParam of every mouse message.
  uint32_t buttons_ = 0;  // mk:: flags of the buttons held down

  std::deque<std::function<int(const headless::ShownMessageBox&)>> answers_;
  uint64_t resets_ = 0;  // boxes answered after a reset answer nothing
  std::vector<headless::ShownMessageBox> boxes_;
  std::vector<std::string> opens_;
  std::vector<headless::StartedProcess> started_;
  std::function<bool(const headless::StartedProcess&)> starter_;

 private:
  // The file is looked up on every line, so a test can point it elsewhere
  // after the backend has started.
  void Record(const std::string& line) {
    const char* path = std::getenv("CORVANE_HEADLESS_RECORD");
    if (!path || !*path) return;
    // The file is opened, appended to and closed for each line, so each line is written out once
    // this returns.
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
  }

  std::chrono::steady_clock::time_point start_;
  int wakeFd_ = -1;
};

HeadlessBackend* Active() { return g_active; }

}  // namespace

Backend* CreateHeadlessBackend(bool manualClock) {
  auto* backend = new HeadlessBackend(manualClock);
  g_active = backend;
  return backend;
}

}  // namespace platform::detail

namespace platform::headless {


// True only while a headless backend is active.
bool Active() { return detail::Active() != nullptr; }

void SetScreen(int32_t width, int32_t height, int32_t taskbarHeight) {
  if (auto* b = detail::Active()) {
    b->screenW_ = width;
    b->screenH_ = height;
    b->taskbar_ = taskbarHeight;
  }
}

// Without a backend the clock reads 0.
uint32_t Now() { return detail::Active() ? detail::Active()->Now() : 0; }

void Flush() { application::ProcessMessages(); }

void Advance(uint32_t ms) {
  auto* b = detail::Active();
  if (!b) return;
  // Messages already waiting are handled first, so timers they set are counted from the current
  // time.
  Flush();
  if (!b->manual_) {
    // With a real clock this really sleeps, and the Flush after it handles whatever fell due
    // meanwhile.
    Sleep(ms);
    Flush();
    return;
  }
  // The target is taken from the clock before any handler runs.
  const uint32_t target = b->manualNow_ + ms;
  // Each timer fires at its own due time, in order, so handlers see the
  // message times they would see in a real run.
  for (;;) {
    // Repeatedly takes the earliest timer due at or before the target, moves the clock forward to
    // it, never back, and fires it; a timer a handler sets inside the window fires too.
    // Advance(100) from 0 with timers at 30 and 70: 30, flush, 70, flush, then 100.
    auto due = detail::NextTimerDue();
    // Signed difference, so a due time past a clock wrap still compares correctly.
    if (!due || static_cast<int32_t>(*due - target) > 0) break;
    if (static_cast<int32_t>(*due - b->manualNow_) > 0) b->SetManualNow(*due);
    Flush();
  }
  // A handler's Sleep may have moved the clock past the target already; it
  // never goes back.
  if (static_cast<int32_t>(target - b->manualNow_) > 0) b->SetManualNow(target);
  Flush();
}

namespace {

// Out-of-range enum values map to 0.
uint32_t ButtonFlag(Button b) {
  switch (b) {
    case Button::Left: return mk::LButton;
    case Button::Right: return mk::RButton;
    case Button::Middle: return mk::MButton;
  }
  return 0;
}

uint32_t DownMessage(Button b) {
  switch (b) {
    case Button::Left: return wm::LButtonDown;
    case Button::Right: return wm::RButtonDown;
    case Button::Middle: return wm::MButtonDown;
  }
  return 0;
}

// The wParam of a mouse message: held buttons, plus Shift and Control from the key state.
WParam KeyFlags(detail::HeadlessBackend* b) {
  WParam flags = b->buttons_;
  if (b->keys_[vk::Shift]) flags |= mk::Shift;
  if (b->keys_[vk::Control]) flags |= mk::Control;
  return flags;
}

// Posts a mouse message to the window under the pointer, in its client
// coordinates, then handles the queue.
void PostMouse(detail::HeadlessBackend* b, uint32_t msg, int32_t x, int32_t y) {
  b->cursorX_ = x;
  b->cursorY_ = y;
  // With no window under the point the cursor still moves and the queue is still handled.
  Hwnd target = WindowFromPoint(TPoint{x, y});
  detail::PointerOver(target);
  if (target) {
    TPoint client{x, y};
    ScreenToClient(target, client);
    // Presses are posted through PostButtonDown, moves and releases through PostInput.
    const bool press = msg == wm::LButtonDown || msg == wm::RButtonDown || msg == wm::MButtonDown;
    (press ? detail::PostButtonDown : detail::PostInput)(
        target, msg, KeyFlags(b), MakePointParam(client.X, client.Y), b->Now(), TPoint{x, y});
  }
  Flush();
}

}  // namespace

void MouseMove(int32_t x, int32_t y) {
  if (auto* b = detail::Active()) PostMouse(b, wm::MouseMove, x, y);
}

void MouseDown(Button button, int32_t x, int32_t y) {
  auto* b = detail::Active();
  if (!b) return;
  // The flag is set before posting, so the down message's wParam includes the pressed button;
  // MouseUp clears it first, so the up message's does not.
  b->buttons_ |= ButtonFlag(button);
  PostMouse(b, DownMessage(button), x, y);
}

void MouseUp(Button button, int32_t x, int32_t y) {
  auto* b = detail::Active();
  if (!b) return;
  b->buttons_ &= ~ButtonFlag(button);
  // Relies on each button's up message number following its down message.
  PostMouse(b, DownMessage(button) + 1, x, y);
}

void Click(Button b, int32_t x, int32_t y) {
  MouseDown(b, x, y);
  MouseUp(b, x, y);
}

void DoubleClick(Button b, int32_t x, int32_t y) {
  // The clock does not move between the two clicks, so the second press comes at the same time as
  // the first.
  Click(b, x, y);
  Click(b, x, y);
}

static void PostKey(uint32_t msg, uint32_t key) {
  auto* b = detail::Active();
  if (!b) return;
  // Key state is updated before the Alt test, so Alt's own down and up stay plain keys while keys
  // pressed between them become system keys.
  if (key < 256) b->keys_[key] = msg == wm::KeyDown;
  // F10, and keys pressed while Alt is held, are system keys, as on the
  // desktop backend.
  if (key == vk::F10 || (key != vk::Menu && b->keys_[vk::Menu]))
    msg = msg == wm::KeyDown ? wm::SysKeyDown : wm::SysKeyUp;
  // Keys go to the foreground window, not the one under the pointer; with none, only the key state
  // changes.
  Hwnd target = GetForegroundWindow();
  if (target) {
    // wParam is the virtual key and lParam is 0.
    detail::PostInput(target, msg, key, 0, b->Now(), b->CursorPos());
  }
  Flush();
}

void KeyDown(uint32_t key) { PostKey(wm::KeyDown, key); }
void KeyUp(uint32_t key) { PostKey(wm::KeyUp, key); }

TPoint CursorPos() { return detail::Active() ? detail::Active()->CursorPos() : TPoint{}; }

void QueueMessageBoxAnswer(int result) {
  // Fixed answers and actions share one queue, consumed in the order boxes are shown.
  if (auto* b = detail::Active()) b->answers_.push_back([result](const ShownMessageBox&) { return result; });
}

void QueueMessageBoxAction(std::function<int(const ShownMessageBox&)> action) {
  if (auto* b = detail::Active()) b->answers_.push_back(std::move(action));
}

std::vector<ShownMessageBox> MessageBoxes() {
  return detail::Active() ? detail::Active()->boxes_ : std::vector<ShownMessageBox>{};
}

std::vector<std::string> ShellOpens() {
  return detail::Active() ? detail::Active()->opens_ : std::vector<std::string>{};
}

std::vector<StartedProcess> StartedProcesses() {
  return detail::Active() ? detail::Active()->started_ : std::vector<StartedProcess>{};
}

void SetProcessStarter(std::function<bool(const StartedProcess&)> start) {
  if (auto* b = detail::Active()) b->starter_ = std::move(start);
}

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

// A copy of the window's backing store as it would look on screen: opaque
// unless the window is layered; colour-keyed pixels transparent.
SurfacePtr WindowImage(Hwnd hwnd) {
  PixelView view = GetBackingStore(hwnd);
  auto info = detail::GetWindowInfo(hwnd);
  // A window without a backing store or window info gives no image, and painting skips it.
  if (view.empty() || !info) return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, view.width, view.height));
  // Cairo needs a flush before its pixels are written directly and mark_dirty after.
  cairo_surface_flush(surface.get());
  auto* dst = cairo_image_surface_get_data(surface.get());
  const int dstStride = cairo_image_surface_get_stride(surface.get());
  const bool layered = info->style & style::Layered;
  for (int32_t y = 0; y < view.height; ++y) {
    // The stride is in bytes, so dividing by 4 gives pixels per row.
    const uint32_t* src = view.pixels + static_cast<size_t>(y) * (view.stride / 4);
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int32_t x = 0; x < view.width; ++x) {
      uint32_t p = src[x];
      // The colour key applies only to fully opaque pixels of a layered window, which become fully
      // transparent; a window that is not layered is forced opaque.
      if (layered && info->useColorKey && (p & 0xFFFFFF) == info->colorKey && (p >> 24) == 0xFF) {
        p = 0;
      } else if (!layered) {
        p |= 0xFF000000u;
      }
      if (layered && info->alpha != 255) {
        // Scale every premultiplied channel by the window's constant alpha.
        uint32_t a = info->alpha;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
          out |= ((((p >> shift) & 0xFF) * a + 127) / 255) << shift;
        p = out;
      }
      row[x] = p;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

void PaintTree(cairo_t* cr, Hwnd hwnd, int32_t originX, int32_t originY) {
  auto info = detail::GetWindowInfo(hwnd);
  // A hidden, cloaked or minimized window is skipped with its whole subtree.
  if (!info || !info->visible || info->cloaked || info->state == WindowState::Minimized) return;
  // Bounds are relative to the parent, so origins accumulate down the tree.
  const int32_t x = originX + info->bounds.Left, y = originY + info->bounds.Top;
  if (SurfacePtr img = WindowImage(hwnd)) {
    cairo_set_source_surface(cr, img.get(), x, y);
    cairo_paint(cr);
  }
  // Children are painted after their parent, so they cover it.
  for (Hwnd child : detail::ChildWindows(hwnd)) PaintTree(cr, child, x, y);
}

}  // namespace

bool RenderWindowPng(Hwnd hwnd, const std::string& path) {
  SurfacePtr img = WindowImage(hwnd);
  if (!img) return false;
  // The window itself is drawn whatever its visibility; its children are painted onto its image at
  // its own origin.
  CairoPtr cr(cairo_create(img.get()));
  for (Hwnd child : detail::ChildWindows(hwnd)) PaintTree(cr.get(), child, 0, 0);
  return cairo_surface_write_to_png(img.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool RenderScreenPng(const std::string& path) {
  TSize size = GetScreenSize();
  // An empty screen renders nothing and fails.
  if (size.Width <= 0 || size.Height <= 0) return false;
  SurfacePtr screen(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.Width, size.Height));
  CairoPtr cr(cairo_create(screen.get()));
  cairo_set_source_rgb(cr.get(), 0.18, 0.24, 0.32);  // the desktop
  cairo_paint(cr.get());
  TRect work = GetWorkArea();
  cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.12);  // the taskbar
  // The taskbar fills from the work area's bottom edge to the bottom of the screen.
  cairo_rectangle(cr.get(), 0, work.Bottom, size.Width, size.Height - work.Bottom);
  cairo_fill(cr.get());
  // Bottom-first order paints the topmost window last, over the others.
  for (Hwnd h : detail::TopLevelWindowsBottomFirst()) PaintTree(cr.get(), h, 0, 0);
  return cairo_surface_write_to_png(screen.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Reset() {
  auto* b = detail::Active();
  if (!b) return;
  // IsWindow is checked because destroying one window can already have destroyed a later one in
  // the list.
  for (Hwnd h : GetTopLevelWindows())
    if (IsWindow(h)) DestroyWindow(h);
  // Messages caused by the destruction are handled before the clock, scripts and records are
  // reset.
  Flush();
  b->ResetClock();
  b->screenW_ = detail::kDefaultWidth;
  b->screenH_ = detail::kDefaultHeight;
  b->taskbar_ = detail::kDefaultTaskbar;
  b->cursorX_ = 0;
  b->cursorY_ = 0;
  std::fill(std::begin(b->keys_), std::end(b->keys_), false);
  b->buttons_ = 0;
  b->answers_.clear();
  // Bumped before the records are cleared, so pending asynchronous box callbacks find a different
  // count and answer nothing.
  ++b->resets_;
  detail::ForgetPendingBoxes();
  b->boxes_.clear();
  b->opens_.clear();
  b->started_.clear();
  b->starter_ = nullptr;
  detail::ResetHeadlessMenus();
  // The fake tray and the fake web pages are part of the slate too.
  faketray::Clear();
  fakeweb::ClearPages();
}

}  // namespace platform::headless
