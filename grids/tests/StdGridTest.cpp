// The standard grid: rows kept in its own storage, filled from code by row
// or by record, bill mode's minimum rows, and editing through the buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "griddata/uvqMemDataset.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqStdGrids.h"
#include "grids/uvqDbEditer.h"
#include "platform/ui/Forms.h"

namespace {

// Makes KeyPress callable from the tests and adds a record filter that a test switches on with
// RejectBlank.
class TTestStdGrid : public TvqCustomStdGrid {
 public:
  using TvqCustomStdGrid::TvqCustomStdGrid;
  using TvqCustomStdGrid::KeyPress;

  bool RejectBlank = false;
  // The hook only ever lowers AAccept and leaves it as it came otherwise, so with RejectBlank off
  // it changes nothing. ARecordIndex is a storage index and goes to RecordIsBlank as it is,
  // without the row conversion the tests use.
  void DoFilterRecord(Integer ARecordIndex, bool& AAccept) override {
    if (RejectBlank && RecordIsBlank(ARecordIndex)) AAccept = false;
  }
};

// Both vectors grow together, so entry i of Rows and entry i of Columns belong to the same event.
struct SelectRecorder {
  std::vector<Integer> Rows;
  std::vector<TgaColumn*> Columns;
  void OnSelect(TvqCustomStdGrid*, TvqSelectCellArgs* AArgs) {
    Rows.push_back(AArgs->RowIndex());
    Columns.push_back(AArgs->Column());
  }
};

// Each test starts with a shown form and a grid of three columns, one string, one float and one
// integer, which cover the value types the tests store. Bill mode is off until a test calls
// BillMode.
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
  // The grid is created with the form as its owner, so dropping the form takes the grid along; the
  // raw grid and column pointers must not be used after this.
  void TearDown() override { form.reset(); }
  static void Process() { Application->ProcessMessages(); }
  // Pumps the messages at the end, so a test counts rows only after posted work has run.
  void BillMode(Integer AMin) {
    grid->SetIsVchGrid(true);
    grid->SetMinRowCount(AMin);
    Process();
  }
  // Runs AStep and answers the message of the exception it raised.
  template <class F>
  static String ErrorOf(F AStep) {
    // Only the platform's Exception is turned into text; anything else thrown leaves the helper
    // and fails the test.
    try {
      AStep();
    } catch (const Exception& e) {
      return e.Message();
    }
    // Differs from each message the tests expect, so a step that wrongly succeeds shows up as a
    // mismatch.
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
  // Works on a copy of the options, so the flag is really missing from the set handed to
  // SetOptions, and its presence afterwards comes from the grid.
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
  // Row 6 lies two past the last row, 4, so rows 5 and 6 are added and the count goes from 5 to 7.
  grid->SetCellValue(name, 6, "y");
  EXPECT_EQ(grid->RowCount(), 7);
  // Clearing falls back to the minimum of 5, not to 0 and not to the 7 reached before. Row 2
  // exists again but without its "x".
  grid->ClearData();
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(2)));
}

TEST_F(StdGridTest, SetCellValueBelowTheLastRowAppendsTheMissingRows) {
  BillMode(5);
  // With rows 0 to 4 present, writing row 7 adds rows 5, 6 and 7, which makes 8. Only row 7 gets
  // content; the two in between must stay blank.
  grid->SetCellValue(amount, 7, 12.5);
  ASSERT_EQ(grid->RowCount(), 8);
  // Values are stored by record, so the row is converted first, and the way back must give the
  // same row.
  const Integer record = grid->RowIndexToBackIndex(7);
  EXPECT_EQ(grid->GetBackCellValue(amount, record).AsDouble(), 12.5);
  EXPECT_EQ(grid->BackIndexToRowIndex(record), 7);
  for (Integer r = 5; r < 7; ++r) EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(r))) << r;
  EXPECT_EQ(grid->GetCellValue(amount, 7).AsDouble(), 12.5);
}

TEST_F(StdGridTest, BadInputRaisesItsMessageAndLeavesTheGridAlone) {
  BillMode(3);
  grid->SetCellValue(name, 1, "keep");
  EXPECT_EQ(ErrorOf([&] { grid->SetCellValue(name, -1, "x"); }), "RowIndex 不能小于0");
  // Uses -2 because -1 is a valid argument here: it asks for the footer value.
  EXPECT_EQ(ErrorOf([&] { grid->GetBackCellValue(name, -2); }), "GetBackCellValue参数错误，不能取-2行的数据");
  EXPECT_EQ(ErrorOf([&] { grid->SetMinRowCount(-1); }), "编辑行数不能小于0");
  EXPECT_EQ(ErrorOf([&] { grid->SetSelectedColumn(nullptr); }), "不能指定空选择列！");
  // Until EndLockLayout, changing the dataset or the minimum row count is refused, even with
  // otherwise valid arguments such as 8.
  grid->BeginLockLayout();
  EXPECT_EQ(ErrorOf([&] { grid->SetDataset(nullptr); }), "不能在列锁定过程中设置数据源！");
  EXPECT_EQ(ErrorOf([&] { grid->SetMinRowCount(8); }), "不能在列锁定过程中设置单据编辑行数！");
  grid->EndLockLayout();
  // After six refused calls the count, the minimum and the stored text are unchanged, so a refused
  // call leaves no partial effect.
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->MinRowCount(), 3);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 1)), "keep");
}

// Rows are only added to a grid that shows all its records: while grouped
// or filtered, appending raises and the minimum adds nothing.
TEST_F(StdGridTest, NoRowsAreAddedWhileGroupedOrFiltered) {
  BillMode(3);
  // The values are 1, 2 and 3, so the filter "qty greater than 0" hides none of them. Appending is
  // refused because a filter exists, not because rows are missing from view.
  for (Integer r = 0; r < 3; ++r) grid->SetCellValue(qty, r, r + 1);
  struct Case {
    const char* what;
    std::function<void()> on, off;
  };
  ComPtr<IgaFilterList> filter = grid->GetFilter();
  ASSERT_TRUE(filter);
  // Each case carries its own way in and way out. Grouping by name passes level 0 to group and -1
  // to ungroup.
  const Case cases[] = {
      {"grouped", [&] { grid->DataController()->ChangeGrouping(name->DataField(), 0); },
       [&] { grid->DataController()->ChangeGrouping(name->DataField(), -1); }},
      {"filtered", [&] { filter->AddItem(qty, TvqFilterOperatorKind::foGreater, Variant(0), "0"); },
       [&] { filter->Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.on();
    Process();
    ASSERT_FALSE(grid->CanAppendRow());
    // Counted in records, because grouping and filtering act on the rows shown, while an append
    // would show up in storage.
    const Integer records = grid->DataController()->RecordCount();
    EXPECT_EQ(ErrorOf([&] { grid->AppendRow(1); }), "分组或有过滤的情况下不能增加行！");
    // Row 9 does not exist, so the write needs an append and fails with the same message as
    // AppendRow.
    EXPECT_EQ(ErrorOf([&] { grid->SetCellValue(qty, 9, 5); }), "分组或有过滤的情况下不能增加行！");
    // Raising the minimum from 3 to 6 does not raise an error here; it just adds no record for
    // now.
    grid->SetMinRowCount(6);
    Process();
    EXPECT_EQ(grid->DataController()->RecordCount(), records);
    grid->ClearData();  // empties the grid and adds no rows
    Process();
    EXPECT_EQ(grid->DataController()->RecordCount(), 0);
    c.off();
    // With the grouping or filter gone, clearing fills up to 6, the minimum set while appending
    // was blocked, which shows that it was kept.
    grid->ClearData();
    Process();
    EXPECT_TRUE(grid->CanAppendRow());
    EXPECT_EQ(grid->RowCount(), 6);
    // Restores minimum 3 and the values 1 to 3, so the next case starts from the same state as the
    // first.
    grid->SetMinRowCount(3);
    grid->ClearData();
    for (Integer r = 0; r < 3; ++r) grid->SetCellValue(qty, r, r + 1);
  }
}

// Clearing the dataset of a bill-mode grid empties its rows and brings
// the minimum of blank rows back, inside a layout batch or not.
TEST_F(StdGridTest, ClearingTheDatasetInBillModeKeepsTheMinimumRows) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Name", TFieldType::ftString, 20);
  data->CreateDataset();
  for (const char* n : {"a", "b"}) {
    data->Append();
    data->FieldByName("Name")->SetAsString(n);
    data->Post();
  }
  // The dataset has two records and the minimum is 6, so a bound grid shows "a", "b" and four
  // blank rows.
  BillMode(6);
  // The second pass binds the same dataset to the same grid again, so it also covers rebinding
  // after a clear. Each pass ends unbound, which matters because data is destroyed before TearDown
  // drops the grid.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "inside BeginLayout" : "alone");
    grid->SetDataset(data.get());
    Process();
    ASSERT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(VarToStr(grid->GetCellValue(name, 1)), "b");
    if (batch) grid->BeginLayout();
    grid->SetDataset(nullptr);
    // The checks wait until the batch is closed and the messages are pumped; nothing is claimed
    // about the rows inside the batch.
    if (batch) grid->EndLayout();
    Process();
    EXPECT_EQ(grid->Dataset(), nullptr);
    EXPECT_EQ(grid->RowCount(), 6);
    for (Integer r = 0; r < grid->RowCount(); ++r)
      EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(r))) << r;
    EXPECT_EQ(grid->RowIndex(), 0);
  }
}

TEST_F(StdGridTest, BackIndexesPassNegativesThroughAndMinusOneIsTheFooter) {
  EXPECT_EQ(grid->RowIndexToBackIndex(-3), -3);
  EXPECT_EQ(grid->BackIndexToRowIndex(-3), -3);
  // Record -1 answers the column's foot value. It is compared as text, so the two need not be
  // variants of the same type.
  EXPECT_EQ(VarToStr(grid->GetBackCellValue(amount, -1)), VarToStr(amount->InternalGetFootValue()));
  EXPECT_TRUE(grid->GetBackCellValue(nullptr, 0).IsNull());
}

TEST_F(StdGridTest, ARejectingFilterHookKeepsTheCountShortButReturns) {
  grid->RejectBlank = true;
  // The hook is already on when the minimum is applied, so the blank rows bill mode adds are the
  // ones it rejects at the next refresh.
  BillMode(5);
  // Refiltered, every blank row is hidden: the count stays short of the
  // minimum however often rows are added.
  grid->DataController()->Refresh();
  ASSERT_EQ(grid->RowCount(), 0);
  const Integer records = grid->DataController()->RecordCount();
  // The count is 0 and the minimum 5, so 5 records are appended in a single pass. Repeating until
  // the count reached 5 could go on for ever, as each refilter hides the new rows again.
  grid->CheckGridMinRowCount();  // returns, having appended the missing 5 once
  EXPECT_EQ(grid->DataController()->RecordCount(), records + 5);
  grid->DataController()->Refresh();
  EXPECT_EQ(grid->RowCount(), 0);
  grid->SetMinRowCount(5);
  grid->ClearData();
  // Only an upper bound is checked: the blank rows may or may not be visible after the clear, but
  // there must not be more than the minimum.
  EXPECT_LE(grid->RowCount(), 5);
}

// A write below the last row of a grid whose filter hook hides blank
// rows: the missing rows come in one batch, and the value lands on the
// record the target row shows, never on another (or on no) record.
TEST_F(StdGridTest, AWriteBelowRowsAFilterHookHidesLandsOnItsOwnRecord) {
  grid->RejectBlank = true;
  BillMode(2);
  grid->DataController()->Refresh();
  ASSERT_EQ(grid->RowCount(), 0);
  const Integer records = grid->DataController()->RecordCount();
  grid->SetCellValue(amount, 3, 12.5);
  // No row is visible and row 3 is the target, so rows 0 to 3 are missing and 4 records are added.
  // The 2 hidden records from bill mode are not reused.
  EXPECT_EQ(grid->DataController()->RecordCount(), records + 4);
  ASSERT_GE(grid->RowCount(), 4);
  // Hidden records make row and record numbers differ, so the target is looked up and not assumed
  // to be 3.
  const Integer target = grid->RowIndexToBackIndex(3);
  EXPECT_EQ(grid->GetBackCellValue(amount, target).AsDouble(), 12.5);
  // Runs over all records, hidden ones included, so a value written to a wrong record would be
  // found.
  for (Integer r = 0; r < grid->DataController()->RecordCount(); ++r)
    EXPECT_EQ(grid->RecordIsBlank(r), r != target) << r;
  // Refiltered, the written row stays and the blank ones go.
  grid->DataController()->Refresh();
  ASSERT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->GetCellValue(amount, 0).AsDouble(), 12.5);
}

TEST_F(StdGridTest, RecordIsBlankLooksAtStoredContent) {
  struct Case {
    const char* what;
    Variant text, number, count;
    bool blank;
  };
  // Text made only of spaces is blank while " a " is not. Numbers are compared with a tolerance:
  // 1E-11 passes as zero, 0.5 does not. One filled column is enough to make a record not blank.
  const Case cases[] = {
      {"nothing", Variant::Null(), Variant::Null(), Variant::Null(), true},
      {"blanks, zero, 1E-11", "   ", 1E-11, 0, true},
      {"text", " a ", Variant::Null(), Variant::Null(), false},
      {"amount", Variant::Null(), 0.5, Variant::Null(), false},
      {"count", Variant::Null(), Variant::Null(), 3, false},
  };
  Integer row = 0;
  for (const Case& c : cases) {
    grid->SetCellValue(name, row, c.text);
    grid->SetCellValue(amount, row, c.number);
    grid->SetCellValue(qty, row, c.count);
    EXPECT_EQ(grid->RecordIsBlank(grid->RowIndexToBackIndex(row)), c.blank) << c.what;
    ++row;
  }
}

TEST_F(StdGridTest, ARecordWithOnlyAComputedValueIsBlank) {
  auto* total = grid->Columns()->Add("cTotal", "Total", TFieldType::ftFloat, 80, true);
  // The expression refers to columns by their titles, Amount and Qty, not by cAmount and cQty.
  total->SetValueExpression("Amount*Qty+1");
  grid->SetCellValue(name, 0, Variant::Null());
  EXPECT_TRUE(grid->RecordIsBlank(grid->RowIndexToBackIndex(0)));
  // 2 * 3 + 1 gives 7; after Qty becomes 4 the result is 2 * 4 + 1, or 9. Messages are pumped
  // before each read.
  grid->SetCellValue(amount, 1, 2);
  grid->SetCellValue(qty, 1, 3);
  Process();
  EXPECT_EQ(grid->GetCellValue(total, 1).AsDouble(), 7);
  EXPECT_EQ(grid->GetCellText(total, 1), "7");
  grid->SetCellValue(qty, 1, 4);
  Process();
  EXPECT_EQ(grid->GetCellText(total, 1), "9");
}

TEST_F(StdGridTest, EditTextOfFloatsShowsWhatADoubleHolds) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // About 15 significant digits are shared out: 123.4567890123456 uses 3 before the point, which
  // leaves 12 decimals, and 12345678901234.56 uses 14, which leaves 1. 1E17 has 18 digits, so the
  // remainder of -3 has to count as 0.
  const Case cases[] = {
      {"", 123.456, "123.456"},
      {"", 1.0 / 3, "0.3333333333333"},         // 13 decimals
      // The cell answers its value rounded to what the format shows; a
      // format with 15 decimals shows the edit text's own width.
      {"0.###############", 1.0 / 3, "0.3333333333333"},  // 15 - 1 digit, at most 13
      {"0.###############", 123.4567890123456, "123.456789012346"},  // 12 decimals
      {"#,##0.00", 123.456, "123.46"},
      {"#,##0.00", 12345678901234.56, "12345678901234.6"},  // 1 decimal
      {"#,##0.00", 1E17 + 0.5, "100000000000000000"},      // no decimals, not a negative count
  };
  for (const Case& c : cases) {
    // The format is cleared before storing and set after it, so the case's format affects only how
    // the value is read back.
    amount->SetDisplayFormat("");
    grid->SetCellValue(amount, 0, c.value);
    amount->SetDisplayFormat(c.format);
    // GetEditCellText takes a column but no row and answers for the focused one, so row 0 must
    // have the focus.
    grid->SetRowIndex(0);
    EXPECT_EQ(grid->GetEditCellText(amount), c.text) << c.format << " " << c.value;
  }
  grid->SetCellValue(amount, 0, Variant::Null());
  EXPECT_EQ(grid->GetEditCellText(amount), "");
}

TEST_F(StdGridTest, ClosingBracketIsSwallowed) {
  char key = ']';
  grid->KeyPress(key);
  // The key is passed by reference, and setting it to 0 is how it is swallowed.
  EXPECT_EQ(key, 0);
  key = 'a';
  grid->KeyPress(key);
  EXPECT_EQ(key, 'a');
}

TEST_F(StdGridTest, EditBufferNamesNamelessColumnsByTheirPosition) {
  TOwned<TForm> f(CreateNewForm<TForm>(Application));
  auto* g = Create<TTestStdGrid>(f.get());
  // Starts from an empty list, so the four columns added below have positions 0 to 3, the numbers
  // used in the field names.
  g->Columns()->Clear();
  g->Columns()->Add("a", "", TFieldType::ftInteger, 50, true);
  g->Columns()->Add("b", "B", TFieldType::ftString, 50, true);
  g->Columns()->Add("c", "B", TFieldType::ftFloat, 50, true);  // same name: skipped
  g->Columns()->Add("d", "", TFieldType::ftUnknown, 50, true);
  TOwned<TDataSet> ds(g->CreateInternalDataset(nullptr));
  // The number is the column's position among all columns, not among the nameless ones: the second
  // nameless column is itField3, not itField1.
  ASSERT_NE(ds->FindField("itField0"), nullptr);
  ASSERT_NE(ds->FindField("itField3"), nullptr);
  EXPECT_EQ(ds->FindField("itField1"), nullptr);
  // Four columns give three fields, because the second column named B adds none.
  EXPECT_EQ(ds->Fields().Count(), 3);
  EXPECT_EQ(ds->FindField("itField0")->DataType(), TFieldType::ftInteger);
  // A column of unknown type gets a string field; column and field both report a length of 100.
  EXPECT_EQ(ds->FindField("itField3")->DataType(), TFieldType::ftString);
  EXPECT_EQ(g->Columns()->GetColumn(3)->FieldLength(), 100);
  EXPECT_EQ(ds->FindField("itField3")->Size(), 100);
}

TEST_F(StdGridTest, MoveAfterPlacesTheColumnBesideItsAnchor) {
  TOwned<TForm> f(CreateNewForm<TForm>(Application));
  auto* g = Create<TTestStdGrid>(f.get());
  g->Columns()->Clear();
  for (char c = 'a'; c <= 'f'; ++c) g->Columns()->Add(String(1, c), String(1, c), TFieldType::ftString, 50, true);
  auto* cols = g->Columns();
  auto at = [&](Integer i) { return cols->GetColumn(i); };
  auto* c5 = at(5);
  // Moving f left, behind c, gives a b c f d e: the new index is the anchor's plus one.
  cols->MoveAfter(c5, at(2));
  EXPECT_EQ(c5->Index(), 3);
  auto* c2 = at(2);
  // Moving c right, behind e at index 5, gives a b f d e c. Taking c out shifts e to 4, so the
  // column ends at 5 and not at 6.
  cols->MoveAfter(c2, at(5));
  EXPECT_EQ(c2->Index(), 5);
  // Without an anchor the column goes to the front.
  cols->MoveAfter(c2, nullptr);
  EXPECT_EQ(c2->Index(), 0);
}

TEST_F(StdGridTest, TypedTextCommitsThroughTheBufferIntoStorage) {
  BillMode(2);
  grid->SetRowIndex(1);
  grid->SetEditValue(amount, "12.25");
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 12.25);
  grid->SetRowIndex(0);
  grid->SetEditValue(amount, "3");
  // The buffer still holds row 0's 3: a refused text must not write it
  // into row 1.
  grid->SetRowIndex(1);
  // Row 1 keeps its 12.25 and row 0 its 3, so the refused text is dropped without touching either
  // row.
  grid->SetEditValue(amount, "abc");
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 12.25);
  EXPECT_EQ(grid->GetCellValue(amount, 0).AsDouble(), 3);
  grid->SetEditValue(name, "hello");
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 1)), "hello");
}

TEST_F(StdGridTest, SelectCellFiresOncePerFocusChange) {
  BillMode(4);
  SelectRecorder rec;
  std::vector<Integer>& rows = rec.Rows;
  grid->OnSelectCell = TvqSelectCellEvent(&rec, &SelectRecorder::OnSelect);
  Process();
  // Drops what enabling bill mode and the first focus reported, so only the moves below are
  // counted.
  rows.clear();
  // Two moves before the messages are pumped give one event, and it carries the final row, 3.
  grid->SetRowIndex(2);
  grid->SetRowIndex(3);
  Process();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], 3);
  // Row 3 already has the focus, so setting it again reports nothing.
  grid->SetRowIndex(3);
  Process();
  EXPECT_EQ(rows.size(), 1u);
}

TEST_F(StdGridTest, ClickingACellReportsItsColumnAndTheFocusedRow) {
  BillMode(4);
  SelectRecorder rec;
  grid->OnSelectCell = TvqSelectCellEvent(&rec, &SelectRecorder::OnSelect);
  Process();
  rec.Rows.clear();
  rec.Columns.clear();
  // CellRect counts in raw columns and includes the title rows, so both coordinates are converted;
  // the click lands in data row 2.
  const TRect r = grid->CellRect(grid->DataToRawColumn(amount->Index()), grid->TitleOffset() + 2);
  ClickAt(form.get(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  ASSERT_FALSE(rec.Columns.empty());
  // A click may report more than once: the first event must already name the clicked column, and
  // the last one must agree with the focused row.
  EXPECT_EQ(rec.Columns.front(), amount);
  EXPECT_EQ(rec.Rows.back(), grid->RowIndex());
  EXPECT_EQ(grid->SelectedColumn(), amount);
}

TEST(StdGridCanvasTest, FontNameIsCutAtThirtyBytesBetweenCharacters) {
  struct Case {
    String name, kept;
  };
  const String han = "宋";  // two bytes
  // 29 letters plus a two-byte character make 31 bytes, so the whole character goes and 29 stay.
  // With 28 letters it ends exactly at byte 30 and is kept, while the "b" behind it is cut.
  const Case cases[] = {
      {String(30, 'a'), String(30, 'a')},
      {String(31, 'a'), String(30, 'a')},
      {String(29, 'a') + han, String(29, 'a')},  // the character would straddle byte 30
      {String(28, 'a') + han + "b", String(28, 'a') + han},
      {han + han, han + han},
  };
  for (const Case& c : cases) {
    TvqFont f;
    f.SetName(c.name);
    EXPECT_EQ(f.Name, c.kept) << c.name.size();
  }
}

}  // namespace
