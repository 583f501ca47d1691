#pragma once
// The framework's progress bar: a child window showing how far a task has
// got. A GtkProgressBar on the GTK backend; drawn by the program itself on the
// headless backend, where every change is also recorded for tests
// (platform/headless/fake_progress_bar.h). User-interface thread only.
#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace platform {

namespace detail {
class ProgressView;
}

class ProgressBar {
 public:
  // Creates the bar as a shown child window of `parent` at `bounds` (parent
  // client coordinates), range 0..100 at position 0. Null when `parent` is
  // not a window.
  static std::unique_ptr<ProgressBar> Create(Hwnd parent, const TRect& bounds);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  Hwnd Handle() const { return host_; }
  TRect Bounds() const;
  int32_t Left() const { return Bounds().Left; }
  int32_t Top() const { return Bounds().Top; }
  int32_t Width() const { return Bounds().Width(); }
  int32_t Height() const { return Bounds().Height(); }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  // The position as last set; it may lie outside the range.
  int32_t Position() const { return position_; }
  void SetMin(int32_t value);
  void SetMax(int32_t value);
  void SetPosition(int32_t value);
  // The share of the bar shown filled, 0 to 1: a position past the maximum
  // shows full, one below the minimum empty.
  double Fraction() const;

 private:
  ProgressBar();
  LResult HostProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l);
  void Changed();

  Hwnd host_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t position_ = 0;
  std::unique_ptr<detail::ProgressView> view_;
};

}  // namespace platform
