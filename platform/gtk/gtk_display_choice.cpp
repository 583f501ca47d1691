/*
 * Picks GDK's display backend from three environment values, and holds the warning printed when
 * running on Wayland itself.
 */
#include "platform/gtk/gtk_display_choice.h"

namespace platform::detail::gtkdisplay {

namespace {
// An empty value counts as unset, the same as null.
bool Set(const char* value) { return value && *value; }
}  // namespace

Choice ChooseDisplayBackend(const char* waylandDisplay, const char* display, const char* gdkBackend) {
  if (Set(gdkBackend) || !Set(waylandDisplay)) return Choice::Default;
  // Reached only on a Wayland session with no GDK_BACKEND, so an unset DISPLAY means there is no
  // XWayland.
  return Set(display) ? Choice::X11 : Choice::WaylandOnly;
}

const char* WaylandOnlyWarning() {
  return "corvane: running on Wayland, where windows cannot place themselves: the login page, "
         "the full-screen bar and the dialogs may open away from the windows they belong to\n";
}

}  // namespace platform::detail::gtkdisplay
