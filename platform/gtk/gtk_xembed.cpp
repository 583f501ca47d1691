// Whether an XEmbed system tray runs on the display: it owns the screen's
// tray selection. Apart from gtk_tray.cpp because Xlib's macros (None,
// Status, Bool...) clash with the program's names.
#include <gdk/gdkx.h>

#include <string>

namespace platform::detail {

bool XEmbedTrayPresent() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

}  // namespace platform::detail
