#pragma once
// A page that comes back by itself. When its web process ends unasked (a
// crash, a kill, the memory limit) the control shows a notice and reloads
// its page after a wait; while the page keeps ending soon after it was
// loaded, the wait doubles up to a minute, and the notice says how long.
// A process that stops answering for a few seconds is told (Hung), for the
// window to show. Refresh (F5) reloads at once either way: any top-level
// navigation that starts ends the wait.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/browser.h"
#include "platform/framework.h"

class PageRecovery {
 public:
  static constexpr uint32_t kFirstWaitMs = 1000;
  static constexpr uint32_t kLongestWaitMs = 60000;
  // A page that ends later than this after it last started loading starts
  // the waits over.
  static constexpr uint32_t kSteadyMs = 60000;
  // How long a process may not answer before the player is told.
  static constexpr uint32_t kHangNoticeMs = 5000;

  // Timers are the owner's (on only while a reload waits or a process does
  // not answer).
  PageRecovery(platform::Form& owner, platform::Browser& control);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // The wait before the n-th reload in a row (n from 1).
  static uint32_t WaitBefore(int32_t n);
  // The notice for the n-th end in a row, whose reload comes after waitMs.
  static std::string NoticeHeading(platform::ProcessGoneReason reason, int32_t n);
  static std::string NoticeText(uint32_t waitMs);
  // A tab's caption while its process does not answer.
  static std::string HungCaption(const std::string& caption);

  // The control's notifications, wired by the window that owns the control.
  void ProcessGone(platform::ProcessGoneReason reason);
  void ResponsiveChanged(bool responsive);
  // A top-level navigation of the control was not cancelled: it started.
  void NavigationStarted();

  bool ReloadPending() const { return reloadTimer_.Enabled(); }
  uint32_t PendingWaitMs() const { return ReloadPending() ? reloadTimer_.Interval() : 0; }
  // Ends in a row so far (0 before the first).
  int32_t Streak() const { return streak_; }
  bool Hung() const { return hung_; }
  // Hung() changed.
  std::function<void()> OnHungChange;

 private:
  void ReloadTimer();
  void HangTimer();
  void SetHung(bool hung);

  platform::Browser& control_;
  platform::FormTimer reloadTimer_;
  platform::FormTimer hangTimer_;
  int32_t streak_ = 0;
  uint32_t lastStartTick_ = 0;
  bool hung_ = false;
};
