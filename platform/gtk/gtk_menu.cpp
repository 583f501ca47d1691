// Popup menus under GTK: the menu is our own popup window (platform/menu.cpp);
// what GTK adds is the pointer grab, so that a press anywhere on the screen,
// also outside this program's windows, reaches the menu and closes it.
// Owner events stay on: presses on our own windows arrive there as usual (the
// menu loop closes the menu on them) and the release of the press that opened
// the menu still reaches the element that saw the press.
#include "platform/core/menu_session.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

namespace {

GdkWindow* MenuEventWindow(Hwnd menu) {
  GtkWidget* layout = GtkSurfaceWidget(menu);
  return layout ? gtk_layout_get_bin_window(GTK_LAYOUT(layout)) : nullptr;
}

}  // namespace

int GtkBackend::TrackPopupMenu(MenuSession& session) {
  GdkSeat* grabbed = nullptr;
  MenuWindowHooks hooks;
  hooks.shown = [&](Hwnd menu) {
    GdkWindow* target = MenuEventWindow(menu);
    if (!target) return;
    // The popup is mapped by now on the client side; let the server catch up
    // so that it is viewable when the grab asks.
    gdk_display_sync(gdk_window_get_display(target));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    // Without the grab the menu still closes on presses in our windows, on
    // Escape and when the program loses the activation.
    if (gdk_seat_grab(seat, target, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                      nullptr) == GDK_GRAB_SUCCESS)
      grabbed = seat;
  };
  hooks.closing = [&](Hwnd) {
    if (grabbed) gdk_seat_ungrab(grabbed);
    grabbed = nullptr;
  };
  return RunMenuWindow(session, hooks);
}

}  // namespace platform::detail::gtkb
