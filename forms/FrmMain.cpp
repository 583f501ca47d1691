#include "forms/FrmMain.h"

#include <charconv>

#include "app/app_globals.h"
#include "app/helpers.h"
#include "app/params.h"
#include "app/skin.h"
#include "app/app_names.h"
#include "app/version_check.h"
#include "build_config.h"
#include "forms/FrmLogin.h"
#include "platform/platform.h"
#include "platform/pointer.h"

namespace {

// Left, top, right, bottom; tested in this order.
struct HotSpot {
  int code;
  TRect rect;
};
constexpr HotSpot kHotSpots[] = {
    {-1, {1020, 102, 1043, 126}},  // minimise
    {-2, {1045, 102, 1071, 126}},  // close
    {1, {460, 145, 556, 181}},     // the five links, 113 pixels apart
    {2, {573, 145, 669, 181}},
    {3, {686, 145, 782, 181}},
    {4, {799, 145, 895, 181}},
    {5, {912, 145, 1008, 181}},
};

// The picture's size when the skin cannot be read.
constexpr int32_t kDefaultWidth = 1113;
constexpr int32_t kDefaultHeight = 606;

// A decimal number as the command line gives it; 0 for anything else.
int32_t DecimalOrZero(const std::string& text) {
  int32_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last ? value : 0;
}

TRect CentredOnScreen(int32_t width, int32_t height) {
  const TSize screen = platform::GetScreenSize();
  return RectOfSize((screen.Width - width) / 2, (screen.Height - height) / 2, width, height);
}

bool IsButtonDown(uint32_t msg) {
  switch (msg) {
    case wm::LButtonDown:
    case wm::LButtonDblClk:
    case wm::RButtonDown:
    case wm::RButtonDblClk:
    case wm::MButtonDown:
    case wm::MButtonDblClk:
      return true;
  }
  return false;
}

bool IsButtonUp(uint32_t msg) {
  return msg == wm::LButtonUp || msg == wm::RButtonUp || msg == wm::MButtonUp;
}

}  // namespace

TFFrmMain::TFFrmMain()
    : StartUpdateProcess([] { app::StartVersionCheck(app::VersionCheckKind::StartUp); }) {}

TFFrmMain::~TFFrmMain() = default;

bool TFFrmMain::Create() {
  OnCreate = [this] { FormCreate(); };
  platform::CreateParams params;
  params.className = app::kMainWindowClass;
  params.title = app::kAppTitle;
  params.style = platform::style::Layered | platform::style::MinimizeBox | platform::style::MaximizeBox;
  params.bounds = CentredOnScreen(kDefaultWidth, kDefaultHeight);
  return CreateForm(params);
}

int TFFrmMain::HotSpotAt(int32_t x, int32_t y) {
  for (const HotSpot& spot : kHotSpots)
    if (spot.rect.Contains(TPoint{x, y})) return spot.code;
  return 0;
}

std::string TFFrmMain::LinkTarget(int code) {
  const std::string site = app::SiteBaseUrl();
  switch (code) {
    case 1: return site + "/qtbx/";
    case 2: return site + "/pay.php?gamecode=qtbx";
    case 3: return site + "/bbs.php?game=qtbx";
    case 4:
      return std::string("tencent://message/?uin=") + CORVANE_MESSENGER_UIN + "&Site=" + CORVANE_MESSENGER_SITE +
             "&Menu=yes";
    case 5: return site + "/qtbx/ziliao/";
  }
  return {};
}

void TFFrmMain::FormCreate() {
  ReadExtraInstanceParams();

  // Drawn once: the window's backing store keeps the picture.
  const auto bg = app::LoadSkinImage("bg");
  const int32_t width = bg ? bg->Width() : kDefaultWidth;
  const int32_t height = bg ? bg->Height() : kDefaultHeight;
  platform::SetWindowBounds(Handle(), CentredOnScreen(width, height));
  DrawPicture(bg.get());

  // The statistics page starts once creation is over, after the login page:
  // the player waits for that one, and the first page of the two takes the
  // web process they share.
  platform::PostMessage(Handle(), kStartStatisticsMessage, 0, 0);

  if (StartUpdateProcess) StartUpdateProcess();
}

// Loads the statistics page where nothing of it can be seen: above the
// window's top edge. Nothing is read from it, so once it has loaded its view
// is let go (and with it, while a game is open and the login page rests, the
// web process the two pages share).
void TFFrmMain::StartStatisticsPage() {
  if (statisticsStarted_) return;
  statisticsStarted_ = true;
  embdwb1_ = platform::Browser::Create(Handle(), {.processGroup = kPagesProcessGroup});
  if (!embdwb1_) return;
  embdwb1_->SetBounds(40, -56, 89, 41);
  embdwb1_->SetUserInterfaceOptions(platform::uiopt::EnablesFormsAutoComplete | platform::uiopt::EnableThemes);
  embdwb1_->SetNewWindowShortcutEnabled(false);
  // Its process ends with the login page's (they share it): both come back.
  embdwb1Recovery_ = std::make_unique<PageRecovery>(*this, *embdwb1_);
  embdwb1_->OnProcessGone = [this](platform::ProcessGoneReason r) { embdwb1Recovery_->ProcessGone(r); };
  embdwb1_->OnBeforeNavigate2 = [this](platform::BrowserObject pDisp, platform::NavigationArgs&, bool&) {
    if (pDisp == embdwb1_->Application()) embdwb1Recovery_->NavigationStarted();
  };
  embdwb1_->OnDocumentComplete = [this](platform::BrowserObject pDisp, std::string&) {
    // Let go from the queue: the control is inside its own notification.
    if (pDisp == embdwb1_->Application()) platform::PostMessage(Handle(), kReleaseStatisticsMessage, 0, 0);
  };
  embdwb1_->Navigate(app::StatsBaseUrl() + "/CNZZ/qtbx.html");
}

// An extra instance started for another account hands its game to the
// instance that started it, and logs in without the saved account.
void TFFrmMain::ReadExtraInstanceParams() {
  const std::string commandLine = platform::CommandLine();
  if (app::GetParamValue(commandLine, "Type") != "NewAccount") return;
  app::TAppGlobals& globals = app::AppGlobals();
  globals.FromHandleValue = DecimalOrZero(app::GetParamValue(commandLine, "FromHandle"));
  globals.IndexUrl = app::AddUrlParam(globals.LoginUrl, "bCookie=No");
  // Its game opens in the other instance's window: a game page made ready
  // here would only cost memory.
  if (globals.FromHandleValue) platform::Browser::MakeNoOwnSessionControlAhead();
}

void TFFrmMain::DrawPicture(const platform::gfx::Image* bg) {
  auto g = platform::gfx::Graphics::FromWindow(Handle());
  if (!g) return;
  g->SetCompositingMode(platform::gfx::CompositingMode::SourceCopy);
  if (bg)
    g->DrawImage(bg, 0, 0);
  else
    g->Clear(0xFF1B2A41);
}

TRect TFFrmMain::LoginWindowPlace() const {
  const TRect mine = platform::GetWindowRect(Handle());
  return RectOfSize(mine.Left + kLoginOffsetX, mine.Top + kLoginOffsetY, TFFrmLogin::kWidth, TFFrmLogin::kHeight);
}

void TFFrmMain::PositionLoginWindow() {
  if (!login_ || !login_->Handle()) return;
  platform::SetWindowBounds(login_->Handle(), LoginWindowPlace());
}

void TFFrmMain::FormMouseDown(int32_t x, int32_t y) {
  if (HotSpotAt(x, y) != 0) return;
  // The picture outside the spots drags the window, as a title bar would.
  platform::PostMessage(Handle(), wm::LButtonUp, 0, 0);
  platform::PostMessage(Handle(), wm::SysCommand, syscmd::DragMove, 0);
}

void TFFrmMain::FormMouseMove(int32_t x, int32_t y) {
  // The system's hand over the spots; SetWindowCursor changes it only when it differs.
  const auto wanted = HotSpotAt(x, y) != 0 ? platform::Cursor::Hand : platform::Cursor::Arrow;
  if (platform::GetWindowCursor(Handle()) != wanted) platform::SetWindowCursor(Handle(), wanted);
}

void TFFrmMain::FormMouseUp(int32_t x, int32_t y) {
  const int code = HotSpotAt(x, y);
  switch (code) {
    case 0:
      return;
    case -1:
      platform::ShowWindow(Handle(), platform::ShowCmd::Minimize);
      return;
    case -2:
      AskAndClose();
      return;
    default:
      app::ShellOpen(LinkTarget(code));
      return;
  }
}

void TFFrmMain::AskAndClose() {
  if (closeAsked_) return;
  closeAsked_ = true;
  const platform::Hwnd owner = login_ && login_->Handle() ? login_->Handle() : Handle();
  // Asked without waiting: the answer arrives from the loop, after the click
  // that asked has been handled.
  std::weak_ptr<int> alive = alive_;
  platform::MessageBoxAsync(owner, "此操作将退出游戏，是否继续？", "系统提示", mb::OkCancel | mb::IconInformation,
                            [this, alive](int answer) {
                              if (alive.expired()) return;
                              closeAsked_ = false;
                              if (answer == idresult::Ok) Close();
                            });
}

platform::LResult TFFrmMain::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  if (msg >= wm::MouseFirst && msg <= wm::MouseLast) {
    const int32_t x = platform::LoWordSigned(l), y = platform::HiWordSigned(l);
    if (msg == wm::MouseMove)
      FormMouseMove(x, y);
    else if (IsButtonDown(msg))
      FormMouseDown(x, y);
    else if (IsButtonUp(msg))
      FormMouseUp(x, y);
    return 0;
  }
  if (msg == kStartStatisticsMessage) {
    StartStatisticsPage();
    return 0;
  }
  if (msg == kReleaseStatisticsMessage) {
    embdwb1Recovery_.reset();
    embdwb1_.reset();
    return 0;
  }
  // Hidden, the launcher waits behind a game for as long as it plays: its
  // picture need not stay in memory meanwhile. It is drawn again from the
  // skin by the paint that comes before the window shows.
  if (msg == wm::ShowWindow && w == 0) {
    platform::ReleaseBackingStore(Handle());
    pictureReleased_ = true;
  } else if (msg == wm::Paint && pictureReleased_) {
    pictureReleased_ = false;
    DrawPicture(app::LoadSkinImage("bg").get());
    return 0;
  }
  const platform::LResult result = Form::WndProc(msg, w, l);
  // The login page is part of the picture: it moves with it, still cloaked
  // or shown.
  if (msg == wm::WindowPosChanged && login_ && login_->Handle() && login_->Visible()) PositionLoginWindow();
  return result;
}
