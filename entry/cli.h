#pragma once
// The conventions every Linux program follows, on top of the parameter-format
// command line: --help and --version answer and end the process before any
// window or display is touched. Everything else goes on to the start modes.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class InfoRequest { None, Help, Version };

// What the arguments (program path excluded) ask for: the first "--help"
// ("-h") or "--version" wins; parameter items and unknown words are the
// client's own business.
InfoRequest InfoRequestOf(const std::vector<std::string>& args);

// "Corvane 1.00".
std::string VersionLine();

// The short usage: the parameter format, the start modes, where Config.ini
// is read from (appDir, ending in '/') and the environment variables read.
std::string UsageText(const std::string& appDir);

// Answers --help or --version on `out` and gives the exit status; nullopt when
// the command line is for the client itself.
std::optional<int> HandleInfoOptions(int argc, char** argv, std::FILE* out = stdout);

// Gives the windows the application icon (the embedded main icon at each
// size), as the taskbar and window switcher show it.
void UseApplicationIcon();

}  // namespace app
