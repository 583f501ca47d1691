// The tab strip: its tabs, the loading animation and what navigation tells
// it. Layout and painting are in stdBrowserPaint.cpp, the pointer in
// stdBrowserInput.cpp, the tabs' own wiring in stdEmBrowser.cpp, the icons in
// tab_icons.cpp.
#include "browser/stdBrowser.h"

#include <algorithm>
#include <utility>

#include "platform/framework.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;

namespace {

// Both title fonts get the same face and size and differ only in colour.
void BuildFontGroup(FontGroup& f, const std::string& face, uint32_t color) {
  f.FontName = face;
  f.FontSize = 12.0L;
  f.FontStyle = 0;
  f.FontColor = color;
  f.BuildFont();
  // A caption too long for its tab ends in an ellipsis before the close button.
  f.StringFormat = std::make_shared<gfx::StringFormat>(gfx::StringFormatFlagsNoWrap, 0);
  f.StringFormat->SetTrimming(gfx::StringTrimming::EllipsisCharacter);
}

}  // namespace

TstdBrowser::TstdBrowser(platform::Form& AOwner) : OwnerForm_(AOwner) {
  // Ticks every 50 ms once TabBeforeNavigate2 starts it, and LoadingTick turns it off when no tab
  // is loading.
  LoadingTimer_ = std::make_unique<platform::FormTimer>(AOwner, 50, false);
  LoadingTimer_->OnTimer = [this] { LoadingTick(); };
  const std::string face = ui::GetIconTitleFont().FaceName;
  BuildFontGroup(InactiveTitleFont_, face, 0xFF606C79);
  BuildFontGroup(ActiveTitleFont_, face, 0xFF202020);
  Icons_ = std::make_unique<IconFetcher>();
}

// The icon fetcher and the timer, which reach tabs through TstdIcon and LoadingTick, go before the
// tabs themselves.
TstdBrowser::~TstdBrowser() {
  Icons_.reset();
  LoadingTimer_.reset();
  Tabs_.clear();
}

// ---------------------------------------------------------------- surface

void TstdBrowser::AttachSurface(TstdUIGraphics* g) { BindSurface(g); }

void TstdBrowser::SurfaceGraphicsReset() {
  if (GraphicsPtr g = SurfaceGraphics()) g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
}

// ---------------------------------------------------------------- tabs

int32_t TstdBrowser::ActiveIndex() const { return ActiveItem_ < TabCount() ? ActiveItem_ : -1; }

// Null slots count as invalid, as do out-of-range indices.
bool TstdBrowser::IsValidTab(int32_t ItemIndex) const {
  return ItemIndex >= 0 && ItemIndex < TabCount() && Tabs_[size_t(ItemIndex)];
}

TStdEmBrowser* TstdBrowser::GetTab(int32_t ItemIndex) const {
  return IsValidTab(ItemIndex) ? Tabs_[size_t(ItemIndex)].get() : nullptr;
}

// Linear search by identity, used to find a tab again after a handler may have closed or inserted
// tabs and shifted every index.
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

// Bounds are set only when they differ, so repeated fits of an unchanged rect cost nothing.
void TstdBrowser::FitToBrowserRect(TStdEmBrowser& tab) const {
  const TabBox& r = BrowserRect_;
  if (tab.Left() != r.Left || tab.Top() != r.Top || tab.Width() != r.Width || tab.Height() != r.Height)
    tab.SetBounds(r.Left, r.Top, r.Width, r.Height);
}

// Only the active tab is resized now; hidden tabs are fitted when ActivateTab shows them.
void TstdBrowser::SetBrowserRect(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  BrowserRect_ = TabBox{Left, Top, Width, Height};
  if (TStdEmBrowser* tab = GetTab(ActiveItem_)) FitToBrowserRect(*tab);
}

// Returns the new index, or -1 when any step in the try throws. RebuildAndShow runs either way.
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
    // Activation comes before Navigate, so the tab is shown and fitted before its first navigation
    // is reported.
    if (Activate) ActivateTab(TabCount() - 1);
    raw->Navigate(address);
  } catch (...) {
    index = -1;
  }
  RebuildAndShow();
  return index;
}

// Activating the index that is already active hides and then shows the same tab, and still fires
// OnTabActivate.
void TstdBrowser::ActivateTab(int32_t ItemIndex) {
  if (ItemIndex < 0 || ItemIndex >= TabCount()) return;
  if (OnTabBeforeActivate) {
    bool Cancel = false;
    OnTabBeforeActivate(this, ItemIndex, Cancel);
    if (Cancel) return;
  }
  const int32_t prev = ActiveItem_;
  ActiveItem_ = ItemIndex;
  // On the first activation ActiveItem_ names no tab, so nothing is hidden.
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
  // After the erase, later tabs shift down by one. If the closed tab was active, the one now at
  // its place (or the last) is activated. For example, with four tabs and the active tab 3 closed,
  // min(3, 2) activates 2. If another tab was active, only its index is corrected, with no events.
  const int32_t oldActive = ActiveItem_;
  const TStdEmBrowser* active = GetTab(ActiveIndex());
  std::unique_ptr<TStdEmBrowser> removed = std::move(Tabs_[size_t(ItemIndex)]);
  Tabs_.erase(Tabs_.begin() + ItemIndex);
  // Hidden at once, because the control is freed only after the strip is rebuilt.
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
  // ItemIndex is the closed tab's former position and no longer names a tab.
  if (OnTabClose) OnTabClose(this, ItemIndex);
}

// Errors from Stop are swallowed so the control is still freed. While messages are processed,
// IndexOfTab no longer finds the tab, which is why its events carry -1.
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
  // The new tab goes right after the active one, or at the end when the active tab is last. With
  // no tabs both sides are -1, so it is appended at index 0.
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
  // OnTabNewTab may close the new tab; ppDisp is left unchanged unless the tab is still in the
  // strip.
  if (IndexOfTab(raw) >= 0) ppDisp = raw->Application();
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
    // A tab counts as quiet in these three ready states when it is also not busy. Quiet ticks are
    // counted up to 8, so the ninth quiet tick in a row, about 450 ms at the timer's rate, ends
    // the loading. Any busy tick resets the count.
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
      // Frames cycle from 1 to 16 and back to 1, one frame per tick.
      t->AnimationFrame = t->AnimationFrame + 1 > 16 ? 1 : t->AnimationFrame + 1;
    }
    // Only the icon place changes.
    RedrawTabIcon(i);
  }
  // The timer stops itself, and TabBeforeNavigate2 starts it again on the next top-level
  // navigation.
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
    // Looked up again only if the tab was found before the handler ran; a tab outside the strip
    // still reaches the handler with -1.
    if (ItemIndex != -1) ItemIndex = IndexOfTab(&tab);  // the handler may have closed it
  }
  if (Cancel || ItemIndex == -1) return;
  if (ItemIndex == ActiveItem_) FitToBrowserRect(tab);
  // Frame navigations stop after the fit. Only top-level ones reset recovery, the icon and the
  // loading animation.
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

// A cached local icon is used directly. Otherwise the default icon shows while a fetch is queued
// with the URL, the index at this time and the tab.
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
