// Cloaked windows: mapped and drawn as usual, nothing of them on the screen.
//
// The server's bounding shape does the hiding: an empty one shows no pixel
// and, the input region lying within it, takes no pointer. It is set on the X
// window beside GDK, which knows nothing of it and so keeps drawing the whole
// window (a shape of GDK's own would clip its drawing as well), and web pages
// in it render as in any shown window. The window appears in the first draw
// of all of it after the cloak goes: its real shape is set on the server in
// that draw, before the drawn frame is copied there, so its first picture is
// a whole one (no frame of unkeyed colour, no empty page).
#include "platform/core/core.h"
#include "platform/gtk/gtk_backend.h"

#include <vector>

// Last: Xlib's macros would clash with names above.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace platform::detail::gtkb {

namespace {

// `region` null: the window unshaped.
void SetServerShape(GdkWindow* gw, const cairo_region_t* region) {
  Display* display = GDK_WINDOW_XDISPLAY(gw);
  const Window xid = GDK_WINDOW_XID(gw);
  if (!region) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int count = cairo_region_num_rectangles(region);
  std::vector<XRectangle> rects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rects[static_cast<size_t>(i)] = {static_cast<short>(r.x), static_cast<short>(r.y),
                                     static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)};
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet, YXBanded);
}

GdkWindow* X11WindowOf(GtkWin& w) {
  if (!w.window || !gtk_widget_get_realized(w.window)) return nullptr;
  GdkWindow* gw = gtk_widget_get_window(w.window);
  return gw && GDK_IS_X11_WINDOW(gw) ? gw : nullptr;
}

}  // namespace

void GtkBackend::WindowCloakChanged(Hwnd h) {
  GtkWin* w = Find(h);
  auto info = GetWindowInfo(h);
  if (!w || !info || !w->topLevel || !w->window) return;
  if (info->cloaked) {
    w->revealPending = false;
    ApplyCloak(*w);
    return;
  }
  w->revealPending = true;
  gtk_widget_queue_draw(w->window);
}

void GtkBackend::ApplyCloak(GtkWin& w) {
  GdkWindow* gw = X11WindowOf(w);
  if (!gw) return;  // at its realize
  // GDK's shape goes (it would clip the drawing); the real one comes back
  // at the reveal.
  gtk_widget_shape_combine_region(w.window, nullptr);
  if (w.lastShape) cairo_region_destroy(w.lastShape);
  w.lastShape = nullptr;
  w.shapeDirty = true;
  cairo_region_t* nothing = cairo_region_create();
  SetServerShape(gw, nothing);
  cairo_region_destroy(nothing);
}

void GtkBackend::RevealInDraw(GtkWin& w, cairo_t* cr) {
  auto info = GetWindowInfo(w.hwnd);
  GdkWindow* gw = X11WindowOf(w);
  if (!info || !gw) return;
  // Only a draw of the whole window leaves nothing stale on the screen.
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (x1 > 0 || y1 > 0 || x2 < info->bounds.Width() || y2 < info->bounds.Height()) {
    gtk_widget_queue_draw(w.window);
    return;
  }
  w.revealPending = false;
  cairo_region_t* region = (info->style & style::Layered) && !w.rgba ? ShapeRegion(w, *info) : nullptr;
  const cairo_rectangle_int_t whole{0, 0, info->bounds.Width(), info->bounds.Height()};
  if (region && cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN) {
    cairo_region_destroy(region);
    region = nullptr;
  }
  // What the new shape uncovers keeps what the screen showed there (the
  // launcher beneath) rather than the window's background colour, until
  // this frame reaches the server right after.
  XSetWindowBackgroundPixmap(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), None);
  SetServerShape(gw, region);
  if (region) cairo_region_destroy(region);
  // GDK learns the shape (and an RGBA window its input shape) once this
  // frame is done; the server has it already.
  w.shapeDirty = true;
  ScheduleShapeUpdate();
}

}  // namespace platform::detail::gtkb
