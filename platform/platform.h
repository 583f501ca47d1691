#pragma once
// The platform layer: everything the program needs of the system, behind one
// API with two backends (GTK for the desktop, headless for tests and for runs
// without a display). Nothing above platform/ includes a system library.
#include <string>

#include "platform/backing_store.h"
#include "platform/dialogs.h"
#include "platform/framework.h"
#include "platform/input.h"
#include "platform/instances.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/pointer.h"
#include "platform/shell.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/window_state.h"

namespace platform {

enum class BackendKind { Gtk, Headless };

struct InitOptions {
  // Empty: from CORVANE_PLATFORM ("gtk" or "headless"); without it GTK when a
  // display is available, else headless.
  std::string backend;
  // Headless only: the clock moves only when the test advances it.
  bool manualClock = false;
  // Register this process as an instance (a socket other instances can reach).
  bool registerInstance = true;
  // SIGTERM/SIGINT/SIGHUP end the message loop (a clean exit) instead of
  // killing the process.
  bool handleTerminationSignals = false;
};

// Sets up the backend on the calling thread, which becomes the user-interface
// thread. Returns false when the requested backend cannot start.
bool Initialize(const InitOptions& options = {});
void Shutdown();
BackendKind CurrentBackend();
// The backend named by the environment, as Initialize would choose it.
BackendKind ChooseBackend(const std::string& requested);

}  // namespace platform
