#pragma once
// The version check: asks the game site whether a newer client exists and, if
// the user agrees, opens the download address the site names. Each check runs
// on a worker thread of its own; the threads still running when the program
// ends are stopped and joined, so none outlives the state it uses.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// This client's own version.
constexpr float ClientVersion = 1.0f;

enum class VersionCheckKind {
  StartUp,  // silent: speaks only when there is an update to offer
  Manual,   // from the menu: also says "up to date" and reports failures
};

// The version text sent: "1" at start-up, "1.00" for the manual check.
std::string VersionText(VersionCheckKind kind);
std::string VersionRequestUrl(VersionCheckKind kind, std::string_view siteBaseUrl);

// A version number in the "0.00" form, rounded half away from zero.
std::string FormatVersion(float version);
// The reply's version value as a 32-bit number; nullopt when it is not one.
std::optional<float> ParseVersionNumber(std::string_view text);

// Whether a reply's download address may be handed to the desktop's opener:
// an absolute http or https address with a host, nothing else (no option, no
// file, program or other scheme), and no spaces or control characters.
bool IsDownloadAddress(std::string_view url);

// What one check needs, all taken on the thread that starts it.
struct VersionCheckJob {
  VersionCheckKind kind = VersionCheckKind::StartUp;
  std::string siteBaseUrl;
  std::string errorCaption;  // the application title when the check started
  // Set when the program ends: the request is abandoned and nothing shown.
  const std::atomic<bool>* stop = nullptr;
};

// Runs one whole check on the calling (worker) thread: request, reply, and
// the message boxes of the outcome.
void RunVersionCheck(const VersionCheckJob& job);

// Starts a check on a worker thread named "UpdateProcess" and returns at
// once. Without a site, the build's site is asked. Call on the
// user-interface thread.
void StartVersionCheck(VersionCheckKind kind);
void StartVersionCheck(VersionCheckKind kind, std::string siteBaseUrl);

// Ends the checks still running (their requests are abandoned; a box still
// waiting to be shown is let go once the platform has shut down) and joins
// their threads. Runs by itself when the program's static state goes, after
// shutting the platform down if a check is still waiting for it; later
// checks may be started again.
void StopVersionChecks();

}  // namespace app
