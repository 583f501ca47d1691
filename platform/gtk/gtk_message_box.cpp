// Message boxes as GTK message dialogs. The box runs its own modal loop that
// keeps handling our messages (paint, timers, other windows' input), so the
// program's windows stay alive; only the owner's input is held back.
#include "platform/core/core.h"
#include "platform/dialogs.h"
#include "platform/gtk/gtk_backend.h"

namespace platform::detail::gtkb {

namespace {

struct BoxState {
  int result = 0;
  bool done = false;
  bool canDismiss = true;  // Esc or the close box answer Cancel (or OK when alone)
  int dismissResult = idresult::Cancel;
};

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

}  // namespace

int GtkBackend::ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                               uint32_t flags) {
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
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

  BoxState state;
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
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &state);

  if (ownerWin) ownerWin->disabled++;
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
  if (GtkWin* still = Find(top)) still->disabled--;
  gtk_widget_destroy(dialog);
  return state.result;
}

}  // namespace platform::detail::gtkb
