#pragma once
// The tooltip of a skinned element: one platform tooltip window with one
// tool, switched on and off by its owner element (elements are not windows,
// so nothing shows the tip automatically). Owned by the element; not shared.
#include <cstdint>
#include <string>

#include "platform/tooltip.h"
#include "platform/types.h"

class TstdUItooltip {
 public:
  TstdUItooltip() = default;
  ~TstdUItooltip();
  TstdUItooltip(const TstdUItooltip&) = delete;
  TstdUItooltip& operator=(const TstdUItooltip&) = delete;

  // (Re)builds the tooltip window for Text. Colours are 0x00BBGGRR. A blank
  // text removes the window and answers false. AutoPopDelay 0 is not sent.
  bool SetupTip(platform::Hwnd Owner, const std::string& Text, bool Balloon, uint32_t BkColor,
                uint32_t TextColor, int32_t MaxWidth, int32_t InitialDelay, int32_t AutoPopDelay,
                bool Centered);
  // The tooltip window exists and is visible.
  bool IsShowing() const;
  void Activate(bool On);

  platform::Hwnd TipWnd() const { return TipWnd_; }
  bool Active() const { return Active_; }
  const std::string& Text() const { return Text_; }

 private:
  void DestroyTipWindow();

  platform::Hwnd TipWnd_ = 0;
  platform::Hwnd OwnerWnd_ = 0;
  std::string Text_;
  platform::ToolInfo ToolInfo_;
  bool Active_ = false;
};

// The one way every element sets its tooltip up: pale yellow, black text,
// at most 300 pixels wide, shown after 500 ms of hovering.
bool SetupElementTip(TstdUItooltip& tip, const std::string& text);
