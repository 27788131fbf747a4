// In-place editing of the data-bound grid: what the editor lets through
// for the field types, how the typed text is normalised before the commit
// writes it, check boxes, Esc, and the accept-key query.
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbEditer.h"
#include "platform/os/Clipboard.h"
#include "platform/sys/SysLayer.h"
#include "platform/rtl/VariantOps.h"

namespace {

using O = TgaDBGridOption;

constexpr Integer kIdCol = 0, kNameCol = 1, kAmountCol = 2, kDayCol = 3;

class DbGridEditTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    Open(5);
    grid->SetFocus();
    Process();
  }
  TgaColumn* Column(Integer ADataCol) { return grid->Columns()->GetColumn(ADataCol); }
  // Puts the focus on the cell and opens its editor (all text selected).
  void Edit(Integer ADataCol, Integer ARow = 0) {
    grid->SetSelectedRowIndex(ARow);
    grid->SetSelectedColIndex(ADataCol);
    Process();
    grid->ShowEditor();
    Process();
    ASSERT_NE(grid->GetInplaceEditor(), nullptr);
    ASSERT_TRUE(grid->GetInplaceEditor()->Visible());
  }
  TgaDBGridInplaceEdit* Ed() { return grid->GetInplaceEditor(); }
  void Type(const char* AText) {
    TypeText(form.get(), AText);
    Process();
  }
  // Types into a fresh editor and reports which keys beeped, by position.
  String Beeps(Integer ADataCol, const char* AKeys) {
    Edit(ADataCol);
    String result;
    for (const char* p = AKeys; *p; ++p) {
      const Integer before = Integer(Sys().BeepCount());
      const char key[2] = {*p, 0};
      Type(key);
      result += Integer(Sys().BeepCount()) > before ? 'x' : '.';
    }
    return result;
  }
  // Types AText over the cell and moves to the next row, which commits.
  void Commit(Integer ADataCol, const char* AText, Integer ARow = 0) {
    Edit(ADataCol, ARow);
    Type(AText);
    PressKey(form.get(), VK_DOWN);
    Process();
  }
  Variant Stored(Integer ADataCol, Integer ARow = 0) { return grid->GetCellValue(Column(ADataCol), ARow); }
};

TEST_F(DbGridEditTest, NumericKeysFollowTheFieldType) {
  struct Case {
    Integer col;
    const char* keys;
    const char* beeps;
  } cases[] = {
      {kAmountCol, "1.5.", "...x"},  // a second point
      {kAmountCol, "1e", ".x"},      // no exponent
      {kAmountCol, "-1-", "..x"},    // a sign only in front
      {kAmountCol, "1,", ".x"},      // no comma
      {kIdCol, "1.", ".x"},          // no point in an integer
      {kIdCol, "\xd6\xd0", "xx"},    // GBK bytes in a number
      {kNameCol, "a.e-", "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Beeps(c.col, c.keys), c.beeps);
    grid->CancelEdit();
    grid->CancelEdit();
  }
}

TEST_F(DbGridEditTest, APointInsideTheReplacedSelectionDoesNotCount) {
  // Row 1 shows 1.5, all selected when the editor opens.
  Edit(kAmountCol, 1);
  ASSERT_EQ(Ed()->Text(), "1.5");
  const Integer before = Integer(Sys().BeepCount());
  Type(".5");
  EXPECT_EQ(Integer(Sys().BeepCount()), before);
  EXPECT_EQ(Ed()->Text(), ".5");
}

TEST_F(DbGridEditTest, ExpressionCharactersWithCanInputExpr) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgCanInputExpr});
  EXPECT_EQ(Beeps(kAmountCol, "(2+3)*4/5,a"), ".........xx");
}

// What the commit writes for a typed (or pasted) text: numbers,
// expressions, signs, integers, dates; a text that is neither reverts and
// leaves the stored value alone.
TEST_F(DbGridEditTest, CommitNormalisesTheTypedText) {
  struct Case {
    Integer col;
    const char* typed;
    bool paste;
    const char* format;
    double stored;
  } cases[] = {
      {kAmountCol, "(2+3)*4/5", false, "", 4.0},
      {kAmountCol, "2*3", false, "0.00", 6.0},
      {kAmountCol, "2000", false, "#,##0.00", 2000.0},
      {kAmountCol, "1234.567", false, "#,##0.00", 1234.57},
      {kAmountCol, "+", false, "", 0.0},
      {kAmountCol, "-", false, "", 0.0},
      {kAmountCol, "abc", true, "", 4.5},   // row 3 keeps 4.5
      {kAmountCol, "1/0", false, "", 4.5},
      {kAmountCol, "4/(2-2)", false, "", 4.5},
      {kAmountCol, "1/0.5", false, "", 2.0},
      {kAmountCol, "((", false, "", 4.5},
      {kIdCol, "3/2", false, "", 4},        // not an integer: row 3 keeps 4
      {kIdCol, "2*3", false, "", 6},
      {kDayCol, "1899-12-31", false, "", 46003.0},
      {kDayCol, "abc", false, "", 46003.0},
      {kDayCol, "1900-01-02", false, "", 2.0 + 1},
  };
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgCanInputExpr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    data->First();
    data->MoveBy(3);
    data->Edit();
    data->Fields().Fields(0)->SetAsInteger(4);
    data->Fields().Fields(2)->SetAsFloat(4.5);
    data->Fields().Fields(3)->SetAsFloat(46003);
    data->Post();
    Process();
    Column(c.col)->SetDisplayFormat(c.format);
    if (c.paste) {
      Sys().SetClipboardText(c.typed, uint32_t(strlen(c.typed)));
      Edit(c.col, 3);
      PressKey(form.get(), 'V', kCtrl);
      Process();
      PressKey(form.get(), VK_DOWN);
      Process();
    } else {
      Commit(c.col, c.typed, 3);
    }
    grid->CheckBrowseMode();
    Process();
    data->First();
    data->MoveBy(3);
    EXPECT_DOUBLE_EQ(data->Fields().Fields(c.col)->AsFloat(), c.stored);
  }
}

TEST_F(DbGridEditTest, CheckBoxCellTogglesAndTakesNoKeys) {
  Column(kIdCol)->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  grid->SetSelectedColIndex(kIdCol);
  Process();
  EXPECT_FALSE(grid->NeedShowEditor());
  EXPECT_FALSE(grid->CanEditAcceptKey('1'));
  // Row 0 holds 1 (checked): the toggles write "0" then "1".
  for (double expected : {0.0, 1.0}) {
    grid->DoClickCheckBoxCell(Column(kIdCol));
    grid->CheckBrowseMode();
    Process();
    data->First();
    EXPECT_DOUBLE_EQ(data->Fields().Fields(kIdCol)->AsFloat(), expected);
  }
}

TEST_F(DbGridEditTest, FirstEscRestoresTheTextSecondCancelsTheRecord) {
  Commit(kNameCol, "first");
  grid->CheckBrowseMode();
  Edit(kNameCol, 0);
  Type("second");
  grid->CancelEdit();
  Process();
  EXPECT_TRUE(grid->DataController()->GetIsEditing());
  grid->ShowEditor();
  Process();
  EXPECT_EQ(Ed()->Text(), "first");
  grid->CancelEdit();

  Process();
  EXPECT_FALSE(grid->DataController()->GetIsEditing());
  data->First();
  EXPECT_EQ(data->Fields().Fields(kNameCol)->AsString(), "first");
}

TEST_F(DbGridEditTest, EditingStartsOnlyWhereARecordCanBeEditedOrAppended) {
  data->First();
  while (!data->IsEmpty()) data->Delete();
  Process();
  grid->SetSelectedColIndex(kNameCol);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgModifyOnly});
  EXPECT_FALSE(grid->CanEditModify());
  EXPECT_FALSE(grid->FieldMaps()->IsModified());
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgModifyOnly});
  EXPECT_TRUE(grid->CanEditModify());
  EXPECT_TRUE(grid->FieldMaps()->IsModified());
}

// The accept-key query: a typed key it refuses beeps; at the commit a
// refusal leaves the record unwritten and a rewritten text is written.
class AcceptKeyTest : public DbGridEditTest {
 protected:
  void SetUp() override {
    DbGridEditTest::SetUp();
    grid->OnDbAcceptKey = TgaDbAcceptKeyEvent(this, &AcceptKeyTest::Query);
  }
  void Query(TObject*, TgaDbAcceptKeyArgs* AArgs) {
    if (AArgs->InputComplete()) {
      Completed.push_back(AArgs->EditorText());
      if (AArgs->EditorText() == "no") AArgs->SetAccept(false);
      if (AArgs->EditorText() == "alias") AArgs->SetEditorText("real");
    } else if (AArgs->Key() == 'z') {
      AArgs->SetAccept(false);
      AArgs->SetEditorText("ignored");
    }
  }
  String Name() {
    grid->CheckBrowseMode();
    Process();
    data->First();
    return data->Fields().Fields(kNameCol)->AsString();
  }
  std::vector<String> Completed;
};

TEST_F(AcceptKeyTest, TypedKeysAndCommits) {
  EXPECT_EQ(Beeps(kNameCol, "aza"), ".x.");
  EXPECT_EQ(Ed()->Text(), "aa");
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(Name(), "aa");
  Commit(kNameCol, "no");
  EXPECT_EQ(Name(), "aa");
  Commit(kNameCol, "alias");
  EXPECT_EQ(Name(), "real");
  EXPECT_EQ(Completed, (std::vector<String>{"aa", "no", "alias"}));
}

// A number is handed to the query as the column shows it; the record
// takes the number itself, which a thousands separator would not parse.
TEST_F(AcceptKeyTest, NumbersReachTheQueryFormattedAndTheRecordAsNumbers) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgCanInputExpr});
  struct Case {
    const char* format;
    const char* typed;
    const char* handed;
    double stored;
  } cases[] = {
      {"0.00", "2*3", "6.00", 6.0},
      {"#,##0.00", "2000", "2,000.00", 2000.0},
      {"#,##0.0", "1234.56", "1,234.6", 1234.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Column(kAmountCol)->SetDisplayFormat(c.format);
    Completed.clear();
    Commit(kAmountCol, c.typed);
    grid->CheckBrowseMode();
    Process();
    ASSERT_FALSE(Completed.empty());
    EXPECT_EQ(Completed.back(), c.handed);
    data->First();
    EXPECT_DOUBLE_EQ(data->Fields().Fields(kAmountCol)->AsFloat(), c.stored);
  }
}

TEST_F(DbGridEditTest, PickListChoiceEscapeKeepsTheKeyHeldBefore) {
  Column(kNameCol)->SetButtonStyle(TgaColumnButtonStyle::gcbsLookupList);
  Column(kNameCol)->PickList()->Add("x");
  Column(kNameCol)->PickList()->Add("y");
  Edit(kNameCol);
  ASSERT_EQ(Ed()->EditStyle(), TgaEditStyle::gesPickList);
  auto choose = [&](uint32_t AClose, uint32_t AShift) {
    PressKey(form.get(), VK_DOWN, kAlt);
    ASSERT_TRUE(Ed()->ListVisible());
    PressKey(form.get(), VK_DOWN);
    PressKey(form.get(), VK_DOWN);
    PressKey(form.get(), AClose, AShift);
    Process();
    ASSERT_FALSE(Ed()->ListVisible());
  };
  choose(VK_ESCAPE, 0);
  EXPECT_EQ(VarToStr(Ed()->KeyValue()), "");
  // A later refresh of the display finds nothing to write.
  Ed()->SetKeyValue(Ed()->KeyValue());
  EXPECT_EQ(Ed()->Text(), "N1");
  choose(VK_UP, kAlt);
  EXPECT_EQ(VarToStr(Ed()->KeyValue()), "y");
}

TEST_F(DbGridEditTest, RightClickOnTheEditorIsOneOnTheGrid) {
  struct Recorder {
    std::vector<TPoint> Downs;
    void Down(TObject*, TMouseButton AButton, TShiftState, Integer X, Integer Y) {
      if (AButton == TMouseButton::mbRight) Downs.push_back(TPoint{X, Y});
    }
  } recorder;
  grid->OnMouseDown = TMouseEvent(&recorder, &Recorder::Down);
  Edit(kNameCol, 2);
  const TRect cell = grid->CellRect(grid->Col(), grid->Row());
  ASSERT_EQ(Ed()->Left(), cell.Left);
  FormInput(form.get(), kaRightClick, cell.Left + 7, cell.Top + 5);
  ASSERT_EQ(recorder.Downs.size(), 1u);
  EXPECT_EQ(recorder.Downs[0].X, cell.Left + 7);
  EXPECT_EQ(recorder.Downs[0].Y, cell.Top + 5);
}

TEST_F(DbGridEditTest, KeyValueFromTheListIsWrittenAndReported) {
  Integer reported = -1;
  struct Handler {
    Integer* Row;
    void Changed(TObject*, TgaDbGridCellArgs* AArgs) { *Row = AArgs->GetRowIndex(); }
  } handler{&reported};
  grid->OnCellEditChanged = TgaDbCellEvent(&handler, &Handler::Changed);
  grid->SetSelectedRowIndex(2);
  grid->SetSelectedColIndex(kNameCol);
  Process();
  ASSERT_TRUE(grid->CanEditModify());
  grid->SetEditKeyValue("chosen");
  grid->CheckBrowseMode();
  Process();
  EXPECT_EQ(reported, 2);
  data->First();
  data->MoveBy(2);
  EXPECT_EQ(data->Fields().Fields(kNameCol)->AsString(), "chosen");
}

// A date cell's editor has a mask: a pasted text fills it as typing would,
// but a Ctrl+V byte in the clipboard is no key (it once pasted again
// without end), and what the paste leaves commits.
TEST_F(DbGridEditTest, PastingIntoADateCellTakesNoKeysFromTheClipboard) {
  for (const char* clip : {"\x16\x16", "\x16", "20\x16" "24-01-05\x16"}) {
    SCOPED_TRACE(clip);
    Edit(kDayCol);
    ASSERT_EQ(Ed()->EditMask(), "!0000-09-00");
    Clipboard().SetAsText(clip);
    Ed()->SetSelStart(0);
    PressKey(form.get(), 'V', kCtrl);
    EXPECT_EQ(Ed()->EditText().size(), 10u);
    PressKey(form.get(), VK_ESCAPE);
    PressKey(form.get(), VK_ESCAPE);
    Process();
  }
  Edit(kDayCol);
  Clipboard().SetAsText("2024\x16-01-05");
  Ed()->SetSelStart(0);
  PressKey(form.get(), 'V', kCtrl);
  EXPECT_EQ(Ed()->EditText(), "2024-01-05");
  PressKey(form.get(), VK_DOWN);
  grid->CheckBrowseMode();
  Process();
  data->First();
  EXPECT_EQ(data->Fields().Fields(kDayCol)->AsString(), "2024-01-05");
}

TEST_F(DbGridEditTest, TheMasksEmptyFormCommitsAsEmpty) {
  // The editor takes the column's own mask; Delete blanks every position
  // of the selected text, which leaves the mask's bare literals.
  Column(kNameCol)->SetEditMask("(999);1; ");
  Edit(kNameCol);
  EXPECT_EQ(Ed()->EditMask(), "(999);1; ");
  PressKey(form.get(), VK_DELETE);
  PressKey(form.get(), VK_DOWN);
  Process();
  grid->CheckBrowseMode();
  Commit(kNameCol, "12", 1);
  grid->CheckBrowseMode();
  Process();
  data->First();
  EXPECT_EQ(data->Fields().Fields(kNameCol)->AsString(), "");
  data->Next();
  EXPECT_EQ(data->Fields().Fields(kNameCol)->AsString(), "(12 )");
}

TEST_F(DbGridEditTest, EnterRaisesTheColumnEventAndMovesToTheNextTabStop) {
  Integer pressed = 0;
  struct Handler {
    Integer* Count;
    void Pressed(TObject*) { ++*Count; }
  } handler{&pressed};
  Column(kDayCol)->OnPressReturnKeyEvent = TNotifyEvent(&handler, &Handler::Pressed);
  grid->SetSelectedColIndex(kAmountCol);
  Process();
  grid->PressReturnKey();
  EXPECT_EQ(grid->SelectedColIndex(), kDayCol);
  EXPECT_EQ(grid->GetFocusedRowIndex(), 0);
  grid->PressReturnKey();
  EXPECT_EQ(pressed, 1);
}

TEST_F(DbGridEditTest, EnterOnAnEmptyGridRaisesTheEventButMovesNowhere) {
  Integer pressed = 0;
  struct Handler {
    Integer* Count;
    void Pressed(TObject*) { ++*Count; }
  } handler{&pressed};
  data->First();
  while (!data->IsEmpty()) data->Delete();
  Process();
  grid->SetSelectedColIndex(kNameCol);
  Column(kNameCol)->OnPressReturnKeyEvent = TNotifyEvent(&handler, &Handler::Pressed);
  grid->PressReturnKey();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(grid->SelectedColIndex(), kNameCol);
}

// Texts typed on consecutive rows all reach their records, whether the
// next row is reached by the Down key or by focusing it from code.
TEST_F(DbGridEditTest, TextsTypedOnConsecutiveRowsAreAllKept) {
  Commit(kNameCol, "first", 0);   // Down moves to row 1
  Type("second");
  PressKey(form.get(), VK_DOWN);
  Process();
  Commit(kNameCol, "third", 2);   // focused from code
  Commit(kNameCol, "fourth", 0);
  // An open editor left for another row by code alone, no key pressed.
  Edit(kNameCol, 3);
  Type("fifth");
  Edit(kNameCol, 4);
  Type("sixth");
  grid->CheckBrowseMode();
  Process();
  const char* expected[] = {"fourth", "second", "third", "fifth", "sixth"};
  data->First();
  for (const char* text : expected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(data->Fields().Fields(kNameCol)->AsString(), text);
    data->Next();
  }
}

}  // namespace
