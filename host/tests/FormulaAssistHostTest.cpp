// The formula column dialog driven through input (buttons clicked, names
// and formulas typed), and a business grid with an assist column over the
// host's assist kinds: the ellipsis fills the stock of the row's product at
// the store of the form's store edit, a store change empties the column,
// and a kind the host does not offer shows stars.
#include <gtest/gtest.h>

#include <functional>

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "host/BizGridDemo.h"
#include "host/HostBizControls.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

using enum TFieldsList;

namespace {

// Takes x and y in the control's own client coordinates and carries them over the screen into the
// form's, because PerformInput works on the form and finds the control by position.
void FormulaClickOn(TCustomForm* form, TControl* c, Integer x, Integer y) {
  TPoint p = form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}
void FormulaType(TCustomForm* form, const String& text) {
  TDriverStep s = TDriverStep::Type(text);
  // Action.Text is a bare character pointer, so it is set to the Text of this local step, which
  // lives until PerformInput has returned.
  s.Action.Text = s.Text.c_str();
  form->PerformInput(s.Action);
}
void FormulaKey(TCustomForm* form, uint32_t vk) { form->PerformInput(TDriverStep::Key(vk, 0).Action); }
// Looks a button up by its shown caption, brackets included, such as "【数量】". Gives nullptr when
// the column has no button, which ClickButton turns into a test failure.
TRKBitbtn* VarButton(TRkExpreeeSetFormNew* f, const String& caption) {
  for (TRKBitbtn* b : f->RkExpressSet1->VarButtons())
    if (b->Caption() == caption) return b;
  return nullptr;
}
void ClickButton(TRkExpreeeSetFormNew* f, TControl* b) {
  // A failed ASSERT leaves only this helper. The calling script goes on with its next step, so
  // later failures may follow from this one.
  ASSERT_NE(b, nullptr);
  FormulaClickOn(f, b, 5, 5);
}
// Replaces the memo's text by typing.
void TypeFormula(TRkExpreeeSetFormNew* f, const String& text) {
  // The click gives the memo the focus; without it the Delete key and the typed text would go to
  // whichever control had it before.
  FormulaClickOn(f, f->RkExpressSet1->Memo(), 5, 5);
  f->RkExpressSet1->Memo()->SelectAll();
  FormulaKey(f, VK_DELETE);
  if (!text.empty()) FormulaType(f, text);
}
// Works as TypeFormula does, on the name edit. The name goes in as typed input, so the edit's
// length limit applies to it.
void TypeName(TRkExpreeeSetFormNew* f, const String& text) {
  FormulaClickOn(f, f->edtFieldName, 5, 5);
  f->edtFieldName->SelectAll();
  FormulaKey(f, VK_DELETE);
  if (!text.empty()) FormulaType(f, text);
}

// Hands over the texts of the boxes recorded so far and clears the record, so each box is reported
// once and the next call sees only what came after this one.
std::vector<String> FormulaBoxes() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
  ClearRecordedMessageBoxes();
  return texts;
}

// What goes into GetExpress and what comes out of it. Express and Name hold the starting texts
// before the run and the dialog's results after it, so a test that runs the dialog twice has to
// set Express again in between. Ok is the call's return value.
struct TFormulaRun {
  String Express;
  String Name;
  Integer Kind = 383;
  bool IsNew = false;
  bool CanChange = true;
  bool Ok = false;
};

// Opens the dialog over three columns, "Own" not usable, and runs AScript
// on the shown form.
void RunFormula(TFormulaRun& ARun, std::function<void(TRkExpreeeSetFormNew*)> AScript) {
  // The column lists run in parallel by index: entry 2 is 【Own】 with the caption 【本列】 and the
  // visible flag "0", which makes it the unusable one. The names list stands apart; it holds the
  // field names already taken, which a new column may not repeat.
  TOwned<TStringList> vars = MakeOwned<TStringList>(), caps = MakeOwned<TStringList>(),
                      visible = MakeOwned<TStringList>(), numbers = MakeOwned<TStringList>(),
                      names = MakeOwned<TStringList>();
  for (const char* s : {"【Qty】", "【Price】", "【Own】"}) vars->Add(s);
  for (const char* s : {"【数量】", "【单价】", "【本列】"}) caps->Add(s);
  for (const char* s : {"1", "1", "0"}) visible->Add(s);
  for (const char* s : {"-1", "-1", "-1"}) numbers->Add(s);
  for (const char* s : {"金额", "Qty"}) names->Add(s);
  // GetExpress shows the dialog modally and returns only once it has closed, so the script must be
  // registered before the call and must itself end with a click that closes the dialog.
  TModalDriver driver;
  driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect([AScript](TCustomForm* form) {
                  AScript(static_cast<TRkExpreeeSetFormNew*>(form));
                })});
  ARun.Ok = GetExpress(nullptr, names.get(), caps.get(), TNotifyEvent(), vars.get(), visible.get(), numbers.get(),
                       ARun.Express, ARun.Name, ARun.Kind, ARun.IsNew, ARun.CanChange);
}

class FormulaDialog : public testing::Test {
 protected:
  // Boxes left by an earlier test would otherwise turn up in the first FormulaBoxes call of this
  // one.
  void SetUp() override { ClearRecordedMessageBoxes(); }
  TMessageBoxAnswers answers{{}};
};

}  // namespace

TEST_F(FormulaDialog, ButtonsBuildTheFormulaAndTheInnerNamesComeBack) {
  TFormulaRun run;
  RunFormula(run, [](TRkExpreeeSetFormNew* f) {
    EXPECT_EQ(f->RkExpressSet1->VarButtons().size(), 2u) << "the unusable column has no button";
    FormulaClickOn(f, f->RkExpressSet1->Memo(), 5, 5);
    ClickButton(f, VarButton(f, "【数量】"));
    // Calc button 2 enters "*"; button 0, used in the next test, enters "+".
    ClickButton(f, f->RkExpressSet1->CalcButton(2));
    ClickButton(f, VarButton(f, "【单价】"));
    EXPECT_EQ(f->RkExpressSet1->Express(), "【数量】*【单价】");
    // The focus is back in the memo after a button click, so the caret is kept and the next click
    // can insert there.
    EXPECT_EQ(f->RkExpressSet1->Memo(), f->ActiveControl());
    ClickButton(f, f->btnOK);
  });
  EXPECT_TRUE(run.Ok);
  // The dialog shows captions but hands back inner names: 【数量】*【单价】 returns as 【Qty】*【Price】.
  EXPECT_EQ(run.Express, "【Qty】*【Price】");
  EXPECT_TRUE(FormulaBoxes().empty());
}

TEST_F(FormulaDialog, AClickInsertsAtTheCaret) {
  TFormulaRun run;
  run.Express = "1+2";
  RunFormula(run, [](TRkExpreeeSetFormNew* f) {
    FormulaClickOn(f, f->RkExpressSet1->Memo(), 5, 5);
    FormulaKey(f, VK_HOME);
    ClickButton(f, VarButton(f, "【单价】"));
    FormulaKey(f, VK_END);
    ClickButton(f, f->RkExpressSet1->CalcButton(0));
    ClickButton(f, VarButton(f, "【数量】"));
    // Home puts 【单价】 before the "1", End puts "+" and 【数量】 after the "2", so the old text 1+2
    // stands unbroken in the middle.
    EXPECT_EQ(f->RkExpressSet1->Express(), "【单价】1+2+【数量】");
    ClickButton(f, f->btnCancel);
  });
  EXPECT_FALSE(run.Ok);
  // Cancel also writes the edited text back, in inner names. Only the false return value tells the
  // caller that it was not accepted.
  EXPECT_EQ(run.Express, "【Price】1+2+【Qty】");
}

TEST_F(FormulaDialog, AnUnchangedFormulaIsNotParsedAgain) {
  // Not a formula the checker would take; unchanged, it passes as it was.
  TFormulaRun run;
  run.Express = "【qty】+";
  RunFormula(run, [](TRkExpreeeSetFormNew* f) { ClickButton(f, f->btnOK); });
  EXPECT_TRUE(run.Ok);
  EXPECT_TRUE(FormulaBoxes().empty());
  // Changed, the same kind of text is checked and refused.
  run.Express = "【Qty】+";
  RunFormula(run, [](TRkExpreeeSetFormNew* f) {
    FormulaClickOn(f, f->RkExpressSet1->Memo(), 5, 5);
    FormulaKey(f, VK_END);
    FormulaType(f, "-");
    ClickButton(f, f->btnOK);
    // The refused OK has left the dialog open, so Cancel is needed to let GetExpress return.
    ClickButton(f, f->btnCancel);
  });
  EXPECT_FALSE(run.Ok);
  EXPECT_EQ(FormulaBoxes(), std::vector<String>{"公式非法，请检查！"});
}

TEST_F(FormulaDialog, OkRefusesWithTheSystemsMessagesAndKeepsTheDialogOpen) {
  struct Case {
    const char* name;
    const char* formula;
    const char* box;
  };
  // The first nine cases pair a bad name with the good formula "1", the others a free name with a
  // bad formula, so each box has one cause. "qty" clashes with the listed "Qty" because case is
  // ignored, and "1e3" and "1.5" count as numbers although they are not all digits. The unusable
  // column is refused by caption, by bare inner name and inside a function call.
  const std::vector<Case> cases = {
      {"", "1", "已经有相同的字段名，或字段名为空！"},
      {"  ", "1", "已经有相同的字段名，或字段名为空！"},
      {"金额", "1", "已经有相同的字段名，或字段名为空！"},
      {"qty", "1", "已经有相同的字段名，或字段名为空！"},
      {"12", "1", "字段名称，不能为数值！"},
      {"1e3", "1", "字段名称，不能为数值！"},
      {"1.5", "1", "字段名称，不能为数值！"},
      {"a(b", "1", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"a%", "1", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"新列", "", "公式不能为空！"},
      {"新列", "'a'", "公式中不能包含单引号！"},
      {"新列", "1=1", "公式中不能包含等号！"},
      {"新列", "新列", "公式不能自引用！"},
      {"新列", "()", "公式无效！"},
      {"新列", "【本列】*2", "公式非法。"},
      {"新列", "Own*2", "公式非法。"},
      {"新列", "IF(【本列】>0,1,0)", "公式非法。"},
      {"新列", "】【", "公式非法。"},
      {"新列", "1+", "公式非法，请检查！"},
      {"新列", "   ", "公式非法，请检查！"},
  };
  TFormulaRun run;
  // The runs above leave IsNew false and pass OK with an empty name; here it is true and the same
  // empty name is refused.
  run.IsNew = true;
  RunFormula(run, [&cases](TRkExpreeeSetFormNew* f) {
    for (const Case& c : cases) {
      SCOPED_TRACE(String(c.name) + " | " + c.formula);
      TypeName(f, c.name);
      TypeFormula(f, c.formula);
      ClickButton(f, f->btnOK);
      EXPECT_EQ(FormulaBoxes(), std::vector<String>{c.box});
      // No modal result means the dialog is still running, so the next case can retype both fields
      // in the same dialog.
      EXPECT_EQ(f->ModalResult(), mrNone);
      EXPECT_EQ(f->RkExpressSet1->Express(), c.formula) << "the text stays as typed";
    }
    // A name is at most 20 bytes.
    TypeName(f, "abcdefghijklmnopqrstu");
    // Of the 21 letters typed the last one, "u", is dropped at input, without a box.
    EXPECT_EQ(f->edtFieldName->Text(), "abcdefghijklmnopqrst");
    TypeFormula(f, "【数量】*2");
    ClickButton(f, f->btnOK);
  });
  EXPECT_TRUE(run.Ok);
  EXPECT_EQ(run.Name, "abcdefghijklmnopqrst");
  EXPECT_EQ(run.Express, "【Qty】*2");
  EXPECT_TRUE(FormulaBoxes().empty());
}

TEST_F(FormulaDialog, AFixedKindTakesAnEmptyFormulaAndAnUnlistedKindComesBackUnchanged) {
  TFormulaRun run;
  run.Express = "【Qty】";
  // The kind combo has no entry for this number, so the test shows that OK does not replace it
  // with a listed one.
  run.Kind = 999;
  run.Name = "旧名";
  run.CanChange = false;
  RunFormula(run, [](TRkExpreeeSetFormNew* f) {
    EXPECT_FALSE(f->cmbNumberType->Enabled());
    EXPECT_FALSE(f->edtFieldName->Enabled());
    // With CanChange false the empty formula is accepted; for the new column in the test above it
    // brought up 公式不能为空！.
    TypeFormula(f, "");
    ClickButton(f, f->btnOK);
  });
  EXPECT_TRUE(run.Ok);
  EXPECT_EQ(run.Express, "");
  EXPECT_EQ(run.Kind, 999);
  EXPECT_EQ(run.Name, "旧名");
}

// ------------------------------------------------------------------ assist column

namespace {

// A form with a store edit, a grid with two assist columns and two product rows. The form owns the
// edit and the grid, so the raw pointers to them are valid only until TearDown resets it.
class AssistGridHost : public testing::Test {
 protected:
  void SetUp() override {
    ClearRecordedMessageBoxes();
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 900, 400);
    store = Create<TGLabelBtnEdit>(form.get());
    // The definition of the 库存 column refers to the edit by this name, so the two must be changed
    // together.
    store->SetName("edtStore");
    store->SetParent(form.get());
    store->SetBounds(80, 10, 200, 21);
    store->SetBasicType(TBasicType::btKtype);
    store->SetFieldsList(flKFullName);
    host.Exist()->BizControls()->InitGLabelBtnEdit(store);
    sys = MakeOwned<TStringList>();
    sys->Add("@etypeid=00001");

    grid = Create<TVmRkBandGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 50, 880, 300);
    host.Wire(grid);
    grid->Setbasictype(TBasicType::btPtype);
    grid->SetAssistDataHelper(host.Exist()->GetrkAssitDataHelper1());
    grid->SetSysParamList(sys.get());
    grid->AddField(flPTypeid, "Typeid", "Typeid", 0, true);
    grid->AddField(flNMemo, "Spmc", "Spmc", 120, true, "商品名称");
    grid->AddField(flAssist, "库存", "库存", 100, true, "库存");
    grid->AddField(flAssist, "进价", "进价", 100, true, "进价");
    // The handler that AddOneColumn is called on is there after initAsist, which is why the
    // columns are defined below this call.
    grid->initAsist();
    ASSERT_NE(grid->AssistHandler(), nullptr);
    // The leading number is the assist kind, 1 for 库存 and 3 for 进价; the host offers the first but
    // not the second. This definition takes @ktypeid from edtStore, while the one for 进价 names no
    // control and so does not depend on the store.
    grid->AssistHandler()->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$edtStore$5$@ktypeid$$2");
    grid->AssistHandler()->AddOneColumn("进价", "3$1$$2$@ptypeid$$0");
    grid->InitGridData();
    rows = MakeOwned<TClientDataSet>(nullptr);
    rows->FieldDefs().Add("Typeid", TFieldType::ftString, 10);
    rows->FieldDefs().Add("Spmc", TFieldType::ftString, 40);
    rows->FieldDefs().Add("库存", TFieldType::ftString, 20);
    rows->FieldDefs().Add("进价", TFieldType::ftString, 20);
    rows->CreateDataSet();
    // 库存 starts as null and 进价 with a value, so a test can tell a column that was filled or
    // emptied from one that was left alone.
    rows->AppendRecord({Variant("00001"), Variant("阿莫西林胶囊"), Variant(), Variant("7")});
    rows->AppendRecord({Variant("00002"), Variant("板蓝根颗粒"), Variant(), Variant("8")});
    grid->SetDataSet(rows.get());
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The grid goes with the form before the data set it shows is freed. Messages still waiting
    // are then handled while the host exists.
    form.reset();
    rows.reset();
    Application->ProcessMessages();
  }
  TgaColumn* Column(const char* name) { return grid->FindColumnByFieldName(name); }
  // Presses the ellipsis button of a cell as the mouse does.
  void PressButton(const char* name, Integer row) {
    TgaColumn* c = Column(name);
    // CellRect counts from the top of the visible grid with the title rows first: data row 1 of an
    // unscrolled grid is at 1 + TitleOffset.
    const TRect r = grid->CellRect(grid->DataToRawColumn(c->Index()), row - grid->GetTopRowIndex() + grid->TitleOffset());
    // Four pixels in from the right edge lands on the ellipsis, which sits at the right end of the
    // cell.
    const TPoint p = form->ScreenToClient(grid->ClientToScreen(TPoint{r.Right - 4, r.Top + 4}));
    form->PerformInput(TDriverStep::MouseDown(p.X, p.Y).Action);
    form->PerformInput(TDriverStep::MouseUp(p.X, p.Y).Action);
    Application->ProcessMessages();
    // Puts a second between two presses, too long for them to be taken as a double click.
    SysAdvanceClock(1000);
  }
  // Null and an empty string both come out as "", so a test that must tell a null cell asks
  // GetCellValue itself.
  String Cell(const char* name, Integer row) { return VarToStr(grid->GetCellValue(Column(name), row)); }

  TMessageBoxAnswers answers{{}};
  TBizGridHost host;
  TOwned<TForm> form;
  TGLabelBtnEdit* store = nullptr;
  TVmRkBandGrid* grid = nullptr;
  TOwned<TStringList> sys;
  TOwned<TClientDataSet> rows;
};

}  // namespace

TEST_F(AssistGridHost, TheEllipsisFillsTheStockAndAStoreChangeEmptiesIt) {
  auto* stock = static_cast<TvqCustomStdColumn*>(Column("库存"));
  EXPECT_EQ(stock->ButtonStyle(), TgaColumnButtonStyle::gcbsEllipsis);
  EXPECT_EQ(grid->AssistHandler()->GetIDByCaption("库存"), 1);
  store->SetTypeid("00002");
  PressButton("库存", 0);
  EXPECT_EQ(Cell("库存", 0), "35");
  // Only the pressed row is filled; the other one waits for its own press.
  EXPECT_EQ(Cell("库存", 1), "");
  PressButton("库存", 1);
  EXPECT_EQ(Cell("库存", 1), "8");
  EXPECT_TRUE(FormulaBoxes().empty());
  // Another store: the stock of the old one no longer holds.
  store->SetTypeid("00001");
  Application->ProcessMessages();
  // Both rows are back to null, and no new stock is fetched until the ellipsis is pressed again.
  EXPECT_TRUE(grid->GetCellValue(Column("库存"), 0).IsNull());
  EXPECT_TRUE(grid->GetCellValue(Column("库存"), 1).IsNull());
  EXPECT_EQ(Cell("进价", 0), "7") << "a column of no store parameter stays";
  PressButton("库存", 0);
  EXPECT_EQ(Cell("库存", 0), "120");
}

TEST_F(AssistGridHost, AKindTheHostDoesNotOfferShowsStars) {
  auto* cost = static_cast<TvqCustomStdColumn*>(Column("进价"));
  // The stars come from a column option and do not replace the data: the cell still holds its 7,
  // as the test above reads.
  EXPECT_TRUE(cost->ColumnOptions().Contains(TgaColumnOption::gcoHideContent));
  EXPECT_EQ(cost->HideContentStr(), "***");
  auto* stock = static_cast<TvqCustomStdColumn*>(Column("库存"));
  EXPECT_FALSE(stock->ColumnOptions().Contains(TgaColumnOption::gcoHideContent));
}

TEST_F(AssistGridHost, AProcedureThatFailsLeavesTheCellAndSaysWhy) {
  store->SetTypeid("00002");
  PressButton("库存", 0);
  ASSERT_EQ(Cell("库存", 0), "35");
  // The host refuses a parameter its procedure does not have.
  sys->Add("@bogus=1");
  PressButton("库存", 0);
  EXPECT_EQ(Cell("库存", 0), "35");
  std::vector<String> boxes = FormulaBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("@bogus"), String::npos) << boxes[0];
}
