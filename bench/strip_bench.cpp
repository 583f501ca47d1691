// The tab strip's hot paths on the game window's title bar (container
// 1920 x 32, the strip's surface at (35, 0)): the pointer moving from one tab
// to the next (two RedrawTab, each shown on the window's backing store), one
// loading tick with ten tabs loading, and Rebuild with twenty tabs on a
// 1920-pixel surface.
#include <benchmark/benchmark.h>

#include "bench_platform.h"

#include <memory>
#include <string>

#include "app/skin.h"
#include "browser/stdBrowser.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/headless.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUIimage.h"

namespace {

// Pages are played by the headless stand-in; nothing listens on the port, so
// icon downloads fail at once.
const std::string kSite = "http://127.0.0.1:9";

struct GameTitleBar {
  std::unique_ptr<platform::Form> form;
  std::shared_ptr<TstdUIContainer> container;
  TstdUIGraphics* surface = nullptr;
  std::unique_ptr<TstdBrowser> strip;

  GameTitleBar(int32_t surfaceWidth, int tabs, const std::string& page) {
    EnsurePlatform();
    platform::headless::SetScreen(1920, 1080, 40);
    platform::fakeweb::FakePage p;
    p.url = page;
    p.title = "鸦影传说 - 双线一区";
    p.loadMs = 1000000000;  // stays busy: the animation never ends
    platform::fakeweb::SetPage(p);
    form = std::make_unique<platform::Form>();
    platform::CreateParams cp;
    cp.className = "TFFrmBrowser";
    cp.bounds = RectOfSize(0, 0, 1920, 1040);
    form->CreateForm(cp);
    container = TstdUIContainer::Create(form.get());
    container->SetBackColor(0xFFFFFFFF);
    container->Attach(form->Handle(), RectOfSize(0, 0, 1920, 32));
    TstdUIimage* img = nullptr;
    container->AddImage(img, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, 0, 1920, 32, false);
    img->SetDrawStyle(EnumGrid);
    img->SetGridRect(TRect{2, 2, 4, 30});
    container->AddGraphics(surface, "BrowserGraphics", 35, 0, surfaceWidth, 32, false);
    strip = std::make_unique<TstdBrowser>(*form);
    strip->AttachSurface(surface);
    strip->TabItemImage = app::LoadSkinImage("img_tab_item");
    strip->DefaultIconImage = app::LoadSkinImage("img_tab_icon_default");
    strip->CloseImage = app::LoadSkinImage("img_tab_close");
    strip->ProcessImage = app::LoadSkinImage("img_tab_process");
    strip->SetBrowserRect(2, 32, 1916, 986);
    strip->Rebuild();
    for (int i = 0; i < tabs; ++i) strip->AddTab(page, i == 0);
    form->Show();
    platform::headless::Advance(30);  // titles arrive, every page is loading
    for (int i = 0; i < tabs; ++i) strip->SetTabCaption(i, i % 2 ? "Corvane: English caption" : "鸦影传说 - 双线一区");
    container->Update();
    platform::headless::Flush();
  }
  ~GameTitleBar() {
    strip.reset();
    container.reset();
    form.reset();
    platform::fakeweb::ClearPages();
  }
};

void BM_PointerToNextTab(benchmark::State& state) {
  GameTitleBar bar(500, 2, kSite + "/hover");
  // Loaded and idle: only the pointer repaints.
  for (int i = 0; i < bar.strip->TabCount(); ++i) bar.strip->GetTab(i)->Loading = false;
  const int32_t y = 16;
  const int32_t x[2] = {35 + 120, 35 + 230 + 120};
  int k = 0;
  platform::headless::MouseMove(x[0], y);
  for (auto _ : state) {
    k ^= 1;
    platform::headless::MouseMove(x[k], y);
  }
  if (bar.strip->HotItem() != k) state.SkipWithError("the pointer did not reach the tab");
}
BENCHMARK(BM_PointerToNextTab)->Unit(benchmark::kMicrosecond);

void BM_LoadingTickTenTabs(benchmark::State& state) {
  GameTitleBar bar(1885, 10, kSite + "/busy");
  for (auto _ : state) bar.strip->LoadingTick();
  int loading = 0;
  for (int i = 0; i < bar.strip->TabCount(); ++i) loading += bar.strip->GetTab(i)->Loading;
  if (loading != 10) state.SkipWithError("not every tab was loading");
}
BENCHMARK(BM_LoadingTickTenTabs)->Unit(benchmark::kMicrosecond);

void BM_RebuildTwentyTabs(benchmark::State& state) {
  GameTitleBar bar(1920, 20, kSite + "/rebuild");
  for (auto _ : state) bar.strip->Rebuild();
}
BENCHMARK(BM_RebuildTwentyTabs)->Unit(benchmark::kMicrosecond);

}  // namespace
