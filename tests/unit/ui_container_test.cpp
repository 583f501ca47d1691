// The UI container: routing of mouse messages, its own background events,
// element lookup, the add operations, painting into the buffer and onto the
// window, and the window procedure it installs.
#include "ui_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/messages.h"

using namespace uitest;
using platform::headless::Button;

namespace {

class ContainerTest : public UiTest {
 protected:
  // Adds an image element built from a 4 x 4 solid bitmap. Width and height are passed explicitly,
  // so they set the element's size rather than the picture's size. The trailing false leaves the
  // window untouched. If the add fails, the EXPECT records it and nullptr is returned, so the
  // caller's later use fails loudly.
  TstdUIimage* AddSolid(const std::string& name, TRect bounds, gfx::Argb colour) {
    TstdUIimage* img = nullptr;
    EXPECT_TRUE(container->AddImage(img, Solid(4, 4, colour), name, bounds.Left, bounds.Top,
                                    bounds.Width(), bounds.Height(), false));
    return img;
  }
};

// B spans 20..69 on both axes, so the container point (30, 30) becomes (10, 10) in B's own
// coordinates. A spans 0..49, so x = 50 misses it and the press falls to the container's
// background under its name "Container".
TEST_F(ContainerTest, MessagesGoToTheTopmostVisibleElementInElementCoordinates) {
  AddSolid("A", RectOfSize(0, 0, 50, 50), 0xFFFF0000);
  TstdUIimage* b = AddSolid("B", RectOfSize(20, 20, 50, 50), 0xFF00FF00);
  struct Case {
    int32_t x, y;
    bool hideB;
    const char* expected;
  } cases[] = {
      {30, 30, false, "down B L 10,10"},       // overlap: the later element
      {30, 30, true, "down A L 30,30"},        // later one hidden: the earlier
      {20, 20, false, "down B L 0,0"},         // top-left pixel is (0, 0)
      {49, 5, false, "down A L 49,5"},         // last column inside
      {50, 5, false, "down Container L 50,5"}, // right edge is outside
      {5, 50, false, "down Container L 5,50"}, // bottom edge is outside
      {69, 69, false, "down B L 49,49"},
  };
  for (const Case& c : cases) {
    // B's visibility is set on every pass, so a case that hides B does not leak into the cases
    // after it.
    b->SetVisible(!c.hideB);
    platform::headless::Advance(1000);  // no double clicks between cases
    Down(c.x, c.y);
    Up(c.x, c.y);
    // The log also holds the up and, for a short press, a click, so only the first line (the down)
    // is compared.
    auto got = Take();
    ASSERT_FALSE(got.empty()) << c.expected;
    EXPECT_EQ(got.front(), c.expected);
  }
}

// kAttach is 380 x 160. (379, 159) is its last pixel and reaches Bg. The points at x = 380, at y =
// 160 and at x = -1 raise nothing at all, not even the container's own background events.
TEST_F(ContainerTest, AttachRectangleRightAndBottomEdgesAreNotRouted) {
  AddSolid("Bg", RectOfSize(0, 0, kAttach.Width(), kAttach.Height()), 0xFF808080);
  const int32_t w = kAttach.Width(), h = kAttach.Height();
  Down(w - 1, h - 1);
  EXPECT_EQ(Take(), std::vector<std::string>{"down Bg L " + P(w - 1, h - 1)});
  // A full second apart, the following presses at another point cannot pair up with the first one
  // into a double click.
  platform::headless::Advance(1000);
  Down(w, 10);
  Down(10, h);
  Down(-1, 10);
  EXPECT_TRUE(Take().empty());
}

// The pointer is at (100, 50), outside Img's 0..9 square. The second right press inside the
// double-click time is logged as "dblclick Container" in place of a second down, while both ups
// are logged.
TEST_F(ContainerTest, BackgroundRaisesMoveDownUpAndDoubleClickButNeverClickOrEnter) {
  AddSolid("Img", RectOfSize(0, 0, 10, 10), 0xFFFF0000);
  MoveTo(100, 50);
  Down(100, 50, Button::Right);
  Up(100, 50, Button::Right);
  Down(100, 50, Button::Right);  // within the double-click time: a double click
  Up(100, 50, Button::Right);
  // The pause gives any timer-driven event a chance to fire before the log is taken; none is
  // expected.
  platform::headless::Advance(500);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move Container 100,50", "down Container R 100,50",
                                                  "up Container R 100,50", "dblclick Container",
                                                  "up Container R 100,50"}));
}

// Unlike the background test above, a container with no elements logs not even its own move, down
// or up. Changing the back colour and redrawing leaves the earlier kBack pixels in place.
TEST_F(ContainerTest, WithoutElementsNothingIsRaisedAndRedrawLeavesTheBuffer) {
  MoveTo(10, 10);
  Down(10, 10);
  Up(10, 10);
  EXPECT_TRUE(Take(true).empty());
  container->SetBackColor(0xFFFFFFFF);
  container->Redraw();
  container->RectRedraw(RectOfSize(0, 0, 50, 50));
  EXPECT_EQ(Buffer(5, 5), kBack);
}

// Three images and a button are set up. Two image names differ only in case, and one image has the
// empty name.
TEST_F(ContainerTest, FindElementIgnoresCaseTakesTheFirstMatchAndNeverMatchesEmpty) {
  TstdUIimage* first = AddSolid("Btn_FrmClose", RectOfSize(0, 0, 5, 5), 0xFFFF0000);
  AddSolid("btn_frmclose", RectOfSize(10, 0, 5, 5), 0xFFFF0000);
  AddSolid("", RectOfSize(20, 0, 5, 5), 0xFFFF0000);
  TstdUIbutton* btn = nullptr;
  // Strip gives a 16 x 4 bitmap of four 4-pixel frames; the -1 width and height let AddButton size
  // the button from it.
  ASSERT_TRUE(container->AddButton(btn, Strip(4, 4, {1, 2, 3, 4}), "ok", 30, 0, -1, -1, false));

  TstdUIBase* found = nullptr;
  EXPECT_EQ(container->FindElement("BTN_FRMCLOSE", found), uikind::Image);
  EXPECT_EQ(found, first);
  EXPECT_EQ(container->FindElement("OK", found), uikind::Button);
  EXPECT_EQ(found, btn);
  // found is reset so the later check shows that failed lookups do not store an element.
  found = nullptr;
  EXPECT_EQ(container->FindElement("", found), uikind::None);
  EXPECT_EQ(container->FindElement("missing", found), uikind::None);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(container->GetKind(), uikind::None);
}

// B is added after A, so it wins at (15, 15) until hidden. (50, 5) lies just past A's right edge:
// it hits no element and yields None rather than the container.
TEST_F(ContainerTest, ElementAtSkipsHiddenElementsAndPointsOutsideTheAttachRect) {
  TstdUIimage* a = AddSolid("A", RectOfSize(0, 0, 50, 50), 0xFFFF0000);
  TstdUIimage* b = AddSolid("B", RectOfSize(10, 10, 10, 10), 0xFFFF0000);
  TstdUIBase* hit = nullptr;
  EXPECT_EQ(container->ElementAt(TPoint{15, 15}, hit), uikind::Image);
  EXPECT_EQ(hit, b);
  b->SetVisible(false);
  container->ElementAt(TPoint{15, 15}, hit);
  EXPECT_EQ(hit, a);
  hit = nullptr;
  EXPECT_EQ(container->ElementAt(TPoint{-1, 5}, hit), uikind::None);
  EXPECT_EQ(container->ElementAt(TPoint{50, 5}, hit), uikind::None);
  EXPECT_EQ(hit, nullptr);
}

// CursorInBounds checks only the element's rectangle. IsMouseOver also needs the element to be
// topmost at the pointer and its window to be the one under the pointer.
TEST_F(ContainerTest, CursorInBoundsAndIsMouseOverFollowThePointer) {
  TstdUIimage* a = AddSolid("A", RectOfSize(0, 0, 50, 50), 0xFFFF0000);
  TstdUIimage* b = AddSolid("B", RectOfSize(40, 0, 20, 20), 0xFF00FF00);
  MoveTo(45, 5);  // over both; B is on top
  EXPECT_TRUE(a->CursorInBounds());
  EXPECT_FALSE(a->IsMouseOver());
  EXPECT_TRUE(b->IsMouseOver());
  // x = 50 is past A's 0..49, and y = 30 is below B's rows 0..19, so neither contains the pointer.
  MoveTo(50, 30);
  EXPECT_FALSE(a->CursorInBounds());  // the right edge is outside
  EXPECT_FALSE(b->CursorInBounds());
  // Another window over the element: in its bounds, but not over it.
  platform::Form cover;
  platform::CreateParams p;
  // SX(0) and SY(0) put the covering form's corner on the container's origin, so its 30 x 30 area
  // covers the point (10, 10).
  p.bounds = RectOfSize(SX(0), SY(0), 30, 30);
  ASSERT_TRUE(cover.CreateForm(p));
  cover.Show();
  MoveTo(10, 10);
  EXPECT_TRUE(a->CursorInBounds());
  EXPECT_FALSE(a->IsMouseOver());
}

TEST_F(ContainerTest, AddOperationsWorkOutTheBounds) {
  struct Case {
    int32_t stripWidth, width, height;
    TRect expected;
  } buttons[] = {
      {100, -1, -1, RectOfSize(0, 0, 25, 22)},  // 100 / 4 = 25
      {102, -1, -1, RectOfSize(0, 0, 26, 22)},  // 25.5 + 0.5 truncated
      {156, -1, 30, RectOfSize(0, 0, 39, 30)},
      {156, 50, -1, RectOfSize(0, 0, 50, 22)},
  };
  // 156 / 4 = 39 exactly. An explicit height of 30 or width of 50 replaces only that side and
  // keeps the computed other side. A -1 left or top becomes 0.
  for (const Case& c : buttons) {
    TstdUIbutton* btn = nullptr;
    ASSERT_TRUE(container->AddButton(btn, Solid(c.stripWidth, 22, 0xFF000000), "b", -1, -1,
                                     c.width, c.height, false));
    EXPECT_EQ(btn->GetBoundsRect(), c.expected) << c.stripWidth;
  }
  TstdUIimage* img = nullptr;
  // With -1 sides, the image takes its picture's 30 x 12 size.
  ASSERT_TRUE(container->AddImage(img, Solid(30, 12, 0xFF000000), "i", 5, -1, -1, -1, false));
  EXPECT_EQ(img->GetBoundsRect(), RectOfSize(5, 0, 30, 12));
  TstdUIGraphics* surface = nullptr;
  // A graphics surface has no picture, so a -1 width becomes 0 while the given height 9 stands.
  ASSERT_TRUE(container->AddGraphics(surface, "g", -1, 7, -1, 9, false));
  EXPECT_EQ(surface->GetBoundsRect(), RectOfSize(0, 7, 0, 9));

  // No picture to take a size from: the add fails and the list stays as it was.
  const size_t before = container->ElementCount();
  // The out pointer is preset to a live element, so a failed add is seen to leave it as it was.
  TstdUIimage* untouched = img;
  EXPECT_FALSE(container->AddImage(untouched, nullptr, "none", 0, 0, -1, -1, false));
  EXPECT_EQ(untouched, img);
  EXPECT_EQ(container->ElementCount(), before);
  // A file that cannot be loaded still gives an (empty) image.
  EXPECT_TRUE(container->AddImageFile(untouched, "/nonexistent/x.png", "file", 1, 2, -1, -1, false));
  // An unloadable file yields a 0 x 0 element at the requested (1, 2).
  EXPECT_EQ(untouched->GetBoundsRect(), RectOfSize(1, 2, 0, 0));
}

TEST_F(ContainerTest, AddImageFileLoadsThePng) {
  // A name of this process's own: /tmp is shared with other users' runs.
  const std::string path = ::testing::TempDir() + "ui_container_test-" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(Solid(7, 3, 0xFF00FF00)->SavePng(path));
  TstdUIimage* img = nullptr;
  const bool added = container->AddImageFile(img, path, "file", 2, 2, -1, -1, true);
  // The file is removed before any ASSERT can return early, so a failure does not leave it behind.
  std::remove(path.c_str());
  ASSERT_TRUE(added);
  EXPECT_EQ(img->GetBoundsRect(), RectOfSize(2, 2, 7, 3));
  // Container point (3, 3) is pixel (1, 1) of the image placed at (2, 2).
  EXPECT_EQ(Buffer(3, 3), 0xFF00FF00u);
  EXPECT_EQ(Screen(kAttach.Left + 3, kAttach.Top + 3), 0xFF00FF00u);  // bRefresh showed it
}

TEST_F(ContainerTest, RectRedrawClearsOnePixelMoreOnTheLeftAndTop) {
  AddSolid("Bg", RectOfSize(0, 0, 100, 100), 0xFFFF0000);
  // Red first fills 0..99 of the buffer, so any pixel RectRedraw does not clear stays red. The
  // back colour changes afterwards so cleared pixels can be told apart from red ones.
  container->Redraw();
  container->SetBackColor(0xFF0000FF);
  container->RectRedraw(TRect{10, 10, 20, 20});
  // Cleared (9,9)-(20,20); the elements repainted (10,10)-(20,20).
  for (int32_t i = 9; i < 20; ++i) {
    EXPECT_EQ(Buffer(i, 9), 0xFF0000FFu) << i;
    EXPECT_EQ(Buffer(9, i), 0xFF0000FFu) << i;
  }
  EXPECT_EQ(Buffer(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Buffer(19, 19), 0xFFFF0000u);
  // (8, 8), (20, 9) and (9, 20) stay red: the clear reaches one pixel past the rectangle only on
  // the left and top, and Right and Bottom are exclusive.
  EXPECT_EQ(Buffer(8, 8), 0xFFFF0000u);
  EXPECT_EQ(Buffer(20, 9), 0xFFFF0000u);
  EXPECT_EQ(Buffer(9, 20), 0xFFFF0000u);
}

TEST_F(ContainerTest, RefreshCopiesTheBufferToTheWindowAtTheAttachOffset) {
  AddSolid("A", RectOfSize(0, 0, 10, 10), 0xFFFF0000);
  // Redraw paints the buffer only, so the window keeps its old pixels until a refresh copies them.
  container->Redraw();
  EXPECT_NE(Screen(kAttach.Left, kAttach.Top), 0xFFFF0000u);  // drawn, not shown yet
  container->RectRefresh(RectOfSize(0, 0, 5, 5));
  EXPECT_EQ(Screen(kAttach.Left + 4, kAttach.Top + 4), 0xFFFF0000u);
  // RectRefresh of a 5 x 5 area copies container pixels 0..4 to client pixels offset by (10, 20);
  // pixel 5 is not copied.
  EXPECT_NE(Screen(kAttach.Left + 5, kAttach.Top + 5), 0xFFFF0000u);
  container->Refresh();
  EXPECT_EQ(Screen(kAttach.Left + 9, kAttach.Top + 9), 0xFFFF0000u);
  EXPECT_EQ(Screen(kAttach.Left + 10, kAttach.Top + 10), kBack);
  // Client (9, 20) lies outside the attach rectangle, and refreshing the whole container does not
  // write the back colour there.
  EXPECT_NE(Screen(kAttach.Left - 1, kAttach.Top), kBack);  // outside the attach rect
}

TEST_F(ContainerTest, PaintMessageShowsTheBuffer) {
  AddSolid("A", RectOfSize(0, 0, 10, 10), 0xFFFF0000);
  container->Redraw();
  platform::InvalidateWindow(form->Handle());
  // InvalidateWindow leaves a paint due on the host window, which MessagePending reports. Flush
  // then dispatches it, and the paint handling copies the buffer onto the window.
  EXPECT_TRUE(container->MessagePending(wm::Paint));
  platform::headless::Flush();
  EXPECT_FALSE(container->MessagePending(wm::Paint));
  EXPECT_EQ(Screen(kAttach.Left + 1, kAttach.Top + 1), 0xFFFF0000u);
}

TEST_F(ContainerTest, MessagePendingLooksOnlyAtTheHostWindowAndThatNumber) {
  platform::Form other;
  platform::CreateParams p;
  p.bounds = RectOfSize(0, 0, 10, 10);
  ASSERT_TRUE(other.CreateForm(p));
  // A message posted to a different window is invisible to the container, and so is a different
  // message number on its own window.
  platform::PostMessage(other.Handle(), wm::User, 0, 0);
  EXPECT_FALSE(container->MessagePending(wm::User));
  platform::PostMessage(form->Handle(), wm::User + 1, 0, 0);
  EXPECT_FALSE(container->MessagePending(wm::User));
  EXPECT_TRUE(container->MessagePending(wm::User + 1));
  // The posted User + 1 message is dispatched here rather than left queued.
  platform::headless::Flush();
}

// A window whose own procedure logs every message it is given.
struct LoggingHost {
  platform::Hwnd hwnd = 0;
  std::vector<uint32_t> seen;
  // When set, the first paint makes the window invalid again, so a second paint follows it.
  bool invalidateOnFirstPaint = false;
  LoggingHost() {
    platform::CreateParams p;
    p.bounds = RectOfSize(600, 100, 200, 100);
    // The procedure keeps this, so the host must stay in place while the window exists; the
    // destructor destroys the window first.
    p.proc = [this](platform::Hwnd h, uint32_t msg, platform::WParam w, platform::LParam l) {
      seen.push_back(msg);
      if (msg == wm::Paint && invalidateOnFirstPaint) {
        // The flag is cleared before invalidating, so exactly one extra paint is requested.
        invalidateOnFirstPaint = false;
        platform::InvalidateWindow(h);  // another paint is now due
      }
      return platform::DefWindowProc(h, msg, w, l);
    };
    hwnd = platform::CreateWindow(p);
  }
  ~LoggingHost() {
    if (platform::IsWindow(hwnd)) platform::DestroyWindow(hwnd);
  }
  size_t Count(uint32_t msg) const { return size_t(std::count(seen.begin(), seen.end(), msg)); }
};

TEST_F(ContainerTest, OwnProcedureStillSeesEveryMessageAndDetachGivesItBack) {
  LoggingHost host;
  // The container is made for the fixture's form but attached to the host window, so its routing
  // is seen on the host alone.
  auto c = TstdUIContainer::Create(form.get());
  c->Attach(host.hwnd, RectOfSize(0, 0, 100, 100));
  std::vector<std::string> downs;
  c->SetOnMouseDown([&](TstdUIBase*, const std::string& n, TMouseButton, TShiftState, int32_t, int32_t) {
    downs.push_back(n);
  });
  TstdUIimage* img = nullptr;
  ASSERT_TRUE(c->AddImage(img, Solid(2, 2, 0xFF000000), "i", 0, 0, 50, 50, false));
  platform::ShowWindow(host.hwnd, platform::ShowCmd::Show);
  platform::headless::Flush();
  // The host sits at screen (600, 100), so (610, 110) is client (10, 10), inside the attach
  // rectangle and image "i" at 0..49.
  platform::headless::MouseDown(Button::Left, 610, 110);
  platform::headless::MouseUp(Button::Left, 610, 110);
  EXPECT_EQ(host.Count(wm::LButtonDown), 1u);
  EXPECT_EQ(downs, std::vector<std::string>{"i"});
  platform::headless::Advance(1000);
  // Client x = 160 is past the 100-wide attach rectangle: the host's own procedure still gets the
  // press, and the container raises nothing.
  platform::headless::MouseDown(Button::Left, 760, 110);  // outside the attach rect
  EXPECT_EQ(host.Count(wm::LButtonDown), 2u);
  EXPECT_EQ(downs.size(), 1u);

  c->Detach();
  c->Detach();  // a second time changes nothing
  platform::headless::Advance(1000);
  // Client (60, 10) is inside the old attach rectangle. Only the host's own procedure counts it
  // now.
  platform::headless::MouseDown(Button::Left, 660, 110);
  EXPECT_EQ(host.Count(wm::LButtonDown), 3u);
  EXPECT_EQ(downs.size(), 1u);
  // A container made with no form and never attached can be detached without effect.
  auto never = TstdUIContainer::Create(nullptr);
  never->Detach();  // without Attach: nothing
}

TEST_F(ContainerTest, DetachUnderALaterSubclassKeepsThatSubclassHooked) {
  LoggingHost host;
  auto c = TstdUIContainer::Create(form.get());
  c->Attach(host.hwnd, RectOfSize(0, 0, 100, 100));
  std::vector<std::string> downs;
  c->SetOnMouseDown([&](TstdUIBase*, const std::string& n, TMouseButton, TShiftState, int32_t, int32_t) {
    downs.push_back(n);
  });
  TstdUIimage* img = nullptr;
  ASSERT_TRUE(c->AddImage(img, Solid(2, 2, 0xFF000000), "i", 0, 0, 50, 50, false));
  // Someone subclasses the window after the container, chaining to it.
  int laterSaw = 0;
  // Read after Attach, this is the procedure the container installed, which the later subclass
  // chains to.
  const platform::WindowProc underLater = platform::GetWindowProc(host.hwnd);
  // underLater is captured by value because the window's procedure is replaced on this same line.
  platform::SetWindowProc(host.hwnd, [&, underLater](platform::Hwnd h, uint32_t msg, platform::WParam w,
                                                     platform::LParam l) {
    if (msg == wm::LButtonDown) ++laterSaw;
    return platform::CallWindowProc(underLater, h, msg, w, l);
  });
  platform::ShowWindow(host.hwnd, platform::ShowCmd::Show);
  platform::headless::MouseDown(Button::Left, 610, 110);
  EXPECT_EQ(downs, std::vector<std::string>{"i"});

  c->Detach();
  platform::headless::Advance(1000);
  platform::headless::MouseDown(Button::Left, 610, 110);
  EXPECT_EQ(laterSaw, 2);                       // still hooked
  EXPECT_EQ(host.Count(wm::LButtonDown), 2u);   // and the chain still reaches the window's own
  EXPECT_EQ(downs.size(), 1u);                  // but the container is out of it

  // The later subclass goes too, putting back what it replaced: the window
  // ends with its own procedure's behaviour and no container.
  platform::SetWindowProc(host.hwnd, underLater);
  platform::headless::Advance(1000);
  platform::headless::MouseDown(Button::Left, 610, 110);
  EXPECT_EQ(host.Count(wm::LButtonDown), 3u);
  EXPECT_EQ(downs.size(), 1u);
}

TEST_F(ContainerTest, APaintWithAnotherPaintQueuedCopiesNothing) {
  LoggingHost host;
  auto c = TstdUIContainer::Create(form.get());
  c->SetBackColor(0xFF00FF00);
  c->Attach(host.hwnd, RectOfSize(0, 0, 100, 100));
  // The flag is set after Attach, so it acts on the first paint that Show causes.
  host.invalidateOnFirstPaint = true;
  platform::ShowWindow(host.hwnd, platform::ShowCmd::Show);
  // First paint: the window's own handling asks for another; nothing copied.
  platform::Message m;
  // The first paint is removed and dispatched by hand, so the backing store can be checked before
  // the second paint arrives.
  ASSERT_TRUE(platform::PeekMessage(m, host.hwnd, wm::Paint, wm::Paint, platform::Peek::Remove));
  platform::DispatchMessage(m);
  // pixels[0] is client (0, 0), the attach origin. It is not yet green because the container
  // copied nothing while another paint was due.
  EXPECT_NE(platform::GetBackingStore(host.hwnd).pixels[0], 0xFF00FF00u);
  platform::headless::Flush();  // the last paint copies the buffer
  EXPECT_EQ(host.Count(wm::Paint), 2u);
  EXPECT_EQ(platform::GetBackingStore(host.hwnd).pixels[0], 0xFF00FF00u);
}

TEST_F(ContainerTest, MoveRepaintsOnlyWhenAskedAndAlwaysTheUnion) {
  TstdUIimage* img = AddSolid("A", RectOfSize(10, 10, 10, 10), 0xFFFF0000);
  container->Update();
  // Writes through these pixels land in the window's backing store that Screen reads. The
  // container's buffer is untouched, so only a repaint can restore a poked pixel.
  auto store = platform::GetBackingStore(form->Handle());
  auto poke = [&](int32_t cx, int32_t cy) {
    // The stride is in bytes, and each pixel is 4 bytes.
    store.pixels[size_t(kAttach.Top + cy) * size_t(store.stride / 4) + size_t(kAttach.Left + cx)] = 0xFF123456;
  };
  poke(15, 15);
  // All -1 keeps every side, and false asks for no repaint, so the poked pixel survives.
  img->Move(-1, -1, -1, -1, false);
  EXPECT_EQ(Screen(kAttach.Left + 15, kAttach.Top + 15), 0xFF123456u);
  img->Move(-1, -1, -1, -1, true);  // not moved, still repainted
  EXPECT_EQ(Screen(kAttach.Left + 15, kAttach.Top + 15), 0xFFFF0000u);
  // The image moves from x = 10 to x = 30. The old place (15, 15) shows kBack and the new place
  // (35, 15) shows red, so both areas are repainted.
  img->Move(30, -1, -1, -1, true);
  EXPECT_EQ(Screen(kAttach.Left + 15, kAttach.Top + 15), kBack);   // old place cleared
  EXPECT_EQ(Screen(kAttach.Left + 35, kAttach.Top + 15), 0xFFFF0000u);
}

TEST_F(ContainerTest, CoordinateConversionsUseTheAttachOffset) {
  TPoint p{15, 25};
  // Subtracting the attach corner (10, 20) turns client (15, 25) into container (5, 5). For
  // rectangles, both corners shift.
  container->ClientToContainer(p);
  EXPECT_EQ(p, (TPoint{5, 5}));
  container->ContainerToClient(p);
  EXPECT_EQ(p, (TPoint{15, 25}));
  TRect r{10, 20, 30, 40};
  container->ClientToContainerRect(r);
  EXPECT_EQ(r, (TRect{0, 0, 20, 20}));
  container->ContainerToClientRect(r);
  EXPECT_EQ(r, (TRect{10, 20, 30, 40}));
}

TEST_F(ContainerTest, SetAttachRectRebuildsAClearedBufferOfTheNewSize) {
  AddSolid("A", RectOfSize(0, 0, 10, 10), 0xFFFF0000);
  container->Redraw();
  // The buffer is rebuilt at 50 x 40 and cleared to the back colour, so A's red at (1, 1) is gone
  // until the next redraw.
  container->SetAttachRect(RectOfSize(0, 0, 50, 40));
  EXPECT_EQ(container->GetImage()->Width(), 50);
  EXPECT_EQ(container->GetImage()->Height(), 40);
  EXPECT_EQ(Buffer(1, 1), kBack);
  container->SetAttachRect(TRect{});  // no pixels: drawing and copying do nothing
  container->Update();
  container->RectUpdate(RectOfSize(0, 0, 5, 5));
  // The zero-sized attach rectangle leaves a 0-wide buffer after the updates.
  EXPECT_EQ(container->GetImage()->Width(), 0);
}

}  // namespace
