// Window operations of the core: creation, identity, visibility, bounds,
// state, z-order, backing stores and the default window procedure.
#include <algorithm>
#include <cstring>

#include "platform/core/core.h"
#include "platform/core/core_state.h"

namespace platform::detail {

// Keeps topmost windows above the others, and each window's owned windows
// above it, without otherwise changing the order.
static void NormaliseZOrder() {
  auto& z = Core().zorder;
  std::stable_partition(z.begin(), z.end(), [](Hwnd h) {
    WindowRecord* r = Rec(h);
    return r && (r->style & style::Topmost);
  });
}

static void RaiseWithOwned(Hwnd h) {
  auto& z = Core().zorder;
  auto it = std::find(z.begin(), z.end(), h);
  if (it == z.end()) return;
  z.erase(it);
  z.insert(z.begin(), h);
  // Owned windows go above their owner, keeping their relative order.
  std::vector<Hwnd> owned;
  for (Hwnd o : z)
    if (WindowRecord* r = Rec(o); r && r->owner == h) owned.push_back(o);
  for (auto oit = owned.rbegin(); oit != owned.rend(); ++oit) RaiseWithOwned(*oit);
}

static void ResizeStore(WindowRecord& r);

// A window's store is made when something first draws into it or presents
// it, not at creation: windows that stay hidden (the game window until a
// game opens, a browser control's host that its page covers) keep none. An
// empty store reads as fully transparent, as a fresh one would; one that was
// only cleared to a colour reads as that colour.
static void MakeStore(WindowRecord& r) {
  if (!r.store.empty()) return;
  if (r.storeFill != 0) {
    // The colour at the size the window had when it was cleared, then
    // resized as a store made then would have been.
    r.store.assign(static_cast<size_t>(r.storeWidth) * static_cast<size_t>(r.storeHeight), r.storeFill);
    r.storeFill = 0;
    ResizeStore(r);
    return;
  }
  const int32_t w = std::max(0, r.bounds.Width());
  const int32_t h = std::max(0, r.bounds.Height());
  if (w == 0 || h == 0) return;
  r.store.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  r.storeWidth = w;
  r.storeHeight = h;
}

static void ResizeStore(WindowRecord& r) {
  if (r.store.empty()) {
    // A cleared colour keeps its size; only the new part would be empty.
    if (r.storeFill != 0 && (r.storeWidth != r.bounds.Width() || r.storeHeight != r.bounds.Height())) MakeStore(r);
    return;  // otherwise made at the new size when needed
  }
  const int32_t w = std::max(0, r.bounds.Width());
  const int32_t h = std::max(0, r.bounds.Height());
  if (w == r.storeWidth && h == r.storeHeight) return;
  std::vector<uint32_t> fresh(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // Keep what still fits, so a resize doesn't flash an empty window.
  const int32_t cw = std::min(w, r.storeWidth), ch = std::min(h, r.storeHeight);
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(&fresh[static_cast<size_t>(y) * w], &r.store[static_cast<size_t>(y) * r.storeWidth],
                static_cast<size_t>(cw) * 4);
  r.store = std::move(fresh);
  r.storeWidth = w;
  r.storeHeight = h;
}

// `fromSystem`: the system already did it, so the backend is not asked again.
static void Activate(Hwnd h, bool fromSystem = false) {
  auto& c = Core();
  if (!fromSystem) c.backend->WindowActivated(h);
  if (c.foreground == h) return;
  Hwnd old = c.foreground;
  c.foreground = h;
  if (old && Rec(old)) CallProc(old, wm::Activate, 0, h);
  if (h && Rec(h)) CallProc(h, wm::Activate, 1, old);
}

static void SetVisible(WindowRecord& r, bool visible) {
  if (r.visible == visible) return;
  r.visible = visible;
  if (visible && !r.shownOnce) r.shownOnce = true;
  if (visible && !r.paintedAhead) r.paintPending = true;
  r.paintedAhead = false;
  Hwnd h = r.hwnd;
  CallProc(h, wm::ShowWindow, visible ? 1 : 0, 0);
  if (WindowRecord* shown = Rec(h); shown && shown->visible && shown->storeReleased) {
    // Its first frame is its whole picture, as it was before it was hidden.
    shown->storeReleased = false;
    PaintNow(h);
  }
  if (Rec(h)) Core().backend->WindowVisibilityChanged(h);
}

// Applies new bounds and tells the window what changed.
static void ApplyBounds(Hwnd h, TRect wanted) {
  WindowRecord* r = Rec(h);
  if (!r) return;
  WindowPos pos{h, wanted.Left, wanted.Top, wanted.Width(), wanted.Height()};
  CallProc(h, wm::WindowPosChanging, 0, reinterpret_cast<LParam>(&pos));
  r = Rec(h);
  if (!r) return;
  TRect nb = RectOfSize(pos.x, pos.y, std::max(0, pos.cx), std::max(0, pos.cy));
  const bool moved = nb.Left != r->bounds.Left || nb.Top != r->bounds.Top;
  const bool sized = nb.Width() != r->bounds.Width() || nb.Height() != r->bounds.Height();
  if (!moved && !sized) return;
  r->bounds = nb;
  if (sized) {
    ResizeStore(*r);
    r->paintPending = true;
    r->paintedAhead = false;
  }
  Core().backend->WindowBoundsChanged(h);
  if (moved) CallProc(h, wm::Move, 0, MakePointParam(nb.Left, nb.Top));
  if (sized && Rec(h)) {
    SizeKind kind = r->state == WindowState::Maximized ? SizeKind::Maximized
                    : r->state == WindowState::Minimized ? SizeKind::Minimized
                                                         : SizeKind::Restored;
    CallProc(h, wm::Size, static_cast<WParam>(kind), MakePointParam(nb.Width(), nb.Height()));
  }
  if (Rec(h)) CallProc(h, wm::WindowPosChanged, 0, reinterpret_cast<LParam>(&pos));
}

static void HideOwnedWhileMinimised(Hwnd owner, bool minimised) {
  std::vector<Hwnd> owned;
  Core().windows.ForEach([&](WindowRecord& r) {
    if (r.owner == owner) owned.push_back(r.hwnd);
  });
  for (Hwnd o : owned) {
    WindowRecord* r = Rec(o);
    if (!r) continue;
    if (minimised && r->visible) {
      r->hiddenByOwner = true;
      SetVisible(*r, false);
    } else if (!minimised && r->hiddenByOwner) {
      r->hiddenByOwner = false;
      SetVisible(*r, true);
    }
  }
}

static void SetState(Hwnd h, WindowState state) {
  WindowRecord* r = Rec(h);
  if (!r || r->state == state) return;
  const WindowState old = r->state;
  if (old == WindowState::Normal) r->normalBounds = r->bounds;
  if (state == WindowState::Minimized) r->restoreState = old;
  r->state = state;
  Core().backend->WindowStateChanged(h);
  if (state == WindowState::Minimized) {
    HideOwnedWhileMinimised(h, true);
    if (Rec(h)) CallProc(h, wm::Size, static_cast<WParam>(SizeKind::Minimized), 0);
    if (Core().foreground == h) Activate(0);
    return;
  }
  if (old == WindowState::Minimized) HideOwnedWhileMinimised(h, false);
  if (!Rec(h)) return;
  const TRect before = r->bounds;
  if (state == WindowState::Maximized) {
    ApplyBounds(h, r->parent ? GetClientRect(r->parent) : GetWorkArea());
  } else {
    ApplyBounds(h, r->normalBounds);
  }
  // The window hears of its new state even when its size stays (back from
  // minimised to maximised, say).
  r = Rec(h);
  if (r && r->bounds.Width() == before.Width() && r->bounds.Height() == before.Height()) {
    const SizeKind kind = state == WindowState::Maximized ? SizeKind::Maximized : SizeKind::Restored;
    CallProc(h, wm::Size, static_cast<WParam>(kind), MakePointParam(r->bounds.Width(), r->bounds.Height()));
  }
}

void SystemMovedWindow(Hwnd hwnd, const TRect& screenBounds) { ApplyBounds(hwnd, screenBounds); }
void ApplyState(Hwnd hwnd, WindowState state) { SetState(hwnd, state); }
void SystemChangedState(Hwnd hwnd, WindowState state) {
  // A window manager that un-minimises a window says nothing of its other
  // states: it comes back as it was minimised (a maximised one maximised).
  WindowRecord* r = Rec(hwnd);
  if (r && r->state == WindowState::Minimized && state == WindowState::Normal) state = r->restoreState;
  SetState(hwnd, state);
}
void SystemActivatedWindow(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  Activate(r && !r->parent ? hwnd : 0, true);
}

bool IsSeeThroughAt(Hwnd hwnd, TPoint client) {
  WindowRecord* r = Rec(hwnd);
  if (!r || !(r->style & style::Layered)) return false;
  if (r->store.empty() && r->storeFill == 0)
    return client.X >= 0 && client.Y >= 0 && client.X < r->bounds.Width() && client.Y < r->bounds.Height();
  if (client.X < 0 || client.Y < 0 || client.X >= r->storeWidth || client.Y >= r->storeHeight) return false;
  const uint32_t p =
      r->store.empty() ? r->storeFill : r->store[static_cast<size_t>(client.Y) * r->storeWidth + client.X];
  if ((p >> 24) == 0) return true;
  return r->useColorKey && (p >> 24) == 0xFF && (p & 0xFFFFFF) == r->colorKey;
}

std::optional<WindowInfo> GetWindowInfo(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return std::nullopt;
  return WindowInfo{r->hwnd,   r->className, r->title,    r->owner,       r->parent,   r->style,
                    r->visible, r->state,    r->bounds,   r->colorKey,    r->useColorKey, r->alpha,
                    r->cloaked};
}

std::vector<Hwnd> TopLevelWindowsBottomFirst() {
  std::vector<Hwnd> out;
  for (auto it = Core().zorder.rbegin(); it != Core().zorder.rend(); ++it)
    if (WindowRecord* r = Rec(*it); r && r->visible) out.push_back(*it);
  return out;
}

std::vector<Hwnd> ChildWindows(Hwnd parent) {
  std::vector<Hwnd> out;
  Core().windows.ForEach([&](WindowRecord& r) {
    if (r.parent == parent) out.push_back(r.hwnd);
  });
  return out;
}

}  // namespace platform::detail

namespace platform {

using namespace detail;

Hwnd CreateWindow(const CreateParams& p) {
  auto& c = Core();
  if (!c.initialised || !OnUiThread()) return 0;
  if (p.parent != 0 && !Rec(p.parent)) return 0;
  auto rec = std::make_unique<WindowRecord>();
  rec->hwnd = AllocateHandle();
  if (rec->hwnd == 0) return 0;
  rec->className = p.className;
  rec->title = p.title;
  rec->owner = Rec(p.owner) ? p.owner : 0;
  rec->parent = p.parent;
  rec->style = p.style | (p.parent ? style::Child : 0);
  rec->bounds = RectOfSize(p.bounds.Left, p.bounds.Top, std::max(0, p.bounds.Width()),
                           std::max(0, p.bounds.Height()));
  rec->normalBounds = rec->bounds;
  rec->proc = p.proc;
  ResizeStore(*rec);
  Hwnd h = rec->hwnd;
  {
    std::lock_guard lock(c.windows.mutex);
    c.windows.Add(std::move(rec));
  }
  if (p.parent == 0) {
    c.zorder.insert(c.zorder.begin(), h);
    NormaliseZOrder();
  }
  c.backend->WindowCreated(h);
  CallProc(h, wm::Create, 0, 0);
  return Rec(h) ? h : 0;
}

void DestroyWindow(Hwnd hwnd) {
  auto& c = Core();
  WindowRecord* r = Rec(hwnd);
  if (!r || r->destroying) return;
  {
    std::lock_guard lock(c.windows.mutex);
    r->destroying = true;
  }
  // Owned and child windows go first.
  std::vector<Hwnd> dependants;
  c.windows.ForEach([&](WindowRecord& o) {
    if ((o.owner == hwnd || o.parent == hwnd) && !o.destroying) dependants.push_back(o.hwnd);
  });
  for (Hwnd d : dependants) DestroyWindow(d);
  if (Rec(hwnd) && Rec(hwnd)->visible) {
    Rec(hwnd)->visible = false;
    c.backend->WindowVisibilityChanged(hwnd);
  }
  CallProc(hwnd, wm::Destroy, 0, 0);
  KillTimersFor(hwnd);
  RemoveMessagesFor(hwnd);
  ForgetPressesOn(hwnd);
  if (c.foreground == hwnd) c.foreground = 0;
  c.zorder.erase(std::remove(c.zorder.begin(), c.zorder.end(), hwnd), c.zorder.end());
  c.backend->WindowDestroyed(hwnd);
  std::lock_guard lock(c.windows.mutex);
  c.windows.Remove(hwnd);
}

bool IsWindow(Hwnd hwnd) {
  if (hwnd == 0) return false;
  if (SlotOfHandle(hwnd) == Core().slot) return Rec(hwnd) != nullptr;
  return false;
}

bool IsLocalWindow(Hwnd hwnd) { return hwnd != 0 && Rec(hwnd) != nullptr; }

std::string GetClassName(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->className : std::string();
}

std::string GetWindowText(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->title : std::string();
}

void SetWindowText(Hwnd hwnd, const std::string& text) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->title == text) return;
  {
    std::lock_guard lock(Core().windows.mutex);
    r->title = text;
  }
  Core().backend->WindowTitleChanged(hwnd);
}

Hwnd GetOwner(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->owner : 0;
}

void SetOwner(Hwnd hwnd, Hwnd owner) {
  WindowRecord* r = Rec(hwnd);
  if (!r || owner == hwnd) return;
  // No cycles: an owner may not be owned (directly or not) by the window.
  for (Hwnd o = owner; o; o = GetOwner(o))
    if (o == hwnd) return;
  r->owner = Rec(owner) ? owner : 0;
  Core().backend->WindowStyleChanged(hwnd);
}

Hwnd GetParent(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->parent : 0;
}

uint32_t GetStyle(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->style : 0;
}

void SetStyle(Hwnd hwnd, uint32_t s) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  r->style = s | (r->parent ? style::Child : 0);
  NormaliseZOrder();
  Core().backend->WindowStyleChanged(hwnd);
}

// Raises a shown top-level window with its owned ones and activates it.
static void RaiseShown(Hwnd hwnd, bool activate) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->parent) return;
  RaiseWithOwned(hwnd);
  NormaliseZOrder();
  Core().backend->WindowZOrderChanged(hwnd);
  if (activate && Rec(hwnd)) Activate(hwnd);
}

void WaitUntilOnScreen(Hwnd hwnd, uint32_t timeoutMs) {
  if (Rec(hwnd)) Core().backend->WaitUntilOnScreen(hwnd, timeoutMs);
}

void ShowWindow(Hwnd hwnd, ShowCmd cmd) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  // Showing and hiding send wm::ShowWindow, whose handler may destroy the
  // window: after it the record is looked up again, never reused.
  switch (cmd) {
    case ShowCmd::Hide:
      r->hiddenByOwner = false;
      SetVisible(*r, false);
      if (Core().foreground == hwnd) Activate(0);
      break;
    case ShowCmd::Show:
    case ShowCmd::ShowNoActivate:
      SetVisible(*r, true);
      r = Rec(hwnd);
      RaiseShown(hwnd, r && cmd == ShowCmd::Show && !(r->style & style::Popup));
      break;
    case ShowCmd::ShowNormal:
    case ShowCmd::Restore: {
      // Restoring a minimised window gives back the state it was minimised
      // from; otherwise (and always for ShowNormal) the normal state.
      const WindowState to = cmd == ShowCmd::Restore && r->state == WindowState::Minimized ? r->restoreState
                                                                                          : WindowState::Normal;
      SetVisible(*r, true);
      SetState(hwnd, to);
      RaiseShown(hwnd, true);
      break;
    }
    case ShowCmd::Minimize:
      SetVisible(*r, true);
      SetState(hwnd, WindowState::Minimized);
      break;
    case ShowCmd::Maximize:
      SetVisible(*r, true);
      SetState(hwnd, WindowState::Maximized);
      RaiseShown(hwnd, true);
      break;
  }
}

bool IsWindowVisible(Hwnd hwnd) {
  for (WindowRecord* r = Rec(hwnd); r; r = r->parent ? Rec(r->parent) : nullptr) {
    if (!r->visible) return false;
    if (!r->parent) return true;
  }
  return false;
}

WindowState GetWindowState(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->state : WindowState::Normal;
}

TRect GetWindowRect(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->bounds : TRect{};
}

TRect GetClientRect(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? TRect{0, 0, r->bounds.Width(), r->bounds.Height()} : TRect{};
}

void SetWindowBounds(Hwnd hwnd, const TRect& bounds) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  // Moving a maximised window by hand makes it a normal one again.
  if (r->state == WindowState::Maximized) {
    r->state = WindowState::Normal;
    Core().backend->WindowStateChanged(hwnd);
  }
  ApplyBounds(hwnd, bounds);
}

void BringWindowToTop(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->parent) return;
  RaiseWithOwned(hwnd);
  NormaliseZOrder();
  Core().backend->WindowZOrderChanged(hwnd);
}

void SetForegroundWindow(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  BringWindowToTop(hwnd);
  Activate(hwnd);
}

Hwnd GetForegroundWindow() { return Core().foreground; }

std::vector<Hwnd> GetTopLevelWindows() { return Core().zorder; }

void SetLayeredAttributes(Hwnd hwnd, uint32_t colorKey, bool useColorKey, uint8_t alpha) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  r->colorKey = colorKey & 0xFFFFFF;
  r->useColorKey = useColorKey;
  r->alpha = alpha;
  Core().backend->WindowStyleChanged(hwnd);
}

void SetWindowCloaked(Hwnd hwnd, bool cloaked) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->parent || r->cloaked == cloaked) return;
  r->cloaked = cloaked;
  Core().backend->WindowCloakChanged(hwnd);
}

bool IsWindowCloaked(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r && r->cloaked;
}

TSize GetScreenSize() { return Core().initialised ? Core().backend->ScreenSize() : TSize{}; }
TRect GetWorkArea() { return Core().initialised ? Core().backend->WorkArea() : TRect{}; }

WindowProc GetWindowProc(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r ? r->proc : WindowProc{};
}

WindowProc SetWindowProc(Hwnd hwnd, WindowProc proc) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return {};
  WindowProc old = std::move(r->proc);
  r->proc = std::move(proc);
  return old;
}

LResult CallWindowProc(const WindowProc& proc, Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  if (!proc) return DefWindowProc(hwnd, msg, w, l);
  return proc(hwnd, msg, w, l);
}

LResult DefWindowProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case wm::Close:
      DestroyWindow(hwnd);
      return 0;
    case wm::NcHitTest:
      return hittest::Client;
    case wm::SysCommand:
      switch (static_cast<uint32_t>(w) & 0xFFF0) {
        case syscmd::Move:
          Core().backend->BeginMoveDrag(hwnd);
          return 0;
        case syscmd::Minimize:
          ShowWindow(hwnd, ShowCmd::Minimize);
          return 0;
        case syscmd::Maximize:
          ShowWindow(hwnd, ShowCmd::Maximize);
          return 0;
        case syscmd::Restore:
          ShowWindow(hwnd, ShowCmd::Restore);
          return 0;
        case syscmd::Close:
          PostMessage(hwnd, wm::Close, 0, 0);
          return 0;
      }
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- input

TPoint GetCursorPos() { return Core().initialised ? Core().backend->CursorPos() : TPoint{}; }

bool IsKeyDown(uint32_t virtualKey) {
  return Core().initialised && Core().backend->IsKeyDown(virtualKey);
}

static Hwnd ChildAt(Hwnd parent, TPoint clientPt) {
  // The most recently created child is on top.
  std::vector<Hwnd> kids = ChildWindows(parent);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    WindowRecord* r = Rec(*it);
    if (r && r->visible && !(r->style & style::InputTransparent) && r->bounds.Contains(clientPt)) {
      Hwnd deeper = ChildAt(*it, TPoint{clientPt.X - r->bounds.Left, clientPt.Y - r->bounds.Top});
      return deeper ? deeper : *it;
    }
  }
  return 0;
}

Hwnd WindowFromPoint(TPoint screen) {
  using detail::IsSeeThroughAt;
  auto& c = Core();
  if (!c.initialised) return 0;
  if (auto fromBackend = c.backend->WindowFromPoint(screen)) return *fromBackend;
  for (Hwnd h : c.zorder) {
    WindowRecord* r = Rec(h);
    if (!r || !r->visible || r->cloaked || r->state == WindowState::Minimized) continue;
    if (r->style & style::InputTransparent) continue;
    if (!r->bounds.Contains(screen)) continue;
    const TPoint client{screen.X - r->bounds.Left, screen.Y - r->bounds.Top};
    if (Hwnd child = ChildAt(h, client)) return child;
    if (IsSeeThroughAt(h, client)) continue;
    return h;
  }
  return 0;
}

static bool ClientOrigin(Hwnd hwnd, TPoint& origin) {
  origin = {};
  for (WindowRecord* r = Rec(hwnd); r; r = r->parent ? Rec(r->parent) : nullptr) {
    origin.X += r->bounds.Left;
    origin.Y += r->bounds.Top;
    if (!r->parent) return true;
  }
  return false;
}

bool ScreenToClient(Hwnd hwnd, TPoint& p) {
  TPoint o;
  if (!ClientOrigin(hwnd, o)) return false;
  p.X -= o.X;
  p.Y -= o.Y;
  return true;
}

bool ClientToScreen(Hwnd hwnd, TPoint& p) {
  TPoint o;
  if (!ClientOrigin(hwnd, o)) return false;
  p.X += o.X;
  p.Y += o.Y;
  return true;
}

// ---------------------------------------------------------------- backing store

PixelView GetBackingStore(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return {};
  MakeStore(*r);
  if (r->store.empty()) return {};
  return PixelView{r->store.data(), r->storeWidth, r->storeHeight, r->storeWidth * 4};
}

namespace detail {

PixelView BackingStoreIfMade(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->store.empty()) return {};
  return PixelView{r->store.data(), r->storeWidth, r->storeHeight, r->storeWidth * 4};
}

uint32_t BackingStoreFill(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r && r->store.empty() ? r->storeFill : 0;
}

bool ClearUnmadeStore(Hwnd hwnd, uint32_t pixel) {
  WindowRecord* r = Rec(hwnd);
  if (!r || !r->store.empty()) return false;
  const int32_t w = std::max(0, r->bounds.Width());
  const int32_t h = std::max(0, r->bounds.Height());
  if (w == 0 || h == 0) return true;  // nothing to clear, as with a store
  r->storeFill = pixel;
  r->storeWidth = w;
  r->storeHeight = h;
  Core().backend->Present(hwnd, TRect{0, 0, w, h});
  return true;
}

}  // namespace detail

void PresentRect(Hwnd hwnd, const TRect& rect) {
  WindowRecord* r = Rec(hwnd);
  if (!r) return;
  if (r->storeFill == 0) MakeStore(*r);  // a cleared colour is shown as it is
  TRect clipped{std::max(0, rect.Left), std::max(0, rect.Top), std::min(r->storeWidth, rect.Right),
                std::min(r->storeHeight, rect.Bottom)};
  if (clipped.IsEmpty()) return;
  Core().backend->Present(hwnd, clipped);
}

void InvalidateWindow(Hwnd hwnd) {
  if (WindowRecord* r = Rec(hwnd)) {
    r->paintPending = true;
    r->paintedAhead = false;
  }
}

void PaintAhead(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->visible || r->parent) return;
  // The window and every child that shows with it, parents first (as the
  // paints of a shown window come).
  std::vector<Hwnd> order{hwnd};
  for (size_t i = 0; i < order.size(); ++i)
    for (Hwnd child : ChildWindows(order[i]))
      if (WindowRecord* c = Rec(child); c && c->visible) order.push_back(child);
  for (Hwnd h : order) {
    WindowRecord* w = Rec(h);
    if (!w) continue;
    if (w->paintPending || h == hwnd) {
      w->paintPending = false;
      w->storeReleased = false;
      CallProc(h, wm::Paint, 0, 0);
    }
  }
  // A window cleared to one colour keeps no store until something draws on
  // it. The window's own is made now, so the first drawing after the show
  // costs no fresh memory; a child cleared to one colour (a page area) stays
  // so, as a store the size of the page would only cost memory.
  r = Rec(hwnd);
  if (!r || r->visible) return;
  MakeStore(*r);
  r->paintedAhead = !r->paintPending;
  if (r->paintedAhead) Core().backend->WindowPaintedAhead(hwnd);
}

namespace detail {

void PaintNow(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || !r->paintPending || !r->visible) return;
  // As the last paint queued (what paints only then, as a container copying
  // its buffer, does so now).
  r->paintPending = false;
  CallProc(hwnd, wm::Paint, 0, 0);
  if ((r = Rec(hwnd))) r->paintPending = true;
}

}  // namespace detail

bool IsPaintPending(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  return r && r->paintPending && r->visible;
}

void ReleaseBackingStore(Hwnd hwnd) {
  WindowRecord* r = Rec(hwnd);
  if (!r || r->visible) return;
  std::vector<uint32_t>().swap(r->store);  // clear() would keep the memory
  r->storeFill = 0;
  r->storeWidth = 0;
  r->storeHeight = 0;
  r->paintPending = true;
  r->storeReleased = true;
}

}  // namespace platform
