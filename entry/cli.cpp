/*
 * Answers the informational command-line options and sets the application icon. HandleInfoOptions
 * copies the arguments after the program path and asks InfoRequestOf which request they make. It
 * then prints either UsageText, filled with the executable's directory, or VersionLine.
 * UseApplicationIcon loads the main icon at four sizes from the skin and hands the ones found to
 * the platform.
 */
#include "entry/cli.h"

#include "app/skin.h"
#include "app/version_check.h"
#include "platform/framework.h"
#include "platform/graphics.h"
#include "platform/shell.h"

namespace app {

InfoRequest InfoRequestOf(const std::vector<std::string>& args) {
  // Arguments are checked in order and matched whole, so {"--version", "-h"} gives Version and
  // "--help=x" is no request.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return InfoRequest::Help;
    if (a == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string VersionLine() { return "Corvane " + FormatVersion(ClientVersion); }

std::string UsageText(const std::string& appDir) {
  // The adjacent literals join into one; adding appDir makes the result a std::string, to which
  // the later literals append.
  return "Usage: corvane [PARAMETERS]\n"
         "       corvane --help | --version\n"
         "\n"
         "Corvane微端, the desktop client of the game: the game's web pages in windows of its own.\n"
         "\n"
         "PARAMETERS is one text of items |Key=Value| (separated by '|' or line breaks, keys\n"
         "without regard to case, the first match wins). The item Type picks the start mode:\n"
         "  (no Type)                         open the launcher\n"
         "  |Type=AutoStart|                  open the launcher unless one is open already\n"
         "  |Type=OpenKeldo|                  open the site's page in the web browser, then end\n"
         "  |Type=NewAccount|FromHandle=N|    an extra instance for one more account\n"
         "                                    (the client starts these itself)\n"
         "  |Type=ShowDeskIcon|, |Type=CreateDeskIcon|\n"
         "                                    tell the desk-icon window, then end\n"
         "\n"
         "Configuration: " + appDir + "Config.ini, section [AppSet], key SrcID.\n"
         "\n"
         "Environment:\n"
         "  CORVANE_PLATFORM   gtk or headless (default: gtk when there is a display)\n"
         "  DISPLAY, WAYLAND_DISPLAY\n"
         "                     the display; on a Wayland session the client runs through\n"
         "                     XWayland when DISPLAY is set too\n"
         "  GDK_BACKEND        when set, GDK's own choice of display backend\n"
         "  CORVANE_SOFTWARE_RENDERING=1\n"
         "                     draw pages without the graphics card (for a driver that\n"
         "                     draws the game wrongly); 0 asks for OpenGL even without\n"
         "                     a graphics device (default: OpenGL where there is one)\n"
         "  XDG_CACHE_HOME     the browser cache goes to $XDG_CACHE_HOME/corvane\n"
         "                     (default ~/.cache/corvane)\n"
         "  XDG_RUNTIME_DIR    where running instances find each other\n"
         "  CORVANE_SITE_BASE_URL, CORVANE_STATS_BASE_URL\n"
         "                     another game site or statistics service, as\n"
         "                     http(s)://host[:port] (for tests; default: the built-in one)\n";
}

std::optional<int> HandleInfoOptions(int argc, char** argv, std::FILE* out) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  switch (InfoRequestOf(args)) {
    case InfoRequest::None:
      return std::nullopt;
    case InfoRequest::Help: {
      std::string dir = platform::ExecutablePath();
      // Keeps the path through its last slash: "/opt/corvane/corvane" gives "/opt/corvane/". With
      // no slash, rfind yields npos, npos + 1 wraps to 0, and the directory is empty.
      dir = dir.substr(0, dir.rfind('/') + 1);
      std::fputs(UsageText(dir).c_str(), out);
      break;
    }
    case InfoRequest::Version:
      std::fprintf(out, "%s\n", VersionLine().c_str());
      break;
  }
  // The status is 0 only when the text reached the stream; a failed flush or an error flag set on
  // out gives 1.
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

void UseApplicationIcon() {
  std::vector<std::shared_ptr<platform::gfx::Image>> sizes;
  for (const char* name : {"mainicon_16", "mainicon_24", "mainicon_32", "mainicon_48"})
    if (auto image = LoadSkinImage(name)) sizes.push_back(std::move(image));
  platform::application::SetIcon(std::move(sizes));
}

}  // namespace app
