/*
 * Brings a control's page back after its web process ends unasked, and flags a process that stops
 * answering. ProcessGone shows a notice and arms a one-shot reload timer whose wait doubles with
 * each end in a row. NavigationStarted cancels that wait and records when loading began, which
 * later decides whether the next end continues the streak. ResponsiveChanged arms a separate hang
 * timer; when it fires, Hung turns true and OnHungChange runs. The streak, the hung flag and both
 * timers are the only state shared across these calls.
 */
#include "browser/page_recovery.h"

#include "platform/platform.h"

// Both timers are created off. The reload timer's interval is replaced on every ProcessGone, so
// kFirstWaitMs here is only its starting value.
PageRecovery::PageRecovery(platform::Form& owner, platform::Browser& control)
    : control_(control), reloadTimer_(owner, kFirstWaitMs, false), hangTimer_(owner, kHangNoticeMs, false) {
  reloadTimer_.OnTimer = [this] { ReloadTimer(); };
  hangTimer_.OnTimer = [this] { HangTimer(); };
}

// Doubles from kFirstWaitMs once per earlier end and is capped at kLongestWaitMs. For example, n=1
// gives 1000, n=3 gives 4000, and n=7 reaches 64000 inside the loop, so 60000 is returned; n of 0
// or below gives 1000.
uint32_t PageRecovery::WaitBefore(int32_t n) {
  uint32_t wait = kFirstWaitMs;
  for (int32_t i = 1; i < n && wait < kLongestWaitMs; ++i) wait *= 2;
  return wait < kLongestWaitMs ? wait : kLongestWaitMs;
}

std::string PageRecovery::NoticeHeading(platform::ProcessGoneReason reason, int32_t n) {
  std::string heading = reason == platform::ProcessGoneReason::OutOfMemory ? "页面占用内存过多，已被关闭"
                                                                           : "页面已停止运行";
  if (n > 1) heading += "（连续第 " + std::to_string(n) + " 次）";
  return heading;
}

// Seconds are rounded up, so a wait of 1500 ms reads as 2 and 1000 ms reads as 1.
std::string PageRecovery::NoticeText(uint32_t waitMs) {
  return std::to_string((waitMs + 999) / 1000) + " 秒后自动重新载入，按 F5 立即刷新。";
}

std::string PageRecovery::HungCaption(const std::string& caption) { return "（无响应）" + caption; }

void PageRecovery::ProcessGone(platform::ProcessGoneReason reason) {
  hangTimer_.SetEnabled(false);
  SetHung(false);
  // Ended by the program itself (a closed view's process): nothing to bring back.
  if (reason == platform::ProcessGoneReason::Terminated) return;
  const uint32_t now = platform::GetTickCount();
  // The streak grows only while the process ends less than kSteadyMs after the last navigation
  // start. Unsigned subtraction keeps this right across a tick wrap. For example, streak 2 with an
  // end 20 s after loading began gives 3, so the wait is 4000.
  streak_ = streak_ > 0 && now - lastStartTick_ < kSteadyMs ? streak_ + 1 : 1;
  const uint32_t wait = WaitBefore(streak_);
  control_.ShowNotice(NoticeHeading(reason, streak_), NoticeText(wait));
  // Turning the timer off before setting the interval makes the new wait count from this end, not
  // from an earlier one that is still pending.
  reloadTimer_.SetEnabled(false);  // a new wait, counted from now
  reloadTimer_.SetInterval(wait);
  reloadTimer_.SetEnabled(true);
}

void PageRecovery::ResponsiveChanged(bool responsive) {
  if (responsive) {
    hangTimer_.SetEnabled(false);
    SetHung(false);
  } else if (!hung_ && !ReloadPending()) {
    hangTimer_.SetEnabled(true);
  }
}

void PageRecovery::NavigationStarted() {
  // Any top-level start, including F5 or the reload itself, drops a pending reload.
  reloadTimer_.SetEnabled(false);
  lastStartTick_ = platform::GetTickCount();
}

void PageRecovery::ReloadTimer() {
  // Turned off first, so the reload happens exactly once per end.
  reloadTimer_.SetEnabled(false);
  control_.Refresh();
}

void PageRecovery::HangTimer() {
  hangTimer_.SetEnabled(false);
  SetHung(true);
}

void PageRecovery::SetHung(bool hung) {
  if (hung == hung_) return;
  hung_ = hung;
  if (OnHungChange) {
    // The handler is copied before it runs, so it may reassign OnHungChange without destroying the
    // function that is executing.
    auto handler = OnHungChange;
    handler();
  }
}
