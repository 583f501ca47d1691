#include "app/app_globals.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/params.h"
#include "app/site_address.h"
#include "platform/ascii.h"
#include "build_config.h"

namespace app {

namespace {

constexpr const char* kDefaultSrcId = "weiduan-unknow";
// Config.ini holds one short setting; reading more than this of a damaged or
// hostile file gains nothing.
constexpr size_t kMaxIniBytes = 1 << 20;



std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

TAppGlobals& AppGlobals() {
  static TAppGlobals globals;
  return globals;
}

// Read once: every part of the program asks the same site.
std::string SiteBaseUrl() {
  static const std::string address = SiteAddressSetting(
      "CORVANE_SITE_BASE_URL", std::getenv("CORVANE_SITE_BASE_URL"), CORVANE_SITE_BASE_URL, stderr);
  return address;
}

std::string StatsBaseUrl() {
  static const std::string address = SiteAddressSetting(
      "CORVANE_STATS_BASE_URL", std::getenv("CORVANE_STATS_BASE_URL"), CORVANE_STATS_BASE_URL, stderr);
  return address;
}

std::string SourceIdFromIni(const std::string& iniText) {
  std::string section;
  std::string value = kDefaultSrcId;
  size_t pos = 0;
  while (pos < iniText.size()) {
    size_t end = iniText.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = iniText.size();
    std::string line(ascii::Trim(std::string_view(iniText).substr(pos, end - pos)));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      auto close = line.find(']');
      section = ascii::Lower(ascii::Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos || section != "appset") continue;
    if (!ascii::EqualsNoCase(ascii::Trim(line.substr(0, eq)), "srcid")) continue;
    std::string v(ascii::Trim(line.substr(eq + 1)));
    // A value in matching quotes loses them, as INI readers do.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    value = v;
    break;  // the first occurrence wins
  }
  return CleanSourceId(value);
}

OsVersionInfo ReadOsVersion() {
  OsVersionInfo info;
  struct utsname u {};
  if (::uname(&u) == 0) {
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    info.majorVersion = major;
    info.minorVersion = minor;
    info.buildNumber = build;
    info.description = std::string(u.sysname) + " " + u.release;
  }
  info.majorVersion = std::max<uint32_t>(info.majorVersion, 6);
  return info;
}

void InitAppGlobals(const std::string& executablePath) {
  TAppGlobals& g = AppGlobals();
  g = TAppGlobals{};
  g.OSVersion = ReadOsVersion();
  g.AppDir = FolderOf(executablePath);
  const std::string iniPath = g.AppDir + "Config.ini";
  struct stat st {};
  if (::stat(iniPath.c_str(), &st) == 0) {
    // The file exists: its value, or the default when it can't be read or
    // lacks the key.
    std::string text;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(iniPath, std::ios::binary);
      if (in) {
        text.resize(kMaxIniBytes);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
      }
    }
    g.SrcID = SourceIdFromIni(text);
  }
  // Encoded: the identifier comes from a file anyone distributing the client
  // may edit, and must not add parameters or a fragment to the address.
  const std::string srcid = EncodeQueryValue(g.SrcID);
  g.IndexUrl = SiteBaseUrl() + "/qtbx/dlqn/index.php?srcid=" + srcid;
  g.LoginUrl = SiteBaseUrl() + "/qtbx/dlqn/login.php?srcid=" + srcid;
}

}  // namespace app
