// The GTK side of our windows: a GtkWindow per top-level window holding a
// GtkLayout that paints the backing store and holds the child windows (each a
// GtkLayout of its own), kept in step with the core's window table.
#include <algorithm>
#include <vector>

#include "platform/backing_store.h"
#include "platform/core/core.h"
#include "platform/framework.h"
#include "platform/graphics.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

namespace {

template <typename E>
gboolean Forward(GtkWidget*, E* event, gpointer data,
                 gboolean (GtkBackend::*handler)(GtkWin&, E*)) {
  auto* w = static_cast<GtkWin*>(data);
  GtkBackend* b = Active();
  if (!b || !b->Find(w->hwnd)) return FALSE;
  return (b->*handler)(*w, event);
}

gboolean OnDrawSignal(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  GtkBackend* b = Active();
  return b && b->Find(w->hwnd) ? b->OnDraw(*w, cr) : FALSE;
}
gboolean OnComposedSignal(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  GtkBackend* b = Active();
  if (!b || !b->Find(w->hwnd)) return FALSE;
  b->FirstFrameDrawn(*w);
  if (w->mapPicture) {
    // Drawn: the picture that stood in for it goes once this frame is done.
    const Hwnd hwnd = w->hwnd;
    g_idle_add(
        [](gpointer data) {
          GtkBackend* backend = Active();
          if (GtkWin* win = backend ? backend->Find(static_cast<Hwnd>(GPOINTER_TO_UINT(data))) : nullptr)
            backend->DropMapPicture(*win);
          return G_SOURCE_REMOVE;
        },
        GUINT_TO_POINTER(hwnd));
  }
  const gboolean handled = b->OnDrawComposed(*w, cr);
  if (w->revealPending) b->RevealInDraw(*w, cr);
  return handled;
}
gboolean OnButtonSignal(GtkWidget* wid, GdkEventButton* e, gpointer data) {
  return Forward(wid, e, data, &GtkBackend::OnButton);
}
gboolean OnMotionSignal(GtkWidget* wid, GdkEventMotion* e, gpointer data) {
  return Forward(wid, e, data, &GtkBackend::OnMotion);
}
gboolean OnScrollSignal(GtkWidget* wid, GdkEventScroll* e, gpointer data) {
  return Forward(wid, e, data, &GtkBackend::OnScroll);
}
gboolean OnKeySignal(GtkWidget* wid, GdkEventKey* e, gpointer data) {
  return Forward(wid, e, data, &GtkBackend::OnKey);
}
gboolean OnFocusInSignal(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (GtkBackend* b = Active(); b && b->Find(w->hwnd)) b->OnFocus(*w, true);
  return FALSE;
}
gboolean OnFocusOutSignal(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (GtkBackend* b = Active(); b && b->Find(w->hwnd)) b->OnFocus(*w, false);
  return FALSE;
}
gboolean OnConfigureSignal(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (GtkBackend* b = Active(); b && b->Find(w->hwnd)) b->OnConfigure(*w, e);
  return FALSE;
}
gboolean OnWindowStateSignal(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (GtkBackend* b = Active(); b && b->Find(w->hwnd)) b->OnWindowState(*w, e);
  return FALSE;
}
gboolean OnDeleteSignal(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (GtkBackend* b = Active(); b && b->Find(w->hwnd) && b->InputAllowed(w->hwnd))
    SystemRequestedClose(w->hwnd);
  return TRUE;  // the window lives until the program destroys it
}
void OnRealizeSignal(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  GtkBackend* b = Active();
  if (!b || !b->Find(w->hwnd)) return;
  w->realized = true;
  w->shapeDirty = true;
  if (auto info = GetWindowInfo(w->hwnd); info && info->cloaked) b->ApplyCloak(*w);
  b->UpdateShape(*w);
}

// No pixel of `b` is on the screen.
bool WhollyOffScreen(const TRect& b) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return false;
  return b.Right <= 0 || b.Bottom <= 0 || b.Left >= gdk_window_get_width(root) ||
         b.Top >= gdk_window_get_height(root);
}

GtkWin* TopOf(GtkBackend& b, Hwnd h) {
  while (h && GetParent(h)) h = GetParent(h);
  return b.Find(h);
}

// A copy of part of the store as the compositor should see it: pixels of the
// colour key transparent, the window's constant alpha applied.
cairo_surface_t* LayeredCopy(const PixelView& v, const WindowInfo& info, const TRect& r) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.Width(), r.Height());
  cairo_surface_flush(out);
  auto* dst = cairo_image_surface_get_data(out);
  const int dstStride = cairo_image_surface_get_stride(out);
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint32_t* src = v.pixels + static_cast<size_t>(r.Top + y) * (v.stride / 4) + r.Left;
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int32_t x = 0; x < r.Width(); ++x) {
      uint32_t p = src[x];
      if (info.useColorKey && (p >> 24) == 0xFF && (p & 0xFFFFFF) == info.colorKey) p = 0;
      if (info.alpha != 255) {
        uint32_t scaled = 0;
        for (int shift = 0; shift < 32; shift += 8)
          scaled |= ((((p >> shift) & 0xFF) * info.alpha + 127) / 255) << shift;
        p = scaled;
      }
      row[x] = p;
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// Without a compositor, how opaque a layered window's pixel must be to show.
constexpr uint32_t kOpaqueEnough = 128;

// Part of the store as a window without a compositor shows it: every pixel
// opaque in its own colour (the shape cuts away the faint ones).
cairo_surface_t* OpaqueCopy(const PixelView& v, const TRect& r) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.Width(), r.Height());
  cairo_surface_flush(out);
  auto* dst = cairo_image_surface_get_data(out);
  const int dstStride = cairo_image_surface_get_stride(out);
  for (int32_t y = 0; y < r.Height(); ++y) {
    const uint32_t* src = v.pixels + static_cast<size_t>(r.Top + y) * (v.stride / 4) + r.Left;
    auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    for (int32_t x = 0; x < r.Width(); ++x) {
      const uint32_t p = src[x], a = p >> 24;
      uint32_t q = 0xFF000000;
      if (a != 0)
        for (int shift = 0; shift < 24; shift += 8)
          q |= std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
      row[x] = q;
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// The application's icon as the default of every GTK window (ours and the
// message dialogs), so the window manager's icon property carries it; set
// again only when the application has changed it.
void ApplyApplicationIcon() {
  static std::vector<std::shared_ptr<gfx::Image>> applied;
  const auto& icon = application::Icon();
  if (icon == applied) return;
  applied = icon;
  GList* list = nullptr;
  for (const auto& image : icon) {
    auto bitmap = image ? gfx::Bitmap::CopyOf(*image) : nullptr;
    PixelView v = bitmap ? bitmap->Pixels() : PixelView{};
    if (v.empty()) continue;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(v.pixels), CAIRO_FORMAT_ARGB32, v.width, v.height, v.stride);
    if (GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(s, 0, 0, v.width, v.height))
      list = g_list_append(list, pixbuf);
    cairo_surface_destroy(s);
  }
  gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free_full(list, g_object_unref);
}

}  // namespace

void PaintStore(cairo_t* cr, const PixelView& v, bool fill) {
  cairo_surface_t* store = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(v.pixels),
                                                               CAIRO_FORMAT_ARGB32, v.width, v.height, v.stride);
  cairo_set_source_surface(cr, store, 0, 0);
  if (fill) {
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
  } else {
    cairo_rectangle(cr, 0, 0, v.width, v.height);
    cairo_fill(cr);
  }
  cairo_surface_destroy(store);
}

void GtkBackend::CreateGtkObjects(GtkWin& w) {
  auto info = GetWindowInfo(w.hwnd);
  if (!info) return;
  w.surface = gtk_layout_new(nullptr, nullptr);
  g_object_set_data(G_OBJECT(w.surface), "corvane-win", &w);
  gtk_widget_set_app_paintable(w.surface, TRUE);
  gtk_widget_add_events(w.surface, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
  g_signal_connect(w.surface, "draw", G_CALLBACK(OnDrawSignal), &w);
  g_signal_connect(w.surface, "button-press-event", G_CALLBACK(OnButtonSignal), &w);
  g_signal_connect(w.surface, "button-release-event", G_CALLBACK(OnButtonSignal), &w);
  g_signal_connect(w.surface, "motion-notify-event", G_CALLBACK(OnMotionSignal), &w);
  g_signal_connect(w.surface, "scroll-event", G_CALLBACK(OnScrollSignal), &w);

  if (!w.topLevel) {
    GtkWin* parent = Find(info->parent);
    if (!parent || !parent->surface) return;
    gtk_widget_set_size_request(w.surface, std::max(1, info->bounds.Width()),
                                std::max(1, info->bounds.Height()));
    gtk_layout_put(GTK_LAYOUT(parent->surface), w.surface, info->bounds.Left, info->bounds.Top);
    w.shown = info->bounds;
    return;
  }

  ApplyApplicationIcon();
  const bool popup = info->style & style::Popup;
  w.window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  g_object_set_data(G_OBJECT(w.window), "corvane-win", &w);
  GtkWindow* gw = GTK_WINDOW(w.window);
  gtk_window_set_decorated(gw, FALSE);
  gtk_widget_set_app_paintable(w.window, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The class name is what other programs (and our tests) see as WM_CLASS.
  gtk_window_set_wmclass(gw, info->className.c_str(), info->className.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(gw, info->title.c_str());
  gtk_window_set_focus_on_map(gw, FALSE);  // activation is the core's call
  if (popup) gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_TOOLTIP);
  gtk_widget_add_events(w.window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                      GDK_STRUCTURE_MASK);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(OnKeySignal), &w);
  g_signal_connect(w.window, "key-release-event", G_CALLBACK(OnKeySignal), &w);
  g_signal_connect(w.window, "focus-in-event", G_CALLBACK(OnFocusInSignal), &w);
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(OnFocusOutSignal), &w);
  g_signal_connect(w.window, "configure-event", G_CALLBACK(OnConfigureSignal), &w);
  g_signal_connect(w.window, "window-state-event", G_CALLBACK(OnWindowStateSignal), &w);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(OnDeleteSignal), &w);
  g_signal_connect_after(w.window, "realize", G_CALLBACK(OnRealizeSignal), &w);
  g_signal_connect_after(w.window, "draw", G_CALLBACK(OnComposedSignal), &w);
  gtk_container_add(GTK_CONTAINER(w.window), w.surface);
  gtk_widget_show(w.surface);
  ApplyTopLevelStyle(w);
  ApplyBoundsToGtk(w);
}

void GtkBackend::WindowCreated(Hwnd h) {
  auto info = GetWindowInfo(h);
  if (!info) return;
  auto win = std::make_unique<GtkWin>();
  win->hwnd = h;
  win->topLevel = info->parent == 0;
  GtkWin& w = *win;
  wins_[h] = std::move(win);
  CreateGtkObjects(w);
}

void GtkBackend::WindowDestroyed(Hwnd h) {
  auto it = wins_.find(h);
  if (it == wins_.end()) return;
  std::unique_ptr<GtkWin> w = std::move(it->second);
  wins_.erase(it);
  if (focusOutWindow_ == h) focusOutWindow_ = 0;
  ReleaseFirstDraw(*w);
  if (w->lastShape) cairo_region_destroy(w->lastShape);
  if (w->backgroundBefore) cairo_pattern_destroy(w->backgroundBefore);
  GtkWidget* root = w->topLevel ? w->window : w->surface;
  if (root) {
    g_signal_handlers_disconnect_matched(root, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, w.get());
    if (w->surface && w->surface != root)
      g_signal_handlers_disconnect_matched(w->surface, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                           w.get());
    g_object_set_data(G_OBJECT(root), "corvane-win", nullptr);
    if (w->surface) g_object_set_data(G_OBJECT(w->surface), "corvane-win", nullptr);
    gtk_widget_destroy(root);
  }
}

void GtkBackend::ShowGtk(GtkWin& w, bool visible) {
  GtkWidget* widget = w.topLevel ? w.window : w.surface;
  if (!widget) return;
  if (!visible || (w.topLevel && w.offScreen)) {
    ReleaseFirstDraw(w);
    gtk_widget_hide(widget);
    return;
  }
  if (w.topLevel) {
    auto info = GetWindowInfo(w.hwnd);
    if (info && info->state == WindowState::Minimized) {
      gtk_window_iconify(GTK_WINDOW(w.window));
      w.iconified = true;
    }
    const bool hidden = !gtk_widget_get_visible(widget) && !w.iconified;
    const bool madeAhead = hidden && w.PictureStillCurrent();
    if (hidden) SetMapPicture(w);
    gtk_widget_show(widget);
    if (madeAhead) HoldFirstDraw(w);
    // The window manager may place a window where it likes on the first map.
    ApplyBoundsToGtk(w);
  } else {
    gtk_widget_show(widget);
  }
  w.shapeDirty = true;
  UpdateShape(w);
}

void GtkBackend::WindowVisibilityChanged(Hwnd h) {
  GtkWin* w = Find(h);
  auto info = GetWindowInfo(h);
  if (w && info) ShowGtk(*w, info->visible);
}

void GtkBackend::ApplyBoundsToGtk(GtkWin& w) {
  auto info = GetWindowInfo(w.hwnd);
  if (!info) return;
  const TRect b = info->bounds;
  const int width = std::max(1, b.Width()), height = std::max(1, b.Height());
  if (!w.topLevel) {
    GtkWidget* parent = w.surface ? gtk_widget_get_parent(w.surface) : nullptr;
    if (!parent) return;
    gtk_layout_move(GTK_LAYOUT(parent), w.surface, b.Left, b.Top);
    gtk_widget_set_size_request(w.surface, width, height);
    w.shown = b;
    return;
  }
  if (!w.window) return;
  if (b == w.shown && w.realized) return;
  // Popups are not managed: the server keeps them where they are put.
  const bool off = !(info->style & style::Popup) && WhollyOffScreen(b);
  if (off != w.offScreen) {
    w.offScreen = off;
    if (off) gtk_widget_hide(w.window);
  }
  // Remember what we asked for, so its configure is not taken for a move by
  // the window manager.
  w.pendingMoves.push_back(b);
  if (w.pendingMoves.size() > 8) w.pendingMoves.erase(w.pendingMoves.begin());
  gtk_window_move(GTK_WINDOW(w.window), b.Left, b.Top);
  gtk_window_resize(GTK_WINDOW(w.window), width, height);
  w.shown = b;
  // Back on the screen: mapped where it was put.
  if (!off && info->visible && !gtk_widget_get_visible(w.window)) ShowGtk(w, true);
}

void GtkBackend::WindowBoundsChanged(Hwnd h) {
  GtkWin* w = Find(h);
  if (!w) return;
  ApplyBoundsToGtk(*w);
  w->shapeDirty = true;
  if (!w->topLevel) {
    // A child's shape share of a layered parent changed.
    if (GtkWin* top = TopOf(*this, h)) top->shapeDirty = true;
  }
}

void GtkBackend::WindowStateChanged(Hwnd h) {
  GtkWin* w = Find(h);
  auto info = GetWindowInfo(h);
  if (!w || !info || !w->topLevel || !w->window) return;
  // Maximised is a size the core gives the window (the work area); only
  // minimising involves the window manager.
  if (info->state == WindowState::Minimized) {
    if (!w->iconified) gtk_window_iconify(GTK_WINDOW(w->window));
    w->iconified = true;
  } else if (w->iconified) {
    w->iconified = false;
    gtk_window_deiconify(GTK_WINDOW(w->window));
  }
}

void GtkBackend::WindowTitleChanged(Hwnd h) {
  GtkWin* w = Find(h);
  auto info = GetWindowInfo(h);
  if (w && info && w->topLevel && w->window)
    gtk_window_set_title(GTK_WINDOW(w->window), info->title.c_str());
}

void GtkBackend::WindowZOrderChanged(Hwnd h) {
  GtkWin* w = Find(h);
  if (!w || !w->topLevel || !w->window) return;
  if (GdkWindow* gw = gtk_widget_get_window(w->window); gw && gtk_widget_get_visible(w->window))
    gdk_window_raise(gw);
}

void GtkBackend::ApplyTopLevelStyle(GtkWin& w) {
  auto info = GetWindowInfo(w.hwnd);
  if (!info || !w.window) return;
  GtkWindow* gw = GTK_WINDOW(w.window);
  gtk_window_set_keep_above(gw, (info->style & style::Topmost) != 0);
  const bool tool = (info->style & (style::ToolWindow | style::Popup)) != 0;
  gtk_window_set_skip_taskbar_hint(gw, tool);
  gtk_window_set_skip_pager_hint(gw, tool);
  GtkWin* owner = info->owner ? Find(info->owner) : nullptr;
  gtk_window_set_transient_for(gw, owner && owner->window ? GTK_WINDOW(owner->window) : nullptr);
  // Per-pixel alpha needs the RGBA visual, which can only be chosen before
  // the window exists on the server.
  const bool wantRgba = (info->style & style::Layered) && Composited();
  if (wantRgba != w.rgba) {
    GdkScreen* screen = gtk_widget_get_screen(w.window);
    GdkVisual* visual = wantRgba ? gdk_screen_get_rgba_visual(screen) : gdk_screen_get_system_visual(screen);
    if (visual) {
      const bool wasVisible = gtk_widget_get_visible(w.window);
      if (gtk_widget_get_realized(w.window)) {
        ReleaseFirstDraw(w);
        gtk_widget_hide(w.window);
        gtk_widget_unrealize(w.window);
        w.realized = false;
      }
      gtk_widget_set_visual(w.window, visual);
      w.rgba = wantRgba;
      if (wasVisible) ShowGtk(w, true);
    }
  }
  w.shapeDirty = true;
}

void GtkBackend::WindowStyleChanged(Hwnd h) {
  GtkWin* w = Find(h);
  if (!w) return;
  if (w->topLevel) ApplyTopLevelStyle(*w);
  if (GtkWin* top = TopOf(*this, h)) {
    top->shapeDirty = true;
    UpdateShape(*top);
  }
  if (w->surface) gtk_widget_queue_draw(w->surface);
}

void GtkBackend::WindowActivated(Hwnd h) {
  GtkWin* w = h ? Find(h) : nullptr;
  if (!w || !w->topLevel || !w->window || !gtk_widget_get_visible(w->window)) return;
  if (gtk_window_is_active(GTK_WINDOW(w->window))) return;
  gtk_window_present_with_time(GTK_WINDOW(w->window), lastEventTime_ ? lastEventTime_ : GDK_CURRENT_TIME);
}

void GtkBackend::Present(Hwnd h, const TRect& r) {
  GtkWin* w = Find(h);
  if (!w || !w->surface) return;
  gtk_widget_queue_draw_area(w->surface, r.Left, r.Top, r.Width(), r.Height());
  GtkWin* top = TopOf(*this, h);
  if (top) top->mapPictureCurrent = false;
  auto info = top ? GetWindowInfo(top->hwnd) : std::nullopt;
  if (top && info && (info->style & style::Layered)) {
    top->shapeDirty = true;
    ScheduleShapeUpdate();
  }
}

void GtkBackend::ScheduleShapeUpdate() {
  if (shapeIdle_) return;
  shapeIdle_ = g_idle_add(
      [](gpointer) -> gboolean {
        GtkBackend* b = Active();
        if (!b) return G_SOURCE_REMOVE;
        b->shapeIdle_ = 0;
        for (auto& [hwnd, win] : b->wins_)
          if (win->topLevel && win->shapeDirty) b->UpdateShape(*win);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean GtkBackend::OnDraw(GtkWin& w, cairo_t* cr) {
  if (!gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(w.surface)))) return FALSE;
  auto info = GetWindowInfo(w.hwnd);
  PixelView v = BackingStoreIfMade(w.hwnd);
  // A window only cleared to one colour is painted as one pixel repeated.
  uint32_t fill = v.empty() ? BackingStoreFill(w.hwnd) : 0;
  if (fill) v = PixelView{&fill, 1, 1, 4};
  cairo_save(cr);
  // Only this window's own area: GTK may hand a child window's draw a clip
  // that reaches over its parent (a progress bar's did), and the clear below
  // would blacken the parent's picture there.
  GtkAllocation own;
  gtk_widget_get_allocation(w.surface, &own);
  cairo_rectangle(cr, 0, 0, own.width, own.height);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Whatever the store does not cover (a resize not yet painted) is empty,
  // or the layout's background colour when it has one.
  const uint32_t background = SurfaceBackground(w.surface);
  cairo_set_source_rgba(cr, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                        (background & 0xFF) / 255.0, (background >> 24) / 255.0);
  cairo_paint(cr);
  if (info && !v.empty()) {
    GtkWin* top = TopOf(*this, w.hwnd);
    auto topInfo = top ? GetWindowInfo(top->hwnd) : std::nullopt;
    const bool layered = topInfo && (topInfo->style & style::Layered);
    if (layered && top->rgba && (info->useColorKey || info->alpha != 255)) {
      double x1, y1, x2, y2;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      TRect r{std::max(0, static_cast<int32_t>(x1)), std::max(0, static_cast<int32_t>(y1)),
              std::min(v.width, static_cast<int32_t>(x2 + 1)), std::min(v.height, static_cast<int32_t>(y2 + 1))};
      if (fill) {
        cairo_surface_t* pixel = LayeredCopy(v, *info, TRect{0, 0, 1, 1});
        cairo_set_source_surface(cr, pixel, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        cairo_paint(cr);
        cairo_surface_destroy(pixel);
      } else if (!r.IsEmpty()) {
        cairo_surface_t* part = LayeredCopy(v, *info, r);
        cairo_set_source_surface(cr, part, r.Left, r.Top);
        cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        cairo_fill(cr);
        cairo_surface_destroy(part);
      }
    } else if (layered && top == &w && !top->rgba && !fill) {
      double x1, y1, x2, y2;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      TRect r{std::max(0, static_cast<int32_t>(x1)), std::max(0, static_cast<int32_t>(y1)),
              std::min(v.width, static_cast<int32_t>(x2 + 1)), std::min(v.height, static_cast<int32_t>(y2 + 1))};
      if (!r.IsEmpty()) {
        cairo_surface_t* part = OpaqueCopy(v, r);
        cairo_set_source_surface(cr, part, r.Left, r.Top);
        cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        cairo_fill(cr);
        cairo_surface_destroy(part);
      }
    } else {
      PaintStore(cr, v, fill != 0);
    }
  }
  cairo_restore(cr);
  return FALSE;  // the layout draws the child windows on top
}

// After the whole window (backing store and child controls such as a web
// page) has been drawn: the colour key applies to all of it, as it does on a
// layered window whose page shows the key colour. With a compositor the key's
// pixels become transparent in the picture; without one they are cut out of
// the window's shape.
gboolean GtkBackend::OnDrawComposed(GtkWin& w, cairo_t* cr) {
  auto info = GetWindowInfo(w.hwnd);
  if (!info || !(info->style & style::Layered) || !info->useColorKey) return FALSE;
  const int32_t width = info->bounds.Width(), height = info->bounds.Height();
  if (width <= 0 || height <= 0) return FALSE;
  if (w.maskWidth != width || w.maskHeight != height) {
    w.keyMask.assign(static_cast<size_t>(width) * height, 1);
    w.maskWidth = width;
    w.maskHeight = height;
  }
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const TRect r{std::max(0, static_cast<int32_t>(x1)), std::max(0, static_cast<int32_t>(y1)),
                std::min(width, static_cast<int32_t>(x2 + 0.999)), std::min(height, static_cast<int32_t>(y2 + 0.999))};
  if (r.IsEmpty()) return FALSE;
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const cairo_rectangle_int_t extents{static_cast<int>(r.Left + m.x0 + ox), static_cast<int>(r.Top + m.y0 + oy),
                                      r.Width(), r.Height()};
  cairo_surface_t* image = cairo_surface_map_to_image(target, &extents);
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) ||
      cairo_image_surface_get_width(image) < r.Width() || cairo_image_surface_get_height(image) < r.Height()) {
    cairo_surface_unmap_image(target, image);
    return FALSE;
  }
  const bool hasAlpha = format == CAIRO_FORMAT_ARGB32;
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  bool changed = false;
  for (int32_t y = 0; y < r.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* mask = &w.keyMask[static_cast<size_t>(r.Top + y) * width + r.Left];
    for (int32_t x = 0; x < r.Width(); ++x) {
      uint32_t& p = row[x];
      const bool keyed = (p & 0xFFFFFF) == info->colorKey && (!hasAlpha || (p >> 24) == 0xFF);
      if (keyed && w.rgba) {
        p = 0;
        changed = true;
      }
      const uint8_t shows = keyed || (hasAlpha && w.rgba && (p >> 24) == 0) ? 0 : 1;
      if (mask[x] != shows) {
        mask[x] = shows;
        w.shapeDirty = true;
      }
    }
  }
  if (changed) cairo_surface_mark_dirty(image);
  cairo_surface_unmap_image(target, image);
  if (w.shapeDirty) ScheduleShapeUpdate();
  return FALSE;
}


namespace {

// The region of the pixels of a width x height box for which `solid` holds,
// built through a one-bit mask (what the server's shape wants).
template <typename Solid>
cairo_region_t* RegionWhere(int32_t width, int32_t height, Solid solid) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_surface_flush(mask);
  auto* bits = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * stride);
    for (int32_t x = 0; x < width; ++x) {
      if (!solid(x, y)) continue;
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
      row[x / 32] |= 1u << (x % 32);
#else
      row[x / 32] |= 0x80000000u >> (x % 32);
#endif
    }
  }
  cairo_surface_mark_dirty(mask);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  cairo_surface_destroy(mask);
  return region;
}

}  // namespace

void GtkBackend::UpdateShape(GtkWin& w) {
  if (!w.topLevel || !w.window || !w.shapeDirty) return;
  if (!gtk_widget_get_realized(w.window)) return;
  w.shapeDirty = false;
  auto info = GetWindowInfo(w.hwnd);
  if (!info) return;
  if (info->style & style::InputTransparent) {
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(w.window, none);
    cairo_region_destroy(none);
  }
  if (info->cloaked) {
    // Its shape waits for its reveal; the server's stays empty meanwhile.
    w.shapeDirty = true;
    return;
  }
  if (!(info->style & style::Layered)) {
    if (w.lastShape) cairo_region_destroy(w.lastShape);
    w.lastShape = nullptr;
    gtk_widget_shape_combine_region(w.window, nullptr);
    if (!(info->style & style::InputTransparent)) gtk_widget_input_shape_combine_region(w.window, nullptr);
    return;
  }
  cairo_region_t* region = ShapeRegion(w, *info);
  // Setting a shape makes the server expose the window again; an unchanged
  // one is not set again, or every redraw would ask for the next.
  if (w.lastShape && cairo_region_equal(w.lastShape, region)) {
    cairo_region_destroy(region);
    return;
  }
  // A shape covering the whole window is no shape.
  cairo_rectangle_int_t whole{0, 0, info->bounds.Width(), info->bounds.Height()};
  const bool full = cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN;
  if (w.rgba) {
    if (!(info->style & style::InputTransparent))
      gtk_widget_input_shape_combine_region(w.window, full ? nullptr : region);
  } else {
    gtk_widget_shape_combine_region(w.window, full ? nullptr : region);
  }
  // GDK hands a toplevel's shape to the server in its next paint cycle.
  gtk_widget_queue_draw_area(w.window, 0, 0, 1, 1);
  if (w.lastShape) cairo_region_destroy(w.lastShape);
  w.lastShape = region;
}

// Fully transparent pixels let the pointer through; without a compositor
// they are cut out of the window, as nothing could show through otherwise.
cairo_region_t* GtkBackend::ShapeRegion(GtkWin& w, const WindowInfo& info) {
  PixelView v = BackingStoreIfMade(w.hwnd);
  cairo_region_t* region = nullptr;
  const bool composedKnown = info.useColorKey && w.maskWidth == info.bounds.Width() &&
                             w.maskHeight == info.bounds.Height() && !w.keyMask.empty();
  if (composedKnown) {
    // The colour key as drawn over the whole window, child controls included.
    region = RegionWhere(w.maskWidth, w.maskHeight, [&](int32_t x, int32_t y) {
      return w.keyMask[static_cast<size_t>(y) * w.maskWidth + x] != 0;
    });
  } else if (const uint32_t fill = v.empty() ? BackingStoreFill(w.hwnd) : 0) {
    const bool keyed = info.useColorKey && (fill >> 24) == 0xFF && (fill & 0xFFFFFF) == info.colorKey;
    region = cairo_region_create();
    if ((fill >> 24) != 0 && !keyed) {
      const cairo_rectangle_int_t all{0, 0, info.bounds.Width(), info.bounds.Height()};
      cairo_region_union_rectangle(region, &all);
    }
  } else if (!v.empty()) {
    region = RegionWhere(v.width, v.height, [&](int32_t x, int32_t y) {
      const uint32_t p = v.pixels[static_cast<size_t>(y) * (v.stride / 4) + x];
      const bool keyed = info.useColorKey && (p >> 24) == 0xFF && (p & 0xFFFFFF) == info.colorKey;
      // Without a compositor a half-transparent pixel could only blend with
      // black: the fainter half of a soft edge is cut away, the rest shows
      // opaque (OnDraw).
      const uint32_t least = w.rgba ? 1 : kOpaqueEnough;
      return (p >> 24) >= least && !keyed;
    });
  } else {
    region = cairo_region_create();
  }
  // Child windows (a web page) stay whole, unless their pixels are known.
  for (Hwnd child : composedKnown ? std::vector<Hwnd>{} : ChildWindows(w.hwnd)) {
    auto ci = GetWindowInfo(child);
    if (!ci || !ci->visible) continue;
    cairo_rectangle_int_t r{ci->bounds.Left, ci->bounds.Top, ci->bounds.Width(), ci->bounds.Height()};
    cairo_region_union_rectangle(region, &r);
  }
  return region;
}

}  // namespace platform::detail::gtkb
