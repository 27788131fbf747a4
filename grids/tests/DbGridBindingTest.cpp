// The data-bound grid over a dataset: binding, columns from fields, the
// row window and the scroll bar.
#include "grids/tests/DbGridTestUtil.h"

TEST_F(DbGridTest, OpenGivesOneColumnPerFieldAndAnIndicator) {
  Open(100);
  ASSERT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->GetColWidths(0), 40);
  EXPECT_EQ(grid->TitleOffset(), 1);
  EXPECT_EQ(grid->Columns()->GetColumn(1)->FieldName(), "Name");
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(1), 2), "N3");
}
