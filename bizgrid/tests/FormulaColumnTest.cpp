// Formula columns of the business grid on a shown form: the operands the
// formula dialog is offered, the values columns give a formula, the user's
// formula and custom columns added, changed and deleted through the menu
// commands and the dialogs' input, and what comes back from the stored
// caption string in a new form.
#include "bizgrid/tests/BandGridFixture.h"

#include <functional>

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "foundation/rkbasicfun.h"
#include "platform/ui/Memo.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ExtCtrls.h"

using enum TFieldsList;

namespace {

// Clicks at x, y inside the control. The input goes to the form, so the point is taken from the
// control to the screen and from there to the form's client area. A control that sits inside a
// panel of the dialog is thus hit where it really stands.
void ClickOn(TCustomForm* form, TControl* c, Integer x, Integer y) {
  TPoint p = form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}
// Sends the text as one typing step. The step holds the string and its action holds a bare pointer
// to characters, so the pointer is set to the string of this local step before the action is
// performed. Input that outlived the call would read freed memory.
void TypeText(TCustomForm* form, const String& text) {
  TDriverStep s = TDriverStep::Type(text);
  s.Action.Text = s.Text.c_str();
  form->PerformInput(s.Action);
}
void PressKey(TCustomForm* form, uint32_t vk) { form->PerformInput(TDriverStep::Key(vk, 0).Action); }
// Puts new text in an edit as a user would: the click comes first because the keys are sent to the
// form and not to the edit. With an empty text the deletion is all that happens, and the edit is
// left blank.
void Replace(TCustomForm* form, TCustomEdit* edit, const String& text) {
  ClickOn(form, edit, 5, 5);
  edit->SelectAll();
  PressKey(form, VK_DELETE);
  if (!text.empty()) TypeText(form, text);
}

// The formula dialog's answer: the name (new columns) and the formula as
// typed, then OK; an empty formula script leaves the text as it is.
struct TFormulaInput {
  String Name;
  // Typed in the words the dialog shows, that is with the columns' titles: 【数量】*2, not 【Qty】*2.
  // The tests check that the entry holds the field names instead.
  String Formula;
  // Wins over the other two fields: the dialog is cancelled before a name or a formula is typed.
  bool Cancel = false;
};
// Packs the whole answer into one step. The input is captured by value because the driver runs the
// step later, when the dialog is up, while the callers pass temporaries that are gone by then.
TDriverStep FormulaStep(const TFormulaInput& AInput) {
  return TDriverStep::Inspect([AInput](TCustomForm* form) {
    auto* f = static_cast<TRkExpreeeSetFormNew*>(form);
    if (AInput.Cancel) {
      ClickOn(f, f->btnCancel, 5, 5);
      return;
    }
    // When an existing formula is modified the name cannot be edited, so the name given is left
    // unused there. The callers then pass an empty one.
    if (f->edtFieldName->Enabled()) Replace(f, f->edtFieldName, AInput.Name);
    if (!AInput.Formula.empty()) Replace(f, f->RkExpressSet1->Memo(), AInput.Formula);
    ClickOn(f, f->btnOK, 5, 5);
  });
}

// Returns the texts of the boxes shown since the last call and forgets them. Two calls in a row
// give the texts and then an empty list, so a test that needs the texts twice must keep the
// result.
std::vector<String> Boxes() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
  ClearRecordedMessageBoxes();
  return texts;
}

std::vector<String> Items(TStrings* AList) {
  std::vector<String> out;
  for (Integer i = 0; i < AList->Count(); ++i) out.push_back(AList->Get(i));
  return out;
}

// The six caption-string items of a user column of kind AField.
String Group(const String& ACaption, const String& AExpress, TFieldsList AField = flNTotal) {
  // Commas separate the items, so a comma inside a formula is written as "@": IF(【Qty】>0,1,0)
  // becomes IF(【Qty】>0@1@0). A business-data string has "@" marks of its own and goes in
  // untouched, because a reader could not tell the two uses apart.
  const String expr = AField == flAssist ? AExpress : StringReplaceAll(AExpress, ",", "@");
  return ACaption + "," + ACaption + "," + expr + "," + ACaption + "," +
         IntToStr(Integer(GetBGFuncs().GetBasicTypeByField(AField))) + "," +
         IntToStr(GetBGFuncs().GetOffSetOrFieldsList(AField));
}

// The custom-column dialog's answers, one per showing; what it was shown.
struct TCustomAnswers {
  // Static, because the dialog is replaced through a plain function pointer that carries no
  // object. SetUp empties the list and the counter so that no test starts on the answers of the
  // one before.
  static inline std::vector<std::pair<String, String>> Answers;
  static inline Integer Shown = 0;
  static bool Run(bool, String& AFieldName, String& ADBName, TFieldsList& ANumberType, TNotifyEvent) {
    // With the answers used up the dialog counts as not confirmed. A grid that asks once more than
    // the test planned therefore gets a refusal instead of an index past the end of the list.
    if (size_t(Shown) >= Answers.size()) return false;
    AFieldName = Answers[size_t(Shown)].first;
    ADBName = Answers[size_t(Shown)].second;
    ANumberType = flNQty;
    ++Shown;
    return true;
  }
};

}  // namespace

class FormulaGridTest : public BandGridTest {
 protected:
  // The key under which the store keeps the caption string. Both grids are declared with it, which
  // is why a column added in the first form can turn up in the second.
  static constexpr Integer kModule = 9301;
  // The real dialog, given back after each test that answered for it.
  const TCustomizeColumnSetProc FCustomDialog = rkCustomizeColumnSetProc;

  void SetUp() override {
    BandGridTest::SetUp();
    ShowRetailPrice(table.get());
    // Five products with the retail prices 1.5, 3, 4.5, 6 and 7.5. The record number is i + 1, and
    // tests that change prices through Records rely on this order: Records[0] is the product of
    // the first row.
    for (Integer i = 0; i < 5; ++i)
      cache->Add(TBasicType::btPtype, i + 1, TypeId(i),
                 {{flPFullName, "商品" + IntToStr(i)}, {flPRetailPrice, FloatToStr(1.5 * (i + 1))}});
    // Clears what the set-up itself may have recorded, so the first call of Boxes in a test
    // reports that test's boxes.
    ClearRecordedMessageBoxes();
    TCustomAnswers::Answers.clear();
    TCustomAnswers::Shown = 0;
  }
  void TearDown() override {
    rkCustomizeColumnSetProc = FCustomDialog;
    grid2 = nullptr;
    BandGridTest::TearDown();
  }
  // Five characters for the first nine products and longer after that: TypeId(0) is 00001 and
  // TypeId(1499) is 00001500. The ids stay distinct, which is what matters when a row looks up its
  // product.
  static String TypeId(Integer i) { return "0000" + IntToStr(i + 1); }

  // Declares the same columns for every grid of the module. The third argument is the name by
  // which the tests find a column, and the last one is the title that a typed formula uses, so 金额
  // in a dialog is Total in the lists.
  static void Declare(TRkBandGrid* AGrid) {
    AGrid->SetMoudleno(kModule);
    AGrid->AddField(flPTypeid, "", "", 0, true);
    AGrid->AddField(flPFullName, "", "", 0, true);
    AGrid->AddField(flNQty, "Qty", "Qty", 80, true, "数量");
    AGrid->AddField(flNPrice, "Price", "Price", 80, true, "单价");
    AGrid->AddField(flNTotal, "Total", "Total", 80, true, "金额");
    AGrid->AddField(flNMemo, "Memo", "Memo", 80, true, "备注");
  }
  // Rows: product i, quantity i + 1, price 2 (i + 1), amount their product.
  static TOwned<TClientDataSet> Rows(Integer ARows) {
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
    ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
    ds->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
    ds->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
    ds->FieldDefs().Add("Memo", TFieldType::ftString, 20);
    ds->CreateDataSet();
    // Four rows give quantities 1, 2, 3, 4, prices 2, 4, 6, 8 and amounts 2, 8, 18, 32. The
    // numbers expected from formulas throughout the tests follow from these.
    for (Integer i = 0; i < ARows; ++i)
      ds->AppendRecord({Variant(TypeId(i)), Variant(double(i + 1)), Variant(double(2 * (i + 1))),
                        Variant(double(2 * (i + 1) * (i + 1))), Variant("m" + IntToStr(i))});
    ds->First();
    return ds;
  }
  // Opens a grid in the order the tests build on: columns, extra set-up, InitGridData, dataset,
  // form. The dataset is stored through the reference into the fixture, because the grid is handed
  // a bare pointer and goes on using it after this call.
  void OpenGrid(TRkBandGrid* AGrid, TForm* AForm, TOwned<TClientDataSet>& AData, Integer ARows = 4,
                const std::function<void(TRkBandGrid*)>& ABefore = nullptr) {
    Declare(AGrid);
    AGrid->SetFooter(true);
    // Runs after the standard columns are declared and before InitGridData. Extra fields therefore
    // stand behind the standard ones, and changes to the entries are in place when the grid is
    // initialised.
    if (ABefore) ABefore(AGrid);
    AGrid->InitGridData();
    AData = Rows(ARows);
    AGrid->SetDataSet(AData.get());
    AForm->Show();
    Process();
  }
  void OpenFormula(Integer ARows = 4, const std::function<void(TRkBandGrid*)>& ABefore = nullptr) {
    OpenGrid(grid, form.get(), data, ARows, ABefore);
  }
  // The same module in a new form: what the host keeps comes back.
  void Reopen() {
    // The first form stays open beside the new one. On a second call the reset destroys the
    // earlier second form, and its grid with it, before OpenGrid replaces the dataset that grid
    // was bound to.
    form2.reset(NewGridForm(grid2));
    form2->SetBounds(0, 500, 1800, 500);
    OpenGrid(grid2, form2.get(), data2);
  }
  // A left click on the column's first cell, then the command.
  void Command(Integer ATag, TgaColumn* AColumn) {
    // The menu command works on the selected column, so the click must land first and is checked.
    // This needs at least one row, as the first cell is the target. A failed ASSERT leaves this
    // function and not the test that called it.
    const TRect cell = CellRectOf(AColumn, 0);
    Input(kaClick, {cell.Left + 5, cell.Top + 5});
    ASSERT_EQ(grid->GetSelectedColumn(), AColumn);
    grid->NewPopupMenu()->MenuItem(ATag)->Click();
    Process();
  }
  // "增加显示字段(&A)" on the column, the formula item, the dialog's input.
  void AddFormula(TgaColumn* AColumn, const TFormulaInput& AInput) {
    // Two windows are answered in turn: the choice of what to add, where Enter takes the item
    // already marked, and the formula dialog. The last step is reached if OK did not close the
    // dialog. It reports the first box and cancels, so that the modal loop can end.
    TModalDriver driver;
    driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
    driver.Expect("TRkExpreeeSetFormNew", {FormulaStep(AInput), TDriverStep::Inspect([](TCustomForm* f) {
                                              const std::vector<String> boxes = Boxes();
                                              ADD_FAILURE() << "the dialog stayed open: "
                                                            << (boxes.empty() ? String() : boxes[0]);
                                              ClickOn(f, static_cast<TRkExpreeeSetFormNew*>(f)->btnCancel, 5, 5);
                                            })});
    Command(grid->FTag_AddExpressField, AColumn);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  String StoredCaptions() { return store.Stored[{kModule, String()}].Captions; }
  // Plays an earlier session's saved columns. It replaces the whole string of the module and has
  // to be called before the grid is opened, by OpenFormula or Reopen, for the columns to appear.
  void StoreCaptions(const String& AText) { store.Stored[{kModule, String()}].Captions = AText; }
  // The texts of one column from the first row to the last. A column that does not exist gives an
  // empty list, while a column of blank cells gives one empty text per row, so a comparison tells
  // the two apart.
  std::vector<String> Texts(TRkBandGrid* AGrid, const char* AName) {
    std::vector<String> out;
    TgaColumn* c = AGrid->FindColumnByFieldName(AName);
    if (!c) return out;
    for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r) out.push_back(AGrid->GetCellText(c, r));
    return out;
  }
  // Looks the entry up by its caption, which for the declared columns is the field name and not
  // the title shown: "Total" finds the column titled 金额.
  TGridFieldType* Entry(TRkBandGrid* AGrid, const char* ACaption) {
    return AGrid->ColumnConfig()->Item(AGrid->ColumnConfig()->GetItemIndexByCaption(ACaption));
  }

  TRkBandGrid* grid2 = nullptr;
  TOwned<TClientDataSet> data2;
  TMessageBoxAnswers answers{{}};
};

// ---- operands ----------------------------------------------------------------------------------

TEST_F(FormulaGridTest, OperandListsNumberRepeatedCaptionsOverGridColumnsAndCatalogueFields) {
  OpenFormula(2, [](TRkBandGrid* g) {
    // "金额" titled like the quantity, the remark like the catalogue's
    // retail price; a column the filter may not use is no operand.
    g->AddField(flNDiscount, "Disc", "Disc", 60, true, "折扣");
  });
  // The titles are changed on the entries so that two pairs collide: 数量 on Qty and Total, 零售价 on
  // the remark and the catalogue field. The first of a pair keeps its title and the later one gets
  // "-2". Grid columns come before catalogue fields, so it is RetailPrice that is renumbered.
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Total"))->DisplayCaption = "数量";
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Memo"))->DisplayCaption = "零售价";
  grid->ColumnConfig()->Item(grid->ColumnConfig()->GetItemIndexByCaption("Disc"))->HaveNoRightOf.Include(
      TGMHaveNoRight::moNoFilter);
  auto db = MakeOwned<TStringList>(), names = MakeOwned<TStringList>(), caps = MakeOwned<TStringList>(),
       usable = MakeOwned<TStringList>(), number = MakeOwned<TStringList>();
  grid->GetAllList(db.get(), names.get(), caps.get(), usable.get(), number.get(), true);
  EXPECT_EQ(Items(db.get()), (std::vector<String>{"【Qty】", "【Price】", "【Total】", "【Memo】", "【RetailPrice】"}));
  EXPECT_EQ(Items(caps.get()),
            (std::vector<String>{"【数量】", "【单价】", "【数量-2】", "【零售价】", "【零售价-2】"}));
  EXPECT_EQ(Items(usable.get()), (std::vector<String>{"1", "1", "1", "1", "1"}));
  // The remark is the one text operand of the five and the one marked 0.
  EXPECT_EQ(Items(number.get()), (std::vector<String>{"-1", "-1", "-1", "0", "-1"}));
  // This list is wider than the operands: it also holds the product's full name, which is missing
  // from the list of field names checked above.
  for (const char* n : {"Qty", "数量", "Memo", "RetailPrice", "零售价", "商品全名"})
    EXPECT_GE(names->IndexOf(n), 0) << n;
}

TEST(FormulaConvert, BracketsGoWhereverTheyStand) {
  ScopedProductCatalogue catalogue;
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  TRkBandGrid* g = Create<TRkBandGrid>(form.get());
  struct Case {
    const char* in;
    const char* out;
  };
  // The brackets go one character at a time and not as pairs. A reversed pair such as 】x【 still
  // gives x, and a lone 【】 leaves nothing.
  for (const Case& c : {Case{"【Qty】*【Price】", "Qty*Price"}, Case{"IF(【a】>0,【b】,0)", "IF(a>0,b,0)"},
                        Case{"】x【", "x"}, Case{"【】", ""}, Case{"1+2", "1+2"}, Case{"", ""}})
    EXPECT_EQ(g->ConvertExpress(c.in), c.out) << c.in;
}

TEST_F(FormulaGridTest, ANumberGivesItsStoredNumberTextKeepsTextAndAHiddenCellGivesNothing) {
  OpenFormula(3, [](TRkBandGrid* g) { g->AddField(flPRetailPrice, "", "", 0, true); });
  // The account format makes the shown text differ from the number beneath, so the checks can tell
  // which of the two a formula is given.
  grid->SetDisplayFormat(static_cast<TvqCustomStdColumn*>(Column("Total")), TDisplayFormat::dfAccount);
  data->First();
  data->Edit();
  data->FieldByName("Total")->SetAsFloat(1234.5);
  data->Post();
  // The edit was made in the dataset behind the grid's back. Taking the dataset away and giving it
  // back makes the grid read the rows again.
  grid->SetDataSet(nullptr);
  grid->SetDataSet(data.get());
  Process();
  ASSERT_NE(grid->GetCellText(Column("Total"), 0), "1234.5") << "the column shows a formatted text";
  // The unformatted 1234.5 comes back although the cell shows a formatted text. A formula fed with
  // the text would have to undo the formatting. For the catalogue price, row 2 is the third
  // product, so the value is 3 * 1.5 = 4.5.
  EXPECT_EQ(VarToStr(grid->GetExprValue(Column("Total"), 0)), "1234.5");
  EXPECT_EQ(VarToStr(grid->GetExprValue(Column("Memo"), 1)), "m1");
  EXPECT_EQ(VarToStr(grid->GetExprValue(Column("RetailPrice"), 2)), "4.5");
  TgaColumnOptions o = Column("Price")->ColumnOptions();
  o.Include(TgaColumnOption::gcoHideContent);
  Column("Price")->SetColumnOptions(o);
  // Null and not 0: a zero would let a formula go on computing and show a number drawn from a cell
  // the user may not see.
  EXPECT_TRUE(grid->GetExprValue(Column("Price"), 0).IsNull());
}

// A number's text is made only when it is asked for: a cell and the
// formula over it, both read and shown before a line is edited, show the
// edited value afterwards, each in its column's display format, while the
// other lines keep theirs.
TEST_F(FormulaGridTest, TextsAskedForAfterAnEditShowTheEditedValueInTheDisplayFormat) {
  StoreCaptions(Group("毛利", "【Qty】*【Price】"));
  OpenFormula(3);
  ASSERT_NE(Column("毛利"), nullptr);
  // Every text is read before the first edit. If texts were kept from this reading, the checks
  // after the edits would meet the old ones.
  ASSERT_EQ(Texts(grid, "毛利"), (std::vector<String>{"2", "8", "18"}));
  ASSERT_EQ(Texts(grid, "Qty"), (std::vector<String>{"1", "2", "3"}));
  ASSERT_EQ(Texts(grid, "Price"), (std::vector<String>{"2", "4", "6"}));
  struct Case {
    Integer Row;
    const char* Column;
    double Value;
    const char* Text;     // the edited cell's
    const char* Formula;  // the line's formula cell's
  };
  // Row 0: 1.23456 shows as 1.2346, and times the price 2 it is 2.46912, shown as 2.47. Row 1: 2 *
  // 0.125 is 0.25. Row 2: the quantity drops from 3 to 2 at price 6, which gives 12.
  const Case cases[] = {
      {0, "Qty", 1.23456, "1.2346", "2.47"},
      {1, "Price", 0.125, "0.125", "0.25"},
      {2, "Qty", 2, "2", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    Variant value(c.Value);
    grid->DataController()->SetValue(c.Row, Column(c.Column)->DataField()->Index(), value);
    Process();
    EXPECT_EQ(grid->GetCellText(Column(c.Column), c.Row), c.Text);
    EXPECT_EQ(grid->GetCellText(Column("毛利"), c.Row), c.Formula);
  }
  EXPECT_EQ(Texts(grid, "Qty"), (std::vector<String>{"1.2346", "2", "2"}));
  EXPECT_EQ(Texts(grid, "Price"), (std::vector<String>{"2", "0.125", "6"}));
  EXPECT_EQ(Texts(grid, "毛利"), (std::vector<String>{"2.47", "0.25", "12"}));
}

// Master data loaded again changes the values of the columns that show
// it without a record being set: the footer shows the new sums at once,
// and a later edit of one line moves them from there, not from the old.
TEST_F(FormulaGridTest, MasterDataLoadedAgainSumsTheFooterAgain) {
  OpenFormula(3, [](TRkBandGrid* g) { g->AddField(flPRetailPrice, "", "", 0, true); });
  auto* retail = static_cast<TvqCustomStdColumn*>(Column("RetailPrice"));
  retail->SetTotalColumn(true);
  retail->SetTotalKind(TvqSummaryKind::skSum);
  Process();
  ASSERT_EQ(VarToStr(retail->InternalGetFootValue()), "9");
  // The prices are written straight into the records, which notifies nobody, and the command below
  // has to bring them in. The three rows go from 1.5 + 3 + 4.5 = 9 to 10 + 20 + 30 = 60.
  for (TFakeBasicDataLocal::TRecord& r : cache->Records) r.Values[flPRetailPrice] = FloatToStr(10 * r.Rec);
  Command(grid->FTag_LoadBasicData, Column("Qty"));
  EXPECT_EQ(VarToStr(retail->InternalGetFootValue()), "60");
  // The edit touches a quantity and no price. The price footer must stay at 60, and a total moved
  // on from the old sum would show here. The quantity footer goes from 1 + 2 + 3 = 6 to 7 + 2 + 3
  // = 12.
  Variant qty(7.0);
  grid->DataController()->SetValue(0, Column("Qty")->DataField()->Index(), qty);
  Process();
  EXPECT_EQ(VarToStr(retail->InternalGetFootValue()), "60");
  EXPECT_EQ(VarToStr(static_cast<TvqCustomStdColumn*>(Column("Qty"))->InternalGetFootValue()), "12");
  // Another master-data cache behind the grid: the same.
  TOwned<TFakeBasicDataLocal> other = MakeOwned<TFakeBasicDataLocal>(nullptr);
  for (Integer i = 0; i < 5; ++i) other->Add(TBasicType::btPtype, i + 1, TypeId(i), {{flPRetailPrice, "1"}});
  grid->SetBasicDataLocal(other.get());
  Process();
  EXPECT_EQ(VarToStr(retail->InternalGetFootValue()), "3");
  // The second cache is a local and is destroyed at the end of the test, while the grid lives
  // until TearDown. The fixture's cache has to be given back before that.
  grid->SetBasicDataLocal(cache.get());
  Process();
}

// ---- adding ------------------------------------------------------------------------------------

TEST_F(FormulaGridTest, AddedFormulaComputesSumsIsStoredAndComesBackButTakesNoIdentity) {
  OpenFormula();
  // The clicked column's own: a passive formula, a hidden-cell text, a
  // developer's right to change and a guard against deletion.
  TGridFieldType* price = Entry(grid, "Total");
  price->CustCanModifyExpress = true;
  price->CanNotDelete = true;
  price->CanSetPassiveExpr = true;
  price->PassiveCalcExpr = "【Qty】*9";
  price->CellHideStr = "***";
  price->NeedCheckCellsText = true;
  price->HaveNoRightOf.Include(TGMHaveNoRight::moNoFenZhu);
  price->DisplayFormat = TDisplayFormat::dfAccount;
  // Typed with titles and stored with field names: 【数量】*【单价】+1 becomes 【Qty】*【Price】+1. The rows
  // give 1*2+1 = 3, 2*4+1 = 9, 3*6+1 = 19 and 4*8+1 = 33, and the footer their sum, 64.
  AddFormula(Column("Total"), {"毛利", "【数量】*【单价】+1"});
  EXPECT_TRUE(Boxes().empty());
  TgaColumn* added = Column("毛利");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Index(), Column("Total")->Index() + 1) << "placed after the clicked column";
  EXPECT_EQ(Texts(grid, "毛利"), (std::vector<String>{"3.00", "9.00", "19.00", "33.00"}));
  EXPECT_EQ(VarToStr(static_cast<TvqCustomStdColumn*>(added)->InternalGetFootValue()), "64");
  const TGridFieldType* e = Entry(grid, "毛利");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Express, "【Qty】*【Price】+1");
  EXPECT_TRUE(e->CreateByCoustom);
  EXPECT_EQ(e->StdColumn, added);
  EXPECT_EQ(e->DisplayFormat, TDisplayFormat::dfAccount) << "the look is inherited";
  EXPECT_FALSE(e->CustCanModifyExpress);
  EXPECT_FALSE(e->CanNotDelete);
  EXPECT_FALSE(e->CanSetPassiveExpr);
  EXPECT_EQ(e->PassiveCalcExpr, "");
  EXPECT_EQ(e->CellHideStr, "");
  EXPECT_FALSE(e->NeedCheckCellsText);
  EXPECT_TRUE(e->HaveNoRightOf.Empty());
  EXPECT_NE(StoredCaptions().find(Group("毛利", "【Qty】*【Price】+1")), String::npos) << StoredCaptions();
  Reopen();
  EXPECT_EQ(Texts(grid2, "毛利"), (std::vector<String>{"3.00", "9.00", "19.00", "33.00"}));
}

TEST_F(FormulaGridTest, NamesThatBreakTheCaptionStringAreAskedAgain) {
  OpenFormula();
  TModalDriver driver;
  driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
  driver.Expect("TRkExpreeeSetFormNew", {FormulaStep({"a,b", "【数量】*2"})});
  // The second and third answers leave the formula alone. That the column ends up with 2, 4, 6, 8
  // shows that the 【数量】*2 typed at the first showing was kept through both refusals.
  driver.Expect("TRkExpreeeSetFormNew", {FormulaStep({"a@b", ""})});
  driver.Expect("TRkExpreeeSetFormNew", {FormulaStep({"ab", ""})});
  Command(grid->FTag_AddExpressField, Column("Qty"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Boxes(), (std::vector<String>(2, "字段名称，不能包含特殊符号，如括号，百分号等。")));
  EXPECT_EQ(Column("a,b"), nullptr);
  EXPECT_EQ(Texts(grid, "ab"), (std::vector<String>{"2", "4", "6", "8"}));
  Reopen();
  EXPECT_NE(grid2->FindColumnByFieldName("ab"), nullptr) << "the caption string still reads";
}

TEST_F(FormulaGridTest, TheCapHoldsForTheStringAsItWillBeStored) {
  // Near the cap: a 10 kB formula does not fit; before the cap nothing is
  // asked at all.
  OpenFormula();
  TModalDriver driver;
  driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
  String longFormula = "【数量】";
  while (longFormula.size() < 10000) longFormula += "+【数量】";
  driver.Expect("TRkExpreeeSetFormNew", {FormulaStep({"长", longFormula})});
  const String before = StoredCaptions();
  // Counts what has been sent to the host so far. The refused column must not cause a save, even
  // one that would store the same string again.
  const size_t requests = store.Requests.size();
  Command(grid->FTag_AddExpressField, Column("Qty"));
  EXPECT_EQ(Boxes(), std::vector<String>{"配置串已经达到最大长度，不能再添加显示字段了。"});
  EXPECT_EQ(Column("长"), nullptr);
  EXPECT_EQ(StoredCaptions(), before);
  EXPECT_EQ(store.Requests.size(), requests) << "nothing sent to the host";

  String many;
  // Builds 140 short formula columns, 列0 to 列139. The size is asserted below, because the second
  // half of the test is worthless if the string is not close to the cap.
  for (Integer i = 0; i < 140; ++i) many += (many.empty() ? "" : ",") + Group("列" + IntToStr(i), "【Qty】*" + IntToStr(i));
  ASSERT_GE(many.size(), 3900u);
  StoreCaptions(many);
  Reopen();
  // No dialog is queued here: the refusal has to come before the choice of what to add is opened.
  TModalDriver none;
  // Command clicks in the first grid, so for the second one the column is selected directly and
  // the menu item is clicked by hand.
  grid2->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(grid2->FindColumnByFieldName("Qty")));
  grid2->NewPopupMenu()->MenuItem(grid2->FTag_AddExpressField)->Click();
  EXPECT_EQ(Boxes(), std::vector<String>{"配置串已经达到最大长度，不能再添加显示字段了。"});
}

TEST_F(FormulaGridTest, CustomColumnChecksRunInOrderAndTheDialogComesBackAfterEach) {
  rkCustomizeColumnSetProc = &TCustomAnswers::Run;
  const String long51(51, 'n');
  struct Case {
    const char* display;
    String field;
    const char* box;
  };
  // Each answer is wrong in one way, and together they walk through the checks. " 12 " is refused
  // as a number in spite of its blanks, and "qty" clashes with the existing Qty, so the comparison
  // of field names ignores case.
  const std::vector<Case> refused = {
      {"   ", "f1", "字段名称不能为空，请重新输入"},
      {"1e5", "f1", "字段名称，不能为数值！"},
      {" 12 ", "f1", "字段名称，不能为数值！"},
      {"a(b", "f1", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"a,b", "f1", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"a@b", "f1", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"新列", " ", "数据集字段名称不能为空，请重新输入"},
      {"新列", "x,y", "字段名称，不能包含特殊符号，如括号，百分号等。"},
      {"新列", "qty", "该数据集字段名称已经存在，请重新输入"},
      {"数量", "f1", "字段名称已经存在，请重新输入"},
      {"新列", "area", "该数据集字段名称和系统配置重复，请重新输入"},
  };
  std::vector<String> expected;
  for (const Case& c : refused) {
    TCustomAnswers::Answers.push_back({c.display, c.field});
    expected.push_back(c.box);
  }
  // The answer that is accepted at last. The blanks around both names are cut off before they are
  // stored, and a field name of 51 characters must survive the store and the new form unshortened.
  TCustomAnswers::Answers.push_back({" 新列 ", " " + long51 + " "});
  OpenFormula();
  TModalDriver driver;
  driver.Expect("TForm", {TDriverStep::Inspect([](TCustomForm* form) {
                  // The second item: a custom development column.
                  for (Integer i = 0; i < form->ComponentCount(); ++i)
                    if (auto* group = dynamic_cast<TRadioGroup*>(form->Components(i))) {
                      // The button is clicked at its own left edge and half its height, so the
                      // step does not depend on how the group lays out its items.
                      TRadioButton* b = group->Buttons(1);
                      ClickOn(form, b, 6, b->ClientHeight() / 2);
                    }
                }),
                TDriverStep::Key(VK_RETURN)});
  Command(grid->FTag_AddExpressField, Column("Memo"));
  EXPECT_EQ(Boxes(), expected);
  // One showing for each of the eleven refused answers and one for the accepted one, all within a
  // single menu command.
  EXPECT_EQ(TCustomAnswers::Shown, Integer(refused.size()) + 1);
  const TGridFieldType* e = Entry(grid, long51.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->DisplayCaption, "新列");
  EXPECT_EQ(e->DatabaseName, long51);
  // A custom column has no formula, and the entry carries this word in the formula's place.
  EXPECT_EQ(e->Express, "NO");
  EXPECT_EQ(Column(long51.c_str())->Title()->Caption(), "新列");
  Reopen();
  ASSERT_NE(grid2->FindColumnByFieldName(long51), nullptr);
  EXPECT_EQ(grid2->FindColumnByFieldName(long51)->Title()->Caption(), "新列");
}

// ---- stored formulas ---------------------------------------------------------------------------

TEST_F(FormulaGridTest, FormulasNamingUnknownColumnsOrEachOtherShowEmptyCellsWithoutABox) {
  // 甲 and 乙 refer to each other and 丙 names a column that does not exist. 丁 is the control: its
  // numbers show that the broken formulas do not stop a good one beside them.
  StoreCaptions(Group("甲", "【乙】+1") + "," + Group("乙", "【甲】+1") + "," + Group("丙", "【无此列】*2") + "," +
                Group("丁", "【Qty】*2"));
  OpenFormula();
  // Painted several times, because a box raised while a cell is computed could come with any
  // repaint and not just with the first.
  for (Integer i = 0; i < 3; ++i) {
    grid->Invalidate();
    Process();
  }
  EXPECT_TRUE(Boxes().empty());
  for (const char* name : {"甲", "乙", "丙"}) EXPECT_EQ(Texts(grid, name), std::vector<String>(4, "")) << name;
  EXPECT_EQ(Texts(grid, "丁"), (std::vector<String>{"2", "4", "6", "8"}));
}

TEST_F(FormulaGridTest, ACatalogueFieldWithheldByRightsGivesEmptyCellsNeverZeroOrABox) {
  StoreCaptions(Group("零售额", "【Qty】*【RetailPrice】"));
  auto limit = MakeOwned<TLimitData>(nullptr);
  limit->SetBasicLimit(TablePacket({{"BasicOrd", TFieldType::ftInteger}, {"Offset", TFieldType::ftInteger},
                                    {"HasLimit", TFieldType::ftInteger}},
                                   {{Variant(Integer(TBasicType::btPtype)),
                                     Variant(GetBGFuncs().GetOffSetOrFieldsList(flPRetailPrice)), Variant(0)}}));
  OpenFormula();
  // Before the limit is set the formula works: 1*1.5, 2*3, 3*4.5 and 4*6. This shows that the
  // blanks further down come from the missing right and not from a formula that never computed.
  EXPECT_EQ(Texts(grid, "零售额"), (std::vector<String>{"1.5", "6", "13.5", "24"}));
  grid->SetLimitData(limit.get());
  grid->SetDataSet(nullptr);
  grid->SetDataSet(data.get());
  for (Integer i = 0; i < 2; ++i) {
    grid->Invalidate();
    Process();
  }
  EXPECT_EQ(Texts(grid, "零售额"), std::vector<String>(4, ""));
  EXPECT_TRUE(grid->GetCellValue(Column("零售额"), 0).IsNull());
  EXPECT_TRUE(Boxes().empty());
  // Nor is the field offered to a new formula.
  auto db = MakeOwned<TStringList>(), names = MakeOwned<TStringList>(), caps = MakeOwned<TStringList>(),
       usable = MakeOwned<TStringList>(), number = MakeOwned<TStringList>();
  grid->GetAllList(db.get(), names.get(), caps.get(), usable.get(), number.get(), false);
  EXPECT_LT(db->IndexOf("【RetailPrice】"), 0);
  // The limit object is a local of this test and the grid outlives it, so the grid must let go of
  // it here.
  grid->SetLimitData(nullptr);
}

TEST_F(FormulaGridTest, AValueExpressionSetInCodeIsRecordedAtAnyPosition) {
  OpenFormula(2);
  // The first entry of the model too.
  TgaColumn* typeId = grid->ColumnConfig()->Item(0)->StdColumn;
  ASSERT_NE(typeId, nullptr);
  typeId->SetValueExpression("Qty*3");
  EXPECT_EQ(grid->ColumnConfig()->Item(0)->Express, "Qty*3");
  Column("Memo")->SetValueExpression("Qty*4");
  EXPECT_EQ(Entry(grid, "Memo")->Express, "Qty*4");
  // An entry's own formula is not replaced.
  StoreCaptions(Group("毛利", "【Qty】*2"));
  Reopen();
  grid2->FindColumnByFieldName("毛利")->SetValueExpression("Qty*5");
  EXPECT_EQ(Entry(grid2, "毛利")->Express, "【Qty】*2");
}

// ---- modifying and deleting --------------------------------------------------------------------

TEST_F(FormulaGridTest, ModifyRefusesInOrderAndATextFormulaStaysNoTotal) {
  StoreCaptions(Group("毛利", "【Qty】*2") + "," + Group("说明", "【Qty】+100", flNMemo) + "," +
                Group("开发", "【Qty】*7"));
  OpenFormula();
  // Makes a stored column look like one the developer declared, which the user may not change.
  Entry(grid, "开发")->CreateByCoustom = false;
  TgaColumnOptions hidden = Column("毛利")->ColumnOptions();
  hidden.Include(TgaColumnOption::gcoHideContent);
  struct Case {
    const char* column;
    const char* box;
  };
  Column("毛利")->SetColumnOptions(hidden);
  for (const Case& c : {Case{"Qty", "该字段不是公式字段！"}, Case{"毛利", "没有该公式字段的权限，不能修改！"},
                        Case{"开发", "非用户添加的公式字段，不能修改"}}) {
    // Called directly and with no dialog queued: each of the three refusals has to come before the
    // formula dialog is opened.
    grid->ModifyFormulaColumn(static_cast<TvqCustomStdColumn*>(Column(c.column)));
    EXPECT_EQ(Boxes(), std::vector<String>{c.box}) << c.column;
  }
  hidden.Exclude(TgaColumnOption::gcoHideContent);
  Column("毛利")->SetColumnOptions(hidden);

  struct Sink {
    std::vector<String> names;
    void After(TObject*, const String& AName) { names.push_back(AName); }
  } sink;
  grid->OnAfterModifyExpress = TAfterModifyExpressEvent(&sink, &Sink::After);
  TModalDriver driver;
  // The first step checks what the dialog starts from. The stored 【Qty】+100 is turned back into
  // titles, and the name is locked because the column already exists.
  driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect([](TCustomForm* form) {
                  auto* f = static_cast<TRkExpreeeSetFormNew*>(form);
                  EXPECT_EQ(f->RkExpressSet1->Express(), "【数量】+100");
                  EXPECT_FALSE(f->edtFieldName->Enabled());
                }),
                FormulaStep({"", "【数量】+200"})});
  Command(grid->FTag_ModExpressField, Column("说明"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Entry(grid, "说明")->Express, "【Qty】+200");
  EXPECT_EQ(Entry(grid, "说明")->FieldsList, flNMemo);
  EXPECT_FALSE(Column("说明")->GetTotalColumn()) << "a text formula is summed by nobody";
  EXPECT_EQ(Column("说明")->GetDisplayFormat(), "");
  EXPECT_EQ(Texts(grid, "说明"), (std::vector<String>{"201", "202", "203", "204"}));
  EXPECT_EQ(sink.names, std::vector<String>{"说明"});
  EXPECT_NE(StoredCaptions().find(Group("说明", "【Qty】+200", flNMemo)), String::npos);

  // A number formula modified sums.
  driver.Expect("TRkExpreeeSetFormNew", {FormulaStep({"", "【数量】*3"})});
  // The content was made visible again above, otherwise this change would be refused for want of
  // the right. The new values 3, 6, 9 and 12 add up to 30.
  Command(grid->FTag_ModExpressField, Column("毛利"));
  EXPECT_TRUE(Column("毛利")->GetTotalColumn());
  EXPECT_EQ(VarToStr(static_cast<TvqCustomStdColumn*>(Column("毛利"))->InternalGetFootValue()), "30");
}

TEST_F(FormulaGridTest, DeleteRefusesInOrderAndADeletedColumnStaysGone) {
  StoreCaptions(Group("毛利", "【Qty】*2") + "," + Group("开发", "【Qty】*7") + "," + Group("暗", "【Qty】*3"));
  OpenFormula();
  // The right to change a formula does not include the right to delete its column, as the third
  // case shows.
  Entry(grid, "开发")->CustCanModifyExpress = true;
  TgaColumnOptions hidden = Column("暗")->ColumnOptions();
  hidden.Include(TgaColumnOption::gcoHideContent);
  Column("暗")->SetColumnOptions(hidden);
  struct Case {
    const char* column;
    const char* box;
  };
  for (const Case& c : {Case{"Qty", "该字段不是公式字段！"}, Case{"暗", "没有该公式字段的权限，不能删除！"},
                        Case{"开发", "该公式列不能被删除"}}) {
    grid->DoDelFormulaColumn(static_cast<TvqCustomStdColumn*>(Column(c.column)));
    EXPECT_EQ(Boxes(), std::vector<String>{c.box}) << c.column;
    EXPECT_NE(Column(c.column), nullptr);
  }
  // Everything before the last column frozen: the last unfrozen one stays.
  grid->SetFixedColumnBoundary(Column("开发"));
  // At this point two rules forbid the deletion: the content is hidden and the column is the last
  // one not frozen. The missing right is reported first. Once the column is visible again the same
  // call meets the rule about frozen columns.
  grid->DoDelFormulaColumn(static_cast<TvqCustomStdColumn*>(Column("暗")));
  grid->SetFixedColumnBoundary(Column("毛利"));
  ASSERT_FALSE(Column("开发")->IsFixed());
  hidden.Exclude(TgaColumnOption::gcoHideContent);
  Column("暗")->SetColumnOptions(hidden);
  grid->SetFixedColumnBoundary(Column("开发"));
  grid->DoDelFormulaColumn(static_cast<TvqCustomStdColumn*>(Column("暗")));
  EXPECT_EQ(Boxes(), (std::vector<String>{"没有该公式字段的权限，不能删除！", "只有一列非锁定列了，不能再删除列!"}));
  // Unfreezes the columns, so that the deletion below is not stopped by the rule just tested.
  grid->SetFixedColumnBoundary(nullptr);

  Command(grid->FTag_DelExpressField, Column("毛利"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Column("毛利"), nullptr);
  EXPECT_LT(grid->ColumnConfig()->GetItemIndexByCaption("毛利"), 0);
  EXPECT_EQ(StoredCaptions().find("毛利"), String::npos);
  Reopen();
  EXPECT_EQ(grid2->FindColumnByFieldName("毛利"), nullptr);
  EXPECT_NE(grid2->FindColumnByFieldName("暗"), nullptr);
}

// ---- business-data columns ---------------------------------------------------------------------

namespace {

// The handler's view of what the grid told it.
class TRecordingAssistHandler : public TGridAssistHandler {
 public:
  // Static, because the grids get their handlers from the maker function and the test has no
  // object to ask. Both forms' handlers write to the same log, so its last line may come from
  // either grid.
  static inline std::vector<String> Log;
  Integer GetIDByCaption(const String&) override { return 7; }
  bool CanShow(Integer) override { return true; }
  void SetGridValues(const String&) override {}
  void SetSysParamList(TStrings*) override {}
  Variant GetValue(const String&) override { return Variant("9"); }
  // Names the column even after it was removed. The master-data message near the end of the test
  // therefore leads the grid to a column it no longer has.
  std::vector<String> ColumnsOfControl(TWinControl*) override { return {"近七天销量"}; }
  void AddOneColumn(const String& ACaption, const String& AConfig) override {
    Log.push_back("add " + ACaption + " " + AConfig);
  }
  void RemoveOneColumn(const String& ACaption) override { Log.push_back("remove " + ACaption); }
};
TGridAssistHandler* MakeRecording(TRkBandGrid*, TCustomForm*, TStrings*, TrkAssitDataHelper*, TBasicRecordAll_C*) {
  return new TRecordingAssistHandler;
}

const char* const kAssistString = "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5";

struct TAssistAnswer {
  static inline TAssisSetData Answer;
  static inline String CapAndNames;
  static bool Run(TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper*, TNotifyEvent, TCustomForm*,
                  TBasicTypes) {
    CapAndNames = ACapAndNames;
    // An ID of -1 stands for a dialog that was cancelled. An ID of 0 is passed on as a confirmed
    // answer, so it is the grid that has to drop it.
    if (Answer.ID == -1) return false;
    AData = Answer;
    return true;
  }
};

}  // namespace

TEST_F(FormulaGridTest, ABusinessDataColumnIsStoredUnchangedReloadedAndLeavesTheHandlerWhenDeleted) {
  // Both hooks are globals and TearDown puts back only the custom-column dialog, so this test
  // keeps the old values and restores them in its last lines.
  const TCreateGridAssistHandler maker = CreateGridAssistHandler;
  CreateGridAssistHandler = &MakeRecording;
  const TAssisColSetterProc dialog = AssisColSetterProc;
  AssisColSetterProc = &TAssistAnswer::Run;
  TRecordingAssistHandler::Log.clear();
  // With this set, the second item of the choice is the business-data field. In a plain grid the
  // same place holds the custom development column.
  grid->SetIsVchGrid(true);
  OpenFormula();
  // A name that would break the caption string is refused; ID 0 adds nothing.
  TModalDriver driver;
  const std::vector<TAssisSetData> answers = {{"rk_AssistSales", "近七天,销量", 7, kAssistString, ""},
                                              {"rk_AssistSales", "近七天销量", 0, kAssistString, ""},
                                              {"rk_AssistSales", "近七天销量", 7, kAssistString, ""}};
  for (const TAssisSetData& answer : answers) {
    driver.Expect("TForm", {TDriverStep::Inspect([](TCustomForm* form) {
                    for (Integer i = 0; i < form->ComponentCount(); ++i)
                      if (auto* group = dynamic_cast<TRadioGroup*>(form->Components(i))) {
                        EXPECT_EQ(group->Items()->Get(1), "增加业务数据字段");
                        TRadioButton* b = group->Buttons(1);
                        ClickOn(form, b, 6, b->ClientHeight() / 2);
                      }
                  }),
                  TDriverStep::Key(VK_RETURN)});
    TAssistAnswer::Answer = answer;
    Command(grid->FTag_AddExpressField, Column("Memo"));
  }
  // Three commands and one box: the name with a comma is refused with a message, while the answer
  // with ID 0 adds nothing and says nothing.
  EXPECT_EQ(Boxes(), std::vector<String>{"字段名称，不能包含特殊符号，如括号，百分号等。"});
  grid->SetIsVchGrid(false);
  ASSERT_NE(Column("近七天销量"), nullptr);
  EXPECT_EQ(Column("近七天,销量"), nullptr);
  EXPECT_NE(TAssistAnswer::CapAndNames.find(",Qty,Qty,数量"), String::npos) << TAssistAnswer::CapAndNames;
  const TGridFieldType* e = Entry(grid, "近七天销量");
  EXPECT_EQ(e->FieldsList, flAssist);
  EXPECT_EQ(e->Express, kAssistString);
  EXPECT_EQ(static_cast<TvqCustomStdColumn*>(Column("近七天销量"))->ButtonStyle(), TgaColumnButtonStyle::gcbsEllipsis);
  EXPECT_NE(StoredCaptions().find(Group("近七天销量", kAssistString, flAssist)), String::npos) << StoredCaptions();
  // A single line in the log: neither the refused name nor the answer with ID 0 reached the
  // handler.
  EXPECT_EQ(TRecordingAssistHandler::Log, std::vector<String>{String("add 近七天销量 ") + kAssistString});

  Reopen();
  EXPECT_EQ(Entry(grid2, "近七天销量")->Express, kAssistString) << "the \"@\" names are no commas";
  EXPECT_EQ(TRecordingAssistHandler::Log.back(), String("add 近七天销量 ") + kAssistString);

  // Deleted: the handler forgets it, and a master-data change of the form
  // touches no column that is gone.
  Command(grid->FTag_DelExpressField, Column("近七天销量"));
  EXPECT_EQ(Column("近七天销量"), nullptr);
  EXPECT_EQ(TRecordingAssistHandler::Log.back(), "remove 近七天销量");
  // The message needs the handle of a real control, and any edit on the form will do, because the
  // recording handler gives the same column for every control.
  TEdit* edit = Create<TEdit>(form.get());
  edit->SetParent(form.get());
  grid->Perform(MATCH_CHANGED_MSG, intptr_t(edit->Handle()), 0);
  EXPECT_TRUE(Boxes().empty());
  Reopen();
  EXPECT_EQ(grid2->FindColumnByFieldName("近七天销量"), nullptr);
  CreateGridAssistHandler = maker;
  AssisColSetterProc = dialog;
}

// ---- many stored formula columns ---------------------------------------------------------------

namespace {

// Counts every name the grid's formulas resolve while they are parsed.
struct TFormulaParses {
  static inline Integer Names = 0;
};
class TCountingBandColumn : public TBandColumn {
 public:
  using TBandColumn::TBandColumn;
  TvqExpression* DoParseExprIdent(const String& AName, TvqParameterList* AParams) override {
    ++TFormulaParses::Names;
    return TBandColumn::DoParseExprIdent(AName, AParams);
  }
};
class TCountingBandGrid : public TRkBandGrid {
 public:
  using TRkBandGrid::TRkBandGrid;

 protected:
  // The grid makes its columns through this function, so the counting class takes part without any
  // change to how columns are added.
  TgaColumnClass GetColumnClass() override {
    return [](TCollection* c) -> TgaColumn* { return Create<TCountingBandColumn>(c); };
  }
};

}  // namespace

TEST_F(FormulaGridTest, ManyStoredFormulaColumnsAreEachParsedOnceWhileTheGridOpens) {
  constexpr Integer kFormulas = 200;
  String captions;
  for (Integer i = 0; i < kFormulas; ++i)
    captions += (i ? "," : "") + Group("F" + IntToStr(i), "【Qty】*" + IntToStr(i + 1));
  StoreCaptions(captions);
  // Destroys the fixture's form together with its grid, so the grid pointer is stale until the
  // next assignment. The set-up is repeated by hand because the column class has to be in place
  // before the first column is made.
  form.reset(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1800, 500);
  grid = Create<TCountingBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1780, 420);
  grid->SetBasicRecordAll_C(table.get());
  grid->SetGridFieldConfigClass(store.Service());
  grid->SetBasicDataLocal(cache.get());
  grid->Setbasictype(TBasicType::btPtype);
  // Zeroed just before the grid opens. Each formula names one column, so the counter equals the
  // number of parses: 200 if each is parsed once, about 20,000 if every new column had those
  // before it parsed again.
  TFormulaParses::Names = 0;
  OpenFormula(3);
  EXPECT_EQ(Texts(grid, "F0"), (std::vector<String>{"1", "2", "3"}));
  EXPECT_EQ(Texts(grid, "F199"), (std::vector<String>{"200", "400", "600"}));
  // One name per formula; a few parses each at most, not one per column
  // placed before it.
  EXPECT_LE(TFormulaParses::Names, 3 * kFormulas) << TFormulaParses::Names;
}

// ---- hidden source cells and custom fields ------------------------------------------------------

// A formula over a cell the user is not shown is not shown either: the
// source's hide text is taken over after every binding and shown in place
// of the computed value on the rows where the source shows it.
TEST_F(FormulaGridTest, AFormulaShowsTheHideTextWhereItsSourceCellIsHidden) {
  StoreCaptions(Group("双价", "【Price】*2"));
  // Hides the price on the second row alone, so that the formula column has both kinds of rows to
  // show.
  struct THider {
    void Text(TgaColumn* AColumn, String& AText, Integer ARow) {
      if (AColumn->GetFieldName() == "Price" && ARow == 1) AText = "***";
    }
  } hider;
  OpenFormula(3, [&](TRkBandGrid* g) {
    g->OnGetNumberText = TGetColumnTextEvent(&hider, &THider::Text);
    // The hide text is set with blanks around it and the formula's entry must hold it without
    // them, or it would not equal the text that the source cell shows.
    g->ColumnConfig()->Item(g->ColumnConfig()->GetItemIndexByCaption("Price"))->CellHideStr = " *** ";
  });
  const TGridFieldType* e = Entry(grid, "双价");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->NeedCheckCellsText);
  EXPECT_EQ(e->CellHideStr, "***");
  const std::vector<String> shown = Texts(grid, "双价");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "***");
  for (Integer r : {0, 2}) {
    EXPECT_NE(shown[size_t(r)], "***") << r;
    EXPECT_FALSE(shown[size_t(r)].empty()) << r;
  }
  // A new binding takes the marks again: rows whose source shows its
  // value show the formula's.
  grid->OnGetNumberText = TGetColumnTextEvent();
  // The marks are taken at binding, so removing the handler is not enough by itself. The dataset
  // is bound again to have them read afresh.
  grid->SetDataSet(nullptr);
  grid->SetDataSet(data.get());
  Process();
  EXPECT_NE(Texts(grid, "双价")[1], "***");
  grid->OnGetNumberText = TGetColumnTextEvent();
}

namespace {

// The host's custom-field definitions of module 9301: "Dsf1" is a field
// of data type 6 whose number kind is the unit price.
struct TDsfLayout {
  // Answers the layout request by filling the dataset it is given. The dataset is closed and its
  // fields cleared first, so a second request on the same dataset does not add them twice.
  void Load(TObject*, TClientDataSet* ADataSet) {
    ADataSet->Close();
    ADataSet->FieldDefs().Clear();
    for (const char* name : {"GroupID", "ControlName", "FieldDataType", "Length", "Digit", "NumberType", "BasicType",
                             "FieldsList", "BasicTypeOther", "Visible"})
      ADataSet->FieldDefs().Add(name, String(name) == "ControlName" ? TFieldType::ftString : TFieldType::ftInteger,
                                String(name) == "ControlName" ? 40 : 0);
    ADataSet->CreateDataSet();
    TrkBasicGFunctions& g = GetBGFuncs();
    ADataSet->AppendRecord({Variant(9301), Variant("Dsf1"), Variant(6), Variant(10), Variant(2),
                            Variant(g.GetOffSetOrFieldsList(TFieldsList::flNPrice)),
                            Variant(Integer(g.GetBasicTypeByField(TFieldsList::flDSF1))),
                            Variant(g.GetOffSetOrFieldsList(TFieldsList::flDSF1)), Variant(0), Variant(1)});
    ADataSet->First();
  }
};

}  // namespace

TEST_F(FormulaGridTest, ACustomFieldsFormulaStartsFromTheFieldsOwnNumberKind) {
  // The three objects are destroyed in reverse order, so each goes before the one it refers to.
  // The grid outlives them all, and it is detached from them further down.
  TDsfLayout host;
  TOwned<TRkLayoutAccess> layout(Create<TRkLayoutAccess>(nullptr));
  layout->SetOnLoadLayout(TOnLoadLayOut(&host, &TDsfLayout::Load));
  TOwned<TRkSelfBasicTypeAccess> self(Create<TRkSelfBasicTypeAccess>(nullptr));
  self->SetLayoutAccess(layout.get());
  OpenFormula(2, [&](TRkBandGrid* g) {
    g->SetSelfBasicTypeAccess(self.get());
    g->AddField(flDSF1, "Dsf1", "Dsf1", 80, true, "自定义1");
  });
  TvqCustomStdColumn* dsf = static_cast<TvqCustomStdColumn*>(Column("Dsf1"));
  ASSERT_NE(dsf, nullptr);
  ASSERT_TRUE(Entry(grid, "Dsf1")->CanSetPassiveExpr);
  std::vector<Integer> kinds;
  // Notes the number kind the dialog starts with and cancels, so that the second way in finds the
  // field as unchanged as the first did.
  auto seen = [&kinds](TCustomForm* f) {
    kinds.push_back(static_cast<TRkExpreeeSetFormNew*>(f)->cmbNumberType->Value());
    ClickOn(f, static_cast<TRkExpreeeSetFormNew*>(f)->btnCancel, 5, 5);
  };
  {
    TModalDriver driver;
    driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect(seen)});
    driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect(seen)});
    // There are two ways to the same dialog, the general change of a formula and the one for
    // custom fields. Both must start from the unit price.
    grid->ModifyFormulaColumn(dsf);
    grid->DsfFormulaColumn(dsf);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(kinds, (std::vector<Integer>(2, Integer(flNPrice))));
  // Without the host's definitions the quantity is where it starts.
  grid->SetSelfBasicTypeAccess(nullptr);
  kinds.clear();
  {
    TModalDriver driver;
    driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect(seen)});
    grid->DsfFormulaColumn(dsf);
  }
  EXPECT_EQ(kinds, std::vector<Integer>{Integer(flNQty)});
}

// ---- what a bind keeps -----------------------------------------------------------------------

// While a bind sums the rows a product's price is read from the master-data
// cache once; the cache tells nobody of a change, so a value computed after
// that bind (an edited line, the next bind) reads the price as it then is.
TEST_F(FormulaGridTest, AFormulaReadsThePriceTheCacheHoldsOnceTheBindThatReadItEnds) {
  StoreCaptions(Group("零售额", "【Qty】*【RetailPrice】"));
  OpenFormula(3);
  auto* amount = static_cast<TvqCustomStdColumn*>(Column("零售额"));
  ASSERT_NE(amount, nullptr);
  // Quantities 1, 2, 3 at 1.5, 3 and 4.5.
  EXPECT_EQ(VarToStr(amount->InternalGetFootValue()), "21");
  // Written into the record without any notice to the grid. Row 0 then gives 2 * 10 = 20, and the
  // footer 20 + 6 + 13.5 = 39.5: the edited line is computed at the new price and the others keep
  // their amounts.
  cache->Records[0].Values[flPRetailPrice] = "10";
  Variant qty(2.0);
  grid->DataController()->SetValue(0, Column("Qty")->DataField()->Index(), qty);
  Process();
  EXPECT_EQ(VarToStr(grid->GetCellValue(amount, 0)), "20");
  EXPECT_EQ(VarToStr(amount->InternalGetFootValue()), "39.5");
  // Bound again, row 1 gives 2 * 100 = 200, while row 2, whose price did not change, stays at 3 *
  // 4.5 = 13.5.
  cache->Records[1].Values[flPRetailPrice] = "100";
  grid->SetDataSet(nullptr);
  grid->SetDataSet(data.get());
  Process();
  EXPECT_EQ(VarToStr(grid->GetCellValue(amount, 1)), "200");
  EXPECT_EQ(VarToStr(grid->GetCellValue(amount, 2)), "13.5");
}

// The entry of an operand's column is found where it now is: after an
// entry before it goes, and not once its entry gives the column up.
TEST_F(FormulaGridTest, AColumnsEntryIsFoundWhereItNowIsAfterTheEntriesChange) {
  StoreCaptions(Group("毛利", "【Qty】*【Price】"));
  OpenFormula(2);
  TColumnConfig* config = grid->ColumnConfig();
  auto* memo = static_cast<TvqCustomStdColumn*>(Column("Memo"));
  // The first entry naming the column, read off the list itself.
  const auto entryOf = [config](const TgaColumn* AColumn) {
    for (Integer i = 0; i < config->ItemCount(); ++i)
      if (config->Item(i)->StdColumn == AColumn) return i;
    return Integer(-1);
  };
  const Integer at = entryOf(memo);
  // The remark has to stand behind the price, or deleting the price's entry would not move it and
  // the test would prove nothing.
  ASSERT_GT(at, entryOf(Column("Price")));
  EXPECT_EQ(config->GetIndexByColumn(memo), at);
  // Reading a value here makes the grid look the entry up once before the list changes, so a
  // position remembered from this call would be wrong after the deletion.
  EXPECT_EQ(VarToStr(grid->GetExprValue(memo, 1)), "m1");
  config->DeleteOneField(String("Price"), false);
  ASSERT_EQ(entryOf(memo), at - 1);
  EXPECT_EQ(config->GetIndexByColumn(memo), at - 1);
  EXPECT_EQ(VarToStr(grid->GetExprValue(memo, 1)), "m1");
  // The entry stays in the list but no longer names the column, so the lookup must say -1 instead
  // of giving the old place. Naming the column again brings it back at the same place.
  config->Item(at - 1)->StdColumn = nullptr;
  EXPECT_EQ(config->GetIndexByColumn(memo), -1);
  config->Item(at - 1)->StdColumn = memo;
  EXPECT_EQ(config->GetIndexByColumn(memo), at - 1);
}

// A bind over more products than the prices it first makes room for: each
// line still reads its own product's price, and the footer sums them.
TEST_F(FormulaGridTest, EveryLineReadsItsOwnProductsPriceOverManyProducts) {
  constexpr Integer kLines = 1500;
  // Starts at 5 because SetUp has already added the first five products at the same prices per
  // number.
  for (Integer i = 5; i < kLines; ++i)
    cache->Add(TBasicType::btPtype, i + 1, TypeId(i), {{flPRetailPrice, FloatToStr(1.5 * (i + 1))}});
  StoreCaptions(Group("零售额", "【Qty】*【RetailPrice】"));
  OpenFormula(kLines);
  auto* amount = static_cast<TvqCustomStdColumn*>(Column("零售额"));
  ASSERT_NE(amount, nullptr);
  double sum = 0;
  for (Integer r = 0; r < kLines; ++r) {
    const double want = 1.5 * (r + 1) * (r + 1);
    sum += want;
    ASSERT_EQ(double(VariantToFloat(grid->GetCellValue(amount, r))), want) << "line " << r;
  }
  EXPECT_EQ(double(VariantToFloat(amount->InternalGetFootValue())), sum);
}
