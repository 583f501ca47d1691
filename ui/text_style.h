#pragma once
// How a caption is written: the font's name, size, style and colour, and the
// drawing objects built from them. Buttons, labels, the toolbar and the tab
// strip's captions all keep one.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"

struct TextStyle {
  std::shared_ptr<platform::gfx::FontFamily> FontFamily;
  std::shared_ptr<platform::gfx::Font> Font;
  std::shared_ptr<platform::gfx::SolidBrush> FontBrush;
  std::string FontName;
  long double FontSize = 12.0L;  // pixels
  int32_t FontStyle = 0;
  uint32_t FontColor = 0xFF000000;

  // Rebuilds FontFamily (by FontName, from the installed fonts), Font (that
  // family, FontSize as a float, FontStyle, pixel units) and FontBrush (solid
  // FontColor), in this order.
  void BuildFont();
};
