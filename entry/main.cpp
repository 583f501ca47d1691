// Process entry: the start mode, then the windows and the message loop.
#include <cstdio>
#include <exception>

#include "app/app_globals.h"
#include "app/skin.h"
#include "entry/cli.h"
#include "entry/startup.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmDeleteCache.h"
#include "forms/FrmFullScreen.h"
#include "forms/FrmLogin.h"
#include "forms/FrmMain.h"
#include "platform/platform.h"
#include "platform/startup_trace.h"

namespace {

void DropError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane: dropped error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "corvane: dropped error\n");
  }
}

// Creates the windows, runs the message loop until the launcher closes, and
// destroys the windows before the platform goes.
int RunWindows() {
  // The six windows, in this order: the launcher reads the extra-instance
  // parameters (and may change the login address) before the login window
  // loads it; the dialogs belong to the game window.
  TFFrmMain frmMain;
  if (!frmMain.Create()) {
    std::fprintf(stderr, "corvane: cannot create the main window\n");
    return 1;
  }
  platform::application::SetMainForm(&frmMain);
  // The picture is our own drawing: it goes on the screen before the windows
  // it owns are built (the window manager then keeps them in front of it),
  // and web pages start only once it is there.
  frmMain.Show();
  platform::WaitUntilOnScreen(frmMain.Handle(), 250);
  platform::TraceStartup("launcher on screen");
  TFFrmLogin frmLogin(frmMain);
  frmLogin.Create();
  frmMain.SetLoginWindow(&frmLogin);
  TFFrmBrowser frmBrowser;
  if (!frmBrowser.Create()) {
    std::fprintf(stderr, "corvane: cannot create the game window\n");
    return 1;
  }
  frmLogin.UseGameWindow(frmBrowser);
  // From here on an error escaping a handler must not put a dialog in front
  // of the game: it is dropped, and only noted on stderr.
  platform::application::SetOnException(DropError);
  TFFrmFullScreen frmFullScreen;
  frmFullScreen.Create(frmMain.Handle(), &frmBrowser);
  TFFrmAddAccount frmAddAccount;
  frmAddAccount.Create(frmBrowser.Handle());
  TFFrmDeleteCache frmDeleteCache;
  frmDeleteCache.Create(frmBrowser.Handle());
  frmBrowser.LauncherWindow = &frmMain;
  frmBrowser.LoginWindow = &frmLogin;
  frmBrowser.AddAccountDialog = &frmAddAccount;
  frmBrowser.DeleteCacheDialog = &frmDeleteCache;

  platform::TraceStartup("windows created");
  const int code = platform::application::Run();
  frmMain.SetLoginWindow(nullptr);  // the login window goes first
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TraceStartup("main");
  if (const auto exitCode = app::HandleInfoOptions(argc, argv)) return *exitCode;
  app::PrefetchSkinImage("bg");  // the launcher's picture, decoded meanwhile
  app::UseApplicationIcon();
  platform::SetCommandLine(argc, argv);
  platform::InitOptions options;
  options.handleTerminationSignals = true;
  if (!platform::Initialize(options)) {
    std::fprintf(stderr, "corvane: the display cannot be used (CORVANE_PLATFORM=%s)\n",
                 platform::ChooseBackend("") == platform::BackendKind::Gtk ? "gtk" : "headless");
    return 1;
  }
  platform::TraceStartup("display open");
  app::InitAppGlobals(platform::ExecutablePath());
  if (app::RunStartMode(app::StartModeOf(platform::CommandLine()))) {
    platform::Shutdown();
    return 0;
  }
  platform::application::SetTitle(app::kAppTitle);
  app::SharedSkin();  // the shared skin objects exist before any window

  const int code = RunWindows();
  platform::Shutdown();
  return code;
}
