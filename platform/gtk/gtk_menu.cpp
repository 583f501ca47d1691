// Popup menus under GTK: the menu is our own popup window (platform/menu.cpp);
// what GTK adds are the grabs. The pointer grab makes a press anywhere on the
// screen, also outside this program's windows, reach the menu and close it.
// Its owner events stay on: presses on our own windows arrive there as usual
// (the menu loop closes the menu on them) and the release of the press that
// opened the menu still reaches the element that saw the press. The keyboard
// grab gives the menu every key, as a desktop menu has them, also when no
// window of ours had the focus (the tray menu of a hidden game window); its
// owner events are off, so a key meant for the menu never reaches the page
// under it.
#include <memory>
#include <vector>

#include "platform/core/menu_session.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

namespace {

GdkWindow* MenuEventWindow(Hwnd menu) {
  GtkWidget* layout = GtkSurfaceWidget(menu);
  return layout ? gtk_layout_get_bin_window(GTK_LAYOUT(layout)) : nullptr;
}

// A keyboard grab moves X's focus to the menu for as long as it lasts, and
// GTK reports that as focus leaving our window and entering the menu. That
// is no change of the activation (the menu loop would take it for another
// window becoming active and close at once): while the grab lasts, our
// windows' focus handlers do not hear it. What comes after the release, the
// focus back where it was, is heard again.
class FocusQuiet {
 public:
  FocusQuiet() {
    const guint in = g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    const guint out = g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET);
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GObject* window = G_OBJECT(l->data);
      gpointer win = g_object_get_data(window, "corvane-win");
      if (!win) continue;  // not one of our windows (a tray icon's plug)
      g_object_ref(window);
      for (guint id : {in, out})
        g_signal_handlers_block_matched(window, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), id, 0,
                                        nullptr, nullptr, win);
      quiet_.push_back({window, win});
    }
    g_list_free(all);
  }
  ~FocusQuiet() {
    const guint in = g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    const guint out = g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET);
    for (const Quiet& q : quiet_) {
      // A window destroyed meanwhile has let go of its handlers already.
      if (g_object_get_data(q.window, "corvane-win") == q.win)
        for (guint id : {in, out})
          g_signal_handlers_unblock_matched(q.window, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), id,
                                            0, nullptr, nullptr, q.win);
      g_object_unref(q.window);
    }
  }
  FocusQuiet(const FocusQuiet&) = delete;
  FocusQuiet& operator=(const FocusQuiet&) = delete;

 private:
  struct Quiet {
    GObject* window;
    gpointer win;
  };
  std::vector<Quiet> quiet_;
};

}  // namespace

int GtkBackend::TrackPopupMenu(MenuSession& session) {
  GdkSeat* grabbed = nullptr;
  std::unique_ptr<FocusQuiet> quiet;
  MenuWindowHooks hooks;
  hooks.shown = [&](Hwnd menu) {
    GdkWindow* target = MenuEventWindow(menu);
    if (!target) return;
    // The popup is mapped by now on the client side; let the server catch up
    // so that it is viewable when the grab asks.
    gdk_display_sync(gdk_window_get_display(target));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
    // Without a grab the menu still closes on presses in our windows, on
    // Escape (when a window of ours has the keys) and when the program loses
    // the activation.
    if (gdk_seat_grab(seat, target, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                      nullptr) != GDK_GRAB_SUCCESS)
      return;
    grabbed = seat;
    quiet = std::make_unique<FocusQuiet>();
    // Another program holding the keyboard (a key binding in progress) leaves
    // the menu with the pointer only.
    if (gdk_seat_grab(seat, target, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) !=
        GDK_GRAB_SUCCESS) {
      g_warning("corvane: the menu could not take the keyboard");
      quiet.reset();
    }
  };
  hooks.closing = [&](Hwnd) {
    if (grabbed) gdk_seat_ungrab(grabbed);
    grabbed = nullptr;
    // The focus coming back from the menu is heard again; it comes back where
    // it was, so the program's activation stays as it is.
    quiet.reset();
  };
  return RunMenuWindow(session, hooks);
}

}  // namespace platform::detail::gtkb
