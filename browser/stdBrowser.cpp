// The tab strip: tabs, layout and painting, the pointer, the loading
// animation. The tabs' own wiring is in stdEmBrowser.cpp, the icons in
// stdTabIcons.cpp.
#include "browser/stdBrowser.h"

#include <algorithm>
#include <utility>

#include "platform/framework.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;

namespace {

int32_t R(long double x) { return static_cast<int32_t>(ui::RoundHalfUp(x)); }

gfx::RectI RectOf(const TBox& b) { return gfx::RectI{b.Left, b.Top, b.Width, b.Height}; }
gfx::RectF RectFOf(const TBox& b) { return gfx::RectF{float(b.Left), float(b.Top), float(b.Width), float(b.Height)}; }
TRect EdgesOf(const TBox& b) { return TRect{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height}; }

// Both edges included, so a zero-size box still holds its corner.
bool Contains(const TBox& b, int32_t x, int32_t y) {
  return b.Left <= x && x <= b.Left + b.Width && b.Top <= y && y <= b.Top + b.Height;
}

void BuildFontGroup(TstdFontGroup& f, const std::string& face, uint32_t color) {
  f.FontName = face;
  f.FontSize = 12.0L;
  f.FontStyle = 0;
  f.FontColor = color;
  f.FontFamily = gfx::FontFamily::FromName(f.FontName);
  f.Font = gfx::Font::Create(f.FontFamily, float(f.FontSize), f.FontStyle);
  f.FontBrush = std::make_shared<gfx::SolidBrush>(f.FontColor);
  // A caption too long for its tab ends in an ellipsis before the close button.
  f.StringFormat = std::make_shared<gfx::StringFormat>(gfx::StringFormatFlagsNoWrap, 0);
  f.StringFormat->SetTrimming(gfx::StringTrimming::EllipsisCharacter);
}

constexpr const char* kNewTabCaption = "新建标签";

}  // namespace

TstdBrowser::TstdBrowser(platform::Form& AOwner) : OwnerForm_(AOwner) {
  LoadingTimer_ = std::make_unique<platform::FormTimer>(AOwner, 50, false);
  LoadingTimer_->OnTimer = [this] { LoadingTick(); };
  const std::string face = ui::GetIconTitleFont().FaceName;
  BuildFontGroup(InactiveTitleFont_, face, 0xFF606C79);
  BuildFontGroup(ActiveTitleFont_, face, 0xFF202020);
  Icons_ = std::make_unique<TstdIconFetcher>();
}

TstdBrowser::~TstdBrowser() {
  Icons_.reset();
  LoadingTimer_.reset();
  Tabs_.clear();
}

// ---------------------------------------------------------------- surface

void TstdBrowser::AttachSurface(TstdUIGraphics* g) { BindSurface(g); }

void TstdBrowser::SurfaceGraphicsReset() {
  if (TGraphicsPtr g = SurfaceGraphics()) g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
}

// ---------------------------------------------------------------- tabs

int32_t TstdBrowser::ActiveIndex() const { return ActiveItem_ < TabCount() ? ActiveItem_ : -1; }

bool TstdBrowser::IsValidTab(int32_t ItemIndex) const {
  return ItemIndex >= 0 && ItemIndex < TabCount() && Tabs_[size_t(ItemIndex)];
}

TStdEmBrowser* TstdBrowser::GetTab(int32_t ItemIndex) const {
  return IsValidTab(ItemIndex) ? Tabs_[size_t(ItemIndex)].get() : nullptr;
}

int32_t TstdBrowser::IndexOfTab(const TStdEmBrowser* tab) const {
  for (size_t i = 0; i < Tabs_.size(); ++i)
    if (Tabs_[i].get() == tab) return static_cast<int32_t>(i);
  return -1;
}

void TstdBrowser::SetTabCaption(int32_t ItemIndex, const std::string& text) {
  if (!IsValidTab(ItemIndex)) return;
  Tabs_[size_t(ItemIndex)]->Caption = text;
  RedrawTab(ItemIndex);
}

void TstdBrowser::FitToBrowserRect(TStdEmBrowser& tab) const {
  const TBox& r = BrowserRect_;
  if (tab.Left() != r.Left || tab.Top() != r.Top || tab.Width() != r.Width || tab.Height() != r.Height)
    tab.SetBounds(r.Left, r.Top, r.Width, r.Height);
}

void TstdBrowser::SetBrowserRect(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  BrowserRect_ = TBox{Left, Top, Width, Height};
  if (TStdEmBrowser* tab = GetTab(ActiveItem_)) FitToBrowserRect(*tab);
}

int32_t TstdBrowser::AddTab(const std::string& address, bool Activate, const platform::BrowserSession* session) {
  // A control that cannot be created at all is the caller's problem.
  auto tab = std::make_unique<TStdEmBrowser>(OwnerForm_);
  TStdEmBrowser* raw = tab.get();
  int32_t index = -1;
  try {
    raw->InitTab(*this);
    if (session) raw->UseOwnSession(*session);
    Tabs_.push_back(std::move(tab));
    index = TabCount() - 1;
    if (Activate) ActivateTab(TabCount() - 1);
    raw->Navigate(address);
  } catch (...) {
    index = -1;
  }
  RebuildAndShow();
  return index;
}

void TstdBrowser::ActivateTab(int32_t ItemIndex) {
  if (ItemIndex < 0 || ItemIndex >= TabCount()) return;
  if (OnTabBeforeActivate) {
    bool Cancel = false;
    OnTabBeforeActivate(this, ItemIndex, Cancel);
    if (Cancel) return;
  }
  const int32_t prev = ActiveItem_;
  ActiveItem_ = ItemIndex;
  if (TStdEmBrowser* old = GetTab(prev)) {
    RedrawTab(prev);
    old->SetVisible(false);
  }
  if (TStdEmBrowser* now = GetTab(ItemIndex)) {
    RedrawTab(ItemIndex);
    FitToBrowserRect(*now);
    now->SetVisible(true);
  }
  if (OnTabActivate) OnTabActivate(this, ItemIndex);
}

void TstdBrowser::CloseTab(int32_t ItemIndex) {
  if (ItemIndex < 0 || ItemIndex >= TabCount()) return;
  if (OnTabBeforeClose) {
    // The handler may let other messages run: the tab is held by what it is,
    // and found again afterwards.
    const TStdEmBrowser* closing = GetTab(ItemIndex);
    bool Cancel = false;
    OnTabBeforeClose(this, ItemIndex, Cancel);
    if (Cancel) return;
    ItemIndex = IndexOfTab(closing);
    if (ItemIndex < 0) return;
  }
  const int32_t oldActive = ActiveItem_;
  const TStdEmBrowser* active = GetTab(ActiveIndex());
  std::unique_ptr<TStdEmBrowser> removed = std::move(Tabs_[size_t(ItemIndex)]);
  Tabs_.erase(Tabs_.begin() + ItemIndex);
  removed->SetVisible(false);

  if (!active) {
    ActivateTab(TabCount() - 1);
  } else if (active != removed.get()) {
    ActiveItem_ = IndexOfTab(active);
  } else {
    ActivateTab(std::min(oldActive, TabCount() - 1));
  }
  RebuildAndShow();
  FreeTab(std::move(removed));
  if (OnTabClose) OnTabClose(this, ItemIndex);
}

void TstdBrowser::FreeTab(std::unique_ptr<TStdEmBrowser> tab) {
  try {
    tab->Stop();
  } catch (...) {
  }
  // What the page still had queued reaches it (and is relayed with index -1)
  // before the control goes.
  platform::application::ProcessMessages();
  tab.reset();
}

void TstdBrowser::OpenNewWindowTab(platform::BrowserObject& ppDisp, bool& Cancel) {
  if (OnTabBeforeNewTab) {
    OnTabBeforeNewTab(this, Cancel);
    if (Cancel) return;
  }
  auto tab = std::make_unique<TStdEmBrowser>(OwnerForm_);
  tab->InitTab(*this);
  TStdEmBrowser* raw = tab.get();
  int32_t index;
  if (ActiveIndex() == TabCount() - 1) {
    Tabs_.push_back(std::move(tab));
    index = TabCount() - 1;
  } else {
    index = ActiveIndex() + 1;
    Tabs_.insert(Tabs_.begin() + index, std::move(tab));
  }
  ActivateTab(index);
  RebuildAndShow();
  if (OnTabNewTab) OnTabNewTab(this, index);
  if (IndexOfTab(raw) >= 0) ppDisp = raw->Application();
}

// ---------------------------------------------------------------- layout

void TstdBrowser::Layout() {
  TstdUIGraphics* surface = Surface();
  const int32_t SW = surface ? surface->GetWidth() : 0;
  const int32_t SH = surface ? surface->GetHeight() : 0;
  const gfx::Image* S = SideBarImage.get();
  const gfx::Image* I = TabItemImage.get();
  const gfx::Image* C = CloseImage.get();
  const gfx::Image* N = NewTabImage.get();
  const int32_t IH = I ? I->Height() : 0;
  const long double sw = I ? I->Width() / 3.0L : 0;  // one source slice
  const int32_t cw = C ? R(C->Width() / 3.0L) : 0;
  const int32_t ch = C ? C->Height() : 0;
  const int32_t closeTop = R((IH - ch) / 2.0L);
  const int32_t n = TabCount();

  SideBarRect_ = S ? TBox{0, 0, R(S->Width() / 4.0L), S->Height()} : TBox{};
  const int32_t sbw = SideBarRect_.Width;
  const int32_t nw = N ? R(N->Width() / 4.0L) : 0;

  long double w = kTabWidth;
  if (SW - sbw - nw >= n * kTabWidth) {
    TabsWidth_ = n * kTabWidth;
    for (int32_t i = 0; i < n; ++i) {
      TStdEmBrowser& t = *Tabs_[size_t(i)];
      t.TabRect = TBox{R(i * 230.0L) + sbw, 0, kTabWidth, IH};
      t.CloseRect = TBox{t.TabRect.Left + kTabWidth - 12 - cw, closeTop, cw, ch};
    }
  } else {
    TabsWidth_ = SW - sbw - nw;
    w = n > 0 ? TabsWidth_ / static_cast<long double>(n) : 0;
    for (int32_t i = 0; i < n; ++i) {
      TStdEmBrowser& t = *Tabs_[size_t(i)];
      t.TabRect = TBox{R(i * w + sbw), 0, R(w), IH};
      // The 12-pixel right margin shrinks with the tab against one slice.
      const long double margin = sw > 0 ? 12 * w / sw : 0;
      const int32_t left = R(t.TabRect.Left + t.TabRect.Width - margin - (C ? C->Width() / 3.0L : 0));
      t.CloseRect = TBox{left, closeTop, cw, ch};
    }
  }

  TGraphicsPtr g = SurfaceGraphics();
  if (g && g->GetTextRenderingHint() != gfx::TextRenderingHint::AntiAliasGridFit)
    g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);

  long double th = 0;
  if (g && InactiveTitleFont_.Font) {
    th = g->MeasureString(kNewTabCaption, InactiveTitleFont_.Font.get(),
                          gfx::RectF{0, 0, float(SW), float(SH)}, *InactiveTitleFont_.StringFormat)
             .Height;
  }

  for (auto& tab : Tabs_) {
    TStdEmBrowser& t = *tab;
    const long double inset = sw > 0 ? 8.0L * t.TabRect.Width / sw : 0;
    t.IconRect = TBox{R(t.TabRect.Left + inset), R((t.TabRect.Height - 16) / 2.0L), 16, 16};
    t.CaptionRect = TBox{t.IconRect.Left + 16, R((t.TabRect.Height - th) / 2), t.CloseRect.Left - t.IconRect.Left - t.IconRect.Width,
                         R(th)};
    if (t.CaptionRect.Width < 10) {
      // Too narrow: the icon gives its place to the caption.
      t.CaptionRect.Left = t.IconRect.Left;
      t.CaptionRect.Width += t.IconRect.Width;
      t.IconRect.Width = 0;
    }
  }

  NewTabRect_ = N ? TBox{sbw + TabsWidth_, 0, nw, N->Height()} : TBox{sbw + TabsWidth_, 0, 0, 0};
  BuildTabStates(w);
}

void TstdBrowser::BuildTabStates(long double w) {
  const gfx::Image* I = TabItemImage.get();
  const int32_t IH = I ? I->Height() : 0;
  TabStates_ = gfx::Bitmap::Create(R(w * 3), IH);
  TabStatesGraphics_ = gfx::Graphics::FromBitmap(TabStates_);
  if (!I) return;
  gfx::Graphics& g = *TabStatesGraphics_;
  const long double sw = I->Width() / 3.0L;
  // The three backgrounds at width w, their 8-pixel ends unscaled.
  for (int k = 0; k < 3; ++k) {
    g.DrawImage(I, gfx::RectI{R(k * w + 8), 0, R(w - 16), IH}, gfx::RectI{R(k * sw + 8), 0, R(sw - 16), IH});
    g.DrawImage(I, gfx::RectI{R(k * w), 0, 8, IH}, gfx::RectI{R(k * sw), 0, 8, IH});
    g.DrawImage(I, gfx::RectI{R((k + 1) * w - 8), 0, 8, IH}, gfx::RectI{R((k + 1) * sw - 8), 0, 8, IH});
  }
}

// ---------------------------------------------------------------- drawing

void TstdBrowser::Rebuild() {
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
  if (TGraphicsPtr g = SurfaceGraphics()) g->Clear(0x00FFFFFF);
}

void TstdBrowser::DrawTab(int32_t i) {
  TGraphicsPtr g = SurfaceGraphics();
  if (!g || !IsValidTab(i)) return;
  TStdEmBrowser& t = *Tabs_[size_t(i)];

  if (TabStates_ && TabItemImage) {
    const int32_t slice = i == ActiveItem_ ? 2 : i == HotItem_ ? 1 : 0;
    const int32_t sw3 = R(TabStates_->Width() / 3.0L);
    g->DrawImage(TabStates_.get(), RectOf(t.TabRect), gfx::RectI{sw3 * slice, 0, sw3, TabItemImage->Height()});
  }

  if (t.IconRect.Width > 0) {
    if (t.Loading && ProcessImage) {
      const gfx::Image& P = *ProcessImage;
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
  const TstdFontGroup& f = active ? ActiveTitleFont_ : InactiveTitleFont_;
  if (!f.Font || !f.FontBrush) return nullptr;
  TStdEmBrowser::CaptionPicture& c = tab.CaptionPicture_;
  const TBox& r = tab.CaptionRect;
  // A page whose process does not answer says so on its tab.
  const std::string text = tab.Recovery.Hung() ? TPageRecovery::HungCaption(tab.Caption) : tab.Caption;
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
  TGraphicsPtr g = SurfaceGraphics();
  if (!g || !SideBarImage) return;
  if (HotItem_ != kSideBar) SideBarState_ = 0;
  const gfx::Image& S = *SideBarImage;
  const long double q = S.Width() / 4.0L;
  g->DrawImage(&S, RectOf(SideBarRect_), gfx::RectI{R(q * SideBarState_), 0, R(q), S.Height()});
}

void TstdBrowser::DrawNewTab() {
  TGraphicsPtr g = SurfaceGraphics();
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
  const TBox& icon = Tabs_[size_t(i)]->IconRect;
  if (icon.Width <= 0) return;
  // The whole tab drawn through a clip: the same pixels as RedrawTab there.
  RedrawSurfaceRect(EdgesOf(icon), [&] {
    TGraphicsPtr g = SurfaceGraphics();
    if (!g) return;
    g->SetClip(RectOf(icon));
    DrawTab(i);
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

// ---------------------------------------------------------------- pointer

int32_t TstdBrowser::HitTest(int32_t x, int32_t y, bool& onClose) const {
  onClose = false;
  if (Contains(SideBarRect_, x, y)) return kSideBar;
  if (Contains(NewTabRect_, x, y)) return kNewTab;
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TStdEmBrowser& t = *Tabs_[size_t(i)];
    if (Contains(t.TabRect, x, y)) {
      onClose = Contains(t.CloseRect, x, y);
      return i;
    }
  }
  return kTabBar;
}

void TstdBrowser::SurfaceMouseMessage(TWMMouse& m) {
  const TPoint p = SurfacePoint(m);
  const int32_t prev = HotItem_;
  bool onClose = false;
  HotItem_ = HitTest(p.X, p.Y, onClose);
  const TShiftState shift = KeysToShiftState(m.Keys);
  switch (MouseActionOf(m.Msg)) {
    case TMouseAction::Move:
      HandleMouseMove(prev, onClose, shift, p);
      break;
    case TMouseAction::Press:
      HandleButtonDown(prev, onClose, MouseButtonOfMessage(m.Msg), shift, p);
      break;
    case TMouseAction::Release:
      HandleButtonUp(prev, onClose, MouseButtonOfMessage(m.Msg), shift, p);
      break;
    case TMouseAction::DoubleClick:
      HandleDoubleClick(onClose);
      break;
    case TMouseAction::None:
      break;
  }
}

void TstdBrowser::HandleMouseMove(int32_t prev, bool onClose, TShiftState shift, TPoint p) {
  const int32_t hot = HotItem_;
  if (prev != hot) {
    SetPartState(prev, 0);
    SetPartState(hot, 1);
  } else if (TStdEmBrowser* t = GetTab(hot)) {
    if (onClose && t->CloseState == 0) {
      t->CloseState = 1;
      RedrawTab(hot);
    } else if (!onClose && t->CloseState != 0) {
      t->CloseState = 0;
      RedrawTab(hot);
    }
  }
  if (hot == kTabBar) {
    if (OnTabBarMouseMove) OnTabBarMouseMove(this, shift, p.X, p.Y);
  } else if (hot == kSideBar) {
    if (OnSideBarButtonMouseMove)
      OnSideBarButtonMouseMove(this, shift, p.X - SideBarRect_.Left, p.Y - SideBarRect_.Top);
  } else if (hot == kNewTab) {
    if (OnNewTabButtonMouseMove) OnNewTabButtonMouseMove(this, shift, p.X - NewTabRect_.Left, p.Y - NewTabRect_.Top);
  } else if (const TStdEmBrowser* t = GetTab(hot); t && !onClose) {
    if (OnTabItemMouseMove) OnTabItemMouseMove(this, hot, shift, p.X - t->TabRect.Left, p.Y - t->TabRect.Top);
  }
}

void TstdBrowser::HandleButtonDown(int32_t prev, bool onClose, TMouseButton button, TShiftState shift, TPoint p) {
  const int32_t hot = HotItem_;
  PressedItem_ = hot;
  PressedOnClose_ = onClose;
  // Tabs get no pressed look.
  if (prev < 0) SetPartState(prev, 0);
  if (hot < 0) SetPartState(hot, 2);
  if (hot == kNewTab) {
    if (OnNewTabButtonMouseDown)
      OnNewTabButtonMouseDown(this, button, shift, p.X - NewTabRect_.Left, p.Y - NewTabRect_.Top);
  } else if (hot == kSideBar) {
    if (OnSideBarButtonMouseDown)
      OnSideBarButtonMouseDown(this, button, shift, p.X - SideBarRect_.Left, p.Y - SideBarRect_.Top);
  } else if (hot == kTabBar) {
    if (OnTabBarMouseDown) OnTabBarMouseDown(this, button, shift, p.X, p.Y);
  } else if (const TStdEmBrowser* t = GetTab(hot)) {
    if (onClose) {
      if (OnTabCloseButtonMouseDown)
        OnTabCloseButtonMouseDown(this, hot, button, shift, p.X - t->CloseRect.Left, p.Y - t->CloseRect.Top);
    } else if (OnTabItemMouseDown) {
      OnTabItemMouseDown(this, hot, button, shift, p.X - t->TabRect.Left, p.Y - t->TabRect.Top);
    }
  }
}

void TstdBrowser::HandleButtonUp(int32_t prev, bool onClose, TMouseButton button, TShiftState shift, TPoint p) {
  const int32_t hot = HotItem_;
  const bool click = hot == PressedItem_;
  const bool closeClick = click && PressedOnClose_;
  SetPartState(prev, 0);
  SetPartState(hot, 1);
  if (hot == kNewTab) {
    if (OnNewTabButtonMouseUp) OnNewTabButtonMouseUp(this, button, shift, p.X - NewTabRect_.Left, p.Y - NewTabRect_.Top);
    if (click && OnNewTabButtonClick) OnNewTabButtonClick(this);
  } else if (hot == kSideBar) {
    if (OnSideBarButtonMouseUp)
      OnSideBarButtonMouseUp(this, button, shift, p.X - SideBarRect_.Left, p.Y - SideBarRect_.Top);
    if (click && OnSideBarButtonClick) OnSideBarButtonClick(this);
  } else if (hot == kTabBar) {
    if (OnTabBarMouseUp) OnTabBarMouseUp(this, button, shift, p.X, p.Y);
    if (click && OnTabBarClick) OnTabBarClick(this);
  } else if (const TStdEmBrowser* t = GetTab(hot)) {
    if (onClose) {
      const TBox r = t->CloseRect;
      if (OnTabCloseButtonMouseUp) OnTabCloseButtonMouseUp(this, hot, button, shift, p.X - r.Left, p.Y - r.Top);
      if (closeClick && OnTabCloseButtonClick) OnTabCloseButtonClick(this, hot);
    } else {
      const TBox r = t->TabRect;
      if (OnTabItemMouseUp) OnTabItemMouseUp(this, hot, button, shift, p.X - r.Left, p.Y - r.Top);
      if (click && OnTabItemClick) OnTabItemClick(this, hot);
    }
  }
}

void TstdBrowser::HandleDoubleClick(bool onClose) {
  const int32_t hot = HotItem_;
  if (hot != PressedItem_) return;
  if (hot == kTabBar) {
    if (OnTabBarDblClick) OnTabBarDblClick(this);
  } else if (hot == kSideBar) {
    if (OnSideBarButtonDblClick) OnSideBarButtonDblClick(this);
  } else if (hot == kNewTab) {
    if (OnNewTabButtonDblClick) OnNewTabButtonDblClick(this);
  } else if (IsValidTab(hot) && !onClose) {
    if (OnTabItemDblClick) OnTabItemDblClick(this, hot);
  }
}

void TstdBrowser::SurfaceMouseLeave() {
  const int32_t prev = HotItem_;
  HotItem_ = kTabBar;
  if (TStdEmBrowser* t = GetTab(prev)) t->CloseState = 0;
  SetPartState(prev, 0);
}

// ---------------------------------------------------------------- loading

void TstdBrowser::LoadingTick() {
  bool anyLoading = false;
  // Handlers may close tabs: each tab is found again after one ran.
  std::vector<TStdEmBrowser*> tabs;
  tabs.reserve(Tabs_.size());
  for (auto& t : Tabs_) tabs.push_back(t.get());
  for (TStdEmBrowser* t : tabs) {
    int32_t i = IndexOfTab(t);
    if (i < 0 || !t->Loading) continue;
    anyLoading = true;
    const int32_t state = t->ReadyState();
    const bool quiet = (state == platform::readystate::Uninitialized || state == platform::readystate::Interactive ||
                        state == platform::readystate::Complete) &&
                       !t->Busy();
    if (quiet && t->QuietTicks >= 8) {
      if (OnloadingComplete) {
        OnloadingComplete(i, t);
        i = IndexOfTab(t);
        if (i < 0) continue;
      }
      t->Loading = false;
    } else {
      t->QuietTicks = quiet ? t->QuietTicks + 1 : 0;
      t->AnimationFrame = t->AnimationFrame + 1 > 16 ? 1 : t->AnimationFrame + 1;
    }
    // Only the icon place changes.
    RedrawTabIcon(i);
  }
  if (!anyLoading) LoadingTimer_->SetEnabled(false);
}

// ---------------------------------------------------------------- navigation

void TstdBrowser::TabBeforeNavigate2(TStdEmBrowser& tab, platform::BrowserObject pDisp,
                                     platform::NavigationArgs& args, bool& Cancel) {
  int32_t ItemIndex = IndexOfTab(&tab);
  if (OnBeforeNavigate2) {
    stdbrowserEvent::TOnBeforeNavigate2 handler = OnBeforeNavigate2;
    handler(ItemIndex, &tab, pDisp, args.url, args.flags, args.targetFrameName, args.postData, args.headers,
            Cancel);
    if (ItemIndex != -1) ItemIndex = IndexOfTab(&tab);  // the handler may have closed it
  }
  if (Cancel || ItemIndex == -1) return;
  if (ItemIndex == ActiveItem_) FitToBrowserRect(tab);
  if (pDisp != tab.Application()) return;  // a frame's navigation
  tab.Recovery.NavigationStarted();
  UpdateSiteIcon(tab, ItemIndex, args.url);
  tab.StartLoading();
  if (!LoadingTimer_->Enabled()) LoadingTimer_->SetEnabled(true);
  if (OnLoadingStart) OnLoadingStart(ItemIndex, &tab);
}

void TstdBrowser::TabMoved(TStdEmBrowser& tab) {
  const int32_t i = IndexOfTab(&tab);
  if (i >= 0 && i == ActiveItem_) FitToBrowserRect(tab);
}

void TstdBrowser::UpdateSiteIcon(TStdEmBrowser& tab, int32_t ItemIndex, const std::string& url) {
  std::string iconAddress, localFile;
  FindCachedSiteIcon(url, iconAddress, localFile);
  if (!localFile.empty()) {
    tab.Icon = gfx::Image::FromFile(localFile);
    return;
  }
  tab.Icon = DefaultIconImage;
  Icons_->Add(TstdIcon{url, ItemIndex, &tab});
}
