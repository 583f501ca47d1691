// The core's lifetimes and side effects: what a peek may run, where errors of
// handlers go, windows destroyed inside their own notifications, closing and
// freeing forms, the main form, double clicks and sleeping on the test clock.
#include <poll.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "headless_fixture.h"
#include "platform/core/core.h"
#include "platform/messages.h"

using namespace platform;

namespace {

class CoreTest : public HeadlessTest {
 protected:
  // A window that counts wm::User and throws from it when asked.
  Hwnd MakeWindow(int& handled, bool throws = false) {
    CreateParams p;
    p.className = "TCoreProbe";
    p.bounds = RectOfSize(10, 10, 50, 50);
    p.proc = [&handled, throws](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      if (msg == wm::User) {
        ++handled;
        if (throws) throw std::runtime_error("handler failed");
        return 7;
      }
      return DefWindowProc(h, msg, w, l);
    };
    return CreateWindow(p);
  }
  // Blocks until another thread's work is queued for this thread.
  static bool WorkQueued() {
    pollfd fd{detail::IncomingSendFd(), POLLIN, 0};
    return ::poll(&fd, 1, 5000) == 1;
  }
};

TEST_F(CoreTest, PeekingWithoutRemovingRunsNoQueuedWork) {
  int handled = 0;
  const Hwnd h = MakeWindow(handled);
  std::future<LResult> sent = std::async(std::launch::async, [h] { return SendMessage(h, wm::User, 0, 0); });
  ASSERT_TRUE(WorkQueued());
  Message m;
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, Peek::NoRemove));
  EXPECT_FALSE(PeekMessage(m, h, wm::User, wm::User, Peek::NoRemove));
  EXPECT_EQ(handled, 0);  // a look at the queue ran nobody's handler
  // Retrieving serves the sender.
  EXPECT_FALSE(PeekMessage(m, 0, 0, 0, Peek::Remove));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(sent.get(), 7);
}

TEST_F(CoreTest, ErrorsOfHandlersRunForOtherThreadsReachTheErrorHook) {
  std::vector<std::string> caught;
  application::SetOnException([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught.push_back(ex.what());
    }
  });
  int handled = 0;
  const Hwnd h = MakeWindow(handled, true);
  std::future<LResult> sent = std::async(std::launch::async, [h] { return SendMessage(h, wm::User, 0, 0); });
  ASSERT_TRUE(WorkQueued());
  headless::Flush();
  EXPECT_EQ(sent.get(), 0);  // the sender is let go all the same
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(caught, std::vector<std::string>{"handler failed"});
}

TEST_F(CoreTest, ShowingAWindowWhoseHandlerDestroysItLeavesNoTrace) {
  for (ShowCmd cmd : {ShowCmd::Show, ShowCmd::ShowNoActivate, ShowCmd::ShowNormal, ShowCmd::Restore,
                      ShowCmd::Minimize, ShowCmd::Maximize}) {
    CreateParams p;
    p.className = "TSelfDestroying";
    p.bounds = RectOfSize(10, 10, 50, 50);
    p.proc = [](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      if (msg == wm::ShowWindow && w == 1) DestroyWindow(h);
      return DefWindowProc(h, msg, w, l);
    };
    const Hwnd h = CreateWindow(p);
    ASSERT_NE(h, 0);
    ShowWindow(h, cmd);
    EXPECT_FALSE(IsWindow(h)) << int(cmd);
    EXPECT_NE(GetForegroundWindow(), h) << int(cmd);
    const auto tops = GetTopLevelWindows();
    EXPECT_EQ(std::find(tops.begin(), tops.end(), h), tops.end()) << int(cmd);
  }
}

TEST_F(CoreTest, EachCloseActionDoesWhatItSays) {
  Form main;
  CreateParams p;
  p.className = "TFMain";
  ASSERT_TRUE(main.CreateForm(p));
  const struct {
    CloseAction action;
    bool exists, visible;
    WindowState state;
  } cases[] = {
      {CloseAction::None, true, true, WindowState::Normal},
      {CloseAction::Hide, true, false, WindowState::Normal},
      {CloseAction::Minimize, true, true, WindowState::Minimized},
      {CloseAction::Free, false, false, WindowState::Normal},
  };
  for (const auto& c : cases) {
    Form f;
    f.OnClose = [&](CloseAction& a) { a = c.action; };
    ASSERT_TRUE(f.CreateForm(p));
    const Hwnd h = f.Handle();
    f.Show();
    PostMessage(h, wm::Close, 0, 0);
    headless::Flush();
    EXPECT_EQ(IsWindow(h), c.exists) << int(c.action);
    EXPECT_EQ(f.Handle() != 0, c.exists) << int(c.action);
    EXPECT_EQ(IsWindowVisible(h), c.visible) << int(c.action);
    EXPECT_EQ(GetWindowState(h), c.state) << int(c.action);
    f.Show();  // a freed form has no window left to show
    EXPECT_EQ(f.Visible(), c.exists) << int(c.action);
  }
  EXPECT_FALSE(application::Terminated());
  EXPECT_TRUE(IsWindow(main.Handle()));
}

TEST_F(CoreTest, OnlyTheNamedMainFormEndsTheLoop) {
  CreateParams p;
  p.className = "TF";
  {
    // Named as "none": the first form created is just a form.
    application::SetMainForm(nullptr);
    Form first;
    ASSERT_TRUE(first.CreateForm(p));
    EXPECT_EQ(application::MainForm(), nullptr);
    first.Close();
    headless::Flush();
    EXPECT_FALSE(application::Terminated());
  }
  // The launcher named before the other forms exist, created after one of
  // them, ends the program while the others are all still there.
  Form launcher, login, game, bar;
  application::SetMainForm(&launcher);
  for (Form* f : {&login, &launcher, &game, &bar}) {
    ASSERT_TRUE(f->CreateForm(p));
    f->Show();
  }
  EXPECT_EQ(application::MainForm(), &launcher);
  login.Close();
  game.Close();
  headless::Flush();
  EXPECT_FALSE(application::Terminated());
  PostMessage(launcher.Handle(), wm::Close, 0, 0);
  EXPECT_EQ(application::Run(), 0);
  EXPECT_TRUE(application::Terminated());
  EXPECT_TRUE(IsWindow(bar.Handle()));
}

TEST_F(CoreTest, DoubleClicksComeFromOneRuleForEveryBackend) {
  // Headless rule: within 500 ms and 2 pixels each way.
  std::vector<uint32_t> got;
  CreateParams p;
  p.bounds = RectOfSize(0, 0, 100, 100);
  p.proc = [&got](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    if (msg >= wm::MouseFirst && msg <= wm::MouseLast) got.push_back(msg);
    return DefWindowProc(h, msg, w, l);
  };
  const Hwnd a = CreateWindow(p);
  const Hwnd b = CreateWindow(p);
  const uint32_t L = wm::LButtonDown, R = wm::RButtonDown;
  const struct {
    Hwnd hwnd;
    uint32_t down;
    uint32_t time;
    TPoint pt;
    uint32_t expected;
  } presses[] = {
      {a, L, 1000, {10, 10}, L},
      {a, L, 1100, {10, 10}, wm::LButtonDblClk},
      {a, L, 1150, {10, 10}, L},  // a third press starts over
      {a, L, 2000, {10, 10}, L},
      {a, L, 2500, {12, 8}, wm::LButtonDblClk},  // the limits themselves still count
      {a, L, 3000, {10, 10}, L},
      {a, L, 3501, {10, 10}, L},  // too late
      {a, L, 5000, {10, 10}, L},
      {a, L, 5100, {13, 10}, L},  // too far
      {a, L, 6000, {10, 10}, L},
      {a, R, 6100, {10, 10}, R},  // another button
      {b, R, 6200, {10, 10}, R},  // another window
      {b, R, 6300, {10, 10}, wm::RButtonDblClk},
      {b, R, 0xFFFFFF00u, {10, 10}, R},
      {b, R, 0x40, {10, 10}, wm::RButtonDblClk},  // across the clock's wrap
      {b, R, 0x1000, {10, 10}, R},
      {b, R, 0x0FF0, {10, 10}, R},  // earlier than the last press
  };
  for (const auto& c : presses) {
    got.clear();
    detail::PostButtonDown(c.hwnd, c.down, 0, MakePointParam(c.pt.X, c.pt.Y), c.time, c.pt);
    headless::Flush();
    EXPECT_EQ(got, std::vector<uint32_t>{c.expected}) << c.time;
  }
}

TEST_F(CoreTest, SleepingTakesTestClockTime) {
  // On the thread the test drives, the sleep moves the clock itself and
  // handles nothing meanwhile.
  int ticks = 0;
  CreateParams p;
  p.proc = [&ticks](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    if (msg == wm::Timer) ++ticks;
    return DefWindowProc(h, msg, w, l);
  };
  const Hwnd h = CreateWindow(p);
  SetTimer(h, 1, 100);
  const uint32_t before = GetTickCount();
  Sleep(250);
  EXPECT_EQ(GetTickCount() - before, 250u);
  EXPECT_EQ(ticks, 0);
  headless::Flush();
  EXPECT_EQ(ticks, 1);  // late timers come once, as the loop sees them

  // Another thread sleeps until the test has moved the clock far enough.
  std::promise<uint32_t> slept;
  std::future<uint32_t> done = slept.get_future();
  std::thread worker([&] {
    const uint32_t start = GetTickCount();
    Sleep(20000);
    slept.set_value(GetTickCount() - start);
  });
  for (int step = 0; step < 200 && done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready;
       ++step)
    headless::Advance(1000);
  const bool woke = done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  EXPECT_TRUE(woke) << "the worker still sleeps after 200 s of test clock";
  worker.join();
  if (woke) {
    EXPECT_GE(done.get(), 20000u);
  }
}

}  // namespace
