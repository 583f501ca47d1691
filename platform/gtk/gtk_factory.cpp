// The GTK backend's entry point.
#include "platform/core/backend.h"

namespace platform::detail {

// The desktop backend is not built yet; without it a run with a display falls
// back to the headless backend (and an explicit CORVANE_PLATFORM=gtk fails).
Backend* CreateGtkBackend() { return nullptr; }

}  // namespace platform::detail
