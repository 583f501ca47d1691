// Popup menus: the headless script and record, measuring and owner drawing,
// placement on the screen, and the menu window's own modal loop (driven by
// messages posted to it, as the system's input would arrive).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "headless_fixture.h"
#include "platform/core/menu_session.h"
#include "platform/framework.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

namespace gfx = platform::gfx;
namespace hl = platform::headless;
using platform::MenuItem;
using platform::PopupMenu;

// Fixture whose popup menu records each entry's caption in `clicks` when that entry's OnClick
// runs, so a test can tell which entry, if any, a popup chose.
class MenuTest : public HeadlessTest {
 protected:
  // The menu takes ownership of the item; the returned pointer is kept only so a test can attach
  // more handlers, such as the owner-draw ones, after adding it.
  MenuItem* Add(const std::string& caption, bool enabled = true) {
    auto item = std::make_unique<MenuItem>();
    item->Caption = caption;
    item->Enabled = enabled;
    item->OnClick = [this](MenuItem& m) { clicks.push_back(m.Caption); };
    return menu.Add(std::move(item));
  }
  // "A", "-", "B", "C" (disabled).
  void AddFour() {
    // The tests rely on these indices: 0 and 2 can be chosen, 1 is a separator and 3 is disabled.
    Add("A");
    Add("-");
    Add("B");
    Add("C", false);
  }
  // Shared by every case of a test: entries added stay until Clear, so a loop over cases reuses
  // the same four entries.
  PopupMenu menu;
  std::vector<std::string> clicks;
};

// Each case queues a scripted answer, pops the menu up and checks both the click and the one
// record the popup leaves behind.
TEST_F(MenuTest, TheScriptChoosesAndEveryMenuIsRecorded) {
  AddFour();
  struct Case {
    std::vector<int> script;  // empty: nothing queued
    int choice;
    std::vector<std::string> clicks;
  };
  // Any answer that does not name an enabled, non-separator entry is recorded as kMenuDismiss and
  // clicks nothing.
  const Case cases[] = {
      {{2}, 2, {"B"}},
      {{0}, 0, {"A"}},
      {{hl::kMenuDismiss}, hl::kMenuDismiss, {}},
      {{}, hl::kMenuDismiss, {}},   // no answer queued: dismissed
      {{1}, hl::kMenuDismiss, {}},  // a separator cannot be chosen
      {{3}, hl::kMenuDismiss, {}},  // nor a disabled entry
      {{9}, hl::kMenuDismiss, {}},  // nor nothing
  };
  for (const Case& c : cases) {
    // Clearing the headless state between cases is what makes `Menus()` hold exactly one record
    // per case.
    hl::Reset();
    clicks.clear();
    for (int s : c.script) hl::QueueMenuChoice(s);
    // Popup returns only after the scripted answer has been applied, so `clicks` is already final
    // here.
    menu.Popup(200, 150);
    EXPECT_EQ(clicks, c.clicks);
    auto shown = hl::Menus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].entries, (std::vector<std::string>{"A", "-", "B", "C"}));
    EXPECT_EQ(shown[0].choice, c.choice);
    EXPECT_EQ(shown[0].requested, (TPoint{200, 150}));
    // The point fits on the screen, so the menu's top-left corner sits exactly at the requested
    // point.
    EXPECT_EQ(shown[0].bounds.Left, 200);
    EXPECT_EQ(shown[0].bounds.Top, 150);
    ASSERT_TRUE(shown[0].picture);
    EXPECT_EQ(shown[0].picture->Width(), shown[0].bounds.Width());
  }
}

// With no entries the popup leaves no record at all, not even a dismissed one.
TEST_F(MenuTest, AnEmptyMenuShowsNothing) {
  menu.Popup(10, 10);
  EXPECT_TRUE(hl::Menus().empty());
}

TEST_F(MenuTest, StaysOnTheScreenByFlippingToTheOtherSide) {
  Add("A");
  Add("B");
  const TSize screen = platform::GetScreenSize();
  // Opening near the bottom-right corner would overflow, so the menu is flipped to end at the
  // point: its right and bottom edges land on it instead of its left and top.
  menu.Popup(screen.Width - 5, screen.Height - 5);
  // A negative x is moved onto the screen, so Left becomes 0 while Top keeps its 3.
  menu.Popup(-20, 3);
  auto shown = hl::Menus();
  ASSERT_EQ(shown.size(), 2u);
  const TRect flipped = shown[0].bounds;
  EXPECT_EQ(flipped.Right, screen.Width - 5);
  EXPECT_EQ(flipped.Bottom, screen.Height - 5);
  EXPECT_EQ(shown[1].bounds.Left, 0);
  EXPECT_EQ(shown[1].bounds.Top, 3);
}

// Worked numbers: widths 50, 51 and 52 make every entry 52 wide; heights 10, 20 and 30 stack from
// y = 1 inside the border, giving 1-11, 11-31 and 31-61, and bounds of 52 + 2 by 60 + 2.
TEST_F(MenuTest, OwnerDrawnEntriesMeasureAndPaintThemselves) {
  menu.OwnerDraw = true;
  std::vector<std::string> log;
  const gfx::Argb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) {
    MenuItem* item = Add(i == 1 ? "-" : "entry " + std::to_string(i));
    // Only the separator is offered a non-positive size; the others receive a positive proposal,
    // which each handler then overwrites.
    item->OnMeasureItem = [&log, i](MenuItem&, gfx::Graphics&, int32_t& w, int32_t& h) {
      log.push_back("measure " + std::to_string(i) + (w > 0 && h > 0 ? " proposed" : " none"));
      w = 50 + i;
      h = 10 * (i + 1);
    };
    // Every entry is drawn twice: once for the plain picture and again after the scripted choice,
    // when entry 2 is drawn as selected.
    item->OnDrawItem = [&log, &colours, i](MenuItem&, gfx::Graphics& canvas, const TRect& r, bool selected) {
      log.push_back("draw " + std::to_string(i) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top) +
                    "," + std::to_string(r.Right) + "," + std::to_string(r.Bottom) + (selected ? " selected" : ""));
      // Painting beyond the entry's box must not show: the canvas is clipped.
      canvas.FillRectangle(gfx::SolidBrush(colours[i]), gfx::RectI{0, 0, 1000, 1000});
    };
  }
  hl::QueueMenuChoice(2);
  menu.Popup(100, 100);
  // The separator is measured too (proposed nothing); entries are stacked
  // inside a one-pixel border and all as wide as the widest.
  EXPECT_EQ(log, (std::vector<std::string>{"measure 0 proposed", "measure 1 none", "measure 2 proposed",
                                           "draw 0 1,1,53,11", "draw 1 1,11,53,31", "draw 2 1,31,53,61",
                                           "draw 0 1,1,53,11", "draw 1 1,11,53,31",
                                           "draw 2 1,31,53,61 selected"}));
  auto shown = hl::Menus();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].bounds, RectOfSize(100, 100, 54, 62));
  const auto& pic = *shown[0].picture;
  // The sample points lie inside entries 0, 1 and 2; (52, 60) is the last pixel inside entry 2,
  // since its right and bottom edges, 53 and 61, are exclusive.
  EXPECT_EQ(pic.GetPixel(5, 5), colours[0]);
  EXPECT_EQ(pic.GetPixel(5, 20), colours[1]);
  EXPECT_EQ(pic.GetPixel(52, 60), colours[2]);
  // Column 0 and pixel (53, 61) belong to the one-pixel border, which the fills do not reach.
  EXPECT_NE(pic.GetPixel(0, 5), colours[0]);   // the border stays
  EXPECT_NE(pic.GetPixel(53, 61), colours[2]);
  EXPECT_EQ(clicks, std::vector<std::string>{"entry 2"});
}

// Without OwnerDraw the platform measures and paints each entry itself, and the choice leaves the
// chosen entry highlighted in the picture.
TEST_F(MenuTest, PlainEntriesArePaintedByThePlatform) {
  Add("A");
  Add("-");
  Add("B");
  hl::QueueMenuChoice(2);
  menu.Popup(0, 0);
  auto shown = hl::Menus();
  ASSERT_EQ(shown.size(), 1u);
  const auto& pic = *shown[0].picture;
  const int32_t w = pic.Width(), h = pic.Height();
  // Two text rows of at least 20 pixels and a separator between them.
  EXPECT_GE(h, 2 * 20 + 9 + 2);
  EXPECT_EQ(pic.GetPixel(w / 2, 5), 0xFFFFFFFFu);        // A: not selected, white
  // Near the bottom-right corner lies entry B, the scripted choice, which is shown highlighted.
  EXPECT_NE(pic.GetPixel(w - 3, h - 5), 0xFFFFFFFFu);    // B: chosen, highlighted
  EXPECT_NE(pic.GetPixel(0, h / 2), 0xFFFFFFFFu);        // the border
}

// A queued action runs while the menu is up, and its return value, 0, is the choice, so "A" is
// clicked.
TEST_F(MenuTest, AnActionRunsWhileTheMenuIsOpen) {
  AddFour();
  bool wasOpen = false;
  hl::QueueMenuAction([&](const hl::ShownMenu& m) {
    wasOpen = PopupMenu::AnyShowing();
    EXPECT_EQ(m.entries.size(), 4u);
    // Another menu cannot open meanwhile.
    PopupMenu other;
    other.Add(std::make_unique<MenuItem>());
    // This nested popup adds no record: `Menus()` still holds only the outer menu afterwards.
    other.Popup(0, 0);
    return 0;
  });
  menu.Popup(10, 10);
  EXPECT_TRUE(wasOpen);
  EXPECT_FALSE(PopupMenu::AnyShowing());
  EXPECT_EQ(clicks, std::vector<std::string>{"A"});
  EXPECT_EQ(hl::Menus().size(), 1u);
}

// The action replaces every entry while the menu is open; the choice 0 then clicks nothing,
// because the entry it named has gone.
TEST_F(MenuTest, EntriesRemovedWhileOpenAreNotClicked) {
  AddFour();
  hl::QueueMenuAction([&](const hl::ShownMenu&) {
    menu.Clear();
    Add("new");
    return 0;
  });
  menu.Popup(10, 10);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(menu.Count(), 1u);
}

TEST_F(MenuTest, EveryMenuShownIsAppendedToTheRecordFile) {
  AddFour();
  // The process id in the name keeps parallel test runs from sharing one file; the file is removed
  // first, so only this test's lines are read back.
  const std::string path =
      ::testing::TempDir() + "corvane-menu-record-" + std::to_string(::getpid()) + ".txt";
  std::remove(path.c_str());
  // Unset again however the test ends, so no other test writes there.
  struct RecordTo {
    // The final argument 1 overwrites any value already set.
    explicit RecordTo(const std::string& p) { ::setenv("CORVANE_HEADLESS_RECORD", p.c_str(), 1); }
    ~RecordTo() { ::unsetenv("CORVANE_HEADLESS_RECORD"); }
  } record(path);
  hl::QueueMenuChoice(2);
  menu.Popup(10, 10);
  menu.Clear();
  Add("只有一项");
  menu.Popup(20, 20);  // dismissed: recorded all the same
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Each popup appends one line: "menu " followed by its captions joined with "|", separators
  // included.
  EXPECT_EQ(lines, (std::vector<std::string>{"menu A|-|B|C", "menu 只有一项"}));
  EXPECT_EQ(clicks, std::vector<std::string>{"B"});
  std::remove(path.c_str());
}

// ---------------------------------------------------------------- the menu window

class MenuWindowTest : public MenuTest {
 protected:
  // A shown, foreground form stands in for the program's window; its procedure is wrapped so the
  // test can see which mouse messages the menu loop lets through to it.
  void SetUp() override {
    MenuTest::SetUp();
    form = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmTest";
    p.bounds = RectOfSize(100, 100, 300, 200);
    ASSERT_TRUE(form->CreateForm(p));
    form->Show();
    platform::SetForegroundWindow(form->Handle());
    hl::Flush();
    // The lambda reads `formProc` only when a message comes, which is after SetWindowProc has
    // returned and stored the previous procedure.
    formProc = platform::SetWindowProc(form->Handle(), [this](platform::Hwnd h, uint32_t m, platform::WParam w,
                                                              platform::LParam l) {
      if (m >= wm::MouseFirst && m <= wm::MouseLast) formMouse.push_back(m);
      return platform::CallWindowProc(formProc, h, m, w, l);
    });
    AddFour();
  }
  void TearDown() override {
    // The form goes before the base teardown resets the headless backend.
    form.reset();
    MenuTest::TearDown();
  }
  // Runs the window loop; `post` queues the input once the menu is up.
  int Run(const std::function<void(platform::Hwnd menu, const platform::detail::MenuSession&)>& post) {
    platform::detail::MenuSession session(menu, TPoint{400, 300});
    platform::detail::MenuWindowHooks hooks;
    // Input is posted only once the window exists, so the loop, not an earlier pump, is what
    // receives it.
    hooks.shown = [&](platform::Hwnd h) {
      menuWnd = h;
      post(h, session);
    };
    hooks.closing = [&](platform::Hwnd h) {
      // What the menu showed last.
      platform::PixelView v = platform::GetBackingStore(h);
      // The stride is in bytes and each Argb pixel takes four, so stride / 4 is the row length in
      // pixels.
      lastPicture.assign(v.pixels, v.pixels + size_t(v.height) * size_t(v.stride / 4));
      lastStride = v.stride / 4;
    };
    return platform::detail::RunMenuWindow(session, hooks);
  }
  static platform::LParam Centre(const platform::detail::MenuSession& s, int entry) {
    // The centre of an entry's box as the session lays it out, packed as a point parameter.
    const TRect r = s.EntryRect(size_t(entry));
    return platform::MakePointParam(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  gfx::Argb Shown(const platform::detail::MenuSession& s, int entry) const {
    const TRect r = s.EntryRect(size_t(entry));
    // Samples a pixel 2 below the top and 3 left of the right edge of the entry's box, with alpha
    // forced to opaque so comparing against white ignores it.
    return lastPicture[size_t(r.Top + 2) * size_t(lastStride) + size_t(r.Right - 3)] | 0xFF000000u;
  }

  std::unique_ptr<platform::Form> form;
  platform::WindowProc formProc;
  std::vector<uint32_t> formMouse;
  platform::Hwnd menuWnd = 0;
  std::vector<uint32_t> lastPicture;
  int32_t lastStride = 0;
};

// Move, press and release over entry 2 choose it, and the menu's window is destroyed before Run
// returns.
TEST_F(MenuWindowTest, HoverThenReleaseOnAnEntryChoosesIt) {
  const int chosen = Run([](platform::Hwnd h, const platform::detail::MenuSession& s) {
    platform::PostMessage(h, wm::MouseMove, 0, Centre(s, 2));
    platform::PostMessage(h, wm::LButtonDown, mk::LButton, Centre(s, 2));
    platform::PostMessage(h, wm::LButtonUp, 0, Centre(s, 2));
  });
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(platform::IsWindow(menuWnd));
  // A fresh session over the same menu and point gives the same entry boxes the run used, so Shown
  // can look them up in the saved picture.
  platform::detail::MenuSession s(menu, TPoint{400, 300});
  EXPECT_NE(Shown(s, 2), 0xFFFFFFFFu);  // highlighted under the pointer
  EXPECT_EQ(Shown(s, 0), 0xFFFFFFFFu);
}

// Releases over the separator and the disabled entry leave the menu open; only the Escape ends it,
// without a choice.
TEST_F(MenuWindowTest, SeparatorsAndDisabledEntriesAreNotChosen) {
  const int chosen = Run([](platform::Hwnd h, const platform::detail::MenuSession& s) {
    platform::PostMessage(h, wm::LButtonUp, 0, Centre(s, 1));
    platform::PostMessage(h, wm::LButtonUp, 0, Centre(s, 3));
    platform::PostMessage(h, wm::KeyDown, vk::Escape, 0);
  });
  EXPECT_EQ(chosen, -1);
}

TEST_F(MenuWindowTest, KeysMoveOverSelectableEntriesAndChoose) {
  struct Case {
    std::vector<uint32_t> keys;
    int chosen;
  };
  // Down and Up step over the separator and the disabled entry and wrap around; Up with nothing
  // selected goes to the last entry that can be chosen, 2, and Return with nothing selected does
  // nothing.
  const Case cases[] = {
      {{vk::Down, vk::Return}, 0},
      {{vk::Down, vk::Down, vk::Return}, 2},          // over the separator
      {{vk::Down, vk::Down, vk::Down, vk::Return}, 0},  // past the disabled one, wrapping
      {{vk::Up, vk::Return}, 2},
      {{vk::Return, vk::Escape}, -1},                 // nothing selected yet
  };
  for (const Case& c : cases) {
    const int chosen = Run([&](platform::Hwnd, const platform::detail::MenuSession&) {
      // Keys arrive at the window that has the focus, not at the menu.
      for (uint32_t k : c.keys) platform::PostMessage(form->Handle(), wm::KeyDown, k, 0);
    });
    EXPECT_EQ(chosen, c.chosen);
  }
}

// The tray menu of a hidden window: no window of ours is active, and the keys
// come to the menu's own window (the keyboard is the menu's while it is open).
TEST_F(MenuWindowTest, KeysReachTheMenuWhenNoWindowOfOursIsActive) {
  // Hiding the form takes the activation from it, as for a tray menu, so keys are posted straight
  // to the menu's window here.
  form->Hide();
  hl::Flush();
  ASSERT_NE(platform::GetForegroundWindow(), form->Handle());
  struct Case {
    std::vector<uint32_t> keys;
    int chosen;
  };
  const Case cases[] = {
      {{vk::Down, vk::Down, vk::Return}, 2},
      {{vk::Up, vk::Up, vk::Return}, 0},
      {{vk::Down, vk::Escape, vk::Return}, -1},  // closed before the Return
  };
  for (const Case& c : cases) {
    const int chosen = Run([&](platform::Hwnd h, const platform::detail::MenuSession&) {
      for (uint32_t k : c.keys) {
        platform::PostMessage(h, wm::KeyDown, k, 0);
        platform::PostMessage(h, wm::KeyUp, k, 0);
      }
    });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_FALSE(platform::IsWindow(menuWnd));
  }
}

// The move and the press meant for the form are swallowed, and the press closes the menu; the
// release before it still reaches the form.
TEST_F(MenuWindowTest, APressElsewhereClosesTheMenuAndIsUsedUp) {
  const int chosen = Run([&](platform::Hwnd h, const platform::detail::MenuSession&) {
    platform::PostMessage(form->Handle(), wm::MouseMove, 0, platform::MakePointParam(5, 5));
    platform::PostMessage(form->Handle(), wm::LButtonUp, 0, platform::MakePointParam(5, 5));
    platform::PostMessage(form->Handle(), wm::LButtonDown, mk::LButton, platform::MakePointParam(5, 5));
  });
  EXPECT_EQ(chosen, -1);
  // The release went through (nothing stays pressed); the move and the press did not.
  EXPECT_EQ(formMouse, std::vector<uint32_t>{wm::LButtonUp});
}

TEST_F(MenuWindowTest, APressOutsideTheMenuReportedToItClosesIt) {
  // With the pointer confined to the menu, presses anywhere come to it.
  const int chosen = Run([](platform::Hwnd h, const platform::detail::MenuSession&) {
    // Coordinates are relative to the menu's window, so x = -30 lies to its left: outside, and the
    // menu closes.
    platform::PostMessage(h, wm::LButtonDown, mk::LButton, platform::MakePointParam(-30, 10));
  });
  EXPECT_EQ(chosen, -1);
}

// Messages for other windows are dispatched during the loop; the second wm::User activates the
// other window, and losing the activation closes the menu with no choice.
TEST_F(MenuWindowTest, OtherMessagesAreHandledMeanwhileAndLosingTheActivationClosesIt) {
  platform::CreateParams other;
  other.className = "TFFrmOther";
  other.bounds = RectOfSize(600, 100, 100, 100);
  const platform::Hwnd otherWnd = platform::CreateWindow(other);
  // Shown without activation, so the form stays in the foreground until the second message
  // arrives.
  platform::ShowWindow(otherWnd, platform::ShowCmd::ShowNoActivate);
  int handled = 0;
  auto inner = platform::GetWindowProc(form->Handle());
  platform::SetWindowProc(form->Handle(), [&](platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
    if (m == wm::User) {
      // Another window takes over, as the second of these messages says.
      if (++handled == 2) platform::SetForegroundWindow(otherWnd);
      return platform::LResult(0);
    }
    return platform::CallWindowProc(inner, h, m, w, l);
  });
  const int chosen = Run([&](platform::Hwnd, const platform::detail::MenuSession&) {
    platform::PostMessage(form->Handle(), wm::User, 0, 0);
    platform::PostMessage(form->Handle(), wm::User, 0, 0);
  });
  // The form's earlier procedure is put back, so later messages no longer reach this lambda, whose
  // captures live on this stack.
  platform::SetWindowProc(form->Handle(), inner);
  EXPECT_EQ(chosen, -1);
  EXPECT_EQ(handled, 2);
}

// A quit ends the menu loop with -1 and is posted again, so the next GetMessage returns false with
// the quit and its code, 7.
TEST_F(MenuWindowTest, AQuitEndsTheMenuAndIsLeftForTheProgramsLoop) {
  const int chosen = Run([](platform::Hwnd, const platform::detail::MenuSession&) { platform::PostQuitMessage(7); });
  EXPECT_EQ(chosen, -1);
  platform::Message m;
  EXPECT_FALSE(platform::GetMessage(m));
  EXPECT_EQ(m.message, wm::Quit);
  EXPECT_EQ(m.wParam, 7u);
}

}  // namespace
