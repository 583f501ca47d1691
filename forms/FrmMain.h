#pragma once
// The launcher: the borderless game picture with soft edges, its five links,
// its own minimise and close spots, and the login window lying over it. It is
// the main window: closing it ends the program.
#include <functional>
#include <memory>
#include <string>

#include "browser/page_recovery.h"
#include "platform/browser.h"
#include "platform/framework.h"
#include "platform/graphics.h"
#include "platform/messages.h"

class TFFrmLogin;

class TFFrmMain : public platform::Form {
 public:
  TFFrmMain();
  ~TFFrmMain() override;

  // Creates the window (hidden, centred in the work area) and runs FormCreate.
  bool Create();

  // The hot-spot code at a client point: -1 minimise, -2 close, 1..5 the
  // links, 0 nothing.
  static int HotSpotAt(int32_t x, int32_t y);
  // What a link spot opens; empty for the other codes.
  static std::string LinkTarget(int code);

  // The login window lies at this offset from the launcher's top-left corner.
  static constexpr int32_t kLoginOffsetX = 435;
  static constexpr int32_t kLoginOffsetY = 198;
  // The login window's place over the picture, on the screen.
  TRect LoginWindowPlace() const;
  void PositionLoginWindow();

  // The login window, once it exists (it is created after the launcher).
  void SetLoginWindow(TFFrmLogin* login) { login_ = login; }
  TFFrmLogin* LoginWindow() const { return login_; }

  // The launcher's two pages (the statistics page and the login page) share
  // one web process: a second one would cost more memory than the rest of
  // the launcher.
  static constexpr const char* kPagesProcessGroup = "launcher";

  // The invisible browser that loads the statistics page: made once creation
  // is over (StartStatisticsPage, from the queue), let go once its page has
  // loaded; null before and after.
  platform::Browser* embdwb1() const { return embdwb1_.get(); }
  void StartStatisticsPage();
  static constexpr uint32_t kStartStatisticsMessage = wm::User + 0x61;
  static constexpr uint32_t kReleaseStatisticsMessage = wm::User + 0x62;

  // Started at the end of FormCreate; the silent version check by default.
  // Tests replace it before Create.
  std::function<void()> StartUpdateProcess;

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override;

 private:
  void FormCreate();
  void FormMouseDown(int32_t x, int32_t y);
  void FormMouseMove(int32_t x, int32_t y);
  void FormMouseUp(int32_t x, int32_t y);
  void ReadExtraInstanceParams();
  // The skin's picture, or the launcher's colour where there is none.
  void DrawPicture(const platform::gfx::Image* bg);
  void AskAndClose();
  bool closeAsked_ = false;
  bool statisticsStarted_ = false;
  // Answers that arrive after the window went find it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  bool pictureReleased_ = false;  // the backing store let go while hidden
  std::unique_ptr<platform::Browser> embdwb1_;
  std::unique_ptr<PageRecovery> embdwb1Recovery_;  // the page comes back after a crash
  TFFrmLogin* login_ = nullptr;
};
