#pragma once
// One thing made ahead of need and kept for whoever asks next: the GTK
// engine's warm game view (a view of a session of its own whose web process
// is already running, so a game opens by navigating it). The engine says how
// one is made, given back, and when quiet work may run; this keeps the rules:
// one at a time, each handed out once, one that died is given back and
// replaced after a pause that grows while they keep dying, and none is made
// or kept once the program quits. No GTK here, so the rules are tested on
// their own.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace platform::detail {

class WarmSpare {
 public:
  using Id = uint64_t;  // 0: none

  struct Hooks {
    // Makes one; 0 when it cannot be made.
    std::function<Id()> make;
    // Gives back one that nobody took.
    std::function<void(Id)> release;
    // Runs `work` once, not before `delayMs` and only when nothing more
    // urgent is waiting.
    std::function<void(std::function<void()> work, uint32_t delayMs)> later;
  };

  // After a death the next one waits this long, twice as long after each
  // further death in a row, up to kLongestReplaceMs.
  static constexpr uint32_t kReplaceMs = 1000;
  static constexpr uint32_t kLongestReplaceMs = 60000;

  explicit WarmSpare(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Asks for one to be ready after `delayMs` of quiet: nothing when one is
  // ready or already on its way, or once closed.
  void Want(uint32_t delayMs) {
    if (closed_ || ready_ || coming_) return;
    coming_ = true;
    hooks_.later([this] { Make(); }, delayMs);
  }

  // The ready one, now the caller's to keep; 0 when none is ready. The next
  // one is made only when asked for again.
  Id Take() {
    if (ready_) deaths_ = 0;
    return std::exchange(ready_, Id{0});
  }

  // One that was made here has lost its process: when it is the ready one,
  // it is given back and another made after a pause.
  void Died(Id id) {
    if (closed_ || id == 0 || id != ready_) return;
    ready_ = 0;
    hooks_.release(id);
    const int doublings = std::min(deaths_++, 6);
    Want(std::min<uint32_t>(kReplaceMs << doublings, kLongestReplaceMs));
  }

  // The program quits: the ready one is given back, none is made again.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (ready_) hooks_.release(std::exchange(ready_, Id{0}));
  }

  Id Ready() const { return ready_; }
  bool Coming() const { return coming_; }
  bool Closed() const { return closed_; }

 private:
  void Make() {
    coming_ = false;
    if (closed_ || ready_) return;
    ready_ = hooks_.make();
  }

  Hooks hooks_;
  Id ready_ = 0;
  bool coming_ = false;
  bool closed_ = false;
  int deaths_ = 0;
};

}  // namespace platform::detail
