// The data controller through its public operations: load, values and
// display formats, filtering, sorting, focus, search, editing, deferred
// changes and notifications, and the incremental passes against full ones.
#include <gtest/gtest.h>

#include "griddata/tests/ControllerTestUtil.h"

namespace {

TEST(DataController, SmokeOpen) {
  ControllerFixture fx;
  fx.AddField("ID", TFieldType::ftInteger);
  fx.AddField("Name", TFieldType::ftString);
  fx.Open({{1, "b"}, {2, "a"}, {3, "c"}});
  EXPECT_EQ(fx.C->GetRecordCount(), 3);
  EXPECT_EQ(fx.C->GetRowCount(), 3);
  EXPECT_EQ(fx.RowTexts(1), (std::vector<String>{"b", "a", "c"}));
  fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soAscending);
  EXPECT_EQ(fx.RowTexts(1), (std::vector<String>{"a", "b", "c"}));
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 0);  // the focus follows its record
}

}  // namespace
