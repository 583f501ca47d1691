// Speed of the drawing paths the windows repeat: decoding the launcher picture,
// nine-grid bars, the container's clear-and-copy of its buffer, the launcher's
// full draw, a tab caption. Targets on the reference machine: decoding "bg"
// under 20 ms, a 1920 x 32 nine-grid title bar under 0.5 ms, clearing and
// copying a 1920 x 100 buffer under 0.3 ms.
#include <benchmark/benchmark.h>

#include "app/skin.h"
#include "platform/graphics.h"
#include "ui/geometry.h"

namespace gfx = platform::gfx;

namespace {

std::shared_ptr<gfx::Graphics> HighQuality(std::shared_ptr<gfx::Bitmap> target) {
  auto g = gfx::Graphics::FromBitmap(std::move(target));
  g->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  g->SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
  return g;
}

void BM_DecodeLauncherPicture(benchmark::State& state) {
  for (auto _ : state) {
    auto bg = app::LoadSkinImage("bg");
    benchmark::DoNotOptimize(bg->GetPixel(500, 300));
  }
}
BENCHMARK(BM_DecodeLauncherPicture)->Unit(benchmark::kMillisecond);

void BM_NineGridTitleBar1920(benchmark::State& state) {
  auto bar = app::LoadSkinImage("img_frmback");
  auto g = HighQuality(gfx::Bitmap::Create(1920, 32));
  for (auto _ : state) ui::DrawNineGrid(g.get(), bar.get(), TRect{0, 0, 1920, 32}, TRect{2, 2, 4, 30});
}
BENCHMARK(BM_NineGridTitleBar1920)->Unit(benchmark::kMicrosecond);

void BM_NineGridDialog(benchmark::State& state) {
  auto back = app::LoadSkinImage("img_pub_frmback");
  auto g = HighQuality(gfx::Bitmap::Create(343, 126));
  for (auto _ : state) ui::DrawNineGrid(g.get(), back.get(), TRect{0, 0, 343, 126}, TRect{3, 31, 281, 45});
}
BENCHMARK(BM_NineGridDialog)->Unit(benchmark::kMicrosecond);

void BM_NineGridToolbarItemFrame(benchmark::State& state) {
  auto item = app::LoadSkinImage("img_tb_item");
  auto g = HighQuality(gfx::Bitmap::Create(110, 24));
  for (auto _ : state)
    ui::DrawNineGridFrame(g.get(), item.get(), TRect{0, 0, 104, 24}, TRect{9, 0, 18, 24}, TRect{3, 3, 5, 21});
}
BENCHMARK(BM_NineGridToolbarItemFrame)->Unit(benchmark::kMicrosecond);

// The container's repaint of a band: clear its buffer, then copy the buffer
// unscaled to the window's surface (here another bitmap).
void BM_ClearAndCopy1920x100(benchmark::State& state) {
  auto buffer = gfx::Bitmap::Create(1920, 100);
  auto bg = HighQuality(buffer);
  auto screen = HighQuality(gfx::Bitmap::Create(1920, 100));
  for (auto _ : state) {
    bg->Clear(0xFFFFFFFF);
    screen->DrawImage(buffer.get(), 0, 0);
  }
}
BENCHMARK(BM_ClearAndCopy1920x100)->Unit(benchmark::kMicrosecond);

void BM_DrawLauncherPicture(benchmark::State& state) {
  auto bgImage = app::LoadSkinImage("bg");
  auto g = HighQuality(gfx::Bitmap::Create(1113, 606));
  for (auto _ : state) {
    g->Clear(0);
    g->DrawImage(bgImage.get(), gfx::RectI{0, 0, 1113, 606}, gfx::RectI{0, 0, 1113, 606});
  }
}
BENCHMARK(BM_DrawLauncherPicture)->Unit(benchmark::kMicrosecond);

// Scaled: the tab strip's three backgrounds rebuilt at a new tab width.
void BM_StretchTabBackgrounds(benchmark::State& state) {
  auto tab = app::LoadSkinImage("img_tab_item");
  auto g = HighQuality(gfx::Bitmap::Create(690, 32));
  for (auto _ : state)
    for (int k = 0; k < 3; ++k)
      g->DrawImage(tab.get(), gfx::RectF{k * 230.0f + 8, 0, 214, 32}, gfx::RectF{k * 191.0f + 8, 0, 175, 32});
}
BENCHMARK(BM_StretchTabBackgrounds)->Unit(benchmark::kMicrosecond);

void BM_MeasureAndDrawTabCaption(benchmark::State& state) {
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(ui::GetIconTitleFont().FaceName), 12.0f);
  gfx::StringFormat format;
  gfx::SolidBrush brush(0xFF202020);
  auto g = HighQuality(gfx::Bitmap::Create(200, 32));
  g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAliasGridFit);
  for (auto _ : state) {
    gfx::RectF box = g->MeasureString("鸦影传说 - 双线一区", font.get(), gfx::RectF{0, 0, 170, 32}, format);
    g->DrawString("鸦影传说 - 双线一区", font.get(), gfx::RectF{26, 8, 170, box.Height}, format, brush);
  }
}
BENCHMARK(BM_MeasureAndDrawTabCaption)->Unit(benchmark::kMicrosecond);

}  // namespace
