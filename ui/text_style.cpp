/*
 * Builds the font objects a TextStyle draws captions with from its stored settings.
 */
#include "ui/text_style.h"

namespace gfx = platform::gfx;

void TextStyle::BuildFont() {
  FontFamily = gfx::FontFamily::FromName(FontName);
  Font = gfx::Font::Create(FontFamily, float(FontSize), FontStyle);
  FontBrush = std::make_shared<gfx::SolidBrush>(FontColor);
}
