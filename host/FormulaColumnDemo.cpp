// "bizgrid-formula": the product lines of module 9101 seen by a user
// without the right on "金额" (its cells show stars),
// with formula columns of the user's own (one in accounting format), a
// custom development column over a dataset field of the rows and a
// business-data column of the host's cost kind (which the users are not
// shown), the rows bound through the ADO path.
#include "host/FormulaColumnDemo.h"

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "host/RenderForms.h"
#include "platform/db/ADODB.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

using enum TFieldsList;

namespace {

class TFormulaDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TClientDataSet> Rows;
  void BeforeDestruction() override {
    Rows.reset();
    TComponent::BeforeDestruction();
  }
};

void ClickOn(TCustomForm* AForm, TControl* AControl) {
  const TPoint p = AForm->ScreenToClient(AControl->ClientToScreen(TPoint{5, 5}));
  AForm->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}
void TypeInto(TCustomForm* AForm, TCustomEdit* AEdit, const String& AText) {
  ClickOn(AForm, AEdit);
  AEdit->SelectAll();
  AForm->PerformInput(TDriverStep::Key(VK_DELETE, 0).Action);
  TDriverStep s = TDriverStep::Type(AText);
  s.Action.Text = s.Text.c_str();
  AForm->PerformInput(s.Action);
}

}  // namespace

TForm* MakeFormulaGridForm(const String& ACaption, Integer AWidth, Integer AHeight, TVmRkBandGrid*& AGrid,
                           const String& AEtypeID, Integer ARows) {
  auto host = std::make_unique<TBizGridHost>(":memory:", AEtypeID);
  TForm* form = NewDemoForm(ACaption, AWidth, AHeight, 900, 440);
  auto* keeper = Create<TFormulaDemoKeeper>(form);
  keeper->SetName("FormulaDemoKeeper");
  AGrid = PlaceDemoControl<TVmRkBandGrid>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  AGrid->SetAlign(TAlign::alClient);
  WireDemoGroupGrid(*host, AGrid);
  AGrid->Setbasictype(TBasicType::btPtype);
  AGrid->SetMoudleno(DemoGroupModule);
  AGrid->SetFooter(true);
  DeclareDemoGroupGrid(AGrid);
  AGrid->InitGridData();
  keeper->Host = std::move(host);
  keeper->Rows = MakeDemoGroupRows(ARows);
  AGrid->SetDataSet(keeper->Rows.get());
  return form;
}

void AddDemoFormula(TVmRkBandGrid* AGrid, TgaColumn* AColumn, const String& AName, const String& AFormula) {
  TModalDriver driver;
  driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
  driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect([AName, AFormula](TCustomForm* form) {
                  auto* f = static_cast<TRkExpreeeSetFormNew*>(form);
                  TypeInto(f, f->edtFieldName, AName);
                  TypeInto(f, f->RkExpressSet1->Memo(), AFormula);
                  ClickOn(f, f->btnOK);
                })});
  AGrid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(AColumn));
  AGrid->NewPopupMenu()->MenuItem(AGrid->FTag_AddExpressField)->Click();
  Application->ProcessMessages();
}

namespace {

// The demo's answers to the custom-column dialog and the assist-column
// editor, installed while the demo adds its columns.
bool DemoCustomColumn(bool, String& AFieldName, String& ADBName, TFieldsList& ANumberType, TNotifyEvent) {
  AFieldName = "返利";
  ADBName = "Rebate";
  ANumberType = flNTotal;
  return true;
}
bool DemoAssistColumn(TAssisSetData& AData, const String&, TrkAssitDataHelper*, TNotifyEvent, TCustomForm*,
                      TBasicTypes) {
  AData.StoreName = "rk_AssistCost";
  AData.Caption = "参考进价";
  AData.ID = 3;
  AData.Values = "3$1$$2$@ptypeid$$0";
  return true;
}

// The second item of the column-type choice, then "确定".
void ChooseSecondItem(TModalDriver& ADriver) {
  ADriver.Expect("TForm", {TDriverStep::Inspect([](TCustomForm* form) {
                   for (Integer i = 0; i < form->ComponentCount(); ++i)
                     if (auto* group = dynamic_cast<TRadioGroup*>(form->Components(i))) {
                       TRadioButton* b = group->Buttons(1);
                       const TPoint p = form->ScreenToClient(b->ClientToScreen(TPoint{6, b->ClientHeight() / 2}));
                       form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
                     }
                 }),
                 TDriverStep::Key(VK_RETURN)});
}

}  // namespace

TCustomForm* MakeFormulaColumnDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeFormulaGridForm("公式字段", AWidth > 0 ? AWidth : 1240, AHeight, grid, DemoGroupLimitedEtypeID, 24);
  // The rows again, with the dataset field the custom column shows.
  auto* keeper = static_cast<TFormulaDemoKeeper*>(form->FindComponent("FormulaDemoKeeper"));
  auto rows = MakeOwned<TClientDataSet>(nullptr);
  TClientDataSet* demo = keeper->Rows.get();
  for (Integer i = 0; i < demo->FieldCount(); ++i)
    rows->FieldDefs().Add(demo->Fields(i)->FieldName(), demo->Fields(i)->DataType(), demo->Fields(i)->Size());
  rows->FieldDefs().Add("Rebate", TFieldType::ftFloat, 0);
  rows->CreateDataSet();
  for (demo->First(); !demo->Eof(); demo->Next()) {
    rows->Append();
    for (Integer i = 0; i < demo->FieldCount(); ++i) rows->Fields(i)->SetValue(demo->Fields(i)->Value());
    rows->FieldByName("Rebate")->SetAsFloat(demo->FieldByName("Total")->AsFloat() * 0.05);
    rows->Post();
  }
  // Bound as the host's queries come: an ADO dataset read through its
  // recordset.
  auto ado = MakeOwned<TADODataSet>(nullptr);
  ado->SetData(rows->Data());
  grid->SetDataSet(ado.get());
  keeper->Rows = TOwned<TClientDataSet>(ado.release());
  grid->SetAssistDataHelper(keeper->Host->Exist()->GetrkAssitDataHelper1());

  AddDemoFormula(grid, grid->FindColumnByFieldName("Total"), "双倍数量", "【数量】*2");
  AddDemoFormula(grid, grid->FindColumnByFieldName("双倍数量"), "折后价", "IF(【数量】>2,【单价】*0.9,【单价】)");
  AddDemoFormula(grid, grid->FindColumnByFieldName("折后价"), "含税额", "【数量】*【单价】*1.13");
  grid->SetDisplayFormat(static_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("双倍数量")),
                         TDisplayFormat::dfAccount);
  const TCustomizeColumnSetProc custom = rkCustomizeColumnSetProc;
  const TAssisColSetterProc assist = AssisColSetterProc;
  rkCustomizeColumnSetProc = &DemoCustomColumn;
  AssisColSetterProc = &DemoAssistColumn;
  {
    TModalDriver driver;
    ChooseSecondItem(driver);
    grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("含税额")));
    grid->NewPopupMenu()->MenuItem(grid->FTag_AddExpressField)->Click();
    ChooseSecondItem(driver);
    grid->SetIsVchGrid(true);
    grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("Rebate")));
    grid->NewPopupMenu()->MenuItem(grid->FTag_AddExpressField)->Click();
    grid->SetIsVchGrid(false);
  }
  rkCustomizeColumnSetProc = custom;
  AssisColSetterProc = assist;
  // The columns of the demo fit the picture; the product code and the bill
  // type make room.
  grid->FindColumnByFieldName(grid->ColumnConfig()->GridFieldType(
      grid->ColumnConfig()->GetItemIndexByField(flPUserCode)).DatabaseName)->SetVisible(false);
  grid->FindColumnByFieldName("Vchtype")->SetVisible(false);
  return form;
}

void RegisterFormulaColumnDemo() { RegisterRenderForm("bizgrid-formula", &MakeFormulaColumnDemo); }
