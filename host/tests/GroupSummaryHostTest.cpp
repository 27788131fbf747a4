// "分类汇总" on the sales-analysis demo through input: the grid's menu, the
// dialog's ticks by double click, the store as cross column on the page
// "样式设置", the result crossed by store (one band a store, "50%" among
// them, then 合计) summing every line once, and its print job.
#include <gtest/gtest.h>

#include "bizgrid/rkGridGroup.h"
#include "bizgrid/rkGroupView.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "host/BizGridGroupDemo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Printers.h"

namespace {

// Handles the messages the step has caused before returning, so the next step meets the form in
// its new state.
void Do(TCustomForm* AForm, const TDriverStep& AStep) {
  AForm->PerformInput(AStep.Action);
  Application->ProcessMessages();
}

// ARect is in the control's client coordinates and the result in the form's, as input steps need
// it: a rectangle from 10 to 30 in a control at 100 gives 120.
TPoint Centre(TControl* AControl, const TRect& ARect) {
  const TPoint o = AControl->ClientOriginInForm();
  return {o.X + (ARect.Left + ARect.Right) / 2, o.Y + (ARect.Top + ARect.Bottom) / 2};
}

// The cast is unchecked, so use this only in steps registered for the class TfrmGridGroup.
TDriverStep OnDialog(std::function<void(TfrmGridGroup*)> AFn) {
  return TDriverStep::Inspect([AFn](TCustomForm* f) { AFn(static_cast<TfrmGridGroup*>(f)); });
}

// Double clicks the candidate row captioned ACaption.
TDriverStep Tick(bool AGroupGrid, const String& ACaption) {
  // The step runs long after Tick has returned, so the flag and the caption are captured by value.
  return OnDialog([AGroupGrid, ACaption](TfrmGridGroup* f) {
    TVmRkBandGrid* g = AGroupGrid ? f->GroupGrid : f->BandGrid;
    Integer row = -1;
    for (Integer r = 0; r < g->GetDataRowCount() && row < 0; ++r)
      if (g->GetColStrValue("Caption", r) == ACaption) row = r;
    // A missing caption ends this step only; the dialog's remaining steps still run.
    ASSERT_GE(row, 0) << ACaption;
    g->Repaint();
    const TRect rect = g->CellRect(g->DataToRawColumn(g->FindColumnByFieldName("Caption")->Index()),
                                   g->TitleOffset() + row - g->GetTopRowIndex());
    const TPoint p = Centre(g, rect);
    Do(f, TDriverStep::DoubleClick(p.X, p.Y));
    // Lets a second pass so that this double click and the next one are not taken together.
    Do(f, TDriverStep::Wait(1000));
  });
}

TEST(GroupSummaryHost, TheSalesByUnitCrossedByStoreSumEveryLineOnceAndPrint) {
  TDemoSalesForm demo = MakeDemoSalesForm();
  TOwned<TForm> form(demo.Form);
  form->Show();
  Application->ProcessMessages();
  // The expected total is added up from the demo's own rows before the summary is made, and the
  // cursor is put back on the first row for the grid.
  double qty = 0;
  for (demo.Rows->First(); !demo.Rows->Eof(); demo.Rows->Next()) qty += demo.Rows->FieldByName("Qty")->AsFloat();
  demo.Rows->First();

  std::vector<String> offered, bands;
  double crossTotal = 0, bandSum = 0;
  Integer groups = 0;
  // The menu, the dialog and the result view all open from the single right click further down, so
  // every step is registered before it. The lambdas fill the locals above by reference, and these
  // are read only after the click has returned.
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("分类汇总")});
  driver.Expect("TfrmGridGroup",
                {OnDialog([&](TfrmGridGroup* f) {
                   for (Integer r = 0; r < f->GroupGrid->GetDataRowCount(); ++r)
                     offered.push_back(f->GroupGrid->GetColStrValue("Caption", r));

                 }),
                 Tick(false, "单位全名"), Tick(false, "仓库全名"), Tick(true, "数量"),
                 OnDialog([](TfrmGridGroup* f) {
                   // Tab 1 is the second page, counted from 0, where the cross column is chosen.
                   const TPoint p = Centre(f->PageControl1, f->PageControl1->TabRect(1));
                   Do(f, TDriverStep::ClickAt(p.X, p.Y));
                   f->RKLabelComBox1->SetFocus();
                   // Two presses of Down bring the combo to the store; adding or reordering
                   // candidates would change how many are needed.
                   Do(f, TDriverStep::Key(VK_DOWN));
                   Do(f, TDriverStep::Key(VK_DOWN));
                 }),
                 TDriverStep::Click("btnOK"), TDriverStep::Click("btnAll")});
  driver.Expect("TfrmrkGroupView",
                {TDriverStep::Inspect([&](TCustomForm* f) {
                   auto* v = static_cast<TfrmrkGroupView*>(f);
                   TVmRkBandGrid* g = v->BandGrid;
                   // Only columns with child columns are bands, so the plain column of units is
                   // passed over.
                   for (Integer i = 0; i < g->Columns()->Count(); ++i)
                     if (g->Columns()->GetColumn(i)->GetChildColumnsCount() > 0)
                       bands.push_back(g->Columns()->GetColumn(i)->Title()->Caption());
                   TClientDataSet* d = v->CdsData();
                   groups = d->RecordCount();
                   for (d->First(); !d->Eof(); d->Next()) {
                     // Index -1 names the total field of the first summed value, and 0 upwards the
                     // field of each cross value.
                     crossTotal += d->FieldByName(v->GetRealFieldName(0, -1))->AsFloat();
                     for (Integer j = 0; j < Integer(v->GroupFilterValue().size()); ++j)
                       bandSum += d->FieldByName(v->GetRealFieldName(0, j))->AsFloat();
                   }
                 }),
                 TDriverStep::Click("打印(&P)"), TDriverStep::Click("关闭(&C)")});
  const TRect cell = demo.Grid->CellRect(demo.Grid->DataToRawColumn(1), demo.Grid->TitleOffset() + 1);
  const TPoint p = Centre(demo.Grid, cell);
  form->PerformInput(TDriverStep::RightClick(p.X, p.Y).Action);
  Application->ProcessMessages();
  // Zero shows that all three windows appeared, so the values collected in their steps are real.
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(RecordedMessageBoxes().empty());

  // The withheld cost is not offered.
  EXPECT_EQ(std::count(offered.begin(), offered.end(), String("成本")), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), String("数量")), 1);
  // Three stores and the total band at the end.
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands.back(), "合计");
  EXPECT_EQ(std::count(bands.begin(), bands.end(), String("50%")), 1);
  EXPECT_EQ(groups, 8);
  // Both ways of adding must give the quantity of the raw rows; a line lost or counted twice in
  // either one would show here.
  EXPECT_DOUBLE_EQ(crossTotal, qty);
  EXPECT_DOUBLE_EQ(bandSum, qty);
  ASSERT_EQ(demo.PrintLog->size(), 1u);
  EXPECT_EQ(demo.PrintLog->back(), "销售分析 汇总数据: 8 行");
  EXPECT_EQ(RecordedPrintJobs().size(), 1u);
  // The recorded jobs outlive this test, so they are cleared for the next one that counts them.
  ClearRecordedPrintJobs();
}

}  // namespace
