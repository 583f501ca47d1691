// The headless clean slate covers every record a test can leave behind.
#include "headless_fixture.h"
#include "platform/browser.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/fake_tray.h"
#include "platform/tray.h"

using namespace platform;

TEST_F(HeadlessTest, ResetForgetsTrayIconsAndFakePages) {
  CreateParams p;
  p.className = "TResetOwner";
  p.bounds = RectOfSize(0, 0, 300, 200);
  const Hwnd owner = CreateWindow(p);
  TrayIcon icon;
  icon.owner = owner;
  icon.callbackMessage = 2349;
  ASSERT_TRUE(AddTrayIcon(icon));
  fakeweb::FakePage page;
  page.url = "http://reset.test/";
  fakeweb::SetPage(page);

  headless::Reset();
  EXPECT_TRUE(faketray::Icons().empty());

  // The page's entry is gone with the rest: loading it fails as an unknown address.
  CreateParams q;
  q.className = "TResetBrowserOwner";
  q.bounds = RectOfSize(0, 0, 300, 200);
  const Hwnd window = CreateWindow(q);
  auto control = Browser::Create(window);
  ASSERT_TRUE(control);
  int32_t failure = 0;
  bool complete = false;
  control->OnNavigateError = [&](BrowserObject, std::string&, std::string&, int32_t& status, bool&) {
    failure = status;
  };
  control->OnDocumentComplete = [&](BrowserObject, std::string&) { complete = true; };
  control->Navigate("http://reset.test/");
  for (int i = 0; i < 100 && !failure && !complete; ++i) headless::Advance(10);
  EXPECT_EQ(failure, navstatus::ResourceNotFound);
}
