#pragma once
// The login window: the site's login page over the launcher's picture (its
// background colour is see-through), and the page's app:// commands:
// minimise, exit, and open the game here or in the instance that started us.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/page_recovery.h"
#include "forms/HandOff.h"
#include "platform/browser.h"
#include "platform/framework.h"
#include "platform/messages.h"

class TFFrmBrowser;
class TFFrmMain;

// What the login window needs of the game window when the game opens here.
struct GameWindowLink {
  std::function<bool()> Visible;
  std::function<void()> Show;
  // Readies the hidden window's first frame while the player is still on
  // the login page, so the click that opens the game shows it at once.
  std::function<void()> PaintAhead;
  // Opens the address in a new, activated tab playing in a session of its
  // own started from `session`: its index, or -1.
  std::function<int(const std::string& url, const platform::BrowserSession& session)> AddTab;
  // Fixes the tab's caption (page titles no longer replace it).
  std::function<void(int index, const std::string& caption)> LockCaption;
};

// The page's command in an app:// address, by its first item.
enum class LoginCommand { None, Minimize, ExitGame, LoadGame, Unknown };
LoginCommand LoginCommandOf(std::string_view item1);

// The caption of a loadgame item: the text after its first ':', percent
// decoded; a malformed escape leaves the text as the page wrote it.
std::string LoadGameCaption(std::string_view item1);

class TFFrmLogin : public platform::Form {
 public:
  // A while after the login page shows, the game window gets its first
  // frame ready (once per showing of the page).
  static constexpr uint32_t kGameAheadMs = 1000;
  static constexpr int32_t kWidth = 595;
  static constexpr int32_t kHeight = 370;
  static constexpr uint32_t kKeyColor = 0xFEFEFE;
  // A failed login page is loaded again, at most once per gap; while the
  // site stays unreachable, after kQuickReloads reloads the wait doubles, up
  // to kReloadMaxWaitMs, and the window shows kSiteDownNotice over the
  // launcher.
  static constexpr uint32_t kReloadGapMs = 500;
  static constexpr int kQuickReloads = 6;
  static constexpr uint32_t kReloadMaxWaitMs = 30000;
  static constexpr const char* kSiteDownNotice = "无法连接游戏服务器，正在重新连接……";

  explicit TFFrmLogin(TFFrmMain& launcher);
  ~TFFrmLogin() override;

  // Creates the window, owned by the launcher, cloaked in its place, and
  // starts loading the login page.
  bool Create();

  // Shown in its place (no longer cloaked).
  bool IsPositioned() const { return isPositioned_; }
  bool PageLoaded() const { return pageLoaded_; }
  bool PageFailed() const { return pageFailed_; }
  uint32_t LastReloadTick() const { return lastReloadTick_; }
  // Failures of the login page in a row (0 once it has loaded).
  int Failures() const { return failures_; }
  platform::Browser* embdwb1() const { return embdwb1_.get(); }

  // Set by start-up once the game window exists (UseGameWindow links the
  // process's own).
  GameWindowLink GameWindow;
  void UseGameWindow(TFFrmBrowser& game);

  // Posted when a game has opened in this window's place: a page hidden
  // behind the game window rests meanwhile.
  static constexpr uint32_t kRestPageMessage = wm::User + 0x63;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void RestPage();
  void PageBack();
  void WaitInPlace();
  void Reveal();
  void FormCreate();
  void embdwb1BeforeNavigate2(platform::BrowserObject pDisp, platform::NavigationArgs& args, bool& cancel);
  void embdwb1DocumentComplete(platform::BrowserObject pDisp);
  void embdwb1NavigateError(platform::BrowserObject pDisp, bool& cancel);
  void embdwb1ProcessGone(platform::ProcessGoneReason reason);
  uint32_t ReloadWait() const;
  void ScheduleReload();
  void ReloadTimer();
  void LoadGame(const std::string& item1, const std::string& gameUrl);
  void OpenGame(const std::string& caption, const std::string& gameUrl, const platform::BrowserSession& session);
  bool HandOff(const std::string& caption, const std::string& gameUrl, const platform::BrowserSession& session);

  TFFrmMain& launcher_;
  std::unique_ptr<platform::Browser> embdwb1_;
  std::unique_ptr<PageRecovery> embdwb1Recovery_;
  // Reloads after a failure run on this timer, never inside the engine's
  // notification; it runs only while a reload is due.
  platform::FormTimer reloadTimer_;
  // A while after a game has opened here (its page loaded, this page
  // resting, the launcher hidden), what all that freed goes back to the
  // system; runs once per game opened.
  static constexpr uint32_t kSettleMs = 3000;
  platform::FormTimer settleTimer_;
  platform::FormTimer gameAheadTimer_;
  int failures_ = 0;
  bool isPositioned_ = false;
  bool pageLoaded_ = false;
  bool pageFailed_ = false;
  uint32_t lastReloadTick_ = 0;
  // A game's cookies are on their way from the login page.
  bool gameStarting_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
