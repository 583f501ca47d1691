// What a window shows between its map and its first draw. The X server puts
// a mapped window on the screen at once, painted with its background; our
// first draw comes a frame later, and much later on a busy machine. Without a
// background the window shows what lay beneath it (or, to a compositing
// manager, a black picture) meanwhile. So before a window is mapped its
// background becomes a picture of it as it will be drawn: its backing store
// and those of its child windows, a child that has drawn nothing (a web page
// not yet painted) in its layout's background colour. The picture goes again
// once the window has been drawn.
#include "platform/core/core.h"
#include "platform/gtk/gtk_backend.h"

// Last: Xlib's macros would clash with names above.
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace platform::detail::gtkb {

namespace {

constexpr guint kFirstDrawHoldMs = 50;

void ThawUpdates(GtkWin& w) {
  if (GdkWindow* gw = w.window ? gtk_widget_get_window(w.window) : nullptr) gdk_window_thaw_updates(gw);
}

void SetSourceArgb(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
}

// The picture's pixmap lives as long as the surface drawn into it (which the
// window's background pattern holds).
struct PixmapOwner {
  Display* display;
  Pixmap pixmap;
};

void FreePixmap(void* data) {
  auto* owner = static_cast<PixmapOwner*>(data);
  XFreePixmap(owner->display, owner->pixmap);
  delete owner;
}

}  // namespace

// The window as OnDraw draws a window that is not layered: its layout's
// background where the store has nothing, the store over it; then its
// visible child windows at their places.
void GtkBackend::PaintContent(GtkWin& w, cairo_t* cr, int32_t width, int32_t height) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceArgb(cr, w.surface ? SurfaceBackground(w.surface) : 0);
  cairo_paint(cr);
  PixelView v = BackingStoreIfMade(w.hwnd);
  uint32_t fill = v.empty() ? BackingStoreFill(w.hwnd) : 0;
  if (fill) v = PixelView{&fill, 1, 1, 4};
  if (!v.empty()) PaintStore(cr, v, fill != 0);
  for (Hwnd child : ChildWindows(w.hwnd)) {
    auto info = GetWindowInfo(child);
    GtkWin* c = Find(child);
    if (!info || !info->visible || !c) continue;
    cairo_save(cr);
    cairo_translate(cr, info->bounds.Left, info->bounds.Top);
    PaintContent(*c, cr, info->bounds.Width(), info->bounds.Height());
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

void GtkBackend::SetMapPicture(GtkWin& w) {
  auto info = GetWindowInfo(w.hwnd);
  // Layered windows are cut by their shapes and drawn with alpha; popups
  // (tooltips, menus) are small and drawn at once.
  if (!info || !w.topLevel || !w.window || (info->style & (style::Layered | style::Popup))) return;
  const int32_t width = info->bounds.Width(), height = info->bounds.Height();
  // A window shown for the first time (or after a resize) has its paint
  // still to come: it paints now, as after a program's UpdateWindow.
  PaintNow(w.hwnd);
  // Made ahead (WindowPaintedAhead) and still the window as it is.
  if (w.PictureStillCurrent() && w.mapPictureSize == TSize{width, height}) return;
  // Nothing drawn: no picture to show.
  if (width <= 0 || height <= 0 || (BackingStoreIfMade(w.hwnd).empty() && !BackingStoreFill(w.hwnd))) return;
  gtk_widget_realize(w.window);
  GdkWindow* gw = gtk_widget_get_window(w.window);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  DropMapPicture(w);
  Display* display = GDK_WINDOW_XDISPLAY(gw);
  GdkVisual* visual = gdk_window_get_visual(gw);
  const Pixmap pixmap = XCreatePixmap(display, GDK_WINDOW_XID(gw), width, height, gdk_visual_get_depth(visual));
  cairo_surface_t* surface =
      cairo_xlib_surface_create(display, pixmap, GDK_VISUAL_XVISUAL(visual), width, height);
  static const cairo_user_data_key_t kPixmapKey{};
  cairo_surface_set_user_data(surface, &kPixmapKey, new PixmapOwner{display, pixmap}, FreePixmap);
  cairo_t* cr = cairo_create(surface);
  PaintContent(w, cr, width, height);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_pattern_t* picture = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);  // the pattern holds it
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  cairo_pattern_t* before = gdk_window_get_background_pattern(gw);
  w.backgroundBefore = before ? cairo_pattern_reference(before) : nullptr;
  gdk_window_set_background_pattern(gw, picture);
  G_GNUC_END_IGNORE_DEPRECATIONS
  cairo_pattern_destroy(picture);  // the window holds it
  w.mapPicture = true;
  w.mapPictureCurrent = true;
  w.mapPictureSize = TSize{width, height};
}

void GtkBackend::WindowPaintedAhead(Hwnd h) {
  GtkWin* w = Find(h);
  if (w && w->topLevel && w->window && !gtk_widget_get_visible(w->window)) SetMapPicture(*w);
}

// A window shown with its picture made ahead is on the screen whole from its
// map, and its own first draw would only draw it again. The work the showing
// started (a game's first request, in the game window) goes first: the draw
// waits kFirstDrawHoldMs, or until the window is hidden or goes.
void GtkBackend::HoldFirstDraw(GtkWin& w) {
  GdkWindow* gw = w.window ? gtk_widget_get_window(w.window) : nullptr;
  if (!gw || w.firstDrawHold) return;
  gdk_window_freeze_updates(gw);
  w.firstDrawHold = g_timeout_add(
      kFirstDrawHoldMs,
      [](gpointer data) -> gboolean {
        GtkBackend* b = Active();
        if (GtkWin* win = b ? b->Find(static_cast<Hwnd>(GPOINTER_TO_UINT(data))) : nullptr) {
          win->firstDrawHold = 0;  // this source ends now
          ThawUpdates(*win);
        }
        return G_SOURCE_REMOVE;
      },
      GUINT_TO_POINTER(w.hwnd));
}

void GtkBackend::ReleaseFirstDraw(GtkWin& w) {
  if (!w.firstDrawHold) return;
  g_source_remove(w.firstDrawHold);
  w.firstDrawHold = 0;
  ThawUpdates(w);
}

void GtkBackend::DropMapPicture(GtkWin& w) {
  if (!w.mapPicture) return;
  w.mapPicture = false;
  w.mapPictureCurrent = false;
  GdkWindow* gw = w.window ? gtk_widget_get_window(w.window) : nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (gw) gdk_window_set_background_pattern(gw, w.backgroundBefore);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (w.backgroundBefore) cairo_pattern_destroy(w.backgroundBefore);
  w.backgroundBefore = nullptr;
}

}  // namespace platform::detail::gtkb
