#pragma once
// One tab of the tab strip: the platform's browser control plus what the
// strip keeps on every tab (its loading animation, its boxes on the strip,
// caption and icon). The strip creates, prepares, shows, hides and destroys
// tabs; InitTab wires every notification of the control to the strip, which
// relays it with the tab's index.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/page_recovery.h"
#include "platform/browser.h"
#include "platform/framework.h"
#include "ui/stdUItype.h"

class TstdBrowser;

// Left, Top, Width, Height.
struct TabBox {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TabBox&, const TabBox&) = default;
};

class TStdEmBrowser final : public platform::Browser {
 public:
  // A hidden control parented to the owner's window. Throws when the owner
  // has no window.
  explicit TStdEmBrowser(platform::Form& AOwner);
  ~TStdEmBrowser() override;

  // Caption "新建标签", the strip's default icon, the notifications wired to
  // the strip, hidden off-screen and then given the strip's browser area.
  void InitTab(TstdBrowser& strip);
  // The loading animation starts (again) from a quiet count of 0.
  void StartLoading();

  bool Loading = false;
  int32_t AnimationFrame = 1;
  int32_t QuietTicks = 0;
  TabBox TabRect;
  TabBox IconRect;
  TabBox CaptionRect;
  TabBox CloseRect;
  uint8_t CloseState = 0;  // 0 normal, 1 hot
  std::string Caption;
  ImagePtr Icon;
  // Set by the windows; the strip neither reads nor writes it.
  bool CaptionLocked = false;
  // Brings the page back when its process ends, and tells when it hangs
  // (the strip then marks the caption). The caption stays as it was.
  PageRecovery Recovery;

 private:
  friend class TstdBrowser;
  // The caption as last drawn, kept as a picture: laying out text costs more
  // than everything else a repaint of the tab does.
  struct CaptionPicture {
    std::string text;
    bool active = false;
    int32_t width = 0;
    int32_t height = 0;
    std::shared_ptr<platform::gfx::Bitmap> bitmap;
  };
  CaptionPicture CaptionPicture_;
};
