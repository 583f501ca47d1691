// The pointer over the tab strip: hit-testing, hover, clicks on tabs and
// their close buttons, the side bar and the new-tab button.
#include "browser/stdBrowser.h"

namespace {

// Both edges included, so a zero-size box still holds its corner.
bool Contains(const TabBox& b, int32_t x, int32_t y) {
  // Two boxes that share an edge both hold it: tab 0 at Left 0, Width 230 and tab 1 at Left 230
  // both contain x = 230, and HitTest's first match decides.
  return b.Left <= x && x <= b.Left + b.Width && b.Top <= y && y <= b.Top + b.Height;
}

}  // namespace

// ---------------------------------------------------------------- pointer

int32_t TstdBrowser::HitTest(int32_t x, int32_t y, bool& onClose) const {
  // Reset first, so every result other than a tab hit reports false.
  onClose = false;
  // The side bar and the new-tab button are tested before the tabs and win where boxes overlap;
  // tabs are scanned by index, so on a shared edge the lower index wins.
  if (Contains(SideBarRect_, x, y)) return kSideBar;
  if (Contains(NewTabRect_, x, y)) return kNewTab;
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TStdEmBrowser& t = *Tabs_[size_t(i)];
    if (Contains(t.TabRect, x, y)) {
      onClose = Contains(t.CloseRect, x, y);
      return i;
    }
  }
  // A point outside every box counts as the empty bar.
  return kTabBar;
}

void TstdBrowser::SurfaceMouseMessage(TWMMouse& m) {
  const TPoint p = SurfacePoint(m);
  // The previous hot part is kept before HotItem_ is replaced, so the handlers can return the part
  // the pointer left to its normal look.
  const int32_t prev = HotItem_;
  bool onClose = false;
  HotItem_ = HitTest(p.X, p.Y, onClose);
  const TShiftState shift = KeysToShiftState(m.Keys);
  switch (MouseActionOf(m.Msg)) {
    case MouseAction::Move:
      HandleMouseMove(prev, onClose, shift, p);
      break;
    case MouseAction::Press:
      HandleButtonDown(prev, onClose, MouseButtonOfMessage(m.Msg), shift, p);
      break;
    case MouseAction::Release:
      HandleButtonUp(prev, onClose, MouseButtonOfMessage(m.Msg), shift, p);
      break;
    case MouseAction::DoubleClick:
      HandleDoubleClick(onClose);
      break;
    // An unclassified message still updates HotItem_, without any redraw or event.
    case MouseAction::None:
      break;
  }
}

void TstdBrowser::HandleMouseMove(int32_t prev, bool onClose, TShiftState shift, TPoint p) {
  const int32_t hot = HotItem_;
  // Crossing to another part sets the old one to normal (0) and the new one to hover (1);
  // SetPartState ignores kTabBar, so the empty bar passes through harmlessly.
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
  // Handlers get coordinates relative to the part's box; the empty bar gets surface coordinates.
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
  // The pressed part and whether the press was on a close button are kept for the release and the
  // double click to match against.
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
    // A press on the close button raises only the close-button event, not the tab's.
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
  // A click needs the release over the same part code as the press: pressing tab 2 and releasing
  // on tab 3 raises only tab 3's MouseUp.
  const bool click = hot == PressedItem_;
  // closeClick also needs the press to have been on a close button.
  const bool closeClick = click && PressedOnClose_;
  // The release ends the pressed look set by HandleButtonDown, leaving the part under the pointer
  // hovered.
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
      const TabBox r = t->CloseRect;
      if (OnTabCloseButtonMouseUp) OnTabCloseButtonMouseUp(this, hot, button, shift, p.X - r.Left, p.Y - r.Top);
      if (closeClick && OnTabCloseButtonClick) OnTabCloseButtonClick(this, hot);
    } else {
      const TabBox r = t->TabRect;
      if (OnTabItemMouseUp) OnTabItemMouseUp(this, hot, button, shift, p.X - r.Left, p.Y - r.Top);
      if (click && OnTabItemClick) OnTabItemClick(this, hot);
    }
  }
}

void TstdBrowser::HandleDoubleClick(bool onClose) {
  const int32_t hot = HotItem_;
  // A double click counts only over the part of the last press.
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
  // Leaving the surface hands hover to the empty bar, and the tab left behind loses its
  // close-button hover before it is redrawn.
  HotItem_ = kTabBar;
  if (TStdEmBrowser* t = GetTab(prev)) t->CloseState = 0;
  SetPartState(prev, 0);
}
