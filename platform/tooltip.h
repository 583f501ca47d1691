#pragma once
// Tooltip windows: a small topmost popup that the pointer goes through,
// showing one text drawn with the graphics layer. It is driven by messages
// the way the system tooltip control is (set up, add the tool, switch it on
// and off), so it needs no backend code and works the same everywhere.
// Skinned elements are not windows, so their owners show and hide the tip
// themselves with ttm::TrackActivate; the tip never shows on its own.
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace ttm {
constexpr uint32_t SetDelayTime = 0x0403;    // wParam: ttdt::, lParam: milliseconds (kept only)
constexpr uint32_t TrackActivate = 0x0411;   // wParam: 1 show, 0 hide; lParam: const ToolInfo*
constexpr uint32_t SetTipBkColor = 0x0413;   // wParam: colour 0x00BBGGRR
constexpr uint32_t SetTipTextColor = 0x0414; // wParam: colour 0x00BBGGRR
constexpr uint32_t SetMaxTipWidth = 0x0418;  // lParam: pixels, -1 no limit; returns the old one
constexpr uint32_t AddTool = 0x0432;         // lParam: const ToolInfo*; returns 1 when added
}  // namespace ttm

namespace ttdt {
constexpr uint32_t AutoPop = 2;
constexpr uint32_t Initial = 3;
}  // namespace ttdt

// Window styles of a tooltip window.
namespace tts {
constexpr uint32_t AlwaysTip = 0x01;
constexpr uint32_t NoPrefix = 0x02;
constexpr uint32_t Balloon = 0x40;
}  // namespace tts

// Tool flags.
namespace ttf {
constexpr uint32_t IdIsHwnd = 0x01;
constexpr uint32_t CenterTip = 0x02;  // centred under the pointer instead of to its right
constexpr uint32_t Subclass = 0x10;
}  // namespace ttf

namespace platform {

// The class name tooltip windows are created with.
constexpr const char* kTooltipClassName = "tooltips_class32";

// One tool of a tooltip window; the window copies what it needs.
struct ToolInfo {
  uint32_t uFlags = 0;
  Hwnd hwnd = 0;
  uint64_t uId = 0;
  TRect rect;
  std::string text;
  int64_t lParam = 0;
};

// Creates a hidden tooltip window (tts:: styles). 0 on failure.
Hwnd CreateTooltipWindow(uint32_t ttsStyle);

// Hides every tooltip: a menu, a message box or a dialog opening takes away
// the tip of whatever the pointer was over, or it would lie on top of them.
// While a menu is open no tip shows.
void HideTooltips();

}  // namespace platform
