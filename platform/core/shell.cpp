// Shell opens, starting ourselves, the command line, and message boxes (which
// worker threads hand to the user-interface thread).
#include <unistd.h>

#include <climits>

#include "platform/core/core.h"
#include "platform/core/core_state.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/tooltip.h"

namespace platform {

using namespace detail;

namespace {
std::string& StoredCommandLine() {
  static std::string line;
  return line;
}
}  // namespace

bool ShellOpen(const std::string& target) {
  auto& c = Core();
  if (!c.initialised || target.empty()) return false;
  bool ok = false;
  RunOnUiThread([&] { ok = c.backend->ShellOpen(target); });
  return ok;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool StartSelf(const std::string& params) {
  auto& c = Core();
  if (!c.initialised) return false;
  bool ok = false;
  RunOnUiThread([&] { ok = c.backend->StartProcess(ExecutablePath(), {params}); });
  return ok;
}

void SetCommandLine(int argc, char** argv) {
  // The program path comes first and quoted, then the arguments as given, so
  // the parameter format sees the path as one item without "=".
  std::string line = "\"" + ExecutablePath() + "\"";
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  StoredCommandLine() = line;
}

std::string CommandLine() { return StoredCommandLine(); }

int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
  auto& c = Core();
  if (!c.initialised) return 0;
  int result = 0;
  if (!RunOnUiThread([&] {
        HideTooltips();
        result = c.backend->ShowMessageBox(owner, text, caption, flags);
      }))
    return 0;
  return result;
}

}  // namespace platform
