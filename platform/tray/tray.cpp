// The table of tray icons, shared by both backends.
#include <algorithm>
#include <vector>

#include "platform/message_loop.h"
#include "platform/platform.h"
#include "platform/tray/tray_presenter.h"
#include "platform/window.h"

namespace platform {

namespace detail {

// A function-local static, built on first use; entries are unique by (owner, id), which
// AddTrayIcon enforces.
std::vector<TrayIcon>& TrayTable() {
  static std::vector<TrayIcon> icons;
  return icons;
}

// Starts true, so a headless run behaves as if a tray were present until a test clears it.
bool& HeadlessTrayAvailable() {
  static bool available = true;
  return available;
}

namespace {

// Null on the headless backend, where every change touches only the table.
TrayPresenter* Presenter() { return CurrentBackend() == BackendKind::Gtk ? GtkTrayPresenter() : nullptr; }

std::vector<TrayIcon>::iterator FindIcon(Hwnd owner, uint32_t id) {
  auto& t = TrayTable();
  return std::find_if(t.begin(), t.end(), [&](const TrayIcon& i) { return i.owner == owner && i.id == id; });
}

}  // namespace

// Clicks for icons not in the table are ignored. The callback is posted, so the owner handles it
// later from its queue.
void TrayIconClicked(Hwnd owner, uint32_t id, uint32_t mouseMessage) {
  auto it = FindIcon(owner, id);
  if (it == TrayTable().end()) return;
  if (!IsWindow(owner)) {
    // As the system's tray does, an icon whose window is gone goes away at
    // the next touch.
    DeleteTrayIcon(owner, id);
    return;
  }
  PostMessage(owner, it->callbackMessage, id, mouseMessage);
}

}  // namespace detail

bool AddTrayIcon(const TrayIcon& icon) {
  if (!IsWindow(icon.owner) || detail::FindIcon(icon.owner, icon.id) != detail::TrayTable().end()) return false;
  detail::TrayTable().push_back(icon);
  if (auto* p = detail::Presenter()) p->Show(icon);
  return true;
}

bool ModifyTrayIcon(const TrayIcon& icon) {
  auto it = detail::FindIcon(icon.owner, icon.id);
  if (it == detail::TrayTable().end()) return false;
  *it = icon;
  if (auto* p = detail::Presenter()) p->Show(icon);
  return true;
}

bool DeleteTrayIcon(Hwnd owner, uint32_t id) {
  auto it = detail::FindIcon(owner, id);
  if (it == detail::TrayTable().end()) return false;
  detail::TrayTable().erase(it);
  if (auto* p = detail::Presenter()) p->Remove(owner, id);
  return true;
}

bool TrayAvailable() {
  if (auto* p = detail::Presenter()) return p->Available();
  return detail::HeadlessTrayAvailable();
}

// An unknown icon fails before the presenter is asked; with no presenter (headless) the answer is
// always false.
bool GetTrayIconRect(Hwnd owner, uint32_t id, TRect& rect) {
  if (detail::FindIcon(owner, id) == detail::TrayTable().end()) return false;
  auto* p = detail::Presenter();
  return p && p->Rect(owner, id, rect);
}

}  // namespace platform
