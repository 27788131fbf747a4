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

void ClickOn(TCustomForm* AForm, TControl* AControl) {
  const TPoint o = AControl->ClientOriginInForm();
  KeloInputAction a{};
  a.Kind = kaClick;
  a.X = o.X + AControl->Width() / 2;
  a.Y = o.Y + AControl->Height() / 2;
  AForm->PerformInput(a);
  Application->ProcessMessages();
}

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
                                   ClickOn(window, window->btnPic);
                                 }),
                                 TDriverStep::Close()});
  TgaColumn* name = demo.Grid->StdColumn(TFieldsList::flPFullName);
  const TRect cell = demo.Grid->CellRect(demo.Grid->DataToRawColumn(name->Index()), demo.Grid->TitleOffset());
  KeloInputAction a{};
  a.Kind = kaRightClick;
  a.X = cell.Left + 5;
  a.Y = cell.Top + 5;
  form->PerformInput(a);
  Application->ProcessMessages();
  return form;
}

TRasterImage CaptureChartShot(TCustomForm* AForm) {
  return gChartShot.Width > 0 ? gChartShot : CaptureForm(AForm);
}

}  // namespace

void RegisterFenBuChartDemo() {
  RegisterRenderForm("fenbu-chart", &MakeFenBuChartDemo);
  RegisterRenderCapture("fenbu-chart", &CaptureChartShot);
}
