// Shell opens, starting ourselves, the command line, and message boxes (which
// worker threads hand to the user-interface thread).
#include <unistd.h>

#include <climits>
#include <map>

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
  // ok starts false and stays so when the backend call does not run.
  RunOnUiThread([&] { ok = c.backend->ShellOpen(target); });
  return ok;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length; a failure
  // or an empty result gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool StartSelf(const std::string& params) {
  auto& c = Core();
  if (!c.initialised) return false;
  bool ok = false;
  // params reaches the new process as one argument, after this executable's path.
  RunOnUiThread([&] { ok = c.backend->StartProcess(ExecutablePath(), {params}); });
  return ok;
}

// Arguments are joined with single spaces and not quoted: for -a and "x y" the line is the quoted
// path, then " -a x y".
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
  // A failed RunOnUiThread answers 0, as an uninitialised core does.
  if (!RunOnUiThread([&] {
        HideTooltips();
        result = c.backend->ShowMessageBox(owner, text, caption, flags);
      }))
    return 0;
  return result;
}

void MessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                     std::function<void(int)> answered) {
  auto& c = Core();
  if (!c.initialised) return;
  // Registered before the backend is asked, so an answer given during that call finds its entry.
  const uint64_t id = detail::RegisterPendingBox(std::move(answered));
  c.backend->ShowMessageBoxAsync(owner, text, caption, flags, id);
}

}  // namespace platform

namespace platform::detail {

namespace {

// The queue's own message for box answers (sent to no window).
constexpr uint32_t kMessageBoxAnswer = 0xB022;

struct PendingBox {
  std::function<void(int)> answered;
  std::function<int()> answer;  // set once the box was answered
  bool settled = false;         // the answer is known; the next turn delivers it
};

std::map<uint64_t, PendingBox>& PendingBoxes() {
  static std::map<uint64_t, PendingBox> boxes;
  return boxes;
}

}  // namespace

// Ids start at 1 and only grow, so each pending box has its own key for the wParam of the answer
// message.
uint64_t RegisterPendingBox(std::function<void(int)> answered) {
  static uint64_t next = 0;
  PendingBoxes()[++next] = PendingBox{std::move(answered), nullptr, false};
  return next;
}

// An id no longer pending, for example after ForgetPendingBoxes, is ignored and nothing is posted.
void AnswerMessageBoxLater(uint64_t id, std::function<int()> answer) {
  auto it = PendingBoxes().find(id);
  if (it == PendingBoxes().end()) return;
  it->second.answer = std::move(answer);
  PostMessage(0, kMessageBoxAnswer, static_cast<WParam>(id), 0);
}

void ForgetPendingBoxes() { PendingBoxes().clear(); }

// Consumes every message of this number sent to no window, even one for an unknown or unanswered
// id. The first turn evaluates answer and reposts; the second turn delivers the result.
bool HandleMessageBoxAnswer(const Message& msg) {
  if (msg.hwnd != 0 || msg.message != kMessageBoxAnswer) return false;
  auto it = PendingBoxes().find(static_cast<uint64_t>(msg.wParam));
  if (it == PendingBoxes().end() || !it->second.answer) return true;
  if (!it->second.settled) {
    const int result = it->second.answer();
    // answer may have changed the table, so the entry is found again rather than reached through
    // the old iterator.
    it = PendingBoxes().find(static_cast<uint64_t>(msg.wParam));
    if (it == PendingBoxes().end()) return true;
    it->second.answer = [result] { return result; };
    it->second.settled = true;
    PostMessage(0, kMessageBoxAnswer, msg.wParam, 0);
    return true;
  }
  const int result = it->second.answer();
  std::function<void(int)> answered = std::move(it->second.answered);
  // Erased before the callback runs, so the callback may open another box or forget pending ones
  // without touching this entry.
  PendingBoxes().erase(it);
  if (answered) answered(result);
  return true;
}

void Backend::ShowMessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                                  uint64_t id) {
  // Shows the box synchronously, then hands the result to the same queue path, so answered runs
  // from HandleMessageBoxAnswer.
  const int result = ShowMessageBox(owner, text, caption, flags);
  AnswerMessageBoxLater(id, [result] { return result; });
}

}  // namespace platform::detail
