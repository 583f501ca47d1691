// Tray icons on the headless backend: the table and the owner's callback.
#include "headless_fixture.h"
#include "platform/headless/fake_tray.h"
#include "platform/messages.h"
#include "platform/tray.h"

using namespace platform;

namespace {

// The owner's window procedure records only this message number, so callbacks lists just what
// reaches it as the icons' callback message.
constexpr uint32_t kCallback = 2349;

class TrayTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The fake tray table is cleared in both SetUp and TearDown, so each test starts and ends with
    // no icons.
    faketray::Clear();
    CreateParams p;
    p.className = "TTrayOwner";
    p.proc = [this](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      if (msg == kCallback) callbacks.push_back({w, l});
      return DefWindowProc(h, msg, w, l);
    };
    owner = CreateWindow(p);
  }
  void TearDown() override {
    faketray::Clear();
    HeadlessTest::TearDown();
  }
  // Every icon built here shares the owner and callback, and the tests address it as id 0.
  TrayIcon Icon(const std::string& tip) {
    TrayIcon icon;
    icon.owner = owner;
    icon.callbackMessage = kCallback;
    icon.tip = tip;
    return icon;
  }
  Hwnd owner = 0;
  std::vector<std::pair<WParam, LParam>> callbacks;
};

TEST_F(TrayTest, AddModifyDeleteFollowTheNotifyIconRules) {
  EXPECT_TRUE(AddTrayIcon(Icon("点击打开Corvane微端")));
  EXPECT_FALSE(AddTrayIcon(Icon("again")));  // the same (owner, id) exists
  // The rejected second add left the table with one icon, which still has the first tip.
  ASSERT_EQ(faketray::Icons().size(), 1u);
  EXPECT_EQ(faketray::Icons()[0].tip, "点击打开Corvane微端");
  EXPECT_TRUE(ModifyTrayIcon(Icon("changed")));
  EXPECT_EQ(faketray::Icons()[0].tip, "changed");
  TRect r;
  EXPECT_FALSE(GetTrayIconRect(owner, 0, r));  // no tray shows it here
  EXPECT_TRUE(DeleteTrayIcon(owner, 0));
  EXPECT_FALSE(DeleteTrayIcon(owner, 0));
  EXPECT_FALSE(ModifyTrayIcon(Icon("gone")));
  TrayIcon orphan = Icon("x");
  orphan.owner = 0;
  // An icon without an owner window is rejected and adds nothing.
  EXPECT_FALSE(AddTrayIcon(orphan));
  EXPECT_TRUE(faketray::Icons().empty());
}

TEST_F(TrayTest, ButtonsReachTheOwnerAsItsCallbackMessage) {
  ASSERT_TRUE(AddTrayIcon(Icon("tip")));
  faketray::Click(owner, 0, wm::LButtonDown);
  faketray::Click(owner, 0, wm::RButtonDown);
  // Each click reaches the owner as one callback with WParam 0, the icon id, and LParam 513 and
  // then 516, in click order.
  const std::vector<std::pair<WParam, LParam>> expected{{0, 513}, {0, 516}};
  EXPECT_EQ(callbacks, expected);
  faketray::Click(owner, 7, wm::LButtonDown);  // no such icon
  EXPECT_EQ(callbacks.size(), 2u);
}

TEST_F(TrayTest, IconOfADestroyedWindowGoesAtTheNextTouch) {
  ASSERT_TRUE(AddTrayIcon(Icon("tip")));
  const Hwnd gone = owner;
  DestroyWindow(owner);
  // Touching the icon after its owner is gone drops it from the table and sends no callback.
  faketray::Click(gone, 0, wm::LButtonDown);
  EXPECT_TRUE(faketray::Icons().empty());
  EXPECT_TRUE(callbacks.empty());
}

}  // namespace
