// kelohost render bizcontrols-edits: the business inputs' picture, checked
// at the pixels that show the focus colour and the red required mark.
#include "host/tests/RenderedPicture.h"

namespace {

TEST(BizEditsRender, PictureShowsTheFocusColourAndTheRedMark) {
  TRenderFolder dir("bizedits");
  ASSERT_TRUE(dir.Ok());
  // The client area starts inside the frame (4) and the caption (19).
  TRenderedPicture pic(dir.Render("bizcontrols-edits"), 4, 23);
  ASSERT_TRUE(pic.Ok());
  // The focused edit (90, 42, 150 wide with its button) behind its text.
  EXPECT_EQ(pic.At(215, 52), TColor(0x80FFFF));
  // The unfocused edit above it stays white.
  EXPECT_EQ(pic.At(215, 22), clWhite);
  // The mark: "*" in red between the caption (58..81) and the edit (90);
  // none beside the flat edit above.
  EXPECT_GT(pic.Count(78, 92, 130, 150, IsReddish), 0);
  EXPECT_EQ(pic.Count(78, 92, 100, 124, IsReddish), 0);
}

}  // namespace
