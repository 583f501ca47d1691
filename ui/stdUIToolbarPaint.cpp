// Painting the toolbar onto its surface, and the rebar menu listing the items
// that did not fit.
#include <cmath>

#include "platform/input.h"
#include "platform/menu.h"
#include "ui/geometry.h"
#include "ui/stdUIToolbar.h"

namespace gfx = platform::gfx;
using ui::RoundHalfUp;

namespace {

// ShowRebarMenu stores this tag in each entry's MenuKind; the handlers below identify their own
// entries by checking Parent.
constexpr const char* kRebarMenuKind = "rebarmenu";
// Every non-separator entry of the rebar menu is measured to this height, and its width is scaled
// by the same ratio.
constexpr int32_t kMenuEntryHeight = 24;
constexpr int32_t kMenuIconLeft = 3;
constexpr int32_t kMenuTextLeft = platform::menu_look::kTextLeft;
constexpr int32_t kMenuIconSize = 16;
constexpr gfx::Argb kMenuBack = platform::menu_look::kBack;
constexpr gfx::Argb kMenuSeparator = 0xFFECECEC;
constexpr gfx::Argb kMenuText = platform::menu_look::kText;
// 0xBCAABC as the system writes it (blue, green, red).
constexpr gfx::Argb kMenuDisabledText = 0xFFBCAABC;
// A selected entry when no MenuBitmap is set, as plain entries are marked.
constexpr gfx::Argb kMenuHighlight = platform::menu_look::kHighlight;

// Frame k of a strip of four frames side by side, as edges.
TRect StripFrame(const gfx::Image& strip, int32_t k) {
  // The edges are rounded from quarter widths, so neighbouring frames share an edge and leave no
  // gap. For a 50-pixel strip the quarter is 12.5, giving frames 0..13, 13..25, 25..38 and 38..50.
  const long double quarter = strip.Width() / 4.0L;
  return TRect{int32_t(RoundHalfUp(quarter * k)), 0, int32_t(RoundHalfUp(quarter * (k + 1))), strip.Height()};
}

TRect EdgesOf(const gfx::RectI& box) { return BoundsOf(box.X, box.Y, box.Width, box.Height); }

}  // namespace

// Down overrides State, so an item held down always shows frame 2, even while hovered. A State
// above 2 gives -1, and the draw routines then skip the background and the drop-down part.
int32_t TstdUIToolbar::FrameOf(const TstdToolBarItem& item) {
  if (item.Down != 0) return 2;
  return item.State <= 2 ? item.State : -1;
}

// ---------------------------------------------------------------- surface

void TstdUIToolbar::Rebuild() {
  // Layout runs first so the boxes are current. The whole surface is then cleared, and the rebar
  // button is painted last.
  Layout();
  ClearSurface();
  DrawItems();
  DrawRebar();
}

void TstdUIToolbar::ClearSurface() {
  GraphicsPtr g = SurfaceGraphics();
  if (!g) return;
  // Clear replaces every pixel, so this leaves the surface fully transparent.
  g->Clear(0x00FFFFFF);
}

void TstdUIToolbar::DrawItems() {
  for (int32_t i = 0; i < ItemCount(); ++i) DrawItem(i);
}

void TstdUIToolbar::DrawItem(int32_t index) {
  GraphicsPtr g = SurfaceGraphics();
  if (!g || !ValidIndex(index)) return;
  const TstdToolBarItem& item = Items_[size_t(index)];
  // Items with an empty ItemRect draw nothing. AddItem leaves items in that state until Layout
  // places them.
  if (!item.Visible || !ui::HasPositiveSize(item.ItemRect)) return;
  const int32_t frame = FrameOf(item);

  // The background is painted first, then the icon, the caption and the drop-down part, each over
  // the one before.
  if ((item.Flags & tbflag::Box) && frame >= 0 && Params_.ItemImage) {
    ui::DrawNineGridFrame(g.get(), Params_.ItemImage.get(), EdgesOf(item.ItemRect),
                          StripFrame(*Params_.ItemImage, frame), Params_.ItemGridRect);
  }
  if ((item.Flags & tbflag::Icon) && item.Icon) {
    g->DrawImage(item.Icon.get(), item.IconRect, gfx::RectI{0, 0, item.Icon->Width(), item.Icon->Height()});
  }
  if ((item.Flags & tbflag::Caption) && Params_.FontBrush) {
    g->DrawString(item.Caption, Params_.Font.get(), item.TextRect, gfx::StringFormat(), *Params_.FontBrush);
  }
  if ((item.Flags & tbflag::DropDown) && frame >= 0 && Params_.DropDownImage) {
    const gfx::Image& dd = *Params_.DropDownImage;
    // Unlike StripFrame, the width here is one rounded quarter rather than a difference of edges.
    // For a 50-wide strip, frame 1 starts at 13 and is 13 wide.
    const long double quarter = dd.Width() / 4.0L;
    g->DrawImage(&dd, item.DropDownRect,
                 gfx::RectI{int32_t(RoundHalfUp(quarter * frame)), 0, int32_t(RoundHalfUp(quarter)), dd.Height()});
  }
}

void TstdUIToolbar::DrawRebar() {
  GraphicsPtr g = SurfaceGraphics();
  if (!g || !ui::HasPositiveSize(RebarItem_.ItemRect)) return;
  const int32_t frame = FrameOf(RebarItem_);
  // The rebar button uses the same nine-grid strip as the items. Its arrow is drawn whatever the
  // frame.
  if (frame >= 0 && Params_.ItemImage) {
    ui::DrawNineGridFrame(g.get(), Params_.ItemImage.get(), EdgesOf(RebarItem_.ItemRect),
                          StripFrame(*Params_.ItemImage, frame), Params_.ItemGridRect);
  }
  if (const auto& arrow = Params_.ArrowImage)
    g->DrawImage(arrow.get(), RebarItem_.IconRect, gfx::RectI{0, 0, arrow->Width(), arrow->Height()});
}

template <typename Draw>
void TstdUIToolbar::RedrawBox(const gfx::RectI& box, Draw&& draw) {
  RedrawSurfaceRect(EdgesOf(box), std::forward<Draw>(draw));
}

void TstdUIToolbar::RedrawItem(int32_t index) {
  if (!ValidIndex(index)) return;
  // Only the item's own box is cleared and repainted, so a state change leaves the rest of the
  // strip alone.
  RedrawBox(Items_[size_t(index)].ItemRect, [&] { DrawItem(index); });
}

void TstdUIToolbar::RedrawRebar() {
  if (!ui::HasPositiveSize(RebarItem_.ItemRect)) return;
  RedrawBox(RebarItem_.ItemRect, [&] { DrawRebar(); });
}

// The box goes from surface to client to screen coordinates, so the popup can be placed under the
// button.
TRect TstdUIToolbar::GetRebarScreenRect() const { return ClientToScreen(LocalToClient(RebarItem_.ItemRect)); }

// ---------------------------------------------------------------- rebar menu

void TstdUIToolbar::ShowRebarMenu() {
  // Nothing opens when no item is hidden, for example when FirstHiddenIndex is -1 or equals
  // ItemCount.
  if (!ValidIndex(Params_.FirstHiddenIndex)) return;
  // The entries are rebuilt on every opening, so captions, icons and visibility match the items at
  // that moment.
  RebarMenu_.Clear();
  for (int32_t b = Params_.FirstHiddenIndex; b < ItemCount(); ++b) {
    const TstdToolBarItem& item = Items_[size_t(b)];
    if (!item.Visible) continue;
    auto entry = std::make_unique<TstdMenuItem>();
    entry->Caption = item.Caption;
    entry->Icon = item.Icon;
    entry->MenuKind = kRebarMenuKind;
    // ItemIndex is the toolbar index that is handed to OnRebarMenuClick.
    entry->ItemIndex = b;
    entry->OnClick = [this](platform::MenuItem& e) { RebarMenuItemClick(e); };
    entry->OnMeasureItem = [this](platform::MenuItem& e, gfx::Graphics& canvas, int32_t& w, int32_t& h) {
      MeasureMenuItem(e, canvas, w, h);
    };
    entry->OnDrawItem = [this](platform::MenuItem& e, gfx::Graphics& canvas, const TRect& r, bool selected) {
      DrawMenuItem(e, canvas, r, selected);
    };
    RebarMenu_.Add(std::move(entry));
  }
  // Down forces frame 2 while the menu is up. It is cleared and the button repainted once Popup
  // returns.
  RebarItem_.Down = 1;
  RedrawRebar();
  const TRect button = GetRebarScreenRect();
  RebarMenu_.Popup(button.Left, button.Bottom);
  RebarItem_.Down = 0;
  RedrawRebar();
}

void TstdUIToolbar::RebarMenuItemClick(platform::MenuItem& entry) {
  // Entries of other menus are ignored, and nothing happens without a handler.
  if (entry.Parent() != &RebarMenu_ || !OnRebarMenuClick) return;
  if (auto* e = dynamic_cast<TstdMenuItem*>(&entry)) OnRebarMenuClick(this, e->ItemIndex);
}

void TstdUIToolbar::MeasureMenuItem(platform::MenuItem& entry, gfx::Graphics&, int32_t& width, int32_t& height) {
  // The check on height keeps the scaling from dividing by zero. Width 80 at height 20 becomes 80
  // * 24 / 20 = 96.
  if (entry.Parent() != &RebarMenu_ || entry.IsSeparator() || height <= 0) return;
  // Halves go to the even neighbour (the default rounding mode).
  width = int32_t(std::nearbyint(double(width) * kMenuEntryHeight / double(height)));
  height = kMenuEntryHeight;
}

void TstdUIToolbar::DrawMenuItem(platform::MenuItem& entry, gfx::Graphics& canvas, const TRect& rect, bool selected) {
  if (entry.Parent() != &RebarMenu_) return;
  const gfx::RectI box = gfx::ToRectI(rect);
  if (selected && Params_.MenuBitmap) {
    // A straight copy of the bitmap's pixels, as a device-context blit would.
    const auto mode = canvas.GetCompositingMode();
    const auto interpolation = canvas.GetInterpolationMode();
    canvas.SetCompositingMode(gfx::CompositingMode::SourceCopy);
    canvas.SetInterpolationMode(gfx::InterpolationMode::NearestNeighbor);
    const gfx::Image& bmp = *Params_.MenuBitmap;
    ui::DrawNineGridFrame(&canvas, &bmp, rect, TRect{0, 0, bmp.Width(), bmp.Height()}, Params_.MenuGridRect);
    canvas.SetCompositingMode(mode);
    canvas.SetInterpolationMode(interpolation);
  } else {
    canvas.FillRectangle(gfx::SolidBrush(selected ? kMenuHighlight : kMenuBack), box);
  }

  const int32_t h = rect.Bottom - rect.Top;
  if (entry.IsSeparator()) {
    // A line from x 4 up to (not including) Right - 4.
    const int32_t y = int32_t(RoundHalfUp(rect.Top + h / 2.0L));
    canvas.FillRectangle(gfx::SolidBrush(kMenuSeparator), gfx::RectI{4, y, rect.Right - 4 - 4, 1});
    return;
  }

  // The font is made on the first entry drawn and kept for later menus. Its height is at least 1.
  if (!MenuFont_) {
    const ui::IconTitleFont f = ui::GetIconTitleFont();
    MenuFont_ = gfx::Font::Create(gfx::FontFamily::FromName(f.FaceName), float(std::max(f.Height, 1)));
  }
  if (!entry.Caption.empty()) {
    const gfx::RectF text = canvas.MeasureString(entry.Caption, MenuFont_.get(), gfx::RectF{}, gfx::StringFormat());
    // The text is centred vertically. With h 24 and a text height of 15, (24 - 15) / 2 = 4.5
    // rounds to 5 below Top.
    const float y = float(rect.Top + RoundHalfUp((h - (long double)text.Height) / 2));
    canvas.DrawString(entry.Caption, MenuFont_.get(), gfx::RectF{float(rect.Left + kMenuTextLeft), y, 0, 0},
                      gfx::StringFormat(), gfx::SolidBrush(entry.Enabled ? kMenuText : kMenuDisabledText));
  }
  if (auto* e = dynamic_cast<TstdMenuItem*>(&entry); e && e->Icon) {
    // The icon sits 3 pixels in from the left edge and is centred vertically. With h 24 it starts
    // 4 pixels below Top.
    const gfx::RectI iconBox{rect.Left + kMenuIconLeft,
                             int32_t(RoundHalfUp(rect.Top + (h - kMenuIconSize) / 2.0L)), kMenuIconSize,
                             kMenuIconSize};
    canvas.DrawImage(e->Icon.get(), iconBox, gfx::RectI{0, 0, e->Icon->Width(), e->Icon->Height()});
  }
}
