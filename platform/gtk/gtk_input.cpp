// GDK events become our messages here, and only here: mouse buttons, motion,
// wheel, keys, focus, configure and window state, all through the core's
// funnel so both backends deliver the same messages.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/core.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_keys.h"

#include <gdk/gdkx.h>

namespace platform::detail::gtkb {

namespace {

WParam MouseFlags(guint state) {
  WParam flags = 0;
  if (state & GDK_BUTTON1_MASK) flags |= mk::LButton;
  if (state & GDK_BUTTON2_MASK) flags |= mk::MButton;
  if (state & GDK_BUTTON3_MASK) flags |= mk::RButton;
  if (state & GDK_SHIFT_MASK) flags |= mk::Shift;
  if (state & GDK_CONTROL_MASK) flags |= mk::Control;
  return flags;
}

struct ButtonInfo {
  uint32_t down = 0;  // the button-down message; up is +1, double click +2
  WParam flag = 0;
};

ButtonInfo ButtonOf(guint button) {
  switch (button) {
    case 1: return {wm::LButtonDown, mk::LButton};
    case 2: return {wm::MButtonDown, mk::MButton};
    case 3: return {wm::RButtonDown, mk::RButton};
  }
  return {};
}

std::optional<GdkWindowEdge> EdgeOf(LResult hit) {
  switch (hit) {
    case hittest::Left: return GDK_WINDOW_EDGE_WEST;
    case hittest::Right: return GDK_WINDOW_EDGE_EAST;
    case hittest::Top: return GDK_WINDOW_EDGE_NORTH;
    case hittest::Bottom: return GDK_WINDOW_EDGE_SOUTH;
    case hittest::TopLeft: return GDK_WINDOW_EDGE_NORTH_WEST;
    case hittest::TopRight: return GDK_WINDOW_EDGE_NORTH_EAST;
    case hittest::BottomLeft: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case hittest::BottomRight: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return std::nullopt;
}

const char* CursorNameOf(LResult hit) {
  switch (hit) {
    case hittest::Left: return "w-resize";
    case hittest::Right: return "e-resize";
    case hittest::Top: return "n-resize";
    case hittest::Bottom: return "s-resize";
    case hittest::TopLeft: return "nw-resize";
    case hittest::TopRight: return "ne-resize";
    case hittest::BottomLeft: return "sw-resize";
    case hittest::BottomRight: return "se-resize";
  }
  return nullptr;
}

bool IsOwnSurfaceEvent(GtkWin& w, GdkWindow* eventWindow) {
  return eventWindow == gtk_layout_get_bin_window(GTK_LAYOUT(w.surface));
}

TPoint Floor(double x, double y) {
  return TPoint{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))};
}

// The non-client hit test of a top-level window at a screen point.
LResult HitTest(GtkWin& w, TPoint screen) {
  if (!w.topLevel) return hittest::Client;
  return SendMessage(w.hwnd, wm::NcHitTest, 0, MakePointParam(screen.X, screen.Y));
}

void SetEdgeCursor(GtkWin& w, LResult hit) {
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(w.surface));
  const char* name = CursorNameOf(hit);
  auto* current = static_cast<const char*>(g_object_get_data(G_OBJECT(w.surface), "corvane-cursor"));
  if (current == name) return;
  g_object_set_data(G_OBJECT(w.surface), "corvane-cursor", const_cast<char*>(name));
  GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(bin), name) : nullptr;
  gdk_window_set_cursor(bin, cursor);
  if (cursor) g_object_unref(cursor);
}

}  // namespace

gboolean GtkBackend::OnButton(GtkWin& w, GdkEventButton* e) {
  // GDK's own double and triple presses follow the plain ones; we make our
  // double clicks from the plain presses as the system there would.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  if (!IsOwnSurfaceEvent(w, e->window)) return FALSE;
  const ButtonInfo button = ButtonOf(e->button);
  if (!button.down) return FALSE;
  lastEventTime_ = e->time;
  NoteCursor(e->x_root, e->y_root);
  if (!InputAllowed(w.hwnd)) return TRUE;
  const uint32_t time = MessageTime(e->time);
  const TPoint screen = Floor(e->x_root, e->y_root);
  const TPoint client = Floor(e->x, e->y);
  const Hwnd hwnd = w.hwnd;
  WParam flags = MouseFlags(e->state);

  if (e->type == GDK_BUTTON_RELEASE) {
    flags &= ~button.flag;
    PostInput(hwnd, button.down + 1, flags, MakePointParam(client.X, client.Y), time, screen);
    return TRUE;
  }

  flags |= button.flag;
  if (e->button == 1 && w.topLevel) {
    // Edges and captions belong to the window manager's move and resize.
    const LResult hit = HitTest(w, screen);
    GtkWin* still = Find(hwnd);
    if (!still) return TRUE;
    if (auto edge = EdgeOf(hit)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(still->window), *edge, 1, screen.X, screen.Y, e->time);
      return TRUE;
    }
    if (hit == hittest::Caption) {
      gtk_window_begin_move_drag(GTK_WINDOW(still->window), 1, screen.X, screen.Y, e->time);
      return TRUE;
    }
  }

  PostButtonDown(hwnd, button.down, flags, MakePointParam(client.X, client.Y), time, screen);
  return TRUE;
}

gboolean GtkBackend::OnMotion(GtkWin& w, GdkEventMotion* e) {
  if (!IsOwnSurfaceEvent(w, e->window)) return FALSE;
  lastEventTime_ = e->time;
  NoteCursor(e->x_root, e->y_root);
  if (!InputAllowed(w.hwnd)) return TRUE;
  const TPoint screen = Floor(e->x_root, e->y_root);
  const TPoint client = Floor(e->x, e->y);
  const Hwnd hwnd = w.hwnd;
  if (w.topLevel && !(e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))) {
    const LResult hit = HitTest(w, screen);
    if (GtkWin* still = Find(hwnd)) SetEdgeCursor(*still, hit);
  }
  PostInput(hwnd, wm::MouseMove, MouseFlags(e->state), MakePointParam(client.X, client.Y),
            MessageTime(e->time), screen);
  return TRUE;
}

gboolean GtkBackend::OnScroll(GtkWin& w, GdkEventScroll* e) {
  if (!IsOwnSurfaceEvent(w, e->window)) return FALSE;
  lastEventTime_ = e->time;
  NoteCursor(e->x_root, e->y_root);
  if (!InputAllowed(w.hwnd)) return TRUE;
  int delta = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP: delta = 120; break;
    case GDK_SCROLL_DOWN: delta = -120; break;
    case GDK_SCROLL_SMOOTH: delta = static_cast<int>(std::lround(-e->delta_y * 120)); break;
    default: return TRUE;
  }
  if (delta == 0) return TRUE;
  const TPoint screen = Floor(e->x_root, e->y_root);
  const WParam w16 = (static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                     MouseFlags(e->state);
  PostInput(w.hwnd, wm::MouseWheel, w16, MakePointParam(screen.X, screen.Y), MessageTime(e->time), screen);
  return TRUE;
}

gboolean GtkBackend::OnKey(GtkWin& w, GdkEventKey* e) {
  lastEventTime_ = e->time;
  const bool press = e->type == GDK_KEY_PRESS;
  const uint32_t vkCode = gtkkeys::VirtualKeyFromKeyval(e->keyval);
  GtkWidget* focus = w.window ? gtk_window_get_focus(GTK_WINDOW(w.window)) : nullptr;
  // Keys typed into a child control (the web page) are addressed to that
  // control's window, and the control still gets them from GTK.
  Hwnd target = focus ? GtkWindowOfWidget(focus) : 0;
  const bool toChild = target != 0 && target != w.hwnd;
  if (!target) target = w.hwnd;
  if (!vkCode) return toChild ? FALSE : TRUE;
  // A key the page did not use comes back from WebKit as the very same event
  // (same time and key), even after the key's release; it was taken in
  // already, and a shortcut must not run twice.
  const KeySeen seen{e->type, e->time, e->hardware_keycode, e->keyval};
  if (std::find(recentKeys_.begin(), recentKeys_.end(), seen) != recentKeys_.end()) return toChild ? FALSE : TRUE;
  recentKeys_[nextKey_] = seen;
  nextKey_ = (nextKey_ + 1) % recentKeys_.size();
  const bool repeat = press && KeyWasDown(vkCode);
  SetKeyState(vkCode, press);
  if (!InputAllowed(target)) return TRUE;
  const bool alt = (e->state & GDK_MOD1_MASK) != 0 && vkCode != vk::Menu;
  const bool system = gtkkeys::IsSystemKey(vkCode, alt);
  const uint32_t msg = press ? (system ? wm::SysKeyDown : wm::KeyDown) : (system ? wm::SysKeyUp : wm::KeyUp);
  const uint32_t time = MessageTime(e->time);
  const TPoint cursor{cursorX_.load(), cursorY_.load()};
  const LParam param = gtkkeys::KeyMessageParam(e->hardware_keycode, repeat, !press);
  PostInput(target, msg, vkCode, param, time, cursor);
  if (press && !system) {
    gunichar ch = gdk_keyval_to_unicode(e->keyval);
    if ((e->state & GDK_CONTROL_MASK) && vkCode >= 'A' && vkCode <= 'Z') ch = vkCode - 'A' + 1;
    if (ch) PostInput(target, wm::Char, ch, param, time, cursor);
  }
  return toChild ? FALSE : TRUE;
}

void GtkBackend::OnFocus(GtkWin& w, bool in) {
  if (in) {
    if (focusOutIdle_) {
      g_source_remove(focusOutIdle_);
      focusOutIdle_ = 0;
    }
    focusOutWindow_ = 0;
    if (GetForegroundWindow() != w.hwnd) SystemActivatedWindow(w.hwnd);
    return;
  }
  // Focus moving between two of our windows arrives as out, then in: wait a
  // moment before telling the program it lost the activation to someone else.
  focusOutWindow_ = w.hwnd;
  if (focusOutIdle_) return;
  focusOutIdle_ = g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        GtkBackend* b = Active();
        if (!b) return G_SOURCE_REMOVE;
        b->focusOutIdle_ = 0;
        const Hwnd gone = b->focusOutWindow_;
        b->focusOutWindow_ = 0;
        if (gone && GetForegroundWindow() == gone) SystemActivatedWindow(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void GtkBackend::OnConfigure(GtkWin& w, GdkEventConfigure* e) {
  if (!w.topLevel || !w.window) return;
  GdkWindow* gw = gtk_widget_get_window(w.window);
  if (!gw) return;
  auto info = GetWindowInfo(w.hwnd);
  if (!info) return;
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  // A window the window manager has reparented learns its place on the
  // screen from the manager's own (synthetic) configure events; the
  // server's ones may come while its frame is still being placed.
  const bool managed = GDK_IS_X11_SCREEN(gdk_window_get_screen(gw)) &&
                       g_strcmp0(gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(gw)), "unknown") != 0 &&
                       !(info->style & style::Popup);
  if (managed && !e->send_event) {
    x = info->bounds.Left;
    y = info->bounds.Top;
  }
  const TRect now = RectOfSize(x, y, e->width, e->height);
  // Our own requests come back one by one; a configure matching one of them
  // is an echo (the newest request is what the core already holds).
  for (size_t i = 0; i < w.pendingMoves.size(); ++i) {
    if (w.pendingMoves[i] == now) {
      w.pendingMoves.erase(w.pendingMoves.begin(), w.pendingMoves.begin() + static_cast<long>(i) + 1);
      return;
    }
  }
  if (info->bounds == now) return;
  if (info->state == WindowState::Minimized) return;
  w.pendingMoves.clear();
  w.shown = now;
  SystemMovedWindow(w.hwnd, now);
}

void GtkBackend::OnWindowState(GtkWin& w, GdkEventWindowState* e) {
  if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return;
  const bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  w.iconified = iconified;
  auto info = GetWindowInfo(w.hwnd);
  if (!info) return;
  if (iconified && info->state != WindowState::Minimized) {
    SystemChangedState(w.hwnd, WindowState::Minimized);
  } else if (!iconified && info->state == WindowState::Minimized) {
    SystemChangedState(w.hwnd, WindowState::Normal);
  }
}

}  // namespace platform::detail::gtkb
