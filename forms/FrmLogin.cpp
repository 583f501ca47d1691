#include "forms/FrmLogin.h"

#include <algorithm>

#include "app/app_globals.h"
#include "app/helpers.h"
#include "app/params.h"
#include "browser/stdBrowser.h"
#include "browser/stdEmBrowser.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmMain.h"
#include "platform/ascii.h"
#include "platform/graphics.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {


bool ContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && ascii::Lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

LoginCommand LoginCommandOf(std::string_view item1) {
  if (item1.empty()) return LoginCommand::None;
  if (item1 == "minimize" || item1 == "minimize/") return LoginCommand::Minimize;
  if (item1 == "exitgame" || item1 == "exitgame/") return LoginCommand::ExitGame;
  if (ContainsNoCase(item1, "loadgame")) return LoginCommand::LoadGame;
  return LoginCommand::Unknown;
}

std::string LoadGameCaption(std::string_view item1) {
  const size_t colon = item1.find(':');
  const std::string_view raw = colon == std::string_view::npos ? item1 : item1.substr(colon + 1);
  try {
    return app::UrlDecodeUtf8(raw);
  } catch (const app::UrlDecodeError&) {
    // Better the account name as the page wrote it than a game opened halfway.
    return std::string(raw);
  }
}

TFFrmLogin::TFFrmLogin(TFFrmMain& launcher)
    : launcher_(launcher), reloadTimer_(*this, kReloadGapMs, false), settleTimer_(*this, kSettleMs, false),
      gameAheadTimer_(*this, kGameAheadMs, false) {
  reloadTimer_.OnTimer = [this] { ReloadTimer(); };
  settleTimer_.OnTimer = [this] {
    settleTimer_.SetEnabled(false);
    platform::ReturnFreedMemory();
  };
  gameAheadTimer_.OnTimer = [this] {
    gameAheadTimer_.SetEnabled(false);
    // An instance started for another account hands its game over instead.
    if (Visible() && app::AppGlobals().FromHandleValue <= 0 && GameWindow.PaintAhead) GameWindow.PaintAhead();
  };
}

TFFrmLogin::~TFFrmLogin() = default;

bool TFFrmLogin::Create() {
  OnCreate = [this] { FormCreate(); };
  platform::CreateParams params;
  params.className = "TFFrmLogin";
  params.owner = launcher_.Handle();
  params.style = platform::style::Layered | platform::style::ToolWindow;
  params.bounds = launcher_.LoginWindowPlace();
  return CreateForm(params);
}

void TFFrmLogin::UseGameWindow(TFFrmBrowser& game) {
  // A minimised game window is not in the player's sight: a game added to it
  // brings it back.
  GameWindow.Visible = [&game] {
    return game.Visible() && !game.HiddenToTray() &&
           platform::GetWindowState(game.Handle()) != platform::WindowState::Minimized;
  };
  GameWindow.Show = [&game] { game.BringToFront(); };
  // A window already shown is left as it is.
  GameWindow.PaintAhead = [&game] { platform::PaintAhead(game.Handle()); };
  GameWindow.AddTab = [this, &game](const std::string& url, const platform::BrowserSession& session) {
    const int index = game.Browser ? game.Browser->AddTab(url, true, &session) : -1;
    if (index != -1) platform::PostMessage(Handle(), kRestPageMessage, 0, 0);
    return index;
  };
  GameWindow.LockCaption = [&game](int index, const std::string& caption) {
    TStdEmBrowser* tab = game.Browser ? game.Browser->GetTab(index) : nullptr;
    if (!tab) return;
    tab->CaptionLocked = true;
    game.Browser->SetTabCaption(index, caption);  // the strip shows it at once
  };
}

platform::LResult TFFrmLogin::WndProc(uint32_t msg, platform::WParam w, platform::LParam l) {
  if (msg == kRestPageMessage) {
    RestPage();
    settleTimer_.SetEnabled(false);  // from now
    settleTimer_.SetEnabled(true);
    return 0;
  }
  if (msg == wm::ShowWindow && w == 1) PageBack();
  return Form::WndProc(msg, w, l);
}

// While the game window is up the login page is out of sight, and its web
// process is most of what the launcher costs: the page goes and its address
// is kept. Logins stay in the shared jar on disk.
void TFFrmLogin::RestPage() {
  if (Visible() || !embdwb1_ || !pageLoaded_) return;
  embdwb1_->RestPage();
  if (embdwb1_->PageResting()) pageLoaded_ = false;
}

// Coming back (the last game tab closed): the page loads again where it was
// and the window shows over the launcher once it has loaded, as at start-up;
// until then it stays cloaked, so no empty window shows.
void TFFrmLogin::PageBack() {
  if (!embdwb1_ || !embdwb1_->PageResting()) return;
  pageLoaded_ = false;
  pageFailed_ = false;
  WaitInPlace();
  embdwb1_->ResumePage();
}

// In its place over the launcher, cloaked: the page loads and draws there
// unseen, so it shows whole the moment it is revealed, with no wait for its
// first picture.
void TFFrmLogin::WaitInPlace() {
  isPositioned_ = false;
  platform::SetWindowCloaked(Handle(), true);
  platform::SetWindowBounds(Handle(), launcher_.LoginWindowPlace());
}

void TFFrmLogin::Reveal() {
  isPositioned_ = true;
  launcher_.PositionLoginWindow();
  platform::SetWindowCloaked(Handle(), false);
  gameAheadTimer_.SetEnabled(true);
}

void TFFrmLogin::FormCreate() {
  WaitInPlace();
  embdwb1_ = platform::Browser::Create(Handle(), {.processGroup = TFFrmMain::kPagesProcessGroup});
  if (embdwb1_) {
    embdwb1_->SetBounds(0, 0, kWidth, kHeight);
    embdwb1_->SetUserInterfaceOptions(platform::uiopt::DontUse3DBorders | platform::uiopt::DontUseScrollBars |
                                      platform::uiopt::DisableTextSelect |
                                      platform::uiopt::EnablesFormsAutoComplete | platform::uiopt::EnableThemes);
    embdwb1_->SetContextMenuEnabled(false);
    embdwb1_->SetNewWindowShortcutEnabled(false);
    embdwb1_->OnBeforeNavigate2 = [this](platform::BrowserObject pDisp, platform::NavigationArgs& args,
                                         bool& cancel) { embdwb1BeforeNavigate2(pDisp, args, cancel); };
    embdwb1_->OnDocumentComplete = [this](platform::BrowserObject pDisp, std::string&) {
      embdwb1DocumentComplete(pDisp);
    };
    embdwb1_->OnNavigateError = [this](platform::BrowserObject pDisp, std::string&, std::string&, int32_t&,
                                       bool& cancel) { embdwb1NavigateError(pDisp, cancel); };
    embdwb1Recovery_ = std::make_unique<PageRecovery>(*this, *embdwb1_);
    embdwb1_->OnProcessGone = [this](platform::ProcessGoneReason reason) { embdwb1ProcessGone(reason); };
  }

  platform::ShowWindow(Handle(), platform::ShowCmd::ShowNoActivate);  // still cloaked
  // The page's background colour lets the launcher's picture through.
  if (auto g = platform::gfx::Graphics::FromWindow(Handle())) g->Clear(0xFF000000 | kKeyColor);
  platform::SetLayeredAttributes(Handle(), kKeyColor, true, 255);

  pageLoaded_ = false;
  pageFailed_ = false;
  if (embdwb1_) embdwb1_->Navigate(app::AppGlobals().IndexUrl);
}

void TFFrmLogin::embdwb1DocumentComplete(platform::BrowserObject pDisp) {
  if (!embdwb1_ || pDisp != embdwb1_->Application()) return;  // a frame
  pageLoaded_ = true;
  pageFailed_ = false;
  failures_ = 0;
  reloadTimer_.SetEnabled(false);
  // Shown as soon as the loaded page has been drawn, all of it at once.
  if (!isPositioned_) {
    embdwb1_->AfterPaint([this] {
      if (!isPositioned_ && pageLoaded_) Reveal();
    });
  }
}

// Reloads for as long as the page fails, from a timer: a wait here would run
// other messages, page events included, inside the engine's notification.
// The engine's error page is never shown; once the site has stayed
// unreachable through the quick reloads, the window says so over the
// launcher, in the client's own words.
void TFFrmLogin::embdwb1NavigateError(platform::BrowserObject pDisp, bool& cancel) {
  if (!embdwb1_ || pDisp != embdwb1_->Application()) return;  // a frame
  cancel = true;
  pageFailed_ = true;
  pageLoaded_ = false;
  ++failures_;
  // Said again at each failure: a reload that came first takes the notice's
  // place until it fails too.
  if (failures_ >= kQuickReloads) embdwb1_->ShowFailureNotice(kSiteDownNotice);
  if (failures_ == kQuickReloads) Reveal();
  ScheduleReload();
}

// The wait before the next reload: none after a quiet spell, the gap after
// a recent reload; then, while the failures go on, twice the last wait.
uint32_t TFFrmLogin::ReloadWait() const {
  if (failures_ > kQuickReloads) {
    const int doublings = std::min(failures_ - kQuickReloads, 16);
    return std::min<uint32_t>(kReloadGapMs << doublings, kReloadMaxWaitMs);
  }
  return platform::GetTickCount() - lastReloadTick_ < kReloadGapMs ? kReloadGapMs : 0;
}

void TFFrmLogin::ScheduleReload() {
  if (reloadTimer_.Enabled()) return;  // one reload is due already
  reloadTimer_.SetInterval(std::max<uint32_t>(ReloadWait(), 1));
  reloadTimer_.SetEnabled(true);
}

void TFFrmLogin::ReloadTimer() {
  reloadTimer_.SetEnabled(false);
  if (!embdwb1_) return;
  lastReloadTick_ = platform::GetTickCount();
  embdwb1_->Navigate(app::AppGlobals().IndexUrl);
}

// The page's web process ended (it crashed, or took the statistics page's
// crash with it, as the two share it): the page comes back by itself, after
// a wait that grows while it keeps ending; a window not yet placed waits
// for it.
void TFFrmLogin::embdwb1ProcessGone(platform::ProcessGoneReason reason) {
  pageFailed_ = true;
  pageLoaded_ = false;
  if (embdwb1Recovery_) embdwb1Recovery_->ProcessGone(reason);
}

void TFFrmLogin::embdwb1BeforeNavigate2(platform::BrowserObject pDisp, platform::NavigationArgs& args,
                                        bool& cancel) {
  const std::string item1 = app::GetAppUrlItem(args.url, 1, false);
  const LoginCommand command = LoginCommandOf(item1);
  if (command == LoginCommand::None) {
    if (embdwb1Recovery_ && embdwb1_ && pDisp == embdwb1_->Application()) embdwb1Recovery_->NavigationStarted();
    return;
  }
  cancel = true;
  // Only the login page itself (or a document of its own site) gives
  // commands; one that another site's frame may have started is dropped.
  if (args.source != platform::NavigationSource::Page) return;
  switch (command) {
    case LoginCommand::Minimize:
      platform::ShowWindow(launcher_.Handle(), platform::ShowCmd::Minimize);
      break;
    case LoginCommand::ExitGame:
      Hide();
      launcher_.Close();
      break;
    case LoginCommand::LoadGame:
      LoadGame(item1, app::GetAppUrlItem(args.url, 2, false));
      break;
    case LoginCommand::None:
    case LoginCommand::Unknown:
      break;
  }
}

// The game plays as the account logged in at the click, whatever the page
// does later. The cookies come from the browser later (never with a wait in
// this navigation handler); meanwhile a second click opens no second game.
void TFFrmLogin::LoadGame(const std::string& item1, const std::string& gameUrl) {
  if (!embdwb1_) return OpenGame(LoadGameCaption(item1), gameUrl, {});
  if (gameStarting_) return;
  gameStarting_ = true;
  std::weak_ptr<int> alive = alive_;
  embdwb1_->ExportSession(
      [this, alive, caption = LoadGameCaption(item1), gameUrl](platform::BrowserSession session) {
        if (alive.expired()) return;
        gameStarting_ = false;
        OpenGame(caption, gameUrl, session);
      });
}

void TFFrmLogin::OpenGame(const std::string& caption, const std::string& gameUrl,
                          const platform::BrowserSession& session) {
  // The player left meanwhile (the program is ending, or the windows went):
  // no game to open.
  if (platform::application::Terminated() || !Handle() || !launcher_.Handle()) return;
  if (HandOff(caption, gameUrl, session)) {
    launcher_.Close();
    return;
  }
  if (GameWindow.Visible && GameWindow.Show && !GameWindow.Visible()) GameWindow.Show();
  if (gameUrl.empty()) return;
  const int index = GameWindow.AddTab ? GameWindow.AddTab(gameUrl, session) : -1;
  if (!caption.empty() && index != -1 && GameWindow.LockCaption) GameWindow.LockCaption(index, caption);
  Hide();
  launcher_.Hide();
}

// True when the instance that started us took the game (within the hand-off's
// time limit).
bool TFFrmLogin::HandOff(const std::string& caption, const std::string& gameUrl,
                         const platform::BrowserSession& session) {
  return SendHandOff(app::AppGlobals().FromHandleValue, HandOffItems{caption, gameUrl, session});
}
