#pragma once
// The seam between the tray icon table (tray.cpp) and a desktop that shows
// the icons. Internal to platform/.
#include <cstdint>

#include "platform/tray.h"

namespace platform::detail {

class TrayPresenter {
 public:
  virtual ~TrayPresenter() = default;
  virtual void Show(const TrayIcon& icon) = 0;  // added or changed
  virtual void Remove(Hwnd owner, uint32_t id) = 0;
  virtual bool Rect(Hwnd owner, uint32_t id, TRect& rect) = 0;
  // Whether any tray would show an icon now.
  virtual bool Available() = 0;
};

// The GTK backend's presenter (gtk_tray.cpp); the headless backend has none.
TrayPresenter* GtkTrayPresenter();

// The headless backend's answer to TrayAvailable (fake_tray.h sets it).
bool& HeadlessTrayAvailable();

// A mouse message on an icon, from the presenter or a test: posts the icon's
// callback to its owner. An icon whose owner is gone is removed instead.
void TrayIconClicked(Hwnd owner, uint32_t id, uint32_t mouseMessage);

}  // namespace platform::detail
