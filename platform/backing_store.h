#pragma once
// Every window keeps a retained 32-bit backing store of its client size. The
// graphics layer draws into it; the backend presents the parts that changed.
// Pixels are premultiplied ARGB in native byte order (Cairo's ARGB32 layout).
#include <cstdint>

#include "platform/types.h"

namespace platform {

struct PixelView {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;   // bytes per row
  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// The window's backing store; valid until the window is resized or destroyed.
PixelView GetBackingStore(Hwnd hwnd);
// Tells the backend that `rect` (client coordinates) of the backing store
// changed and should reach the screen.
void PresentRect(Hwnd hwnd, const TRect& rect);
// Marks the window's content as invalid: a wm::Paint follows.
void InvalidateWindow(Hwnd hwnd);
// Whether a wm::Paint is due for the window.
bool IsPaintPending(Hwnd hwnd);
// Lets the store of a hidden window go: a window out of sight for a long
// while need not keep its picture in memory. It gets a wm::Paint before it
// shows again and must then paint all of its client area. A visible window
// keeps its store.
void ReleaseBackingStore(Hwnd hwnd);
// A hidden top-level window that is soon to be shown paints now (with the
// children that show with it), and the backend readies its first frame, so
// that showing it later costs little more than putting it on the screen. What
// it painted stands until it is invalidated or resized.
void PaintAhead(Hwnd hwnd);

}  // namespace platform
