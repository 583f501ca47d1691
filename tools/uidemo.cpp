// uidemo: builds a skinned face with every kind of toolkit element on the
// headless backend and renders the screen to PNG.
//
//   uidemo [out.png]        (default: uidemo.png)
//
// The face: a title bar (nine-grid image, stretched icon, label, the three
// caption buttons: minimise caught mid-fade, maximise pressed, close hovered
// with its tooltip up), the line under it, a graphics surface on which its
// owner paints two tabs and three toolbar items, a dialog panel (nine-grid)
// with a title, a wrapped label and two captioned buttons (one disabled), the
// launcher picture unscaled and cut off, and a tiled strip cut at its edges.
#include <cstdio>
#include <string>

#include "app/skin.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tools/demo_frame.h"
#include "ui/geometry.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIbutton.h"
#include "ui/stdUIimage.h"

namespace gfx = platform::gfx;

namespace {

constexpr int32_t kFormX = 40, kFormY = 40, kWidth = 560, kHeight = 300;

// The surface's owner: two tabs and three toolbar items, painted whenever the
// surface is rebuilt.
void PaintTabsAndToolbar(TstdUIGraphics& surface) {
  gfx::Graphics* g = surface.GetGraphics().get();
  auto tab = app::LoadSkinImage("img_tab_item");
  auto item = app::LoadSkinImage("img_tb_item");
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(ui::GetIconTitleFont().FaceName), 12.0f);
  const gfx::StringFormat format;
  const gfx::SolidBrush text(0xFF1B2A4A);
  // Tab frames are thirds of the strip: normal, hover, active.
  const TRect grid{8, 4, 183, 28};
  const char* captions[] = {"鸦影传说 - 双线一区", "鸦影传说 - 电信二区"};
  for (int i = 0; i < 2; ++i) {
    const int frame = i == 0 ? 2 : 0;
    const TRect dest = RectOfSize(4 + i * 168, 2, 164, 28);
    ui::DrawNineGridFrame(g, tab.get(), dest, TRect{frame * 191, 0, frame * 191 + 191, 32}, grid);
    g->DrawString(captions[i], font.get(), gfx::RectF{float(dest.Left + 12), 9.0f, 150, 18}, format, text);
  }
  const char* icons[] = {"tb_addaccount", "tb_fullscreen", "tb_voiceopen"};
  for (int i = 0; i < 3; ++i) {
    const TRect dest = RectOfSize(surface.GetWidth() - 3 * 28 - 4 + i * 28, 3, 26, 24);
    ui::DrawNineGridFrame(g, item.get(), dest, TRect{i == 1 ? 12 : 0, 0, i == 1 ? 24 : 12, 24},
                          TRect{3, 3, 5, 21});
    auto icon = app::LoadSkinImage(icons[i]);
    g->DrawImage(icon.get(), dest.Left + 5, dest.Top + 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = demo::OutputPath(argc, argv, "uidemo.png");
  if (!demo::StartHeadless("uidemo", kWidth + 2 * kFormX, kHeight + 2 * kFormY + 40)) return 1;

  platform::Form form;
  platform::CreateParams p;
  p.className = "TFFrmDemo";
  p.title = "uidemo";
  p.bounds = RectOfSize(kFormX, kFormY, kWidth, kHeight);
  form.CreateForm(p);
  auto container = TstdUIContainer::Create(&form);
  container->SetBackColor(0xFFF4F1EA);
  container->Attach(form.Handle(), RectOfSize(0, 0, kWidth, kHeight));

  TstdUIimage* img = nullptr;
  TstdUIbutton* btn = nullptr;
  TstdUIlabel* lbl = nullptr;
  TstdUIGraphics* surface = nullptr;

  // Title bar.
  container->AddImage(img, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, 0, kWidth, 32, false);
  img->SetDrawStyle(EnumGrid);
  img->SetGridRect(TRect{2, 2, 4, 30});
  container->AddImage(img, app::LoadSkinImage("img_icon"), "img_icon", 6, 4, 24, 24, false);
  container->AddLabel(lbl, "lbl_title", "Corvane微端 · 界面元素演示", 36, 8, -1, -1, false);
  lbl->SetFontColor(0xFF1B2A4A);
  container->AddButton(btn, app::LoadSkinImage("btn_frmmin"), "Btn_Frmmin", kWidth - 93, 0, -1, -1, false);
  TstdUIbuttonParams fading = btn->GetParams();
  fading.LeaveStep = 2;  // fading out: 3/5 hover over 2/5 normal
  btn->SetParams(fading);
  container->AddButton(btn, app::LoadSkinImage("btn_frmmax"), "Btn_Frmmax", kWidth - 66, 0, -1, -1, false);
  TstdUIbuttonParams pressed = btn->GetParams();
  pressed.State = 2;
  btn->SetParams(pressed);
  container->AddButton(btn, app::LoadSkinImage("btn_frmclose"), "Btn_FrmClose", kWidth - 39, 0, -1, -1, false);
  btn->SetTipText("关闭窗口");
  container->AddImage(img, app::LoadSkinImage("img_frmline"), "img_frmline", 0, 32, kWidth, 1, false);

  // A surface painted by its owner.
  container->AddGraphics(surface, "tabs", 0, 33, kWidth, 32, false);
  surface->OnResetGraphics = [](TstdUIBase* s) { PaintTabsAndToolbar(*static_cast<TstdUIGraphics*>(s)); };
  PaintTabsAndToolbar(*surface);

  // A dialog panel with labels and captioned buttons.
  container->AddImage(img, app::LoadSkinImage("img_pub_frmback"), "img_panel", 20, 80, 300, 150, false);
  img->SetDrawStyle(EnumGrid);
  img->SetGridRect(TRect{3, 31, 281, 45});
  container->AddLabel(lbl, "lbl_panel", "正在清除缓存", 30, 87, -1, -1, false);
  lbl->SetFontColor(0xFFFFFFFF);
  container->AddLabel(lbl, "lbl_wrap", "", 30, 120, -1, -1, false);
  lbl->SetMaxWidth(270);
  lbl->SetCaption("Labels measure their text and wrap it inside MaxWidth; 这段文字在 270 像素宽的框里自动换行。");
  container->AddButton(btn, app::LoadSkinImage("btn_pub_ok"), "btn_ok", 90, 195, -1, -1, false);
  btn->SetCaption("确定");
  container->AddButton(btn, app::LoadSkinImage("btn_pub_normal"), "btn_cancel", 180, 195, -1, -1, false);
  btn->SetCaption("取消");
  btn->SetEnabled(false);

  // The launcher picture unscaled and cut off, and a strip of tiles cut at
  // the element's right and bottom edges.
  container->AddImage(img, app::LoadSkinImage("bg"), "img_art", 340, 80, 200, 150, false);
  img->SetDrawStyle(Enumartwork);
  container->AddImage(img, app::LoadSkinImage("img_tab_icon_default"), "img_tiles", 20, 245, 520, 20, false);
  img->SetDrawStyle(EnumTilesMap);
  container->AddLabel(lbl, "lbl_caption", "EnumTilesMap: 16 × 16 tiles in 520 × 20, the last column and row cut",
                      20, 272, -1, -1, false);
  lbl->SetFontColor(0xFF505050);

  form.Show();
  container->Update();
  platform::headless::Flush();

  // Rest the pointer on the close button until its tooltip shows.
  platform::headless::MouseMove(kFormX + kWidth - 20, kFormY + 10);
  platform::headless::Advance(600);

  const auto written = demo::WriteScreen(out);
  container.reset();
  platform::Shutdown();
  return demo::Finish("uidemo", written, out);
}
