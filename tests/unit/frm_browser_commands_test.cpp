// The game window's commands on the headless backend: the hand-off receiver,
// the tray icon with hiding and restoring (and the game mute it keeps), the
// tray menu and the tools drop-down, the toolbar items, F5/F10/F11 and the
// tab strip's events. The game mute and the manual version check are
// stand-ins the test reads.
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "forms/FrmAddAccount.h"
#include "forms/FrmDeleteCache.h"
#include "forms/FrmLogin.h"
#include "gamewin_fixture.h"
#include "platform/core/core.h"
#include "platform/headless/fake_tray.h"
#include "platform/tray.h"

namespace hl = platform::headless;
namespace fw = platform::fakeweb;

namespace {

// Exercises the game window's commands on the headless backend: hand-offs sent as copy-data
// messages, hiding to and restoring from the tray, the tray and tools menus, the toolbar items,
// the function keys and the tab strip's events. CommandsTest builds on GameWindowTest by routing
// the window's mute and version-check callbacks into fields it counts, and by attaching a login
// form alongside the fixture's launcher so a test can see both come back when the last tab closes.
// Menus and message boxes are answered in advance through the headless queues, so each queue call
// must come before the step that opens the menu or box. kMenuCaptions is the expected entry list;
// a queued choice index counts entries in this order, separator included, so 4 is the update check
// and 6 is the exit.
const std::vector<std::string> kMenuCaptions = {
    "刷新             F5", "隐藏/恢复    F10", "清除缓存", "-", "检查更新", "版本号：V1.00", "退出",
};

// The vector is zero-filled when it is built, so with terminate the extra unit is already zero;
// e.g. u"ab" gives 6 bytes ending in two zeros, or 4 bytes without terminate.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s, bool terminate) {
  std::vector<uint8_t> out((s.size() + (terminate ? 1 : 0)) * 2, 0);
  std::memcpy(out.data(), s.data(), s.size() * 2);
  return out;
}

class CommandsTest : public GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    platform::faketray::Clear();
    // The window reads and writes its mute state through these lambdas, so muted is what the
    // window believes and muteWrites counts every write.
    game->GetMute = [this] { return muted; };
    game->SetMute = [this](bool m) {
      muted = m;
      ++muteWrites;
    };
    // Counts each manual version check started from the menu.
    game->StartManualVersionCheck = [this] { ++versionChecks; };
    login = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmLogin";
    p.title = "login";
    p.bounds = RectOfSize(150, 150, 200, 100);
    ASSERT_TRUE(login->CreateForm(p));
    // With both attached, the window can bring the launcher and login back once its last tab
    // closes.
    game->LauncherWindow = launcher.get();
    game->LoginWindow = login.get();
  }
  void TearDown() override {
    // Tray icons are cleared on both sides so one test's icons never reach the next.
    platform::faketray::Clear();
    login.reset();
    GameWindowTest::TearDown();
  }

  // A page with a title, opened in a new activated tab and loaded.
  int32_t OpenPage(const std::string& path, const std::string& title = "") {
    fw::FakePage page;
    page.url = refusing.BaseUrl() + path;
    page.title = title;
    page.commitMs = 10;
    page.loadMs = 20;
    fw::SetPage(page);
    const int32_t index = game->Browser->AddTab(page.url, true);
    // The page commits after 10 ms and loads after 20 ms; advancing 200 ms of headless time lets
    // both happen before the index is returned.
    hl::Advance(200);
    return index;
  }
  platform::LResult SendHandOff(platform::WParam w, uint64_t tag, const std::vector<uint8_t>& data,
                                uint32_t size) {
    return platform::SendCopyData(G(), w, tag, data.data(), size);
  }
  // The receiver accepts only its own handle plus one as the tag; one below or one above answers
  // 0.
  uint64_t Tag() const { return static_cast<uint64_t>(G()) + 1; }
  // A linear search by name that returns -1 when no item has it; ClickItem passes that value on
  // without checking, so callers must use existing names.
  int32_t ItemOf(const std::string& name) const {
    for (int32_t i = 0; i < game->ToolBar1->ItemCount(); ++i) {
      std::string n;
      if (game->ToolBar1->GetItemName(i, n) && n == name) return i;
    }
    return -1;
  }
  void ClickItem(const std::string& name) {
    const TRect r = game->ToolBar1->GetItemScreenRect(ItemOf(name));
    // Clicks the centre of the item's screen rect.
    hl::Click(hl::Button::Left, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  size_t TrayIcons() const { return platform::faketray::Icons().size(); }

  std::unique_ptr<platform::Form> login;
  bool muted = false;
  int muteWrites = 0;
  int versionChecks = 0;
};

// ---------------------------------------------------------------- hand-off

TEST_F(CommandsTest, HandOffOpensALockedActiveTabWithoutShowingTheWindow) {
  fw::FakePage page;
  page.url = refusing.BaseUrl() + "/game";
  fw::SetPage(page);
  struct Case {
    std::u16string sent;
    std::string caption;
  } cases[] = {{u"玩家一", "玩家一"}, {u"", ""}};
  for (const auto& c : cases) {
    const int32_t before = game->Browser->TabCount();
    // Keys in any case.
    const auto data =
        Utf16Bytes(u"lockcaption=" + c.sent + u"|DESTURL=" + std::u16string(page.url.begin(), page.url.end()), true);
    // The receiver answers 1 when a tab opened.
    EXPECT_EQ(SendHandOff(2050, Tag(), data, static_cast<uint32_t>(data.size())), 1);
    ASSERT_EQ(game->Browser->TabCount(), before + 1);
    const int32_t index = game->Browser->ActiveIndex();
    // The new tab goes at the end and becomes active: with before tabs already open, its index is
    // before.
    EXPECT_EQ(index, before);
    TStdEmBrowser* tab = game->Browser->GetTab(index);
    EXPECT_TRUE(tab->CaptionLocked);
    EXPECT_EQ(tab->Caption, c.caption);
    // Advancing lets the page commit, so the location is the handed-off address.
    hl::Advance(100);
    EXPECT_EQ(tab->LocationUrl(), page.url);
  }
  // Hidden it was, hidden it stays.
  EXPECT_FALSE(game->Visible());
}

TEST_F(CommandsTest, HandOffIgnoresOtherMessagesAndReadsOnlyTheData) {
  const std::string url = refusing.BaseUrl() + "/g";
  fw::SetPage(fw::FakePage{url});
  const auto good = Utf16Bytes(u"LockCaption=a|DestUrl=" + std::u16string(url.begin(), url.end()), true);
  // Only message 2050 with exactly Tag() opens a tab; another message, or a tag one off in either
  // direction, answers 0 and opens nothing.
  EXPECT_EQ(SendHandOff(2051, Tag(), good, static_cast<uint32_t>(good.size())), 0);
  EXPECT_EQ(SendHandOff(2050, Tag() - 1, good, static_cast<uint32_t>(good.size())), 0);
  EXPECT_EQ(SendHandOff(2050, Tag() + 1, good, static_cast<uint32_t>(good.size())), 0);
  EXPECT_EQ(game->Browser->TabCount(), 0);

  // No zero inside the size: the text ends with the data, not past it.
  const auto longer = Utf16Bytes(u"LockCaption=a|DestUrl=" + std::u16string(url.begin(), url.end()) + u"XYZ", false);
  // The size leaves out the last 6 bytes, the three units of XYZ, and there is no zero unit, so
  // the text ends exactly at url.
  EXPECT_EQ(SendHandOff(2050, Tag(), longer, static_cast<uint32_t>(longer.size() - 6)), 1);
  ASSERT_EQ(game->Browser->TabCount(), 1);
  hl::Advance(100);
  EXPECT_EQ(game->Browser->GetTab(0)->LocationUrl(), url);
  // Text after the first zero is not read.
  const auto cut = Utf16Bytes(std::u16string(u"LockCaption=b") + u'\0' + u"|DestUrl=x", true);
  // The zero unit after b ends the text, so DestUrl is never read, yet a tab still opens with
  // caption b.
  EXPECT_EQ(SendHandOff(2050, Tag(), cut, static_cast<uint32_t>(cut.size())), 1);
  ASSERT_EQ(game->Browser->TabCount(), 2);
  EXPECT_EQ(game->Browser->GetTab(1)->Caption, "b");
}

TEST_F(CommandsTest, HandOffFromTheLoginWindowsPayload) {
  const std::string url = refusing.BaseUrl() + "/p";
  // The caption carries the item separator, so only the part before it becomes the caption.
  const auto data = HandOffPayload("测试|账号", url);
  EXPECT_EQ(SendHandOff(kHandOffMessage, Tag(), data, static_cast<uint32_t>(data.size())), 1);
  ASSERT_EQ(game->Browser->TabCount(), 1);
  // The caption stops at the item separator, as the parameter format reads it.
  EXPECT_EQ(game->Browser->GetTab(0)->Caption, "测试");
}

TEST_F(CommandsTest, HandOffWhoseTabDidNotOpenAnswersZero) {
  const std::string url = refusing.BaseUrl() + "/g";
  fw::SetPage(fw::FakePage{url});
  // Opening the tab fails inside the strip.
  game->Browser->OnTabActivate = [](TstdBrowser*, int32_t) { throw std::runtime_error("no tab"); };
  const auto data = HandOffPayload("p", url);
  // The exception thrown while the tab opens does not escape the handler; the sender gets 0
  // instead.
  EXPECT_EQ(SendHandOff(kHandOffMessage, Tag(), data, static_cast<uint32_t>(data.size())), 0);
}

TEST_F(CommandsTest, HandedOffTabPlaysAsTheSendersAccount) {
  // This instance's own login is A.
  auto loginPage = platform::Browser::Create(login->Handle());
  fw::SetCookie(*loginPage, "player=A");
  const platform::BrowserSession asB{{{"127.0.0.1", "/", "player", "B"}}};
  const std::string withSession = refusing.BaseUrl() + "/b", without = refusing.BaseUrl() + "/old";
  fw::SetPage(fw::FakePage{withSession});
  fw::SetPage(fw::FakePage{without});
  // A payload that carries a session gives its tab the sender's cookie B; the older payload
  // without one falls back to the shared session.
  const auto data = HandOffPayload(HandOffItems{"B", withSession, asB});
  EXPECT_EQ(SendHandOff(kHandOffMessage, Tag(), data, static_cast<uint32_t>(data.size())), 1);
  // A sender that knows no sessions: the tab plays in the shared one, as before.
  const auto old = HandOffPayload("old", without);
  EXPECT_EQ(SendHandOff(kHandOffMessage, Tag(), old, static_cast<uint32_t>(old.size())), 1);
  ASSERT_EQ(game->Browser->TabCount(), 2);
  EXPECT_EQ(game->Browser->GetTab(0)->Caption, "B");
  hl::Advance(100);
  EXPECT_EQ(fw::CookiesSentTo(withSession), "player=B");
  EXPECT_EQ(fw::CookiesSentTo(without), "player=A");

  // A later login here changes neither the handed-off tab nor B's session.
  fw::SetCookie(*loginPage, "player=C");
  // After the shared login cookie becomes C, a reload of the handed-off tab still sends B, so that
  // tab keeps a session of its own.
  game->Browser->GetTab(0)->Refresh();
  hl::Advance(100);
  EXPECT_EQ(fw::CookiesSentTo(withSession), "player=B");
  std::vector<platform::BrowserSession> exported;
  // Flush runs before the count is checked, so a callback delivered later is still seen; the
  // exported session holds C and was not overwritten by B.
  loginPage->ExportSession([&exported](platform::BrowserSession s) { exported.push_back(std::move(s)); });
  hl::Flush();
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].cookies.at(0).value, "C");
}

// Another instance handing its game over: argv = target window, address.
// Exit code 0 when the target answered 1.
int HandOffSender(const std::vector<std::string>& args) {
  // A failed initialise exits 20, and any answer other than 1 exits 10 plus that answer, e.g. 0
  // gives 10, so the parent's expected 0 means only success.
  platform::InitOptions options;
  options.backend = "headless";
  if (!platform::Initialize(options)) return 20;
  const platform::Hwnd target = std::stoi(args.at(0));
  const platform::BrowserSession asB{{{"127.0.0.1", "/", "player", "B"}}};
  const auto data = HandOffPayload(HandOffItems{"别的账号", args.at(1), asB});
  const platform::LResult r = platform::SendCopyData(target, kHandOffMessage, static_cast<uint64_t>(target) + 1,
                                                     data.data(), static_cast<uint32_t>(data.size()));
  platform::Shutdown();
  return r == 1 ? 0 : 10 + static_cast<int>(r);
}
// Registered during static initialisation, so the name is known by the time a test starts the
// child.
const bool kHandOffSender = testchild::Register("frm-browser-handoff-sender", HandOffSender);

TEST_F(CommandsTest, HandOffBetweenTwoProcesses) {
  char tmpl[] = "/tmp/cv-handoff-XXXXXX";
  // XDG_RUNTIME_DIR points at a fresh directory for the duration; its old value, or its absence,
  // is restored at the end.
  const std::string dir = ::mkdtemp(tmpl);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  // Registering comes before the receiver is created, as the comment below needs.
  ASSERT_TRUE(platform::detail::RegisterInstance());
  {
    // Created after registering, so the other process can reach it.
    TFFrmBrowser receiver;
    ASSERT_TRUE(receiver.Create());
    const std::string url = refusing.BaseUrl() + "/two";
    fw::SetPage(fw::FakePage{url});
    testchild::Child child("frm-browser-handoff-sender", {std::to_string(receiver.Handle()), url});
    ASSERT_TRUE(child.Started());
    std::optional<int> code;
    // Up to 400 rounds of at most 50 ms each: each round waits for the incoming-send descriptor to
    // become readable and flushes, so the receiver answers while the child's send is still
    // waiting.
    for (int i = 0; i < 400 && !(code = child.Wait(0)); ++i) {
      pollfd pfd{platform::detail::IncomingSendFd(), POLLIN, 0};
      ::poll(&pfd, 1, 50);
      hl::Flush();
    }
    EXPECT_EQ(code, std::optional<int>(0));
    ASSERT_EQ(receiver.Browser->TabCount(), 1);
    EXPECT_EQ(receiver.Browser->GetTab(0)->Caption, "别的账号");
    EXPECT_TRUE(receiver.Browser->GetTab(0)->CaptionLocked);
    hl::Advance(100);
    EXPECT_EQ(receiver.Browser->GetTab(0)->LocationUrl(), url);
    // The sender's session crossed with the address.
    EXPECT_EQ(fw::CookiesSentTo(url), "player=B");
    EXPECT_FALSE(receiver.Visible());
  }
  // Unregistered only after the receiver was destroyed at the end of the block.
  platform::detail::UnregisterInstance();
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- tray

TEST_F(CommandsTest, HideAndRestoreKeepTheMuteStateAndTheIconOnlyWhileHidden) {
  // For both starting states, hiding always mutes and restoring brings back the state from before
  // hiding.
  for (const bool startMuted : {false, true}) {
    ShowGame();
    muted = startMuted;
    // Hiding adds exactly one tray icon, owned by the game window.
    game->HideToTray();
    EXPECT_FALSE(game->Visible());
    EXPECT_TRUE(muted) << "the game is silent while hidden";
    const auto icons = platform::faketray::Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].owner, G());
    EXPECT_EQ(icons[0].id, 0u);
    EXPECT_EQ(icons[0].callbackMessage, 2349u);
    EXPECT_EQ(icons[0].tip, "点击打开Corvane微端");
    EXPECT_TRUE(icons[0].icon);

    game->RestoreFromTray();
    EXPECT_TRUE(game->Visible());
    EXPECT_EQ(TrayIcons(), 0u);
    EXPECT_EQ(muted, startMuted);
  }
}

TEST_F(CommandsTest, TrayIconClicks) {
  ShowGame();
  game->HideToTray();
  // Right button: the menu at the pointer, dismissed.
  hl::MouseMove(700, 740);
  // A right press opens the menu at the pointer set by MouseMove; with no queued choice it is
  // dismissed and the window stays hidden.
  platform::faketray::Click(G(), 0, wm::RButtonDown);
  ASSERT_EQ(hl::Menus().size(), 1u);
  EXPECT_EQ(hl::Menus()[0].entries, kMenuCaptions);
  EXPECT_EQ(hl::Menus()[0].requested, (TPoint{700, 740}));
  EXPECT_FALSE(game->Visible());
  // Other buttons do nothing.
  platform::faketray::Click(G(), 0, wm::LButtonUp);
  platform::faketray::Click(G(), 0, wm::MButtonDown);
  EXPECT_FALSE(game->Visible());
  EXPECT_EQ(hl::Menus().size(), 1u);
  // Left button restores.
  platform::faketray::Click(G(), 0, wm::LButtonDown);
  EXPECT_TRUE(game->Visible());
  EXPECT_EQ(TrayIcons(), 0u);
  EXPECT_FALSE(muted);
}

TEST_F(CommandsTest, WithoutATrayHidingMinimisesAndStillMutes) {
  // With no tray, hiding minimises instead of adding an icon.
  platform::faketray::SetAvailable(false);
  ShowGame();
  game->HideToTray();
  EXPECT_EQ(TrayIcons(), 0u);
  EXPECT_EQ(State(), platform::WindowState::Minimized);
  EXPECT_TRUE(muted);
  // Back from the taskbar: the game is heard again.
  platform::ShowWindow(G(), platform::ShowCmd::Restore);
  hl::Flush();
  EXPECT_NE(State(), platform::WindowState::Minimized);
  EXPECT_FALSE(muted);
  EXPECT_FALSE(game->HiddenToTray());

  // And through the menu's hide/restore.
  muted = true;
  game->HideToTray();
  hl::QueueMenuChoice(1);
  platform::faketray::Click(G(), 0, wm::RButtonDown);  // no icon: nothing happens
  EXPECT_TRUE(hl::Menus().empty());
  game->N2->OnClick(*game->N2);
  EXPECT_NE(State(), platform::WindowState::Minimized);
  EXPECT_TRUE(muted);
}

// ---------------------------------------------------------------- menu

TEST_F(CommandsTest, MenuEntriesAct) {
  ShowGame();
  const int32_t index = OpenPage("/r");
  const std::string url = game->Browser->GetTab(index)->LocationUrl();
  const int loads = fw::LoadCount(url);
  hl::QueueMenuChoice(0);  // 刷新
  // While the window is visible there is no icon, so nothing shows and the queued choice stays for
  // the Popup that follows.
  platform::faketray::Click(G(), 0, wm::RButtonDown);  // no icon while visible
  game->pmNotify.Popup(10, 10);
  // Advancing past the reload's delays lets LoadCount see it.
  hl::Advance(200);
  EXPECT_EQ(fw::LoadCount(url), loads + 1);

  // The same entry hides when visible and restores when hidden.
  hl::QueueMenuChoice(1);  // 隐藏/恢复 hides...
  game->pmNotify.Popup(10, 10);
  EXPECT_TRUE(game->HiddenToTray());
  hl::QueueMenuChoice(1);  // ...and restores
  game->pmNotify.Popup(10, 10);
  EXPECT_TRUE(game->Visible());

  hl::QueueMenuChoice(4);  // 检查更新
  game->pmNotify.Popup(10, 10);
  EXPECT_EQ(versionChecks, 1);

  // 退出 from the tray: the window comes back, then the close question.
  game->HideToTray();
  hl::QueueMenuChoice(6);
  hl::QueueMessageBoxAnswer(idresult::Cancel);
  platform::faketray::Click(G(), 0, wm::RButtonDown);
  EXPECT_TRUE(game->Visible());
  ASSERT_FALSE(hl::MessageBoxes().empty());
  EXPECT_EQ(hl::MessageBoxes().back().text, TFFrmBrowser::kCloseQuestion);
}

// ---------------------------------------------------------------- toolbar

TEST_F(CommandsTest, ToolbarItems) {
  ShowGame();
  ClickItem("tb_fullscreen");
  // Clicking the item toggles the global full-screen flag.
  EXPECT_TRUE(app::AppGlobals().IsFullScreen);
  game->SetFullScreen(false);
  hl::Flush();

  const int32_t voice = ItemOf("tb_voice");
  const auto before = game->ToolBar1->GetItem(voice).Icon;
  ClickItem("tb_voice");
  EXPECT_TRUE(muted);
  const auto mutedIcon = game->ToolBar1->GetItem(voice).Icon;
  // The voice item's icon changes on each toggle, and the window's mute follows.
  EXPECT_NE(mutedIcon, before);
  ClickItem("tb_voice");
  EXPECT_FALSE(muted);
  EXPECT_NE(game->ToolBar1->GetItem(voice).Icon, mutedIcon);

  ClickItem("tb_minimize");
  // The minimise item hides to the tray, not to the taskbar.
  EXPECT_TRUE(game->HiddenToTray());
  EXPECT_EQ(TrayIcons(), 1u);
  game->RestoreFromTray();
  hl::Flush();

  // The dialog is a local, so it is attached only for this step and detached before the test body
  // ends.
  TFFrmAddAccount dialog;
  ASSERT_TRUE(dialog.Create(G()));
  game->AddAccountDialog = &dialog;
  ClickItem("tb_addaccount");
  const TRect item = game->ToolBar1->GetItemScreenRect(ItemOf("tb_addaccount"));
  const TRect placed = platform::GetWindowRect(dialog.Handle());
  EXPECT_TRUE(dialog.Visible());
  // The dialog hangs under the item with its right edge aligned, as the dialog's own tests check.
  EXPECT_EQ(placed.Right, item.Right);
  EXPECT_EQ(placed.Top, item.Bottom);
  game->AddAccountDialog = nullptr;
}

TEST_F(CommandsTest, ToolsDropDownIsPressedWhileTheMenuIsOpen) {
  ShowGame();
  const int32_t tool = ItemOf("tb_tool");
  uint8_t downWhileOpen = 0;
  // The queued action runs while the menu is shown and records the item's Down state at that
  // moment; after dismissal Down is back to 0.
  hl::QueueMenuAction([&](const hl::ShownMenu&) {
    downWhileOpen = game->ToolBar1->GetItem(tool).Down;
    return hl::kMenuDismiss;
  });
  ClickItem("tb_tool");
  ASSERT_EQ(hl::Menus().size(), 1u);
  EXPECT_EQ(hl::Menus()[0].entries, kMenuCaptions);
  const TRect r = game->ToolBar1->GetItemScreenRect(tool);
  // The menu is asked for at the item's bottom-left corner.
  EXPECT_EQ(hl::Menus()[0].requested, (TPoint{r.Left, r.Bottom}));
  EXPECT_NE(downWhileOpen, 0);
  EXPECT_EQ(game->ToolBar1->GetItem(tool).Down, 0);
}

// The cleaner chosen from the tools drop-down runs once the menu has gone
// and the button is drawn released again, not under a pressed button.
TEST_F(CommandsTest, TheCacheCleanerRunsWithTheToolsButtonReleased) {
  ShowGame();
  const int32_t tool = ItemOf("tb_tool");
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "corvane-cleaner-empty";
  std::filesystem::create_directories(empty);
  TFFrmDeleteCache cleaner;
  ASSERT_TRUE(cleaner.Create(G()));
  std::optional<uint8_t> downWhenRun;
  // CacheFolderSource is called when the cleaner runs, so it records Down right then; it returns
  // an empty directory so nothing of value is removed.
  cleaner.CacheFolderSource = [&] {
    downWhenRun = game->ToolBar1->GetItem(tool).Down;
    return empty.string() + "/";
  };
  game->DeleteCacheDialog = &cleaner;
  hl::QueueMenuChoice(2);  // 清除缓存
  ClickItem("tb_tool");
  // Flush lets the cleaner run once the menu has closed.
  hl::Flush();
  // Detached before the local cleaner is destroyed.
  game->DeleteCacheDialog = nullptr;
  std::filesystem::remove_all(empty);
  ASSERT_TRUE(downWhenRun.has_value()) << "the cleaner did not run";
  EXPECT_EQ(*downWhenRun, 0);
  EXPECT_FALSE(cleaner.Visible());
}

// ---------------------------------------------------------------- keys

TEST_F(CommandsTest, FunctionKeys) {
  ShowGame();
  // Keys go to the foreground window, so the game must hold it.
  platform::SetForegroundWindow(G());
  const int32_t index = OpenPage("/k");
  const std::string url = game->Browser->GetTab(index)->LocationUrl();
  const int loads = fw::LoadCount(url);
  hl::KeyDown(vk::F5);
  hl::KeyUp(vk::F5);
  hl::Advance(200);
  EXPECT_EQ(fw::LoadCount(url), loads + 1);

  // F11 toggles full screen each time it is pressed.
  hl::KeyDown(vk::F11);
  hl::KeyUp(vk::F11);
  EXPECT_TRUE(app::AppGlobals().IsFullScreen);
  hl::KeyDown(vk::F11);
  hl::KeyUp(vk::F11);
  EXPECT_FALSE(app::AppGlobals().IsFullScreen);

  // With a modifier held nothing happens.
  hl::KeyDown(vk::Control);
  hl::KeyDown(vk::F11);
  hl::KeyUp(vk::F11);
  hl::KeyUp(vk::Control);
  EXPECT_FALSE(app::AppGlobals().IsFullScreen);

  // F10 hides to the tray, so the window is both hidden and not visible.
  hl::KeyDown(vk::F10);
  hl::KeyUp(vk::F10);
  EXPECT_TRUE(game->HiddenToTray());
  EXPECT_FALSE(game->Visible());
  // F11 is for a visible game window only.
  platform::SetForegroundWindow(launcher->Handle());
  hl::KeyDown(vk::F11);
  hl::KeyUp(vk::F11);
  EXPECT_FALSE(app::AppGlobals().IsFullScreen);
  // F5 and F10 belong to the game window: keys for the launcher leave it alone.
  hl::KeyDown(vk::F10);
  hl::KeyUp(vk::F10);
  EXPECT_FALSE(game->Visible());
}

// ---------------------------------------------------------------- tabs

TEST_F(CommandsTest, ClosingALockedTabAsksFirst) {
  ShowGame();
  OpenPage("/a");
  OpenPage("/b");
  TStdEmBrowser* locked = game->Browser->GetTab(0);
  locked->CaptionLocked = true;
  game->Browser->SetTabCaption(0, "玩家一");

  hl::QueueMessageBoxAnswer(idresult::Cancel);
  // A locked tab only posts the question; the count stays unchanged until the messages are
  // flushed.
  game->Browser->CloseTab(0);
  // Asked without waiting: the tab is still there until the answer comes.
  EXPECT_EQ(game->Browser->TabCount(), 2);
  hl::Flush();
  ASSERT_EQ(hl::MessageBoxes().size(), 1u);
  const auto box = hl::MessageBoxes()[0];
  // The caption of the locked tab is put into the question, with two spaces before the question
  // mark.
  EXPECT_EQ(box.text, "确定要退出账号：玩家一  ？");
  EXPECT_EQ(box.caption, "系统提示");
  EXPECT_EQ(box.owner, G());
  EXPECT_EQ(box.flags, mb::OkCancel | mb::IconInformation);
  EXPECT_EQ(game->Browser->TabCount(), 2);

  hl::QueueMessageBoxAnswer(idresult::Ok);
  game->Browser->CloseTab(0);
  hl::Flush();
  EXPECT_EQ(game->Browser->TabCount(), 1);
  // An unlocked tab closes without asking; it was the last one.
  game->Browser->CloseTab(0);
  EXPECT_EQ(hl::MessageBoxes().size(), 2u);
  EXPECT_EQ(game->Browser->TabCount(), 0);
  EXPECT_FALSE(game->Visible());
  EXPECT_TRUE(launcher->Visible());
  EXPECT_TRUE(login->Visible());
  EXPECT_EQ(TrayIcons(), 0u);
}

// While the logout question is up, pages keep opening and closing tabs; the
// answer acts on the tab it was asked about, wherever that tab is by then.
TEST_F(CommandsTest, LogoutAnswerFindsItsTabAfterPagesOpenedOrClosedTabs) {
  enum class Meanwhile { Popup, OtherTabCloses, LockedTabClosesItself };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    int answer;
    std::vector<std::string> left;  // the captions of the tabs left, in order
  } cases[] = {
      {"popup, OK", Meanwhile::Popup, idresult::Ok, {"a", "popup", "b"}},
      {"popup, Cancel", Meanwhile::Popup, idresult::Cancel, {"a", "popup", "玩家一", "b"}},
      {"other closes, OK", Meanwhile::OtherTabCloses, idresult::Ok, {"b"}},
      {"other closes, Cancel", Meanwhile::OtherTabCloses, idresult::Cancel, {"玩家一", "b"}},
      // Its own page's close asks nothing more: the answer decides.
      {"itself, Cancel", Meanwhile::LockedTabClosesItself, idresult::Cancel, {"a", "玩家一", "b"}},
      {"itself, OK", Meanwhile::LockedTabClosesItself, idresult::Ok, {"a", "b"}},
  };
  fw::FakePage popup;
  popup.url = refusing.BaseUrl() + "/popup";
  popup.title = "popup";
  fw::SetPage(popup);
  for (const auto& c : cases) {
    // Locks are cleared first so the closing loop that follows never asks a question.
    for (int32_t i = 0; i < game->Browser->TabCount(); ++i) game->Browser->GetTab(i)->CaptionLocked = false;
    while (game->Browser->TabCount() > 0) game->Browser->CloseTab(0);
    ShowGame();
    const size_t boxes = hl::MessageBoxes().size();
    OpenPage("/a", "a");
    OpenPage("/l", "l");
    OpenPage("/b", "b");
    TStdEmBrowser* a = game->Browser->GetTab(0);
    TStdEmBrowser* locked = game->Browser->GetTab(1);
    locked->CaptionLocked = true;
    game->Browser->SetTabCaption(1, "玩家一");
    // New windows open after the active tab: before the locked one.
    game->Browser->ActivateTab(0);

    // The action runs while the question is up and changes the tabs before the answer returns.
    hl::QueueMessageBoxAction([&](const hl::ShownMessageBox&) {
      switch (c.meanwhile) {
        case Meanwhile::Popup: fw::OpenWindow(*a, popup.url); break;
        case Meanwhile::OtherTabCloses: fw::CloseWindow(*a); break;
        case Meanwhile::LockedTabClosesItself: fw::CloseWindow(*locked); break;
      }
      hl::Advance(50);  // the player reads; the pages go on
      return c.answer;
    });
    // With the popup the tabs become a, popup, 玩家一, b before the answer; OK removes 玩家一 wherever
    // it now is, leaving a, popup, b. With a closed instead, OK leaves b and Cancel leaves 玩家一, b.
    game->Browser->CloseTab(1);
    hl::Advance(200);

    std::vector<std::string> left;
    for (int32_t i = 0; i < game->Browser->TabCount(); ++i) left.push_back(game->Browser->GetTab(i)->Caption);
    EXPECT_EQ(left, c.left) << c.name;
    // However the tabs changed, exactly one question was asked.
    EXPECT_EQ(hl::MessageBoxes().size(), boxes + 1) << c.name << ": one question";
  }
}

TEST_F(CommandsTest, PageClosingItsWindowAndStripClicksCloseAndActivate) {
  ShowGame();
  OpenPage("/a");
  OpenPage("/b");
  // A page closing its own window removes its tab; one tab remains, so the window stays visible.
  fw::CloseWindow(*game->Browser->GetTab(1));
  hl::Advance(50);
  ASSERT_EQ(game->Browser->TabCount(), 1);
  EXPECT_TRUE(game->Visible());

  OpenPage("/c");
  // A press on the inactive tab activates it; the close button closes it.
  const TabBox tab0 = game->Browser->GetTab(0)->TabRect;
  // Tab rects are relative to BrowserGraphics, so its position is added; the press lands 40 px
  // into tab 0, centred vertically.
  const TPoint p = OnBar(game->BrowserGraphics->GetLeft() + tab0.Left + 40,
                         game->BrowserGraphics->GetTop() + tab0.Top + tab0.Height / 2);
  hl::MouseDown(hl::Button::Left, p.X, p.Y);
  // Activation happens on the press, before the release.
  EXPECT_EQ(game->Browser->ActiveIndex(), 0);
  hl::MouseUp(hl::Button::Left, p.X, p.Y);
  const TabBox close = game->Browser->GetTab(0)->CloseRect;
  const TPoint c = OnBar(game->BrowserGraphics->GetLeft() + close.Left + close.Width / 2,
                         game->BrowserGraphics->GetTop() + close.Top + close.Height / 2);
  hl::Click(hl::Button::Left, c.X, c.Y);
  EXPECT_EQ(game->Browser->TabCount(), 1);
}

TEST_F(CommandsTest, TitlesBecomeCaptionsUnlessLockedOrBlank) {
  ShowGame();
  OpenPage("/t1", "第一页");
  EXPECT_EQ(game->Browser->GetTab(0)->Caption, "第一页");
  OpenPage("/t2", "about:blank");
  // A title of about:blank never becomes the caption.
  EXPECT_NE(game->Browser->GetTab(1)->Caption, "about:blank");

  fw::FakePage page;
  page.url = refusing.BaseUrl() + "/t3";
  page.title = "第三页";
  fw::SetPage(page);
  const auto data = Utf16Bytes(u"LockCaption=玩家|DestUrl=" + std::u16string(page.url.begin(), page.url.end()), true);
  ASSERT_EQ(SendHandOff(2050, Tag(), data, static_cast<uint32_t>(data.size())), 1);
  hl::Advance(200);
  // The locked caption outlasts the title the page reports after loading.
  EXPECT_EQ(game->Browser->GetTab(2)->Caption, "玩家");
}

TEST_F(CommandsTest, ErrorsInHandlersAreDroppedWithoutABox) {
  ShowGame();
  auto old = platform::GetWindowProc(G());
  // Wraps the window procedure so message User+8 throws while every other message goes to the old
  // procedure.
  platform::SetWindowProc(G(), [old](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
    if (msg == wm::User + 8) throw std::runtime_error("boom");
    return platform::CallWindowProc(old, h, msg, w, l);
  });
  platform::PostMessage(G(), wm::User + 8, 0, 0);
  hl::Flush();
  // The thrown error ends with no message box shown.
  EXPECT_TRUE(hl::MessageBoxes().empty());
}

}  // namespace
