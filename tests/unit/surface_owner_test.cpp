// Objects painting on a graphics surface (the toolbar, the tab strip) hold it
// weakly: either side may go first.
#include "strip_fixture.h"

#include "ui/stdUIToolbar.h"

using namespace striptest;

namespace {

class SurfaceOwnerTest : public StripTest {};

// Both surfaces belong to the container, so resetting it destroys them while the toolbar and the
// strip still live.
TEST_F(SurfaceOwnerTest, ASurfaceThatGoesFirstIsNoLongerUsed) {
  TstdUIGraphics* barSurface = nullptr;
  ASSERT_TRUE(container->AddGraphics(barSurface, "GraphicsToolBar1", 600, 4, 200, 24, false));
  TstdUIToolbar toolbar(*form);
  toolbar.AttachSurface(barSurface);
  toolbar.SetItemImage(app::LoadSkinImage("img_tb_item"));
  toolbar.SetDropDownImage(app::LoadSkinImage("img_tb_dropdown"));
  toolbar.AddItem("item", 7, app::LoadSkinImage("tb_tool"), "tb_tool", "");
  toolbar.Rebuild();
  AddTabs(2);
  ASSERT_EQ(toolbar.Surface(), barSurface);
  ASSERT_EQ(strip->Surface(), surface);

  container.reset();  // takes both surfaces with it
  EXPECT_EQ(toolbar.Surface(), nullptr);
  EXPECT_EQ(strip->Surface(), nullptr);
  // Each of these calls would draw on a destroyed surface unless the null surface is honoured.
  // Closing still removes the tab, taking the count from 2 to 1.
  toolbar.Rebuild();
  toolbar.RedrawItem(0);
  strip->RebuildAndShow();
  strip->RedrawTab(0);
  strip->SetTabCaption(1, "still here");
  strip->CloseTab(0);
  EXPECT_EQ(strip->TabCount(), 1);
}

TEST_F(SurfaceOwnerTest, AnOwnerThatGoesFirstLetsGoOfTheSurfacesEvents) {
  AddTabs(1);
  ASSERT_TRUE(surface->OnEventMouseMsg);
  // Destroying the strip first must clear the three handlers it set on the surface, so the pointer
  // move and the clear that follow call into nothing.
  strip.reset();
  EXPECT_FALSE(surface->OnEventMouseMsg);
  EXPECT_FALSE(surface->OnMouseLeave);
  EXPECT_FALSE(surface->OnResetGraphics);
  // The pointer over the surface reaches nobody.
  MoveTo(10, 10);
  surface->ClearRect(TRect{0, 0, 10, 10});
}

TEST_F(SurfaceOwnerTest, AttachingAnotherSurfaceReleasesTheFirst) {
  TstdUIGraphics* other = nullptr;
  ASSERT_TRUE(container->AddGraphics(other, "Other", 0, 0, 300, 32, false));
  // Re-attaching moves the mouse handler from the fixture's surface to the new one.
  strip->AttachSurface(other);
  EXPECT_EQ(strip->Surface(), other);
  EXPECT_FALSE(surface->OnEventMouseMsg);
  EXPECT_TRUE(other->OnEventMouseMsg);
  strip->AttachSurface(nullptr);  // ignored
  EXPECT_EQ(strip->Surface(), other);
}

}  // namespace
