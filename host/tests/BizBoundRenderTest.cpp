// kelohost render bizcontrols: the bound controls' picture, checked at the
// focus colour, the red required mark and the white cover of an unticked
// date.
#include "host/tests/RenderedPicture.h"

namespace {

TEST(BizBoundRender, PictureShowsTheFocusColourTheRedMarkAndTheBlankDatesCover) {
  TRenderFolder dir("bizbound");
  ASSERT_TRUE(dir.Ok());
  // The client area starts inside the frame (4) and the caption (19).
  TRenderedPicture pic(dir.Render("bizcontrols"), 4, 23);
  ASSERT_TRUE(pic.Ok());
  // The focused edit (90, 42) behind its text, and the one above it.
  EXPECT_EQ(pic.At(235, 52), TColor(0x80FFFF));
  EXPECT_EQ(pic.At(235, 22), clWhite);
  // The red mark between the caption and the starred edit (90, 132), none
  // beside the flat edit above.
  EXPECT_GT(pic.Count(78, 92, 128, 148, IsReddish), 0);
  EXPECT_EQ(pic.Count(78, 92, 100, 124, IsReddish), 0);
  // Where the ticked date (350, 12) shows its text, the unticked one
  // (350, 42) is white under its cover.
  auto notWhite = [](TColor c) { return c != clWhite; };
  EXPECT_GT(pic.Count(372, 420, 12 + 4, 12 + 15, notWhite), 0);
  EXPECT_EQ(pic.Count(372, 420, 42 + 4, 42 + 15, notWhite), 0);
}

}  // namespace
