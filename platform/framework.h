#pragma once
// The thin window framework: forms with create/close/close-query handlers,
// timers owned by forms, and the application with its message loop and its
// message, shortcut and error hooks.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/window.h"

namespace platform {

namespace gfx {
class Image;
}

class FormTimer;

enum class CloseAction { None, Hide, Free, Minimize };

class Form {
 public:
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Creates the (hidden) window with this form's procedure, then runs
  // OnCreate. Until the program names its main form (application::
  // SetMainForm), the first form created is taken as the main form.
  bool CreateForm(CreateParams params);
  Hwnd Handle() const { return handle_; }

  void Show();
  void Hide();
  bool Visible() const;
  // OnCloseQuery, then OnClose with the action to take: Hide (the default)
  // hides the form, Minimize minimises it, Free hides it and destroys its
  // window once the current message has been handled (the object stays with
  // its owner; Handle() is 0 from then on), None keeps it. Closing the main
  // form ends the application's message loop whatever the action.
  void Close();

  std::function<void()> OnCreate;
  std::function<void(CloseAction&)> OnClose;
  std::function<void(bool& canClose)> OnCloseQuery;

 protected:
  // The form's own window procedure; the default handles wm::Close (Close())
  // and the form's timers and hands everything else to DefWindowProc.
  virtual LResult WndProc(uint32_t msg, WParam w, LParam l);

 private:
  friend class FormTimer;
  Hwnd handle_ = 0;
  uint64_t nextTimerId_ = 1;
  std::map<uint64_t, FormTimer*> timers_;
};

// A timer component of a form: OnTimer every Interval ms while Enabled.
// Runs only while enabled (the window timer exists only then).
class FormTimer {
 public:
  explicit FormTimer(Form& owner, uint32_t intervalMs = 1000, bool enabled = false);
  ~FormTimer();
  FormTimer(const FormTimer&) = delete;
  FormTimer& operator=(const FormTimer&) = delete;

  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  std::function<void()> OnTimer;

 private:
  friend class Form;
  void Apply();
  void Fire();
  Form& owner_;
  uint64_t id_;
  uint32_t interval_;
  bool enabled_;
};

namespace application {

void SetTitle(const std::string& title);
std::string Title();
// The application's icon, one image per size; top-level windows carry it (on
// the desktop as the window manager's icon, which taskbars show).
void SetIcon(std::vector<std::shared_ptr<gfx::Image>> sizes);
const std::vector<std::shared_ptr<gfx::Image>>& Icon();
// The main form: closing it ends the message loop, whatever other forms
// exist. Naming it (null: none) also stops the first-created rule, so only
// the named form ends the program.
class Form* MainForm();
void SetMainForm(class Form* form);

// Runs the message loop until the main form closes or Terminate is called.
// Returns the exit code.
int Run();
void Terminate(int exitCode = 0);
bool Terminated();
// Handles every message waiting now, then returns.
void ProcessMessages();
// Retrieves and handles one message as the loop does (hooks included).
// False once the loop has been told to quit.
bool HandleMessage();
// Handles one message already retrieved, as the loop does (hooks, dispatch,
// errors to the error hook); for modal loops that look at messages first.
void Dispatch(Message& msg);
// Hands an error that escaped a handler to the error hook (as the loop does);
// for code that runs handlers outside the loop.
void HandleException(std::exception_ptr error);

// Hooks. OnMessage sees every message before it is dispatched and may mark it
// handled. OnShortCut sees key-down messages first. OnException gets errors
// that escape a handler; without a hook, the error's text is shown in a box.
void SetOnMessage(std::function<void(Message&, bool& handled)> hook);
void SetOnShortCut(std::function<void(const Message&, bool& handled)> hook);
void SetOnException(std::function<void(std::exception_ptr)> hook);

// Forgets the title, main form, hooks and termination (test fixtures).
void ResetForTests();

}  // namespace application

}  // namespace platform
