// Work that waits until the first windows are on the screen (loading WebKit):
// it runs once every window being shown has been drawn, at low priority, so
// the drawing reaches the display before the long work starts. A window the
// display never asks to draw (covered, or placed off the screen) holds it
// back for a second at most.
#include "platform/core/core.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/startup_trace.h"

namespace platform::detail::gtkb {

namespace {
constexpr guint kLongestWaitMs = 1000;
}

void AfterFirstFrames(std::function<void()> then) {
  if (GtkBackend* b = Active())
    b->AfterFirstFrames(std::move(then));
  else
    then();
}

void GtkBackend::AfterFirstFrames(std::function<void()> then) {
  afterFirstFrames_.push_back(std::move(then));
  ScheduleFirstFrameCheck();
}

void GtkBackend::ScheduleFirstFrameCheck() {
  if (!firstFrameIdle_)
    firstFrameIdle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer self) {
          static_cast<GtkBackend*>(self)->firstFrameIdle_ = 0;
          static_cast<GtkBackend*>(self)->CheckFirstFrames();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkBackend::FirstFrameDrawn(GtkWin& w) {
  if (w.drawn) return;
  w.drawn = true;
  TraceStartup("window drawn");
  // Look again once this frame is done.
  if (!afterFirstFrames_.empty()) ScheduleFirstFrameCheck();
}

// Shown, not minimised, on the screen, and not drawn yet.
bool GtkBackend::AwaitingFirstFrame(GtkWin& w) {
  if (!w.topLevel || !w.window || w.drawn || w.iconified || !gtk_widget_get_visible(w.window)) return false;
  auto info = GetWindowInfo(w.hwnd);
  if (!info || info->cloaked) return false;
  GdkWindow* root = gdk_get_default_root_window();
  const int32_t screenWidth = root ? gdk_window_get_width(root) : 0;
  const int32_t screenHeight = root ? gdk_window_get_height(root) : 0;
  const TRect& b = info->bounds;
  return !b.IsEmpty() && b.Right > 0 && b.Bottom > 0 && b.Left < screenWidth && b.Top < screenHeight;
}

bool GtkBackend::AwaitingFirstFrame() {
  for (auto& [h, w] : wins_)
    if (AwaitingFirstFrame(*w)) return true;
  return false;
}

// Only the display's events and GLib's own sources run meanwhile: our
// messages stay queued for the program's loop.
void GtkBackend::WaitUntilOnScreen(Hwnd h, uint32_t timeoutMs) {
  GtkWin* w = Find(h);
  if (!w || !AwaitingFirstFrame(*w)) return;
  bool late = false;
  const guint timeout = g_timeout_add(
      timeoutMs,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!late && (w = Find(h)) && AwaitingFirstFrame(*w)) g_main_context_iteration(context_, TRUE);
  if (!late) g_source_remove(timeout);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void GtkBackend::CheckFirstFrames() {
  if (afterFirstFrames_.empty()) return;
  if (!firstFrameTimedOut_ && AwaitingFirstFrame()) {
    if (!firstFrameTimeout_)
      firstFrameTimeout_ = g_timeout_add(
          kLongestWaitMs,
          [](gpointer self) {
            auto* b = static_cast<GtkBackend*>(self);
            b->firstFrameTimeout_ = 0;
            b->firstFrameTimedOut_ = true;
            b->CheckFirstFrames();
            return G_SOURCE_REMOVE;
          },
          this);
    return;
  }
  if (firstFrameTimeout_) g_source_remove(firstFrameTimeout_);
  firstFrameTimeout_ = 0;
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  TraceStartup("first windows drawn");
  firstFrameTimedOut_ = false;
  std::vector<std::function<void()>> work;
  work.swap(afterFirstFrames_);
  for (auto& then : work) then();
}

}  // namespace platform::detail::gtkb
