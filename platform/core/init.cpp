// Choosing and starting a backend.
#include <cstdlib>

#include "platform/core/backend.h"
#include "platform/core/core.h"
#include "platform/core/core_state.h"

namespace platform::detail {
// Each backend folder provides its factory; null when it cannot start.
Backend* CreateHeadlessBackend(bool manualClock);
Backend* CreateGtkBackend();
}  // namespace platform::detail

namespace platform {

using namespace detail;

// An explicit request wins, then the CORVANE_PLATFORM variable. Only "headless" and "gtk" pick
// directly; any other name, or none, falls through to the display check, where a non-empty DISPLAY
// or WAYLAND_DISPLAY chooses Gtk.
BackendKind ChooseBackend(const std::string& requested) {
  std::string name = requested;
  if (name.empty()) {
    const char* env = std::getenv("CORVANE_PLATFORM");
    name = env ? env : "";
  }
  if (name == "headless") return BackendKind::Headless;
  if (name == "gtk") return BackendKind::Gtk;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool haveDisplay = (display && *display) || (wayland && *wayland);
  return haveDisplay ? BackendKind::Gtk : BackendKind::Headless;
}

bool Initialize(const InitOptions& options) {
  // A second call keeps the running backend and reports success.
  if (Core().initialised) return true;
  Backend* backend = nullptr;
  const char* env = std::getenv("CORVANE_PLATFORM");
  // ChooseBackend's answer cannot tell whether Gtk was asked for or guessed from the display, so
  // that is worked out here: only a guess may fall back to headless.
  const bool explicitChoice = !options.backend.empty() || (env && *env);
  if (ChooseBackend(options.backend) == BackendKind::Gtk) {
    backend = CreateGtkBackend();
    // A display that was only guessed at and can't be opened: run headless.
    if (!backend && !explicitChoice) backend = CreateHeadlessBackend(options.manualClock);
  } else {
    backend = CreateHeadlessBackend(options.manualClock);
  }
  // With no backend the core stays uninitialised and the caller gets false.
  if (!backend) return false;
  InitCore(backend, options.registerInstance);
  if (options.handleTerminationSignals) InstallTerminationHandler();
  return true;
}

void Shutdown() { ShutdownCore(); }

BackendKind CurrentBackend() {
  // Before initialisation there is no backend to ask, so the answer is Headless.
  return Core().initialised ? Core().backend->Kind() : BackendKind::Headless;
}

}  // namespace platform
