// The toolbar's model, layout, hit test and input. Painting and the rebar
// menu are in stdUIToolbarPaint.cpp.
#include "ui/stdUIToolbar.h"

#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;
using ui::RoundHalfUp;

namespace {

// The tip timer polls every 50 ms, and a hint appears after 500 ms over the same item.
constexpr uint32_t kTipTimerMs = 50;
constexpr int64_t kTipDelayMs = 500;
// Icons are 16x16 with 3 pixels before each; the rebar zone is 17 pixels wide.
constexpr int32_t kIconSize = 16;
constexpr int32_t kIconPad = 3;
constexpr int32_t kRebarWidth = 17;

}  // namespace

TstdUIToolbar::TstdUIToolbar(platform::Form& AOwner) {
  // SurfaceMouseEnter turns this timer on and SurfaceMouseLeave turns it off.
  TipTimer_ = std::make_unique<platform::FormTimer>(AOwner, kTipTimerMs, false);
  TipTimer_->OnTimer = [this] { Tick(); };
  Params_.FontName = ui::GetIconTitleFont().FaceName;
  Params_.FontSize = 12.0L;
  Params_.FontStyle = 0;
  Params_.FontColor = 0xFF2B2C2D;
  Params_.ItemSpacing = 0;
  Params_.TextRenderingHint = 3;
  // Called after the font fields are set, since BuildFont reads them.
  BuildFont();
  // Owner-drawn; the platform's menus add no access keys of their own.
  RebarMenu_.OwnerDraw = true;
}

TstdUIToolbar::~TstdUIToolbar() = default;

void TstdUIToolbar::BuildFont() { Params_.BuildFont(); }

// ---------------------------------------------------------------- setup

void TstdUIToolbar::TakeSurfaceSize() {
  TstdUIGraphics* s = Surface();
  if (!s) return;
  // The toolbar draws in the surface's own coordinates, so its origin is 0,0 and its size is the
  // surface's.
  Params_.Top = 0;
  Params_.Left = 0;
  Params_.Width = s->GetWidth();
  Params_.height = s->GetHeight();
}

void TstdUIToolbar::ApplyTextRenderingHint() {
  if (GraphicsPtr g = SurfaceGraphics())
    g->SetTextRenderingHint(static_cast<gfx::TextRenderingHint>(Params_.TextRenderingHint));
}

void TstdUIToolbar::AttachSurface(TstdUIGraphics* surface) {
  // If the surface can't be bound, size and hint stay as they were.
  if (!BindSurface(surface)) return;
  TakeSurfaceSize();
  ApplyTextRenderingHint();
}

// ---------------------------------------------------------------- items

int32_t TstdUIToolbar::AddItem(const std::string& Caption, uint8_t Flags, ImagePtr Image,
                               const std::string& Name, const std::string& Hint) {
  TstdToolBarItem item;
  item.Caption = Caption;
  item.Flags = Flags;
  item.Icon = std::move(Image);
  item.Name = Name;
  item.Hint = Hint;
  Items_.push_back(std::move(item));
  // The new item's rectangles are set only by the next Layout.
  return ItemCount() - 1;
}

TstdToolBarItem TstdUIToolbar::GetItem(int32_t index) const {
  // An out-of-range index yields a default item rather than failing.
  return ValidIndex(index) ? Items_[size_t(index)] : TstdToolBarItem{};
}

void TstdUIToolbar::SetItem(int32_t index, const TstdToolBarItem& item) {
  if (ValidIndex(index)) Items_[size_t(index)] = item;
}

bool TstdUIToolbar::GetItemName(int32_t index, std::string& Name) const {
  if (!ValidIndex(index)) return false;
  Name = Items_[size_t(index)].Name;
  return true;
}

TRect TstdUIToolbar::LocalToClient(const gfx::RectI& box) const {
  // Moves from surface-local to container coordinates by the surface's position, then to the
  // window's client area through the container.
  TRect r = BoundsOf(box.X, box.Y, box.Width, box.Height);
  TstdUIGraphics* s = Surface();
  if (!s) return r;
  s->LocalToContainerRect(r);
  if (auto c = s->GetContainer()) c->ContainerToClientRect(r);
  return r;
}

TRect TstdUIToolbar::ClientToScreen(TRect r) const {
  TstdUIGraphics* s = Surface();
  auto c = s ? s->GetContainer() : nullptr;
  TPoint origin{0, 0};
  // Without a container the origin stays 0,0 and the rectangle comes back unchanged.
  if (c) platform::ClientToScreen(c->GetParams().Handle, origin);
  r.Left += origin.X;
  r.Right += origin.X;
  r.Top += origin.Y;
  r.Bottom += origin.Y;
  return r;
}

TRect TstdUIToolbar::GetItemRect(int32_t index) const {
  if (!ValidIndex(index)) return TRect{};
  return LocalToClient(Items_[size_t(index)].ItemRect);
}

TRect TstdUIToolbar::GetItemScreenRect(int32_t index) const {
  if (!ValidIndex(index)) return TRect{};
  return ClientToScreen(GetItemRect(index));
}

void TstdUIToolbar::SetItemIcon(int32_t index, ImagePtr image) {
  if (ValidIndex(index)) Items_[size_t(index)].Icon = std::move(image);
}

void TstdUIToolbar::SetItemDown(int32_t index, uint8_t value) {
  if (ValidIndex(index)) Items_[size_t(index)].Down = value;
}

void TstdUIToolbar::SetItemState(int32_t index, uint8_t state) {
  // kRebar is accepted beside item indexes and other indexes that fail ValidIndex are ignored, so
  // callers can pass a hot index unchecked.
  if (index == kRebar) {
    RebarItem_.State = state;
    RedrawRebar();
  } else if (ValidIndex(index)) {
    Items_[size_t(index)].State = state;
    RedrawItem(index);
  }
}

// ---------------------------------------------------------------- layout

void TstdUIToolbar::Layout() {
  // Needs both images and a surface; otherwise the previous layout stays.
  if (!Params_.ItemImage || !Params_.DropDownImage || !Surface()) return;
  RebarItem_.ItemRect = gfx::RectI{};
  // Stale from an earlier layout, it would name items that fit now.
  Params_.FirstHiddenIndex = -1;
  bool overflowed = false;
  int32_t x = 0;
  const int32_t H = Params_.height;
  const gfx::RectF measureBox{0, 0, 1000, 1000};
  const gfx::StringFormat format(0, 0);
  GraphicsPtr g = SurfaceGraphics();

  // Each visible item takes space from x in order: icon, caption, then the drop-down part or
  // padding. With H = 24, an icon and a 40.3-wide caption at x = 0: 3 + 16 = 19, 19 + 40.3 rounds
  // to 59, plus 3 gives ItemRect {0,0,62,24}.
  for (size_t i = 0; i < Items_.size(); ++i) {
    // Works on a copy and stores it back at the end of the pass; hidden items take no width and
    // keep their old rectangles.
    TstdToolBarItem item = Items_[i];
    if (!item.Visible) continue;
    int32_t c = x;
    if (item.Flags & tbflag::Icon) {
      // Centred vertically: with H = 24 the icon sits at y = 4.
      item.IconRect = gfx::RectI{c + kIconPad, int32_t(RoundHalfUp((H - kIconSize) / 2.0L)), kIconSize, kIconSize};
      c += kIconPad + kIconSize;
    }
    if (item.Flags & tbflag::Caption) {
      // Measured in a 1000x1000 box; with no surface graphics the caption gets no size.
      const gfx::RectF box =
          g ? g->MeasureString(item.Caption, Params_.Font.get(), measureBox, format) : gfx::RectF{};
      item.TextRect = gfx::RectF{float(c), (float(H) - box.Height) / 2, box.Width, box.Height};
      c = int32_t(RoundHalfUp(c + (long double)box.Width));
    }
    if (item.Flags & tbflag::DropDown) {
      const int32_t dw = Params_.DropDownImage->Width(), dh = Params_.DropDownImage->Height();
      // The drop-down zone is a quarter of the drop-down image's width: a 28-pixel image gives 7.
      const int32_t partW = int32_t(RoundHalfUp(dw / 4.0L));
      item.DropDownRect = gfx::RectI{c, int32_t(RoundHalfUp((H - dh) / 2.0L)), partW, dh};
      c += partW;
    } else {
      c += kIconPad;
    }
    if (item.Flags & tbflag::Box) item.ItemRect = gfx::RectI{x, 0, c - x, H};
    x = c + Params_.ItemSpacing;
    // Overflow is judged on the item's end plus ItemSpacing; the first item past the surface width
    // becomes FirstHiddenIndex, and the rebar takes its place at 17 wide with the arrow centred in
    // it.
    if (x > Surface()->GetWidth()) {
      if (!overflowed) {
        overflowed = true;
        Params_.FirstHiddenIndex = int32_t(i);
        const gfx::RectI r = item.ItemRect;
        RebarItem_.ItemRect = gfx::RectI{r.X, r.Y, kRebarWidth, r.Height};
        if (const auto& arrow = Params_.ArrowImage) {
          const int32_t aw = arrow->Width(), ah = arrow->Height();
          RebarItem_.IconRect = gfx::RectI{r.X + int32_t(RoundHalfUp((kRebarWidth - aw) / 2.0L)),
                                           r.Y + int32_t(RoundHalfUp((r.Height - ah) / 2.0L)), aw, ah};
        }
      }
      // An empty rectangle is skipped by HitTest, so overflowing items can't be hovered or
      // pressed.
      item.ItemRect = gfx::RectI{};
    }
    Items_[i] = std::move(item);
  }
  // Includes the spacing after the last laid-out item.
  Params_.ContentWidth = x;
}

int32_t TstdUIToolbar::HitTest(int32_t X, int32_t Y, bool& onDropDown) const {
  const TPoint p{X, Y};
  int32_t result = kBackground;
  // The first item whose non-empty rectangle holds the point wins, and onDropDown is set for that
  // item only.
  for (size_t i = 0; i < Items_.size(); ++i) {
    const TstdToolBarItem& item = Items_[i];
    if (!ui::HasPositiveSize(item.ItemRect) || !ui::PointInBounds(p, item.ItemRect)) continue;
    result = int32_t(i);
    onDropDown = (item.Flags & tbflag::DropDown) && ui::PointInBounds(p, item.DropDownRect);
    break;
  }
  // The rebar is checked last and overrides an item at the same point.
  if (ui::HasPositiveSize(RebarItem_.ItemRect) && ui::PointInBounds(p, RebarItem_.ItemRect)) result = kRebar;
  return result;
}

// ---------------------------------------------------------------- input

void TstdUIToolbar::SurfaceMouseMessage(TWMMouse& m) {
  if (!Surface()) return;
  const TPoint p = SurfacePoint(m);

  // prev keeps the old hot zone for the state changes and the click check that follow.
  const int32_t prev = HotIndex_;
  bool onDropDown = false;
  HotIndex_ = HitTest(p.X, p.Y, onDropDown);
  HotOnDropDown_ = onDropDown;
  // Moving to another zone hides any tooltip and restarts the hover clock that Tick measures.
  if (HotIndex_ != prev) {
    if (Tooltip_.IsShowing()) Tooltip_.Activate(false);
    HoverTime_ = platform::GetMessageTime();
  }

  const TShiftState shift = KeysToShiftState(m.Keys);
  switch (MouseActionOf(m.Msg)) {
    case MouseAction::Move:
      OnMove(shift, p.X, p.Y, m.Keys, prev);
      break;
    case MouseAction::Press:
      OnPress(MouseButtonOfMessage(m.Msg), shift, p.X, p.Y);
      break;
    case MouseAction::Release:
      OnRelease(MouseButtonOfMessage(m.Msg), shift, p.X, p.Y, prev);
      break;
    case MouseAction::DoubleClick:
      OnDoubleClick();
      break;
    case MouseAction::None:
      break;
  }
}

void TstdUIToolbar::OnMove(TShiftState shift, int32_t X, int32_t Y, uint32_t keys, int32_t prev) {
  // A pending press is dropped once no button is held or the pointer changes zone, so pressing on
  // item 2 and releasing over item 3 gives no click.
  if (!(keys & (mk::LButton | mk::MButton | mk::RButton)) || HotIndex_ != prev) PressedIndex_ = -1;
  if (HotIndex_ != prev) {
    SetItemState(prev, 0);
    SetItemState(HotIndex_, 1);
  }
  if (ValidIndex(HotIndex_)) {
    const TstdToolBarItem& item = Items_[size_t(HotIndex_)];
    if (HotOnDropDown_) {
      if (OnDropDownMouseMove)
        OnDropDownMouseMove(this, HotIndex_, shift, X - item.DropDownRect.X, Y - item.DropDownRect.Y);
    } else if (OnItemMouseMove) {
      OnItemMouseMove(this, HotIndex_, shift, X - item.ItemRect.X, Y - item.ItemRect.Y);
    }
  } else if (HotIndex_ == kRebar) {
    // Raised only from 0, so hovering doesn't undo a pressed rebar.
    if (RebarItem_.State == 0) RebarItem_.State = 1;
    if (OnRebarMouseMove) OnRebarMouseMove(this, shift, X, Y);
  } else if (HotIndex_ == kBackground) {
    if (OnBackMouseMove) OnBackMouseMove(this, shift, X, Y);
  }
}

void TstdUIToolbar::OnPress(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
  // Remembered so the release can tell whether it ends on the zone it started in.
  PressedIndex_ = HotIndex_;
  if (ValidIndex(HotIndex_)) {
    const int32_t index = HotIndex_;
    SetItemState(index, 2);
    const TstdToolBarItem& item = Items_[size_t(index)];
    if (HotOnDropDown_) {
      if (OnDropDownMouseDown)
        OnDropDownMouseDown(this, index, button, shift, X - item.DropDownRect.X, Y - item.DropDownRect.Y);
    } else if (OnItemMouseDown) {
      OnItemMouseDown(this, index, button, shift, X - item.ItemRect.X, Y - item.ItemRect.Y);
    }
  } else if (HotIndex_ == kRebar) {
    if (RebarItem_.State != 2) {
      RebarItem_.State = 2;
      RedrawRebar();
    }
    if (OnRebarMouseDown) OnRebarMouseDown(this, button, shift, X, Y);
    // The rebar menu opens only after OnRebarMouseDown has run.
    ShowRebarMenu();
  } else if (HotIndex_ == kBackground) {
    if (OnBackMouseDown) OnBackMouseDown(this, button, shift, X, Y);
  }
}

void TstdUIToolbar::OnRelease(TMouseButton button, TShiftState shift, int32_t X, int32_t Y, int32_t prev) {
  // Cleared before the new zone is set, so when prev equals HotIndex_ the zone ends in state 1.
  SetItemState(prev, 0);
  SetItemState(HotIndex_, 1);
  // A click needs the release on the pressed zone, with the press not cancelled by OnMove.
  const bool click = HotIndex_ == PressedIndex_;
  if (ValidIndex(HotIndex_)) {
    const int32_t index = HotIndex_;
    const TstdToolBarItem& item = Items_[size_t(index)];
    if (HotOnDropDown_) {
      if (OnDropDownMouseUp)
        OnDropDownMouseUp(this, index, button, shift, X - item.DropDownRect.X, Y - item.DropDownRect.Y);
      if (click && OnDropDownClick) OnDropDownClick(this, index);
    } else {
      if (OnItemMouseUp) OnItemMouseUp(this, index, button, shift, X - item.ItemRect.X, Y - item.ItemRect.Y);
      if (click && OnItemClick) OnItemClick(this, index);
    }
  } else if (HotIndex_ == kRebar) {
    if (RebarItem_.State != 1) {
      RebarItem_.State = 1;
      RedrawRebar();
    }
    if (OnRebarMouseUp) OnRebarMouseUp(this, button, shift, X, Y);
    if (click && OnRebarClick) OnRebarClick(this);
  } else if (HotIndex_ == kBackground) {
    if (OnBackMouseUp) OnBackMouseUp(this, button, shift, X, Y);
    if (click && OnBackClick) OnBackClick(this);
  }
}

void TstdUIToolbar::OnDoubleClick() {
  // Counts only while PressedIndex_ still names the hot zone.
  if (HotIndex_ != PressedIndex_) return;
  if (ValidIndex(HotIndex_)) {
    if (HotOnDropDown_) {
      if (OnDropDownDblClick) OnDropDownDblClick(this, HotIndex_);
    } else if (OnItemDblClick) {
      OnItemDblClick(this, HotIndex_);
    }
  } else if (HotIndex_ == kRebar) {
    // Each zone has its own double click; the rebar's is its own too.
    if (OnRebarDblClick) OnRebarDblClick(this);
  } else if (OnBackDblClick) {
    OnBackDblClick(this);
  }
}

// ---------------------------------------------------------------- hover

void TstdUIToolbar::SurfaceMouseEnter() {
  // Starts the tooltip poll once; a running timer is left alone.
  if (!TipTimer_->Enabled()) TipTimer_->SetEnabled(true);
}

void TstdUIToolbar::SurfaceMouseLeave() {
  TipTimer_->SetEnabled(false);
  if (Tooltip_.IsShowing()) Tooltip_.Activate(false);
  // HotIndex_ moves to the background before the old zone is reset, so the next move sees a change
  // from the background.
  const int32_t remembered = HotIndex_;
  HotIndex_ = kBackground;
  SetItemState(remembered, 0);
}

void TstdUIToolbar::Tick() {
  if (!ValidIndex(HotIndex_)) return;
  // Time since the hot zone last changed, in message-time milliseconds.
  const int64_t hovered = int64_t(platform::GetMessageTime()) - int64_t(HoverTime_);
  const TstdToolBarItem& item = Items_[size_t(HotIndex_)];
  // A hint shows only for an index passing ValidIndex, after 500 ms, when none is showing and the
  // item has hint text.
  if (hovered < kTipDelayMs || Tooltip_.IsShowing() || item.Hint.empty()) return;
  SetupElementTip(Tooltip_, item.Hint);
  Tooltip_.Activate(true);
}
