// stripdemo: the game window's tab strip on title-bar bands, on the headless
// backend; writes the screen to PNG and a copy enlarged twice.
//
//   stripdemo [out.png]        (default: stripdemo.png; and out_x2.png)
//
// Bands, top to bottom: 1, 2, 3 and 8 tabs on a 500-pixel strip, then the
// same on a 1280-pixel strip (Chinese and English captions, odd tabs with a
// site icon decoded from an ICO file, even ones with the default icon, the
// first tab active), and a last band of three tabs showing the states: the
// first active, the second hot with its close button lit (the pointer rests
// on it), the third loading.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/skin.h"
#include "browser/stdBrowser.h"
#include "platform/headless/fake_browser.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tools/demo_frame.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIimage.h"

namespace gfx = platform::gfx;

namespace {

constexpr int32_t kFormX = 20, kFormY = 20, kWidth = 1330, kLabel = 16, kBand = 32, kGap = 8;
constexpr int32_t kStripLeft = 35;
// Nothing listens there: pages are played by the headless stand-in and icon
// downloads fail at once.
const std::string kSite = "http://127.0.0.1:9";

const char* kCaptions[] = {"鸦影传说 - 双线一区", "Corvane: English caption", "玩家一", "Server 2 (电信)",
                           "新建标签", "A long caption that does not fit in a narrow tab", "三区", "Eight"};

// A site icon the way a site serves it: an ICO file with a 16 x 16 image.
std::shared_ptr<gfx::Image> SiteIcon() {
  auto png = gfx::Bitmap::Create(16, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool ring = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56;
      const bool hole = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 16;
      png->SetPixel(x, y, ring && !hole ? 0xFFE0701C : ring ? 0xFFFFFFFF : 0);
    }
  std::vector<uint8_t> data = png->EncodePng();
  std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  for (uint32_t v : {uint32_t(data.size()), 22u})
    for (int k = 0; k < 4; ++k) ico.push_back(uint8_t(v >> (8 * k)));
  ico.insert(ico.end(), data.begin(), data.end());
  return gfx::Image::DecodeOutside(ico);
}

struct Band {
  TstdUIGraphics* surface = nullptr;
  std::unique_ptr<TstdBrowser> strip;
};

std::unique_ptr<TstdBrowser> GameStrip(platform::Form& form, TstdUIGraphics* surface) {
  auto strip = std::make_unique<TstdBrowser>(form);
  strip->AttachSurface(surface);
  strip->TabItemImage = app::LoadSkinImage("img_tab_item");
  strip->DefaultIconImage = app::LoadSkinImage("img_tab_icon_default");
  strip->CloseImage = app::LoadSkinImage("img_tab_close");
  strip->ProcessImage = app::LoadSkinImage("img_tab_process");
  strip->SetBrowserRect(2, 600, 400, 10);
  // As the game window does: page titles become captions.
  TstdBrowser* s = strip.get();
  strip->OnTitleChange = [s](int32_t i, TStdEmBrowser*, const std::string& text) { s->SetTabCaption(i, text); };
  strip->Rebuild();
  return strip;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = demo::OutputPath(argc, argv, "stripdemo.png");

  const int32_t bands = 9;
  const int32_t height = bands * (kLabel + kBand + kGap);
  if (!demo::StartHeadless("stripdemo", kWidth + 2 * kFormX, height + 2 * kFormY)) return 1;

  platform::Form form;
  platform::CreateParams p;
  p.className = "TFFrmBrowser";
  p.title = "stripdemo";
  p.bounds = RectOfSize(kFormX, kFormY, kWidth, height);
  form.CreateForm(p);
  auto container = TstdUIContainer::Create(&form);
  container->SetBackColor(0xFFFFFFFF);
  container->Attach(form.Handle(), RectOfSize(0, 0, kWidth, height));

  for (int i = 0; i < 8; ++i) {
    platform::fakeweb::FakePage page;
    page.url = kSite + "/tab" + std::to_string(i);
    page.title = kCaptions[i];
    platform::fakeweb::SetPage(page);
  }
  platform::fakeweb::FakePage busy;
  busy.url = kSite + "/busy";
  busy.title = "加载中 loading";
  busy.commitMs = 5;
  busy.loadMs = 1000000;
  platform::fakeweb::SetPage(busy);

  const auto siteIcon = SiteIcon();
  const int tabCounts[] = {1, 2, 3, 8};
  std::vector<Band> all;
  for (int b = 0; b < bands; ++b) {
    const int32_t top = b * (kLabel + kBand + kGap);
    const bool states = b == 8;
    const int32_t width = states ? 1280 : b < 4 ? 500 : 1280;
    const int tabs = states ? 3 : tabCounts[b % 4];
    std::string caption = states ? "1280 px, 3 tabs: active, hot with its close button lit, loading"
                                 : std::to_string(width) + " px, " + std::to_string(tabs) + (tabs == 1 ? " tab" : " tabs");
    TstdUIlabel* label = nullptr;
    container->AddLabel(label, "lbl", caption, kStripLeft, top, -1, -1, false);
    label->SetFontColor(0xFF505050);
    TstdUIimage* back = nullptr;
    container->AddImage(back, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, top + kLabel,
                        kStripLeft + width + 10, kBand, false);
    back->SetDrawStyle(EnumGrid);
    back->SetGridRect(TRect{2, 2, 4, 30});
    Band band;
    container->AddGraphics(band.surface, "BrowserGraphics", kStripLeft, top + kLabel, width, kBand, false);
    band.strip = GameStrip(form, band.surface);
    for (int t = 0; t < tabs; ++t)
      band.strip->AddTab(states && t == 2 ? busy.url : kSite + "/tab" + std::to_string(t), t == 0);
    all.push_back(std::move(band));
  }

  form.Show();
  container->Update();
  // Titles arrive and the animations of loaded pages end.
  platform::headless::Advance(2000);
  for (Band& band : all) {
    for (int32_t t = 1; t < band.strip->TabCount(); t += 2) band.strip->GetTab(t)->Icon = siteIcon;
    band.strip->RebuildAndShow();
  }
  // The pointer rests on the second tab's close button of the states band.
  TstdBrowser& states = *all.back().strip;
  const TabBox close = states.GetTab(1)->CloseRect;
  const int32_t statesTop = 8 * (kLabel + kBand + kGap) + kLabel;
  platform::headless::MouseMove(kFormX + kStripLeft + close.Left + 20, kFormY + statesTop + 10);
  platform::headless::MouseMove(kFormX + kStripLeft + close.Left + 8, kFormY + statesTop + close.Top + 8);
  platform::headless::Advance(20);
  platform::headless::Flush();

  std::printf("500 px, 3 tabs:");
  for (int32_t t = 0; t < all[2].strip->TabCount(); ++t) {
    const TabBox r = all[2].strip->GetTab(t)->TabRect;
    std::printf(" (%d,%d,%d,%d)", r.Left, r.Top, r.Width, r.Height);
  }
  std::printf("\nstates: hot %d, close state %d, loading %d frame %d\n", states.HotItem(), states.GetTab(1)->CloseState,
              int(states.GetTab(2)->Loading), states.GetTab(2)->AnimationFrame);

  const auto written = demo::WriteScreen(out, 2);
  all.clear();
  container.reset();
  platform::Shutdown();
  return demo::Finish("stripdemo", written, out);
}
