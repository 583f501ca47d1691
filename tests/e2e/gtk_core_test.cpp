// The core's message loop on the GTK backend: how it waits (timers, other
// threads), what a peek may run, and errors inside a message box's loop.
// Needs a display: contract_e2e.py runs this binary under Xvfb.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/platform.h"

using namespace platform;

namespace {

class GtkCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitOptions options;
    options.backend = "gtk";
    options.registerInstance = false;
    ASSERT_TRUE(Initialize(options)) << "no display";
  }
  void SetUp() override {
    application::ResetForTests();
    CreateParams p;
    p.className = "TGtkCoreProbe";
    p.title = "core";
    p.bounds = RectOfSize(40, 40, 200, 120);
    p.proc = [this](Hwnd h, uint32_t msg, WParam w, LParam l) -> LResult {
      if (onMessage) onMessage(msg, w);
      return DefWindowProc(h, msg, w, l);
    };
    window = CreateWindow(p);
    ASSERT_NE(window, 0);
    ShowWindow(window, ShowCmd::Show);
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    application::ResetForTests();
  }

  // Handles messages until one with this number reaches the window; false
  // when the loop was told to quit first.
  bool RunUntil(uint32_t wanted) {
    Message m;
    while (GetMessage(m)) {
      DispatchMessage(m);
      if (m.hwnd == window && m.message == wanted) return true;
    }
    return false;
  }

  Hwnd window = 0;
  std::function<void(uint32_t, WParam)> onMessage;
};

TEST_F(GtkCoreTest, AWaitEndsForADueTimerAndForAnotherThreadsPost) {
  // Both arrive while GetMessage is blocked in the main context.
  SetTimer(window, 1, 30);
  const uint32_t start = GetTickCount();
  ASSERT_TRUE(RunUntil(wm::Timer));
  EXPECT_GE(GetTickCount() - start, 30u);
  KillTimer(window, 1);

  const Hwnd target = window;
  std::thread poster([target] { PostMessage(target, wm::User, 0, 0); });
  ASSERT_TRUE(RunUntil(wm::User));
  poster.join();

  // A send from another thread is served from inside the wait.
  int sent = 0;
  onMessage = [&](uint32_t msg, WParam) {
    if (msg == wm::User + 1) ++sent;
  };
  std::thread sender([target] {
    SendMessage(target, wm::User + 1, 0, 0);
    PostMessage(target, wm::User + 2, 0, 0);
  });
  ASSERT_TRUE(RunUntil(wm::User + 2));
  sender.join();
  EXPECT_EQ(sent, 1);
}

TEST_F(GtkCoreTest, PeekingWithoutRemovingRunsNoSystemEvents) {
  int ran = 0;
  g_idle_add(
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_REMOVE;
      },
      &ran);
  Message m;
  PeekMessage(m, 0, 0, 0, Peek::NoRemove);
  EXPECT_EQ(ran, 0);
  while (PeekMessage(m, 0, 0, 0, Peek::Remove)) DispatchMessage(m);
  EXPECT_EQ(ran, 1);
}

TEST_F(GtkCoreTest, ErrorsInsideAMessageBoxReachTheErrorHook) {
  std::vector<std::string> caught;
  application::SetOnException([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught.push_back(ex.what());
    }
  });
  // While the box is open: the first tick fails, a later one answers the box.
  int ticks = 0;
  onMessage = [&](uint32_t msg, WParam) {
    if (msg != wm::Timer) return;
    if (++ticks == 1) throw std::runtime_error("tick failed");
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        gtk_dialog_response(GTK_DIALOG(l->data), idresult::Ok);
    g_list_free(tops);
  };
  SetTimer(window, 1, 20);
  EXPECT_EQ(MessageBox(window, "text", "系统提示", mb::Ok | mb::IconInformation), idresult::Ok);
  KillTimer(window, 1);
  EXPECT_EQ(caught, std::vector<std::string>{"tick failed"});
}

// A key a web page did not use comes back from WebKit as the same event a
// second time; it is one key press, not two (F5 would reload twice).
TEST_F(GtkCoreTest, AKeyEventHandedBackIsTakenInOnce) {
  GtkWidget* top = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "core") == 0) top = GTK_WIDGET(l->data);
  g_list_free(tops);
  ASSERT_NE(top, nullptr);
  int downs = 0, ups = 0;
  onMessage = [&](uint32_t msg, WParam w) {
    if (w != vk::F5) return;
    if (msg == wm::KeyDown) ++downs;
    if (msg == wm::KeyUp) ++ups;
  };
  auto send = [&](GdkEventType type, guint32 time) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    e->key.keyval = GDK_KEY_F5;
    e->key.hardware_keycode = 71;
    e->key.time = time;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  send(GDK_KEY_PRESS, 1000);
  send(GDK_KEY_RELEASE, 1050);
  // Handed back after the release.
  send(GDK_KEY_PRESS, 1000);
  send(GDK_KEY_RELEASE, 1050);
  // A press of its own (later) counts again.
  send(GDK_KEY_PRESS, 2000);
  send(GDK_KEY_RELEASE, 2050);
  Message m;
  while (PeekMessage(m, 0, 0, 0, Peek::Remove)) DispatchMessage(m);
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(ups, 2);
}

}  // namespace
