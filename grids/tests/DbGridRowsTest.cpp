// Rows, cell texts and values, expression operands, fixed columns, the
// dialog column lists, column streaming and the commit of edited text.
#include <gtest/gtest.h>

#include "grids/tests/DbGridTestUtil.h"
#include "platform/rtl/SysUtils.h"

namespace {

using O = TgaDBGridOption;

// Three plain columns of the dataset's first three fields.
void ThreeColumns(TgaCustomDBGrid* grid) {
  auto* cols = grid->Columns();
  // Clears first, so calling it on a grid that already has columns still leaves exactly these
  // three, at indexes 0 to 2. The tests below rely on those indexes, and the streaming test also
  // on Name's width of 80.
  cols->Clear();
  cols->Add("ID", "ID", 50, true);
  cols->Add("Name", "Name", 80, true);
  cols->Add("Amount", "Amount", 60, true);
  // Pending messages are handled here so that the callers don't measure a layout still waiting in
  // the queue.
  Application->ProcessMessages();
}

}  // namespace

TEST_F(DbGridTest, CellTextsAndValuesByRow) {
  Open(5);
  TgaColumn* id = grid->Columns()->GetColumn(0);
  // Rows count from zero while the IDs start at 1, so row 4 shows "5" and row 1 holds the value 2.
  EXPECT_EQ(grid->GetCellText(id, 4), "5");
  EXPECT_EQ(grid->GetCellText(id, 5), "");  // one past the end: not asked
  EXPECT_EQ(grid->GetCellValue(id, 1).AsInteger(), 2);
  id->SetFooterValue("合计");
  // Row -1 addresses the footer: the text comes from the column's footer value, not from a record.
  EXPECT_EQ(grid->GetCellText(id, -1), "合计");
  EXPECT_TRUE(grid->IsValidDataRowIndex(4));
  EXPECT_FALSE(grid->IsValidDataRowIndex(5));
  EXPECT_EQ(grid->DataRows(2)->RecordIndex(), 2);
}

TEST_F(DbGridTest, SelectedRowAndColumn) {
  grid->SetSelectedRowIndex(3);  // inactive: nothing happens
  Open(10);
  grid->SetSelectedRowIndex(3);
  EXPECT_EQ(grid->FocusedRowIndex(), 3);
  EXPECT_EQ(grid->GetSelectedRowIndex(), 3);
  // Grid column 0 lies before the data columns, so the selected index is the grid column less one:
  // 0 gives -1, and no column object belongs to it.
  grid->SetCol(0);
  EXPECT_EQ(grid->SelectedColIndex(), -1);
  EXPECT_EQ(grid->SelectedColumn(), nullptr);
  grid->Columns()->GetColumn(0)->SetVisible(false);
  grid->Columns()->GetColumn(1)->SetVisible(false);
  Process();
  // With columns 0 and 1 hidden, a request for 0 moves on to the first showing column, 2.
  grid->SetSelectedColIndex(0);
  EXPECT_EQ(grid->SelectedColIndex(), 2);
  for (Integer i = 0; i < 4; ++i) grid->Columns()->GetColumn(i)->SetVisible(false);
  Process();
  // Columns 0 to 3 are all hidden now. The request neither fails nor gives -1 but ends on column
  // 3, so a selected index is no proof that its column is showing.
  grid->SetSelectedColIndex(0);
  EXPECT_EQ(grid->SelectedColIndex(), 3);
}

TEST_F(DbGridTest, ColumnsByNameAndItemId) {
  Open(3);
  // Field names are matched without regard to case, for data columns and for the row number column
  // alike.
  EXPECT_EQ(grid->FindColumnByFieldName("name"), grid->Columns()->GetColumn(1));
  EXPECT_EQ(grid->FindColumnByFieldName("__ROWNO"), grid->RowNoColumn());
  EXPECT_EQ(grid->FindColumnByFieldName("nothing"), nullptr);
  EXPECT_EQ(grid->GetColumnByItemId("__rowNo"), grid->RowNoColumn());
  TgaColumn* amount = grid->Columns()->GetColumn(2);
  // Two kinds of id lead to the same column: the controller's id of the column's data field, and
  // the plain field name.
  EXPECT_EQ(grid->GetColumnByItemId(grid->DataController()->GetItemID(amount->DataField())), amount);
  EXPECT_EQ(grid->GetColumnByItemId("Amount"), amount);
  // The column object's own id is no saved name of it.
  EXPECT_EQ(grid->GetColumnByItemId(grid->DataController()->GetItemID(amount)), nullptr);
  EXPECT_EQ(grid->GetColumnByItemId("no such id"), nullptr);
  EXPECT_EQ(grid->RowNoColumn()->FieldName(), "__rowNo");
  EXPECT_EQ(grid->RowNoColumn()->Title()->Caption(), "行号");
}

TEST_F(DbGridTest, FixedColumnBoundaries) {
  Open(3);
  ThreeColumns(grid);
  auto* cols = grid->Columns();
  // The boundary column is itself fixed, so index 0 fixes one column and index 1 fixes two. Index
  // 2 would fix all three, but the count stops at two and leaves one column to scroll. The null
  // boundary resets the count to 0 before the last case.
  struct Case {
    Integer Boundary;  // -1: none
    Integer Fixed;
  } cases[] = {{2, 2}, {0, 1}, {-1, 0}, {1, 2}};
  for (const Case& c : cases) {
    grid->SetFixedColumnBoundary(c.Boundary < 0 ? nullptr : cols->GetColumn(c.Boundary));
    Process();
    EXPECT_EQ(grid->FixedCols(), c.Fixed) << "boundary " << c.Boundary;
    // LockFixedCols also counts the leading grid column, LockedCols only the fixed data columns:
    // with boundary 1 they are 3 and 2.
    EXPECT_EQ(grid->LockFixedCols(), 1 + c.Fixed);
    EXPECT_EQ(grid->LockedCols(), c.Fixed);
  }
  // Three fixed columns of which one is hidden count two.
  cols->Add("Day", "Day", 60, true);
  Process();
  grid->SetFixedCols(3);
  cols->GetColumn(1)->SetVisible(false);
  Process();
  EXPECT_EQ(grid->FixedCols(), 2);
  // More fixed columns than exist: only the existing ones count.
  grid->SetFixedCols(9);
  Process();
  EXPECT_EQ(grid->LockFixedCols(), grid->ColCount() - 1);
  EXPECT_LE(grid->FixedCols(), cols->Count());
}

TEST_F(DbGridTest, ABoundaryWithNoShowingColumnUpToItFixesNoColumns) {
  Open(3);
  ThreeColumns(grid);
  auto* cols = grid->Columns();
  // Starts from two fixed columns, so that the zeros checked at the end come from a reset and not
  // from the initial state.
  grid->SetFixedColumnBoundary(cols->GetColumn(1));
  Process();
  ASSERT_EQ(grid->FFixedCols, 2);
  cols->GetColumn(0)->SetVisible(false);
  Process();
  grid->SetFixedColumnBoundary(cols->GetColumn(0));
  Process();
  // The stored count is checked beside the derived ones: a stale 2 in the field could otherwise
  // hide behind getters that count only showing columns.
  EXPECT_EQ(grid->FFixedCols, 0);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->LockedCols(), 0);
  EXPECT_EQ(grid->FixedColumn(), nullptr);
}

TEST_F(DbGridTest, ALockedColumnMayNotBeHidden) {
  Open(3);
  ThreeColumns(grid);
  // Column 0 stays visible itself; it is the hidden parent band that makes both lookups below
  // raise.
  TgaColumn* band = grid->Columns()->Add();
  band->SetVisible(false);
  grid->Columns()->GetColumn(0)->SetParentColumn(band);
  TgaColumn* child = grid->Columns()->GetColumn(0);
  // Returns the error's message, or an empty text when nothing is raised, so a call that wrongly
  // succeeds fails the comparison too.
  auto hiddenError = [](auto&& call) {
    try {
      call();
    } catch (const Exception& e) {
      return String(e.what());
    }
    return String();
  };
  // The grid is a member of the fixture, which a capture list can't name, hence the local pointer.
  TTestDbGrid* g = grid;
  EXPECT_EQ(hiddenError([g, child] { g->GetFirstLowestColumn(child); }), "锁定列不能是隐藏列");
  EXPECT_EQ(hiddenError([g, child] { g->GetLastLowestColumn(child); }), "锁定列不能是隐藏列");
  // A boundary that is not showing fixes nothing.
  grid->SetFixedColumnBoundary(grid->Columns()->GetColumn(0));
  EXPECT_EQ(grid->FixedCols(), 0);
}

TEST_F(DbGridTest, DialogColumnLists) {
  Open(3);
  ThreeColumns(grid);
  auto* cols = grid->Columns();
  cols->GetColumn(1)->SetColumnOptions(cols->GetColumn(1)->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoConfigNoVisible});
  cols->GetColumn(2)->SetVisible(false);
  TgaColumnList locate, filter;
  // Name drops out through its option and Amount because it is hidden, which leaves the row number
  // column and ID.
  EXPECT_EQ(grid->VisibleColumnsToList(&locate, TgaConfigType::sctLocate), 0);
  ASSERT_EQ(locate.Count(), 2);
  EXPECT_EQ(locate[0], grid->RowNoColumn());
  EXPECT_EQ(locate[1], cols->GetColumn(0));
  for (Integer i = 0; i < cols->Count(); ++i) cols->GetColumn(i)->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  // With check boxes in every column the filter list stays empty. The row number column, which led
  // the locate list, isn't offered here either, and the result is -1 instead of 0.
  EXPECT_EQ(grid->VisibleColumnsToList(&filter, TgaConfigType::sctFilter), -1);
  EXPECT_EQ(filter.Count(), 0);
}

TEST_F(DbGridTest, BlankRecordsLookOnlyAtVisibleColumns) {
  Open(0);
  data->Append();
  data->Fields().Fields(2)->SetAsFloat(7);
  data->Post();
  Process();
  grid->Columns()->GetColumn(2)->SetVisible(false);
  // Amount holds the record's only value. Hiding its column makes the record blank and showing it
  // again undoes that, with the data untouched: the answer depends on the layout.
  EXPECT_TRUE(grid->RecordIsBlank(0));
  grid->Columns()->GetColumn(2)->SetVisible(true);
  EXPECT_FALSE(grid->RecordIsBlank(0));
}

TEST_F(DbGridTest, ExpressionOperandsConvertBetweenTypes) {
  Open(0);
  data->Append();
  data->Fields().Fields(1)->SetAsString("12.5");
  data->Post();
  data->Append();
  data->Fields().Fields(1)->SetAsString("abc");
  data->Post();
  Process();
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetExprValueType(TFieldType::ftFloat);
  EXPECT_DOUBLE_EQ(grid->GetExprValue(name, 0).AsDouble(), 12.5);
  // Text that is no number counts as 0 for a float operand, whereas the date operand below raises
  // for text that is no date.
  EXPECT_DOUBLE_EQ(grid->GetExprValue(name, 1).AsDouble(), 0.0);
  name->SetExprValueType(TFieldType::ftDate);
  EXPECT_THROW(grid->GetExprValue(name, 0), Exception);
  TgaColumn* id = grid->Columns()->GetColumn(0);
  id->SetExprValueType(TFieldType::ftFloat);
  // ID was never set in this record; a null stays null and doesn't turn into 0.
  EXPECT_TRUE(grid->GetExprValue(id, 0).IsNull());
}

TEST_F(DbGridTest, ColumnsStreamAndABadStreamKeepsTheOldColumns) {
  Open(3);
  ThreeColumns(grid);
  grid->Columns()->GetColumn(1)->Title()->SetCaption("名称");
  std::vector<TStreamProperty> props;
  grid->DefineDbProperties(props);
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].Name, "Columns");
  ASSERT_EQ(props[0].Value.Items.size(), 3u);

  // Read back into a grid with other columns.
  grid->Columns()->Clear();
  // A column unlike the streamed ones, so that the captions, widths and fields checked below can
  // only come from the stream.
  grid->Columns()->Add("x", "Day", 40, true);
  Process();
  ASSERT_TRUE(grid->ReadDbProperty("Columns", props[0].Value));
  Process();
  ASSERT_EQ(grid->Columns()->Count(), 3);
  EXPECT_EQ(grid->Columns()->GetColumn(1)->Title()->Caption(), "名称");
  EXPECT_EQ(grid->Columns()->GetColumn(1)->Width(), 80);
  EXPECT_EQ(grid->Columns()->GetColumn(2)->FieldName(), "Amount");
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(0), 2), "3");

  // A width that is text, a parent beyond the columns, not a collection.
  TStreamValue badWidth = props[0].Value;
  // Only the last item is spoiled. The two before it are readable, so a reader that replaced
  // columns as it went would be caught by the checks after the error.
  for (auto& p : badWidth.Items[2].Properties)
    if (p.Name == "Width") p.Value = TStreamValue::Text("wide");
  TStreamValue badParent = props[0].Value;
  // Only indexes 0 to 2 exist among the three streamed columns.
  badParent.Items[0].Properties.push_back({"ParentColumnIndex", TStreamValue::Integer(7)});
  TStreamValue notCollection = TStreamValue::Integer(3);
  for (const TStreamValue* bad : {&badWidth, &badParent, &notCollection}) {
    EXPECT_THROW(grid->ReadDbProperty("Columns", *bad), EReadError);
    EXPECT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->Columns()->GetColumn(1)->Title()->Caption(), "名称");
  }
  // Holds after one good read and three failed ones: a read has to release its layout lock on the
  // error path as well.
  EXPECT_EQ(grid->LayoutLock(), 0);

  // Default columns are not written.
  grid->Columns()->Clear();
  Process();
  props.clear();
  grid->DefineDbProperties(props);
  EXPECT_TRUE(props.empty());
}

TEST_F(DbGridTest, ARefusedCommitKeepsTheTypedText) {
  Open(3);
  grid->SetCol(1);  // ID
  ASSERT_EQ(grid->SelectedColIndex(), 0);
  struct Log : TObject {
    Integer Changed = 0;
    void Hit(TObject*, TgaDbGridCellArgs*) { ++Changed; }
  } log;
  grid->OnCellEditChanged = TgaDbCellEvent(&log, &Log::Hit);
  // As the editor does: each change is first cleared with the grid, which
  // begins the edit and marks the text changed, then handed over.
  auto change = [&](const char* AText) {
    // A failed assertion here leaves only the lambda; the test body goes on.
    ASSERT_TRUE(grid->CanEditModify());
    grid->SetEditText(1, 1, AText);
  };

  // An unchanged text writes nothing.
  grid->GetEditText(1, 1);
  // Row 1 of the grid is the first record, whose ID is already 1, so the typed text equals the
  // stored value although the edit was marked as changed.
  change("1");
  grid->UpdateData();
  EXPECT_EQ(log.Changed, 0);
  EXPECT_FALSE(grid->FieldMaps()->IsModified());

  // A value the field refuses: the error reaches the caller and the flag
  // stays, so the next move tries again.
  struct Guard : TObject {
    void Validate(TField* AField) {
      if (AField->AsInteger() == 13) throw Exception("13 is refused");
    }
  } guard;
  data->Fields().Fields(0)->OnValidate = TFieldNotifyEvent(&guard, &Guard::Validate);
  change("13");
  EXPECT_THROW(grid->UpdateData(), Exception);
  EXPECT_TRUE(grid->FieldMaps()->IsModified());
  // The second call raises again only because the first left the modified flag set; had it been
  // cleared, the refused text would be dropped silently.
  EXPECT_THROW(grid->UpdateData(), Exception);

  change("42");
  grid->UpdateData();
  EXPECT_FALSE(grid->FieldMaps()->IsModified());
  // One event over the whole test: neither the unchanged text nor the two refused commits were
  // reported.
  EXPECT_EQ(log.Changed, 1);
  grid->CheckBrowseMode();
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(0), 0), "42");
}
