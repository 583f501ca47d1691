#pragma once
// The GTK backend: a GtkWindow per top-level window, a layout widget per
// window that presents its backing store and holds its child windows, GDK
// events turned into our messages through the core's funnel. Internal to
// platform/gtk.
#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backing_store.h"
#include "platform/core/backend.h"
#include "platform/core/core.h"

namespace platform::detail::gtkb {

// The GTK side of one of our windows.
struct GtkWin {
  Hwnd hwnd = 0;
  bool topLevel = false;
  GtkWidget* window = nullptr;   // the GtkWindow of a top-level window
  GtkWidget* surface = nullptr;  // GtkLayout: paints the store, holds children
  bool rgba = false;             // created with the RGBA visual
  bool realized = false;
  // Bounds GTK was last asked for or reported, to tell our own changes from
  // the window manager's.
  TRect shown;
  std::vector<TRect> pendingMoves;  // requested, not yet confirmed by a configure
  bool iconified = false;
  bool shapeDirty = false;
  // Colour-keyed windows: which pixels of the composed window (backing store
  // and child controls, as last drawn) are not of the key; 1 = shows.
  std::vector<uint8_t> keyMask;
  int32_t maskWidth = 0, maskHeight = 0;
  cairo_region_t* lastShape = nullptr;
  int disabled = 0;  // > 0 while a modal box owned by it is open
  bool drawn = false;  // has been drawn at least once
  // Placed wholly off the screen by the program. Window managers pull such a
  // window back onto the screen, so it is kept unmapped instead (shown to the
  // program, nowhere on the display) until it is placed on the screen.
  bool offScreen = false;
  // The window's X background holds a picture of it until its next draw
  // (SetMapPicture); what it held before, given back then.
  bool mapPicture = false;
  // The picture still shows the window as it is (nothing presented since).
  bool mapPictureCurrent = false;
  TSize mapPictureSize;
  // A picture made before the show (WindowPaintedAhead) still stands.
  bool PictureStillCurrent() const { return mapPicture && mapPictureCurrent; }
  // Shown with its picture made ahead: its own first draw waits a moment
  // (HoldFirstDraw); the timer that ends the wait.
  guint firstDrawHold = 0;
  cairo_pattern_t* backgroundBefore = nullptr;
  // Uncloaked: shows in its next whole draw (gtk_cloak.cpp).
  bool revealPending = false;
};

struct BoxState;

class GtkBackend;

// The GLib source that ends a wait when the next window timer falls due.
struct TimerSource {
  GSource base;
  std::optional<uint32_t> deadline;  // our clock; none: no timer to wait for
  GtkBackend* backend;
};

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  BackendKind Kind() const override { return BackendKind::Gtk; }
  uint32_t Now() override;
  void WaitForWork(std::optional<uint32_t> deadline) override;
  void Wake() override;
  DoubleClickRule DoubleClick() override;
  void PollEvents() override;

  void WindowCreated(Hwnd) override;
  void WindowDestroyed(Hwnd) override;
  void WindowVisibilityChanged(Hwnd) override;
  void WindowBoundsChanged(Hwnd) override;
  void WindowStateChanged(Hwnd) override;
  void WindowTitleChanged(Hwnd) override;
  void WindowZOrderChanged(Hwnd) override;
  void WindowStyleChanged(Hwnd) override;
  void WindowCloakChanged(Hwnd) override;  // gtk_cloak.cpp
  void WindowPaintedAhead(Hwnd) override;  // gtk_map_picture.cpp
  void HoldFirstDraw(GtkWin& w);            // gtk_map_picture.cpp
  void ReleaseFirstDraw(GtkWin& w);
  void WindowActivated(Hwnd) override;
  void Present(Hwnd, const TRect&) override;
  void WaitUntilOnScreen(Hwnd, uint32_t timeoutMs) override;  // gtk_first_frame.cpp
  // gtk_window_extras.cpp
  void WindowFullScreenChanged(Hwnd, bool on) override;
  void WindowMinSizeChanged(Hwnd, TSize size) override;
  void WindowCursorChanged(Hwnd, Cursor cursor) override;
  void WatchMouseLeave(Hwnd) override;

  TSize ScreenSize() override;
  TRect WorkArea() override;
  TPoint CursorPos() override;
  bool IsKeyDown(uint32_t key) override;
  std::optional<Hwnd> WindowFromPoint(TPoint screen) override;
  void BeginMoveDrag(Hwnd) override;

  int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                     uint32_t flags) override;
  void ShowMessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                           uint64_t id) override;
  GtkWidget* MakeMessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                            BoxState& state);
  bool ShellOpen(const std::string& target) override;
  bool StartProcess(const std::string& exe, const std::vector<std::string>& args) override;
  int TrackPopupMenu(MenuSession& session) override;  // gtk_menu.cpp

  // ---- for the rest of the backend (user-interface thread)
  GtkWin* Find(Hwnd h);
  GtkWin* FindByWidget(GtkWidget* w);
  // The top-level GtkWin a widget lives in (walking up from any descendant).
  GtkWin* TopLevelOf(GtkWidget* w);
  // Our clock value for a GDK event time (one base for input and timers).
  uint32_t MessageTime(guint32 eventTime);
  guint32 LastEventTime() const { return lastEventTime_; }
  void NoteCursor(double rootX, double rootY);
  void SetKeyState(uint32_t vk, bool down);
  bool KeyWasDown(uint32_t vk) const;
  bool InputAllowed(Hwnd h);
  bool Composited() const;

  // Input (gtk_input.cpp).
  gboolean OnButton(GtkWin& w, GdkEventButton* e);
  gboolean OnMotion(GtkWin& w, GdkEventMotion* e);
  gboolean OnScroll(GtkWin& w, GdkEventScroll* e);
  gboolean OnKey(GtkWin& w, GdkEventKey* e);
  void OnFocus(GtkWin& w, bool in);
  void OnConfigure(GtkWin& w, GdkEventConfigure* e);
  void OnWindowState(GtkWin& w, GdkEventWindowState* e);

  // Drawing (gtk_window.cpp).
  gboolean OnDraw(GtkWin& w, cairo_t* cr);
  gboolean OnDrawComposed(GtkWin& w, cairo_t* cr);
  void UpdateShape(GtkWin& w);
  // The shape the window's pixels ask for (the caller owns it).
  cairo_region_t* ShapeRegion(GtkWin& w, const WindowInfo& info);
  // Cloaked windows (gtk_cloak.cpp).
  void ApplyCloak(GtkWin& w);
  void RevealInDraw(GtkWin& w, cairo_t* cr);
  // Reshapes the windows marked dirty once the main loop is idle.
  void ScheduleShapeUpdate();

  // Runs `then` once every window being shown on the screen has been drawn
  // for the first time and what was drawn has gone to the display
  // (gtk_first_frame.cpp).
  void AfterFirstFrames(std::function<void()> then);
  void FirstFrameDrawn(GtkWin& w);
  // The window's X background back as it was before its map picture
  // (gtk_map_picture.cpp).
  void DropMapPicture(GtkWin& w);

 private:
  void ApplyTopLevelStyle(GtkWin& w);
  void ApplyBoundsToGtk(GtkWin& w);
  void ShowGtk(GtkWin& w, bool visible);
  // Map pictures (gtk_map_picture.cpp).
  void SetMapPicture(GtkWin& w);
  void PaintContent(GtkWin& w, cairo_t* cr, int32_t width, int32_t height);
  void CreateGtkObjects(GtkWin& w);
  void WatchTaskFd();
  bool AwaitingFirstFrame();
  bool AwaitingFirstFrame(GtkWin& w);
  void ScheduleFirstFrameCheck();
  void CheckFirstFrames();

  gint64 start_;
  std::atomic<bool> woken_{false};
  GMainContext* context_ = nullptr;
  TimerSource* timerSource_ = nullptr;
  GSource* taskSource_ = nullptr;
  int taskFd_ = -1;
  std::map<Hwnd, std::unique_ptr<GtkWin>> wins_;
  // Event time -> clock: clock = eventTime + offset, the offset being the
  // smallest (clock - eventTime) seen, so mapped times never run ahead of
  // the clock and keep the events' own spacing.
  bool haveOffset_ = false;
  int32_t timeOffset_ = 0;
  guint32 lastEventTime_ = 0;
  // The last key events taken in (type, time, key code), to know a web
  // view's unhandled key that WebKit hands back to its window a second time,
  // possibly after later events.
  struct KeySeen {
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint16 keycode = 0;
    guint keyval = 0;
    bool operator==(const KeySeen&) const = default;
  };
  std::array<KeySeen, 16> recentKeys_{};
  size_t nextKey_ = 0;
  std::atomic<int32_t> cursorX_{0}, cursorY_{0};
  std::array<std::atomic<bool>, 256> keys_{};
  guint focusOutIdle_ = 0;
  Hwnd focusOutWindow_ = 0;
  guint shapeIdle_ = 0;
  std::vector<std::function<void()>> afterFirstFrames_;
  guint firstFrameIdle_ = 0;
  guint firstFrameTimeout_ = 0;
  bool firstFrameTimedOut_ = false;
};

GtkBackend* Active();

// Active()->AfterFirstFrames, or `then` at once without a GTK backend.
void AfterFirstFrames(std::function<void()> then);

// Paints a window's pixel store at the origin: the whole store, or, when
// `fill` (the store is one plain colour not made yet), its one pixel
// everywhere.
void PaintStore(cairo_t* cr, const PixelView& v, bool fill);

}  // namespace platform::detail::gtkb

namespace platform::detail {
// The widget a child control (the web view) goes into: the window's layout.
// Null when the window has no GTK side (headless, or not ours).
GtkWidget* GtkSurfaceWidget(Hwnd hwnd);
// The window whose layout holds `widget` (or an ancestor of it); 0 if none.
Hwnd GtkWindowOfWidget(GtkWidget* widget);

// The colour (ARGB) a window's layout shows where the window has drawn
// nothing: a browser control's host until its page paints. 0: none, the
// layout stays empty there.
inline void SetSurfaceBackground(GtkWidget* surface, uint32_t argb) {
  g_object_set_data(G_OBJECT(surface), "corvane-background", GUINT_TO_POINTER(argb));
  gtk_widget_queue_draw(surface);
}
inline uint32_t SurfaceBackground(GtkWidget* surface) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(surface), "corvane-background"));
}

}  // namespace platform::detail
