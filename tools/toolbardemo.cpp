// toolbardemo: the game window's toolbar (five items, surface 24 pixels high,
// sized to its content) on title-bar bands, in the states it can show, on the
// headless backend; writes the screen to PNG and a copy enlarged three times.
//
//   toolbardemo [out.png]        (default: toolbardemo.png; and out_x3.png)
//
// Bands, top to bottom: all items normal; the pointer resting on
// "tb_fullscreen" with its hint up; "tb_addaccount" pressed and "tb_tool"
// held down as while its menu is open; a surface too narrow for the last
// three items, with the rebar button hovered and its menu (second entry
// selected) pictured under it.
#include <cstdio>
#include <memory>
#include <string>

#include "app/skin.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tools/demo_frame.h"
#include "ui/stdUIContainer.h"
#include "ui/stdUIGraphics.h"
#include "ui/stdUILabel.h"
#include "ui/stdUIToolbar.h"
#include "ui/stdUIimage.h"

namespace {

constexpr int32_t kFormX = 20, kFormY = 20, kWidth = 380, kBand = 32, kGap = 12;
constexpr int32_t kBarLeft = 150;

// The game window's setup of its toolbar, on a surface 800 x 24 that then
// takes the toolbar's content width.
std::unique_ptr<TstdUIToolbar> GameToolbar(platform::Form& form, TstdUIGraphics* surface, int32_t width = 0) {
  auto bar = std::make_unique<TstdUIToolbar>(form);
  bar->AttachSurface(surface);
  bar->SetItemImage(app::LoadSkinImage("img_tb_item"));
  bar->SetDropDownImage(app::LoadSkinImage("img_tb_dropdown"));
  bar->SetArrowImage(app::LoadSkinImage("img_tb_arrow"));
  bar->SetItemGridRect(app::SharedSkin().ToolbarGridRect);
  bar->SetItemSpacing(0);
  bar->AddItem("登陆其他账号", 7, app::LoadSkinImage("tb_addaccount"), "tb_addaccount", "登陆其他账号");
  bar->AddItem("", 3, app::LoadSkinImage("tb_fullscreen"), "tb_fullscreen", "全屏切换");
  bar->AddItem("", 3, app::LoadSkinImage("tb_voiceopen"), "tb_voice", "游戏静音");
  bar->AddItem("", 3, app::LoadSkinImage("tb_minimize"), "tb_minimize", "隐藏至托盘图标");
  bar->AddItem("", 11, app::LoadSkinImage("tb_tool"), "tb_tool", "常用工具");
  bar->Rebuild();
  const int32_t w = width > 0 ? width : bar->ContentWidth();
  surface->SetWidth(w);
  bar->Rebuild();
  return bar;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = demo::OutputPath(argc, argv, "toolbardemo.png");

  const int32_t height = 4 * (kBand + kGap) + 70;
  if (!demo::StartHeadless("toolbardemo", kWidth + 2 * kFormX, height + 2 * kFormY)) return 1;

  platform::Form form;
  platform::CreateParams p;
  p.className = "TFFrmDemo";
  p.title = "toolbardemo";
  p.bounds = RectOfSize(kFormX, kFormY, kWidth, height);
  form.CreateForm(p);
  auto container = TstdUIContainer::Create(&form);
  container->SetBackColor(0xFFFFFFFF);
  container->Attach(form.Handle(), RectOfSize(0, 0, kWidth, height));

  const char* captions[] = {"normal", "hover + hint", "pressed / held down", "narrow: rebar + menu"};
  TstdUIGraphics* surfaces[4] = {};
  for (int i = 0; i < 4; ++i) {
    const int32_t top = i * (kBand + kGap);
    TstdUIimage* band = nullptr;
    container->AddImage(band, app::LoadSkinImage("img_Frmback"), "img_Frmback", 0, top, kWidth, kBand, false);
    band->SetDrawStyle(EnumGrid);
    band->SetGridRect(TRect{2, 2, 4, 30});
    TstdUIlabel* label = nullptr;
    container->AddLabel(label, "lbl", captions[i], 8, top + 8, -1, -1, false);
    label->SetFontColor(0xFF505050);
    container->AddGraphics(surfaces[i], "GraphicsToolBar1", kBarLeft, top + 2, 800, 24, false);
  }

  auto normal = GameToolbar(form, surfaces[0]);
  auto hovered = GameToolbar(form, surfaces[1]);
  auto pressed = GameToolbar(form, surfaces[2]);
  pressed->SetItemState(0, 2);
  pressed->SetItemDown(4, 1);
  pressed->RedrawItem(4);
  // Room for the first two items and the rebar button, not for the third.
  const int32_t narrow = normal->GetItem(2).ItemRect.X + 20;
  auto rebar = GameToolbar(form, surfaces[3], narrow);
  rebar->SetItemState(TstdUIToolbar::kRebar, 1);

  platform::headless::QueueMenuChoice(1);
  rebar->ShowRebarMenu();
  auto menus = platform::headless::Menus();
  if (!menus.empty()) {
    const TRect button = rebar->GetRebarScreenRect();
    TstdUIimage* pic = nullptr;
    container->AddImage(pic, menus.back().picture, "menu", button.Left - kFormX, button.Bottom - kFormY,
                        menus.back().picture->Width(), menus.back().picture->Height(), false);
    std::printf("rebar menu entries: %zu, first hidden item %d\n", menus.back().entries.size(),
                rebar->FirstHiddenIndex());
  }

  form.Show();
  container->Update();
  platform::headless::Flush();

  // Rest the pointer on "tb_fullscreen" of the second band until its hint shows.
  const TstdToolBarItem full = hovered->GetItem(1);
  platform::headless::MouseMove(kFormX + kBarLeft + full.ItemRect.X + 11, kFormY + (kBand + kGap) + 2 + 12);
  platform::headless::Advance(600);

  std::printf("content width %d: items at", normal->ContentWidth());
  for (int32_t i = 0; i < normal->ItemCount(); ++i) {
    const auto r = normal->GetItem(i).ItemRect;
    std::printf(" (%d,%d,%d,%d)", r.X, r.Y, r.Width, r.Height);
  }
  std::printf("\n");

  const auto written = demo::WriteScreen(out, 3);
  normal.reset();
  hovered.reset();
  pressed.reset();
  rebar.reset();
  container.reset();
  platform::Shutdown();
  return demo::Finish("toolbardemo", written, out);
}
