// "bizgrid-group", "bizgrid-merge", "bizgrid-tree", "bizgrid-month" and
// "levelselect": the product grid of module 9101 grouped by product class
// at level 1 (a subtotal row after each class), merged at level 2, merged
// as a class tree (class 00004 open, its class 0000400002 closed), grouped
// by month through the date-group dialog, and the level dialog as the
// merge asks it.
#include "host/BizGridGroupDemo.h"

#include "bizcontrols/rkGFunc.h"
#include "bizgrid/RkGClass.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "host/DemoData.h"
#include "host/RenderForms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Printers.h"
#include "platform/ui/StdCtrls.h"

using enum TFieldsList;

// The rows carry neither a full name nor a product code, so those two columns are declared without
// a dataset field. The third argument of the other columns must match a field name that
// MakeDemoGroupRows defines, such as "Qty" or "BillDate".
void DeclareDemoGroupGrid(TRkBandGrid* AGrid) {
  AGrid->ClearAllField();
  AGrid->SetUseConnectPtypeAndCsType(false);
  AGrid->AddField(flPTypeid, String(), String(), 0, false);
  AGrid->AddField(flPFullName, String(), String(), 180, true);
  AGrid->AddField(flPUserCode, String(), String(), 70, true);
  AGrid->AddField(flNMemo, "购买方", "Buyer", 90, true);
  AGrid->AddField(flNDate, "日期", "BillDate", 80, true);
  AGrid->AddField(flNVchtype, "单据类型", "Vchtype", 70, true);
  AGrid->AddField(flNQty, "数量", "Qty", 60, true);
  AGrid->AddField(flNPrice, "单价", "Price", 60, true);
  AGrid->AddField(flNTotal, "金额", "Total", 80, true);
}

TOwned<TClientDataSet> MakeDemoGroupRows(Integer ARows) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("Typeid", TFieldType::ftString, 50);
  ds->FieldDefs().Add("Buyer", TFieldType::ftString, 40);
  ds->FieldDefs().Add("BillDate", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Vchtype", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
  ds->CreateDataSet();
  const char* buyers[] = {"城东诊所", "康宁药房", "仁和医院", "李先生"};
  const Integer types[] = {11, 45, 151};
  const double first = EncodeDate(2026, 10, 1);
  for (Integer i = 0; i < ARows; ++i) {
    const Integer product = i % 6;
    const double qty = 1 + i % 4;
    const double price = 2.5 + product;
    ds->Append();
    ds->FieldByName("Typeid")->SetAsString(DemoGroupProducts[product]);
    ds->FieldByName("Buyer")->SetAsString(buyers[i % 4]);
    ds->FieldByName("BillDate")->SetAsString(FormatDateTime("yyyy-mm-dd", first + (i * 3) / 2));
    ds->FieldByName("Vchtype")->SetAsInteger(types[i % 3]);
    ds->FieldByName("Qty")->SetAsFloat(qty);
    ds->FieldByName("Price")->SetAsFloat(price);
    ds->FieldByName("Total")->SetAsFloat(qty * price);
    ds->Post();
  }
  // The appends leave the cursor on the last row, so it is moved back before the rows are handed
  // out.
  ds->First();
  return ds;
}

// The grid is given objects that belong to AHost, so the host must stay alive while the grid uses
// them. A login for another user has to come before this call, as in MakeDemoSalesForm.
void WireDemoGroupGrid(TBizGridHost& AHost, TRkBandGrid* AGrid) {
  AHost.Wire(AGrid);
  AGrid->SetVchtypeSelectData(AHost.Exist()->GetSelectVchtypeClass1());
  AGrid->SetDateDBHelper(AHost.Exist()->GetFDateDBHelper());
  AGrid->SetFavoriteHandler(AHost.Exist()->GetFavoriteStockHandler1());
}

// The module number, basic type and wiring are set before the columns are declared, and the rows
// are bound only after InitGridData. AGrid is an output: it is assigned before ADeclare runs, and
// an empty ADeclare selects the default columns.
TForm* ShowDemoGroupGrid(TBizGridHost& AHost, TVmRkBandGrid*& AGrid,
                         const std::function<void(TVmRkBandGrid*)>& ADeclare, TClientDataSet* ARows) {
  TForm* f = CreateNewForm<TForm>(Application);
  f->SetBounds(0, 0, 1200, 700);
  AGrid = Create<TVmRkBandGrid>(f);
  AGrid->SetParent(f);
  AGrid->SetBorderStyle(TBorderStyle::bsNone);
  AGrid->SetBounds(0, 0, 1180, 640);
  WireDemoGroupGrid(AHost, AGrid);
  AGrid->Setbasictype(TBasicType::btPtype);
  AGrid->SetMoudleno(DemoGroupModule);
  AGrid->SetFooter(true);
  if (ADeclare) ADeclare(AGrid);
  else DeclareDemoGroupGrid(AGrid);
  AGrid->InitGridData();
  AGrid->SetDataSet(ARows);
  f->Show();
  // Handles the messages that showing the form has queued, so the caller can send input straight
  // away.
  Application->ProcessMessages();
  return f;
}

// Input goes to the form, so the point is computed in form coordinates: a control at (100, 50)
// sized 80 x 24 is clicked at (140, 62). Queued messages are handled before returning, so the
// caller sees their effects.
void ClickControl(TCustomForm* AForm, TControl* AControl) {
  const TPoint o = AControl->ClientOriginInForm();
  KeloInputAction a{};
  a.Kind = kaClick;
  a.X = o.X + AControl->Width() / 2;
  a.Y = o.Y + AControl->Height() / 2;
  AForm->PerformInput(a);
  Application->ProcessMessages();
}

void RightClickTopCell(TCustomForm* AForm, TRkBandGrid* AGrid, TgaColumn* AColumn) {
  // CellRect counts raw columns and rows, so the data column index is converted first, and
  // TitleOffset skips the title rows.
  const TRect cell = AGrid->CellRect(AGrid->DataToRawColumn(AColumn->Index()), AGrid->TitleOffset());
  const TPoint o = AGrid->ClientOriginInForm();
  KeloInputAction a{};
  a.Kind = kaRightClick;
  // The rectangle is relative to the grid, so the grid's origin in the form is added; 5 pixels
  // keep the click off the cell's border.
  a.X = o.X + cell.Left + 5;
  a.Y = o.Y + cell.Top + 5;
  AForm->PerformInput(a);
  Application->ProcessMessages();
}

namespace {

// The demo's data and host live as long as its form.
class TGroupDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TClientDataSet> Rows;
  // The rows go first, while the host is still alive; the host follows when the members are
  // destroyed. MakeLevelSelectDemo leaves Rows empty, and the reset then does nothing.
  void BeforeDestruction() override {
    Rows.reset();
    TComponent::BeforeDestruction();
  }
};

// The sales form's host, rows and print handlers.
class TSalesDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TClientDataSet> Rows;
  std::vector<String> PrintLog;
  // Copied from the form when it is built; it begins each line of the print log.
  String Caption;

  void BeforeDestruction() override {
    Rows.reset();
    TComponent::BeforeDestruction();
  }
  void FenBuGridPrint(TObject* Sender) { PrintGrid(Sender, "分布表"); }
  void GridGroupPrint(TObject* Sender) { PrintGrid(Sender, "汇总数据"); }

 private:
  // One job per print: the grid's title line; a failing printer ends the
  // print with its error after the line is logged.
  void PrintGrid(TObject* Sender, const String& ATitle) {
    auto* grid = dynamic_cast<TRkBandGrid*>(Sender);
    // A sender that is not a TRkBandGrid counts as 0 rows. With 12 rows the distribution line
    // reads "销售分析 分布表: 12 行".
    const String line = Caption + " " + ATitle + ": " + IntToStr(grid ? grid->GetDataRowCount() : 0) + " 行";
    TPrinter* printer = Printer();
    printer->SetTitle(ATitle);
    printer->BeginDoc();
    printer->Canvas()->TextOut(40, 40, line);
    try {
      printer->EndDoc();
    } catch (const EPrinter&) {
      PrintLog.push_back(line + " 打印失败");
      // Rethrown so that the caller still learns of the failure; it also skips the push below, so
      // one job never logs both outcomes.
      throw;
    }
    PrintLog.push_back(line);
  }
};

// The host is made first because the grid is wired to its objects. The keeper is owned by the form
// and takes over host and rows, so callers only have to keep the form.
TForm* MakeGroupGridForm(const String& ACaption, Integer AWidth, Integer AHeight, TVmRkBandGrid*& AGrid) {
  auto host = std::make_unique<TBizGridHost>();
  TForm* form = NewDemoForm(ACaption, AWidth, AHeight, 820, 440);
  auto* keeper = Create<TGroupDemoKeeper>(form);
  AGrid = PlaceDemoControl<TVmRkBandGrid>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  AGrid->SetAlign(TAlign::alClient);
  WireDemoGroupGrid(*host, AGrid);
  AGrid->Setbasictype(TBasicType::btPtype);
  AGrid->SetMoudleno(DemoGroupModule);
  AGrid->SetFooter(true);
  DeclareDemoGroupGrid(AGrid);
  AGrid->InitGridData();
  // Moving the unique_ptr leaves the host at the same address, so the wiring done above stays
  // valid.
  keeper->Host = std::move(host);
  keeper->Rows = MakeDemoGroupRows(60);
  AGrid->SetDataSet(keeper->Rows.get());
  return form;
}

// Finds the column entry that DoFenBuZhuBiao works on by its field. The field must already be
// declared on the grid; the callers use flPFullName and flNDate, each declared once.
TGridFieldType EntryOf(TRkBandGrid* AGrid, TFieldsList AField) {
  return AGrid->ColumnConfig()->GridFieldType(AGrid->ColumnConfig()->GetItemIndexByField(AField));
}

// The level dialog answered as a user would: the level's button, the tree
// box when asked for, then "确定".
void AnswerLevel(TModalDriver& ADriver, Integer ALevel, bool ATree) {
  // The steps are registered before the dialog opens, so call this ahead of DoFenBuZhuBiao and
  // keep the driver alive until that returns. Level 2 without the tree gives two clicks: "第2层",
  // then "GRkBitbtn1".
  std::vector<TDriverStep> steps;
  steps.push_back(TDriverStep::Click("第" + IntToStr(ALevel) + "层"));
  if (ATree) steps.push_back(TDriverStep::Click("ckbTreeCoalition"));
  steps.push_back(TDriverStep::Click("GRkBitbtn1"));
  ADriver.Expect("TRkSelectLevelForm", steps);
}

TCustomForm* MakeGroupDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeGroupGridForm("按商品分组", AWidth, AHeight, grid);
  TModalDriver driver;
  AnswerLevel(driver, 1, false);
  // FTag_FenZhu asks for grouping, where the merge demos pass FTag_HeBing. At level 1 the six
  // products fall into four classes, and 00004 takes 30 of the 60 lines.
  grid->DoFenBuZhuBiao(EntryOf(grid, flPFullName), grid->FTag_FenZhu, -1, 0);
  return form;
}

TCustomForm* MakeMergeDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeGroupGridForm("按商品合并", AWidth, AHeight, grid);
  TModalDriver driver;
  AnswerLevel(driver, 2, false);
  grid->DoFenBuZhuBiao(EntryOf(grid, flPFullName), grid->FTag_HeBing, -1, 0);
  return form;
}

// The row of the tree whose product typeid is AId; -1 when none is shown.
Integer TreeRowOf(TRkBandGrid* AGrid, const String& AId) {
  // Compares whole typeids, so "00004" matches the class row and not the products below it.
  for (Integer r = 0; r < AGrid->GetDataRowCount(); ++r)
    if (AGrid->GetTypeId(TBasicType::btPtype, r) == AId) return r;
  return -1;
}

TCustomForm* MakeTreeDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeGroupGridForm("商品树形合并", AWidth, AHeight, grid);
  {
    // The block ends the driver once the level dialog is answered; the node clicks below run
    // without it.
    TModalDriver driver;
    AnswerLevel(driver, 1, true);
    grid->DoFenBuZhuBiao(EntryOf(grid, flPFullName), grid->FTag_HeBing, -1, 0);
  }
  TgaColumn* name = grid->StdColumn(flPFullName);
  grid->DoNodeClick(name, TreeRowOf(grid, "00004"));
  // The row is looked up only after the first click, because opening 00004 changes which rows are
  // shown and where. This click closes 0000400002.
  grid->DoNodeClick(name, TreeRowOf(grid, "0000400002"));
  return form;
}

TCustomForm* MakeMonthDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  // Tall enough for October's lines, its subtotal and November's first.
  TForm* form = MakeGroupGridForm("按月分组", AWidth, AHeight > 0 ? AHeight : 640, grid);
  TModalDriver driver;
  driver.Expect("TfrmDateSelector", {TDriverStep::Click("btnOK")});
  grid->DoFenBuZhuBiao(EntryOf(grid, flNDate), grid->FTag_FenZhu, -1, 0);
  return form;
}

TCustomForm* MakeLevelSelectDemo(Integer, Integer) {
  // The catalogue the dialog counts levels with comes with the host.
  auto host = std::make_unique<TBizGridHost>();
  auto* form = Create<TRkSelectLevelForm>(nullptr);
  // The dialog has no rows; the keeper only ties the host's life to the form.
  auto* keeper = Create<TGroupDemoKeeper>(form);
  keeper->Host = std::move(host);
  form->GSelectLevel1->SetTotalLevel(GetBGFuncs().GetBaiscTypesLevels(TBasicType::btPtype));
  form->GSelectLevel1->SetFenLevel(TFenLevel::flTwo);
  // The tree box shows only if the product catalogue allows a tree merge, but it is ticked either
  // way.
  form->ckbTreeCoalition->SetVisible(GetBGFuncs().CanUseTreeCoalition(TBasicType::btPtype));
  form->ckbTreeCoalition->SetChecked(true);
  return form;
}

}  // namespace

// Each full name column has a hidden typeid column declared before it. flNTotal is declared twice,
// over "Total" and "Cost", so a lookup by that field value alone cannot tell the two apart.
void DeclareDemoSalesGrid(TRkBandGrid* AGrid) {
  AGrid->ClearAllField();
  AGrid->SetUseConnectPtypeAndCsType(false);
  AGrid->AddField(flPTypeid, String(), String(), 0, false);
  AGrid->AddField(flPFullName, String(), String(), 170, true);
  AGrid->AddField(flPUserCode, String(), String(), 60, true);
  AGrid->AddField(flBtypeid, String(), String(), 0, false);
  AGrid->AddField(flBFullName, String(), String(), 100, true);
  AGrid->AddField(flEtypeid, String(), String(), 0, false);
  AGrid->AddField(flEFullName, String(), String(), 60, true);
  AGrid->AddField(flKtypeid, String(), String(), 0, false);
  AGrid->AddField(flKFullName, String(), String(), 60, true);
  AGrid->AddField(flNDate, "日期", "BillDate", 80, true);
  AGrid->AddField(flNVchtype, "单据类型", "Vchtype", 70, true);
  AGrid->AddField(flNQty, "数量", "Qty", 60, true);
  AGrid->AddField(flNTotal, "金额", "Total", 80, true);
  AGrid->AddField(flNInt, "件数", "Cnt", 50, true);
  AGrid->AddField(flNTotal, DemoSalesWithheldCaption, "Cost", 70, true);
}

TDemoSalesForm MakeDemoSalesForm(Integer AWidth, Integer AHeight, Integer ARows) {
  auto host = std::make_unique<TBizGridHost>();
  // Order matters: the sales data is added before Login, and the grid is wired only after it.
  AddDemoSalesData(host->Db());
  // The services read master data and rights when they are made.
  host->Login(DemoLoginEtypeID);
  TForm* form = NewDemoForm("销售分析", AWidth, AHeight, 900, 520);
  auto* keeper = Create<TSalesDemoKeeper>(form);
  keeper->Caption = form->Caption();
  auto* grid = PlaceDemoControl<TVmRkBandGrid>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  grid->SetAlign(TAlign::alClient);
  WireDemoGroupGrid(*host, grid);
  grid->Setbasictype(TBasicType::btPtype);
  grid->SetMoudleno(DemoGroupModule);
  grid->SetFooter(true);
  using enum TMenuOption;
  grid->SetMenuOptions(TMenuOptions{moFenBu, moFenZhu, moHeBing, moAlign, moLock, moFilter, moLocate});
  grid->SetHaveGridGroup(true);
  // Both events call into the keeper, which lives as long as the form that also owns the grid.
  grid->OnFenBuGridPrint = TNotifyEvent(keeper, &TSalesDemoKeeper::FenBuGridPrint);
  grid->OnGridGroupPrint = TNotifyEvent(keeper, &TSalesDemoKeeper::GridGroupPrint);
  DeclareDemoSalesGrid(grid);
  grid->InitGridData();
  keeper->Host = std::move(host);
  keeper->Rows = MakeDemoSalesRows(ARows);
  grid->SetDataSet(keeper->Rows.get());
  // All the pointers are borrowed: host, rows and log belong to the keeper and become invalid when
  // the form is freed.
  return TDemoSalesForm{form, grid, keeper->Host.get(), keeper->Rows.get(), &keeper->PrintLog};
}

// Registers only the builders; each demo creates its host and rows when its builder is called.
// MakeDemoSalesForm is not registered here, as it returns a struct instead of a form.
void RegisterBizGridGroupDemos() {
  RegisterRenderForm("bizgrid-group", &MakeGroupDemo);
  RegisterRenderForm("bizgrid-merge", &MakeMergeDemo);
  RegisterRenderForm("bizgrid-tree", &MakeTreeDemo);
  RegisterRenderForm("bizgrid-month", &MakeMonthDemo);
  RegisterRenderForm("levelselect", &MakeLevelSelectDemo);
}
