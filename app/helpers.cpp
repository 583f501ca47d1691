#include "app/helpers.h"

#include "platform/framework.h"
#include "platform/http.h"
#include "platform/message_loop.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace app {

bool ShellOpen(const std::string& target) { return platform::ShellOpen(target); }

std::string HttpGetText(const std::string& url) { return platform::http::GetText(url); }

void DelayPumping(uint32_t totalMs, uint32_t stepMs) {
  // A zero step would never use up the total; it degrades to one plain wait.
  if (stepMs > 0) {
    while (totalMs >= stepMs) {
      platform::Sleep(stepMs);
      platform::application::ProcessMessages();
      totalMs -= stepMs;
    }
  }
  platform::Sleep(totalMs);
  platform::application::ProcessMessages();
}

std::string GetIECacheFolder() { return platform::UserCacheFolder(); }

}  // namespace app
