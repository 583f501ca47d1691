#pragma once
// Which display backend GDK gets before GTK starts. On a Wayland session the
// client goes through XWayland: its windows place themselves (the login page
// over the launcher, the full-screen bar, dialogs under toolbar items), which
// Wayland does not let top-level windows do. Free of GDK types so tests can
// check it without a display.

namespace platform::detail::gtkdisplay {

enum class Choice {
  Default,      // not a Wayland session, or GDK_BACKEND says what the user wants
  X11,          // a Wayland session with XWayland: GDK's X11 backend only
  WaylandOnly,  // a Wayland session without XWayland: Wayland, with a warning
};

// From the values of WAYLAND_DISPLAY, DISPLAY and GDK_BACKEND (null = unset).
Choice ChooseDisplayBackend(const char* waylandDisplay, const char* display, const char* gdkBackend);

// The warning for running on Wayland itself (one line).
const char* WaylandOnlyWarning();

}  // namespace platform::detail::gtkdisplay
