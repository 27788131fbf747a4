// The dosage-form tax-code editor against the host stand-in's table.
#include <gtest/gtest.h>

#include "taxexport/fmInputBox_t.h"
#include "taxexport/tests/FormsFixture.h"
#include "taxexport/uTypeDzTaxCode.h"

using namespace formtest;

namespace {

// Drives the dosage-form tax-code dialog with simulated mouse input, then compares the statements
// it sent (Main->SQL), its modal result and the rows of TypeCompareTax with what the grid showed.
// A test prepares the tables first, then calls Open, then clicks through the helpers, which pump
// messages after the input. Expected statements are read from the grid before the save is clicked.
class TaxCodeEditor : public HostFormTest {
 protected:
  // The form is released before the base teardown, so it does not outlive what that teardown takes
  // down.
  void TearDown() override {
    Form.reset();
    HostFormTest::TearDown();
  }
  TTypeDzTaxCode* Open() {
    Form.reset(Create<TTypeDzTaxCode>(nullptr));
    Form->Show();
    Application->ProcessMessages();
    return Form.get();
  }
  void ClickAt(Integer x, Integer y) {
    Form->PerformInput(TDriverStep::ClickAt(x, y).Action);
    Application->ProcessMessages();
  }
  void Click(TControl* c) {
    TPoint o = c->ClientOriginInForm();
    ClickAt(o.X + 6, o.Y + 6);
  }
  // The row is a zero-based data row; the indicator and title offsets turn it and the column index
  // into grid cell coordinates. The click lands mid-cell: edges 100 and 180 give 140.
  void DoubleClickRow(Integer row) {
    TVmRkBandGrid* g = Form->MainGrid;
    g->Repaint();
    const TRect r = g->CellRect(g->IndicatorOffset() + g->FindColumnByField("TaxCode")->Index(), g->TitleOffset() + row);
    TPoint o = g->ClientOriginInForm();
    Form->PerformInput(TDriverStep::DoubleClick(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2).Action);
    Application->ProcessMessages();
    Form->PerformInput(TDriverStep::Wait(1000).Action);
  }
  // Keyed by Type, so of several rows with one type only the last read remains.
  std::map<String, String> Table() {
    std::map<String, String> out;
    for (auto& rec : Db.Query("select Type, TaxCode from TypeCompareTax").Records)
      out[VarToStr(rec[0])] = VarToStr(rec[1]);
    return out;
  }
  TOwned<TTypeDzTaxCode> Form;
};

}  // namespace

TEST_F(TaxCodeEditor, ListsTheFormsAndSavesEveryRowAsADeleteAndAnInsert) {
  Db.Execute("insert into TypeCompareTax (Type, TaxCode) values ('O''Neil片', '10''7')");
  std::vector<String> log;
  Main->Log = &log;
  TTypeDzTaxCode* f = Open();
  // The grid goes to the host's voucher-grid set-up twice: from IniGrid and
  // from FormCreate.
  EXPECT_EQ(std::count(log.begin(), log.end(), "InitVchGridClass MainGrid"), 2);
  EXPECT_EQ(f->Caption(), "商品税务编码设置(剂型-税务编码)");
  TVmRkBandGrid* g = f->MainGrid;
  ASSERT_GT(g->GetDataRowCount(), 1);
  EXPECT_TRUE(g->FindColumnByField("Type")->ReadOnly());
  EXPECT_FALSE(g->FindColumnByField("TaxCode")->ReadOnly());
  std::vector<String> want;
  for (Integer r = 0; r < g->GetDataRowCount(); ++r) {
    // Rows without a dosage form are expected to send no statement.
    const String type = g->GetColStrText("Type", r);
    if (!type.empty()) want.push_back(TypeCompareTaxSQL(type, g->GetColStrText("TaxCode", r)));
  }
  const auto before = Table();
  Click(f->TypeSet);
  EXPECT_EQ(f->ModalResult(), mrOk);
  // Whole vectors are compared, so the order of the rows counts as well as the text.
  EXPECT_EQ(Main->SQL, want);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  // Unchanged rows are rewritten unchanged; the quote survives the trip.
  auto after = Table();
  for (auto& [type, code] : before) {
    if (code.empty()) continue;
    EXPECT_EQ(after[type], code) << GBKToUTF8(type);
  }
  EXPECT_EQ(after["O'Neil片"], "10'7");
  // A quote is doubled in each literal, and the type appears twice: the delete clears the old row
  // before the insert writes the new one.
  EXPECT_EQ(TypeCompareTaxSQL("O'Neil片", "10'7"),
            " delete TypeCompareTax where Type = 'O''Neil片' insert into TypeCompareTax (Type,TaxCode) values ( "
            "'O''Neil片' , '10''7' ) ");
}

TEST_F(TaxCodeEditor, DoubleClickAsksForTheCodeAndCancelKeepsIt) {
  TTypeDzTaxCode* f = Open();
  TVmRkBandGrid* g = f->MainGrid;
  {
    TModalDriver driver;
    // The script must be in place before the double-click, because the input box is modal and is
    // answered while that call is still running.
    driver.Expect("TTfmInputBox", {TDriverStep::Type("109"), TDriverStep::Click("btnOK")});
    DoubleClickRow(0);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(g->GetColStrValue("TaxCode", 0), "109");
  {
    TModalDriver driver;
    driver.Expect("TTfmInputBox", {TDriverStep::Type("999"), TDriverStep::Click("btnCancel")});
    DoubleClickRow(0);
  }
  EXPECT_EQ(g->GetColStrValue("TaxCode", 0), "109");
  Click(f->Button1);
  EXPECT_EQ(f->ModalResult(), mrCancel);
  // The accepted 109 lived only in the grid: typing a code sends nothing until the save button is
  // clicked.
  EXPECT_TRUE(Main->SQL.empty());
}

TEST_F(TaxCodeEditor, AnEmptyTableAsksNothing) {
  Db.Execute("delete from TypeCompareTax");
  Db.Execute("update ptype set Type = ''");
  TTypeDzTaxCode* f = Open();
  ASSERT_EQ(f->MainGrid->GetDataRowCount(), 0);
  TModalDriver driver;  // no script: an input box would end the test
  DoubleClickRow(0);
  Click(f->TypeSet);
  EXPECT_TRUE(Main->SQL.empty());
  EXPECT_EQ(f->ModalResult(), mrOk);
}

// A stored row whose dosage form is only blanks names no form: the host
// would refuse its statement, and every row after it would stay unsaved.
// The save passes over it as over an empty form.
TEST_F(TaxCodeEditor, ABlankDosageFormIsNoRowToSave) {
  Db.Execute("insert into TypeCompareTax (Type, TaxCode) values (' ', '101'), ('   ', '102')");
  TTypeDzTaxCode* f = Open();
  TVmRkBandGrid* g = f->MainGrid;
  std::vector<String> want;
  for (Integer r = 0; r < g->GetDataRowCount(); ++r) {
    const String type = g->GetColStrText("Type", r);
    // Trim only decides whether the row counts; the statement carries the type untrimmed.
    if (!Trim(type).empty()) want.push_back(TypeCompareTaxSQL(type, g->GetColStrText("TaxCode", r)));
  }
  // Without a real form among the rows, two empty lists would match and prove nothing.
  ASSERT_FALSE(want.empty());
  Click(f->TypeSet);
  EXPECT_EQ(f->ModalResult(), mrOk);
  EXPECT_EQ(Main->SQL, want);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  // The blank row keeps its code because no delete was sent for it.
  EXPECT_EQ(Table()[" "], "101");
}

TEST_F(TaxCodeEditor, AFailingSaveNamesTheTypeAndKeepsTheDialogOpen) {
  TTypeDzTaxCode* f = Open();
  TVmRkBandGrid* g = f->MainGrid;
  ASSERT_GE(g->GetDataRowCount(), 2);
  const String second = g->GetColStrText("Type", 1);
  // The quotes make this a whole SQL literal, so a longer form name merely containing it does not
  // match.
  Main->FailSQLWith = "'" + second + "'";
  Click(f->TypeSet);
  EXPECT_EQ(f->ModalResult(), mrNone);
  // Row 0's statement and the refused one for row 1: the save stops at the first failure.
  EXPECT_EQ(Main->SQL.size(), 2u);
  const auto lines = ScreenLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(U("ErrorBox [错误] 剂型“") + GBKToUTF8(second) + U("”的税务编码未能保存")),
            std::string::npos)
      << lines.back();
}
