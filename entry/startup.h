#pragma once
// The start modes: what the command line's Type asks for before any window
// exists.
#include <cstdint>
#include <string>

#include "app/app_names.h"

namespace app {

enum class StartMode { Normal, DeskIcon, AutoStart, OpenKeldo };

// How long a start mode waits for the desk-icon window to answer.
constexpr uint32_t kStartModeSendTimeoutMs = 5000;

// The mode of a command line: its Type value (key without case), compared
// with the mode names exactly.
StartMode StartModeOf(const std::string& commandLine);

// Carries out the modes that end the process before any window: true when the
// process should end now. AutoStart ends only when another instance's main
// window is open.
bool RunStartMode(StartMode mode);

}  // namespace app
