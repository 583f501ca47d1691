// The toolkit's two hot paths on the game window's title bar: a full Update
// of the 1920 x 100 container (after every resize) and one button's hover
// repaint (RectUpdate of its 39 x 22 bounds, including the copy to the
// window's backing store; one per fade step).
#include <benchmark/benchmark.h>

#include "bench_platform.h"

#include <memory>

#include "app/skin.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "ui/geometry.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace {

namespace gfx = platform::gfx;

// The game window's title-bar elements in their order, on a 1920-pixel-wide
// window: background nine-grid, line, the three caption buttons, the icon,
// the tab strip's surface and the toolbar's surface, both painted.
struct TitleBar {
  std::unique_ptr<platform::Form> form;
  std::shared_ptr<TstdUIContainer> container;
  TstdUIbutton* close = nullptr;

  TitleBar() {
    EnsurePlatform();
    platform::headless::SetScreen(1920, 1080, 40);
    form = std::make_unique<platform::Form>();
    platform::CreateParams p;
    p.className = "TFFrmBrowser";
    p.bounds = RectOfSize(0, 0, 1920, 1040);
    form->CreateForm(p);
    container = TstdUIContainer::Create(form.get());
    container->SetBackColor(0xFFFFFFFF);
    container->Attach(form->Handle(), RectOfSize(0, 0, 1920, 100));

    TstdUIimage* img = nullptr;
    TstdUIbutton* btn = nullptr;
    TstdUIGraphics* surface = nullptr;
    container->AddImage(img, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, 0, 1920, 32, false);
    img->SetDrawStyle(EnumGrid);
    img->SetGridRect(TRect{2, 2, 4, 30});
    container->AddImage(img, app::LoadSkinImage("img_Frmline"), "img_Frmline", 0, 28, 1920, 1, false);
    container->AddButton(close, app::LoadSkinImage("Btn_FrmClose"), "Btn_FrmClose", 1920 - 39, 0, -1, -1, false);
    container->AddButton(btn, app::LoadSkinImage("Btn_Frmrestore"), "Btn_Frmrestore", 1920 - 66, 0, -1, -1, false);
    container->AddButton(btn, app::LoadSkinImage("Btn_Frmmin"), "Btn_Frmmin", 1920 - 93, 0, -1, -1, false);
    container->AddImage(img, app::LoadSkinImage("img_icon"), "img_icon", 5, 4, 24, 24, false);

    container->AddGraphics(surface, "BrowserGraphics", 35, 0, 500, 32, false);
    auto tab = app::LoadSkinImage("img_tab_item");
    for (int i = 0; i < 3; ++i)
      ui::DrawNineGridFrame(surface->GetGraphics().get(), tab.get(), RectOfSize(4 + i * 168, 2, 164, 28),
                            TRect{i == 0 ? 382 : 0, 0, i == 0 ? 573 : 191, 32}, TRect{8, 4, 183, 28});
    container->AddGraphics(surface, "GraphicsToolBar1", 1500, 2, 300, 24, false);
    auto item = app::LoadSkinImage("img_tb_item");
    for (int i = 0; i < 10; ++i)
      ui::DrawNineGridFrame(surface->GetGraphics().get(), item.get(), RectOfSize(i * 30, 0, 28, 24),
                            TRect{0, 0, 12, 24}, TRect{3, 3, 5, 21});
    form->Show();
    container->Update();
    platform::headless::Flush();
  }
};

void BM_TitleBarFullUpdate(benchmark::State& state) {
  TitleBar bar;
  for (auto _ : state) bar.container->Update();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TitleBarFullUpdate)->Unit(benchmark::kMicrosecond);

// One fade step of the close button: both frames drawn with their alphas
// (the costliest repaint a hover causes), or the plain frame at rest.
void BM_ButtonHoverRepaint(benchmark::State& state) {
  TitleBar bar;
  TstdUIbuttonParams params = bar.close->GetParams();
  params.State = state.range(0) ? 1 : 0;
  params.EnterStep = 3;
  bar.close->SetParams(params);
  const TRect bounds = bar.close->GetBoundsRect();
  for (auto _ : state) bar.container->RectUpdate(bounds);
  state.SetLabel(state.range(0) ? "mid-fade" : "at rest");
}
BENCHMARK(BM_ButtonHoverRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
