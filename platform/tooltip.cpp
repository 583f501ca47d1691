// Tooltip windows on top of the window core and the graphics layer: no
// backend knows about them, they are ordinary topmost popups.
#include "platform/tooltip.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace platform {
namespace {

// Room around the text: a one-pixel border and an inner margin.
constexpr int32_t kBorder = 1;
constexpr int32_t kPadX = 4;
constexpr int32_t kPadY = 2;
// The tip sits below the pointer's hot spot, clear of the arrow.
constexpr int32_t kCursorOffsetY = 20;
constexpr gfx::Argb kBorderColor = 0xFF767676;

// Turns a 0x00BBGGRR colour into opaque ARGB: the low byte is red, the next green, the third blue,
// so 0xE1FFFF gives red 0xFF, green 0xFF and blue 0xE1.
gfx::Argb FromColorRef(uint32_t bgr) {
  return gfx::MakeArgb(0xFF, uint8_t(bgr), uint8_t(bgr >> 8), uint8_t(bgr >> 16));
}

// Without tts::NoPrefix an ampersand marks a mnemonic and is not shown;
// "&&" stands for one ampersand.
std::string StripPrefixes(const std::string& text) {
  // For "Save && &Quit" this gives "Save & Quit": a lone ampersand is dropped, a doubled one is
  // kept once, and a lone one at the very end is dropped too.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// A tool is known by its (hwnd, id) pair; AddTool keeps that pair unique within tools, so Find
// returns the only match.
struct Tool {
  Hwnd hwnd = 0;
  uint64_t id = 0;
  uint32_t flags = 0;
  std::string text;
};

// Shared by the window procedure that CreateTooltipWindow installs; maxWidth -1 means no width
// limit.
struct TooltipState {
  uint32_t style = 0;
  int32_t maxWidth = -1;
  uint32_t initialDelay = 500;
  uint32_t autoPopDelay = 5000;
  gfx::Argb background = FromColorRef(0xE1FFFF);
  gfx::Argb foreground = 0xFF000000;
  std::vector<Tool> tools;
  std::shared_ptr<gfx::Font> font;
  // What is shown while the window is visible.
  std::string shownText;
  float wrapWidth = 0;  // 0: one line per paragraph

  // Made on the first measure or paint from the system icon-title font setting, with a height of
  // at least 1, and then kept for later shows.
  gfx::Font* GetFont() {
    if (!font) {
      auto setting = gfx::GetIconTitleFontSetting();
      font = gfx::Font::Create(gfx::FontFamily::FromName(setting.faceName),
                               float(std::max(setting.height, 1)));
    }
    return font.get();
  }

  Tool* Find(const ToolInfo& info) {
    for (auto& t : tools)
      if (t.hwnd == info.hwnd && t.id == info.uId) return &t;
    return nullptr;
  }

  // SourceCopy makes the clear replace whatever the window's store held; SourceOver then lets the
  // border and the anti-aliased text blend onto that background.
  void Paint(Hwnd hwnd) {
    auto g = gfx::Graphics::FromWindow(hwnd);
    const int32_t w = g->Width(), h = g->Height();
    if (w <= 0 || h <= 0) return;
    g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
    g->SetCompositingMode(gfx::CompositingMode::SourceCopy);
    g->Clear(background);
    g->SetCompositingMode(gfx::CompositingMode::SourceOver);
    g->DrawRectangle(gfx::Pen(kBorderColor), gfx::RectI{0, 0, w - 1, h - 1});
    g->DrawString(shownText, GetFont(),
                  gfx::RectF{float(kBorder + kPadX), float(kBorder + kPadY), wrapWidth, 0},
                  gfx::StringFormat(), gfx::SolidBrush(foreground));
  }

  // Measures with the same font, hint and format that Paint uses, so the window fits the drawn
  // text. With maxWidth 200 the chrome is 2*(1+4) = 10 pixels, so wrapWidth is 190; with -1 it
  // stays 0 and lines do not wrap.
  void Show(Hwnd hwnd, const Tool& tool) {
    shownText = (style & tts::NoPrefix) ? tool.text : StripPrefixes(tool.text);
    constexpr int32_t chromeX = 2 * (kBorder + kPadX), chromeY = 2 * (kBorder + kPadY);
    wrapWidth = maxWidth > chromeX ? float(maxWidth - chromeX) : 0.0f;
    auto measurer = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
    measurer->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
    gfx::RectF box = measurer->MeasureString(shownText, GetFont(), gfx::RectF{0, 0, wrapWidth, 0},
                                             gfx::StringFormat());
    // Sizes are rounded up: a text 57.3 pixels wide gives a window 58 + 10 = 68 pixels wide.
    const int32_t w = int32_t(std::ceil(box.Width)) + chromeX;
    const int32_t h = int32_t(std::ceil(box.Height)) + chromeY;

    // Below the pointer (centred on it for a centred tool), kept on screen.
    const TPoint cursor = GetCursorPos();
    const TSize screen = GetScreenSize();
    const TRect work = GetWorkArea();
    int32_t x = (tool.flags & ttf::CenterTip) ? cursor.X - w / 2 : cursor.X;
    int32_t y = cursor.Y + kCursorOffsetY;
    // A tip that would pass the work area's bottom goes above the pointer instead: cursor y 1000,
    // height 22, bottom 1040 gives 1020 + 22 > 1040, so y = 1000 - 22 - 2 = 976.
    if (y + h > work.Bottom) y = cursor.Y - h - 2;
    // x is kept within the whole screen; std::max stops the upper bound from going below 0 when
    // the tip is wider than the screen, since std::clamp needs low <= high.
    x = std::clamp(x, 0, std::max(0, screen.Width - w));
    y = std::max(y, 0);
    // The bounds are set first so that Paint draws at the new size, and the window is drawn before
    // it is shown without taking activation.
    SetWindowBounds(hwnd, RectOfSize(x, y, w, h));
    Paint(hwnd);
    ShowWindow(hwnd, ShowCmd::ShowNoActivate);
  }
};

LResult TooltipProc(const std::shared_ptr<TooltipState>& s, Hwnd hwnd, uint32_t msg, WParam w,
                    LParam l) {
  switch (msg) {
    case ttm::SetMaxTipWidth: {
      const int32_t old = s->maxWidth;
      // A width of 10 or less (the chrome) leaves the text unwrapped at the next Show.
      s->maxWidth = static_cast<int32_t>(l);
      return old;
    }
    case ttm::SetDelayTime:
      if (w == ttdt::Initial) s->initialDelay = static_cast<uint32_t>(l);
      if (w == ttdt::AutoPop) s->autoPopDelay = static_cast<uint32_t>(l);
      return 0;
    case ttm::SetTipTextColor:
      s->foreground = FromColorRef(static_cast<uint32_t>(w));
      return 0;
    case ttm::SetTipBkColor:
      s->background = FromColorRef(static_cast<uint32_t>(w));
      return 0;
    // Adding a tool whose (hwnd, id) already exists replaces its flags and text instead of adding
    // a second entry; a null lParam adds nothing and returns 0.
    case ttm::AddTool: {
      const auto* info = reinterpret_cast<const ToolInfo*>(l);
      if (!info) return 0;
      Tool tool{info->hwnd, info->uId, info->uFlags, info->text};
      if (Tool* existing = s->Find(*info))
        *existing = tool;
      else
        s->tools.push_back(tool);
      return 1;
    }
    // A non-zero wParam shows the tip only for a known tool with text while no popup menu is open;
    // otherwise nothing changes and a visible tip stays. A zero wParam hides it whatever lParam
    // holds.
    case ttm::TrackActivate: {
      const auto* info = reinterpret_cast<const ToolInfo*>(l);
      Tool* tool = info ? s->Find(*info) : nullptr;
      if (w != 0 && tool && !tool->text.empty() && !PopupMenu::AnyShowing())
        s->Show(hwnd, *tool);
      else if (w == 0)
        ShowWindow(hwnd, ShowCmd::Hide);
      return 0;
    }
    case wm::Paint:
      s->Paint(hwnd);
      return 0;
    // Together with style::InputTransparent, this keeps hit tests from ever landing on the tip.
    case wm::NcHitTest:
      return hittest::Nowhere;
    default:
      return DefWindowProc(hwnd, msg, w, l);
  }
}

}  // namespace

// The state lives as long as the procedure that captures it; the style is fixed here and read by
// Show for tts::NoPrefix.
Hwnd CreateTooltipWindow(uint32_t ttsStyle) {
  auto state = std::make_shared<TooltipState>();
  state->style = ttsStyle;
  CreateParams p;
  p.className = kTooltipClassName;
  p.style = style::Topmost | style::Popup | style::InputTransparent | style::ToolWindow;
  p.proc = [state](Hwnd h, uint32_t msg, WParam w, LParam l) { return TooltipProc(state, h, msg, w, l); };
  return CreateWindow(p);
}

// Tips are found by class name among this process's top-level windows; those already hidden are
// skipped.
void HideTooltips() {
  for (Hwnd h : GetTopLevelWindows())
    if (IsWindowVisible(h) && GetClassName(h) == kTooltipClassName) ShowWindow(h, ShowCmd::Hide);
}

}  // namespace platform
