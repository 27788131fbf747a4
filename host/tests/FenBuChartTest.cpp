// The distribution window's chart ("图形对比") through input on the sales
// analysis of module 9101: the series of the focused row (the withheld
// column left out), the two refusals, the pie over two series falling back
// to bars, a line over one category refused until bars come back, 3D, and
// printing recorded and failing.
#include <gtest/gtest.h>

#include <functional>

#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkChart.h"
#include "bizgrid/RkFenBuUnit.h"
#include "host/BizGridGroupDemo.h"
#include "host/DemoData.h"
#include "platform/sys/Messages.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Printers.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

class FenBuChart : public testing::Test {
 protected:
  // Boxes an earlier test left recorded are not this test's.
  void SetUp() override { ClearRecordedMessageBoxes(); }
  void TearDown() override {
    form.reset();
    ClearRecordedMessageBoxes();
    ClearRecordedPrintJobs();
  }
  void Open(Integer ARows = 600) {
    demo = MakeDemoSalesForm(0, 0, ARows);
    form.reset(demo.Form);
    form->SetBounds(0, 0, 1000, 600);
    form->Show();
    Application->ProcessMessages();
  }
  // The style combo to the style at AIndex by the keyboard: a press drops
  // the list, Down and Up move, Enter chooses.
  static void ChooseStyle(TCustomForm* AForm, RkChartClass* AChart, Integer AIndex) {
    ClickControl(AForm, AChart->ComBox());
    const Integer from = AChart->ComBox()->ItemIndex();
    for (Integer i = from; i < AIndex; ++i) PressKey(AForm, VK_DOWN);
    for (Integer i = from; i > AIndex; --i) PressKey(AForm, VK_UP);
    PressKey(AForm, VK_RETURN);
  }
  static void PressKey(TCustomForm* AForm, uint32_t AKey) {
    KeloInputAction a{};
    a.Kind = kaKeyPress;
    a.Key = AKey;
    AForm->PerformInput(a);
    Application->ProcessMessages();
  }
  static RkChartClass* ChartOf(TCustomForm* AForm) { return static_cast<RkChartClass*>(AForm->FindComponent("RkChart")); }
  // The product distribution at 第1层, then AInWindow on the window, then
  // the window closes.
  void Distribute(const std::function<void(TModalDriver&, TRkfenbuform*)>& AInWindow) {
    TModalDriver driver;
    driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
    driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
    driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&](TCustomForm* f) {
                                     AInWindow(driver, static_cast<TRkfenbuform*>(f));
                                   }),
                                   TDriverStep::Close()});
    RightClickTopCell(form.get(), demo.Grid, demo.Grid->StdColumn(TFieldsList::flPFullName));
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // The chart button, with the chart window's steps.
  static void OpenChart(TModalDriver& ADriver, TRkfenbuform* AWindow, std::vector<TDriverStep> ASteps) {
    ASteps.push_back(TDriverStep::Close());
    ADriver.Expect("TForm", std::move(ASteps));
    ClickControl(AWindow, AWindow->btnPic);
  }
  static std::vector<String> Boxes() {
    std::vector<String> out;
    for (const auto& b : RecordedMessageBoxes()) out.push_back(b.Caption + ":" + b.Text);
    return out;
  }

  TDemoSalesForm demo;
  TOwned<TForm> form;
};

TEST_F(FenBuChart, TheChartComparesTheFocusedRowsClassesPerShownNumberColumn) {
  Open();
  struct TSeen {
    String Caption;
    std::vector<String> Titles;
    std::vector<std::vector<String>> Labels;
    std::vector<Extended> Sums;
    std::vector<Extended> Totals;
    bool Marks = false;
    Integer Style = -1;
    bool PrintShown = false;
  } seen;
  Distribute([&](TModalDriver& d, TRkfenbuform* w) {
    // The table's own total band ("合计") of the focused row.
    TDataSet* ds = w->FenbuGrid->GetDataset();
    TgaDBGridColumns* columns = w->FenbuGrid->Columns();
    for (const char* name : {"Qty", "Total", "Cnt"}) {
      Extended total = -1;
      for (Integer i = 0; i < columns->Count(); ++i) {
        TgaColumn* c = columns->GetColumn(i);
        const Integer parent = c->GetParentColumnIndex();
        if (parent < 0 || columns->GetColumn(parent)->Title()->Caption() != "合计") continue;
        if (c->GetFieldName().rfind(String(name) + "a", 0) == 0) total = ds->FieldByName(c->GetFieldName())->AsFloat();
      }
      seen.Totals.push_back(total);
    }
    OpenChart(d, w, {TDriverStep::Inspect([&](TCustomForm* f) {
                  seen.Caption = f->Caption();
                  RkChartClass* c = ChartOf(f);
                  ASSERT_NE(c, nullptr);
                  seen.Style = c->ComBox()->ItemIndex();
                  seen.PrintShown = c->BtnPrint()->Visible();
                  for (Integer s = 0; s < c->SeriesCount(); ++s) {
                    TChartSeries* series = c->Series(s);
                    seen.Titles.push_back(c->SeriesTitle(s));
                    seen.Labels.emplace_back();
                    Extended sum = 0;
                    for (Integer i = 0; i < series->Count(); ++i) {
                      seen.Labels.back().push_back(series->XLabel(i));
                      sum += series->YValue(i);
                    }
                    seen.Sums.push_back(sum);
                    seen.Marks = series->Marks()->Visible() &&
                                 series->Marks()->Style() == TSeriesMarksStyle::smsLabelValue;
                  }
                })});
  });
  EXPECT_EQ(seen.Caption, "图形对比");
  // 成本 is withheld from the user: no series of it.
  EXPECT_EQ(seen.Titles, (std::vector<String>{"数量", "金额", "件数"}));
  ASSERT_EQ(seen.Labels.size(), 3u);
  for (const auto& labels : seen.Labels)
    EXPECT_EQ(labels, (std::vector<String>{"抗生素类", "解热镇痛类", "维生素矿物质", "中成药"}));
  EXPECT_EQ(seen.Sums, seen.Totals);
  EXPECT_GT(seen.Sums[0], 0);
  EXPECT_TRUE(seen.Marks);
  EXPECT_EQ(seen.Style, 0);
  EXPECT_TRUE(seen.PrintShown);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FenBuChart, RefusedWithoutRecordsAndWithoutAShownNumberColumn) {
  // A table whose rows are gone (an empty grid has no command to open it).
  Open();
  Distribute([&](TModalDriver&, TRkfenbuform* w) {
    TDataSet* ds = w->FenbuGrid->GetDataset();
    while (!ds->IsEmpty()) ds->Delete();
    Application->ProcessMessages();
    ClickControl(w, w->btnPic);
  });
  EXPECT_EQ(Boxes(), (std::vector<String>{"提示:没有记录，不能显示图形对比。"}));
  form.reset();
  ClearRecordedMessageBoxes();

  Open();
  Distribute([&](TModalDriver&, TRkfenbuform* w) {
    for (Integer i = 0; i < w->FenbuGrid->Columns()->Count(); ++i) {
      TgaColumn* c = w->FenbuGrid->Columns()->GetColumn(i);
      if (c->GetChildColumnsCount() == 0 && c->GetFieldName().find('a') != String::npos &&
          c->GetFieldName().rfind("Qty", 0) + c->GetFieldName().rfind("Total", 0) + c->GetFieldName().rfind("Cnt", 0) !=
              3 * String::npos)
        c->SetVisible(false);
    }
    ClickControl(w, w->btnPic);
  });
  EXPECT_EQ(Boxes(), (std::vector<String>{"提示:没有可以显示的数据，不能显示图形对比。"}));
}

TEST_F(FenBuChart, StylesPieFallsBackLineOverOneCategoryIsRefusedBarComesBack) {
  struct TStep {
    Integer Chosen;
    Integer Style;      // what the combo shows afterwards
    Integer OnChart;    // series left on the chart
    const char* Box;    // the box the choice shows ("" none)
    TChartSeries::TKind Kind;
  };
  // Several number columns: a pie is refused; other styles draw.
  Open();
  std::vector<String> log;
  auto run = [&](const std::vector<TStep>& steps) {
    Distribute([&](TModalDriver& d, TRkfenbuform* w) {
      OpenChart(d, w, {TDriverStep::Inspect([&](TCustomForm* f) {
                  RkChartClass* c = ChartOf(f);
                  for (const TStep& s : steps) {
                    ClearRecordedMessageBoxes();
                    ChooseStyle(f, c, s.Chosen);
                    const auto boxes = Boxes();
                    log.push_back(IntToStr(s.Chosen) + ": combo " + IntToStr(c->ComBox()->ItemIndex()) + ", chart " +
                                  IntToStr(c->Chart()->SeriesCount()) + ", box " +
                                  (boxes.empty() ? String() : boxes.front()));
                    EXPECT_EQ(c->ComBox()->ItemIndex(), s.Style);
                    EXPECT_EQ(c->Chart()->SeriesCount(), s.OnChart);
                    EXPECT_EQ(boxes.empty() ? String() : boxes.front(), String(s.Box));
                    for (Integer i = 0; i < c->Chart()->SeriesCount(); ++i) {
                      EXPECT_EQ(c->Chart()->Series(i)->Kind(), s.Kind);
                      EXPECT_GT(c->Chart()->Series(i)->Count(), 0);
                    }
                  }
                })});
    });
  };
  run({{2, 0, 3, "错误:饼图不能显示二维数据！", TChartSeries::TKind::Bar},
       {1, 1, 3, "", TChartSeries::TKind::Line},
       {5, 5, 3, "", TChartSeries::TKind::Area},
       {0, 0, 3, "", TChartSeries::TKind::Bar}});
  form.reset();

  // One line of one class, its three numbers equal: a single value.
  Open(1);
  demo.Rows->Edit();
  demo.Rows->FieldByName("Total")->SetAsFloat(1);
  demo.Rows->FieldByName("Cnt")->SetAsInteger(1);
  demo.Rows->FieldByName("Qty")->SetAsFloat(1);
  demo.Rows->Post();
  demo.Grid->SetDataSet(nullptr);
  demo.Grid->SetDataSet(demo.Rows);
  run({{1, 1, 0, "错误:无数据或单个值不能显示除柱状图和饼图之外的图形", TChartSeries::TKind::Line},
       {4, 4, 0, "错误:无数据或单个值不能显示除柱状图和饼图之外的图形", TChartSeries::TKind::FastLine},
       {0, 0, 3, "", TChartSeries::TKind::Bar}});
  EXPECT_EQ(log.size(), 7u);
}

TEST_F(FenBuChart, ThreeDFollowsTheBoxAndPrintingIsRecordedOrReportedFailed) {
  Open();
  bool view3D = false, flat = true;
  Distribute([&](TModalDriver& d, TRkfenbuform* w) {
    OpenChart(d, w, {TDriverStep::Inspect([&](TCustomForm* f) {
                RkChartClass* c = ChartOf(f);
                view3D = c->Chart()->View3D();
                ClickControl(f, c->Check());
                flat = !c->Chart()->View3D();
                ClickControl(f, c->BtnPrint());
                TPrintJobAnswers fail({4});
                ClickControl(f, c->BtnPrint());
              })});
  });
  EXPECT_TRUE(view3D);
  EXPECT_TRUE(flat);
  const auto jobs = RecordedPrintJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Error, 0);
  EXPECT_NE(jobs[1].Error, 0);
  EXPECT_NE(std::find(jobs[0].Lines.begin(), jobs[0].Lines.end(), "抗生素类"), jobs[0].Lines.end());
  EXPECT_EQ(Boxes(), (std::vector<String>{"提示:打印失败。"}));
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Flags & 0xF0u, 0x30u);  // the warning icon
}

// The picture: the focused row sells 1 of a product of 抗生素类 for 5 (one
// box): its amount bar stands five times as high as its quantity bar, and
// the other classes have no bar above the floor.
TEST_F(FenBuChart, BarHeightsOnTheScreenFollowTheValues) {
  SetRasterPainting(true);
  Open();
  std::vector<std::vector<Integer>> heights;  // per category, per series
  Distribute([&](TModalDriver& d, TRkfenbuform* w) {
    OpenChart(d, w, {TDriverStep::Inspect([&](TCustomForm* f) {
                RkChartClass* c = ChartOf(f);
                c->Chart()->SetView3D(false);
                // The marks above the low bars would cover the high one.
                for (Integer s = 0; s < c->SeriesCount(); ++s) c->Series(s)->Marks()->SetVisible(false);
                const TRasterImage shot = CaptureForm(f, true);
                const TPoint o = c->Chart()->ClientOriginInForm();
                const TRect plot = c->Chart()->PlotRect();
                const Integer n = c->SeriesCount();
                const double slot = double(plot.Width()) / c->Series(0)->Count();
                for (Integer k = 0; k < c->Series(0)->Count(); ++k) {
                  heights.emplace_back();
                  for (Integer s = 0; s < n; ++s) {
                    // The middle of the bar's face, counted up from the floor.
                    const Integer x = o.X + plot.Left + Integer(slot * k + slot * 0.15 + slot * 0.7 / n * (s + 0.5));
                    const TColor colour = c->Series(s)->SeriesColor();
                    Integer h = 0;
                    for (Integer y = o.Y + plot.Bottom; y > o.Y + plot.Top; --y) h += shot.Pixel(x, y) == colour;
                    heights.back().push_back(h);
                  }
                }
              })});
  });
  SetRasterPainting(false);
  ASSERT_EQ(heights.size(), 4u);
  ASSERT_EQ(heights[0].size(), 3u);
  const Integer qty = heights[0][0], amount = heights[0][1], count = heights[0][2];
  EXPECT_GT(qty, 10);
  EXPECT_NEAR(amount, 5 * (qty + 1) - 1, 3);  // the black frame takes a pixel of each
  EXPECT_EQ(count, qty);
  for (size_t k = 1; k < heights.size(); ++k)
    EXPECT_EQ(heights[k], (std::vector<Integer>{0, 0, 0})) << k;
}

}  // namespace
