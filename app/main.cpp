// Process entry: the start mode, then the windows and the message loop.
#include <cstdio>

#include "app/app_globals.h"
#include "app/skin.h"
#include "app/startup.h"
#include "platform/graphics.h"
#include "platform/platform.h"

namespace {

// Stands in for the launcher until the real windows exist: a main window with
// the launcher's class, title and picture, so other instances find it, that
// drags with the pointer and ends the process when it closes.
class PlaceholderMainForm : public platform::Form {
 public:
  std::shared_ptr<platform::gfx::Image> picture = app::LoadSkinImage("bg");

 protected:
  platform::LResult WndProc(uint32_t msg, platform::WParam w, platform::LParam l) override {
    switch (msg) {
      case wm::Paint:
        if (auto g = platform::gfx::Graphics::FromWindow(Handle())) {
          g->SetCompositingMode(platform::gfx::CompositingMode::SourceCopy);
          if (picture)
            g->DrawImage(picture.get(), 0, 0);
          else
            g->Clear(0xFF1B2A41);
        }
        return 0;
      case wm::LButtonDown:
        platform::PostMessage(Handle(), wm::SysCommand, syscmd::DragMove, 0);
        return 0;
      case wm::RButtonUp:
        Close();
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
  app::SharedSkin();  // the shared skin objects exist before any window

  PlaceholderMainForm mainForm;
  platform::CreateParams params;
  params.className = app::kMainWindowClass;
  params.title = app::kAppTitle;
  const TRect work = platform::GetWorkArea();
  const int32_t w = mainForm.picture ? mainForm.picture->Width() : 1113;
  const int32_t h = mainForm.picture ? mainForm.picture->Height() : 606;
  params.style = platform::style::Layered | platform::style::MinimizeBox;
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
