/*
 * Exercises the window core's message loop: posting, peeking and dispatch, paint and timer
 * scheduling on the headless clock, window destruction and ownership, procedure chaining,
 * cross-thread sends, hit testing, mouse injection, window states, message boxes and forms.
 * LoggingWindow installs a procedure that appends each message it receives to `seen`, then
 * forwards it to DefWindowProc, so tests can check order and contents afterwards. Time moves only
 * through headless::Advance, which also runs whatever timers fall due. Calls made from worker
 * threads block until the test thread serves them, which ServeAWaitingCall does.
 */
#include <poll.h>

#include <thread>

#include "headless_fixture.h"
#include "platform/core/core.h"
#include "platform/messages.h"

using namespace platform;

namespace {

// Waits (on the core's descriptor, without spinning) until another thread
// waits for this one, then serves it.
void ServeAWaitingCall() {
  // The descriptor becomes readable once another thread has queued a call for this one. poll
  // blocks for up to 5000 ms instead of spinning, and the assertion fails the test if nothing
  // arrives in that time.
  pollfd fd{detail::IncomingSendFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, 5000), 1);
  // Pumping runs the queued call on this thread, which is what lets the worker's blocked call
  // return.
  application::ProcessMessages();
}

// A window that logs every message it sees.
struct LoggingWindow {
  Hwnd hwnd = 0;
  // Entries are in arrival order, and each is stamped with GetMessageTime at the moment it is
  // handled.
  std::vector<Message> seen;
  // With the default arguments the window is unowned, parentless, style 0 and never shown.
  explicit LoggingWindow(TRect bounds = RectOfSize(100, 100, 200, 150), Hwnd owner = 0,
                         uint32_t style = 0, Hwnd parent = 0) {
    CreateParams p;
    p.className = "TLogWindow";
    p.title = "log";
    p.bounds = bounds;
    p.owner = owner;
    p.parent = parent;
    p.style = style;
    // The lambda captures `this`, so the object must not go away while the window can still call
    // it; the destructor below takes care of that.
    p.proc = [this](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      seen.push_back(Message{h, msg, w, l, GetMessageTime(), {}});
      return DefWindowProc(h, msg, w, l);
    };
    hwnd = CreateWindow(p);
  }
  ~LoggingWindow() {
    // Replacing the procedure stops later messages from calling into a destroyed object. Windows
    // that are already gone, for example destroyed together with their owner, are skipped.
    if (IsWindow(hwnd)) SetWindowProc(hwnd, {});
  }
  // An `only` of 0 keeps every message; any other value keeps just that number. Either way arrival
  // order is preserved.
  std::vector<uint32_t> Numbers(uint32_t only = 0) const {
    std::vector<uint32_t> out;
    for (auto& m : seen)
      if (only == 0 || m.message == only) out.push_back(m.message);
    return out;
  }
  // Count(0) counts every message seen, because 0 disables the filter.
  size_t Count(uint32_t msg) const { return Numbers(msg).size(); }
};

using MessageLoopTest = HeadlessTest;

TEST_F(MessageLoopTest, PeekFiltersByWindowAndNumberAndKeepsOrder) {
  LoggingWindow a, b;
  PostMessage(a.hwnd, wm::User + 1, 1, 0);
  PostMessage(b.hwnd, wm::User + 2, 2, 0);
  PostMessage(a.hwnd, wm::User + 3, 3, 0);
  Message m;
  // b's queue holds only User+2, so a filter of User+1..User+1 finds nothing there. The 0, 0 range
  // on the next line means no number filter.
  EXPECT_FALSE(PeekMessage(m, b.hwnd, wm::User + 1, wm::User + 1, Peek::NoRemove));
  ASSERT_TRUE(PeekMessage(m, b.hwnd, 0, 0, Peek::NoRemove));
  EXPECT_EQ(m.message, wm::User + 2u);
  // Removing selects User+3 even though User+1 is ahead of it in a's queue. As a result, only
  // User+1 reaches a's procedure when messages are processed.
  ASSERT_TRUE(PeekMessage(m, a.hwnd, wm::User + 3, wm::User + 3, Peek::Remove));
  EXPECT_EQ(m.wParam, 3u);
  application::ProcessMessages();
  EXPECT_EQ(a.Numbers(wm::User + 1), std::vector<uint32_t>{wm::User + 1});
  EXPECT_EQ(a.Count(wm::User + 3), 0u);  // removed by the peek, never dispatched
  EXPECT_EQ(b.Count(wm::User + 2), 1u);
}

TEST_F(MessageLoopTest, PaintIsPendingAfterShowAndResizeAndComesOnce) {
  LoggingWindow w;
  // The window was never shown, so it owes no paint.
  EXPECT_FALSE(IsPaintPending(w.hwnd));  // hidden windows are not painted
  ShowWindow(w.hwnd, ShowCmd::Show);
  EXPECT_TRUE(IsPaintPending(w.hwnd));
  Message m;
  EXPECT_TRUE(PeekMessage(m, w.hwnd, wm::Paint, wm::Paint, Peek::NoRemove));
  application::ProcessMessages();
  // A single Paint is dispatched, and the pending state clears once it is handled.
  EXPECT_EQ(w.Count(wm::Paint), 1u);
  EXPECT_FALSE(IsPaintPending(w.hwnd));
  // Widening the window from 200 to 300 owes a new paint and resizes the backing store to match.
  MoveWindow(w.hwnd, 100, 100, 300, 150);
  EXPECT_TRUE(IsPaintPending(w.hwnd));
  EXPECT_EQ(GetBackingStore(w.hwnd).width, 300);
  // Only the position changes here, so the total stays at two paints: one after the show and one
  // after the resize.
  MoveWindow(w.hwnd, 120, 100, 300, 150);  // a move alone keeps the content
  application::ProcessMessages();
  EXPECT_EQ(w.Count(wm::Paint), 2u);
}

TEST_F(MessageLoopTest, TimersFireAtTheirOwnTimesWithThatMessageTime) {
  LoggingWindow w;
  SetTimer(w.hwnd, 7, 50);
  SetTimer(w.hwnd, 8, 120);
  headless::Advance(49);
  EXPECT_EQ(w.Count(wm::Timer), 0u);
  // Each Timer message carries its scheduled due time, not the time the clock reached. The two
  // timers interleave by due time: 50, 100, 120, 150, 200, 240.
  headless::Advance(200);  // now 249: timer 7 at 50..200 (4), timer 8 at 120, 240 (2)
  std::vector<std::pair<uint64_t, uint32_t>> fired;
  for (auto& m : w.seen)
    if (m.message == wm::Timer) fired.push_back({m.wParam, m.time});
  std::vector<std::pair<uint64_t, uint32_t>> expected{{7, 50}, {7, 100}, {8, 120}, {7, 150},
                                                      {7, 200}, {8, 240}};
  EXPECT_EQ(fired, expected);
  KillTimer(w.hwnd, 7);
  KillTimer(w.hwnd, 8);
  headless::Advance(500);
  // After both kills no further ticks arrive, so the count stays at the six already seen.
  EXPECT_EQ(w.Count(wm::Timer), 6u);
}

TEST_F(MessageLoopTest, DestroyingAWindowDropsItsTimersAndMessagesAndOwnedWindows) {
  LoggingWindow owner;
  // The second argument makes `owner` this window's owner.
  LoggingWindow owned(RectOfSize(0, 0, 10, 10), owner.hwnd);
  SetTimer(owner.hwnd, 1, 10);
  PostMessage(owner.hwnd, wm::User, 0, 0);
  // Destruction spreads to the owned window, which receives one Destroy, and it drops the owner's
  // pending timer and posted message. Advancing 100 ms, which is ten timer periods, therefore
  // delivers nothing.
  DestroyWindow(owner.hwnd);
  EXPECT_FALSE(IsWindow(owner.hwnd));
  EXPECT_FALSE(IsWindow(owned.hwnd));
  EXPECT_EQ(owned.Count(wm::Destroy), 1u);
  headless::Advance(100);
  EXPECT_EQ(owner.Count(wm::Timer), 0u);
  EXPECT_EQ(owner.Count(wm::User), 0u);
}

TEST_F(MessageLoopTest, SubclassedProcedureChainsToTheOldOne) {
  LoggingWindow w;
  std::vector<uint32_t> sub;
  // The old procedure is saved first so that the replacement can pass messages on through
  // CallWindowProc.
  WindowProc old = GetWindowProc(w.hwnd);
  SetWindowProc(w.hwnd, [&](Hwnd h, uint32_t msg, WParam wp, LParam lp) -> LResult {
    sub.push_back(msg);
    // Returning without chaining means the logging procedure never sees User+5.
    if (msg == wm::User + 5) return 42;  // swallowed
    return CallWindowProc(old, h, msg, wp, lp);
  });
  EXPECT_EQ(SendMessage(w.hwnd, wm::User + 5, 0, 0), 42);
  SendMessage(w.hwnd, wm::User + 6, 0, 0);
  EXPECT_EQ(sub, (std::vector<uint32_t>{wm::User + 5, wm::User + 6}));
  EXPECT_EQ(w.Count(wm::User + 5), 0u);
  EXPECT_EQ(w.Count(wm::User + 6), 1u);
}

TEST_F(MessageLoopTest, SendFromAWorkerThreadRunsOnTheUiThreadAndReturnsTheResult) {
  std::thread::id ranOn;
  CreateParams p;
  p.className = "T";
  // The procedure records the thread it runs on and returns twice wParam, so 21 becomes 42.
  p.proc = [&](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
    if (msg == wm::User) {
      ranOn = std::this_thread::get_id();
      return static_cast<LResult>(w * 2);
    }
    return DefWindowProc(h, msg, w, l);
  };
  Hwnd h = CreateWindow(p);
  LResult result = 0;
  // The worker's SendMessage blocks until the test thread serves it.
  std::thread worker([&] { result = SendMessage(h, wm::User, 21, 0); });
  ServeAWaitingCall();
  worker.join();
  EXPECT_EQ(result, 42);
  // The procedure ran on the test thread, not on the worker.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MessageLoopTest, ZOrderWindowFromPointAndCoordinates) {
  LoggingWindow back(RectOfSize(0, 0, 400, 400));
  LoggingWindow front(RectOfSize(100, 100, 100, 100));
  // tip is topmost and input-transparent, and covers x 120..169, y 120..139.
  LoggingWindow tip(RectOfSize(120, 120, 50, 20), 0, style::InputTransparent | style::Topmost);
  // As a child of front at client offset 10, 10, this window occupies screen 110..129 on both
  // axes.
  LoggingWindow child(RectOfSize(10, 10, 20, 20), 0, 0, front.hwnd);
  for (Hwnd h : {back.hwnd, front.hwnd, tip.hwnd, child.hwnd}) ShowWindow(h, ShowCmd::ShowNoActivate);
  EXPECT_EQ(WindowFromPoint({50, 50}), back.hwnd);
  EXPECT_EQ(WindowFromPoint({150, 150}), front.hwnd);  // under the tooltip: it lets the pointer through
  // The point 115, 115 lies in both front and its child; the child wins.
  EXPECT_EQ(WindowFromPoint({115, 115}), child.hwnd);
  // front spans 100..199, so 200 falls through to back.
  EXPECT_EQ(WindowFromPoint({200, 200}), back.hwnd);   // right/bottom edges are exclusive
  // Raising back puts it above front. tip is still topmost, but it is transparent to hit testing.
  BringWindowToTop(back.hwnd);
  EXPECT_EQ(WindowFromPoint({150, 150}), back.hwnd);
  TPoint p{115, 117};
  ASSERT_TRUE(ScreenToClient(child.hwnd, p));
  // 115 − 110 = 5 and 117 − 110 = 7, taken relative to the child's screen origin.
  EXPECT_EQ(p, (TPoint{5, 7}));
  ASSERT_TRUE(ClientToScreen(child.hwnd, p));
  EXPECT_EQ(p, (TPoint{115, 117}));
  // Window 0 has no client area, so the conversion reports failure.
  EXPECT_FALSE(ScreenToClient(0, p));
}

TEST_F(MessageLoopTest, InjectedMouseGoesToTheWindowUnderThePointerWithClientCoordinates) {
  LoggingWindow w(RectOfSize(100, 50, 200, 100));
  ShowWindow(w.hwnd, ShowCmd::Show);
  // The clock reaches 1000. The first down is at 1000 and the second at 1100, 100 ms later, so the
  // second is reported as LButtonDblClk.
  headless::Advance(1000);
  headless::MouseMove(110, 60);
  headless::MouseDown(headless::Button::Left, 110, 60);
  headless::Advance(100);
  headless::MouseUp(headless::Button::Left, 110, 60);
  headless::MouseDown(headless::Button::Left, 110, 60);  // 100 ms later: a double click
  headless::MouseUp(headless::Button::Left, 110, 60);
  // The clock reaches 2100. The next down is a plain LButtonDown stamped 2100.
  headless::Advance(1000);
  headless::MouseDown(headless::Button::Left, 110, 60);  // too late for a third
  // The point 5, 5 is outside the window, so w gets no message and the down above stays the last
  // entry in `seen`.
  headless::MouseMove(5, 5);                               // outside: nobody gets it
  std::vector<uint32_t> mouse;
  for (auto& m : w.seen)
    if (m.message >= wm::MouseFirst && m.message <= wm::MouseLast) mouse.push_back(m.message);
  EXPECT_EQ(mouse, (std::vector<uint32_t>{wm::MouseMove, wm::LButtonDown, wm::LButtonUp,
                                          wm::LButtonDblClk, wm::LButtonUp, wm::LButtonDown}));
  auto& down = w.seen[w.seen.size() - 1];
  // Client coordinates: 110 − 100 = 10 and 60 − 50 = 10.
  EXPECT_EQ(LoWordSigned(down.lParam), 10);
  EXPECT_EQ(HiWordSigned(down.lParam), 10);
  EXPECT_EQ(down.wParam & mk::LButton, mk::LButton);
  EXPECT_EQ(down.time, 2100u);
}

TEST_F(MessageLoopTest, MaximiseFillsTheWorkAreaAndRestoreReturns) {
  // The expected maximised rectangle shows the work area as 1000 wide and 700 − 40 = 660 high.
  headless::SetScreen(1000, 700, 40);
  LoggingWindow w(RectOfSize(10, 20, 300, 200));
  ShowWindow(w.hwnd, ShowCmd::Maximize);
  EXPECT_EQ(GetWindowRect(w.hwnd), (TRect{0, 0, 1000, 660}));
  EXPECT_EQ(GetWindowState(w.hwnd), WindowState::Maximized);
  ShowWindow(w.hwnd, ShowCmd::Restore);
  EXPECT_EQ(GetWindowRect(w.hwnd), RectOfSize(10, 20, 300, 200));
  auto sizes = w.Numbers(wm::Size);
  // One Size message for maximising and one for restoring.
  EXPECT_EQ(sizes.size(), 2u);
}

TEST_F(MessageLoopTest, MinimisingTheOwnerHidesOwnedWindowsUntilRestored) {
  LoggingWindow owner, owned(RectOfSize(0, 0, 10, 10));
  // Ownership is set after creation here rather than through the constructor.
  SetOwner(owned.hwnd, owner.hwnd);
  ShowWindow(owner.hwnd, ShowCmd::Show);
  ShowWindow(owned.hwnd, ShowCmd::Show);
  // Minimising the owner hides its owned window; restoring it shows that window again.
  ShowWindow(owner.hwnd, ShowCmd::Minimize);
  EXPECT_FALSE(IsWindowVisible(owned.hwnd));
  ShowWindow(owner.hwnd, ShowCmd::Restore);
  EXPECT_TRUE(IsWindowVisible(owned.hwnd));
}

TEST_F(MessageLoopTest, FindWindowMatchesClassAndTitleExactly) {
  LoggingWindow w;
  SetWindowText(w.hwnd, "Corvane微端");
  // Both the class and the title must match exactly, including case and non-ASCII text.
  EXPECT_EQ(FindWindow("TLogWindow", "Corvane微端"), w.hwnd);
  EXPECT_EQ(FindWindow("TLogWindow", "corvane微端"), 0);
  EXPECT_EQ(FindWindow("tlogwindow", "Corvane微端"), 0);
}

TEST_F(MessageLoopTest, ScriptedMessageBoxesAreRecordedAndAnsweredFromWorkers) {
  // The queued answer is used by the next box. The worker's box has no answer queued, so it
  // returns its default button.
  headless::QueueMessageBoxAnswer(idresult::Cancel);
  EXPECT_EQ(MessageBox(0, "text one", "系统提示", mb::OkCancel | mb::IconInformation),
            idresult::Cancel);
  int fromWorker = 0;
  // A box opened from a worker is served on the test thread, hence ServeAWaitingCall.
  std::thread worker([&] { fromWorker = MessageBox(0, "from worker", "cap", mb::YesNo); });
  ServeAWaitingCall();
  worker.join();
  EXPECT_EQ(fromWorker, idresult::Yes);  // unscripted: the default button
  // Every box is recorded in the order it was shown, whether it was scripted or not.
  auto boxes = headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "text one");
  EXPECT_EQ(boxes[0].caption, "系统提示");
  EXPECT_EQ(boxes[1].text, "from worker");
}

TEST_F(MessageLoopTest, FormCloseQueryCanRefuseAndClosingTheMainFormEndsTheLoop) {
  Form main;
  CreateParams p;
  p.className = "TFMain";
  bool allow = false;
  // Leaving `can` false refuses the close, so the form stays visible and the application keeps
  // running.
  main.OnCloseQuery = [&](bool& can) { can = allow; };
  ASSERT_TRUE(main.CreateForm(p));
  // The first form created becomes the application's main form.
  EXPECT_EQ(application::MainForm(), &main);
  main.Show();
  PostMessage(main.Handle(), wm::Close, 0, 0);
  application::ProcessMessages();
  EXPECT_TRUE(main.Visible());
  EXPECT_FALSE(application::Terminated());
  allow = true;
  PostMessage(main.Handle(), wm::Close, 0, 0);
  // Run pumps messages until the main form closes, then returns 0 and marks the application
  // terminated.
  EXPECT_EQ(application::Run(), 0);  // returns because the main form closed
  EXPECT_TRUE(application::Terminated());
}

TEST_F(MessageLoopTest, FormTimersRunOnlyWhileEnabledAndErrorsGoToTheHook) {
  Form f;
  CreateParams p;
  p.className = "TF";
  ASSERT_TRUE(f.CreateForm(p));
  // The timer starts disabled, so 200 ms pass with no ticks.
  FormTimer t(f, 50);
  int ticks = 0;
  t.OnTimer = [&] {
    // The second tick throws. The exception goes to the hook set below instead of escaping
    // Advance.
    if (++ticks == 2) throw std::runtime_error("boom");
  };
  std::string caught;
  application::SetOnException([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught = ex.what();
    }
  });
  headless::Advance(200);
  EXPECT_EQ(ticks, 0);
  t.SetEnabled(true);
  // Two 50 ms periods pass while the timer is enabled, giving two ticks.
  headless::Advance(100);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(caught, "boom");
  t.SetEnabled(false);
  // While disabled the timer does not tick, however much time passes.
  headless::Advance(500);
  EXPECT_EQ(ticks, 2);
}

}  // namespace
