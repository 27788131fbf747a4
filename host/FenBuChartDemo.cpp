// "fenbu-chart": the distribution window's chart over the sales analysis:
// the product distribution at 第1层 opened through the grid's menu, then
// "图形对比" for its first row (a unit): quantity and amount per class,
// as 3D bars with marks of label and value.
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkFenBuUnit.h"
#include "host/BizGridGroupDemo.h"
#include "host/RenderForms.h"
#include "platform/ui/ModalDriver.h"

namespace {

// The chart window is modal: its picture is taken while it is up.
TRasterImage gChartShot;

TCustomForm* MakeFenBuChartDemo(Integer, Integer) {
  TDemoSalesForm demo = MakeDemoSalesForm();
  TForm* form = demo.Form;
  // Rows by unit only: each row of the table sums a unit's lines.
  using enum TFieldsList;
  TVmRkBandGrid* grid = demo.Grid;
  grid->ClearAllField();
  grid->AddField(flPTypeid, String(), String(), 0, false);
  grid->AddField(flPFullName, String(), String(), 170, true);
  grid->AddField(flBtypeid, String(), String(), 0, false);
  grid->AddField(flBFullName, String(), String(), 100, true);
  grid->AddField(flNQty, "数量", "Qty", 60, true);
  grid->AddField(flNTotal, "金额", "Total", 80, true);
  grid->InitGridData();
  grid->SetDataSet(nullptr);
  grid->SetDataSet(demo.Rows);
  form->Show();
  Application->ProcessMessages();
  gChartShot = TRasterImage{};
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&driver](TCustomForm* f) {
                                   auto* window = static_cast<TRkfenbuform*>(f);
                                   driver.Expect("TForm", {TDriverStep::Inspect([](TCustomForm* chart) {
                                                             gChartShot = CaptureForm(chart);
                                                           }),
                                                           TDriverStep::Close()});
                                   ClickControl(window, window->btnPic);
                                 }),
                                 TDriverStep::Close()});
  RightClickTopCell(form, demo.Grid, demo.Grid->StdColumn(TFieldsList::flPFullName));
  return form;
}

TRasterImage CaptureChartShot(TCustomForm* AForm) {
  return gChartShot.Width > 0 ? gChartShot : CaptureForm(AForm);
}

}  // namespace

void RegisterFenBuChartDemo() {
  RegisterRenderForm("fenbu-chart", &MakeFenBuChartDemo, false);
  RegisterRenderCapture("fenbu-chart", &CaptureChartShot);
}
