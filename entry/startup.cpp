#include "entry/startup.h"

#include "app/app_globals.h"
#include "app/params.h"
#include "platform/platform.h"

namespace app {

StartMode StartModeOf(const std::string& commandLine) {
  const std::string type = GetParamValue(commandLine, "Type", false);
  if (type == "ShowDeskIcon" || type == "CreateDeskIcon") return StartMode::DeskIcon;
  if (type == "AutoStart") return StartMode::AutoStart;
  if (type == "OpenKeldo") return StartMode::OpenKeldo;
  return StartMode::Normal;
}

bool RunStartMode(StartMode mode) {
  switch (mode) {
    case StartMode::DeskIcon: {
      // Tell the desk-icon window, when one is open, then end in any case.
      platform::Hwnd deskIcon = platform::FindWindow(kDeskIconWindowClass, kAppTitle);
      // With a time limit: a stuck instance must not keep this one alive.
      if (deskIcon != 0) {
        platform::SendMessageTimeout(deskIcon, kDeskIconMessage, kDeskIconMessage, 0,
                                     kStartModeSendTimeoutMs);
      }
      return true;
    }
    case StartMode::AutoStart:
      return platform::FindWindow(kMainWindowClass, kAppTitle) != 0;
    case StartMode::OpenKeldo:
      platform::ShellOpen(SiteBaseUrl() + "/client/qtbx/tn.php?k=1");
      return true;
    case StartMode::Normal:
      return false;
  }
  return false;
}

}  // namespace app
