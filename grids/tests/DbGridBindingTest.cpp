// The data-bound grid over a dataset: binding, columns from fields, the
// row window, the scroll bar, and the grid following the dataset.
#include <gtest/gtest.h>

#include "grids/tests/DbGridTestUtil.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Windows.h"

namespace {

TScrollInfo VertBar(TWinControl* c) {
  TScrollInfo si;
  si.fMask = SIF_ALL;
  GetScrollInfo(c->Handle(), SB_VERT, si);
  return si;
}

bool VertBarShown(TWinControl* c) { return IsScrollBarVisible(c->Handle(), SB_VERT); }

// A dataset that only reads forward.
class TForwardOnlyDataset : public TvqMemDataset {
 public:
  using TvqMemDataset::TvqMemDataset;
  bool IsUniDirectional() const override { return true; }
};

}  // namespace

TEST_F(DbGridTest, NewGridDefaults) {
  EXPECT_EQ(grid->Options().Bits(), 0x02001AFDu);
  EXPECT_FALSE(grid->ReadOnly());
  EXPECT_EQ(grid->IndicatorTitle(), "行号");
  EXPECT_EQ(grid->HotKeyList()->Count(), 1);
  Show();
  EXPECT_EQ(grid->TitleOffset(), 1);
  EXPECT_EQ(grid->GetColWidths(0), 40);
}

TEST_F(DbGridTest, OpenGivesOneColumnPerFieldAndTheRowsThatFit) {
  Open(100);
  ASSERT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->GetColWidths(0), 40);
  EXPECT_EQ(grid->TitleOffset(), 1);
  EXPECT_EQ(grid->Columns()->GetColumn(1)->FieldName(), "Name");
  EXPECT_FALSE(grid->Columns()->GetColumn(1)->IsStored());
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(1), 2), "N3");
  // The grid holds the rows that fit, never the data rows.
  EXPECT_EQ(DataRowsShown(), 20);
  EXPECT_EQ(grid->DataRowCount(), 100);
  // The bar: 1 .. rows + page - 1, page = visible rows, position = focus + 1.
  TScrollInfo si = VertBar(grid);
  EXPECT_EQ(si.nMin, 1);
  EXPECT_EQ(si.nPage, 20u);
  EXPECT_EQ(si.nMax, 100 + 20 - 1);
  EXPECT_EQ(si.nPos, 1);
  grid->SetSelectedRowIndex(42);
  Process();
  EXPECT_EQ(VertBar(grid).nPos, 43);
}

TEST_F(DbGridTest, TitleRowsFollowTheDeepestShowingColumn) {
  Open(10);
  auto* cols = grid->Columns();
  cols->SetState(TgaDBGridColumnsState::csCustomized);
  Process();
  TgaColumn* band = cols->Add();
  band->Title()->SetCaption("Band");
  band->SetExpanded(true);
  cols->GetColumn(1)->SetParentColumn(band);
  Process();
  EXPECT_EQ(grid->TitleOffset(), 2);
  EXPECT_EQ(grid->LockFixedRows(), 2);
  cols->GetColumn(1)->SetParentColumn(nullptr);
  Process();
  EXPECT_EQ(grid->TitleOffset(), 1);
}

TEST_F(DbGridTest, SmallAndEmptyDatasets) {
  grid->SetMinRowCount(5);
  Open(2);
  EXPECT_EQ(DataRowsShown(), 5);
  EXPECT_FALSE(VertBarShown(grid));

  data->First();
  while (!data->IsEmpty()) data->Delete();
  Process();
  EXPECT_EQ(grid->DataRowCount(), 0);
  EXPECT_EQ(grid->RowCount(), grid->TitleOffset() + 1);
  EXPECT_FALSE(VertBarShown(grid));
}

TEST_F(DbGridTest, ClosingDropsTheDefaultColumnsAndReopeningBringsThemBack) {
  Open(10);
  data->Close();
  Process();
  EXPECT_EQ(grid->DataRowCount(), 0);
  // One empty column stands in for the missing fields.
  ASSERT_EQ(grid->Columns()->Count(), 1);
  EXPECT_EQ(grid->Columns()->GetColumn(0)->Field(), nullptr);
  EXPECT_EQ(grid->ColCount(), 2);
  data->Open();
  Process();
  EXPECT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->DataRowCount(), data->RecordCount());
  // A removed field loses its column, the others keep theirs.
  data->Close();
  data->Fields().Fields(2)->Free();
  data->Open();
  Process();
  ASSERT_EQ(grid->Columns()->Count(), 3);
  EXPECT_EQ(grid->Columns()->GetColumn(2)->FieldName(), "Day");
}

TEST_F(DbGridTest, CustomisedColumnsKeepTheirOrderAndSurviveAClose) {
  Open(10);
  auto* cols = grid->Columns();
  cols->Clear();
  cols->Add("Name", "Name", 80, true);
  cols->Add("ID", "ID", 50, true);
  Process();
  ASSERT_EQ(cols->Count(), 2);
  EXPECT_EQ(cols->GetState(), TgaDBGridColumnsState::csCustomized);
  EXPECT_EQ(grid->GetColWidths(1), 80);
  EXPECT_EQ(grid->GetCellText(cols->GetColumn(1), 0), "1");
  data->Close();
  Process();
  EXPECT_EQ(cols->Count(), 2);
}

TEST_F(DbGridTest, FollowsTheDataset) {
  Open(100);
  data->Last();
  Process();
  EXPECT_EQ(grid->FocusedRowIndex(), 99);
  data->First();
  Process();
  EXPECT_EQ(grid->FocusedRowIndex(), 0);
  data->Next();
  Process();
  EXPECT_EQ(grid->FocusedRowIndex(), 1);
  ASSERT_TRUE(data->Locate("ID", Variant(Integer(50)), TLocateOptions()));
  Process();
  EXPECT_EQ(grid->FocusedRowIndex(), 49);
  data->Append();
  data->Fields().Fields(0)->SetAsInteger(101);
  data->Post();
  Process();
  EXPECT_EQ(grid->DataRowCount(), 101);
  data->Delete();
  Process();
  EXPECT_EQ(grid->DataRowCount(), 100);
}

TEST_F(DbGridTest, TheWindowKeepsTheFocusedRowOnAFullPage) {
  Open(100);
  grid->SetSelectedRowIndex(99);
  Process();
  EXPECT_EQ(grid->TopRowIndex(), 80);
  EXPECT_EQ(grid->DbGridView()->GetActiveRowIndex(), 19);
  EXPECT_EQ(grid->Row(), grid->TitleOffset() + 19);
  grid->SetSelectedRowIndex(10);
  Process();
  EXPECT_EQ(grid->TopRowIndex(), 10);
  EXPECT_EQ(grid->DbGridView()->GetActiveRowIndex(), 0);
}

TEST_F(DbGridTest, PagesCountRowsOfTheirOwnHeight) {
  Open(100);
  EXPECT_EQ(grid->CalcPageEndRowIndex(0, true), 19);
  EXPECT_EQ(grid->CalcPageEndRowIndex(99, false), 80);
  EXPECT_EQ(grid->CalcPageEndRowIndex(99, true), 99);
  // A row of three rows' height takes their room; the first row is
  // always taken even when it does not fit.
  grid->RowHeights[5] = 3 * 18 + 2;
  EXPECT_EQ(grid->CalcPageEndRowIndex(0, true), 17);
  grid->RowHeights[40] = 1000;
  EXPECT_EQ(grid->CalcPageEndRowIndex(40, true), 40);
}

TEST_F(DbGridTest, AForwardOnlyDatasetIsRefused) {
  Open(3);
  auto forward = MakeOwned<TForwardOnlyDataset>(nullptr);
  auto src = MakeOwned<TDataSource>(nullptr);
  src->SetDataSet(forward.get());
  try {
    grid->SetDataSource(src.get());
    FAIL() << "a forward-only dataset was taken";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "不允许在一个单向数据集上进行该操作。");
  }
  EXPECT_EQ(grid->DataSource(), source.get());
  EXPECT_EQ(grid->DataRowCount(), 3);
}

TEST_F(DbGridTest, AFreedDataSourceOrDatasetLeavesAnEmptyGrid) {
  Open(10);
  data.reset();
  Process();
  EXPECT_EQ(grid->DataRowCount(), 0);
  grid->Repaint();
  source.reset();
  Process();
  EXPECT_EQ(grid->DataSource(), nullptr);
  grid->Repaint();
  EXPECT_EQ(grid->DataRowCount(), 0);
}

TEST_F(DbGridTest, ScrollingMovesPixelsOnlyOverRowsOfTheDefaultHeight) {
  Open(100);
  // The current row at the bottom, beside the strip the move uncovers
  // (the system keeps one update rectangle).
  grid->SetSelectedRowIndex(19);
  Process();
  grid->Repaint();
  const Integer allCells = grid->ColCount() * grid->RowCount();
  // Rows of the default height: the picture moves, and only the uncovered
  // rows and the current rows are painted again.
  grid->CellsDrawn = 0;
  grid->Scroll(2);
  const Integer moved = grid->CellsDrawn;
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, allCells / 2);
  // A row of its own height on the way: the whole data area is painted.
  grid->RowHeights[grid->TopRowIndex() + 1] = 40;
  grid->CellsDrawn = 0;
  grid->Scroll(2);
  EXPECT_GE(grid->CellsDrawn, grid->ColCount() * (grid->RowCount() - grid->TitleOffset()));
}

// A display format given to a column of an open grid shows at once, with
// no reload of the records; taken away, the plain texts come back.
TEST_F(DbGridTest, ADisplayFormatSetOnAnOpenGridShowsAtOnce) {
  Open(5);
  TgaColumn* amount = grid->Columns()->GetColumn(2);
  ASSERT_EQ(grid->GetCellText(amount, 3), "4.5");
  const Integer loads = grid->DataController()->RecordCount();
  struct Case {
    const char* Format;
    const char* Row1;
    const char* Row3;
  } cases[] = {{"0.00", "1.50", "4.50"}, {"#,##0.0元", "1.5元", "4.5元"}, {"", "1.5", "4.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    amount->SetDisplayFormat(c.Format);
    Process();
    EXPECT_EQ(grid->GetCellText(amount, 1), c.Row1);
    EXPECT_EQ(grid->GetCellText(amount, 3), c.Row3);
  }
  EXPECT_EQ(grid->DataController()->RecordCount(), loads);
}
