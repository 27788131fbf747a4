// The standard grid: rows kept in its own storage, filled from code by row
// or by record, bill mode's minimum rows, and editing through the buffer.
#include <gtest/gtest.h>

#include <cmath>

#include "griddata/uvqMemDataset.h"
#include "grids/uvqStdGrids.h"
#include "platform/ui/Forms.h"

namespace {

class TTestStdGrid : public TvqCustomStdGrid {
 public:
  using TvqCustomStdGrid::TvqCustomStdGrid;
  using TvqCustomStdGrid::KeyPress;

  bool RejectBlank = false;
  void DoFilterRecord(Integer ARecordIndex, bool& AAccept) override {
    if (RejectBlank && RecordIsBlank(ARecordIndex)) AAccept = false;
  }
};

class StdGridTest : public testing::Test {
 protected:
  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 600);
    grid = Create<TTestStdGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, 400);
    name = grid->Columns()->Add("cName", "Name", TFieldType::ftString, 80, true);
    amount = grid->Columns()->Add("cAmount", "Amount", TFieldType::ftFloat, 80, true);
    qty = grid->Columns()->Add("cQty", "Qty", TFieldType::ftInteger, 80, true);
    form->Show();
    Process();
  }
  void TearDown() override { form.reset(); }
  static void Process() { Application->ProcessMessages(); }
  void BillMode(Integer AMin) {
    grid->SetIsVchGrid(true);
    grid->SetMinRowCount(AMin);
    Process();
  }
  // Runs AStep and answers the message of the exception it raised.
  template <class F>
  static String ErrorOf(F AStep) {
    try {
      AStep();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no error)";
  }

  TOwned<TForm> form;
  TTestStdGrid* grid = nullptr;
  TvqCustomStdColumn* name = nullptr;
  TvqCustomStdColumn* amount = nullptr;
  TvqCustomStdColumn* qty = nullptr;
};

TEST_F(StdGridTest, OptionsAlwaysKeepModifyOnly) {
  EXPECT_TRUE(grid->Options().Contains(TgaDBGridOption::dgAlwaysShowSelection));
  EXPECT_TRUE(grid->Options().Contains(TgaDBGridOption::dgModifyOnly));
  TgaDBGridOptions o = grid->Options();
  o.Exclude(TgaDBGridOption::dgModifyOnly);
  grid->SetOptions(o);
  EXPECT_TRUE(grid->Options().Contains(TgaDBGridOption::dgModifyOnly));
}

TEST_F(StdGridTest, BillModeKeepsTheMinimumOfEmptyRows) {
  BillMode(5);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->RowIndex(), 0);
  for (Integer r = 0; r < 5; ++r) EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(r)));
  grid->SetCellValue(name, 2, "x");
  grid->SetCellValue(name, 6, "y");
  EXPECT_EQ(grid->RowCount(), 7);
  grid->ClearData();
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(2)));
}

TEST_F(StdGridTest, SetCellValueBelowTheLastRowAppendsTheMissingRows) {
  BillMode(5);
  grid->SetCellValue(amount, 7, 12.5);
  ASSERT_EQ(grid->RowCount(), 8);
  const Integer record = grid->RowIndexToBackIndex(7);
  EXPECT_EQ(grid->GetBackCellValue(amount, record).AsDouble(), 12.5);
  EXPECT_EQ(grid->BackIndexToRowIndex(record), 7);
  for (Integer r = 5; r < 7; ++r) EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(r))) << r;
  EXPECT_EQ(grid->GetCellValue(amount, 7).AsDouble(), 12.5);
}

}  // namespace
