#pragma once
// The desktop shell: opening addresses and documents, and starting this program
// again with a parameter string.
#include <string>

namespace platform {

// Opens a target (address, document or program) with the desktop's handler
// (xdg-open found on PATH). The target is passed as one argument, never
// through a shell. True when the handler could be started.
bool ShellOpen(const std::string& target);
// Starts this program's executable again with `params` as its one argument.
bool StartSelf(const std::string& params);
// The full path of the running executable.
std::string ExecutablePath();
// The process command line as one text: the quoted program path, then the
// arguments separated by spaces.
std::string CommandLine();
void SetCommandLine(int argc, char** argv);

}  // namespace platform
