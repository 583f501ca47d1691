// The thin window framework on top of the core: forms, form timers and the
// application's message loop with its hooks.
#include "platform/framework.h"

#include <stdexcept>

#include "platform/core/core.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/tooltip.h"

namespace platform {

namespace {

// The framework's own message: a form whose close chose Free destroys its
// window once the message that closed it has been handled.
constexpr uint32_t kReleaseForm = 0xB021;

struct AppState {
  std::string title;
  std::vector<std::shared_ptr<gfx::Image>> icon;
  Form* mainForm = nullptr;
  bool mainFormChosen = false;  // SetMainForm was called: no form becomes main by itself
  bool terminated = false;
  int exitCode = 0;
  std::function<void(Message&, bool&)> onMessage;
  std::function<void(const Message&, bool&)> onShortCut;
  std::function<void(std::exception_ptr)> onException;
};

AppState& App() {
  static AppState state;
  return state;
}

void ReportException(std::exception_ptr error) {
  auto& app = App();
  if (app.onException) {
    try {
      app.onException(error);
    } catch (...) {
      // An error hook that fails itself has nothing left to tell anyone.
    }
    return;
  }
  std::string text = "Unexpected error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  MessageBox(0, text, app.title, mb::Ok | mb::IconError);
}

// Hooks first, then dispatch; an error escaping a handler goes to the error
// hook instead of unwinding the loop.
void Process(Message& msg) {
  auto& app = App();
  try {
    bool handled = false;
    if (app.onMessage) app.onMessage(msg, handled);
    if (!handled && app.onShortCut && (msg.message == wm::KeyDown || msg.message == wm::SysKeyDown))
      app.onShortCut(msg, handled);
    if (!handled) DispatchMessage(msg);
  } catch (...) {
    ReportException(std::current_exception());
  }
}

}  // namespace

// ---------------------------------------------------------------- Form

Form::Form() = default;

Form::~Form() {
  for (auto& [id, timer] : timers_) timer->id_ = 0;
  if (App().mainForm == this) App().mainForm = nullptr;
  if (handle_ && IsWindow(handle_)) {
    Hwnd h = handle_;
    handle_ = 0;
    DestroyWindow(h);
  }
}

bool Form::CreateForm(CreateParams params) {
  if (handle_) return false;
  params.proc = [this](Hwnd, uint32_t msg, WParam w, LParam l) { return WndProc(msg, w, l); };
  handle_ = CreateWindow(params);
  if (!handle_) return false;
  if (!App().mainForm && !App().mainFormChosen) App().mainForm = this;
  for (auto& [id, timer] : timers_) timer->Apply();
  if (OnCreate) OnCreate();
  return true;
}

void Form::Show() {
  if (!handle_) return;
  if (!IsWindowVisible(handle_)) HideTooltips();  // a dialog opening
  ShowWindow(handle_, ShowCmd::Show);
}

void Form::Hide() {
  if (handle_) ShowWindow(handle_, ShowCmd::Hide);
}

bool Form::Visible() const { return handle_ && IsWindowVisible(handle_); }

void Form::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  if (!canClose) return;
  CloseAction action = App().mainForm == this ? CloseAction::Free : CloseAction::Hide;
  if (OnClose) OnClose(action);
  if (action == CloseAction::None) return;
  if (App().mainForm == this) {
    // Closing the main form ends the program; its windows go when it ends.
    application::Terminate(0);
    Hide();
    return;
  }
  switch (action) {
    case CloseAction::Minimize:
      ShowWindow(handle_, ShowCmd::Minimize);
      break;
    case CloseAction::Free:
      // The window goes once the handler that closed it has returned, so
      // code further up the call chain still finds it.
      Hide();
      if (handle_) PostMessage(handle_, kReleaseForm, 0, 0);
      break;
    case CloseAction::Hide:
    case CloseAction::None:
      Hide();
      break;
  }
}

LResult Form::WndProc(uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case wm::Close:
      Close();
      return 0;
    case wm::Timer: {
      auto it = timers_.find(w);
      if (it != timers_.end()) {
        it->second->Fire();
        return 0;
      }
      break;
    }
    case kReleaseForm:
      if (handle_) DestroyWindow(handle_);
      return 0;
    case wm::Destroy: {
      const Hwnd h = handle_;
      handle_ = 0;
      return DefWindowProc(h, msg, w, l);
    }
  }
  return DefWindowProc(handle_, msg, w, l);
}

// ---------------------------------------------------------------- FormTimer

FormTimer::FormTimer(Form& owner, uint32_t intervalMs, bool enabled)
    : owner_(owner), id_(owner.nextTimerId_++), interval_(intervalMs), enabled_(enabled) {
  owner_.timers_[id_] = this;
  Apply();
}

FormTimer::~FormTimer() {
  if (id_ == 0) return;  // the form went first
  if (owner_.handle_) KillTimer(owner_.handle_, id_);
  owner_.timers_.erase(id_);
}

void FormTimer::SetInterval(uint32_t ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  Apply();
}

void FormTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Apply();
}

// The window timer exists only while the component is enabled with a
// non-zero interval, so idle forms cost nothing.
void FormTimer::Apply() {
  if (id_ == 0 || !owner_.handle_) return;
  if (enabled_ && interval_ > 0)
    SetTimer(owner_.handle_, id_, interval_);
  else
    KillTimer(owner_.handle_, id_);
}

void FormTimer::Fire() {
  if (enabled_ && OnTimer) OnTimer();
}

// ---------------------------------------------------------------- application

namespace application {

void SetTitle(const std::string& title) { App().title = title; }
std::string Title() { return App().title; }
void SetIcon(std::vector<std::shared_ptr<gfx::Image>> sizes) { App().icon = std::move(sizes); }
const std::vector<std::shared_ptr<gfx::Image>>& Icon() { return App().icon; }
Form* MainForm() { return App().mainForm; }
void SetMainForm(Form* form) {
  App().mainForm = form;
  App().mainFormChosen = true;
}

void Terminate(int exitCode) {
  App().terminated = true;
  App().exitCode = exitCode;
  PostQuitMessage(exitCode);
}

bool Terminated() { return App().terminated; }

bool HandleMessage() {
  Message msg;
  if (!GetMessage(msg)) {
    App().terminated = true;
    return false;
  }
  Process(msg);
  return true;
}

void Dispatch(Message& msg) { Process(msg); }

void HandleException(std::exception_ptr error) { ReportException(error); }

void ProcessMessages() {
  Message msg;
  while (PeekMessage(msg, 0, 0, 0, Peek::Remove)) Process(msg);
}

int Run() {
  auto& app = App();
  while (!app.terminated && HandleMessage()) {
  }
  return app.exitCode;
}

void SetOnMessage(std::function<void(Message&, bool&)> hook) { App().onMessage = std::move(hook); }
void SetOnShortCut(std::function<void(const Message&, bool&)> hook) {
  App().onShortCut = std::move(hook);
}
void SetOnException(std::function<void(std::exception_ptr)> hook) {
  App().onException = std::move(hook);
}

// Test fixtures start every case from a clean application.
void ResetForTests() {
  auto& app = App();
  app = AppState{};
}

}  // namespace application

void detail::ReportHandlerError(std::exception_ptr error) { ReportException(error); }

}  // namespace platform
