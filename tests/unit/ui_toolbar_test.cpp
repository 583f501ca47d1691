// The toolbar on a graphics surface with the real skin images: layout
// arithmetic, hit test, the four event zones and their click rules, hints,
// painting of item states and the rebar menu.
#include "ui_fixture.h"

#include "app/skin.h"
#include "platform/messages.h"
#include "ui/geometry.h"
#include "ui/stdUIToolbar.h"

using namespace uitest;
using platform::headless::Advance;
using RectI = platform::gfx::RectI;
namespace hl = platform::headless;

namespace {

// Where the toolbar's surface sits in the container.
constexpr int32_t kSurfX = 30, kSurfY = 10;

// Source-over of two plain (not premultiplied) colours.
gfx::Argb Blend(gfx::Argb top, gfx::Argb bottom) {
  // Alphas as fractions of 255.
  const float ta = float(top >> 24) / 255, ba = float(bottom >> 24) / 255;
  // Source-over alpha: the top alpha plus what the bottom shows through it.
  const float oa = ta + ba * (1 - ta);
  // Both colours transparent gives 0, which also avoids dividing by zero below.
  if (oa <= 0) return 0;
  auto ch = [&](int shift) {
    const float t = float((top >> shift) & 0xFF), b = float((bottom >> shift) & 0xFF);
    // Each channel is weighted by its alpha contribution and divided by the result alpha, giving
    // an unpremultiplied value. For example, red at alpha 0.5 over opaque white gives oa 1 and
    // green (0 * 0.5 + 255 * 0.5) = 127.5, which lround makes 128.
    return uint32_t(std::lround((t * ta + b * ba * (1 - ta)) / oa)) << shift;
  };
  return (uint32_t(std::lround(oa * 255)) << 24) | ch(16) | ch(8) | ch(0);
}

// Equal up to the rounding of premultiplied storage: colours of nearly
// transparent pixels carry little precision.
bool SamePixel(gfx::Argb a, gfx::Argb b) {
  // Alphas must agree within 2.
  if (std::abs(int(a >> 24) - int(b >> 24)) > 2) return false;
  // Below alpha 0x40 the colours are not compared at all.
  if ((a >> 24) < 0x40) return true;
  // Otherwise both are compared as opaque colours with a tolerance of 3.
  return Near(a | 0xFF000000u, b | 0xFF000000u, 3);
}

// Formats a rectangle as "x,y,w,h" so failed layout checks print readable values.
std::string S(const RectI& r) {
  return std::to_string(r.X) + "," + std::to_string(r.Y) + "," + std::to_string(r.Width) + "," +
         std::to_string(r.Height);
}

class ToolbarTest : public UiTest {
 protected:
  // The surface is 60x24 at kSurfX,kSurfY. The three skin strips, the attached surface and the
  // grid rectangle are all set before any test adds items.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(container->AddGraphics(surface, "GraphicsToolBar1", kSurfX, kSurfY, 60, 24, false));
    itemImage = app::LoadSkinImage("img_tb_item");
    dropImage = app::LoadSkinImage("img_tb_dropdown");
    arrowImage = app::LoadSkinImage("img_tb_arrow");
    ASSERT_TRUE(itemImage && dropImage && arrowImage);
    bar = std::make_unique<TstdUIToolbar>(*form);
    bar->AttachSurface(surface);
    bar->SetItemImage(itemImage);
    bar->SetDropDownImage(dropImage);
    bar->SetArrowImage(arrowImage);
    bar->SetItemGridRect(app::SharedSkin().ToolbarGridRect);
    HookToolbar();
  }
  // The toolbar was built on *form, so it is destroyed before the base fixture tears down.
  void TearDown() override {
    bar.reset();
    UiTest::TearDown();
  }

  // Every toolbar event logs one line naming its zone (back, rebar, item or dd), with the item
  // index, the button letter from B and the coordinates the toolbar passes.
  void HookToolbar() {
    auto xy = [](int32_t x, int32_t y) { return " " + P(x, y); };
    auto n = [](int32_t i) { return " " + std::to_string(i); };
    bar->OnBackMouseMove = [=, this](TstdUIToolbar*, TShiftState, int32_t x, int32_t y) { Log("move back" + xy(x, y)); };
    bar->OnBackMouseDown = [=, this](TstdUIToolbar*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("backdown " + B(b) + xy(x, y));
    };
    bar->OnBackMouseUp = [=, this](TstdUIToolbar*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("backup " + B(b) + xy(x, y));
    };
    bar->OnBackClick = [this](TstdUIToolbar*) { Log("backclick"); };
    bar->OnBackDblClick = [this](TstdUIToolbar*) { Log("backdbl"); };
    bar->OnRebarMouseMove = [=, this](TstdUIToolbar*, TShiftState, int32_t x, int32_t y) { Log("move rebar" + xy(x, y)); };
    bar->OnRebarMouseDown = [=, this](TstdUIToolbar*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("rebardown " + B(b) + xy(x, y));
    };
    bar->OnRebarMouseUp = [=, this](TstdUIToolbar*, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("rebarup " + B(b) + xy(x, y));
    };
    bar->OnRebarClick = [this](TstdUIToolbar*) { Log("rebarclick"); };
    bar->OnRebarDblClick = [this](TstdUIToolbar*) { Log("rebardbl"); };
    bar->OnRebarMenuClick = [=, this](TstdUIToolbar*, int32_t i) { Log("menuclick" + n(i)); };
    bar->OnItemMouseMove = [=, this](TstdUIToolbar*, int32_t i, TShiftState, int32_t x, int32_t y) {
      Log("move item" + n(i) + xy(x, y));
    };
    bar->OnItemMouseDown = [=, this](TstdUIToolbar*, int32_t i, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("itemdown" + n(i) + " " + B(b) + xy(x, y));
    };
    bar->OnItemMouseUp = [=, this](TstdUIToolbar*, int32_t i, TMouseButton b, TShiftState, int32_t x, int32_t y) {
      Log("itemup" + n(i) + " " + B(b) + xy(x, y));
    };
    bar->OnItemClick = [=, this](TstdUIToolbar*, int32_t i) { Log("itemclick" + n(i)); };
    bar->OnItemDblClick = [=, this](TstdUIToolbar*, int32_t i) { Log("itemdbl" + n(i)); };
    bar->OnDropDownMouseMove = [=, this](TstdUIToolbar*, int32_t i, TShiftState, int32_t x, int32_t y) {
      Log("move dd" + n(i) + xy(x, y));
    };
    bar->OnDropDownMouseDown = [=, this](TstdUIToolbar*, int32_t i, TMouseButton b, TShiftState, int32_t x,
                                         int32_t y) { Log("dddown" + n(i) + " " + B(b) + xy(x, y)); };
    bar->OnDropDownMouseUp = [=, this](TstdUIToolbar*, int32_t i, TMouseButton b, TShiftState, int32_t x,
                                       int32_t y) { Log("ddup" + n(i) + " " + B(b) + xy(x, y)); };
    bar->OnDropDownClick = [=, this](TstdUIToolbar*, int32_t i) { Log("ddclick" + n(i)); };
    bar->OnDropDownDblClick = [=, this](TstdUIToolbar*, int32_t i) { Log("dddbl" + n(i)); };
  }

  // Adds a boxed icon item whose image and name share one skin name, and returns the index AddItem
  // gives it.
  int32_t AddIcon(const std::string& name, const std::string& hint = "", const std::string& caption = "") {
    return bar->AddItem(caption, tbflag::Box | tbflag::Icon, app::LoadSkinImage(name), name, hint);
  }
  // The tool is a boxed icon item with a drop-down part.
  int32_t AddTool(const std::string& hint = "") {
    return bar->AddItem("", tbflag::Box | tbflag::Icon | tbflag::DropDown, app::LoadSkinImage("tb_tool"), "tb_tool",
                        hint);
  }
  // Three icon-only items on the 60-pixel surface.
  void ThreeIcons() {
    // Three 22-pixel items need 66 pixels but the surface has 60, so only two fit before the rebar
    // button.
    AddIcon("tb_fullscreen");
    AddIcon("tb_voiceopen");
    AddIcon("tb_minimize");
    bar->Rebuild();
  }
  // Items 0 and 1 with icons, item 2 the tool with its drop-down part, on a
  // surface 100 wide: boxes 0-22, 22-44, 44-74 (drop-down 63-74).
  void IconsAndTool(const std::string& hint0 = "", const std::string& hint2 = "") {
    // The surface is widened before the items are added and laid out.
    surface->SetWidth(100);
    AddIcon("tb_fullscreen", hint0);
    AddIcon("tb_voiceopen");
    AddTool(hint2);
    bar->Rebuild();
  }

  // Pointer input at surface coordinates.
  void MoveOn(int32_t x, int32_t y) { MoveTo(kSurfX + x, kSurfY + y); }
  void DownOn(int32_t x, int32_t y, hl::Button b = hl::Button::Left) { Down(kSurfX + x, kSurfY + y, b); }
  void UpOn(int32_t x, int32_t y, hl::Button b = hl::Button::Left) { Up(kSurfX + x, kSurfY + y, b); }

  // Reads the surface bitmap itself, not the container's buffer.
  gfx::Argb SurfacePixel(int32_t x, int32_t y) const { return surface->GetImage()->GetPixel(x, y); }
  // Pixel (x, y) of frame k of a four-frame strip.
  static gfx::Argb FramePixel(const gfx::Image& strip, int32_t k, int32_t x, int32_t y) {
    // Frame k starts k quarter-widths into the strip.
    return strip.GetPixel(k * strip.Width() / 4 + x, y);
  }
  // What the item background shows at column x of a box `w` wide: the 3-pixel
  // left and 4-pixel right borders are copied, the middle stretched from the
  // frame's columns 3 and 4 (equal in every row of this skin).
  gfx::Argb Background(int32_t k, int32_t x, int32_t w, int32_t y) const {
    // Left-border columns map to 0-2, the middle to 3, and right-border columns to 5-8. For w 22:
    // x 0 to 2 read 0 to 2, x 3 to 17 read 3, and x 20 reads 9 - 2 = 7.
    const int32_t sx = x < 3 ? x : x >= w - 4 ? 9 - (w - x) : 3;
    return FramePixel(*itemImage, k, sx, y);
  }

  TstdUIGraphics* surface = nullptr;
  std::unique_ptr<TstdUIToolbar> bar;
  ImagePtr itemImage, dropImage, arrowImage;
};

// ---------------------------------------------------------------- layout

TEST_F(ToolbarTest, ItemsThatDoNotFitAreHiddenBehindTheRebarButton) {
  // Content width 66 counts the hidden item too. Item 2 gets an empty rectangle, and the rebar
  // button starts where item 1 ends. Icons sit 3 in and 4 down, 16 square.
  ThreeIcons();
  EXPECT_EQ(bar->FirstHiddenIndex(), 2);
  EXPECT_EQ(bar->ContentWidth(), 66);
  EXPECT_EQ(S(bar->GetItem(0).ItemRect), "0,0,22,24");
  EXPECT_EQ(S(bar->GetItem(1).ItemRect), "22,0,22,24");
  EXPECT_EQ(S(bar->GetItem(2).ItemRect), "0,0,0,0");
  EXPECT_EQ(S(bar->GetItem(0).IconRect), "3,4,16,16");
  EXPECT_EQ(S(bar->GetItem(1).IconRect), "25,4,16,16");
  EXPECT_EQ(S(bar->RebarItem().ItemRect), "44,0,17,24");
  // The arrow centred in it: (17 - 16) / 2 rounds half up to 1.
  EXPECT_EQ(S(bar->RebarItem().IconRect), "45,4,16,16");
}

TEST_F(ToolbarTest, EachPartOfAnItemTakesItsWidth) {
  surface->SetWidth(300);
  // The tool is 30 wide: its icon spans 3 to 19 and its 11-pixel drop-down part 19 to 30.
  const int32_t tool = AddTool();
  const int32_t captioned = bar->AddItem("登陆其他账号", tbflag::Box | tbflag::Icon | tbflag::Caption,
                                         app::LoadSkinImage("tb_addaccount"), "tb_addaccount", "");
  const int32_t boxless = bar->AddItem("", tbflag::Icon, app::LoadSkinImage("tb_minimize"), "nobox", "");
  // The spacing also counts after items added before this call: x0 puts 2 after the tool. So
  // Rebuild applies the current spacing to all items.
  bar->SetItemSpacing(2);
  const int32_t last = AddIcon("tb_fullscreen");
  bar->Rebuild();

  const TstdToolBarItem t = bar->GetItem(tool);
  EXPECT_EQ(S(t.ItemRect), "0,0,30,24");
  EXPECT_EQ(S(t.IconRect), "3,4,16,16");
  EXPECT_EQ(S(t.DropDownRect), "19,0,11,24");

  const gfx::RectF text = surface->GetGraphics()->MeasureString(
      "登陆其他账号", bar->GetParams().Font.get(), gfx::RectF{0, 0, 1000, 1000}, gfx::StringFormat());
  ASSERT_GT(text.Width, 0);
  const int32_t x0 = 30 + 2;  // after the tool and its spacing
  const TstdToolBarItem c = bar->GetItem(captioned);
  // The caption starts after the 3-pixel margin and the 16-pixel icon, and is centred vertically
  // in the 24-pixel row.
  EXPECT_EQ(c.TextRect, (gfx::RectF{float(x0 + 19), (24 - text.Height) / 2, text.Width, text.Height}));
  // The right edge is rounded half up at the caption's absolute end, then 3 pixels of margin are
  // added. The long double keeps the float sum from rounding first.
  const int32_t captionedWidth = int32_t(ui::RoundHalfUp(x0 + 19 + (long double)text.Width)) + 3 - x0;
  EXPECT_EQ(S(c.ItemRect), S(RectI{x0, 0, captionedWidth, 24}));

  // Without a box an item takes room but cannot be hit.
  const int32_t x1 = x0 + captionedWidth + 2;
  // The boxless item still advances x by 22 and its spacing, and it still gets an icon rectangle.
  EXPECT_EQ(S(bar->GetItem(boxless).ItemRect), "0,0,0,0");
  EXPECT_EQ(S(bar->GetItem(boxless).IconRect), S(RectI{x1 + 3, 4, 16, 16}));
  EXPECT_EQ(S(bar->GetItem(last).ItemRect), S(RectI{x1 + 22 + 2, 0, 22, 24}));
  // The spacing after the last item counts too.
  EXPECT_EQ(bar->ContentWidth(), x1 + 22 + 2 + 22 + 2);
  EXPECT_EQ(bar->FirstHiddenIndex(), -1);
}

TEST_F(ToolbarTest, ASurfaceExactlyAsWideAsTheContentHasNoRebarButton) {
  ThreeIcons();
  // With the surface exactly as wide as the content, no rebar button is laid out. Item 2 gets its
  // place at 44, and a press at 0,0 reaches item 0 as local 0,0.
  surface->SetWidth(bar->ContentWidth());
  bar->Rebuild();
  EXPECT_FALSE(ui::HasPositiveSize(bar->RebarItem().ItemRect));
  EXPECT_EQ(S(bar->GetItem(2).ItemRect), "44,0,22,24");
  DownOn(0, 0);
  EXPECT_EQ(Take(), std::vector<std::string>{"itemdown 0 L 0,0"});
}

TEST_F(ToolbarTest, LayoutNeedsBothItemImages) {
  // Without the drop-down image, Layout leaves every item rectangle empty and the content width at
  // 0.
  bar->SetDropDownImage(nullptr);
  AddIcon("tb_fullscreen");
  bar->Layout();
  EXPECT_EQ(S(bar->GetItem(0).ItemRect), "0,0,0,0");
  EXPECT_EQ(bar->ContentWidth(), 0);
}

TEST_F(ToolbarTest, HitTestIncludesBothEdgesAndTheRebarButtonWins) {
  // Right and bottom edges are inclusive, and the left item wins a shared edge. -1 means
  // background and -2 the rebar button, which is tested before the items: x 44 is item 1's edge
  // but hits the button. The button's inclusive right edge is 61. Icon-only items never set the
  // drop-down flag.
  ThreeIcons();
  struct Case {
    int32_t x, y;
    int32_t hit;
  };
  const Case cases[] = {
      {0, 0, 0},   {22, 10, 0},  // the shared edge belongs to the left item
      {23, 10, 1}, {21, 24, 0},  // the bottom edge too
      {21, 25, -1},              // below
      {44, 5, -2},               // item 1's right edge, but the rebar button is there
      {61, 5, -2}, {62, 5, -1},
  };
  for (const Case& c : cases) {
    bool dd = false;
    EXPECT_EQ(bar->HitTest(c.x, c.y, dd), c.hit) << c.x << "," << c.y;
    EXPECT_FALSE(dd);
  }
}

TEST_F(ToolbarTest, TheDropDownPartIsHitSeparately) {
  // The tool spans 44 to 74 with its drop-down part from 63. 62 is the body, 63 and 74 are the
  // drop-down part with both edges inclusive, and 75 is background.
  IconsAndTool();
  struct Case {
    int32_t x;
    int32_t hit;
    bool dd;
  };
  const Case cases[] = {{62, 2, false}, {63, 2, true}, {74, 2, true}, {75, -1, false}};
  for (const Case& c : cases) {
    bool dd = false;
    EXPECT_EQ(bar->HitTest(c.x, 5, dd), c.hit) << c.x;
    EXPECT_EQ(dd, c.dd) << c.x;
  }
}

// ---------------------------------------------------------------- input

TEST_F(ToolbarTest, AClickNeedsPressAndReleaseOnTheSameItemWithoutLeavingIt) {
  // Press and release on item 0 give a click. Pressing, moving onto item 1 and coming back gives
  // no click, because the change of item cleared the press.
  IconsAndTool();
  MoveOn(5, 5);
  DownOn(5, 5);
  MoveOn(6, 7);
  UpOn(6, 7);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move item 0 5,5", "itemdown 0 L 5,5", "move item 0 6,7",
                                                  "itemup 0 L 6,7", "itemclick 0"}));
  // Away to the next item and back: the change of item cleared the press.
  Advance(1000);  // not a double click
  DownOn(5, 5);
  MoveOn(30, 5);
  MoveOn(5, 5);
  UpOn(5, 5);
  EXPECT_EQ(Take(), (std::vector<std::string>{"itemdown 0 L 5,5", "itemup 0 L 5,5"}));
  // Item events carry coordinates from the item's own corner.
  Advance(1000);
  // Item coordinates are local: surface x 30 minus item 1's left 22 is 8. The right button clicks
  // too.
  DownOn(30, 6, hl::Button::Right);
  UpOn(30, 6, hl::Button::Right);
  EXPECT_EQ(Take(), (std::vector<std::string>{"itemdown 1 R 8,6", "itemup 1 R 8,6", "itemclick 1"}));
}

TEST_F(ToolbarTest, AMoveWithoutAButtonClearsThePress) {
  IconsAndTool();
  // The release at container 0,100 lies outside the surface and is logged by the container. The
  // next buttonless move over the toolbar drops PressedIndex to -1, so the later release gives
  // itemup without a click.
  DownOn(5, 5);
  EXPECT_EQ(bar->PressedIndex(), 0);
  // The button goes up beyond the toolbar, which never hears of it.
  Up(0, 100);
  MoveOn(5, 5);
  EXPECT_EQ(bar->PressedIndex(), -1);
  UpOn(5, 5);  // a release with no press on the toolbar
  EXPECT_EQ(Take(), (std::vector<std::string>{"itemdown 0 L 5,5", "up Container L 0,100", "itemup 0 L 5,5"}));
}

TEST_F(ToolbarTest, ADoubleClickKeepsThePressForTheSecondRelease) {
  IconsAndTool();
  MoveOn(5, 5);
  // The second press of a double click is reported as the double-click event, not as a down. The
  // press survives it, so the second release is another click. This holds for an item, a drop-down
  // part (66 - 63 = 3) and the background, where coordinates stay surface-local.
  hl::DoubleClick(hl::Button::Left, SX(kSurfX + 5), SY(kSurfY + 5));
  EXPECT_EQ(Take(), (std::vector<std::string>{"itemdown 0 L 5,5", "itemup 0 L 5,5", "itemclick 0", "itemdbl 0",
                                              "itemup 0 L 5,5", "itemclick 0"}));
  hl::DoubleClick(hl::Button::Left, SX(kSurfX + 66), SY(kSurfY + 5));
  EXPECT_EQ(Take(), (std::vector<std::string>{"dddown 2 L 3,5", "ddup 2 L 3,5", "ddclick 2", "dddbl 2",
                                              "ddup 2 L 3,5", "ddclick 2"}));
  hl::DoubleClick(hl::Button::Left, SX(kSurfX + 90), SY(kSurfY + 5));
  EXPECT_EQ(Take(), (std::vector<std::string>{"backdown L 90,5", "backup L 90,5", "backclick", "backdbl",
                                              "backup L 90,5", "backclick"}));
}

TEST_F(ToolbarTest, TheDropDownPartHasItsOwnEventsFromItsOwnCorner) {
  IconsAndTool();
  // Take(true) also returns moves, which are local to the drop-down part: 66 - 63 = 3.
  MoveOn(66, 5);
  DownOn(66, 5);
  UpOn(66, 5);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move dd 2 3,5", "dddown 2 L 3,5", "ddup 2 L 3,5", "ddclick 2"}));
  // Pressed on the body, released on the drop-down part of the same item: the
  // drop-down part's click.
  DownOn(50, 5);
  MoveOn(66, 5);
  UpOn(66, 5);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"itemdown 2 L 6,5", "move dd 2 3,5", "ddup 2 L 3,5", "ddclick 2"}));
  MoveOn(90, 7);
  // A middle-button press and release on the background also gives backclick.
  DownOn(90, 7, hl::Button::Middle);
  UpOn(90, 7, hl::Button::Middle);
  EXPECT_EQ(Take(true), (std::vector<std::string>{"move back 90,7", "backdown M 90,7", "backup M 90,7", "backclick"}));
}

TEST_F(ToolbarTest, HintsShowAfterHalfASecondOnTheSameItemAndHideOnChangeOrLeave) {
  // The delay runs 500 ms from entering an item, and moves inside the item do not restart it.
  // Moving to item 1, which has no hint, hides the tip, and it stays hidden there. Entering item 2
  // at t = 1500 shows its hint at t = 2000.
  IconsAndTool("全屏切换", "常用工具");
  const TstdUItooltip& tip = bar->Tooltip();
  MoveOn(5, 5);  // t = 0
  EXPECT_TRUE(bar->TipTimerRunning());
  Advance(200);
  MoveOn(8, 9);  // within the item: the delay goes on
  Advance(250);
  EXPECT_FALSE(tip.IsShowing());
  Advance(50);  // t = 500
  EXPECT_TRUE(tip.IsShowing());
  EXPECT_EQ(tip.Text(), "全屏切换");

  MoveOn(30, 5);  // item 1 has no hint
  EXPECT_FALSE(tip.IsShowing());
  Advance(1000);
  EXPECT_FALSE(tip.IsShowing());

  MoveOn(50, 5);  // t = 1500
  Advance(450);
  EXPECT_FALSE(tip.IsShowing());
  Advance(50);
  EXPECT_TRUE(tip.IsShowing());
  EXPECT_EQ(tip.Text(), "常用工具");

  // Leaving the surface hides the tip within 50 ms. It also stops the timer, makes the background
  // hot and sets item 2's state back to 0.
  MoveAway();
  Advance(50);
  EXPECT_FALSE(tip.IsShowing());
  EXPECT_FALSE(bar->TipTimerRunning());
  EXPECT_EQ(bar->HotIndex(), TstdUIToolbar::kBackground);
  EXPECT_EQ(bar->GetItem(2).State, 0);
}

// ---------------------------------------------------------------- painting

TEST_F(ToolbarTest, AHoveredItemShowsTheHoverFrameWithItsBordersKept) {
  // An idle item paints frame 0, which is transparent on row 1. Hover (state 1) paints frame 1
  // with its borders copied and the middle stretched from column 3.
  ThreeIcons();
  for (int32_t x = 0; x < 22; ++x) EXPECT_EQ(SurfacePixel(x, 1) >> 24, 0u) << x;  // frame 0 is empty
  // Columns 3 and 4 of the frames are what the middle stretches.
  for (int32_t y = 0; y < 24; ++y) ASSERT_EQ(FramePixel(*itemImage, 1, 3, y), FramePixel(*itemImage, 1, 4, y));
  MoveOn(10, 10);
  EXPECT_EQ(bar->GetItem(0).State, 1);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 22; ++x) {
      // The icon covers 3 to 18 by 4 to 19 of the box, so those pixels are checked separately.
      const bool underIcon = x >= 3 && x < 19 && y >= 4 && y < 20;
      if (underIcon) continue;
      EXPECT_TRUE(SamePixel(SurfacePixel(x, y), Background(1, x, 22, y)))
          << x << "," << y << " " << std::hex << SurfacePixel(x, y) << " " << Background(1, x, 22, y);
    }
  }
  // The icon lies on the background; the neighbour stays as it was.
  const auto icon = bar->GetItem(0).Icon;
  // The icon's centre pixel is the icon drawn source-over on the hover background.
  EXPECT_TRUE(SamePixel(SurfacePixel(3 + 8, 4 + 8), Blend(icon->GetPixel(8, 8), Background(1, 11, 22, 12))));
  // Item 1 at 22 to 44 was not repainted.
  EXPECT_EQ(SurfacePixel(30, 1) >> 24, 0u);
  // And it reached the container's buffer.
  EXPECT_TRUE(Near(Buffer(kSurfX + 0, kSurfY + 12), Blend(Background(1, 0, 22, 12), kBack)));
}

TEST_F(ToolbarTest, DownShowsThePressedFrameForTheItemAndItsDropDownPart) {
  // The tool is 30 wide, with its drop-down part at box columns 19 to 29. Each frame is checked on
  // the body's left border and on the drop-down strip blended over the body's background.
  IconsAndTool();
  MoveOn(50, 12);  // hovering the tool (box 44-74, drop-down 63-74)
  auto checkFrame = [&](int32_t k) {
    for (int32_t y = 0; y < 24; ++y) {
      // The body's left border, and the drop-down part over the body.
      EXPECT_TRUE(SamePixel(SurfacePixel(44, y), Background(k, 0, 30, y))) << k << " y " << y;
      for (int32_t x = 0; x < 11; ++x) {
        const gfx::Argb want = Blend(FramePixel(*dropImage, k, x, y), Background(k, 19 + x, 30, y));
        EXPECT_TRUE(SamePixel(SurfacePixel(63 + x, y), want))
            << k << " " << x << "," << y << std::hex << " " << SurfacePixel(63 + x, y) << " " << want;
      }
    }
  };
  checkFrame(1);
  // SetItemDown only changes the flag. RedrawItem then shows frame 2, and clearing the flag
  // returns to hover frame 1 because the state is still hover.
  bar->SetItemDown(2, 1);
  bar->RedrawItem(2);
  checkFrame(2);
  bar->SetItemDown(2, 0);
  bar->RedrawItem(2);
  checkFrame(1);
}

TEST_F(ToolbarTest, SetItemStateRepaintsOnlyThatItem) {
  IconsAndTool();
  // Green marks the pixels that SetItemState must leave alone.
  surface->GetGraphics()->FillRectangle(gfx::SolidBrush(0xFF00FF00), RectI{0, 0, 100, 24});
  // Only item 1 (22 to 43) is repainted, with frame 2. The columns on either side, 21 and 45, stay
  // green.
  bar->SetItemState(1, 2);
  EXPECT_EQ(SurfacePixel(21, 12), 0xFF00FF00u);
  EXPECT_EQ(SurfacePixel(45, 12), 0xFF00FF00u);
  EXPECT_TRUE(SamePixel(SurfacePixel(22, 12), Background(2, 0, 22, 12)));
  // An out-of-range index and the rebar index -2 with no rebar button paint nothing.
  bar->SetItemState(7, 1);   // a bad index: nothing
  bar->SetItemState(-2, 1);  // no rebar button: nothing to paint
  EXPECT_EQ(SurfacePixel(90, 12), 0xFF00FF00u);
}

// ---------------------------------------------------------------- rebar menu

class RebarMenuTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    // Four 22-pixel items whose captions become the menu entries. Items 2 and 3 go behind the
    // rebar button.
    for (const char* c : {"a", "b", "c", "d"}) AddIcon("tb_tool", "", c);
    bar->Rebuild();
    ASSERT_EQ(bar->FirstHiddenIndex(), 2);
  }
  // The rebar button's left border column, which no arrow covers.
  gfx::Argb RebarEdge() const { return SurfacePixel(44, 12); }
};

TEST_F(RebarMenuTest, ListsTheHiddenItemsUnderTheButtonAndReportsTheChoice) {
  // The queued choice 1 is the second hidden entry, item 3. The menu opens on the press, before
  // any release.
  hl::QueueMenuChoice(1);
  MoveOn(50, 5);
  DownOn(50, 5);
  EXPECT_EQ(Take(), (std::vector<std::string>{"rebardown L 50,5", "menuclick 3"}));
  auto menus = hl::Menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].entries, (std::vector<std::string>{"c", "d"}));
  const int32_t left = kFormX + kAttach.Left + kSurfX + 44, bottom = kFormY + kAttach.Top + kSurfY + 24;
  // The menu is requested at the button's bottom-left corner in screen coordinates, which add the
  // form, attach and surface offsets.
  EXPECT_EQ(menus[0].requested, (TPoint{left, bottom}));
  EXPECT_EQ(bar->GetRebarScreenRect(), (TRect{left, bottom - 24, left + 17, bottom}));
  // Entries are 24 pixels high, each with the item's icon 3 pixels in.
  EXPECT_EQ(menus[0].bounds.Height(), 2 + 2 * 24);
  const auto icon = bar->GetItem(2).Icon;
  EXPECT_EQ(menus[0].picture->GetPixel(1 + 3 + 7, 1 + 4 + 7), icon->GetPixel(7, 7));
  EXPECT_EQ(menus[0].picture->GetPixel(1 + 3 + 7, 25 + 4 + 7), icon->GetPixel(7, 7));
  // The release after the menu gives the ordinary rebar up and click.
  UpOn(50, 5);
  EXPECT_EQ(Take(), (std::vector<std::string>{"rebarup L 50,5", "rebarclick"}));
}

TEST_F(RebarMenuTest, TheButtonShowsPressedWhileTheMenuIsOpenAndUnpressedAfterADismissal) {
  gfx::Argb whileOpen = 0;
  // The action runs while the menu is open, so it captures the button's edge as painted during the
  // menu.
  hl::QueueMenuAction([&](const hl::ShownMenu&) {
    whileOpen = RebarEdge();
    return hl::kMenuDismiss;
  });
  MoveOn(50, 5);
  // Hover shows frame 1, the open menu shows pressed frame 2, and after dismissal the Down flag is
  // 0 and hover returns.
  EXPECT_TRUE(SamePixel(RebarEdge(), FramePixel(*itemImage, 1, 0, 12)));
  DownOn(50, 5);
  EXPECT_TRUE(SamePixel(whileOpen, FramePixel(*itemImage, 2, 0, 12)));
  EXPECT_EQ(bar->RebarItem().Down, 0);
  UpOn(50, 5);
  EXPECT_EQ(Take(), (std::vector<std::string>{"rebardown L 50,5", "rebarup L 50,5", "rebarclick"}));
  EXPECT_TRUE(SamePixel(RebarEdge(), FramePixel(*itemImage, 1, 0, 12)));
  MoveAway();
  Advance(50);
  // After leaving, state 0 paints the transparent frame 0.
  EXPECT_EQ(bar->RebarItem().State, 0);
  EXPECT_EQ(RebarEdge() >> 24, 0u);
}

TEST_F(RebarMenuTest, EntriesMeasureToTwentyFourPixelsWithHalvesToEven) {
  // Items(0) is the first hidden item, index 2.
  bar->ShowRebarMenu();  // fills the menu (dismissed: nothing queued)
  platform::MenuItem* entry = bar->RebarMenu().Items(0);
  ASSERT_NE(entry, nullptr);
  auto* rebarEntry = dynamic_cast<TstdMenuItem*>(entry);
  ASSERT_NE(rebarEntry, nullptr);
  EXPECT_EQ(rebarEntry->MenuKind, "rebarmenu");
  EXPECT_EQ(rebarEntry->ItemIndex, 2);
  auto canvas = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  struct Case {
    int32_t w, h, wantW;
  };
  // 80 x 20 scales by 24 / 20; 2.5 goes down to 2, 3.5 up to 4.
  for (const Case& c : {Case{80, 20, 96}, Case{5, 48, 2}, Case{7, 48, 4}}) {
    int32_t w = c.w, h = c.h;
    bar->MeasureMenuItem(*entry, *canvas, w, h);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, 24);
  }
  // Separators and entries of other menus keep their size.
  entry->Caption = "-";
  int32_t w = 80, h = 20;
  bar->MeasureMenuItem(*entry, *canvas, w, h);
  EXPECT_EQ(h, 20);
  platform::MenuItem stranger;
  bar->MeasureMenuItem(stranger, *canvas, w, h);
  EXPECT_EQ(h, 20);
}

TEST_F(RebarMenuTest, DrawnEntriesWhiteWithIconAndTextSeparatorsGreySelectedHighlighted) {
  bar->ShowRebarMenu();
  platform::MenuItem& entry = *bar->RebarMenu().Items(0);
  auto bitmap = gfx::Bitmap::Create(100, 60);
  auto canvas = gfx::Graphics::FromBitmap(bitmap);
  const TRect r{0, 10, 100, 34};
  // An unselected entry fills its rectangle white. The icon sits 3 in and 4 below the rectangle
  // top (10 + 4 = 14), and the text starts at x 22, so column 20 stays white.
  bar->DrawMenuItem(entry, *canvas, r, false);
  EXPECT_EQ(bitmap->GetPixel(99, 10), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(0, 33), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(3 + 7, 14 + 7), bar->GetItem(2).Icon->GetPixel(7, 7));
  // The caption "c" starts at x 22: something dark there, nothing before it.
  bool textAt22 = false;
  for (int32_t x = 22; x < 40; ++x)
    for (int32_t y = 10; y < 34; ++y) textAt22 |= (bitmap->GetPixel(x, y) & 0xFF) < 0x80;
  EXPECT_TRUE(textAt22);
  for (int32_t y = 10; y < 34; ++y) EXPECT_EQ(bitmap->GetPixel(20, y), 0xFFFFFFFFu) << y;
  EXPECT_EQ(bitmap->GetPixel(50, 9), 0u);  // nothing outside the entry

  // Selected, the entry is filled with an opaque colour other than white, and the icon is drawn
  // the same way.
  bar->DrawMenuItem(entry, *canvas, r, true);
  EXPECT_NE(bitmap->GetPixel(99, 10), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(99, 10) >> 24, 0xFFu);
  EXPECT_EQ(bitmap->GetPixel(3 + 7, 14 + 7), bar->GetItem(2).Icon->GetPixel(7, 7));

  entry.Caption = "-";
  // The separator line runs from x 4 to 95 inclusive on a single row. The rows around it stay
  // white from the earlier fill.
  bar->DrawMenuItem(entry, *canvas, TRect{0, 40, 100, 49}, false);
  // y = RoundHalfUp(40 + 9 / 2) = 45, from x 4 to 95.
  EXPECT_EQ(bitmap->GetPixel(4, 45), 0xFFECECECu);
  EXPECT_EQ(bitmap->GetPixel(95, 45), 0xFFECECECu);
  EXPECT_EQ(bitmap->GetPixel(3, 45), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(96, 45), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap->GetPixel(50, 44), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- the game window's toolbar

TEST_F(ToolbarTest, TheGameWindowsFiveItemsFitTheirContentWidth) {
  // The toolbar width is set along with the surface. Only the first, captioned item is wider than
  // 22. The content is that item, three 22-pixel icons and the 30-pixel tool, with no spacing.
  surface->Move(-1, -1, 800, 24, false);
  bar->SetWidth(800);
  bar->AddItem("登陆其他账号", 7, app::LoadSkinImage("tb_addaccount"), "tb_addaccount", "登陆其他账号");
  bar->AddItem("", 3, app::LoadSkinImage("tb_fullscreen"), "tb_fullscreen", "全屏切换");
  bar->AddItem("", 3, app::LoadSkinImage("tb_voiceopen"), "tb_voice", "游戏静音");
  bar->AddItem("", 3, app::LoadSkinImage("tb_minimize"), "tb_minimize", "隐藏至托盘图标");
  bar->AddItem("", 11, app::LoadSkinImage("tb_tool"), "tb_tool", "常用工具");
  bar->Rebuild();
  const int32_t first = bar->GetItem(0).ItemRect.Width;
  EXPECT_GT(first, 22);
  EXPECT_EQ(bar->ContentWidth(), first + 3 * 22 + 30);
  surface->SetWidth(bar->ContentWidth());
  bar->SetWidth(bar->ContentWidth());
  // With the exact content width nothing is hidden, and the tool starts after the first item and
  // three icons.
  bar->Rebuild();
  EXPECT_EQ(bar->FirstHiddenIndex(), -1);
  EXPECT_EQ(S(bar->GetItem(4).ItemRect), S(RectI{first + 66, 0, 30, 24}));
  std::string name = "unchanged";
  // GetItemName fills the name only for a valid index. For index 5 it returns false and leaves the
  // string untouched.
  EXPECT_TRUE(bar->GetItemName(2, name));
  EXPECT_EQ(name, "tb_voice");
  name = "unchanged";
  EXPECT_FALSE(bar->GetItemName(5, name));
  EXPECT_EQ(name, "unchanged");
  // Client and screen rectangles of an item.
  const int32_t cx = kAttach.Left + kSurfX + first;
  // GetItemRect is in window-client coordinates (attach, surface and item offsets), and
  // GetItemScreenRect adds the form's position. An out-of-range index gives an empty rectangle.
  EXPECT_EQ(bar->GetItemRect(1), (TRect{cx, kAttach.Top + kSurfY, cx + 22, kAttach.Top + kSurfY + 24}));
  EXPECT_EQ(bar->GetItemScreenRect(1), (TRect{kFormX + cx, kFormY + kAttach.Top + kSurfY, kFormX + cx + 22,
                                              kFormY + kAttach.Top + kSurfY + 24}));
  EXPECT_EQ(bar->GetItemRect(9), TRect{});
}

}  // namespace
