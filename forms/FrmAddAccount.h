#pragma once
// The add-account dialog: a small picture under the game window's
// "tb_addaccount" item asking how to open another account. Either answer
// starts this program again in the NewAccount mode; "是" asks the new
// instance to hand its game back to this game window as a tab, "否" lets it
// keep a game window of its own. Created hidden, shown by the game window,
// hidden again by any button or as soon as it loses activation.
#include <memory>
#include <string>

#include "platform/framework.h"
#include "ui/stdUIContainer.h"

class TstdUIimage;
class TstdUIbutton;

class TFFrmAddAccount : public platform::Form {
 public:
  TFFrmAddAccount();
  ~TFFrmAddAccount() override;

  // Creates the hidden dialog owned by the game window `owner`, sized to its
  // picture, with its elements.
  bool Create(platform::Hwnd owner);

  // Places the dialog with its right edge at the item's right edge and its
  // top at the item's bottom (the item's rectangle in screen coordinates),
  // keeping its size, and shows it.
  void ShowUnder(const TRect& itemScreenRect);

  // The parameters an extra instance is started with.
  static std::string YesParams(platform::Hwnd gameWindow);
  static std::string NoParams();

  // The dialog's elements (the container owns them).
  std::shared_ptr<TstdUIContainer> UIcontainer;
  TstdUIimage* img_addaccount = nullptr;
  TstdUIbutton* btn_close = nullptr;
  TstdUIbutton* btn_cancel = nullptr;
  TstdUIbutton* btn_ok = nullptr;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void UIcontainerClick(TstdUIBase* Sender, const std::string& ctlName);

  platform::Hwnd owner_ = 0;
};
