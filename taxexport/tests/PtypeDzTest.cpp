// The export form shown and driven through the system layer's input against
// the host stand-in's demo bills.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/os/Clipboard.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ShellApi.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/StdCtrls.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/tests/FormsFixture.h"
#include "taxexport/uPtypeDz.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace formtest;

namespace {

class PtypeDzForm : public HostFormInputTest {
 protected:
  void SetUp() override {
    HostFormTest::SetUp();
    DeleteFile(TPtypeDz::ConfigFileName());
  }
  void TearDown() override {
    Form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
    HostFormTest::TearDown();
  }
  TPtypeDz* Open() {
    Form.reset(Create<TPtypeDz>(nullptr));
    Form->Show();
    Application->ProcessMessages();
    return Form.get();
  }
  void Close() {
    Form.reset();
    Application->ProcessMessages();
  }
  std::vector<String> ConfigLines() {
    auto l = MakeOwned<TStringList>();
    l->LoadFromFile(TPtypeDz::ConfigFileName());
    std::vector<String> out;
    for (Integer i = 0; i < l->Count(); ++i) out.push_back(l->Get(i));
    return out;
  }
  TCustomForm* InputForm() override { return Form.get(); }
  TOwned<TPtypeDz> Form;
};

// The font colour the form's drawing handler leaves for each row's "Djh".
struct TColourProbe {
  TgaDrawColumnCellEvent Inner;
  std::map<Integer, TColor>* Into = nullptr;
  void Draw(TObject* s, TgaDrawColumnCellArgs* a) {
    Inner(s, a);
    if (a->Column() && SameText(a->Column()->GetFieldName(), "Djh")) (*Into)[a->DataRow()] = a->Canvas()->Font()->Color();
  }
};

}  // namespace

TEST_F(PtypeDzForm, WithoutSettingsOpensOnSalesBillsAndQueriesForItsPointOfSale) {
  Main->PosId = 2;
  TPtypeDz* f = Open();
  EXPECT_EQ(f->Caption(), "澄星开票导出接口");
  EXPECT_EQ(f->Rg_Source->ItemIndex(), 0);
  EXPECT_EQ(f->Rg_Create->ItemIndex(), -1);
  EXPECT_TRUE(f->MainGrid->Visible());
  EXPECT_FALSE(f->DetailGrid->Visible());
  EXPECT_TRUE(f->RadHand->Checked());
  EXPECT_TRUE(f->RadioButton1->Checked());
  EXPECT_TRUE(f->Chk_TB->Visible());
  EXPECT_EQ(f->btn1->Caption(), "复核人");
  EXPECT_EQ(f->btn2->Caption(), "收款人");
  EXPECT_EQ(f->Lb_Rows->Caption(), "");
  // Restoring the data source queried once, bills then lines, every bill
  // type, into built columns; before the form was shown, so for point of
  // sale 0: none of this point of sale's month is loaded on opening.
  ASSERT_EQ(Main->Queries.size(), 2u);
  for (auto& q : Main->Queries) {
    EXPECT_EQ(q.size(), 14u);
    EXPECT_EQ(q["@PosId"], "0");
    EXPECT_EQ(q["@TypeIndex"], "0");
    EXPECT_EQ(q["@isall"], "0");
  }
  EXPECT_EQ(Main->Queries[0]["@IsBill"], "1");
  EXPECT_EQ(Main->Queries[1]["@IsBill"], "0");
  EXPECT_EQ(f->MainGrid->GetDataRowCount(), 0);
  EXPECT_EQ(f->DetailGrid->GetDataRowCount(), 0);
  EXPECT_NE(f->MainGrid->FindColumnByField("gx"), nullptr);
  // 查询 asks for this point of sale.
  Click(f->btnquery);
  ASSERT_EQ(Main->Queries.size(), 4u);
  for (size_t i = 2; i < 4; ++i) EXPECT_EQ(Main->Queries[i]["@PosId"], "2");
  EXPECT_GT(f->MainGrid->GetDataRowCount(), 0);
  EXPECT_GT(f->DetailGrid->GetDataRowCount(), 0);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
}

TEST_F(PtypeDzForm, ConditionCaptionsStandWholeJustBeforeTheirControls) {
  TPtypeDz* f = Open();
  // 宋体 9 pt: 6 pixels a byte; each caption as wide as its text and 3
  // pixels left of its control, "至" between the two dates.
  struct Case {
    TControl* Control;
    TRKBoundLabel* Label;
    const char* Caption;
  } cases[] = {
      {f->dtbegin, f->dtbegin->EditLabel(), "开始日期"},   {f->dtend, f->dtend->EditLabel(), "至"},
      {f->btnBtype, f->btnBtype->EditLabel(), "往来单位"}, {f->btnEtype, f->btnEtype->EditLabel(), "经手人"},
      {f->edtbillcode, f->edtbillcode->EditLabel(), "单据编号"}, {f->cmoType, f->cmoType->EditLabel(), "单据类型"},
      {f->btnMtype, f->btnMtype->EditLabel(), "配送门店"}, {f->edtComments, f->edtComments->EditLabel(), "附加说明"},
      {f->btn1, f->btn1->EditLabel(), "复核人"},           {f->btn2, f->btn2->EditLabel(), "收款人"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.Label->Caption(), k.Caption);
    EXPECT_EQ(k.Label->Width(), 6 * Integer(String(k.Caption).size())) << k.Caption;
    EXPECT_EQ(k.Label->Left() + k.Label->Width() + 3, k.Control->Left()) << k.Caption;
  }
  EXPECT_GE(f->dtend->EditLabel()->Left(), f->dtbegin->Left() + f->dtbegin->Width());
}

TEST_F(PtypeDzForm, ModeAndSourceSwitchTheConditionsAndReload) {
  TPtypeDz* f = Open();
  f->edtComments->SetText("x");
  const size_t before = Main->Queries.size();
  Click(f->Rg_Create->Buttons(1));
  EXPECT_EQ(f->Rg_Create->ItemIndex(), 1);
  EXPECT_TRUE(f->DetailGrid->Visible());
  EXPECT_FALSE(f->MainGrid->Visible());
  EXPECT_TRUE(f->edtTax->Enabled());
  EXPECT_FALSE(f->edtComments->TotalEnabled());
  EXPECT_EQ(f->edtComments->Text(), "");
  EXPECT_EQ(Main->Queries.size(), before + 2);
  Click(f->Rg_Create->Buttons(0));
  EXPECT_TRUE(f->MainGrid->Visible());
  EXPECT_FALSE(f->edtTax->TotalEnabled());
  EXPECT_TRUE(f->edtComments->TotalEnabled());
  EXPECT_EQ(Main->Queries.size(), before + 4);

  Click(f->Chk_TB);
  ASSERT_TRUE(f->Chk_TB->Checked());
  Click(f->Rg_Source->Buttons(1));
  EXPECT_FALSE(f->Chk_TB->Visible());
  EXPECT_FALSE(f->Chk_TB->Checked());
  EXPECT_EQ(Main->Queries.back()["@Chk_TB"], "0");
  EXPECT_EQ(Main->Queries.back()["@IsFP"], "1");
  Click(f->Rg_Source->Buttons(0));
  EXPECT_TRUE(f->Chk_TB->Visible());
}

TEST_F(PtypeDzForm, SettingsRoundTripThroughKpinfo) {
  TPtypeDz* f = Open();
  {
    TFolderDialogAnswers folders({"/tmp/手工/", "/tmp/自动", "/tmp/回写\\"});
    Click(f->btnOut);
    Click(f->btnauto);
    Click(f->Button2);
  }
  Click(f->Rg_Create->Buttons(1));
  Click(f->Rg_Source->Buttons(1));
  Click(f->RadAuto);
  Click(f->RadioButton2);
  Click(f->Chk_HB);
  Click(f->Chk_HBPRec);
  Click(f->edtcode);
  Type("33.0");
  Close();
  EXPECT_EQ(ConfigLines(), (std::vector<String>{"HandPath=/tmp/手工", "AutoPath=/tmp/自动", "HuiXiePath=/tmp/回写",
                                                "spbbh=33.0", "ssflbm=-1", "rgmode=1", "rgsource=1", "rgcreate=1",
                                                "Chk_Hb=1", "Chk_Tax=0", "Chk_HBPRec=1", "HuiXieMode=1"}));
  f = Open();
  EXPECT_EQ(f->edtOut->Text(), "/tmp/手工");
  EXPECT_EQ(f->edtauto->Text(), "/tmp/自动");
  EXPECT_EQ(f->Edit1->Text(), "/tmp/回写");
  EXPECT_EQ(f->edtcode->Text(), "33.0");
  EXPECT_TRUE(f->RadAuto->Checked());
  EXPECT_FALSE(f->RadHand->Checked());
  EXPECT_TRUE(f->RadioButton2->Checked());
  EXPECT_EQ(f->Rg_Source->ItemIndex(), 1);
  EXPECT_EQ(f->Rg_Create->ItemIndex(), 1);
  EXPECT_TRUE(f->DetailGrid->Visible());
  EXPECT_TRUE(f->Chk_HB->Checked());
  EXPECT_FALSE(f->Chk_Tax->Checked());
  EXPECT_TRUE(f->Chk_HBPRec->Checked());
  EXPECT_FALSE(f->Chk_TB->Visible());
  // A cancelled browser keeps the field.
  {
    TFolderDialogAnswers folders({""});
    Click(f->btnOut);
  }
  EXPECT_EQ(f->edtOut->Text(), "/tmp/手工");
}

TEST_F(PtypeDzForm, SavedSettingsQueryOnceWithEveryConditionApplied) {
  ForceDirectories(DataPath());
  WriteFileText(TPtypeDz::ConfigFileName(), "rgsource=1\r\nrgcreate=1\r\n");
  TPtypeDz* f = Open();
  EXPECT_EQ(f->Rg_Source->ItemIndex(), 1);
  EXPECT_EQ(f->Rg_Create->ItemIndex(), 1);
  // Bills then lines, once, already on invoice records.
  ASSERT_EQ(Main->Queries.size(), 2u);
  EXPECT_EQ(Main->Queries[0]["@IsFP"], "1");
  EXPECT_EQ(Main->Queries[1]["@IsFP"], "1");
  EXPECT_EQ(Main->Queries[0]["@IsBill"], "1");
  EXPECT_EQ(Main->Queries[1]["@IsBill"], "0");
  EXPECT_TRUE(f->DetailGrid->Visible());
  EXPECT_EQ(RecordedMessageBoxes().size(), 0u);
}

// A settings file edited by hand in a plain text editor reads whole: empty
// lines between settings, LF or CRLF, a last line without its end (the
// setting on it applies). No box, nothing set aside.
TEST_F(PtypeDzForm, ASettingsFileEditedByHandIsNoDamage) {
  for (const char* text : {"HandPath=/a/out\r\n\r\nrgmode=1\r\nHuiXieMode=1",
                           "HandPath=/a/out\n\nrgmode=1\nHuiXieMode=1",
                           "\nHandPath=/a/out\n  \nrgmode=1\r\n\r\n\nHuiXieMode=1\n\n",
                           "HandPath=/a/out\r\nrgmode=1\r\nHuiXieMode=1\r\n"}) {
    SCOPED_TRACE(text);
    ForceDirectories(DataPath());
    WriteFileText(TPtypeDz::ConfigFileName(), text);
    TPtypeDz* f = Open();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(ListFiles(DataPath(), "kpinfo.bad-*").empty());
    EXPECT_EQ(f->edtOut->Text(), "/a/out");
    EXPECT_TRUE(f->RadAuto->Checked());
    EXPECT_TRUE(f->RadioButton2->Checked());
    Close();
    ClearRecordedMessageBoxes();
    for (const String& n : ListFiles(DataPath(), "kpinfo.bad-*")) DeleteFile(DataPath() + "/" + n);
  }
}

TEST_F(PtypeDzForm, SettingsThatAreNoWholeNumbersCountAsAbsent) {
  struct Case {
    const char* text;
    Integer source, create, hsbz;
    bool autoPath, comment;
  };
  const Case cases[] = {
      {"rgsource=1\r\nrgcreate=1\r\nssflbm=-1\r\n", 1, 1, -1, false, false},
      {"rgsource=x\r\nrgcreate=1.5\r\nssflbm=abc\r\n", 0, -1, -1, false, false},
      {"rgsource= 1 \r\nrgcreate=\r\n", 1, -1, -1, false, false},
      {"rgmode=2\r\nHuiXieMode=7\r\n", 0, -1, -1, false, false},
      {"RGMODE=1\r\nhuixiemode=1\r\n", 0, -1, -1, true, true},
  };
  for (const Case& c : cases) {
    ForceDirectories(DataPath());
    WriteFileText(TPtypeDz::ConfigFileName(), c.text);
    TPtypeDz* f = Open();
    EXPECT_EQ(f->Rg_Source->ItemIndex(), c.source) << c.text;
    EXPECT_EQ(f->Rg_Create->ItemIndex(), c.create) << c.text;
    EXPECT_EQ(f->cbbhsbz->ItemIndex(), c.hsbz) << c.text;
    EXPECT_EQ(f->RadAuto->Checked(), c.autoPath) << c.text;
    EXPECT_EQ(f->RadioButton2->Checked(), c.comment) << c.text;
    EXPECT_EQ(RecordedMessageBoxes().size(), 0u) << c.text;
    Close();
  }
  // Garbage is no setting: the file is set aside and said so (one box);
  // nothing of it applies.
  WriteFileText(TPtypeDz::ConfigFileName(), "\x01\x02garbage\xff\r\n=\r\nrgsource\r\n");
  TPtypeDz* f = Open();
  EXPECT_EQ(f->Rg_Source->ItemIndex(), 0);
  EXPECT_EQ(f->Rg_Create->ItemIndex(), -1);
  EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
  Close();
  for (const String& n : ListFiles(DataPath(), "kpinfo.bad-*")) DeleteFile(DataPath() + "/" + n);
}

// Whatever the form itself wrote reads back whole, with no box and nothing
// set aside, and is written again byte for byte: folders with Chinese,
// spaces, "=", the euro sign and a character the host could not carry
// (0xFF), a version pasted with a tab from a spreadsheet cell.
TEST_F(PtypeDzForm, WhatTheFormWroteNeverCountsAsDamaged) {
  struct Case {
    std::vector<String> folders;  // hand, auto, write-back
    String pasted;                // into the version field
    String tax;                   // typed into the tax rate
    bool lines, invoices, autoPath, comment, merge;
  } cases[] = {
      {{"/tmp/发票 导出/一店 A", "/tmp/自动 导入", "/tmp/回写 结果"}, "33.0", "13", true, true, true, true, true},
      {{"/tmp/a=b/€区", "/tmp/x  y=", "/tmp/含\xff字"}, "33.0\t备注", "", false, false, false, false, false},
      {{"/tmp/ 前后有空格 ", "/tmp/€", "/tmp/=="}, "\t", "9", true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GBKToUTF8(c.folders[0]));
    DeleteFile(TPtypeDz::ConfigFileName());
    TPtypeDz* f = Open();
    {
      TFolderDialogAnswers folders(c.folders);
      Click(f->btnOut);
      Click(f->btnauto);
      Click(f->Button2);
    }
    if (c.lines) Click(f->Rg_Create->Buttons(1));
    if (c.invoices) Click(f->Rg_Source->Buttons(1));
    Click(c.autoPath ? f->RadAuto : f->RadHand);
    Click(c.comment ? f->RadioButton2 : f->RadioButton1);
    if (c.merge) Click(f->Chk_HBPRec);
    Click(f->edtcode);
    Clipboard().SetAsText(c.pasted);
    f->edtcode->PasteFromClipboard();
    if (!c.tax.empty()) {
      Click(f->Edt_Tax);
      Type(c.tax);
    }
    const String hand = f->edtOut->Text(), automatic = f->edtauto->Text(), back = f->Edit1->Text();
    const String version = f->edtcode->Text(), tax = f->Edt_Tax->Text();
    const Integer source = f->Rg_Source->ItemIndex(), create = f->Rg_Create->ItemIndex();
    EXPECT_EQ(version, c.pasted);
    Close();
    const String written = ReadFileText(TPtypeDz::ConfigFileName());
    ClearRecordedMessageBoxes();
    ScreenLines();

    f = Open();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
    EXPECT_TRUE(ListFiles(DataPath(), "kpinfo.bad-*").empty());
    EXPECT_EQ(f->edtOut->Text(), hand);
    EXPECT_EQ(f->edtauto->Text(), automatic);
    EXPECT_EQ(f->Edit1->Text(), back);
    EXPECT_EQ(f->edtcode->Text(), version);
    EXPECT_EQ(f->Edt_Tax->Text(), tax);
    EXPECT_EQ(f->Rg_Source->ItemIndex(), source);
    EXPECT_EQ(f->Rg_Create->ItemIndex(), create);
    EXPECT_EQ(f->RadAuto->Checked(), c.autoPath);
    EXPECT_EQ(f->RadioButton2->Checked(), c.comment);
    EXPECT_EQ(f->Chk_HBPRec->Checked(), c.merge);
    Close();
    EXPECT_EQ(ReadFileText(TPtypeDz::ConfigFileName()), written);
    for (const String& n : ListFiles(DataPath(), "kpinfo.bad-*")) DeleteFile(DataPath() + "/" + n);
  }
}

// A file without a usable source (absent, no whole number, no button of
// the group) opens on sales bills before the creation mode it names
// queries: every query asks for a source the host knows.
TEST_F(PtypeDzForm, SettingsWithoutASourceQuerySalesBills) {
  for (const char* text : {"rgcreate=1\r\n", "rgsource=x\r\nrgcreate=1\r\n", "rgsource=-1\r\nrgcreate=1\r\n",
                           "rgsource=7\r\nrgcreate=0\r\n"}) {
    ForceDirectories(DataPath());
    WriteFileText(TPtypeDz::ConfigFileName(), text);
    Main->Queries.clear();
    TPtypeDz* f = Open();
    EXPECT_EQ(f->Rg_Source->ItemIndex(), 0) << text;
    EXPECT_TRUE(RecordedMessageBoxes().empty()) << text;
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{}) << text;
    ASSERT_FALSE(Main->Queries.empty()) << text;
    for (auto& q : Main->Queries) EXPECT_EQ(q["@IsFP"], "0") << text;
    Close();
  }
}

TEST_F(PtypeDzForm, TicksCountAndSumTheirAmounts) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(1));
  TVmRkBandGrid* g = f->DetailGrid;
  ASSERT_GE(g->GetDataRowCount(), 3);
  ClickTick(g, 0);
  ClickTick(g, 2);
  EXPECT_EQ(g->GetColIntValue("gx", 0), 1);
  EXPECT_EQ(g->GetColIntValue("gx", 2), 1);
  EXPECT_EQ(f->Lb_Rows->Caption(), "2");
  const Extended want = Extended(g->GetColNumericValue("hsJe", 0)) + g->GetColNumericValue("hsJe", 2);
  EXPECT_EQ(f->Lb_Totals->Caption(), FormatFloat("0.00", want));
  ClickTick(g, 0);
  EXPECT_EQ(f->Lb_Rows->Caption(), "1");

  // Sales bills: a ticked bill adds its lines' amounts.
  Click(f->Rg_Create->Buttons(0));
  EXPECT_EQ(f->Lb_Rows->Caption(), "");
  TVmRkBandGrid* m = f->MainGrid;
  ClickTick(m, 0);
  Extended lines = 0;
  for (Integer j = 0; j < g->GetDataRowCount(); ++j)
    if (g->GetColIntValue("billid", j) == m->GetColIntValue("billid", 0)) lines += g->GetColNumericValue("hsJe", j);
  EXPECT_EQ(f->Lb_Rows->Caption(), "1");
  EXPECT_EQ(f->Lb_Totals->Caption(), FormatFloat("0.00", lines));
}

// The sums follow each tick without walking the rows again; after any
// sequence of ticks, unticks, amounts set in the grid and ticks of every
// row through the title they show what a walk over the rows gives.
TEST_F(PtypeDzForm, TickSumsFollowEveryChange) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(1));
  TVmRkBandGrid* g = f->DetailGrid;
  const Integer rows = g->GetDataRowCount();
  ASSERT_GE(rows, 4);
  auto walk = [&] {
    Integer count = 0;
    Extended sum = 0;
    for (Integer i = 0; i < rows; ++i)
      if (g->GetColIntValue("gx", i) == 1) {
        ++count;
        sum += g->GetColNumericValue("hsJe", i);
      }
    return std::make_pair(IntToStr(count), FormatFloat("0.00", sum));
  };
  auto shown = [&] { return std::make_pair(f->Lb_Rows->Caption(), f->Lb_Totals->Caption()); };
  const Integer amountItem = g->FindColumnByField("hsJe")->DataField()->Index();
  const Integer steps[] = {0, 2, 3, 0, -1, 1, -2, 2, 3, -2};  // row, -1 an amount set, -2 the title
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    if (steps[k] == -1) {
      // An amount set while its row is ticked, then a click elsewhere.
      Variant v(1234.565);
      g->DataController()->SetValue(g->RowIndexToBackIndex(1), amountItem, v);
      Application->ProcessMessages();
      Click(g, 200, 40);
    } else if (steps[k] == -2) {
      g->Repaint();
      const TRect r = g->CellRect(g->IndicatorOffset() + g->FindColumnByField("gx")->Index(), 0);
      TPoint o = g->ClientOriginInForm();
      ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2);
    } else {
      ClickTick(g, steps[k]);
    }
    SysAdvanceClock(GetDoubleClickTime() + 1);
    EXPECT_EQ(shown(), walk());
  }
}

// In whole-bill mode over sales bills a bill's tick adds its lines'
// amounts, counted when the rows load: after ticks, unticks, the title and
// a new query the sums shown are what a walk over bills and lines gives.
TEST_F(PtypeDzForm, BillTickSumsFollowLikeAWalkOverTheLines) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(0));
  TVmRkBandGrid* m = f->MainGrid;
  TVmRkBandGrid* g = f->DetailGrid;
  ASSERT_GE(m->GetDataRowCount(), 3);
  auto walk = [&] {
    Integer count = 0;
    Extended sum = 0;
    for (Integer i = 0; i < m->GetDataRowCount(); ++i) {
      if (m->GetColIntValue("gx", i) != 1) continue;
      ++count;
      for (Integer j = 0; j < g->GetDataRowCount(); ++j)
        if (g->GetColIntValue("billid", j) == m->GetColIntValue("billid", i)) sum += g->GetColNumericValue("hsJe", j);
    }
    return std::make_pair(IntToStr(count), FormatFloat("0.00", sum));
  };
  auto shown = [&] { return std::make_pair(f->Lb_Rows->Caption(), f->Lb_Totals->Caption()); };
  const Integer steps[] = {0, 2, 1, 0, -2, 1, -2, -3, 2, 0};  // row, -2 the title, -3 a new query
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    if (steps[k] == -2) {
      m->Repaint();
      const TRect r = m->CellRect(m->IndicatorOffset() + m->FindColumnByField("gx")->Index(), 0);
      TPoint o = m->ClientOriginInForm();
      ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2);
    } else if (steps[k] == -3) {
      Click(f->btnquery);
      EXPECT_EQ(shown(), std::make_pair(String(), String()));
      continue;
    } else {
      ClickTick(m, steps[k]);
    }
    SysAdvanceClock(GetDoubleClickTime() + 1);
    EXPECT_EQ(shown(), walk());
  }
}

// A bill's tick adds the sum of its line rows as the line grid shows them
// now: a filter of the line grid to one line of another bill (as many rows
// as before) and an amount set in a line count the sums again, and the
// sums shown are what a walk over bills and lines gives.
TEST_F(PtypeDzForm, BillTickSumsFollowTheLineGridsFilterAndEdits) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(0));
  TVmRkBandGrid* m = f->MainGrid;
  TVmRkBandGrid* g = f->DetailGrid;
  // Two bills of the bill grid and the first line row of each, with
  // amounts that differ.
  auto mainRow = [&](Integer bill) {
    for (Integer i = 0; i < m->GetDataRowCount(); ++i)
      if (m->GetColIntValue("billid", i) == bill) return i;
    return Integer(-1);
  };
  std::vector<Integer> lineRows;
  for (Integer j = 0; j < g->GetDataRowCount() && lineRows.size() < 2; ++j) {
    const Integer bill = g->GetColIntValue("billid", j);
    if (mainRow(bill) < 0) continue;
    if (!lineRows.empty() && (g->GetColIntValue("billid", lineRows[0]) == bill ||
                              g->GetColNumericValue("hsJe", lineRows[0]) == g->GetColNumericValue("hsJe", j)))
      continue;
    lineRows.push_back(j);
  }
  ASSERT_EQ(lineRows.size(), 2u);
  const Integer billA = g->GetColIntValue("billid", lineRows[0]), billB = g->GetColIntValue("billid", lineRows[1]);
  const Integer ordA = g->GetColIntValue("ord", lineRows[0]), ordB = g->GetColIntValue("ord", lineRows[1]);
  auto walk = [&] {
    Integer count = 0;
    Extended sum = 0;
    for (Integer i = 0; i < m->GetDataRowCount(); ++i) {
      if (m->GetColIntValue("gx", i) != 1) continue;
      ++count;
      for (Integer j = 0; j < g->GetDataRowCount(); ++j)
        if (g->GetColIntValue("billid", j) == m->GetColIntValue("billid", i)) sum += g->GetColNumericValue("hsJe", j);
    }
    return std::make_pair(IntToStr(count), FormatFloat("0.00", sum));
  };
  auto shown = [&] { return std::make_pair(f->Lb_Rows->Caption(), f->Lb_Totals->Caption()); };
  TvqDataFilterCriteria* filter = g->DataController()->Filter();
  TObject* billField = g->FindColumnByField("billid")->DataField();
  TObject* ordField = g->FindColumnByField("ord")->DataField();
  auto showOnly = [&](Integer bill, Integer ord) {
    filter->Clear();
    filter->AddItem(nullptr, billField, TvqFilterOperatorKind::foEqual, Variant(bill), "");
    filter->AddItem(nullptr, ordField, TvqFilterOperatorKind::foEqual, Variant(ord), "");
    filter->SetActive(true);
    Application->ProcessMessages();
    ASSERT_EQ(g->GetDataRowCount(), 1);
    ASSERT_EQ(g->GetColIntValue("billid", 0), bill);
  };
  auto tick = [&](Integer bill) {
    ClickTick(m, mainRow(bill));
    SysAdvanceClock(GetDoubleClickTime() + 1);
  };

  showOnly(billA, ordA);
  tick(billA);
  EXPECT_EQ(shown(), walk());
  showOnly(billB, ordB);
  tick(billB);
  EXPECT_EQ(shown().first, "2");
  EXPECT_EQ(shown(), walk());
  EXPECT_EQ(shown().second, FormatFloat("0.00", g->GetColNumericValue("hsJe", 0)));

  // An amount set in the one line shown, then a tick taken back.
  Variant amount(1234.5);
  g->DataController()->SetValue(g->RowIndexToBackIndex(0), g->FindColumnByField("hsJe")->DataField()->Index(), amount);
  Application->ProcessMessages();
  tick(billA);
  EXPECT_EQ(shown(), std::make_pair(String("1"), String("1234.50")));
  EXPECT_EQ(shown(), walk());

  // Every line again.
  filter->Clear();
  filter->SetActive(false);
  Application->ProcessMessages();
  tick(billA);
  EXPECT_EQ(shown(), walk());
  // Ticks change nothing in the line grid: its sums are not counted again
  // at each tick.
  const uint64_t counted = g->DataController()->ChangeCount();
  tick(billB);
  tick(billA);
  EXPECT_EQ(g->DataController()->ChangeCount(), counted);
  EXPECT_EQ(shown(), walk());
}

// A tick of every row through the title sets every line's tick in one
// pass: the focused line stays, the sums shown are a walk's and the
// grid's footer is what summing its rows gives, after presses that tick
// and untick all, ticks of single lines and amounts set in between.
TEST_F(PtypeDzForm, TickAllByTitleFollowsLikeAWalk) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(1));
  TVmRkBandGrid* g = f->DetailGrid;
  const Integer rows = g->GetDataRowCount();
  ASSERT_GE(rows, 4);
  TvqDataSummary* summary = g->DataController()->Summary();
  auto footer = [&] {
    std::vector<String> v;
    for (Integer i = 0; i < summary->FooterSummaryItems()->Count(); ++i) {
      const Variant x = summary->FooterSummaryValues(i);
      v.push_back(x.IsNull() || x.IsEmpty() ? String("-") : FormatFloat("0.##########", x.AsDouble()));
    }
    return v;
  };
  auto walk = [&] {
    Integer count = 0;
    Extended sum = 0;
    for (Integer i = 0; i < rows; ++i)
      if (g->GetColIntValue("gx", i) == 1) {
        ++count;
        sum += g->GetColNumericValue("hsJe", i);
      }
    return std::make_pair(IntToStr(count), FormatFloat("0.00", sum));
  };
  auto ticks = [&] {
    std::vector<Integer> v;
    for (Integer i = 0; i < rows; ++i) v.push_back(g->GetColIntValue("gx", i));
    return v;
  };
  const Integer amountItem = g->FindColumnByField("hsJe")->DataField()->Index();
  const Integer steps[] = {-2, 1, -2, -2, -1, 3, -2, -2};  // row, -1 an amount set, -2 the title
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    if (steps[k] == -1) {
      Variant v(77.125);
      g->DataController()->SetValue(g->RowIndexToBackIndex(2), amountItem, v);
      Application->ProcessMessages();
      Click(g, 200, 40);
    } else if (steps[k] == -2) {
      g->SetSelectedRowIndex(2);
      g->Repaint();
      const TRect r = g->CellRect(g->IndicatorOffset() + g->FindColumnByField("gx")->Index(), 0);
      TPoint o = g->ClientOriginInForm();
      ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2);
      EXPECT_EQ(g->GetRowIndex(), 2);
      const bool on = g->FindColumnByField("gx")->Selectd();
      EXPECT_EQ(ticks(), std::vector<Integer>(size_t(rows), on ? 1 : 0));
    } else {
      ClickTick(g, steps[k]);
    }
    SysAdvanceClock(GetDoubleClickTime() + 1);
    EXPECT_EQ(std::make_pair(f->Lb_Rows->Caption(), f->Lb_Totals->Caption()), walk());
    const std::vector<String> followed = footer();
    summary->DropFooterFollow();
    summary->Calculate();
    EXPECT_EQ(followed, footer());
  }
}

TEST_F(PtypeDzForm, RowsWithoutBuyerTaxNumberOrTaxCodeAreRed) {
  TPtypeDz* f = Open();
  Click(f->Rg_Create->Buttons(1));
  std::map<Integer, TColor> main, detail;
  TColourProbe mainProbe, detailProbe;
  auto probe = [](TVmRkBandGrid* g, TColourProbe& p, std::map<Integer, TColor>& into) {
    p.Inner = g->OnAfterDrawCell;
    p.Into = &into;
    g->OnAfterDrawCell = TgaDrawColumnCellEvent(&p, &TColourProbe::Draw);
  };
  probe(f->DetailGrid, detailProbe, detail);
  f->DetailGrid->Repaint();
  Integer red = 0, plain = 0;
  for (Integer r = 0; r < f->DetailGrid->GetDataRowCount(); ++r) {
    if (!detail.count(r)) continue;
    const bool want = f->DetailGrid->GetColStrText("Gfsh", r).empty() || f->DetailGrid->GetColStrText("ssflbm", r).empty();
    EXPECT_EQ(detail[r] == clRed, want) << r;
    (want ? red : plain)++;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(plain, 0);
  Click(f->Rg_Create->Buttons(0));
  probe(f->MainGrid, mainProbe, main);
  f->MainGrid->Repaint();
  red = plain = 0;
  for (Integer r = 0; r < f->MainGrid->GetDataRowCount(); ++r) {
    if (!main.count(r)) continue;
    const bool want = f->MainGrid->GetColStrText("Gfsh", r).empty();
    EXPECT_EQ(main[r] == clRed, want) << r;
    (want ? red : plain)++;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(plain, 0);
}

TEST_F(PtypeDzForm, ViewerHelpAndQueryErrors) {
  TPtypeDz* f = Open();
  // No mode: the viewer does nothing.
  Click(f->btnView);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  Click(f->Rg_Create->Buttons(0));
  Click(f->btnView);
  auto lines = ScreenLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ViewBill"), std::string::npos) << lines[0];

  ClearRecordedShellExecutes();
  Click(f->btnhelp);
  auto shell = RecordedShellExecutes();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Verb, "open");
  EXPECT_EQ(shell[0].File, "澄星开票盘开票接口帮助.chm");
  EXPECT_EQ(shell[0].ShowCmd, SW_SHOWNORMAL);

  // A failing query keeps what the grids held and says why.
  const Integer rows = f->MainGrid->GetDataRowCount();
  Db.Execute("drop table BillDetail");
  ClearRecordedMessageBoxes();
  Click(f->btnquery);
  EXPECT_EQ(f->MainGrid->GetDataRowCount(), rows);
  EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
}

namespace {

// Records the clicks of the button it is put on.
struct TPtypeDzClickProbe {
  Integer Clicks = 0;
  void Clicked(TObject*) { ++Clicks; }
};

}  // namespace

TEST_F(PtypeDzForm, AtEightHundredByFiveHundredTheFormScrollsToExportData) {
  // Sized while shown, and sized before it is first shown (as a caller
  // that opens it at a size of its own does): either way the bars show.
  for (const bool sizedFirst : {false, true}) {
    SCOPED_TRACE(sizedFirst ? "sized before shown" : "sized while shown");
    TPtypeDz* f = nullptr;
    if (sizedFirst) {
      Form.reset(Create<TPtypeDz>(nullptr));
      f = Form.get();
      f->SetBounds(0, 0, 800, 500);
      f->Show();
      Application->ProcessMessages();
    } else {
      f = Open();
      f->SetBounds(0, 0, 800, 500);
      Application->ProcessMessages();
    }
    TPtypeDzClickProbe probe;
    f->btnSave->OnClick = TNotifyEvent(&probe, &TPtypeDzClickProbe::Clicked);
    auto inClient = [&](TControl* c) {
      const TPoint o = c->ClientOriginInForm();
      const TRect client = f->ClientRect();
      return o.X >= 0 && o.Y >= 0 && o.X + c->Width() <= client.Right && o.Y + c->Height() <= client.Bottom;
    };
    ASSERT_FALSE(inClient(f->btnSave));
    ASSERT_TRUE(f->HorzScrollBar()->IsScrollBarVisible());

    // The user presses the horizontal bar right of its thumb until the
    // button shows whole (a press scrolls a page).
    for (int press = 0; press < 10 && !inClient(f->btnSave); ++press)
      ClickAt(f->ClientWidth() - 20, f->ClientHeight() + 8);
    ASSERT_TRUE(inClient(f->btnSave));
    for (TControl* c : {static_cast<TControl*>(f->Rg_FpMxSet), static_cast<TControl*>(f->Button1)})
      EXPECT_TRUE(inClient(c)) << c->Name();
    Click(f->btnSave, f->btnSave->Width() / 2, f->btnSave->Height() / 2);
    EXPECT_EQ(probe.Clicks, 1);
    Close();
  }
}

TEST_F(PtypeDzForm, TheWriteBackGroupLeavesEveryCaptionWholeAndInsideItsFrame) {
  TPtypeDz* f = Open();
  auto canvas = MakeOwned<TCanvas>();
  auto textEnd = [&](TControl* c, Integer textLeft) {
    canvas->Font()->Assign(c->Font());
    return c->Left() + textLeft + canvas->TextWidth(c->Caption());
  };
  // A radio button's text starts 17 pixels in (box 13, gap 4).
  const Integer labelEnd = textEnd(f->Label10, 0);
  const Integer summaryEnd = textEnd(f->RadioButton1, 17);
  const Integer commentEnd = textEnd(f->RadioButton2, 17);
  EXPECT_LE(labelEnd, f->Label10->Left() + f->Label10->Width());
  EXPECT_LE(summaryEnd, f->RadioButton1->Left() + f->RadioButton1->Width());
  EXPECT_LE(commentEnd, f->RadioButton2->Left() + f->RadioButton2->Width());
  EXPECT_LT(f->Label10->Left() + f->Label10->Width(), f->RadioButton1->Left());
  EXPECT_LT(f->RadioButton1->Left() + f->RadioButton1->Width(), f->RadioButton2->Left());
  // Clear of the frame (drawn on the group's last column) and of its
  // neighbour on the left.
  EXPECT_LE(f->RadioButton2->Left() + f->RadioButton2->Width() + 4, f->GroupBox3->Width() - 1);
  EXPECT_GE(f->Label10->Left(), 4);
  EXPECT_LT(f->TypeSet->Left() + f->TypeSet->Width(), f->GroupBox3->Left());
  EXPECT_LE(f->GroupBox3->Left() + f->GroupBox3->Width(), f->GroupBox2->ClientWidth());
}

// Invoices exported into the plug-in's own data folder (a folder the user
// may pick). An export is killed after its journal named its temporary and
// before the rename; the form then opens in another database (the entry
// is not finished there) and closes: the settings' save sweeps the data
// folder of staged temporaries whose writer is gone. Had it taken the
// journal's named one with them, the journal, back in its own database,
// would take its temporary as placed and mark XS-9 with no invoice ever
// placed. A temporary a journal names stays until that journal places or
// drops it, whatever folder it is in.
TEST_F(PtypeDzForm, ATemporaryTheJournalNamesInTheDataFolderOutlivesTheSettingsSave) {
  ForceDirectories(DataPath());
  const TDzJournal journal(DataPath() + "/kpjournal");
  String tag, id;
  {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
    id = lock.Id();
    TDurableBatch probe;
    probe.Stage(DataPath() + "/probe", "");
    const String n = ExtractFileName(probe.StagedName(0));
    tag = n.substr(n.size() - 12, 8);
  }
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const String temp = DataPath() + "/.kelo-" + IntToStr(Integer(dead)) + "-1-" + tag + "-j" + id + ".tmp";
  ASSERT_TRUE(WriteNewFileText(temp, "<Kp>9</Kp>"));
  TDzJournalEntry e;
  e.File = DataPath() + "/XS-9.xml", e.Temp = temp, e.Bills = "XS-9", e.Written = true;
  dztest::TFakeHost original;
  e.Database = original.Database, e.Numbers = {{9, "XS-9"}}, e.Marks = {{false, 9, 0}};
  journal.Save({e});

  Open();
  Close();
  EXPECT_TRUE(FileExists(temp)) << "the settings' save swept a temporary the journal names";

  dztest::TFakeUI ui;
  DzFinishJournal(journal, original, ui, String());
  const bool marked = std::find(original.Calls.begin(), original.Calls.end(), "Vq_UpdateFlag 9") != original.Calls.end();
  const bool placed = FileExists(e.File) && ReadFileText(e.File) == "<Kp>9</Kp>";
  EXPECT_FALSE(marked && !placed) << "XS-9 marked, its invoice never placed";
  for (const String& n : ListFiles(DataPath(), "kpjournal*")) DeleteFile(DataPath() + "/" + n);
  for (const String& n : ListFiles(DataPath(), ".kelo-*")) DeleteFile(DataPath() + "/" + n);
  DeleteFile(e.File);
}
