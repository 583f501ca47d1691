#pragma once
// The seam between the progress bar (its window and value) and what shows it:
// a GTK widget, or the program's own drawing on the headless backend.
// Internal to platform/.
#include <cstdint>
#include <memory>

#include "platform/progress_bar.h"

namespace platform::detail {

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // The bar's window exists; the view goes into it.
  virtual void Attach(Hwnd host) = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  // The range or the position changed.
  virtual void Changed(const ProgressBar& bar) = 0;
  // The bar's window is asked to paint (views that draw into its store).
  virtual void Paint(const ProgressBar& bar) {}
};

// Each backend folder provides its own.
std::unique_ptr<ProgressView> CreateGtkProgressView();
std::unique_ptr<ProgressView> CreateHeadlessProgressView();

}  // namespace platform::detail
