#pragma once
// One showing of a popup menu, as the backends see it: the entries measured
// and laid out once when the menu opens, the menu's place on the screen, and
// its painting. Internal to platform/.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/menu.h"
#include "platform/types.h"

namespace platform::detail {

class MenuSession {
 public:
  // Measures the entries (owner-drawn ones through OnMeasureItem) and places
  // the menu at `requested`, moved to stay on the screen.
  MenuSession(const PopupMenu& menu, TPoint requested);

  size_t Count() const { return entries_.size(); }
  MenuItem& Entry(size_t index) const { return *entries_[index]; }
  std::vector<std::string> Captions() const;
  // The point the caller asked for, and the menu's bounds on the screen.
  TPoint Requested() const { return requested_; }
  TRect ScreenBounds() const { return RectOfSize(position_.X, position_.Y, size_.Width, size_.Height); }
  TSize Size() const { return size_; }
  // The entry's box in menu coordinates.
  const TRect& EntryRect(size_t index) const { return rects_[index]; }
  // Entries that can be chosen: not separators, enabled.
  bool Selectable(int index) const;
  // The entry under a point in menu coordinates (-1: none).
  int EntryAt(TPoint p) const;
  // The next selectable entry from `from` in direction `step` (+1 or -1),
  // wrapping around; -1 when there is none.
  int NextSelectable(int from, int step) const;

  // Paints the whole menu, entry `selected` highlighted (-1: none).
  void Paint(gfx::Graphics& g, int selected) const;
  // The menu painted into a new bitmap of its size.
  std::shared_ptr<gfx::Bitmap> Picture(int selected) const;

 private:
  void PaintEntry(gfx::Graphics& g, size_t index, bool selected) const;

  bool ownerDraw_ = false;
  std::vector<MenuItem*> entries_;
  std::vector<TRect> rects_;
  TPoint requested_;
  TPoint position_;
  TSize size_;
  std::shared_ptr<gfx::Font> font_;
};

// Hooks of a backend around the menu window's life.
struct MenuWindowHooks {
  std::function<void(Hwnd)> shown;    // the menu window is on the screen
  std::function<void(Hwnd)> closing;  // it is about to go
};

// Shows the menu as one of our popup windows and runs its modal loop until it
// closes. Returns the chosen entry's index, or -1 when it was dismissed.
int RunMenuWindow(MenuSession& session, const MenuWindowHooks& hooks = {});

}  // namespace platform::detail
