// "gridgroup", "gridgroup-style", "groupview" and "groupview-avg": the
// group summary over a product grid of sales by unit, employee and store
// (北京, 上海) with quantity and amount. The condition dialog with the
// columns ticked; its page "样式设置" with the store chosen as the cross
// column (the preview's two sample bands); the result crossed by store
// (bands 北京, 上海, 合计); the result by unit with totals, averages and
// record counts.
#include "bizgrid/rkGridGroup.h"
#include "bizgrid/rkGroupView.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "host/BizGridDemo.h"
#include "host/RenderForms.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PageControl.h"

namespace {

using enum TFieldsList;

// The source grid, its data and host live as long as the shown form.
class TGroupSummaryKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TForm> SourceForm;
  TOwned<TClientDataSet> Rows;
  TVmRkBandGrid* Grid = nullptr;
  void BeforeDestruction() override {
    if (Grid) Grid->SetDataSet(nullptr);
    SourceForm.reset();
    Rows.reset();
    TComponent::BeforeDestruction();
  }
};

// 24 sales lines: four units, two employees, two stores.
std::unique_ptr<TGroupSummaryKeeper> MakeSource() {
  auto keeper = std::make_unique<TGroupSummaryKeeper>(nullptr);
  keeper->Host = std::make_unique<TBizGridHost>();
  keeper->SourceForm.reset(CreateNewForm<TForm>(Application));
  keeper->SourceForm->SetBounds(0, 0, 600, 400);
  TVmRkBandGrid* grid = Create<TVmRkBandGrid>(keeper->SourceForm.get());
  grid->SetParent(keeper->SourceForm.get());
  grid->SetBounds(0, 0, 580, 380);
  keeper->Host->Wire(grid);
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flNMemo, "单位", "unit", 100, true, "单位");
  grid->AddField(flNMemo, "职员", "emp", 80, true, "职员");
  grid->AddField(flNMemo, "门店", "store", 80, true, "门店");
  grid->AddField(flNQty, "数量", "qty", 70, true, "数量");
  grid->AddField(flNTotal, "金额", "amount", 80, true, "金额");
  grid->InitGridData();
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("unit", TFieldType::ftString, 40);
  ds->FieldDefs().Add("emp", TFieldType::ftString, 20);
  ds->FieldDefs().Add("store", TFieldType::ftString, 20);
  ds->FieldDefs().Add("qty", TFieldType::ftFloat);
  ds->FieldDefs().Add("amount", TFieldType::ftFloat);
  ds->CreateDataSet();
  const char* units[] = {"城东诊所", "康宁药房", "仁和医院", "O'Neil"};
  const char* emps[] = {"张三", "李四"};
  const char* stores[] = {"北京", "上海"};
  for (Integer i = 0; i < 24; ++i) {
    const double qty = 1 + i % 5;
    ds->AppendRecord({Variant(String(units[i % 4])), Variant(String(emps[(i / 4) % 2])),
                      Variant(String(stores[(i / 3) % 2])), Variant(qty), Variant(qty * (12.5 + i % 4))});
  }
  ds->First();
  grid->SetDataSet(ds.get());
  keeper->Rows = std::move(ds);
  keeper->Grid = grid;
  return keeper;
}

void Adopt(TComponent* AForm, std::unique_ptr<TGroupSummaryKeeper> AKeeper) { AForm->InsertComponent(AKeeper.release()); }

void Input(TCustomForm* AForm, const TDriverStep& AStep) {
  AForm->PerformInput(AStep.Action);
  Application->ProcessMessages();
}

TfrmGridGroup* TickedDialog(std::unique_ptr<TGroupSummaryKeeper> AKeeper) {
  TfrmGridGroup* form = PrepareGridGroup(AKeeper->Grid, TNotifyEvent());
  if (!form) throw Exception("汇总条件 could not open");
  Adopt(form, std::move(AKeeper));
  for (Integer row : {0, 2}) form->BandGrid->SetRowSelected(row, true);
  for (Integer row : {0, 1}) form->GroupGrid->SetRowSelected(row, true);
  return form;
}

TCustomForm* MakeGridGroupDemo(Integer, Integer) { return TickedDialog(MakeSource()); }

// The style page reached as a user reaches it: its tab, then the store in
// the cross combo.
TCustomForm* MakeGridGroupStyleDemo(Integer, Integer) {
  TfrmGridGroup* form = TickedDialog(MakeSource());
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  Application->ProcessMessages();
  const TRect tab = form->PageControl1->TabRect(1);
  const TPoint o = form->PageControl1->ClientOriginInForm();
  Input(form, TDriverStep::ClickAt(o.X + (tab.Left + tab.Right) / 2, o.Y + (tab.Top + tab.Bottom) / 2));
  form->RKLabelComBox1->SetFocus();
  Input(form, TDriverStep::Key(VK_DOWN));
  Input(form, TDriverStep::Key(VK_DOWN));
  return form;
}

TCustomForm* MakeResult(bool ACross) {
  std::unique_ptr<TGroupSummaryKeeper> keeper = MakeSource();
  const TGroupColumnList groupBy = ACross ? TGroupColumnList{{"unit", "单位", flNMemo}, {"store", "门店", flNMemo}}
                                          : TGroupColumnList{{"unit", "单位", flNMemo}};
  const TGroupColumnList sums{{"qty", "数量", flNQty}, {"amount", "金额", flNTotal}};
  TfrmrkGroupView* form = PrepareGroupView(keeper->Grid, keeper->Rows.get(), groupBy, sums, TNotifyEvent(), true,
                                           !ACross, ACross ? "store" : "", ACross ? "门店" : "");
  Adopt(form, std::move(keeper));
  return form;
}

TCustomForm* MakeGroupViewDemo(Integer, Integer) { return MakeResult(true); }
TCustomForm* MakeGroupViewAvgDemo(Integer, Integer) { return MakeResult(false); }

}  // namespace

void RegisterGroupSummaryDemos() {
  RegisterRenderForm("gridgroup", &MakeGridGroupDemo);
  RegisterRenderForm("gridgroup-style", &MakeGridGroupStyleDemo);
  RegisterRenderForm("groupview", &MakeGroupViewDemo);
  RegisterRenderForm("groupview-avg", &MakeGroupViewAvgDemo);
}
