// Message boxes as GTK message dialogs. A waiting box runs its own modal loop
// that keeps handling our messages (paint, timers, other windows' input), so
// the program's windows stay alive; only the owner's input is held back. A box
// that does not wait has no loop: its answer is queued when the player gives it.
#include "platform/core/core.h"
#include "platform/dialogs.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

struct BoxState {
  int result = 0;
  bool done = false;
  uint64_t id = 0;  // a box that does not wait
  Hwnd top = 0;     // the owner's top-level window, held back while the box is up
  bool canDismiss = true;  // Esc or the close box answer Cancel (or OK when alone)
  int dismissResult = idresult::Cancel;
};

namespace {

void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  if (response == GTK_RESPONSE_DELETE_EVENT) {
    if (!state->canDismiss) return;
    state->result = state->dismissResult;
  } else {
    state->result = response;
  }
  state->done = true;
}

GtkMessageType TypeOf(uint32_t flags) {
  switch (flags & mb::IconMask) {
    case mb::IconError: return GTK_MESSAGE_ERROR;
    case mb::IconQuestion: return GTK_MESSAGE_QUESTION;
    case mb::IconWarning: return GTK_MESSAGE_WARNING;
    case mb::IconInformation: return GTK_MESSAGE_INFO;
  }
  return GTK_MESSAGE_OTHER;
}

const char* IconNameOf(uint32_t flags) {
  switch (flags & mb::IconMask) {
    case mb::IconError: return "dialog-error";
    case mb::IconQuestion: return "dialog-question";
    case mb::IconWarning: return "dialog-warning";
    case mb::IconInformation: return "dialog-information";
  }
  return nullptr;
}

}  // namespace

// The client's box: its texts, the buttons the flags ask for, the icon they
// name (GTK's message dialog shows none of its own), and a fixed size, so the
// window manager offers no maximise button.
GtkWidget* GtkBackend::MakeMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                                      uint32_t flags, BoxState& state) {
  Hwnd top = owner;
  while (top && GetParent(top)) top = GetParent(top);
  GtkWin* ownerWin = Find(top);
  GtkWindow* parent = ownerWin && ownerWin->window && gtk_widget_get_visible(ownerWin->window)
                          ? GTK_WINDOW(ownerWin->window)
                          : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, TypeOf(flags),
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog), 320, -1);  // room for the caption
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (const char* icon = IconNameOf(flags)) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    if (GtkWidget* row = gtk_widget_get_parent(area); row && GTK_IS_BOX(row)) {
      GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
      gtk_box_reorder_child(GTK_BOX(row), image, 0);
    }
  }

  // The texts the client's users know from their system's boxes.
  switch (flags & mb::ButtonMask) {
    case mb::OkCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "确定", idresult::Ok, "取消", idresult::Cancel, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), idresult::Ok);
      break;
    case mb::YesNo:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "是", idresult::Yes, "否", idresult::No, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), idresult::Yes);
      state.canDismiss = false;
      break;
    case mb::YesNoCancel:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "是", idresult::Yes, "否", idresult::No, "取消",
                             idresult::Cancel, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), idresult::Yes);
      break;
    default:
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), "确定", idresult::Ok, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), idresult::Ok);
      state.dismissResult = idresult::Ok;
      break;
  }
  // Window managers draw a maximise button from the frame's functions, not
  // from the size hints alone: a box offers moving and closing only.
  gtk_widget_realize(dialog);
  if (GdkWindow* frame = gtk_widget_get_window(dialog)) {
    gdk_window_set_functions(frame, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(frame, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                                                   GDK_DECOR_MENU));
  }
  state.top = top;
  if (ownerWin) ownerWin->disabled++;
  return dialog;
}

int GtkBackend::ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                               uint32_t flags) {
  BoxState state;
  GtkWidget* dialog = MakeMessageBox(owner, text, caption, flags, state);
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &state);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  while (!state.done) {
    Message msg;
    if (PeekMessage(msg, 0, 0, 0, Peek::Remove)) {
      try {
        DispatchMessage(msg);
      } catch (...) {
        // A handler's error must not unwind through the box; it goes where
        // any handler's error goes.
        ReportHandlerError(std::current_exception());
      }
      continue;
    }
    WaitForWork(NextTimerDue());
  }
  if (GtkWin* still = Find(state.top)) still->disabled--;
  gtk_widget_destroy(dialog);
  return state.result;
}

void GtkBackend::ShowMessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption,
                                     uint32_t flags, uint64_t id) {
  // No loop of its own: the answer comes with GTK's events and reaches the
  // caller through our queue.
  auto* state = new BoxState;
  state->id = id;
  GtkWidget* dialog = MakeMessageBox(owner, text, caption, flags, *state);
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), state);
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
        auto* st = static_cast<BoxState*>(data);
        if (!st->done) return;
        auto* self = static_cast<GtkBackend*>(g_object_get_data(G_OBJECT(d), "corvane-backend"));
        if (GtkWin* still = self ? self->Find(st->top) : nullptr) still->disabled--;
        const int result = st->result;
        AnswerMessageBoxLater(st->id, [result] { return result; });
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      state, +[](gpointer data, GClosure*) { delete static_cast<BoxState*>(data); }, G_CONNECT_AFTER);
  g_object_set_data(G_OBJECT(dialog), "corvane-backend", this);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace platform::detail::gtkb
