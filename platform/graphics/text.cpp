// Fonts and text layout on Pango. One Pango context per thread serves both
// measuring and drawing, so a measured box always matches what is drawn.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "platform/ascii.h"
#include "platform/graphics/internal.h"

namespace platform::gfx {
namespace {


// Each thread gets its own instance from Text() on first use. The families map is filled before
// the fallback is chosen, because ChooseFallback searches that map. When two installed families
// differ only in case, emplace keeps the first one listed and drops the other.
struct TextContext {
  PangoFontMap* fontMap = nullptr;  // the thread's default map, not owned
  PangoContext* context = nullptr;
  std::map<std::string, std::string> families;  // lower-case name -> installed name
  std::string fallback;

  TextContext() {
    fontMap = pango_cairo_font_map_get_default();
    context = pango_font_map_create_context(fontMap);
    pango_cairo_context_set_resolution(context, 96.0);
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(fontMap, &list, &count);
    for (int i = 0; i < count; ++i) {
      std::string name = pango_font_family_get_name(list[i]);
      families.emplace(ascii::Lower(name), name);
    }
    g_free(list);
    fallback = ChooseFallback();
  }
  // Only the context is released here; the font map came from pango_cairo_font_map_get_default and
  // is not unreferenced.
  ~TextContext() { g_object_unref(context); }

  // A face with Chinese glyphs, so captions never show boxes.
  std::string ChooseFallback() const {
    for (const char* preferred : {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC",
                                  "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Droid Sans Fallback",
                                  "Noto Sans CJK JP", "Noto Serif CJK SC"}) {
      auto it = families.find(ascii::Lower(preferred));
      if (it != families.end()) return it->second;
    }
    for (const auto& [lower, name] : families)
      if (lower.find("cjk") != std::string::npos) return name;
    return "Sans";
  }

  // Lookup ignores case. An unknown name, including the empty one that Font::Create asks for when
  // no family is given, yields the fallback face.
  std::string Resolve(const std::string& name) const {
    auto it = families.find(ascii::Lower(name));
    return it != families.end() ? it->second : fallback;
  }

  // Every layout on the thread shares this context, so each MakeLayout call sets the context to
  // its own hint before making a layout. The options are replaced only when they differ, so
  // repeated calls with the same hint leave the context untouched.
  void Prepare(TextRenderingHint hint) {
    cairo_font_options_t* options = cairo_font_options_create();
    switch (hint) {
      case TextRenderingHint::SingleBitPerPixel:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        break;
      case TextRenderingHint::SingleBitPerPixelGridFit:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        break;
      case TextRenderingHint::AntiAlias:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        break;
      default:  // grid-fitted anti-aliasing; sub-pixel colour does not suit transparent buffers
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        break;
    }
    const cairo_font_options_t* current = pango_cairo_context_get_font_options(context);
    if (!current || !cairo_font_options_equal(current, options))
      pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
  }
};

// The instance is thread_local: a thread builds its own context and family list on first use and
// destroys them when the thread exits.
TextContext& Text() {
  thread_local TextContext text;
  return text;
}

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Widths are in Pango units of PANGO_SCALE (1024) per pixel, so a 100.5-wide box becomes 102912.
// Wrapping happens only for a positive box width without NoWrap. The ellipsis branch runs
// afterwards, so it still applies under NoWrap and its one-line height overrides any wrapping.
LayoutPtr MakeLayout(const std::string& text, const Font& font, const RectF& box,
                     const StringFormat& format, TextRenderingHint hint) {
  TextContext& t = Text();
  t.Prepare(hint);
  LayoutPtr layout(pango_layout_new(t.context));
  pango_layout_set_font_description(layout.get(), font.impl().description);
  if (box.Width > 0 && !(format.Flags() & StringFormatFlagsNoWrap)) {
    pango_layout_set_width(layout.get(), int(box.Width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  if (box.Width > 0 && format.Trimming() == StringTrimming::EllipsisCharacter) {
    // One line only: further lines would be clipped, the ellipsis lost.
    pango_layout_set_width(layout.get(), int(box.Width * PANGO_SCALE));
    pango_layout_set_height(layout.get(), 0);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  }
  // The underline and strikethrough attributes are made with their default range, which covers the
  // whole text. The layout keeps its own reference to the list, so it is released here.
  if (font.Style() & (FontStyleUnderline | FontStyleStrikeout)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.Style() & FontStyleUnderline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.Style() & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout.get(), text.data(), int(text.size()));
  return layout;
}

}  // namespace

// The family keeps both the requested name and the installed face it resolved to, which may be the
// fallback.
std::shared_ptr<FontFamily> FontFamily::FromName(const std::string& name) {
  return std::make_shared<FontFamily>(name, Text().Resolve(name));
}

Font::Font(std::shared_ptr<FontFamily> family, float size, FontStyleFlags style)
    : family_(std::move(family)), size_(size), style_(style), impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

// A null family resolves through FromName(""). The size is absolute, in pixels rather than points,
// and negative sizes become 0; for example, 12 becomes 12 × 1024 = 12288 Pango units.
std::shared_ptr<Font> Font::Create(std::shared_ptr<FontFamily> family, float size, FontStyleFlags style) {
  if (!family) family = FontFamily::FromName("");
  auto font = std::make_shared<Font>(family, size, style);
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family->Name().c_str());
  pango_font_description_set_absolute_size(d, std::max(size, 0.0f) * PANGO_SCALE);
  pango_font_description_set_weight(d, (style & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (style & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  font->impl().description = d;
  return font;
}

// The text is laid out with no box, so without wrapping or ellipsis, under the default hint. The
// check is true only when Pango found a glyph for every character.
bool Font::HasGlyphsFor(const std::string& text) const {
  LayoutPtr layout = MakeLayout(text, *this, RectF{}, StringFormat(), TextRenderingHint::SystemDefault);
  return pango_layout_get_unknown_glyphs_count(layout.get()) == 0;
}

// Empty text returns a zero size at the box origin without building a layout. The extent includes
// the logical rectangle's offset (x + width), converted from Pango units: 2048 becomes 2.0. Each
// dimension is capped by the box only when that box dimension is positive.
RectF MeasureText(const std::string& text, const Font& font, const RectF& box, const StringFormat& format,
                  TextRenderingHint hint) {
  if (text.empty()) return RectF{box.X, box.Y, 0, 0};
  LayoutPtr layout = MakeLayout(text, font, box, format, hint);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  float w = float(logical.x + logical.width) / PANGO_SCALE;
  float h = float(logical.y + logical.height) / PANGO_SCALE;
  if (box.Width > 0) w = std::min(w, box.Width);
  if (box.Height > 0) h = std::min(h, box.Height);
  return RectF{box.X, box.Y, std::max(w, 0.0f), std::max(h, 0.0f)};
}

// The layout is built exactly as MeasureText builds it and drawn from the box's top-left corner.
// Nothing clips it to the box height.
void ShowText(cairo_t* cr, const std::string& text, const Font& font, const RectF& box,
              const StringFormat& format, TextRenderingHint hint) {
  LayoutPtr layout = MakeLayout(text, font, box, format, hint);
  cairo_move_to(cr, box.X, box.Y);
  pango_cairo_show_layout(cr, layout.get());
}

}  // namespace platform::gfx
