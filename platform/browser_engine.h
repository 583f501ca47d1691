#pragma once
// The seam between the browser control (platform/browser.cpp: its window,
// bounds, options and identity) and the engine that shows pages in it
// (WebKit on GTK, the scripted stand-in on headless). Internal to platform/
// and its tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser.h"

namespace platform::detail {

class BrowserEngine {
 public:
  virtual ~BrowserEngine() = default;

  // The control's window was created (or replaced after a parent change):
  // put the page into it. `Detach` takes the page out before the window goes.
  virtual void Attach(Hwnd host) = 0;
  virtual void Detach() = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  // Below the other child windows of the parent.
  virtual void SendToBack() {}

  virtual void Navigate(const std::string& url) = 0;
  virtual void Stop() = 0;
  virtual void Reload() = 0;
  // The page and its view go (its process too unless shared); nothing shows
  // and no event comes until the next navigation.
  virtual void DropPage() = 0;
  // Shows the client's notice in place of a page whose process ended.
  virtual void ShowNotice(const std::string& heading, const std::string& text) {}
  virtual void ShowFailureNotice(const std::string& text) {}
  virtual int32_t ReadyState() const = 0;
  virtual bool Busy() const = 0;
  virtual std::string Url() const = 0;
  virtual std::string Title() const = 0;
  // The control's options (or its back colour) changed.
  virtual void OptionsChanged() = 0;
  // Sessions (Browser::UseOwnSession, ExportSession). An export is answered
  // once, later, from the message loop (never inside the call); an engine
  // that is destroyed or detached first may drop it (the control asks again
  // once it has a window or engine again).
  virtual void UseOwnSession(const BrowserSession& from) = 0;
  virtual void ExportSession(std::function<void(BrowserSession)> done) = 0;
  // Browser::AfterPaint. An engine that draws at once answers at once.
  virtual void AfterPaint(std::function<void()> done) { done(); }
  // A message for the control's window the engine may want (timers of the
  // stand-in); true when it handled it.
  virtual bool HostMessage(uint32_t msg, WParam w, LParam l) { return false; }

  // ---- Test access: run a script in the page (no-op for the stand-in), end
  // the page's process, and whether the page is playing sound.
  virtual void RunScriptForTests(const std::string& script) {}
  virtual void KillProcessForTests() = 0;
  virtual bool PlayingAudioForTests() const { return false; }
};

// The engine of the running backend for a new control.
std::unique_ptr<BrowserEngine> CreateBrowserEngine(Browser& control);
// Each backend folder provides its own.
std::unique_ptr<BrowserEngine> CreateWebKitEngine(Browser& control);
std::unique_ptr<BrowserEngine> CreateFakeEngine(Browser& control);

}  // namespace platform::detail
