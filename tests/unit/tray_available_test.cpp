// Whether a tray can show the icon, as tests set it on the headless backend:
// a window that hides to the tray asks this first.
#include "headless_fixture.h"
#include "platform/headless/fake_tray.h"
#include "platform/tray.h"

using namespace platform;

namespace {

class TrayAvailableTest : public HeadlessTest {};

TEST_F(TrayAvailableTest, SettableAndBackAfterTheSlateIsCleaned) {
  EXPECT_TRUE(TrayAvailable());
  faketray::SetAvailable(false);
  EXPECT_FALSE(TrayAvailable());
  // Icons may still be added (they show nowhere), as on a desktop without one.
  CreateParams p;
  p.className = "TTrayAvailable";
  Hwnd owner = CreateWindow(p);
  TrayIcon icon;
  icon.owner = owner;
  EXPECT_TRUE(AddTrayIcon(icon));
  headless::Reset();
  EXPECT_TRUE(TrayAvailable());
}

}  // namespace
