#include "app/version_check.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/helpers.h"
#include "app/params.h"
#include "platform/dialogs.h"
#include "platform/framework.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace app {

namespace {

constexpr const char* kCaption = "系统提示";
constexpr const char* kErrorText = "获取版本信息出错，请稍后重试！";

class VersionReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The shortest decimal text that reads back as the same number ("1" for 1.0).
std::string ShortestText(float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool Stopping(const VersionCheckJob& job) { return job.stop && job.stop->load(); }

void ShowUpdatePrompt(const VersionCheckJob& job, float newVersion, const std::string& url) {
  const std::string text = "检测到新版本V" + FormatVersion(newVersion) + "，确定要立即启动更新吗？";
  const int answer =
      platform::MessageBox(0, text, kCaption, mb::OkCancel | mb::IconInformation);
  if (answer == idresult::Ok && !Stopping(job)) ShellOpen(url);
}

// The running checks. Joined when the program's static state goes; it is
// made after the platform's own state, so it goes first.
class Workers {
 public:
  ~Workers() {
    stop_.store(true);
    bool ended = false;
    {
      // Requests are abandoned within about a second.
      std::unique_lock lock(mutex_);
      ended = changed_.wait_for(lock, std::chrono::seconds(3), [this] {
        return std::all_of(workers_.begin(), workers_.end(),
                           [](const Worker& w) { return w.finished->load(); });
      });
    }
    // A check still waiting for the user-interface thread, which no longer
    // runs, is let go only by the platform's shut-down (a no-op when the
    // program did it already).
    if (!ended) platform::Shutdown();
    StopAll();
  }

  void Start(VersionCheckJob job) {
    std::lock_guard lock(mutex_);
    ReapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    job.stop = &stop_;
    std::thread thread([this, job = std::move(job), finished] {
      platform::SetCurrentThreadName("UpdateProcess");
      try {
        RunVersionCheck(job);
      } catch (...) {
        // Nothing a worker could still report; the check just ends.
      }
      {
        std::lock_guard lock(mutex_);
        finished->store(true);
      }
      changed_.notify_all();
    });
    workers_.push_back(Worker{std::move(thread), std::move(finished)});
  }

  void StopAll() {
    std::vector<Worker> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(workers_);
      stop_.store(true);
    }
    for (Worker& w : running) w.thread.join();
    stop_.store(false);
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // Threads of checks that ended are joined as new ones start.
  void ReapFinished() {
    std::erase_if(workers_, [](Worker& w) {
      if (!w.finished->load()) return false;
      w.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::condition_variable changed_;  // a worker finished
  std::vector<Worker> workers_;
  std::atomic<bool> stop_{false};
};

Workers& RunningChecks() {
  static Workers workers;
  return workers;
}

}  // namespace

std::string VersionText(VersionCheckKind kind) {
  // Both forms use '.' whatever the user's locale: the site reads them.
  return kind == VersionCheckKind::StartUp ? ShortestText(ClientVersion)
                                           : FormatVersion(ClientVersion);
}

std::string VersionRequestUrl(VersionCheckKind kind, std::string_view siteBaseUrl) {
  return std::string(siteBaseUrl) + "/client/qtbx/version.php?game=qtbx&version=" + VersionText(kind);
}

std::string FormatVersion(float version) {
  // Every float has a finite decimal expansion; 60 places hold all that can
  // decide the rounding at the second one.
  char buf[160];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<double>(version)),
                               std::chars_format::fixed, 60);
  const std::string exact(buf, r.ptr);
  const size_t dot = exact.find('.');
  std::string digits = exact.substr(0, dot) + exact.substr(dot + 1, 2);
  if (exact[dot + 3] >= '5') {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  if (std::signbit(version) && out != "0.00") out.insert(out.begin(), '-');
  return out;
}

std::optional<float> ParseVersionNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  float value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool IsDownloadAddress(std::string_view url) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  size_t hostAt = 0;
  if (startsWithNoCase("http://")) {
    hostAt = 7;
  } else if (startsWithNoCase("https://")) {
    hostAt = 8;
  } else {
    return false;
  }
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  const size_t hostEnd = url.find_first_of("/?#", hostAt);
  return (hostEnd == std::string_view::npos ? url.size() : hostEnd) > hostAt;
}

void RunVersionCheck(const VersionCheckJob& job) {
  const bool manual = job.kind == VersionCheckKind::Manual;
  try {
    platform::http::Limits limits;
    limits.cancel = job.stop;
    const std::string reply = platform::http::GetText(VersionRequestUrl(job.kind, job.siteBaseUrl), limits);
    if (reply.empty()) throw VersionReplyError("empty reply");
    const std::optional<float> version = ParseVersionNumber(GetParamValue(reply, "version"));
    if (!version) throw VersionReplyError("no version number in the reply");
    // The address goes to the desktop's opener: anything but a web address
    // (an option, a file, a program, another scheme) counts as none.
    std::string url = GetParamValue(reply, "url");
    if (!IsDownloadAddress(url)) url.clear();
    if (*version > ClientVersion && !url.empty()) {
      ShowUpdatePrompt(job, *version, url);
    } else if (manual && !Stopping(job)) {
      platform::MessageBox(0, "当前为最新版本：V" + FormatVersion(ClientVersion) + "，无需更新！",
                           kCaption, mb::Ok | mb::IconInformation);
    }
  } catch (const std::exception&) {
    if (manual && !Stopping(job)) platform::MessageBox(0, kErrorText, job.errorCaption, mb::Ok);
  }
}

void StartVersionCheck(VersionCheckKind kind) { StartVersionCheck(kind, SiteBaseUrl()); }

void StartVersionCheck(VersionCheckKind kind, std::string siteBaseUrl) {
  RunningChecks().Start(
      VersionCheckJob{kind, std::move(siteBaseUrl), platform::application::Title(), nullptr});
}

void StopVersionChecks() { RunningChecks().StopAll(); }

}  // namespace app
