// The progress bar's own part: its window, bounds and value. How it looks is
// the view's (progress_view.h).
#include "platform/progress_bar.h"

#include <algorithm>

#include "platform/backing_store.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/progress/progress_view.h"
#include "platform/window.h"

namespace platform {

// Returns null for a parent that is not a window or when the host window cannot be made; otherwise
// the view is attached, sized and given the current values before the window is shown without
// activation.
std::unique_ptr<ProgressBar> ProgressBar::Create(Hwnd parent, const TRect& bounds) {
  if (!IsWindow(parent)) return nullptr;
  std::unique_ptr<ProgressBar> bar(new ProgressBar());
  CreateParams p;
  p.className = "TProgressBar";
  p.parent = parent;
  p.style = style::Child;
  p.bounds = bounds;
  ProgressBar* self = bar.get();
  // The raw self pointer stays valid because the destructor removes this procedure before
  // destroying the window.
  p.proc = [self](Hwnd h, uint32_t msg, WParam w, LParam l) { return self->HostProc(h, msg, w, l); };
  bar->host_ = CreateWindow(p);
  if (!bar->host_) return nullptr;
  bar->view_->Attach(bar->host_);
  bar->view_->Resize(bounds.Width(), bounds.Height());
  bar->view_->Changed(*bar);
  ShowWindow(bar->host_, ShowCmd::ShowNoActivate);
  return bar;
}

// The view is picked once, by the backend running at construction.
ProgressBar::ProgressBar()
    : view_(CurrentBackend() == BackendKind::Gtk ? detail::CreateGtkProgressView()
                                                 : detail::CreateHeadlessProgressView()) {}

ProgressBar::~ProgressBar() {
  if (host_ && IsWindow(host_)) {
    const Hwnd h = host_;
    host_ = 0;
    // The procedure is cleared first so the wm::Destroy sent while destroying does not reach a
    // half-destroyed bar.
    SetWindowProc(h, {});
    DestroyWindow(h);
  }
}

TRect ProgressBar::Bounds() const { return host_ ? GetWindowRect(host_) : TRect{}; }

// Moving the host brings wm::Size to HostProc, which resizes the view.
void ProgressBar::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (host_) MoveWindow(host_, left, top, width, height);
}

// Unchanged values return early, sparing a view update and repaint.
void ProgressBar::SetMin(int32_t value) {
  if (value == min_) return;
  min_ = value;
  Changed();
}

void ProgressBar::SetMax(int32_t value) {
  if (value == max_) return;
  max_ = value;
  Changed();
}

void ProgressBar::SetPosition(int32_t value) {
  if (value == position_) return;
  position_ = value;
  Changed();
}

double ProgressBar::Fraction() const {
  // An empty or inverted range is all or nothing: min = max = 5 with position 5 gives 1.0,
  // position 4 gives 0.0.
  if (max_ <= min_) return position_ >= max_ ? 1.0 : 0.0;
  // Doubles keep the differences from overflowing; min 0, max 200, position 50 gives 0.25, and
  // positions outside the range clamp to 0 or 1.
  const double f = (static_cast<double>(position_) - min_) / (static_cast<double>(max_) - min_);
  return std::clamp(f, 0.0, 1.0);
}

void ProgressBar::Changed() {
  // Without a window the values are only stored; Create hands them to the view itself.
  if (!host_) return;
  view_->Changed(*this);
  InvalidateWindow(host_);
}

LResult ProgressBar::HostProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case wm::Paint:
      view_->Paint(*this);
      return 0;
    case wm::Size:
      // Width and height come packed as signed low and high 16 bits.
      view_->Resize(LoWordSigned(l), HiWordSigned(l));
      InvalidateWindow(hwnd);
      return 0;
    case wm::Destroy:
      // Clears host_ when the window is destroyed from outside, such as with its parent, so later
      // calls skip the dead handle.
      if (hwnd == host_) host_ = 0;
      return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace platform
