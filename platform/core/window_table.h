#pragma once
// The records behind window handles. Internal to the core.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pointer.h"
#include "platform/types.h"
#include "platform/window.h"

namespace platform::detail {

struct WindowRecord {
  Hwnd hwnd = 0;
  std::string className;
  std::string title;
  Hwnd owner = 0;
  Hwnd parent = 0;
  uint32_t style = 0;
  bool visible = false;
  bool shownOnce = false;
  bool hiddenByOwner = false;   // hidden because the owner is minimised
  WindowState state = WindowState::Normal;
  TRect bounds;                 // screen (parent-client for children)
  TRect normalBounds;           // bounds to go back to from maximised
  WindowState restoreState = WindowState::Normal;  // what a minimised window comes back to
  WindowProc proc;
  bool paintPending = false;
  uint32_t colorKey = 0;
  bool useColorKey = false;
  uint8_t alpha = 255;
  bool cloaked = false;
  // Backing store: premultiplied ARGB32, width * 4 bytes per row.
  std::vector<uint32_t> store;
  int32_t storeWidth = 0;
  int32_t storeHeight = 0;
  // While no store is made: the colour the whole window was cleared to, at
  // storeWidth x storeHeight (0: none, all see-through).
  uint32_t storeFill = 0;
  // The store was let go while hidden (ReleaseBackingStore): the window
  // paints as it shows, before any backend puts it on the screen.
  bool storeReleased = false;
  // Painted while hidden (PaintAhead) and not invalidated since: showing it
  // needs no further paint.
  bool paintedAhead = false;
  bool destroying = false;
  // platform/window_state.h and platform/pointer.h.
  bool fullScreen = false;
  Cursor cursor = Cursor::Arrow;
  bool watchLeave = false;      // owes the window one wm::MouseLeave
};

// The table is read by the listener thread (FindLocalWindow), so identity
// fields are guarded by `mutex`; everything else is touched on the
// user-interface thread only.
class WindowTable {
 public:
  std::mutex mutex;

  WindowRecord* Find(Hwnd h) {
    auto it = records_.find(h);
    return it == records_.end() ? nullptr : it->second.get();
  }
  WindowRecord* Add(std::unique_ptr<WindowRecord> rec) {
    WindowRecord* raw = rec.get();
    records_[rec->hwnd] = std::move(rec);
    return raw;
  }
  void Remove(Hwnd h) { records_.erase(h); }
  bool Contains(Hwnd h) const { return records_.count(h) != 0; }
  template <typename F>
  void ForEach(F&& f) {
    for (auto& [h, rec] : records_) f(*rec);
  }
  std::vector<Hwnd> Handles() const {
    std::vector<Hwnd> out;
    for (auto& [h, rec] : records_) out.push_back(h);
    return out;
  }
  size_t Size() const { return records_.size(); }

 private:
  std::map<Hwnd, std::unique_ptr<WindowRecord>> records_;
};

}  // namespace platform::detail
