// Merged group cells of the data-bound grid: the ranges a cell spans at two
// grouping levels with and without title and footer rows, under a collapsed
// subgroup, and the pixels of a merged cell scrolled half out of view.
#include <algorithm>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/Raster.h"

namespace {

using O = TgaDBGridOption;

// Kind A: sub x (3 records), sub y (2); kind B: sub x (4), sub z (1);
// kind C: sub y (2).
struct TLine {
  const char* Kind;
  const char* Sub;
  double Amount;
};
constexpr TLine kLines[] = {{"A", "x", 1},   {"A", "x", 2},   {"A", "x", 3},   {"A", "y", 4},
                            {"A", "y", 5},   {"B", "x", 6},   {"B", "x", 7},   {"B", "x", 8},
                            {"B", "x", 9},   {"B", "z", 10},  {"C", "y", 11},  {"C", "y", 12}};

class DbGridGroupsTest : public DbGridTest {
 protected:
  void OpenGrouped(Integer ACopies = 1) {
    data = MakeOwned<TvqMemDataset>(nullptr);
    data->FieldDefs().Add("Kind", TFieldType::ftString, 10);
    data->FieldDefs().Add("Sub", TFieldType::ftString, 10);
    data->FieldDefs().Add("Name", TFieldType::ftString, 20);
    data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
    data->CreateDataset();
    Integer n = 0;
    for (Integer copy = 0; copy < ACopies; ++copy)
      for (const TLine& line : kLines) {
        data->Append();
        data->Fields().Fields(0)->SetAsString(line.Kind);
        data->Fields().Fields(1)->SetAsString(line.Sub);
        data->Fields().Fields(2)->SetAsString("R" + std::to_string(++n));
        data->Fields().Fields(3)->SetAsFloat(line.Amount);
        data->Post();
      }
    data->First();
    source->SetDataSet(data.get());
    grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgMergeGroup});
    grid->SetDataSource(source.get());
    Show();
    Kind()->DataField()->SetSummaryKind(TvqSummaryKind::skNone);
    TgaDbGridDataController* c = grid->DataController();
    c->ChangeGrouping(Kind()->DataField(), 0);
    c->ChangeGrouping(Sub()->DataField(), 1);
    ExpandAll();
  }
  void ExpandAll() {
    TvqCustomDataControllerInfo* info = grid->DataController()->DataControllerInfo();
    info->DataGroups()->FullExpanding(true);
    info->ExpandingChanged();
    info->CheckChanges();
    Process();
  }
  TgaColumn* Kind() { return grid->Columns()->GetColumn(0); }
  TgaColumn* Sub() { return grid->Columns()->GetColumn(1); }
  TgaColumn* Name() { return grid->Columns()->GetColumn(2); }
  // The merged range of a cell as (first row, last row).
  std::pair<Integer, Integer> Range(TgaColumn* AColumn, Integer ARow) {
    TgaDbGridRect r = grid->GetDbGridRect(AColumn, ARow);
    return {r.TopLeft->GetRowIndex(), r.BottomRight->GetRowIndex()};
  }
  struct TCase {
    Integer Column;
    Integer Row;
    Integer First;
    Integer Last;
  };
  void ExpectRanges(std::initializer_list<TCase> ACases) {
    for (const TCase& c : ACases)
      EXPECT_EQ(Range(grid->Columns()->GetColumn(c.Column), c.Row), std::make_pair(c.First, c.Last))
          << "column " << c.Column << " row " << c.Row;
  }
};

TEST_F(DbGridGroupsTest, GroupCellsSpanTheirGroupsRows) {
  OpenGrouped();
  // Rows: A/x 0-2, A/y 3-4, B/x 5-8, B/z 9, C/y 10-11.
  ASSERT_EQ(grid->DataRowCount(), 12);
  ExpectRanges({{0, 0, 0, 4}, {0, 3, 0, 4}, {0, 4, 0, 4}, {0, 5, 5, 9}, {0, 11, 10, 11},
                {1, 1, 0, 2}, {1, 4, 3, 4}, {1, 9, 9, 9}, {2, 2, 2, 2}, {3, 7, 7, 7}});
  EXPECT_EQ(grid->Groups()->GetChildCount(grid->DataRows(5)->GroupIndex()), 4);
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgMergeGroup});
  ExpectRanges({{0, 3, 3, 3}, {1, 1, 1, 1}});
}

TEST_F(DbGridGroupsTest, FootersCloseTheirOwnGroupsCellAndTitlesOpenIt) {
  OpenGrouped();
  Kind()->SetShowGroupFooter(true);
  Sub()->SetShowGroupFooter(true);
  ExpandAll();
  // A/x 0-2, its footer 3, A/y 4-5, footer 6, A's footer 7, B/x 8-11, 12,
  // B/z 13, 14, B's footer 15, C/y 16-17, 18, C's footer 19.
  ASSERT_EQ(grid->DataRowCount(), 20);
  ASSERT_EQ(grid->DataRows(3)->RowType(), TgaDataRowType::drGroupFooterRow);
  ASSERT_EQ(grid->DataRows(7)->RowType(), TgaDataRowType::drGroupFooterRow);
  ExpectRanges({{0, 0, 0, 6}, {0, 3, 0, 6}, {0, 7, 7, 7}, {0, 8, 8, 14}, {1, 0, 0, 2}, {1, 3, 3, 3}, {1, 7, 7, 7}});
  const Integer a = grid->Groups()->GetCellGroupIndex(Kind(), grid->DataRows(0));
  EXPECT_EQ(grid->Groups()->GetChildCount(a), 8) << "5 records, 2 subgroup footers, its own footer";
  EXPECT_EQ(grid->GetCellText(Kind(), 7), "小计");
  EXPECT_EQ(grid->GetCellText(Sub(), 3), "小计");

  Sub()->SetShowGroupTitle(true);
  ExpandAll();
  // A/x title 0, records 1-3, footer 4, A/y title 5, 6-7, 8, A's footer 9.
  ASSERT_EQ(grid->DataRows(0)->RowType(), TgaDataRowType::drGroupTitleRow);
  ExpectRanges({{1, 0, 0, 3}, {1, 2, 0, 3}, {0, 2, 0, 8}, {0, 0, 0, 8}, {0, 9, 9, 9}});
  EXPECT_EQ(grid->Groups()->GetChildCount(a), 10);
  // The kind's cell starts on a subgroup's title row and still shows the kind.
  TgaDrawColumnCellArgs* args = grid->GetDrawCellArgs(grid->TitleOffset(), grid->IndicatorOffset());
  EXPECT_EQ(args->Text(), "A");
  EXPECT_EQ(grid->GetDrawCellArgs(grid->TitleOffset() + 5, 1 + grid->IndicatorOffset())->Text(), "y");
}

TEST_F(DbGridGroupsTest, FooterRowsShowSubtotalsAndTheIndicatorTakesOverTheirLabel) {
  OpenGrouped();
  TgaColumn* amount = grid->Columns()->GetColumn(3);
  amount->SetTotalKind(TvqSummaryKind::skSum);
  Kind()->SetShowGroupFooter(true);
  Sub()->SetShowGroupFooter(true);
  ExpandAll();
  // A/x's footer 3, A/y's footer 6, A's footer 7.
  EXPECT_EQ(grid->GetCellText(amount, 3), "6");
  EXPECT_EQ(grid->GetCellText(amount, 6), "9");
  EXPECT_EQ(grid->GetCellText(amount, 7), "15");
  EXPECT_EQ(grid->GetCellText(Name(), 7), "");
  EXPECT_EQ(grid->GetDisplayRowNoText(8), "8");
  // With the first level's column hidden, its footer rows say so in the
  // indicator; a second-level footer keeps its number.
  Kind()->SetVisible(false);
  Process();
  EXPECT_EQ(grid->GetDisplayRowNoText(8), "小计");
  EXPECT_EQ(grid->GetDisplayRowNoText(4), "4");
  EXPECT_EQ(grid->GetDisplayRowNoText(1), "1");
}

TEST_F(DbGridGroupsTest, UnderACollapsedSubgroupTheCellEndsWithItsGroup) {
  OpenGrouped();
  Kind()->SetShowGroupFooter(true);
  ExpandAll();
  // Collapse A/x: it takes one row, so A is rows 0-2 and its footer row 3.
  TvqCustomDataControllerInfo* info = grid->DataController()->DataControllerInfo();
  const Integer ax = grid->DataRows(0)->GroupIndex();
  info->DataGroups()->Items(ax)->Expanded = false;
  info->DataGroups()->Rebuild();
  info->ExpandingChanged();
  info->CheckChanges();
  Process();
  ASSERT_EQ(grid->DataRows(0)->RowType(), TgaDataRowType::drGroupTitleRow);
  ASSERT_EQ(grid->DataRows(3)->RowType(), TgaDataRowType::drGroupFooterRow);
  const Integer a = grid->Groups()->GetCellGroupIndex(Kind(), grid->DataRows(1));
  EXPECT_EQ(grid->Groups()->GetChildCount(a), 6) << "counted as if expanded";
  // Not over B's first rows, and the collapsed row belongs to the cell.
  ExpectRanges({{0, 0, 0, 2}, {0, 1, 0, 2}, {0, 3, 3, 3}, {0, 4, 4, 8}, {1, 0, 0, 0}});
  EXPECT_EQ(grid->GetDrawCellArgs(grid->TitleOffset(), grid->IndicatorOffset())->Text(), "A");
}

TEST_F(DbGridGroupsTest, ManyGroupsAnswerFromTheModel) {
  // A hundred copies: each kind and sub group a hundred times larger.
  OpenGrouped(100);
  Kind()->SetShowGroupFooter(true);
  ExpandAll();
  const Integer rows = grid->DataRowCount();
  ASSERT_EQ(rows, 1200 + 3);
  // B starts after A's 500 records and its footer.
  ExpectRanges({{0, 0, 0, 499}, {0, 700, 501, 1000}, {1, 700, 501, 900}, {1, 1000, 901, 1000}});
  const Integer b = grid->Groups()->GetCellGroupIndex(Kind(), grid->DataRows(700));
  EXPECT_EQ(grid->Groups()->GetChildCount(b), 501);
}

class DbGridGroupsPaintTest : public DbGridGroupsTest {
 protected:
  void SetUp() override {
    SetRasterPainting(true);
    DbGridGroupsTest::SetUp();
  }
  void TearDown() override {
    DbGridGroupsTest::TearDown();
    SetRasterPainting(false);
  }
  static bool Dark(TColor c) {
    const uint32_t p = uint32_t(c);
    return std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}) <= 0x60;
  }
  // Rows of pixels in [ATop, ABottom) of the column's cell span holding a
  // dark (text) pixel.
  static std::vector<Integer> TextLines(const TRasterImage& AImage, const TRect& ACell, Integer ATop, Integer ABottom) {
    std::vector<Integer> lines;
    for (Integer y = ATop; y < ABottom; ++y)
      for (Integer x = ACell.Left + 1; x < ACell.Right - 1; ++x)
        if (Dark(AImage.Pixel(x, y))) {
          lines.push_back(y);
          break;
        }
    return lines;
  }
};

TEST_F(DbGridGroupsPaintTest, MergedCellScrolledHalfOutPaintsFromItsFirstVisibleRow) {
  OpenGrouped(4);
  // Kind A holds rows 0-19; with the focus on row 29 the page starts at
  // row 10, so half of A's cell is above the top.
  grid->SetFocus();
  grid->SetSelectedColIndex(2);
  Process();
  grid->DataController()->ChangeFocusedRowIndex(29);
  Process();
  ASSERT_EQ(grid->DbGridView()->GetFirstRowIndex(), 10);
  ASSERT_EQ(Range(Kind(), 12), std::make_pair(Integer(0), Integer(19)));
  TRasterImage img = CaptureForm(form.get(), true);
  const Integer kindCol = grid->IndicatorOffset(), top = grid->TitleOffset();
  const TRect first = grid->CellRect(kindCol, top), last = grid->CellRect(kindCol, top + 9);
  const TRect below = grid->CellRect(kindCol, top + 10);
  // One cell from the first data line to row 19: no row lines inside it,
  // while the Name column beside it keeps them.
  const TRect name = grid->CellRect(kindCol + 2, top);
  EXPECT_EQ(img.Pixel(name.Right - 3, name.Bottom), grid->LineCellsColor) << "a line below a plain cell";
  for (Integer r = 0; r < 9; ++r) {
    const TRect cell = grid->CellRect(kindCol, top + r);
    EXPECT_EQ(img.Pixel(cell.Right - 3, cell.Bottom), clWhite) << "no line inside the merged cell, row " << r;
  }
  EXPECT_EQ(img.Pixel(last.Right - 3, last.Bottom), grid->LineCellsColor) << "the line closing A's cell";
  // The text "A" is written once, centred in the part in view.
  const std::vector<Integer> lines = TextLines(img, first, first.Top, last.Bottom);
  ASSERT_FALSE(lines.empty());
  EXPECT_NEAR((lines.front() + lines.back()) / 2.0, (first.Top + last.Bottom) / 2.0, 3.0);
  EXPECT_LT(lines.back() - lines.front(), 16) << "one line of text";
  TgaDrawColumnCellArgs* args = grid->GetDrawCellArgs(top, kindCol);
  EXPECT_EQ(args->Text(), "A");
  EXPECT_EQ(args->Rect().Top, first.Top);
  EXPECT_GE(args->Rect().Bottom, last.Bottom - 1);
  // B's cell starts below with its own text.
  EXPECT_EQ(grid->GetDrawCellArgs(top + 10, kindCol)->Text(), "B");
  EXPECT_FALSE(TextLines(img, below, below.Top, grid->CellRect(kindCol, top + 19).Bottom).empty());
}

TEST_F(DbGridGroupsPaintTest, ScrollingRepaintsTheMergedCellWhole) {
  OpenGrouped(4);
  grid->SetFocus();
  Process();
  // Scroll down a row at a time, by the grid's own key handling.
  for (Integer i = 0; i < 25; ++i) {
    PressKey(form.get(), VK_DOWN);
  }
  const Integer firstRow = grid->DbGridView()->GetFirstRowIndex();
  ASSERT_GT(firstRow, 0);
  ASSERT_LT(firstRow, 20) << "A's cell still in view";
  TRasterImage img = CaptureForm(form.get(), true);
  const Integer kindCol = grid->IndicatorOffset(), top = grid->TitleOffset();
  const TRect first = grid->CellRect(kindCol, top), last = grid->CellRect(kindCol, top + 19 - firstRow);
  const std::vector<Integer> lines = TextLines(img, first, first.Top, last.Bottom);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.back() - lines.front(), 16) << "one copy of the text, not one per scroll step";
  EXPECT_NEAR((lines.front() + lines.back()) / 2.0, (first.Top + last.Bottom) / 2.0, 3.0);
}

}  // namespace
