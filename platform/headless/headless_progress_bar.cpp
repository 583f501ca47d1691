// The progress bar on the headless backend: drawn into its window's store
// like the system's bar (a framed trough, filled from the left) and recorded.
#include <cmath>
#include <map>

#include "platform/graphics.h"
#include "platform/headless/fake_progress_bar.h"
#include "platform/progress/progress_view.h"

namespace platform::fakeprogress {

namespace {

// One record per host window: each state reported through Changed, in order, and how many times
// Paint ran.
struct Record {
  std::vector<State> states;
  uint64_t paints = 0;
};

// A function-local static map keyed by host window. The views write to it, History and PaintCount
// read it, and Clear empties it for every window at once.
std::map<Hwnd, Record>& Records() {
  static std::map<Hwnd, Record> records;
  return records;
}

}  // namespace

// Returns a copy of the window's recorded states. A window that was never recorded gives an empty
// list.
std::vector<State> History(Hwnd hwnd) {
  auto it = Records().find(hwnd);
  return it == Records().end() ? std::vector<State>{} : it->second.states;
}

uint64_t PaintCount(Hwnd hwnd) {
  auto it = Records().find(hwnd);
  return it == Records().end() ? 0 : it->second.paints;
}

void Clear() { Records().clear(); }

}  // namespace platform::fakeprogress

namespace platform::detail {

namespace {

class HeadlessProgressView final : public ProgressView {
 public:
  void Attach(Hwnd host) override { host_ = host; }
  void Resize(int32_t, int32_t) override {}

  void Changed(const ProgressBar& bar) override {
    // operator[] creates the host's record on its first change, so History sees every window that
    // has changed.
    fakeprogress::Records()[host_].states.push_back({bar.Min(), bar.Max(), bar.Position()});
  }

  // The paint is counted before the size check, so a window with no area still counts. For
  // example, a width of 102 gives inner 100, and a Fraction of 0.375 gives lround(37.5) = 38
  // filled columns, starting at x 1 inside the frame. When h is 2 or less, only the trough and
  // frame are drawn.
  void Paint(const ProgressBar& bar) override {
    ++fakeprogress::Records()[host_].paints;
    auto g = gfx::Graphics::FromWindow(host_);
    const int32_t w = g->Width(), h = g->Height();
    if (w <= 0 || h <= 0) return;
    g->SetCompositingMode(gfx::CompositingMode::SourceCopy);
    g->FillRectangle(gfx::SolidBrush(fakeprogress::kTroughColor), gfx::RectI{0, 0, w, h});
    g->DrawRectangle(gfx::Pen(fakeprogress::kBorderColor), gfx::RectI{0, 0, w - 1, h - 1});
    const int32_t inner = std::max(0, w - 2);
    const auto filled = static_cast<int32_t>(std::lround(bar.Fraction() * inner));
    if (filled > 0 && h > 2)
      g->FillRectangle(gfx::SolidBrush(fakeprogress::kBarColor), gfx::RectI{1, 1, filled, h - 2});
  }

 private:
  // Stays 0 until Attach. Changes or paints before that are recorded under key 0.
  Hwnd host_ = 0;
};

}  // namespace

// Each call returns a new view with its own host.
std::unique_ptr<ProgressView> CreateHeadlessProgressView() { return std::make_unique<HeadlessProgressView>(); }

}  // namespace platform::detail
