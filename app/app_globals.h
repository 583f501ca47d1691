#pragma once
// The process-wide state, filled once before any window exists and read by
// the windows.
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace app {

// The system's version, as much of it as the windows look at.
struct OsVersionInfo {
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  std::string description;
};

struct TAppGlobals {
  OsVersionInfo OSVersion;
  bool IsFullScreen = false;
  TRect CaptionMargins{1, 1, 1, 100};
  int32_t FromHandleValue = -1;
  std::string AppDir;     // the executable's folder, ending in '/'
  std::string SrcID;
  std::string IndexUrl;
  std::string LoginUrl;
};

// The one instance.
TAppGlobals& AppGlobals();

// The game site's and the statistics service's scheme and host: the build
// settings, unless CORVANE_SITE_BASE_URL / CORVANE_STATS_BASE_URL name
// another valid address (app/site_address.h); an invalid value is reported on
// stderr once and the build setting kept.
std::string SiteBaseUrl();
std::string StatsBaseUrl();

// Fills AppGlobals from the executable's path: the OS version, the defaults,
// AppDir, SrcID from AppDir + "Config.ini" (when the file exists) and the
// login addresses.
void InitAppGlobals(const std::string& executablePath);

// The SrcID setting of a Config.ini text: the AppSet/SrcID value (sections and
// keys compared without case), "weiduan-unknow" when the key is missing,
// passed through CleanSourceId.
std::string SourceIdFromIni(const std::string& iniText);

// What the system reports, with the major number never below 6: everything
// this program runs on has what the windows check the version for.
OsVersionInfo ReadOsVersion();

}  // namespace app
