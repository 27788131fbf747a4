// The distribution window over the sales analysis of module 9101: "fenbu"
// shows the products at 所有末级 (60 categories, two pages: the first page
// with its disabled button), "fenbu-level" the level dialog as the table's
// merge asks it for the five-level product kind (the tree box offered),
// "fenbu-group" the table's own grouping mode by product (a subtotal row
// after each product, footers that count every line once).
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/RkGClass.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "host/BizGridGroupDemo.h"
#include "host/RenderForms.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The sales form behind a shown distribution lives as long as the window.
class TFenbuDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  TOwned<TForm> Sales;
  void BeforeDestruction() override {
    Sales.reset();
    TComponent::BeforeDestruction();
  }
};

// The catalogue that counted the levels goes with the level dialog.
class TFenbuLevelKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
};

TCustomForm* MakeFenbuForm(TFenBuZhuMode AMode, Integer AWidth, Integer AHeight) {
  TDemoSalesForm sales = MakeDemoSalesForm();
  TRkBandGrid* grid = sales.Grid;
  const Integer i = grid->ColumnConfig()->GetItemIndexByField(TFieldsList::flPFullName);
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("所有末级"), TDriverStep::Click("GRkBitbtn1")});
  TOwned<TRkfenbuform> form =
      PrepareFenbuForm(grid, grid->ColumnConfig()->GridFieldType(i), AMode, grid->DateSection(),
                       grid->VchtypeSection(), grid->LimitData(), grid->Moudleno(), grid->OnRKFormShow(),
                       grid->OnFenBuGridPrint);
  if (!form) {
    sales.Form->Free();
    return nullptr;
  }
  auto* keeper = Create<TFenbuDemoKeeper>(form.get());
  keeper->Sales.reset(sales.Form);
  if (AWidth > 0) form->SetWidth(AWidth);
  if (AHeight > 0) form->SetHeight(AHeight);
  return form.release();
}

TCustomForm* MakeFenbuDemo(Integer AWidth, Integer AHeight) {
  return MakeFenbuForm(TFenBuZhuMode::dpFenBuBiao, AWidth, AHeight);
}

TCustomForm* MakeFenbuGroupDemo(Integer AWidth, Integer AHeight) {
  return MakeFenbuForm(TFenBuZhuMode::dpFenZhuBiao, AWidth, AHeight);
}

TCustomForm* MakeFenbuLevelDemo(Integer, Integer) {
  auto host = std::make_unique<TBizGridHost>();
  auto* form = Create<TRkSelectLevelForm>(nullptr);
  form->GSelectLevel1->SetTotalLevel(GetBGFuncs().GetBaiscTypesLevels(TBasicType::btPtype));
  form->GSelectLevel1->SetFenLevel(TFenLevel::flFive);
  form->ckbTreeCoalition->SetVisible(GetBGFuncs().CanUseTreeCoalition(TBasicType::btPtype));
  auto* keeper = Create<TFenbuLevelKeeper>(form);
  keeper->Host = std::move(host);
  return form;
}

}  // namespace

void RegisterDistributionDemos() {
  RegisterRenderForm("fenbu", &MakeFenbuDemo);
  RegisterRenderForm("fenbu-level", &MakeFenbuLevelDemo);
  RegisterRenderForm("fenbu-group", &MakeFenbuGroupDemo);
}
