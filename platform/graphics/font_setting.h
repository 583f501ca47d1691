#pragma once
// Turning the desktop's font setting ("Family[, Fallback] [Style] Size", as
// GTK's "gtk-font-name") into the icon-title face and pixel height. Internal
// to platform/graphics; separate so the parsing can be tested without a desktop.
#include <string>

#include "platform/graphics.h"

namespace platform::gfx {

// `xftDpi` is GTK's "gtk-xft-dpi" (dots per inch × 1024; not above 0: 96 dpi).
IconTitleFontSetting FontSettingFromName(const std::string& fontName, int xftDpi);

}  // namespace platform::gfx
