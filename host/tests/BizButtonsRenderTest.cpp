// kelohost render bizcontrols-buttons, radiodlg, memoshow: the pictures are
// written; in the buttons' picture the unticked picker's text lies under
// the white cover while the ticked one's shows, and the dropped-down
// calendar stands below its picker.
#include "host/tests/RenderedPicture.h"

namespace {

// Dark where the text is: its blue part below 0x60.
bool DarkText(TColor c) { return ((c >> 16) & 0xFF) < 0x60; }

TEST(BizButtonsRender, PickersShowTheirTextOrTheWhiteCoverAndTheCalendarDropsDown) {
  TRenderFolder dir("bizbuttons");
  ASSERT_TRUE(dir.Ok());
  for (const char* name : {"bizcontrols-buttons", "radiodlg", "memoshow"}) {
    TRenderedPicture png(dir.Render(name));
    EXPECT_TRUE(png.Ok()) << name;
  }
  // A pixel of the form's client area (inside a sizeable frame of 4 and
  // the caption of 19).
  TRenderedPicture png(dir.Render("bizcontrols-buttons"), 4, 23);
  ASSERT_TRUE(png.Ok());
  // The pickers stand at (10, 105) ticked and (210, 105) unticked; their
  // text starts right of the check box.
  EXPECT_GT(png.Count(10 + 20, 10 + 90, 105 + 4, 105 + 17, DarkText), 20);
  EXPECT_EQ(png.Count(210 + 20, 210 + 90, 105 + 4, 105 + 17, DarkText), 0);
  EXPECT_EQ(png.At(210 + 60, 105 + 8), clWhite);
  // The calendar's title bar below the third picker (at 10, 140).
  EXPECT_EQ(png.At(10 + 100, 140 + 21 + 6), RGB(0x0A, 0x24, 0x6A));
}

}  // namespace
