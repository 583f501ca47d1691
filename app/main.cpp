// Process entry: the start mode, then the windows and the message loop.
#include <cstdio>

#include "app/app_globals.h"
#include "app/startup.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

// Stands in for the launcher until the real windows exist: a main window with
// the launcher's class and title, so other instances find it, that ends the
// process when it closes.
class PlaceholderMainForm : public platform::Form {
 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override {
    if (msg == wm::Paint) {
      using namespace platform::gfx;
      auto g = Graphics::FromWindow(Handle());
      if (g) {
        g->Clear(0xFF1B2A41);
        auto font = Font::Create(FontFamily::FromName("Noto Sans CJK SC"), 28);
        g->DrawString(app::kAppTitle, font.get(), RectF{40, 40, 600, 60}, StringFormat(),
                      SolidBrush(0xFFF2D16B));
      }
      return 0;
    }
    return Form::WndProc(msg, w, l);
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  platform::InitOptions options;
  options.handleTerminationSignals = true;
  if (!platform::Initialize(options)) {
    std::fprintf(stderr, "corvane: the display cannot be used (CORVANE_PLATFORM=%s)\n",
                 platform::ChooseBackend("") == platform::BackendKind::Gtk ? "gtk" : "headless");
    return 1;
  }
  app::InitAppGlobals(platform::ExecutablePath());
  if (app::RunStartMode(app::StartModeOf(platform::CommandLine()))) {
    platform::Shutdown();
    return 0;
  }
  platform::application::SetTitle(app::kAppTitle);

  PlaceholderMainForm mainForm;
  platform::CreateParams params;
  params.className = app::kMainWindowClass;
  params.title = app::kAppTitle;
  const TRect work = platform::GetWorkArea();
  const int32_t w = 1113, h = 606;
  params.bounds = RectOfSize(work.Left + (work.Width() - w) / 2, work.Top + (work.Height() - h) / 2, w, h);
  if (!mainForm.CreateForm(params)) {
    std::fprintf(stderr, "corvane: cannot create the main window\n");
    platform::Shutdown();
    return 1;
  }
  mainForm.Show();
  const int code = platform::application::Run();
  platform::Shutdown();
  return code;
}
