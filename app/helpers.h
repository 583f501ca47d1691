#pragma once
// Shell, network, timing and folder helpers shared by the windows.
#include <cstdint>
#include <string>

namespace app {

// Opens a target (address, document or program) with the desktop's handler.
// True when the handler could be started; callers may ignore it.
bool ShellOpen(const std::string& target);

// One blocking GET: redirects followed, user agent "Mozilla/5.0", the body
// decoded by the charset the server declares. Throws
// platform::http::HttpError on any network or HTTP failure. Worker threads only.
std::string HttpGetText(const std::string& url);

// Waits `totalMs` of the platform clock on the user-interface thread (the test
// clock under a test) in steps of `stepMs`, handling
// the pending window messages after each step (and once more at the end), so
// the windows stay alive meanwhile. Handlers can run re-entrantly inside it.
void DelayPumping(uint32_t totalMs, uint32_t stepMs);

// The per-user browser cache folder (trailing slash); empty when there is none.
std::string GetIECacheFolder();

}  // namespace app
