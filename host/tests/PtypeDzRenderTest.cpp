// kelohost render ptypedz, taxcode and retail-export: the export form's
// lines with red rows beside plain ones, the tax-code editor, and the retail
// edition's bill grid, over the demo bills.
#include "host/tests/RenderedPicture.h"

namespace {

// Pure red text.
bool PureRed(TColor c) { return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90; }

TEST(PtypeDzRender, LinesWithoutBuyerTaxNumberOrCodeAreRedAndTheEditorDraws) {
  TRenderFolder dir("ptypedz");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture p(dir.Render("ptypedz"));
  ASSERT_TRUE(p.Ok());
  ASSERT_EQ(p.Width(), 1249);
  // Demo lines 1 to 4 have buyer tax number and code; line 5 lacks the
  // code and line 7 the buyer tax number (rows of 19 pixels below the
  // title at 178 in the picture).
  auto rowBand = [&](int row) { return p.Count(100, 1240, 197 + 19 * (row - 1), 197 + 19 * row - 2, PureRed); };
  EXPECT_EQ(rowBand(1), 0);
  EXPECT_EQ(rowBand(4), 0);
  EXPECT_GT(rowBand(5), 0);
  EXPECT_GT(rowBand(7), 0);
  TRenderedPicture t(dir.Render("taxcode"));
  ASSERT_TRUE(t.Ok());
  EXPECT_EQ(t.Width(), 731);
}

TEST(PtypeDzRender, RetailExportDrawsBillsOfBuyersWithoutTaxNumberRed) {
  TRenderFolder dir("retail");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture p(dir.Render("retail-export"));
  ASSERT_TRUE(p.Ok());
  ASSERT_EQ(p.Width(), 1249);
  // LS-3 and LS-4 go to a buyer without tax number and are drawn red, LS-1
  // and LS-2 plain (rows of 19 pixels below the title at 138 in the picture).
  auto rowBand = [&](int row) { return p.Count(100, 730, 158 + 19 * (row - 1), 158 + 19 * row - 2, PureRed); };
  EXPECT_EQ(rowBand(1), 0);
  EXPECT_EQ(rowBand(2), 0);
  EXPECT_GT(rowBand(3), 0);
  EXPECT_GT(rowBand(4), 0);
}

}  // namespace
