// The GTK backend's entry point.
#include <cstdio>
#include <cstdlib>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_display_choice.h"
#include "platform/gtk/software_rendering.h"

namespace platform::detail {

// Null when the display cannot be opened; Initialize then falls back to the
// headless backend unless GTK was asked for explicitly.
Backend* CreateGtkBackend() {
  using gtkdisplay::Choice;
  const Choice choice = gtkdisplay::ChooseDisplayBackend(
      std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("GDK_BACKEND"));
  if (choice == Choice::X11) gdk_set_allowed_backends("x11");
  if (choice == Choice::WaylandOnly) {
    std::fputs("corvane: no XWayland on this Wayland session (DISPLAY is not set)\n", stderr);
    std::fputs(gtkdisplay::WaylandOnlyWarning(), stderr);
  }
  // WebKit composites its pages with GTK's GL, so GTK gets GL unless pages
  // are drawn in software; then GDK would load the whole GL stack (Mesa,
  // LLVM) for windows that never draw with it. Only GTK's start reads the
  // variable; it is not left to the programs this one starts.
  const bool glChosen = g_getenv("GDK_GL") != nullptr || !::gtkb::SoftwareRenderingAsked();
  if (!glChosen) g_setenv("GDK_GL", "disable", TRUE);
  const bool started = gtk_init_check(nullptr, nullptr);
  if (!glChosen) g_unsetenv("GDK_GL");
  if (!started) {
    // DISPLAY named an XWayland that does not answer: Wayland is better than nothing.
    if (choice != Choice::X11) return nullptr;
    std::fputs("corvane: XWayland (DISPLAY) does not answer; trying Wayland itself\n", stderr);
    gdk_set_allowed_backends("wayland");
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    std::fputs(gtkdisplay::WaylandOnlyWarning(), stderr);
  }
  return new gtkb::GtkBackend();
}

}  // namespace platform::detail
