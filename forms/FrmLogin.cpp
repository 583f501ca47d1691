#include "forms/FrmLogin.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/helpers.h"
#include "app/params.h"
#include "browser/stdBrowser.h"
#include "browser/stdEmBrowser.h"
#include "forms/FrmBrowser.h"
#include "forms/FrmMain.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && AsciiLower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16Of(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace

TLoginCommand LoginCommandOf(std::string_view item1) {
  if (item1.empty()) return TLoginCommand::None;
  if (item1 == "minimize" || item1 == "minimize/") return TLoginCommand::Minimize;
  if (item1 == "exitgame" || item1 == "exitgame/") return TLoginCommand::ExitGame;
  if (ContainsNoCase(item1, "loadgame")) return TLoginCommand::LoadGame;
  return TLoginCommand::Unknown;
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

std::vector<uint8_t> HandOffPayload(const std::string& caption, const std::string& url,
                                    const platform::BrowserSession* session) {
  std::string items = "LockCaption=" + caption + "|DestUrl=" + url;
  // Past this the message would not cross; the tab then plays in the
  // receiver's shared session, as before sessions were handed on.
  constexpr size_t kMaxSessionText = 256 * 1024;
  if (session) {
    const std::string cookies = session->Encode();
    if (cookies.size() <= kMaxSessionText) items += std::string("|") + kHandOffSessionKey + "=" + cookies;
  }
  std::u16string text = Utf16Of(items);
  text.push_back(u'\0');
  std::vector<uint8_t> bytes(text.size() * sizeof(char16_t));
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

TFFrmLogin::TFFrmLogin(TFFrmMain& launcher) : launcher_(launcher), tmr1_(*this, 500, false) {
  tmr1_.OnTimer = [this] { tmr1Timer(); };
}

TFFrmLogin::~TFFrmLogin() = default;

bool TFFrmLogin::Create() {
  OnCreate = [this] { FormCreate(); };
  platform::CreateParams params;
  params.className = "TFFrmLogin";
  params.owner = launcher_.Handle();
  params.style = platform::style::Layered | platform::style::ToolWindow;
  params.bounds = RectOfSize(-kWidth, -kHeight, kWidth, kHeight);
  return CreateForm(params);
}

void TFFrmLogin::UseGameWindow(TFFrmBrowser& game) {
  GameWindow.Visible = [&game] { return game.Visible(); };
  GameWindow.Show = [&game] { game.Show(); };
  GameWindow.AddTab = [&game](const std::string& url, const platform::BrowserSession& session) {
    return game.Browser ? game.Browser->AddTab(url, true, &session) : -1;
  };
  GameWindow.LockCaption = [&game](int index, const std::string& caption) {
    TStdEmBrowser* tab = game.Browser ? game.Browser->GetTab(index) : nullptr;
    if (!tab) return;
    tab->CaptionLocked = true;
    game.Browser->SetTabCaption(index, caption);  // the strip shows it at once
  };
}

void TFFrmLogin::FormCreate() {
  isPositioned_ = false;
  platform::SetWindowBounds(Handle(), RectOfSize(-kWidth, -kHeight, kWidth, kHeight));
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
                                       bool&) { embdwb1NavigateError(pDisp); };
    embdwb1_->OnProcessGone = [this](platform::ProcessGoneReason) { embdwb1ProcessGone(); };
  }

  platform::ShowWindow(Handle(), platform::ShowCmd::ShowNoActivate);  // still off-screen
  // The page's background colour lets the launcher's picture through.
  if (auto g = platform::gfx::Graphics::FromWindow(Handle())) g->Clear(0xFF000000 | kKeyColor);
  platform::SetLayeredAttributes(Handle(), kKeyColor, true, 255);

  pageLoaded_ = false;
  pageFailed_ = false;
  if (embdwb1_) embdwb1_->Navigate(app::AppGlobals().IndexUrl);
  tmr1_.SetEnabled(true);
}

void TFFrmLogin::embdwb1DocumentComplete(platform::BrowserObject pDisp) {
  if (!embdwb1_ || pDisp != embdwb1_->Application()) return;  // a frame
  pageLoaded_ = true;
  pageFailed_ = false;
}

void TFFrmLogin::embdwb1NavigateError(platform::BrowserObject pDisp) {
  if (!embdwb1_ || pDisp != embdwb1_->Application()) return;  // a frame
  pageFailed_ = true;
  pageLoaded_ = false;
  tmr1Elapsed_ = 0;
  // Reload for as long as it fails, but at most once per gap.
  if (platform::GetTickCount() - lastReloadTick_ < kReloadGapMs) app::DelayPumping(kReloadGapMs, 50);
  lastReloadTick_ = platform::GetTickCount();
  embdwb1_->Navigate(app::AppGlobals().IndexUrl);
}

// The page's web process ended (it crashed, or took the statistics page's
// crash with it, as the two share it): the page is gone, so it is loaded
// again the way a failed page is, at most once per gap.
void TFFrmLogin::embdwb1ProcessGone() {
  if (embdwb1_) embdwb1NavigateError(embdwb1_->Application());
}

// Shows the window over the launcher on the second tick after the page has
// loaded, so the page is drawn by then.
void TFFrmLogin::tmr1Timer() {
  if (!pageLoaded_) return;
  if (pageFailed_) {
    tmr1Elapsed_ = 0;
    return;
  }
  tmr1Elapsed_ += tmr1_.Interval();
  if (tmr1Elapsed_ <= tmr1_.Interval()) return;
  isPositioned_ = true;
  launcher_.PositionLoginWindow();
  tmr1_.SetEnabled(false);
}

void TFFrmLogin::embdwb1BeforeNavigate2(platform::BrowserObject, platform::NavigationArgs& args, bool& cancel) {
  const std::string item1 = app::GetAppUrlItem(args.url, 1, false);
  const TLoginCommand command = LoginCommandOf(item1);
  if (command == TLoginCommand::None) return;
  cancel = true;
  switch (command) {
    case TLoginCommand::Minimize:
      platform::ShowWindow(launcher_.Handle(), platform::ShowCmd::Minimize);
      break;
    case TLoginCommand::ExitGame:
      Hide();
      launcher_.Close();
      break;
    case TLoginCommand::LoadGame:
      LoadGame(item1, app::GetAppUrlItem(args.url, 2, false));
      break;
    case TLoginCommand::None:
    case TLoginCommand::Unknown:
      break;
  }
}

void TFFrmLogin::LoadGame(const std::string& item1, const std::string& gameUrl) {
  const std::string caption = LoadGameCaption(item1);
  // The game plays as the account logged in now, whatever this page does later.
  const platform::BrowserSession session = embdwb1_ ? embdwb1_->ExportSession() : platform::BrowserSession{};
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

// True when the instance that started us took the game.
bool TFFrmLogin::HandOff(const std::string& caption, const std::string& gameUrl,
                         const platform::BrowserSession& session) {
  const platform::Hwnd target = app::AppGlobals().FromHandleValue;
  if (target <= 0) return false;
  const std::vector<uint8_t> data = HandOffPayload(caption, gameUrl, &session);
  const uint64_t tag = static_cast<uint64_t>(static_cast<int64_t>(target) + 1);
  // A window that is gone answers 0, like a receiver that refuses.
  return platform::SendCopyData(target, kHandOffMessage, tag, data.data(), static_cast<uint32_t>(data.size())) == 1;
}
