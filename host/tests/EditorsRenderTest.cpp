// kelohost render dsfdesign, customcolumn and assistcol: each dialog at
// its size, the chosen entries drawn highlighted and the inputs white.
#include "host/tests/RenderedPicture.h"

namespace {

bool IsHighlight(TColor c) { return ((c >> 16) & 0xFF) > 90 && (c & 0xFF) < 60 && ((c >> 8) & 0xFF) < 80; }
bool IsWhite(TColor c) { return c == clWhite; }

TEST(EditorsRender, TheThreeColumnEditorsShowTheirChoices) {
  TRenderFolder dir("editors");
  ASSERT_TRUE(dir.Ok());
  {
    // The kind since deleted is selected in the data-type list; the
    // formula memo is white.
    TRenderedPicture png(dir.Render("dsfdesign"));
    ASSERT_TRUE(png.Ok());
    EXPECT_GE(png.Width(), 347);
    EXPECT_GE(png.Height(), 219);
    EXPECT_GT(png.Count(80, 180, 55, 95, IsHighlight), 50);
    EXPECT_GT(png.Count(200, 340, 70, 170, IsWhite), 5000);
  }
  {
    TRenderedPicture png(dir.Render("customcolumn"));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.Width(), 250);
    EXPECT_EQ(png.Height(), 170);
    EXPECT_GT(png.Count(100, 200, 30, 90, IsWhite), 2000);
  }
  {
    // The store parameter is chosen in the parameter list.
    TRenderedPicture png(dir.Render("assistcol"));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.Width(), 281);
    EXPECT_EQ(png.Height(), 406);
    EXPECT_GT(png.Count(30, 240, 100, 200, IsHighlight), 300);
  }
}

}  // namespace
