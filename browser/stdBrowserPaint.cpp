// The tab strip's layout and painting: where each part sits, and drawing
// only the parts that changed.
#include "browser/stdBrowser.h"

#include <algorithm>

#include "ui/geometry.h"

namespace gfx = platform::gfx;

namespace {

// Every layout value goes through this rounding, so fractional widths become whole pixels: 1000 /
// 3 = 333.33 gives 333.
int32_t R(long double x) { return static_cast<int32_t>(ui::RoundHalfUp(x)); }

gfx::RectI RectOf(const TabBox& b) { return gfx::RectI{b.Left, b.Top, b.Width, b.Height}; }
gfx::RectF RectFOf(const TabBox& b) { return gfx::RectF{float(b.Left), float(b.Top), float(b.Width), float(b.Height)}; }
// TRect takes right and bottom edges rather than sizes: box {10, 0, 230, 30} becomes {10, 0, 240,
// 30}.
TRect EdgesOf(const TabBox& b) { return TRect{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height}; }

// Only measured, to get the height of one caption line.
constexpr const char* kNewTabCaption = "新建标签";

}  // namespace

// ---------------------------------------------------------------- layout

void TstdBrowser::Layout() {
  TstdUIGraphics* surface = Surface();
  // Without a surface the width counts as 0 and the shared-width branch is taken unless all parts
  // are empty.
  const int32_t SW = surface ? surface->GetWidth() : 0;
  const int32_t SH = surface ? surface->GetHeight() : 0;
  const gfx::Image* S = SideBarImage.get();
  const gfx::Image* I = TabItemImage.get();
  const gfx::Image* C = CloseImage.get();
  const gfx::Image* N = NewTabImage.get();
  const int32_t IH = I ? I->Height() : 0;
  // The tab image holds three equal slices side by side; sw keeps one slice's width unrounded.
  const long double sw = I ? I->Width() / 3.0L : 0;  // one source slice
  // The close image holds three states side by side, picked by CloseState in DrawTab.
  const int32_t cw = C ? R(C->Width() / 3.0L) : 0;
  const int32_t ch = C ? C->Height() : 0;
  // The close button is centred vertically: IH 30 and ch 16 give a top of 7.
  const int32_t closeTop = R((IH - ch) / 2.0L);
  const int32_t n = TabCount();

  // The side bar sits at the origin, one quarter of its four-state image wide; without an image it
  // is an empty box at 0,0.
  SideBarRect_ = S ? TabBox{0, 0, R(S->Width() / 4.0L), S->Height()} : TabBox{};
  const int32_t sbw = SideBarRect_.Width;
  const int32_t nw = N ? R(N->Width() / 4.0L) : 0;

  long double w = kTabWidth;
  // Natural widths when everything fits: SW 1000, sbw 40, nw 30 leave 930, and 4 tabs need 920, so
  // each is 230 wide from x = 40.
  if (SW - sbw - nw >= n * kTabWidth) {
    TabsWidth_ = n * kTabWidth;
    for (int32_t i = 0; i < n; ++i) {
      TStdEmBrowser& t = *Tabs_[size_t(i)];
      t.TabRect = TabBox{R(i * 230.0L) + sbw, 0, kTabWidth, IH};
      // The close button ends 12 pixels before the tab's right edge.
      t.CloseRect = TabBox{t.TabRect.Left + kTabWidth - 12 - cw, closeTop, cw, ch};
    }
  } else {
    TabsWidth_ = SW - sbw - nw;
    // Otherwise the room is shared: 930 among 5 tabs gives w = 186, with lefts 40, 226, 412 and so
    // on.
    w = n > 0 ? TabsWidth_ / static_cast<long double>(n) : 0;
    for (int32_t i = 0; i < n; ++i) {
      TStdEmBrowser& t = *Tabs_[size_t(i)];
      t.TabRect = TabBox{R(i * w + sbw), 0, R(w), IH};
      // The 12-pixel right margin shrinks with the tab against one slice.
      const long double margin = sw > 0 ? 12 * w / sw : 0;
      const int32_t left = R(t.TabRect.Left + t.TabRect.Width - margin - (C ? C->Width() / 3.0L : 0));
      t.CloseRect = TabBox{left, closeTop, cw, ch};
    }
  }

  GraphicsPtr g = SurfaceGraphics();
  if (g && g->GetTextRenderingHint() != gfx::TextRenderingHint::AntiAliasGridFit)
    g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);

  // th stays 0 without graphics or a font, giving captions no height, which DrawTab then skips.
  long double th = 0;
  if (g && InactiveTitleFont_.Font) {
    th = g->MeasureString(kNewTabCaption, InactiveTitleFont_.Font.get(),
                          gfx::RectF{0, 0, float(SW), float(SH)}, *InactiveTitleFont_.StringFormat)
             .Height;
  }

  for (auto& tab : Tabs_) {
    TStdEmBrowser& t = *tab;
    // The 8-pixel icon inset scales with the tab the same way as the close margin.
    const long double inset = sw > 0 ? 8.0L * t.TabRect.Width / sw : 0;
    t.IconRect = TabBox{R(t.TabRect.Left + inset), R((t.TabRect.Height - 16) / 2.0L), 16, 16};
    // The caption runs from the icon's right edge to the close button's left edge.
    t.CaptionRect = TabBox{t.IconRect.Left + 16, R((t.TabRect.Height - th) / 2), t.CloseRect.Left - t.IconRect.Left - t.IconRect.Width,
                         R(th)};
    // A caption width of 6 becomes 22, starting at the icon's left; the icon's width of 0 makes
    // DrawTab and RedrawTabIcon skip it.
    if (t.CaptionRect.Width < 10) {
      // Too narrow: the icon gives its place to the caption.
      t.CaptionRect.Left = t.IconRect.Left;
      t.CaptionRect.Width += t.IconRect.Width;
      t.IconRect.Width = 0;
    }
  }

  // The new-tab button follows the last tab; without an image it is a zero-size box whose corner
  // still hit-tests.
  NewTabRect_ = N ? TabBox{sbw + TabsWidth_, 0, nw, N->Height()} : TabBox{sbw + TabsWidth_, 0, 0, 0};
  BuildTabStates(w);
}

void TstdBrowser::BuildTabStates(long double w) {
  const gfx::Image* I = TabItemImage.get();
  const int32_t IH = I ? I->Height() : 0;
  // The bitmap is three tab widths wide, one background per state, and is recreated on every
  // Layout.
  TabStates_ = gfx::Bitmap::Create(R(w * 3), IH);
  TabStatesGraphics_ = gfx::Graphics::FromBitmap(TabStates_);
  if (!I) return;
  gfx::Graphics& g = *TabStatesGraphics_;
  const long double sw = I->Width() / 3.0L;
  // The three backgrounds at width w, their 8-pixel ends unscaled.
  for (int k = 0; k < 3; ++k) {
    // The middle of each slice stretches from sw − 16 to w − 16 while the 8-pixel ends are copied
    // unscaled, so the edges keep their shape at any width.
    g.DrawImage(I, gfx::RectI{R(k * w + 8), 0, R(w - 16), IH}, gfx::RectI{R(k * sw + 8), 0, R(sw - 16), IH});
    g.DrawImage(I, gfx::RectI{R(k * w), 0, 8, IH}, gfx::RectI{R(k * sw), 0, 8, IH});
    g.DrawImage(I, gfx::RectI{R((k + 1) * w - 8), 0, 8, IH}, gfx::RectI{R((k + 1) * sw - 8), 0, 8, IH});
  }
}

// ---------------------------------------------------------------- drawing

void TstdBrowser::Rebuild() {
  // Layout comes first, since every box and TabStates_ are derived there.
  Layout();
  ClearSurface();
  DrawSideBar();
  for (int32_t i = 0; i < TabCount(); ++i) DrawTab(i);
  DrawNewTab();
}

void TstdBrowser::RebuildAndShow() {
  Rebuild();
  if (TstdUIGraphics* s = Surface()) s->Refresh();
}

void TstdBrowser::ClearSurface() {
  if (GraphicsPtr g = SurfaceGraphics()) g->Clear(0x00FFFFFF);
}

void TstdBrowser::DrawTab(int32_t i) {
  GraphicsPtr g = SurfaceGraphics();
  if (!g || !IsValidTab(i)) return;
  TStdEmBrowser& t = *Tabs_[size_t(i)];

  if (TabStates_ && TabItemImage) {
    // Active beats hover: slice 2 active, 1 hover, 0 normal.
    const int32_t slice = i == ActiveItem_ ? 2 : i == HotItem_ ? 1 : 0;
    // The slice width is read back from the bitmap, so it matches the w that Layout used.
    const int32_t sw3 = R(TabStates_->Width() / 3.0L);
    g->DrawImage(TabStates_.get(), RectOf(t.TabRect), gfx::RectI{sw3 * slice, 0, sw3, TabItemImage->Height()});
  }

  if (t.IconRect.Width > 0) {
    if (t.Loading && ProcessImage) {
      const gfx::Image& P = *ProcessImage;
      // The loading image holds 16 frames across; AnimationFrame starts at 1, so frame 1 is the
      // leftmost.
      const long double frameW = P.Width() / 16.0L;
      g->DrawImage(&P, RectFOf(t.IconRect),
                   gfx::RectF{float(R(frameW * (t.AnimationFrame - 1))), 0, float(frameW), float(P.Height())});
    } else if (!t.Loading && t.Icon) {
      g->DrawImage(t.Icon.get(), RectFOf(t.IconRect),
                   gfx::RectF{0, 0, float(t.Icon->Width()), float(t.Icon->Height())});
    }
  }

  if (t.CaptionRect.Width >= 1 && t.CaptionRect.Height >= 1) {
    if (const gfx::Image* caption = CaptionPictureOf(t, i == ActiveItem_))
      g->DrawImage(caption, t.CaptionRect.Left, t.CaptionRect.Top);
  }

  // A tab that is not hot drops its close hover before drawing, so no stale hover survives.
  if (i != HotItem_) t.CloseState = 0;
  if (CloseImage) {
    const gfx::Image& C = *CloseImage;
    const int32_t cw3 = R(C.Width() / 3.0L);
    g->DrawImage(&C, RectOf(t.CloseRect), gfx::RectI{cw3 * t.CloseState, 0, cw3, C.Height()});
  }
}

// The caption laid out in its box with the tab's font group, drawn once on a
// transparent picture of the box's size and redrawn only when the text, the
// font group or the box's size changes.
const gfx::Image* TstdBrowser::CaptionPictureOf(TStdEmBrowser& tab, bool active) {
  const FontGroup& f = active ? ActiveTitleFont_ : InactiveTitleFont_;
  if (!f.Font || !f.FontBrush) return nullptr;
  TStdEmBrowser::CaptionPicture& c = tab.CaptionPicture_;
  const TabBox& r = tab.CaptionRect;
  // A page whose process does not answer says so on its tab.
  const std::string text = tab.Recovery.Hung() ? PageRecovery::HungCaption(tab.Caption) : tab.Caption;
  // The picture is rebuilt only when the text, the font group or the box size differs from the
  // cached one.
  if (!c.bitmap || c.text != text || c.active != active || c.width != r.Width || c.height != r.Height) {
    c.text = text;
    c.active = active;
    c.width = r.Width;
    c.height = r.Height;
    c.bitmap = gfx::Bitmap::Create(r.Width, r.Height);
    auto g = gfx::Graphics::FromBitmap(c.bitmap);
    g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
    g->DrawString(c.text, f.Font.get(), gfx::RectF{0, 0, float(r.Width), float(r.Height)}, *f.StringFormat,
                  *f.FontBrush);
  }
  return c.bitmap.get();
}

void TstdBrowser::DrawSideBar() {
  GraphicsPtr g = SurfaceGraphics();
  if (!g || !SideBarImage) return;
  // The side bar keeps its hover or pressed state only while it is the hot part.
  if (HotItem_ != kSideBar) SideBarState_ = 0;
  const gfx::Image& S = *SideBarImage;
  const long double q = S.Width() / 4.0L;
  // State 0 is normal, 1 hover and 2 pressed, as set by the input handlers.
  g->DrawImage(&S, RectOf(SideBarRect_), gfx::RectI{R(q * SideBarState_), 0, R(q), S.Height()});
}

void TstdBrowser::DrawNewTab() {
  GraphicsPtr g = SurfaceGraphics();
  if (!g || !NewTabImage) return;
  if (HotItem_ != kNewTab) NewTabState_ = 0;
  const gfx::Image& N = *NewTabImage;
  const long double q = N.Width() / 4.0L;
  g->DrawImage(&N, RectOf(NewTabRect_), gfx::RectI{R(q * NewTabState_), 0, R(q), N.Height()});
}

void TstdBrowser::RedrawTab(int32_t i) {
  if (!IsValidTab(i)) return;
  RedrawSurfaceRect(EdgesOf(Tabs_[size_t(i)]->TabRect), [&] { DrawTab(i); });
}

void TstdBrowser::RedrawTabIcon(int32_t i) {
  if (!IsValidTab(i)) return;
  const TabBox& icon = Tabs_[size_t(i)]->IconRect;
  // An icon place removed by a narrow layout has nothing to redraw.
  if (icon.Width <= 0) return;
  // The whole tab drawn through a clip: the same pixels as RedrawTab there.
  RedrawSurfaceRect(EdgesOf(icon), [&] {
    GraphicsPtr g = SurfaceGraphics();
    if (!g) return;
    // The clip confines DrawTab's whole-tab drawing to the icon box.
    g->SetClip(RectOf(icon));
    DrawTab(i);
    // Without the reset, later drawing on the surface would stay clipped.
    g->ResetClip();
  });
}

void TstdBrowser::RedrawSideBar() {
  if (!SideBarImage) return;  // a part without a picture is never drawn
  RedrawSurfaceRect(EdgesOf(SideBarRect_), [&] { DrawSideBar(); });
}

void TstdBrowser::RedrawNewTab() {
  if (!NewTabImage) return;
  RedrawSurfaceRect(EdgesOf(NewTabRect_), [&] { DrawNewTab(); });
}

// Buttons store the state and redraw; a tab's look comes from ActiveItem_ and HotItem_, so it is
// only redrawn; kTabBar and invalid indices are ignored.
void TstdBrowser::SetPartState(int32_t part, uint8_t state) {
  if (part == kNewTab) {
    NewTabState_ = state;
    RedrawNewTab();
  } else if (part == kSideBar) {
    SideBarState_ = state;
    RedrawSideBar();
  } else if (IsValidTab(part)) {
    RedrawTab(part);
  }
}
