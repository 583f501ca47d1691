/*
 * Builds the add-account dialog's picture and three buttons inside a skinned container, places the
 * dialog under a toolbar item, and turns a button press into a new start of this program. Create
 * makes the window with default bounds. FormCreate then resizes it to the skin picture and lays
 * out the elements, so every button position depends on the picture's size. Clicks reach
 * UIcontainerClick through the container, and WndProc closes the dialog when it loses activation.
 */
#include "forms/FrmAddAccount.h"

#include "app/skin.h"
#include "platform/browser.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace {

// The picture's size, should the skin lack it.
constexpr int32_t kDefaultWidth = 284;
constexpr int32_t kDefaultHeight = 150;

}  // namespace

// FormCreate is hooked to OnCreate here, before Create is ever called, so the elements are built
// as part of making the window.
TFFrmAddAccount::TFFrmAddAccount() { OnCreate = [this] { FormCreate(); }; }

TFFrmAddAccount::~TFFrmAddAccount() {
  // The elements' timers belong to this form: they go before it does.
  if (UIcontainer) UIcontainer->Detach();
  UIcontainer.reset();
}

bool TFFrmAddAccount::Create(platform::Hwnd owner) {
  owner_ = owner;
  platform::CreateParams p;
  p.className = "TFFrmAddAccount";
  p.owner = owner;
  p.style = platform::style::ToolWindow;
  p.bounds = RectOfSize(0, 0, kDefaultWidth, kDefaultHeight);
  return CreateForm(p);
}

// For example, a game window handle of 1234 gives "|Type=NewAccount|FromHandle=1234|"; NoParams
// always passes a zero handle.
std::string TFFrmAddAccount::YesParams(platform::Hwnd gameWindow) {
  return "|Type=NewAccount|FromHandle=" + std::to_string(gameWindow) + "|";
}

std::string TFFrmAddAccount::NoParams() { return "|Type=NewAccount|FromHandle=0"; }

void TFFrmAddAccount::FormCreate() {
  auto picture = app::LoadSkinImage("img_addaccount");
  // Without the picture the dialog keeps the 284×150 default, and no image element is added below.
  const int32_t w = picture ? picture->Width() : kDefaultWidth;
  const int32_t h = picture ? picture->Height() : kDefaultHeight;
  // Only the size changes here; the window keeps its current position.
  const TRect at = platform::GetWindowRect(Handle());
  platform::MoveWindow(Handle(), at.Left, at.Top, w, h);

  UIcontainer = TstdUIContainer::Create(this);
  UIcontainer->SetName("UIcontainer");
  UIcontainer->SetBackColor(0xFFFFFFFF);
  UIcontainer->Attach(Handle(), TRect{0, 0, w, h});

  if (picture) UIcontainer->AddImage(img_addaccount, picture, "img_addaccount", 0, 0, w, h, false);

  // Buttons start at (0, 0) with one frame's size and then take their places.
  if (UIcontainer->AddButton(btn_close, app::LoadSkinImage("btn_pub_close"), "btn_close", 0, 0, -1, -1, false)) {
    // The close button sits 8 pixels from the right edge and 2 from the top.
    btn_close->Move(w - btn_close->GetWidth() - 8, 2, -1, -1, false);
    btn_close->SetTipText("点击取消/关闭");
  }
  if (UIcontainer->AddButton(btn_cancel, app::LoadSkinImage("btn_pub_normal"), "btn_cancel", 0, 0, -1, -1,
                             false)) {
    // This puts the button in the bottom-right corner with a 15-pixel margin; a 284×150 dialog
    // with an 80×30 button puts it at (189, 105).
    btn_cancel->Move(w - btn_cancel->GetWidth() - 15, h - btn_cancel->GetHeight() - 15, -1, -1, false);
    btn_cancel->SetCaption("否");
  }
  if (UIcontainer->AddButton(btn_ok, app::LoadSkinImage("btn_pub_ok"), "btn_ok", 0, 0, -1, -1, false)) {
    // If the cancel button failed to load, OK is aligned as if cancel's left edge were at the
    // right margin, still keeping 15 pixels between them.
    const int32_t cancelLeft = btn_cancel ? btn_cancel->GetLeft() : w - 15;
    const int32_t cancelTop = btn_cancel ? btn_cancel->GetTop() : h - btn_ok->GetHeight() - 15;
    btn_ok->Move(cancelLeft - btn_ok->GetWidth() - 15, cancelTop, -1, -1, false);
    btn_ok->SetCaption("是");
  }
  UIcontainer->Update();
  UIcontainer->SetOnClick([this](TstdUIBase* Sender, const std::string& ctlName) { UIcontainerClick(Sender, ctlName); });
}

void TFFrmAddAccount::ShowUnder(const TRect& itemScreenRect) {
  const TRect r = platform::GetWindowRect(Handle());
  // For example, an item whose right edge is 900 and bottom is 40 puts a 284-wide dialog at (616,
  // 40).
  platform::MoveWindow(Handle(), itemScreenRect.Right - r.Width(), itemScreenRect.Bottom, r.Width(), r.Height());
  Show();
}

void TFFrmAddAccount::UIcontainerClick(TstdUIBase* Sender, const std::string&) {
  if (Sender == nullptr) return;
  if (Sender == btn_ok || Sender == btn_cancel) {
    // A start that fails is not reported; the dialog closes either way.
    // The new instance's game comes back here as a tab: its page is made
    // ready meanwhile.
    if (Sender == btn_ok) platform::Browser::PrepareOwnSessionControl();
    // The owner handle saved by Create is the game window named in the parameters of the new
    // start.
    platform::StartSelf(Sender == btn_ok ? YesParams(owner_) : NoParams());
    Close();
  } else if (Sender == btn_close) {
    Close();
  }
}

platform::LResult TFFrmAddAccount::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  // Clicking anywhere else closes the dialog.
  if (msg == wm::Activate && w == 0 && Visible()) Close();
  return Form::WndProc(msg, w, l);
}
