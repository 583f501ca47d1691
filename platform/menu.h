#pragma once
// Popup menus of the window framework: a list of entries (commands with a
// caption, or separators "-") shown at a screen point. Popup is modal: it
// returns once the menu has closed, after the chosen entry's OnClick has run;
// timers, paints and posted messages keep being handled meanwhile. An
// owner-drawn menu asks each entry for its size and has it paint itself on the
// menu's canvas; other menus are painted plainly by the platform.
// User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/types.h"

namespace platform {

// What plain entries and owner-drawn ones (the toolbar's overflow menu) share,
// so both kinds look alike in one menu.
namespace menu_look {
constexpr gfx::Argb kBack = 0xFFFFFFFF;
constexpr gfx::Argb kText = 0xFF000000;
// The entry under the pointer: a pale blue band under the unchanged text.
constexpr gfx::Argb kHighlight = 0xFFCCE8FF;
// Captions start right of the icon column.
constexpr int32_t kTextLeft = 22;
}  // namespace menu_look

class PopupMenu;

class MenuItem {
 public:
  MenuItem();
  virtual ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  // "-" makes the entry a separator line.
  std::string Caption;
  // A disabled entry is shown but cannot be chosen.
  bool Enabled = true;

  // The entry's id, unique within the process.
  uint32_t Command() const { return command_; }
  bool IsSeparator() const { return Caption == "-"; }
  // The menu that holds the entry (null before it is added).
  PopupMenu* Parent() const { return parent_; }

  std::function<void(MenuItem& Sender)> OnClick;
  // Owner-drawn menus: the platform's proposed size comes in, the entry's
  // size goes out. The canvas measures text; drawing on it shows nowhere.
  std::function<void(MenuItem& Sender, gfx::Graphics& Canvas, int32_t& Width, int32_t& Height)>
      OnMeasureItem;
  // Owner-drawn menus: paints the entry into Rect, given in the coordinates of
  // the menu's canvas, which is clipped to that box.
  std::function<void(MenuItem& Sender, gfx::Graphics& Canvas, const TRect& Rect, bool Selected)>
      OnDrawItem;

 private:
  friend class PopupMenu;
  PopupMenu* parent_ = nullptr;
  uint32_t command_;
};

class PopupMenu {
 public:
  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Entries measure and paint themselves (OnMeasureItem, OnDrawItem).
  bool OwnerDraw = false;

  // The menu owns its entries. Add returns the entry it took.
  MenuItem* Add(std::unique_ptr<MenuItem> item);
  void Clear();
  size_t Count() const { return items_.size(); }
  // Null for an index out of range.
  MenuItem* Items(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

  // Shows the menu with its top-left corner at the screen point (moved up or
  // left where it would leave the screen) and returns when it has closed: by
  // a choice, by a click elsewhere, by Escape or by another program becoming
  // active. The chosen entry's OnClick runs before Popup returns. An empty
  // menu, or a call while another menu is open, shows nothing.
  void Popup(int32_t X, int32_t Y);
  // A menu of this process is open now.
  static bool AnyShowing();

 private:
  std::vector<std::unique_ptr<MenuItem>> items_;
  // Entries removed while the menu is open live until it has closed.
  std::vector<std::unique_ptr<MenuItem>> retired_;
  bool showing_ = false;
};

}  // namespace platform
