// Editing the data-bound grid from the keyboard and mouse alone: the cell
// is reached by a click, the editor opens by typing, and Esc, Space and
// clicks do the rest, as a user at the form would.
#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbEditer.h"
#include "platform/sys/SysLayer.h"

namespace {

using O = TgaDBGridOption;

constexpr Integer kKeyNameCol = 1, kKeyAmountCol = 2;

class DbGridKeyboardEditTest : public DbGridTest {
 protected:
  // The centre of a visible data cell, in form coordinates.
  TPoint CellPoint(Integer ADataCol, Integer ARow) {
    const TRect r = grid->CellRect(grid->DataToRawColumn(ADataCol), ARow - grid->GetTopRowIndex() + grid->TitleOffset());
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // Clicks apart in time, so that no two make a double click.
  void Click(TPoint p) {
    SysAdvanceClock(1000);
    ClickAt(form.get(), p.X, p.Y);
    Process();
  }
  void Key(uint32_t AKey) {
    PressKey(form.get(), AKey);
    Process();
  }
  void Type(const char* AText) {
    TypeText(form.get(), AText);
    Process();
  }
  TgaDBGridInplaceEdit* Ed() { return grid->GetInplaceEditor(); }
  String FieldText(Integer ARecNo, const char* AField) {
    data->First();
    data->MoveBy(ARecNo - 1);
    return data->FieldByName(AField)->AsString();
  }
};

TEST_F(DbGridKeyboardEditTest, EscRestoresTheTypedTextThenCancelsTheRecord) {
  Open(5);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgEscCancelEdit});
  Process();
  grid->SetFocus();
  Process();
  // Row 1 (N2): the first value commits by moving down.
  Click(CellPoint(kKeyNameCol, 1));
  Type("first");
  Key(VK_DOWN);
  ASSERT_EQ(FieldText(2, "Name"), "first");
  Click(CellPoint(kKeyNameCol, 1));

  Type("second");
  ASSERT_NE(Ed(), nullptr);
  ASSERT_EQ(Ed()->Text(), "second");
  Key(VK_ESCAPE);
  // The first Esc gives the cell its text back and leaves the record open.
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(kKeyNameCol), 1), "first");
  if (Ed() && Ed()->Visible()) {
    EXPECT_EQ(Ed()->Text(), "first");
  }
  Type("third");
  Key(VK_TAB);  // written into the record, not posted
  ASSERT_EQ(data->State(), TDataSetState::dsEdit);
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EXPECT_EQ(data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(FieldText(2, "Name"), "first");
  EXPECT_EQ(FieldText(2, "Amount"), "1.5");
}

// A Boolean field in a check-box column stores "True"/"False"; an integer
// one stores 1/0 (the demo data's ID column): both by Space and by click.
TEST_F(DbGridKeyboardEditTest, ABooleanCheckBoxCellTogglesBySpaceAndByClick) {
  data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Name", TFieldType::ftString, 10);
  data->FieldDefs().Add("Done", TFieldType::ftBoolean, 0);
  data->CreateDataset();
  for (bool v : {true, false}) {
    data->Append();
    data->Fields().Fields(0)->SetAsString(v ? "yes" : "no");
    data->Fields().Fields(1)->SetAsBoolean(v);
    data->Post();
  }
  data->First();
  source->SetDataSet(data.get());
  grid->SetDataSource(source.get());
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgEscCancelEdit});
  Show();
  TgaColumn* done = grid->Columns()->GetColumn(1);
  done->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  Process();
  grid->SetFocus();
  Process();
  auto stored = [&](Integer ARecNo) {
    grid->CheckBrowseMode();
    Process();
    return FieldText(ARecNo, "Done");
  };
  Click(CellPoint(1, 0));
  ASSERT_EQ(grid->GetSelectedColIndex(), 1);
  EXPECT_EQ(stored(1), "False");
  Key(VK_SPACE);
  EXPECT_EQ(stored(1), "True");
  // A click on another row's box moves there and toggles it.
  Click(CellPoint(1, 1));
  EXPECT_EQ(stored(2), "True");
  Key(VK_SPACE);
  EXPECT_EQ(stored(2), "False");
  EXPECT_EQ(stored(1), "True");
}

// The typing cases with the editor opened by the keystroke itself, the
// cell reached by a click: what a float and an integer cell let through.
TEST_F(DbGridKeyboardEditTest, NumericCellsRefuseKeysFromTheFirstStroke) {
  Open(5);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgEscCancelEdit});
  Process();
  grid->SetFocus();
  Process();
  struct Case {
    Integer col;
    const char* keys;
    const char* beeps;
    const char* text;
  } cases[] = {
      {kKeyAmountCol, "1.5.e", "...xx", "1.5"},
      {kKeyAmountCol, "-1-", "..x", "-1"},
      {0, "2.", ".x", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Click(CellPoint(c.col, 2));
    String beeps;
    for (const char* p = c.keys; *p; ++p) {
      const uint32_t before = Sys().BeepCount();
      const char key[2] = {*p, 0};
      Type(key);
      beeps += Sys().BeepCount() > before ? 'x' : '.';
    }
    EXPECT_EQ(beeps, c.beeps);
    ASSERT_NE(Ed(), nullptr);
    EXPECT_EQ(Ed()->Text(), c.text);
    // A minus only in front: Home puts the caret there.
    if (c.col == kKeyAmountCol && c.text[0] != '-') {
      Key(VK_HOME);
      const uint32_t before = Sys().BeepCount();
      Type("-");
      EXPECT_EQ(Sys().BeepCount(), before);
      EXPECT_EQ(Ed()->Text(), "-1.5");
    }
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
  }
  EXPECT_EQ(FieldText(3, "Amount"), "3");
  EXPECT_EQ(FieldText(3, "ID"), "3");
}

// A Word cell takes whole numbers only: a pasted fraction or an
// expression that does not come out whole leaves the stored value.
TEST_F(DbGridKeyboardEditTest, AWordCellKeepsItsValueForTextsThatAreNotWholeNumbers) {
  data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("W", TFieldType::ftWord, 0);
  data->FieldDefs().Add("Name", TFieldType::ftString, 10);
  data->CreateDataset();
  for (Integer i = 0; i < 3; ++i) {
    data->Append();
    data->Fields().Fields(0)->SetAsInteger(7);
    data->Post();
  }
  data->First();
  source->SetDataSet(data.get());
  grid->SetDataSource(source.get());
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgEscCancelEdit, O::dgCanInputExpr});
  Show();
  grid->SetFocus();
  Process();
  struct Case {
    const char* text;
    bool paste;
    const char* stored;
  } cases[] = {{"2.5", true, "7"}, {"abc", true, "7"}, {"3/2", false, "7"}, {"5", true, "5"}, {"2*4", false, "8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Click(CellPoint(0, 1));
    if (c.paste) {
      Sys().SetClipboardText(c.text, uint32_t(strlen(c.text)));
      Click(CellPoint(0, 1));  // the current cell: its editor opens
      // The click leaves the caret in the text: empty it first.
      Key(VK_END);
      for (Integer i = 0; i < 4; ++i) Key(VK_BACK);
      PressKey(form.get(), 'V', kCtrl);
      Process();
    } else {
      Type(c.text);
    }
    Key(VK_DOWN);
    grid->CheckBrowseMode();
    Process();
    EXPECT_EQ(FieldText(2, "W"), c.stored);
  }
}

}  // namespace
