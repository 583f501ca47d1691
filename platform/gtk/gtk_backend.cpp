// The GTK backend: clock, waiting on the GLib main context, the screen, the
// pointer, window-under-point across programs, and the shell.
#include "platform/gtk/gtk_backend.h"

#include <glib-unix.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/core/core.h"
#include "platform/core/process.h"
#include "platform/gtk/webkit_module.h"
#include "platform/message_loop.h"

namespace platform::detail::gtkb {

namespace {

GtkBackend* g_active = nullptr;

GdkMonitor* MainMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  return m ? m : gdk_display_get_monitor(display, 0);
}

// Runs what other threads queued; the core drains the descriptor once the
// queue is empty, so the watch goes quiet again.
gboolean ServeTasks(gint, GIOCondition, gpointer) {
  ServeIncomingSends();
  return G_SOURCE_CONTINUE;
}

// The next window timer as a GLib source: its deadline (our clock) becomes
// the poll timeout, so no source is made or dropped per wait.
gboolean TimerPrepare(GSource* source, gint* timeout) {
  auto* s = reinterpret_cast<TimerSource*>(source);
  *timeout = -1;
  if (!s->deadline || !s->backend) return FALSE;
  const int32_t left = static_cast<int32_t>(*s->deadline - s->backend->Now());
  if (left <= 0) return TRUE;
  *timeout = left;
  return FALSE;
}

gboolean TimerCheck(GSource* source) {
  auto* s = reinterpret_cast<TimerSource*>(source);
  return s->deadline && s->backend && static_cast<int32_t>(*s->deadline - s->backend->Now()) <= 0;
}

gboolean TimerDispatch(GSource* source, GSourceFunc, gpointer) {
  // The wait is over; the core's loop fires the timer.
  reinterpret_cast<TimerSource*>(source)->deadline.reset();
  return G_SOURCE_CONTINUE;
}

void TimerFinalize(GSource* source) {
  reinterpret_cast<TimerSource*>(source)->deadline.~optional();
}

GSourceFuncs g_timerFuncs = {TimerPrepare, TimerCheck, TimerDispatch, TimerFinalize, nullptr, nullptr};

}  // namespace

GtkBackend* Active() { return g_active; }

GtkBackend::GtkBackend() : start_(g_get_monotonic_time()), context_(g_main_context_default()) {
  g_active = this;
  GSource* source = g_source_new(&g_timerFuncs, sizeof(TimerSource));
  timerSource_ = reinterpret_cast<TimerSource*>(source);
  new (&timerSource_->deadline) std::optional<uint32_t>();
  timerSource_->backend = this;
  g_source_attach(source, context_);
}

GtkBackend::~GtkBackend() {
  // The game view kept warm goes with the windows (its web process too).
  ReleaseWarmGameView();
  if (focusOutIdle_) g_source_remove(focusOutIdle_);
  if (shapeIdle_) g_source_remove(shapeIdle_);
  if (firstFrameIdle_) g_source_remove(firstFrameIdle_);
  if (firstFrameTimeout_) g_source_remove(firstFrameTimeout_);
  for (GSource* s : {reinterpret_cast<GSource*>(timerSource_), taskSource_}) {
    if (!s) continue;
    g_source_destroy(s);
    g_source_unref(s);
  }
  for (auto& [h, w] : wins_)
    if (w->topLevel && w->window) gtk_widget_destroy(w->window);
  wins_.clear();
  if (g_active == this) g_active = nullptr;
}

uint32_t GtkBackend::Now() {
  return static_cast<uint32_t>((g_get_monotonic_time() - start_) / 1000);
}

uint32_t GtkBackend::MessageTime(guint32 eventTime) {
  const uint32_t now = Now();
  if (eventTime == GDK_CURRENT_TIME) return now;
  const int32_t offset = static_cast<int32_t>(now - eventTime);
  if (!haveOffset_ || offset < timeOffset_) {
    timeOffset_ = offset;
    haveOffset_ = true;
  }
  return eventTime + static_cast<uint32_t>(timeOffset_);
}

void GtkBackend::WaitForWork(std::optional<uint32_t> deadline) {
  WatchTaskFd();
  if (woken_.exchange(false)) {
    PollEvents();
    return;
  }
  if (deadline && static_cast<int32_t>(*deadline - Now()) <= 0) {
    PollEvents();
    return;
  }
  // One blocking iteration: the sources stay attached between waits, so an
  // idle program sleeps in poll() until the system, another thread or the
  // next timer has something for it.
  timerSource_->deadline = deadline;
  g_main_context_iteration(context_, TRUE);
  timerSource_->deadline.reset();
  woken_ = false;
}

void GtkBackend::Wake() {
  woken_ = true;
  g_main_context_wakeup(context_);
}

void GtkBackend::PollEvents() {
  WatchTaskFd();
  // Bounded: busy pages keep idle sources ready, and a peek must return.
  for (int i = 0; i < 64 && g_main_context_pending(context_); ++i)
    g_main_context_iteration(context_, FALSE);
}

// Work queued by other threads (and termination signals) arrives on the core's
// descriptor, which exists only once the core is up; the watch is made once
// and kept, since adding or removing a watched descriptor wakes the context.
void GtkBackend::WatchTaskFd() {
  const int fd = IncomingSendFd();
  if (fd == taskFd_) return;
  if (taskSource_) {
    g_source_destroy(taskSource_);
    g_source_unref(taskSource_);
    taskSource_ = nullptr;
  }
  taskFd_ = fd;
  if (fd < 0) return;
  taskSource_ = g_unix_fd_source_new(fd, G_IO_IN);
  g_source_set_callback(taskSource_, G_SOURCE_FUNC(ServeTasks), nullptr, nullptr);
  // A task may open a message box whose loop waits in here again; the
  // descriptor must wake that inner wait too.
  g_source_set_can_recurse(taskSource_, TRUE);
  g_source_attach(taskSource_, context_);
}

Backend::DoubleClickRule GtkBackend::DoubleClick() {
  // The desktop's settings, as other programs on it use them.
  int time = 400, distance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time, "gtk-double-click-distance",
               &distance, nullptr);
  return DoubleClickRule{static_cast<uint32_t>(std::max(time, 0)), distance};
}

bool GtkBackend::Composited() const {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

TSize GtkBackend::ScreenSize() {
  GdkMonitor* m = MainMonitor();
  if (!m) return {};
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return {r.width, r.height};
}

TRect GtkBackend::WorkArea() {
  GdkMonitor* m = MainMonitor();
  if (!m) return {};
  GdkRectangle r;
  gdk_monitor_get_workarea(m, &r);
  return RectOfSize(r.x, r.y, r.width, r.height);
}

void GtkBackend::NoteCursor(double rootX, double rootY) {
  cursorX_ = static_cast<int32_t>(std::floor(rootX));
  cursorY_ = static_cast<int32_t>(std::floor(rootY));
}

TPoint GtkBackend::CursorPos() {
  // Other threads (PostMessage stamps every message) get the last known
  // position; the user-interface thread asks the server, at most every few
  // milliseconds since every peek stamps its messages too.
  static gint64 lastQuery = 0;
  if (IsUiThread()) {
    const gint64 now = g_get_monotonic_time();
    if (now - lastQuery > 5000) {
      lastQuery = now;
      GdkDisplay* display = gdk_display_get_default();
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      cursorX_ = x;
      cursorY_ = y;
    }
  }
  return TPoint{cursorX_.load(), cursorY_.load()};
}

void GtkBackend::SetKeyState(uint32_t vk, bool down) {
  if (vk < keys_.size()) keys_[vk] = down;
}

bool GtkBackend::KeyWasDown(uint32_t vk) const { return vk < keys_.size() && keys_[vk].load(); }

bool GtkBackend::IsKeyDown(uint32_t key) { return KeyWasDown(key); }

GtkWin* GtkBackend::Find(Hwnd h) {
  auto it = wins_.find(h);
  return it == wins_.end() ? nullptr : it->second.get();
}

GtkWin* GtkBackend::FindByWidget(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
    if (auto* win = static_cast<GtkWin*>(g_object_get_data(G_OBJECT(w), "corvane-win"))) return win;
  }
  return nullptr;
}

GtkWin* GtkBackend::TopLevelOf(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!top) return nullptr;
  for (auto& [h, w] : wins_)
    if (w->topLevel && w->window == top) return w.get();
  return nullptr;
}

bool GtkBackend::InputAllowed(Hwnd h) {
  for (Hwnd cur = h; cur; cur = GetParent(cur)) {
    GtkWin* w = Find(cur);
    if (w && w->disabled > 0) return false;
  }
  return true;
}

namespace {

// The topmost visible child at a client point, searching depth first; the
// most recently created child lies on top, as in the core.
Hwnd ChildAt(Hwnd parent, TPoint clientPt) {
  std::vector<Hwnd> kids = ChildWindows(parent);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto info = GetWindowInfo(*it);
    if (!info || !info->visible || (info->style & style::InputTransparent)) continue;
    if (!info->bounds.Contains(clientPt)) continue;
    Hwnd deeper = ChildAt(*it, TPoint{clientPt.X - info->bounds.Left, clientPt.Y - info->bounds.Top});
    return deeper ? deeper : *it;
  }
  return 0;
}

// The window at a point inside a top-level window's bounds; 0 where the
// window is see-through there.
Hwnd DeepestAt(Hwnd top, TPoint screen) {
  auto info = GetWindowInfo(top);
  if (!info) return 0;
  const TPoint client{screen.X - info->bounds.Left, screen.Y - info->bounds.Top};
  if (Hwnd child = ChildAt(top, client)) return child;
  return IsSeeThroughAt(top, client) ? 0 : top;
}

// Foreign windows from the stacking list are looked up afresh each time, so
// their mapped state is current.
bool IsMappedOnScreen(GdkWindow* w) { return gdk_window_is_visible(w); }

}  // namespace

// Where a colour-keyed window last drew its key (over a web page too), the
// pointer goes through.
static bool KeyedAt(const GtkWin& w, const WindowInfo& info, TPoint screen) {
  if (!info.useColorKey || w.maskWidth != info.bounds.Width() || w.maskHeight != info.bounds.Height()) return false;
  const int32_t x = screen.X - info.bounds.Left, y = screen.Y - info.bounds.Top;
  if (x < 0 || y < 0 || x >= w.maskWidth || y >= w.maskHeight) return false;
  return w.keyMask[static_cast<size_t>(y) * w.maskWidth + x] == 0;
}

std::optional<Hwnd> GtkBackend::WindowFromPoint(TPoint p) {
  // Our popups (tooltips, menus) are not managed by the window manager and lie
  // above everything it stacks.
  std::vector<Hwnd> ours = TopLevelWindowsBottomFirst();
  for (auto it = ours.rbegin(); it != ours.rend(); ++it) {
    auto info = GetWindowInfo(*it);
    if (!info || !(info->style & style::Popup) || (info->style & style::InputTransparent)) continue;
    GtkWin* w = Find(*it);
    if (info->state != WindowState::Minimized && info->bounds.Contains(p) && !(w && KeyedAt(*w, *info, p)))
      if (Hwnd h = DeepestAt(*it, p)) return h;
  }
  GdkScreen* screen = gdk_screen_get_default();
  GList* stack = screen ? gdk_screen_get_window_stack(screen) : nullptr;
  if (!stack) return std::nullopt;  // no window manager telling the stacking: the core decides
  std::optional<Hwnd> found;
  // The list runs bottom to top.
  for (GList* l = g_list_last(stack); l && !found; l = l->prev) {
    GdkWindow* gw = GDK_WINDOW(l->data);
    GtkWin* ours = nullptr;
    for (auto& [h, w] : wins_)
      if (w->topLevel && w->window && gtk_widget_get_window(w->window) == gw) ours = w.get();
    if (ours) {
      auto info = GetWindowInfo(ours->hwnd);
      if (!info || !info->visible || info->cloaked || info->state == WindowState::Minimized) continue;
      if (info->style & style::InputTransparent) continue;
      if (info->bounds.Contains(p) && !KeyedAt(*ours, *info, p))
        if (Hwnd h = DeepestAt(ours->hwnd, p)) found = h;
      continue;
    }
    if (!IsMappedOnScreen(gw)) continue;
    GdkRectangle r;
    gdk_window_get_frame_extents(gw, &r);
    if (p.X >= r.x && p.X < r.x + r.width && p.Y >= r.y && p.Y < r.y + r.height) found = 0;
  }
  g_list_free_full(stack, g_object_unref);
  return found ? found : std::optional<Hwnd>(0);
}

void GtkBackend::BeginMoveDrag(Hwnd h) {
  while (GetParent(h)) h = GetParent(h);
  GtkWin* w = Find(h);
  if (!w || !w->window || !gtk_widget_get_visible(w->window)) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  double x = 0, y = 0;
  gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
  gdk_window_get_device_position_double(gdk_get_default_root_window(), pointer, &x, &y, nullptr);
  // The window manager's move follows the pointer until the button goes up;
  // started without the button down it would never end.
  if (!(mask & GDK_BUTTON1_MASK)) return;
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), 1, static_cast<int>(x), static_cast<int>(y),
                             lastEventTime_);
}

bool GtkBackend::ShellOpen(const std::string& target) { return SpawnDetached("xdg-open", {target}); }

bool GtkBackend::StartProcess(const std::string& exe, const std::vector<std::string>& args) {
  return SpawnDetached(exe, args);
}

}  // namespace platform::detail::gtkb

namespace platform::detail {

GtkWidget* GtkSurfaceWidget(Hwnd hwnd) {
  auto* b = gtkb::Active();
  gtkb::GtkWin* w = b ? b->Find(hwnd) : nullptr;
  return w ? w->surface : nullptr;
}

Hwnd GtkWindowOfWidget(GtkWidget* widget) {
  auto* b = gtkb::Active();
  gtkb::GtkWin* w = b ? b->FindByWidget(widget) : nullptr;
  return w ? w->hwnd : 0;
}

}  // namespace platform::detail
