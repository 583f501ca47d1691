/*
 * Wraps one platform tooltip window holding one tool. SetupTip throws away any earlier window and
 * builds a new one with colours, width and delays; Activate switches tracking of that tool on or
 * off; the destructor removes the window.
 */
#include "ui/stdUItooltip.h"

#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

// Blanks and control characters do not make a tip.
bool IsBlank(const std::string& text) {
  // Bytes are compared unsigned, so bytes above 0x7F count as text; an empty string is blank.
  for (unsigned char c : text)
    if (c > ' ') return false;
  return true;
}

}  // namespace

TstdUItooltip::~TstdUItooltip() { DestroyTipWindow(); }

void TstdUItooltip::DestroyTipWindow() {
  // A handle whose window is already gone is not destroyed again; the handle is cleared in both
  // cases.
  if (TipWnd_ != 0 && platform::IsWindow(TipWnd_)) platform::DestroyWindow(TipWnd_);
  TipWnd_ = 0;
}

bool TstdUItooltip::SetupTip(platform::Hwnd Owner, const std::string& Text, bool Balloon,
                             uint32_t BkColor, uint32_t TextColor, int32_t MaxWidth,
                             int32_t InitialDelay, int32_t AutoPopDelay, bool Centered) {
  Text_ = Text;
  if (IsBlank(Text)) {
    DestroyTipWindow();
    return false;
  }
  DestroyTipWindow();
  const platform::Hwnd wnd =
      platform::CreateTooltipWindow(tts::AlwaysTip | tts::NoPrefix | (Balloon ? tts::Balloon : 0));
  // On failure TipWnd_ stays 0, and Activate then only records the flag.
  if (wnd == 0) return false;
  TipWnd_ = wnd;

  OwnerWnd_ = Owner;
  if (Owner != 0 && platform::IsWindow(Owner)) ToolInfo_.rect = platform::GetClientRect(Owner);
  ToolInfo_.hwnd = Owner;
  // The tool is keyed by the owner handle, as IdIsHwnd requires; with Owner 0, as SetupElementTip
  // passes, the rect keeps its previous value.
  ToolInfo_.uId = static_cast<uint64_t>(Owner);
  ToolInfo_.uFlags = ttf::IdIsHwnd | ttf::Subclass | (Centered ? ttf::CenterTip : 0);
  ToolInfo_.text = Text;

  using platform::SendMessage;
  SendMessage(TipWnd_, ttm::SetMaxTipWidth, 0, MaxWidth);
  SendMessage(TipWnd_, ttm::SetDelayTime, ttdt::Initial, InitialDelay);
  if (AutoPopDelay != 0) SendMessage(TipWnd_, ttm::SetDelayTime, ttdt::AutoPop, AutoPopDelay);
  SendMessage(TipWnd_, ttm::SetTipTextColor, TextColor, 0);
  SendMessage(TipWnd_, ttm::SetTipBkColor, BkColor, 0);
  SendMessage(TipWnd_, ttm::AddTool, 0, reinterpret_cast<platform::LParam>(&ToolInfo_));
  return true;
}

bool TstdUItooltip::IsShowing() const {
  return TipWnd_ != 0 && platform::IsWindow(TipWnd_) && platform::IsWindowVisible(TipWnd_);
}

void TstdUItooltip::Activate(bool On) {
  Active_ = On;
  if (TipWnd_ == 0 || !platform::IsWindow(TipWnd_)) return;
  platform::SendMessage(TipWnd_, ttm::TrackActivate, On ? 1 : 0,
                        reinterpret_cast<platform::LParam>(&ToolInfo_));
}

bool SetupElementTip(TstdUItooltip& tip, const std::string& text) {
  return tip.SetupTip(0, text, false, 0xEEFFFF, 0, 300, 500, 0, false);
}
