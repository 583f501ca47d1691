/*
 * Builds the skinned game window and handles its window messages. FormCreate centres the window at
 * 62% of the screen, builds the title-bar container, then the tab strip and toolbar drawn on two
 * graphics elements inside it, and the tray menu; it then wires the commands and maximises.
 * WndProc lets the command handlers see each message first, then sends sizing, hit testing,
 * position changes and painting to the handlers here. LayOut keeps the title-bar elements packed
 * leftward from the close button. The close query asks without blocking and closes again once
 * confirmed, and the alive_ token lets late answers find the window gone.
 */
#include "forms/FrmBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_globals.h"
#include "app/app_names.h"
#include "app/mute.h"
#include "app/skin.h"
#include "app/version_check.h"
#include "forms/FrmFullScreen.h"
#include "platform/platform.h"

namespace gfx = platform::gfx;

// Set once Create succeeds, and cleared by the destructor only while it still points at this
// window.
TFFrmBrowser* FFrmBrowser = nullptr;

namespace {

// Halves go to the even neighbour.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

TFFrmBrowser::TFFrmBrowser() = default;

TFFrmBrowser::~TFFrmBrowser() {
  if (FFrmBrowser == this) FFrmBrowser = nullptr;
}

bool TFFrmBrowser::Create() {
  platform::CreateParams p;
  p.className = "TFFrmBrowser";
  p.title = app::kAppTitle;
  // No owner: the window has its own taskbar button.
  p.style = platform::style::MinimizeBox | platform::style::MaximizeBox;
  OnCreate = [this] { FormCreate(); };
  OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
  if (!CreateForm(p)) return false;
  FFrmBrowser = this;
  return true;
}

// A bar set through SetFullScreenBar takes precedence over the process-wide one.
TFFrmFullScreen* TFFrmBrowser::FullScreenBar() const {
  return FullScreenBar_ ? FullScreenBar_ : FFrmFullScreen;
}

// ---------------------------------------------------------------- building

void TFFrmBrowser::FormCreate() {
  const platform::Hwnd h = Handle();
  const TSize screen = platform::GetScreenSize();
  // On a 1920×1080 screen, 1190.4 and 669.6 round to 1190×670, and centring places the window at
  // (365, 205).
  const int32_t w = RoundEven(screen.Width * 0.62), ht = RoundEven(screen.Height * 0.62);
  platform::SetWindowMinSize(h, TSize{kMinWidth, kMinHeight});
  // Through the position rule, like any later change of the bounds.
  platform::SetWindowBounds(h, RectOfSize(RoundEven((screen.Width - w) / 2.0),
                                          RoundEven((screen.Height - ht) / 2.0), w, ht));
  // The order matters: the tab strip and toolbar attach to graphics elements that BuildTitleBar
  // creates, and WireCommands sets handlers on the Browser, ToolBar1 and menu items built before
  // it.
  BuildTitleBar();
  BuildTabStrip();
  BuildToolbar();
  UIcontainer->Redraw();
  BuildTrayMenu();
  WireCommands();
  // Maximising comes last, so the size handling that follows lays out everything built above.
  platform::SetWindowState(h, platform::WindowState::Maximized);
}

void TFFrmBrowser::BuildTitleBar() {
  const platform::Hwnd h = Handle();
  const TRect client = platform::GetClientRect(h);
  const TRect& margins = app::AppGlobals().CaptionMargins;
  UIcontainer = TstdUIContainer::Create(this);
  UIcontainer->SetName("UIcontainer");
  // The container spans the client width less the right margin; its top and bottom come straight
  // from the caption margins.
  UIcontainer->Attach(h, TRect{margins.Left, margins.Top, client.Width() - margins.Right, margins.Bottom});
  UIcontainer->SetBackColor(0xFFFFFFFF);
  UIcontainer->SetOnMouseDown([this](TstdUIBase* sender, const std::string&, TMouseButton, TShiftState,
                                     int32_t, int32_t) { UIcontainerMouseDown(sender); });
  UIcontainer->SetOnClick([this](TstdUIBase* sender, const std::string&) { UIcontainerClick(sender); });

  UIcontainer->AddImage(img_Frmback, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, 0, -1, -1, false);
  img_Frmback->SetDrawStyle(EnumGrid);
  img_Frmback->SetGridRect(TRect{2, 2, 4, 30});
  // The line is as wide as the screen, so it never needs resizing with the window.
  UIcontainer->AddImage(img_Frmline, app::LoadSkinImage("img_Frmline"), "img_Frmline", 0, 28,
                        platform::GetScreenSize().Width, -1, false);
  // The caption buttons start at (0, 0) with their image's size; LayOut gives them their places.
  UIcontainer->AddButton(Btn_FrmClose, app::LoadSkinImage("Btn_FrmClose"), "Btn_FrmClose", 0, 0, -1, -1, false);
  Btn_FrmClose->SetTipText("关闭");
  UIcontainer->AddButton(Btn_Frmrestore, app::LoadSkinImage("Btn_Frmrestore"), "Btn_Frmrestore", 0, 0, -1, -1,
                         false);
  Btn_Frmrestore->SetTipText("最大化/还原");
  UIcontainer->AddButton(Btn_Frmmin, app::LoadSkinImage("Btn_Frmmin"), "Btn_Frmmin", 0, 0, -1, -1, false);
  Btn_Frmmin->SetTipText("最小化");
  UIcontainer->AddImage(img_icon, app::LoadSkinImage("img_icon"), "img_icon", 0, 0, -1, -1, false);
  img_icon->Move(5, 4, 24, 24, false);
  // The icon is 24 pixels wide at x 5, so the tab strip starts 6 pixels after it, at x 35.
  const int32_t stripLeft = img_icon->GetLeft() + img_icon->GetWidth() + 6;
  UIcontainer->AddGraphics(BrowserGraphics, "BrowserGraphics", stripLeft, 0, 500, 32, false);
  // The toolbar surface is created empty, then given an 800×24 strip; LayOut later moves it left
  // of the minimise button.
  UIcontainer->AddGraphics(GraphicsToolBar1, "GraphicsToolBar1", 0, 0, 0, 0, false);
  GraphicsToolBar1->Move(0, 2, 800, 24, false);
}

void TFFrmBrowser::BuildTabStrip() {
  Browser = std::make_unique<TstdBrowser>(*this);
  Browser->AttachSurface(BrowserGraphics);
  Browser->OnTabBarMouseDown = [this](TstdBrowser*, TMouseButton, TShiftState, int32_t, int32_t) {
    DragWindow();
  };
  Browser->OnTabBarDblClick = [this](TstdBrowser*) { ToggleMaximized(); };
  const TRect client = platform::GetClientRect(Handle());
  const int32_t bottom = UIcontainer->GetAttachRect().Bottom;
  // The page starts under the title bar, 2 pixels in from each side and 20 above the bottom;
  // LayOut recomputes it with a 2-pixel bottom gap.
  Browser->SetBrowserRect(2, bottom, client.Width() - 4, client.Height() - bottom - 20);
  BrowserGraphics->ResetGraphics();
  Browser->SideBarImage = app::LoadSkinImage("img_tab_side");
  Browser->TabItemImage = app::LoadSkinImage("img_tab_item");
  Browser->DefaultIconImage = app::LoadSkinImage("img_tab_icon_default");
  Browser->CloseImage = app::LoadSkinImage("img_tab_close");
  Browser->NewTabImage = app::LoadSkinImage("img_tab_newtab");
  Browser->ProcessImage = app::LoadSkinImage("img_tab_process");
  // What the page area shows before a game's page has drawn.
  Browser->PageBackColor = app::SharedSkin().PageBackColor;
  Browser->Rebuild();
}

void TFFrmBrowser::BuildToolbar() {
  ToolBar1 = std::make_unique<TstdUIToolbar>(*this);
  ToolBar1->AttachSurface(GraphicsToolBar1);
  ToolBar1->OnItemClick = [this](TstdUIToolbar*, int32_t index) { ToolBar1ItemClick(index); };
  ToolBar1->SetItemImage(app::LoadSkinImage("img_tb_item"));
  ToolBar1->SetDropDownImage(app::LoadSkinImage("img_tb_dropdown"));
  ToolBar1->SetArrowImage(app::LoadSkinImage("img_tb_arrow"));
  ToolBar1->SetItemGridRect(app::SharedSkin().ToolbarGridRect);
  ToolBar1->SetItemSpacing(0);
  using namespace tbflag;
  ToolBar1->AddItem("登陆其他账号", Box | Icon | Caption, app::LoadSkinImage("tb_addaccount"), "tb_addaccount",
                    "登陆其他账号");
  ToolBar1->AddItem("", Box | Icon, app::LoadSkinImage("tb_fullscreen"), "tb_fullscreen", "全屏切换");
  const bool muted = app::GetLineMute(app::kLineWaveOut);
  // The voice icon reflects the line mute state at start-up.
  ToolBar1->AddItem("", Box | Icon, app::LoadSkinImage(muted ? "tb_voiceclose" : "tb_voiceopen"), "tb_voice",
                    "游戏静音");
  ToolBar1->AddItem("", Box | Icon, app::LoadSkinImage("tb_minimize"), "tb_minimize", "隐藏至托盘图标");
  ToolBar1->AddItem("", Box | Icon | DropDown, app::LoadSkinImage("tb_tool"), "tb_tool", "常用工具");
  // The first rebuild measures the items; the toolbar and its surface are then set to the content
  // width and rebuilt for it.
  ToolBar1->Rebuild();
  ToolBar1->SetWidth(ToolBar1->ContentWidth());
  GraphicsToolBar1->SetWidth(ToolBar1->ContentWidth());
  ToolBar1->Rebuild();
}

void TFFrmBrowser::BuildTrayMenu() {
  auto add = [this](const std::string& caption) {
    auto item = std::make_unique<platform::MenuItem>();
    item->Caption = caption;
    return pmNotify.Add(std::move(item));
  };
  // The stored pointers are how OnPmNotifyClick tells the items apart; the captions carry the
  // shortcut text padded with spaces.
  N1 = add("刷新             F5");
  N2 = add("隐藏/恢复    F10");
  N3 = add("清除缓存");
  N4 = add("-");
  N5 = add("检查更新");
  N6 = add("版本号:V");
  N7 = add("退出");
  char version[32];
  // For example, a client version of 1.5 reads "版本号：V1.50"; snprintf truncates rather than writing
  // past the 32-byte buffer.
  std::snprintf(version, sizeof version, "%.2f", static_cast<double>(app::ClientVersion));
  N6->Caption = std::string("版本号：V") + version;
}

// ---------------------------------------------------------------- messages

platform::LResult TFFrmBrowser::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  // The command handlers answer first; they see wm::Size but pass it on, so it still reaches the
  // sizing below.
  if (platform::LResult answer = 0; CommandMessage(msg, w, l, answer)) return answer;
  switch (msg) {
    case wm::Size: {
      // The default handling runs before the layout, and its result is what the message returns.
      const platform::LResult r = Form::WndProc(msg, w, l);
      WMSize(static_cast<SizeKind>(w));
      return r;
    }
    case wm::NcHitTest:
      // The default answer is computed first and kept unless the point lies on a sizing band.
      return WMNCHitTest(l, Form::WndProc(msg, w, l));
    case wm::WindowPosChanging:
      // A null position pointer is passed straight on without adjustment.
      if (auto* pos = reinterpret_cast<platform::WindowPos*>(l)) WMWindowPosChanging(*pos);
      return Form::WndProc(msg, w, l);
    case wm::Paint: {
      const platform::LResult r = Form::WndProc(msg, w, l);
      WMPaint();
      return r;
    }
  }
  return Form::WndProc(msg, w, l);
}

void TFFrmBrowser::WMSize(SizeKind kind) { LayOut(kind); }

void TFFrmBrowser::LayOut(SizeKind kind) {
  const platform::Hwnd h = Handle();
  const TRect client = platform::GetClientRect(h);
  const int32_t width = client.Width(), height = client.Height();
  // In full screen the page covers the whole client area, and the title bar is not laid out.
  if (app::AppGlobals().IsFullScreen) {
    Browser->SetBrowserRect(0, 0, width, height);
    return;
  }
  // Minimised size changes, and any that arrive before BuildTitleBar has made the container,
  // change nothing.
  if (kind == SizeKind::Minimized || !UIcontainer) return;
  UIcontainer->SetAttachRect(TRect{1, 1, width - 1, 32});
  img_Frmback->Move(0, 0, width - 1, 32, false);
  // Working right to left, close sits at the right edge and restore and minimise sit flush against
  // the previous button's left. The toolbar goes 6 pixels left of minimise, and the tab strip
  // fills up to 6 pixels before the toolbar.
  Btn_FrmClose->Move(width - Btn_FrmClose->GetWidth(), 0, -1, -1, false);
  Btn_Frmrestore->Move(Btn_FrmClose->GetLeft() - Btn_Frmrestore->GetWidth(), 0, -1, -1, false);
  // The restore button shows the maximise image in a restored window and the restore image when
  // maximised; other kinds keep the current image.
  if (kind == SizeKind::Restored)
    Btn_Frmrestore->SetImage(app::LoadSkinImage("Btn_FrmMax"));
  else if (kind == SizeKind::Maximized)
    Btn_Frmrestore->SetImage(app::LoadSkinImage("Btn_Frmrestore"));
  Btn_Frmmin->Move(Btn_Frmrestore->GetLeft() - Btn_Frmmin->GetWidth(), 0, -1, -1, false);
  GraphicsToolBar1->Move(Btn_Frmmin->GetLeft() - GraphicsToolBar1->GetWidth() - 6, -1, -1, -1, false);
  BrowserGraphics->SetWidth(GraphicsToolBar1->GetLeft() - BrowserGraphics->GetLeft() - 6);
  Browser->Rebuild();
  const int32_t bottom = UIcontainer->GetAttachRect().Bottom;
  Browser->SetBrowserRect(2, bottom, width - 4, height - bottom - 2);
  // Hidden (as it is from start-up until a game opens), the window needs no
  // picture yet: the paint that comes with showing it puts the buffer there.
  if (UIcontainer->MessagePending(wm::Paint) || !platform::IsWindowVisible(h))
    UIcontainer->Redraw();
  else
    UIcontainer->Update();
}

platform::LResult TFFrmBrowser::WMNCHitTest(platform::LParam l, platform::LResult byDefault) const {
  // Full-screen and maximised windows cannot be sized from their edges.
  if (app::AppGlobals().IsFullScreen) return byDefault;
  if (platform::GetWindowState(Handle()) == platform::WindowState::Maximized) return byDefault;
  const TRect r = platform::GetWindowRect(Handle());
  // The screen coordinates from the message are made relative to the window's top-left; signed
  // words keep points left of or above the origin negative.
  const TPoint p{platform::LoWordSigned(l) - r.Left, platform::HiWordSigned(l) - r.Top};
  const int32_t W = r.Width(), H = r.Height(), e = kEdge;
  // Corners come before sides, so a point within kEdge of two edges sizes diagonally; (2, 3) in
  // any window gives TopLeft.
  const struct {
    TRect area;
    int32_t result;
  } edges[] = {
      {{0, 0, e, e}, hittest::TopLeft},          {{W - e, H - e, W, H}, hittest::BottomRight},
      {{W - e, 0, W, e}, hittest::TopRight},     {{0, H - e, e, H}, hittest::BottomLeft},
      {{e, 0, W - e, e}, hittest::Top},          {{0, e, e, H - e}, hittest::Left},
      {{W - e, e, W, H - e}, hittest::Right},    {{e, H - e, W - e, H}, hittest::Bottom},
  };
  for (const auto& edge : edges)
    if (edge.area.Contains(p)) return edge.result;
  return byDefault;
}

void TFFrmBrowser::WMWindowPosChanging(platform::WindowPos& pos) const {
  const TRect work = platform::GetWorkArea();
  // A maximised borderless window would otherwise cover the taskbar.
  if (!app::AppGlobals().IsFullScreen && (pos.cx > work.Width() || pos.cy > work.Height())) {
    pos.x = work.Left;
    pos.y = work.Top;
    pos.cx = work.Width();
    pos.cy = work.Height();
  }
  // The minimum applies in full screen too, after the clamp above.
  if (pos.cx < kMinWidth) pos.cx = kMinWidth;
  if (pos.cy < kMinHeight) pos.cy = kMinHeight;
}

void TFFrmBrowser::WMPaint() {
  // Without a drawing surface, nothing is painted.
  auto g = gfx::Graphics::FromWindow(Handle());
  if (!g) return;
  const TRect client = platform::GetClientRect(Handle());
  const int32_t W = client.Width(), H = client.Height();
  // The strips the container and the page leave uncovered.
  const TRect bar = UIcontainer ? UIcontainer->GetAttachRect() : TRect{};
  gfx::SolidBrush white(0xFFFFFFFF);
  // SourceCopy makes the fills overwrite pixels outright; the frame is blended afterwards with
  // SourceOver.
  g->SetCompositingMode(gfx::CompositingMode::SourceCopy);
  // Four fills cover the area above the bar, left of it, right of it, and everything below it.
  g->FillRectangle(white, gfx::RectI{0, 0, W, bar.Top});
  g->FillRectangle(white, gfx::RectI{0, bar.Top, bar.Left, bar.Height()});
  g->FillRectangle(white, gfx::RectI{bar.Right, bar.Top, W - bar.Right, bar.Height()});
  g->FillRectangle(white, gfx::RectI{0, bar.Bottom, W, H - bar.Bottom});
  // Where the active tab's page goes, until it has drawn (a window shown
  // for a new game is on the screen before its tab's page is).
  if (Browser) {
    const TabBox& page = Browser->BrowserRect();
    // For example, with page.Top at 0 and bar.Bottom at 32, the fill starts at 32 and is
    // page.Height − 32 tall.
    const int32_t top = std::max(page.Top, bar.Bottom);  // full screen: not over the title bar
    gfx::SolidBrush pageBack(app::SharedSkin().PageBackColor);
    g->FillRectangle(pageBack, gfx::RectI{page.Left, top, page.Width, page.Top + page.Height - top});
  }
  g->SetCompositingMode(gfx::CompositingMode::SourceOver);
  // The frame is drawn only when the skin supplies a pen, along the outermost client pixels.
  if (const auto& pen = app::SharedSkin().FramePen) g->DrawRectangle(*pen, gfx::RectI{0, 0, W - 1, H - 1});
}

// ---------------------------------------------------------------- behaviour

void TFFrmBrowser::DragWindow() {
  const bool maximised = platform::GetWindowState(Handle()) == platform::WindowState::Maximized;
  // A maximised window is not dragged when the OS major version is 5 or lower.
  if (maximised && app::AppGlobals().OSVersion.majorVersion <= 5) return;
  // The release ends the container's capture; the move follows the pointer.
  platform::PostMessage(Handle(), wm::LButtonUp, 0, 0);
  platform::PostMessage(Handle(), wm::SysCommand, syscmd::DragMove, 0);
}

void TFFrmBrowser::ToggleMaximized() {
  const bool normal = platform::GetWindowState(Handle()) == platform::WindowState::Normal;
  // Any state other than normal, minimised included, is restored.
  platform::ShowWindow(Handle(), normal ? platform::ShowCmd::Maximize : platform::ShowCmd::Restore);
}

void TFFrmBrowser::UIcontainerMouseDown(TstdUIBase* Sender) {
  // Only a press on the background image drags; presses on buttons are left to the click handler.
  if (Sender == img_Frmback) DragWindow();
}

void TFFrmBrowser::UIcontainerClick(TstdUIBase* Sender) {
  if (Sender == Btn_Frmmin)
    platform::ShowWindow(Handle(), platform::ShowCmd::Minimize);
  else if (Sender == Btn_Frmrestore)
    ToggleMaximized();
  else if (Sender == Btn_FrmClose)
    Close();
}

void TFFrmBrowser::ToolBar1ItemClick(int32_t ItemIndex) {
  ToolBarCommand(ItemIndex);
}

void TFFrmBrowser::FormCloseQuery(bool& CanClose) {
  // An unconfirmed close is refused and opens one question; further closes while it is open are
  // refused silently.
  if (!closeConfirmed_) {
    // Asked without waiting; the answer closes the window again, confirmed.
    CanClose = false;
    if (closeAsked_) return;
    closeAsked_ = true;
    // The weak copy lets the callback find out that the window and its alive_ token were destroyed
    // before the answer came.
    std::weak_ptr<int> alive = alive_;
    platform::MessageBoxAsync(Handle(), kCloseQuestion, "系统提示", mb::OkCancel | mb::IconInformation,
                              [this, alive](int answer) {
                                if (alive.expired()) return;
                                closeAsked_ = false;
                                if (answer != idresult::Ok) return;
                                closeConfirmed_ = true;
                                Close();
                                // The flag is reset, so the next close asks again.
                                closeConfirmed_ = false;
                              });
    return;
  }
  // Closing the main window ends the program.
  if (platform::Form* main = platform::application::MainForm(); main && main != this) main->Close();
}
