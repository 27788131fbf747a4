// The dotted frame round the focused cell, read back from the pixels of
// the shown form: it marks where keys go, so it shows only while the grid
// itself has the focus and moves cell by cell (not with row selection).
#include <set>

#include "grids/tests/DbGridTestUtil.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

using O = TgaDBGridOption;

class DbGridFocusFrameTest : public DbGridTest {
 protected:
  void SetUp() override {
    SetRasterPainting(true);
    DbGridTest::SetUp();
    other = Create<TEdit>(form.get());
    other->SetParent(form.get());
    other->SetBounds(420, 10, 100, 21);
  }
  void TearDown() override {
    DbGridTest::TearDown();
    SetRasterPainting(false);
  }
  // Whether the top and left edges of a data cell are dotted: a frame
  // alternates colours along them; a filled cell keeps one.
  bool Framed(Integer ADataCol, Integer ADataRow) {
    const TRect r = grid->CellRect(ADataCol + grid->IndicatorOffset(), ADataRow + grid->TitleOffset());
    TRasterImage img = CaptureForm(form.get(), true);
    std::set<uint32_t> top, left;
    for (Integer x = r.Left + 1; x < r.Right - 1; ++x) top.insert(uint32_t(img.Pixel(x, r.Top)));
    for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y) left.insert(uint32_t(img.Pixel(r.Left, y)));
    return top.size() > 1 && left.size() > 1;
  }

  TEdit* other = nullptr;
};

TEST_F(DbGridFocusFrameTest, TheFrameShowsOnlyOnTheFocusedCellOfAFocusedGrid) {
  Open(4);
  grid->SetFocus();
  Process();
  EXPECT_TRUE(Framed(0, 0));
  EXPECT_FALSE(Framed(1, 0));
  EXPECT_FALSE(Framed(0, 1));
  // It follows the current cell.
  grid->SetSelectedColIndex(1);
  grid->SetSelectedRowIndex(2);
  Process();
  EXPECT_TRUE(Framed(1, 2));
  EXPECT_FALSE(Framed(0, 0));
  // Focus elsewhere: no frame.
  other->SetFocus();
  Process();
  EXPECT_FALSE(Framed(1, 2));
  grid->SetFocus();
  Process();
  EXPECT_TRUE(Framed(1, 2));
  // Whole rows selected: the row is the mark, no cell frame.
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect});
  Process();
  for (Integer col = 0; col < 3; ++col) EXPECT_FALSE(Framed(col, 2)) << col;
}

}  // namespace
