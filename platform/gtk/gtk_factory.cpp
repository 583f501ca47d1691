// The GTK backend's entry point.
#include "platform/gtk/gtk_backend.h"

namespace platform::detail {

// Null when the display cannot be opened; Initialize then falls back to the
// headless backend unless GTK was asked for explicitly.
Backend* CreateGtkBackend() {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return new gtkb::GtkBackend();
}

}  // namespace platform::detail
