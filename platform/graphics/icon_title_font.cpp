// The desktop's caption font. Under GTK it is the "gtk-font-name" setting;
// without a GTK display (headless runs, tools) a fixed CJK face.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics.h"
#include "platform/graphics/font_setting.h"
#include "platform/platform.h"

namespace platform::gfx {
namespace {

constexpr const char* kFixedFace = "Noto Sans CJK SC";
constexpr int32_t kFixedHeight = 12;
// Longer face names are cut to this many characters.
constexpr size_t kMaxFaceLength = 31;

}  // namespace

IconTitleFontSetting FontSettingFromName(const std::string& fontName, int xftDpi) {
  // The fixed face and height remain unless the description yields a family or a positive size.
  IconTitleFontSetting result{kFixedFace, kFixedHeight};
  PangoFontDescription* desc = pango_font_description_from_string(fontName.c_str());
  const char* families = pango_font_description_get_family(desc);
  if (families && *families) {
    std::string face(families);
    // Families "A,B" give "A"; with no comma find returns npos and the whole name is kept.
    face = face.substr(0, face.find(','));  // the first of a fallback list
    if (!face.empty()) result.faceName = face.substr(0, kMaxFaceLength);
  }
  const int size = pango_font_description_get_size(desc);
  if (size > 0) {
    // E.g. xftDpi 98304 is 96 dpi, and 11 points become 11*96/72 ≈ 14.67, rounded to 15 px;
    // absolute sizes are already pixels and skip the scaling.
    const double dpi = xftDpi > 0 ? xftDpi / 1024.0 : 96.0;
    double px = double(size) / PANGO_SCALE;
    if (!pango_font_description_get_size_is_absolute(desc)) px = px * dpi / 72.0;
    // Tiny sizes still yield at least 1 px.
    result.height = std::max<int32_t>(1, int32_t(std::lround(px)));
  }
  pango_font_description_free(desc);
  return result;
}

namespace {

IconTitleFontSetting FromGtkSettings() {
  if (platform::CurrentBackend() != BackendKind::Gtk || !gdk_display_get_default())
    return IconTitleFontSetting{kFixedFace, kFixedHeight};
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return IconTitleFontSetting{kFixedFace, kFixedHeight};
  gchar* name = nullptr;
  gint xftDpi = -1;
  // The property list ends in null; name comes back as a new string, released with g_free below.
  g_object_get(settings, "gtk-font-name", &name, "gtk-xft-dpi", &xftDpi, nullptr);
  if (!name) return IconTitleFontSetting{kFixedFace, kFixedHeight};
  IconTitleFontSetting result = FontSettingFromName(name, xftDpi);
  g_free(name);
  return result;
}

}  // namespace

IconTitleFontSetting GetIconTitleFontSetting() { return FromGtkSettings(); }

}  // namespace platform::gfx
