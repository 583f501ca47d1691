#pragma once
// The toolbar: a horizontal strip of skinned tool items (icon, caption,
// drop-down part) painted on a graphics surface element. Items that do not
// fit are hidden and reached through the rebar button, which opens a menu of
// them. The toolbar is not an element of the container: the surface it is
// attached to hands it every mouse message. Events come in four families by
// zone: the background (OnBack...), the rebar button (OnRebar...), an item
// (OnItem...) and an item's drop-down part (OnDropDown...).
//
// Boxes of items are x, y, width, height in surface coordinates and include
// both edges when hit-tested. Painting lives in stdUIToolbarPaint.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework.h"
#include "platform/menu.h"
#include "ui/stdUIGraphics.h"
#include "ui/surface_owner.h"
#include "ui/stdUItooltip.h"
#include "ui/stdUItype.h"

class TstdUIToolbar;

// Item flags.
namespace tbflag {
constexpr uint8_t Box = 1;       // has ItemRect: hit-tested, gets a background
constexpr uint8_t Icon = 2;      // has a 16 x 16 icon
constexpr uint8_t Caption = 4;   // has a caption
constexpr uint8_t DropDown = 8;  // has a drop-down part at its right end
}  // namespace tbflag

// One item, copied in and out of the toolbar's list.
struct TstdToolBarItem {
  std::string Caption;
  std::string Name;
  std::string Hint;
  platform::gfx::RectI ItemRect;
  platform::gfx::RectI IconRect;
  platform::gfx::RectF TextRect;
  platform::gfx::RectI DropDownRect;
  uint8_t Down = 0;  // nonzero: drawn pressed whatever its State
  bool Visible = true;
  uint8_t Flags = 0;
  ImagePtr Icon;
  uint8_t State = 0;  // 0 normal, 1 hover, 2 pressed
};

// An entry of the rebar menu: the framework's menu entry plus the item it
// stands for.
class TstdMenuItem : public platform::MenuItem {
 public:
  ImagePtr Icon;
  std::string MenuKind;
  int32_t ItemIndex = 0;
};

using TOnBackMouseMove = std::function<void(TstdUIToolbar* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnRebarMouseMove = TOnBackMouseMove;
using TOnBackMouseDown = std::function<void(TstdUIToolbar* Sender, TMouseButton Button, TShiftState Shift,
                                            int32_t X, int32_t Y)>;
using TOnBackMouseUp = TOnBackMouseDown;
using TOnRebarMouseDown = TOnBackMouseDown;
using TOnRebarMouseUp = TOnBackMouseDown;
using TOnBackClick = std::function<void(TstdUIToolbar* Sender)>;
using TOnBackDblClick = TOnBackClick;
using TOnRebarClick = TOnBackClick;
using TOnRebarDblClick = TOnBackClick;
using TOnRebarMenuClick = std::function<void(TstdUIToolbar* Sender, int32_t ItemIndex)>;
using TOnItemClick = TOnRebarMenuClick;
using TOnItemDblClick = TOnRebarMenuClick;
using TOnDropDownClick = TOnRebarMenuClick;
using TOnDropDownDblClick = TOnRebarMenuClick;
using TOnItemMouseMove =
    std::function<void(TstdUIToolbar* Sender, int32_t ItemIndex, TShiftState Shift, int32_t X, int32_t Y)>;
using TOnDropDownMouseMove = TOnItemMouseMove;
using TOnItemMouseDown = std::function<void(TstdUIToolbar* Sender, int32_t ItemIndex, TMouseButton Button,
                                            TShiftState Shift, int32_t X, int32_t Y)>;
using TOnItemMouseUp = TOnItemMouseDown;
using TOnDropDownMouseDown = TOnItemMouseDown;
using TOnDropDownMouseUp = TOnItemMouseDown;

class TstdUIToolbar final : public TstdUIBase, public SurfaceOwner {
 public:
  // HotIndex for the background and for the rebar button.
  static constexpr int32_t kBackground = -1;
  static constexpr int32_t kRebar = -2;

  // The owner form owns the hint timer.
  explicit TstdUIToolbar(platform::Form& AOwner);
  ~TstdUIToolbar() override;

  // Element slots: plain field access. GetKind stays 0: the container never
  // sees a toolbar.
  int32_t GetTop() const override { return Params_.Top; }
  void SetTop(int32_t v) override { Params_.Top = v; }
  int32_t GetLeft() const override { return Params_.Left; }
  void SetLeft(int32_t v) override { Params_.Left = v; }
  int32_t GetWidth() const override { return Params_.Width; }
  void SetWidth(int32_t v) override { Params_.Width = v; }
  int32_t GetHeight() const override { return Params_.height; }
  void SetHeight(int32_t v) override { Params_.height = v; }
  bool GetVisible() const override { return Params_.Visible; }
  void SetVisible(bool v) override { Params_.Visible = v; }
  std::string GetName() const override { return Params_.Name; }
  void SetName(const std::string& name) override { Params_.Name = name; }

  const TstdUIToolbarParams& GetParams() const { return Params_; }
  void SetParams(const TstdUIToolbarParams& params) { Params_ = params; }

  // Takes the surface's size and its events. Nothing for null.
  void AttachSurface(TstdUIGraphics* surface);
  void SetItemImage(ImagePtr image) { Params_.ItemImage = std::move(image); }
  void SetDropDownImage(ImagePtr image) { Params_.DropDownImage = std::move(image); }
  void SetArrowImage(ImagePtr image) { Params_.ArrowImage = std::move(image); }
  void SetItemGridRect(const TRect& rect) { Params_.ItemGridRect = rect; }
  void SetItemSpacing(int32_t v) { Params_.ItemSpacing = v; }
  int32_t GetItemSpacing() const { return Params_.ItemSpacing; }
  // Stored only; applied at the next AttachSurface or surface reset.
  void SetTextRenderingHint(int32_t v) { Params_.TextRenderingHint = v; }
  int32_t GetTextRenderingHint() const { return Params_.TextRenderingHint; }
  int32_t FirstHiddenIndex() const { return Params_.FirstHiddenIndex; }
  int32_t ContentWidth() const { return Params_.ContentWidth; }

  // Appends a visible item with zero boxes; lays out and paints nothing.
  int32_t AddItem(const std::string& Caption, uint8_t Flags, ImagePtr Image, const std::string& Name,
                  const std::string& Hint);
  int32_t ItemCount() const { return static_cast<int32_t>(Items_.size()); }
  bool ValidIndex(int32_t index) const { return index >= 0 && index < ItemCount(); }
  // A copy of the item; an empty record for a bad index.
  TstdToolBarItem GetItem(int32_t index) const;
  // Writes the record back; ignored for a bad index.
  void SetItem(int32_t index, const TstdToolBarItem& item);
  const TstdToolBarItem& RebarItem() const { return RebarItem_; }

  // Leaves Name untouched (and answers false) for a bad index.
  bool GetItemName(int32_t index, std::string& Name) const;
  // The item's box in window-client coordinates; (0, 0, 0, 0) for a bad index.
  TRect GetItemRect(int32_t index) const;
  // The same on the screen.
  TRect GetItemScreenRect(int32_t index) const;
  void SetItemIcon(int32_t index, ImagePtr image);
  void SetItemDown(int32_t index, uint8_t value);
  // kRebar: the rebar button's state and a repaint of it; a valid index: the
  // item's state and a repaint of it; anything else: nothing.
  void SetItemState(int32_t index, uint8_t state);

  // Places the visible items from left to right; the first one that does not
  // fit becomes FirstHiddenIndex and makes room for the rebar button. Nothing
  // without the item and drop-down images or without a surface.
  void Layout();
  // The item under a surface point (kBackground for none, kRebar for the
  // rebar button, which wins); onDropDown tells whether it is the item's
  // drop-down part (left alone when no item is hit).
  int32_t HitTest(int32_t X, int32_t Y, bool& onDropDown) const;

  // Painting (stdUIToolbarPaint.cpp).
  void Rebuild();
  void ClearSurface();
  void DrawItems();
  void DrawItem(int32_t index);
  void RedrawItem(int32_t index);
  void DrawRebar();
  void RedrawRebar();
  TRect GetRebarScreenRect() const;

  // The rebar menu (stdUIToolbarPaint.cpp).
  void ShowRebarMenu();
  void RebarMenuItemClick(platform::MenuItem& entry);
  void MeasureMenuItem(platform::MenuItem& entry, platform::gfx::Graphics& canvas, int32_t& width,
                       int32_t& height);
  void DrawMenuItem(platform::MenuItem& entry, platform::gfx::Graphics& canvas, const TRect& rect,
                    bool selected);
  platform::PopupMenu& RebarMenu() { return RebarMenu_; }

  int32_t HotIndex() const { return HotIndex_; }
  int32_t PressedIndex() const { return PressedIndex_; }
  uint32_t HoverTime() const { return HoverTime_; }
  const TstdUItooltip& Tooltip() const { return Tooltip_; }
  bool TipTimerRunning() const { return TipTimer_->Enabled(); }

  TOnBackMouseMove OnBackMouseMove;
  TOnBackMouseDown OnBackMouseDown;
  TOnBackMouseUp OnBackMouseUp;
  TOnBackClick OnBackClick;
  TOnBackDblClick OnBackDblClick;
  TOnRebarMouseMove OnRebarMouseMove;
  TOnRebarMouseDown OnRebarMouseDown;
  TOnRebarMouseUp OnRebarMouseUp;
  TOnRebarClick OnRebarClick;
  TOnRebarDblClick OnRebarDblClick;
  TOnRebarMenuClick OnRebarMenuClick;
  TOnItemMouseMove OnItemMouseMove;
  TOnItemMouseDown OnItemMouseDown;
  TOnItemMouseUp OnItemMouseUp;
  TOnItemClick OnItemClick;
  TOnItemDblClick OnItemDblClick;
  TOnDropDownMouseMove OnDropDownMouseMove;
  TOnDropDownMouseDown OnDropDownMouseDown;
  TOnDropDownMouseUp OnDropDownMouseUp;
  TOnDropDownClick OnDropDownClick;
  TOnDropDownDblClick OnDropDownDblClick;

 private:
  void BuildFont();
  void TakeSurfaceSize();
  void ApplyTextRenderingHint();
  void SurfaceMouseMessage(TWMMouse& m) override;
  void SurfaceMouseEnter() override;
  void SurfaceMouseLeave() override;
  void SurfaceResized() override { TakeSurfaceSize(); }
  void SurfaceGraphicsReset() override { ApplyTextRenderingHint(); }
  void Tick();
  void OnMove(TShiftState shift, int32_t X, int32_t Y, uint32_t keys, int32_t prev);
  void OnPress(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);
  void OnRelease(TMouseButton button, TShiftState shift, int32_t X, int32_t Y, int32_t prev);
  void OnDoubleClick();
  // The frame of a four-frame strip shown for Down and State; -1: none.
  static int32_t FrameOf(const TstdToolBarItem& item);
  // Clears a box of the surface, paints into it and shows it.
  template <typename Draw>
  void RedrawBox(const platform::gfx::RectI& box, Draw&& draw);
  TRect LocalToClient(const platform::gfx::RectI& box) const;
  TRect ClientToScreen(TRect r) const;

  TstdUIToolbarParams Params_;
  std::unique_ptr<platform::FormTimer> TipTimer_;
  TstdUItooltip Tooltip_;
  int32_t HotIndex_ = kBackground;
  int32_t PressedIndex_ = -1;
  bool HotOnDropDown_ = false;
  uint32_t HoverTime_ = 0;
  std::vector<TstdToolBarItem> Items_;
  TstdToolBarItem RebarItem_;
  platform::PopupMenu RebarMenu_;
  std::shared_ptr<platform::gfx::Font> MenuFont_;
};
