// Popup menus: the entries, their measuring and painting, and the menu window
// with its modal loop. The window is one of our own popups drawn with the
// graphics layer, so it behaves the same on every backend; a backend may
// answer instead (the headless script) or add to it (the GTK pointer grab).
#include "platform/menu.h"

#include <algorithm>
#include <cmath>

#include "platform/core/backend.h"
#include "platform/core/menu_session.h"
#include "platform/framework.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/tooltip.h"
#include "platform/window.h"

namespace platform {

namespace {

// Layout in pixels. Entries are at least kEntryHeight tall, and kBorder surrounds the column of
// entries on every side.
constexpr int32_t kTextLeft = menu_look::kTextLeft;
constexpr int32_t kTextRightPad = 24;
constexpr int32_t kEntryHeight = 20;
constexpr int32_t kSeparatorHeight = 9;
constexpr int32_t kBorder = 1;

constexpr gfx::Argb kMenuBack = menu_look::kBack;
constexpr gfx::Argb kBorderColor = 0xFF979797;
constexpr gfx::Argb kHighlight = menu_look::kHighlight;
constexpr gfx::Argb kSeparatorColor = 0xFFD7D7D7;
constexpr gfx::Argb kTextColor = menu_look::kText;
constexpr gfx::Argb kDisabledText = 0xFF6D6D6D;

// Shared by every menu. Each MenuItem takes the next number when it is constructed, so no two
// items get the same command.
uint32_t g_nextCommand = 1;
// Allows one popup per process at a time. Popup returns at once while this is set.
bool g_menuOpen = false;

// Uses the absolute value of the icon-title height, at least 1. A setting of -12 gives a 12-unit
// font, and 0 gives 1.
std::shared_ptr<gfx::Font> MenuFont() {
  const gfx::IconTitleFontSetting s = gfx::GetIconTitleFontSetting();
  return gfx::Font::Create(gfx::FontFamily::FromName(s.faceName), float(std::max(std::abs(s.height), 1)));
}

// A 1×1 canvas used only for measuring. It has the same rendering hint that Paint sets, so
// measured sizes match the drawn text.
std::shared_ptr<gfx::Graphics> TextCanvas() {
  auto g = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
  return g;
}

}  // namespace

MenuItem::MenuItem() : command_(g_nextCommand++) {}
MenuItem::~MenuItem() = default;

PopupMenu::PopupMenu() = default;
PopupMenu::~PopupMenu() = default;

// A null item is ignored and gives nullptr. Otherwise the menu owns the item and becomes its
// parent.
MenuItem* PopupMenu::Add(std::unique_ptr<MenuItem> item) {
  if (!item) return nullptr;
  item->parent_ = this;
  items_.push_back(std::move(item));
  return items_.back().get();
}

void PopupMenu::Clear() {
  // While the menu is open, the session holds raw pointers to these items, so they are parked in
  // retired_ instead of being destroyed. Popup frees them once the session is gone.
  if (showing_)
    for (auto& item : items_) retired_.push_back(std::move(item));
  items_.clear();
}

bool PopupMenu::AnyShowing() { return g_menuOpen; }

void PopupMenu::Popup(int32_t X, int32_t Y) {
  // Does nothing when there are no items, when another menu is open, or when called off the UI
  // thread.
  if (items_.empty() || g_menuOpen || !IsUiThread()) return;
  MenuItem* chosen = nullptr;
  std::function<void(MenuItem&)> onClick;
  {
    // Open until this scope ends, also when a measuring handler throws.
    struct Showing {
      PopupMenu& menu;
      explicit Showing(PopupMenu& m) : menu(m) { g_menuOpen = menu.showing_ = true; }
      ~Showing() { g_menuOpen = menu.showing_ = false; }
    } showing(*this);
    HideTooltips();
    detail::MenuSession session(*this, TPoint{X, Y});
    // Returns an entry index. -1, or any index Selectable rejects, means nothing was chosen.
    const int choice = detail::CurrentBackendImpl().TrackPopupMenu(session);
    if (session.Selectable(choice)) {
      chosen = &session.Entry(static_cast<size_t>(choice));
      // The handler is copied while the entry is certain to be alive, before the session and its
      // scope end.
      onClick = chosen->OnClick;
    }
  }
  // An entry removed while the menu was open is not clicked any more.
  const bool stillThere =
      std::any_of(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == chosen; });
  // Retired items are freed only now. A chosen entry that was retired fails stillThere, so it is
  // never clicked.
  retired_.clear();
  // Delivered after the menu has gone, as a menu command arrives.
  if (chosen && stillThere && onClick) onClick(*chosen);
}

namespace detail {

// Backends that do not override this run the menu window below.
int Backend::TrackPopupMenu(MenuSession& session) { return RunMenuWindow(session); }

// ---------------------------------------------------------------- session

MenuSession::MenuSession(const PopupMenu& menu, TPoint requested)
    : ownerDraw_(menu.OwnerDraw), requested_(requested), font_(MenuFont()) {
  // Stacks the entries top to bottom from y = kBorder. For a caption measuring 50.2 × 14.3, w = 51
  // + kTextLeft + 24 and h = max(20, 15 + 4) = 20. Separators default to 9 high and 0 wide.
  auto canvas = TextCanvas();
  int32_t width = 0, y = kBorder;
  for (size_t i = 0; i < menu.Count(); ++i) {
    MenuItem& item = *menu.Items(i);
    int32_t w = 0, h = kSeparatorHeight;
    if (!item.IsSeparator()) {
      const gfx::RectF box = canvas->MeasureString(item.Caption, font_.get(), gfx::RectF{}, gfx::StringFormat());
      w = int32_t(std::ceil(box.Width)) + kTextLeft + kTextRightPad;
      h = std::max(kEntryHeight, int32_t(std::ceil(box.Height)) + 4);
    }
    // An owner-draw measure handler may replace w and h. Negative results are clamped to 0 below.
    if (ownerDraw_ && item.OnMeasureItem) item.OnMeasureItem(item, *canvas, w, h);
    w = std::max(w, 0);
    h = std::max(h, 0);
    entries_.push_back(&item);
    rects_.push_back(TRect{kBorder, y, kBorder + w, y + h});
    width = std::max(width, w);
    y += h;
  }
  // Every entry spans the menu's width.
  for (TRect& r : rects_) r.Right = kBorder + width;
  // For example, with a widest entry of 120 and the last entry ending at y 61, the size is 122 ×
  // 62.
  size_ = TSize{width + 2 * kBorder, y + kBorder};

  // Below and right of the point; flipped to the other side where the screen
  // ends, as menus do.
  const TSize screen = GetScreenSize();
  int32_t x = requested.X, top = requested.Y;
  // For example, on a 1920-wide screen a 200-wide menu requested at X 1800 overflows (2000 >
  // 1920), so it opens leftward at 1600. The clamps below keep it on screen, and a menu larger
  // than the screen is pinned at 0.
  if (x + size_.Width > screen.Width) x = x - size_.Width;
  if (top + size_.Height > screen.Height) top = top - size_.Height;
  x = std::clamp(x, 0, std::max(0, screen.Width - size_.Width));
  top = std::clamp(top, 0, std::max(0, screen.Height - size_.Height));
  position_ = TPoint{x, top};
}

std::vector<std::string> MenuSession::Captions() const {
  std::vector<std::string> out;
  for (MenuItem* e : entries_) out.push_back(e->Caption);
  return out;
}

// Indices out of range, disabled entries and separators cannot be highlighted or chosen.
bool MenuSession::Selectable(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
  const MenuItem& e = *entries_[static_cast<size_t>(index)];
  return e.Enabled && !e.IsSeparator();
}

// The rects cover only entries, so the border and any point outside the menu give -1.
int MenuSession::EntryAt(TPoint p) const {
  for (size_t i = 0; i < rects_.size(); ++i)
    if (rects_[i].Contains(p)) return static_cast<int>(i);
  return -1;
}

// Wraps around in both directions. With 4 entries, moving from 3 by +1 reaches 0. A negative
// `from` starts before the first entry for +1, or after the last for -1. After n tries with no
// selectable entry, the result is -1.
int MenuSession::NextSelectable(int from, int step) const {
  const int n = static_cast<int>(entries_.size());
  if (n == 0) return -1;
  int i = from < 0 ? (step > 0 ? -1 : n) : from;
  for (int tries = 0; tries < n; ++tries) {
    i = ((i + step) % n + n) % n;
    if (Selectable(i)) return i;
  }
  return -1;
}

void MenuSession::PaintEntry(gfx::Graphics& g, size_t index, bool selected) const {
  MenuItem& item = *entries_[index];
  const TRect& r = rects_[index];
  // The clip keeps an owner-draw handler inside its own entry. It is reset afterwards so the next
  // entry starts unclipped.
  g.SetClip(gfx::ToRectI(r));
  if (ownerDraw_ && item.OnDrawItem) {
    item.OnDrawItem(item, g, r, selected);
  } else {
    g.FillRectangle(gfx::SolidBrush(selected ? kHighlight : kMenuBack), gfx::ToRectI(r));
    if (item.IsSeparator()) {
      const int32_t y = r.Top + r.Height() / 2;
      g.FillRectangle(gfx::SolidBrush(kSeparatorColor), gfx::RectI{r.Left + 4, y, r.Width() - 8, 1});
    } else {
      const gfx::RectF box = g.MeasureString(item.Caption, font_.get(), gfx::RectF{}, gfx::StringFormat());
      // Centres the caption vertically, rounded to a whole pixel so text does not land on half
      // rows.
      const float y = float(r.Top) + std::round((float(r.Height()) - box.Height) / 2);
      g.DrawString(item.Caption, font_.get(), gfx::RectF{float(r.Left + kTextLeft), y, 0, 0},
                   gfx::StringFormat(), gfx::SolidBrush(item.Enabled ? kTextColor : kDisabledText));
    }
  }
  g.ResetClip();
}

void MenuSession::Paint(gfx::Graphics& g, int selected) const {
  g.SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
  // SourceCopy makes the clear replace every pixel, alpha included. Blending is switched back on
  // for the frame and entries.
  g.SetCompositingMode(gfx::CompositingMode::SourceCopy);
  g.Clear(kMenuBack);
  g.SetCompositingMode(gfx::CompositingMode::SourceOver);
  g.DrawRectangle(gfx::Pen(kBorderColor), gfx::RectI{0, 0, size_.Width - 1, size_.Height - 1});
  for (size_t i = 0; i < entries_.size(); ++i) PaintEntry(g, i, static_cast<int>(i) == selected);
}

// Draws the menu into a new bitmap instead of a window, with `selected` highlighted (-1 highlights
// none).
std::shared_ptr<gfx::Bitmap> MenuSession::Picture(int selected) const {
  auto bitmap = gfx::Bitmap::Create(size_.Width, size_.Height);
  auto g = gfx::Graphics::FromBitmap(bitmap);
  Paint(*g, selected);
  return bitmap;
}

// ---------------------------------------------------------------- window

namespace {

// Double clicks count as presses, so a quick second click acts as a press too.
bool IsPress(uint32_t m) {
  return m == wm::LButtonDown || m == wm::RButtonDown || m == wm::MButtonDown || m == wm::LButtonDblClk ||
         m == wm::RButtonDblClk || m == wm::MButtonDblClk;
}
bool IsRelease(uint32_t m) { return m == wm::LButtonUp || m == wm::RButtonUp || m == wm::MButtonUp; }
// Relies on every mouse message number lying between MouseFirst and MouseWheel.
bool IsMouse(uint32_t m) { return m >= wm::MouseFirst && m <= wm::MouseWheel; }
bool IsKey(uint32_t m) {
  return m == wm::KeyDown || m == wm::KeyUp || m == wm::Char || m == wm::SysKeyDown || m == wm::SysKeyUp;
}

// `selected` is the highlighted entry (-1 for none). `choice` is set only through Choose. `done`
// ends the loop with or without a choice.
struct MenuWindow {
  MenuSession& s;
  Hwnd hwnd = 0;
  int selected = -1;
  bool done = false;
  int choice = -1;

  void Show() {
    if (auto g = gfx::Graphics::FromWindow(hwnd)) s.Paint(*g, selected);
  }
  // Anything not selectable becomes -1. The menu repaints only when the highlight actually
  // changes.
  void Select(int index) {
    if (!s.Selectable(index)) index = -1;
    if (index == selected) return;
    selected = index;
    Show();
  }
  // A release over a separator or a disabled entry chooses nothing and leaves the menu open.
  void Choose(int index) {
    if (!s.Selectable(index)) return;
    choice = index;
    done = true;
  }

  void OnMouse(const Message& m) {
    // Client coordinates are signed, so points left of or above the menu come out negative and
    // fail the inside test.
    const TPoint p{LoWordSigned(m.lParam), HiWordSigned(m.lParam)};
    const TSize size = s.Size();
    const bool inside = p.X >= 0 && p.Y >= 0 && p.X < size.Width && p.Y < size.Height;
    if (m.message == wm::MouseMove) {
      Select(inside ? s.EntryAt(p) : -1);
    } else if (IsPress(m.message)) {
      // With the pointer confined to the menu, a press elsewhere arrives here.
      if (!inside) done = true;
      else Select(s.EntryAt(p));
    } else if (IsRelease(m.message)) {
      // Choosing on release lets a press-drag-release pick an entry in one motion.
      if (inside) Choose(s.EntryAt(p));
    }
  }

  void OnKey(const Message& m) {
    // Alt on its own arrives as SysKeyDown and closes the menu. The KeyDown case below covers it
    // as a plain key.
    if (m.message == wm::SysKeyDown && m.wParam == vk::Menu) done = true;
    if (m.message != wm::KeyDown) return;
    switch (static_cast<uint32_t>(m.wParam)) {
      case vk::Escape:
      case vk::Menu:
        done = true;
        break;
      case vk::Down:
        Select(s.NextSelectable(selected, +1));
        break;
      case vk::Up:
        Select(s.NextSelectable(selected, -1));
        break;
      case vk::Return:
      case vk::Space:
        Choose(selected);
        break;
    }
  }
};

}  // namespace

int RunMenuWindow(MenuSession& session, const MenuWindowHooks& hooks) {
  // Shared because the window procedure captures it. The menu state then stays valid for as long
  // as the procedure can still be called.
  auto w = std::make_shared<MenuWindow>(MenuWindow{session});
  CreateParams p;
  p.className = "CorvanePopupMenu";
  p.style = style::Popup | style::Topmost | style::ToolWindow;
  p.bounds = session.ScreenBounds();
  p.proc = [w](Hwnd h, uint32_t msg, WParam wp, LParam lp) -> LResult {
    if (msg == wm::Paint) {
      w->Show();
      return 0;
    }
    return DefWindowProc(h, msg, wp, lp);
  };
  w->hwnd = CreateWindow(p);
  // If the window cannot be created, the result is -1, so Popup chooses nothing.
  if (!w->hwnd) return -1;
  // Read before showing, and the window is shown without activation, so any later change of
  // foreground means another window took over.
  const Hwnd foreground = GetForegroundWindow();
  ShowWindow(w->hwnd, ShowCmd::ShowNoActivate);
  w->Show();
  if (hooks.shown) hooks.shown(w->hwnd);

  while (!w->done && !application::Terminated() && IsWindow(w->hwnd)) {
    // Another program (or another of our windows) became active.
    if (GetForegroundWindow() != foreground) break;
    Message m;
    if (!GetMessage(m)) {
      // Leave the quit for the program's own loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (IsMouse(m.message)) {
      if (m.hwnd == w->hwnd) w->OnMouse(m);
      else if (IsPress(m.message)) w->done = true;  // a click elsewhere closes the menu and is used up
      else if (IsRelease(m.message)) application::Dispatch(m);  // nothing stays pressed
      // Moves and wheel turns elsewhere are not for the windows under the menu.
      continue;
    }
    if (IsKey(m.message)) {
      // Every key goes to the menu, so none reaches the window that has focus while the menu is
      // open.
      w->OnKey(m);
      continue;
    }
    application::Dispatch(m);
  }

  // The closing hook runs while the window still exists. The loop may have ended because the
  // window was already destroyed, which IsWindow checks.
  if (hooks.closing) hooks.closing(w->hwnd);
  if (IsWindow(w->hwnd)) DestroyWindow(w->hwnd);
  return w->choice;
}

}  // namespace detail

}  // namespace platform
