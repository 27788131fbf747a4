// The chart stand-in: each style's picture on a recording canvas (bar
// heights, lines, points, areas, pie slices), automatic colours, marks of
// label and value in the series' format, 3D walls, series leaving the chart
// when freed, and printing recorded or failed by the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/ui/Chart.h"
#include "platform/ui/Printers.h"

namespace {

using TRec = TCanvasRecord;

// Each test puts series on one chart with Add, calls Draw, and then searches the recorded calls by
// kind and colour. Of, Boxes, Texts and HasText read the canvas of the latest Draw and need one to
// have run, since canvas starts out null.
class Chart : public testing::Test {
 public:
  // The plain pointers are dropped before the objects behind them die. Freeing the owner then
  // frees the series while the chart still exists, and each leaves it; the opposite order has a
  // test of its own below.
  void TearDown() override {
    series.clear();
    owner.reset();
    chart.reset();
    ClearRecordedPrintJobs();
  }
  // The series belongs to owner and is only shown by chart, so taking it off the chart does not
  // free it. Points keep the order given.
  template <class T>
  T* Add(std::vector<std::pair<Extended, String>> APoints) {
    T* s = Create<T>(owner.get());
    s->SetParentChart(chart.get());
    for (auto& [v, label] : APoints) s->Add(v, label);
    series.push_back(s);
    return s;
  }
  // Draws the chart on a fresh recording canvas.
  const std::vector<TRec>& Draw() {
    // A new canvas for each drawing keeps earlier calls out of the counts. It also ends the life
    // of the records returned by the previous Draw, so a reference to them must not be kept.
    canvas = MakeOwned<TCanvas>();
    chart->Draw(canvas.get(), TRect{0, 0, 600, 400});
    return canvas->Records();
  }
  // Matches the brush colour, so it finds filled shapes. Lines carry their colour in the pen and
  // have to be looked for separately.
  std::vector<TRec> Of(TRec::TKind AKind, TColor ABrush) {
    std::vector<TRec> out;
    for (const TRec& r : canvas->Records())
      if (r.Kind == AKind && r.BrushColor == ABrush) out.push_back(r);
    return out;
  }
  // Rectangles of the colour inside the plot (the legend's swatches lie
  // outside it).
  std::vector<TRec> Boxes(TColor ABrush) {
    std::vector<TRec> out;
    // The right side gets 20 pixels of slack beyond the plot; the left side gets none.
    const TRect& p = chart->PlotRect();
    for (const TRec& r : Of(TRec::ckRectangle, ABrush))
      if (r.R.Left >= p.Left && r.R.Right <= p.Right + 20) out.push_back(r);
    return out;
  }
  std::vector<String> Texts() {
    std::vector<String> out;
    for (const TRec& r : canvas->Records())
      if (r.Kind == TRec::ckText) out.push_back(r.Text);
    return out;
  }
  bool HasText(const String& AText) {
    const auto t = Texts();
    return std::find(t.begin(), t.end(), AText) != t.end();
  }

  TOwned<TChart> chart{Create<TChart>(nullptr)};
  TOwned<TComponent> owner{Create<TComponent>(nullptr)};
  // Not owned. A test that frees a series itself must clear this list, or the entry dangles.
  std::vector<TChartSeries*> series;
  TOwned<TCanvas> canvas;
};

TEST_F(Chart, BarsStandSideBySideWithHeightsInProportionAndOneColourPerSeries) {
  chart->SetView3D(false);
  Add<TBarSeries>({{100, "甲"}, {50, "乙"}, {0, "丙"}});
  Add<TBarSeries>({{25, "甲"}, {75, "乙"}, {100, "丙"}});
  Draw();
  const TColor first = series[0]->SeriesColor(), second = series[1]->SeriesColor();
  EXPECT_EQ(first, TChart::PaletteColor(0));
  EXPECT_EQ(second, TChart::PaletteColor(1));
  EXPECT_NE(first, second);
  const auto a = Boxes(first), b = Boxes(second);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  const TRect& plot = chart->PlotRect();
  // Every bar stands on the floor of the plot.
  for (const TRec& r : a) EXPECT_EQ(r.R.Bottom, plot.Bottom + 1);
  // A bar's rectangle is one pixel taller than its value calls for, so a value of 0 still has
  // height 1. Taking that pixel off makes heights comparable: 100 gives full, 50 half of it and 25
  // a quarter, each within one pixel of rounding.
  const Integer full = a[0].R.Height() - 1;
  EXPECT_GT(full, 100);
  EXPECT_NEAR(a[1].R.Height() - 1, full / 2, 1);
  EXPECT_NEAR(b[0].R.Height() - 1, full / 4, 1);
  EXPECT_EQ(b[2].R.Height() - 1, full);
  EXPECT_EQ(a[2].R.Height() - 1, 0);
  // The second series stands to the right of the first in each slot.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(a[i].R.Right, b[i].R.Left);
  EXPECT_TRUE(HasText("甲"));
  EXPECT_TRUE(HasText("丙"));
}

TEST_F(Chart, EachStyleDrawsItsOwnPlainLook) {
  struct TCase {
    const char* Name;
    TChartSeries* (*Make)(Chart&);
    // What the series' colour draws.
    std::function<bool(const std::vector<TRec>&, TColor)> Shows;
  };
  // Four points are joined by three segments, hence the count of 3. The width is captured by value
  // because the returned check is called long after this function has returned.
  auto lines = [](Integer width) {
    return [width](const std::vector<TRec>& rs, TColor c) {
      return std::count_if(rs.begin(), rs.end(), [&](const TRec& r) {
               return r.Kind == TRec::ckLine && r.PenColor == c && r.PenWidth == width;
             }) == 3;
    };
  };
  const TCase cases[] = {
      {"line", [](Chart& t) -> TChartSeries* { return t.Add<TLineSeries>({{1, "a"}, {3, "b"}, {2, "c"}, {4, "d"}}); },
       lines(2)},
      {"fast line",
       [](Chart& t) -> TChartSeries* { return t.Add<TFastLineSeries>({{1, "a"}, {3, "b"}, {2, "c"}, {4, "d"}}); },
       lines(1)},
      {"point", [](Chart& t) -> TChartSeries* { return t.Add<TPointSeries>({{1, "a"}, {3, "b"}, {2, "c"}, {4, "d"}}); },
       [](const std::vector<TRec>& rs, TColor c) {
         // One marker per point, each a square of 9 by 9 pixels.
         return std::count_if(rs.begin(), rs.end(), [&](const TRec& r) {
                  return r.Kind == TRec::ckRectangle && r.BrushColor == c && r.R.Width() == 9 && r.R.Height() == 9;
                }) == 4;
       }},
      {"area", [](Chart& t) -> TChartSeries* { return t.Add<TAreaSeries>({{1, "a"}, {3, "b"}, {2, "c"}, {4, "d"}}); },
       [](const std::vector<TRec>& rs, TColor c) {
         // Filled row by row down to the floor.
         return std::count_if(rs.begin(), rs.end(), [&](const TRec& r) {
                  // The area is made of strips one pixel high, so a filled shape shows as more
                  // than a hundred of them; bars or markers would not.
                  return r.Kind == TRec::ckFillRect && r.BrushColor == c && r.R.Height() == 1;
                }) > 100;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    chart->SetView3D(false);
    TChartSeries* s = c.Make(*this);
    Draw();
    EXPECT_TRUE(c.Shows(canvas->Records(), s->SeriesColor()));
    // No bar is drawn for any of them.
    EXPECT_TRUE(Boxes(s->SeriesColor()).size() == 0 || s->Kind() == TChartSeries::TKind::Point);
    // Freeing the series also takes it off the chart, so the next case starts with an empty one.
    // The list is cleared because its only entry now dangles.
    s->Free();
    series.clear();
    EXPECT_EQ(chart->SeriesCount(), 0);
  }
}

TEST_F(Chart, APieColoursEachSliceAndSizesItByItsShare) {
  chart->SetView3D(false);
  TChartSeries* pie = Add<TPieSeries>({{3, "北京"}, {1, "上海"}, {0, "50%"}});
  Draw();
  EXPECT_EQ(pie->ValueColor(0), TChart::PaletteColor(0));
  EXPECT_EQ(pie->ValueColor(1), TChart::PaletteColor(1));
  // Adds up the pixels of all strips filled in one colour. That works as a slice's size because
  // every slice has its own colour.
  auto area = [&](TColor c) {
    Integer n = 0;
    for (const TRec& r : Of(TRec::ckFillRect, c)) n += r.R.Width() * r.R.Height();
    return n;
  };
  const Integer a = area(pie->ValueColor(0)), b = area(pie->ValueColor(1));
  // Stops the test before the division below could divide by zero. The shares 3 and 1 give a ratio
  // of 3.0, with 0.15 allowed for the ragged edge of the circle.
  ASSERT_GT(b, 0);
  EXPECT_NEAR(double(a) / b, 3.0, 0.15);
  // The legend names the slices, the empty one included.
  EXPECT_TRUE(HasText("北京"));
  EXPECT_TRUE(HasText("50%"));
  // A colour given with the point wins over the palette.
  pie->Add(2, "广州", clNavy);
  // Three points were added before this one, so it has index 3.
  EXPECT_EQ(pie->ValueColor(3), clNavy);
}

TEST_F(Chart, MarksShowLabelAndValueInTheSeriesFormat) {
  TChartSeries* s = Add<TBarSeries>({{1.5, "甲"}, {1234.5, "乙"}});
  s->SetValueFormat("#,##0.00");
  Draw();
  // Marks are hidden until asked for, so the combined text must not appear yet, although the
  // format is already set.
  EXPECT_FALSE(HasText("甲 1.50"));
  s->Marks()->SetVisible(true);
  struct TCase {
    TSeriesMarksStyle Style;
    const char* First;
    const char* Second;
  };
  for (const TCase& c : {TCase{TSeriesMarksStyle::smsLabelValue, "甲 1.50", "乙 1,234.50"},
                         TCase{TSeriesMarksStyle::smsValue, "1.50", "1,234.50"},
                         TCase{TSeriesMarksStyle::smsLabel, "甲", "乙"}}) {
    // Each pass changes the style and draws on a fresh canvas, so the boxes counted are those of
    // this style alone: two points, two marks.
    s->Marks()->SetStyle(c.Style);
    Draw();
    EXPECT_TRUE(HasText(c.First)) << c.First;
    EXPECT_TRUE(HasText(c.Second)) << c.Second;
    // Each mark sits in a light box of its own.
    EXPECT_EQ(Of(TRec::ckRectangle, 0x80FFFF).size(), 2u);
  }
}

TEST_F(Chart, ThreeDimensionsAddWallsAndBlocks) {
  Add<TBarSeries>({{10, "a"}, {20, "b"}});
  const TColor c = series[0]->SeriesColor();
  // Reads the current canvas at each call, so it has to be called again after every Draw.
  auto silver = [&] { return Of(TRec::ckFillRect, clSilver).size(); };
  Draw();
  EXPECT_GT(silver(), 0u);
  // Kept as a number, since the records themselves go away with the next Draw. The flat chart must
  // need fewer calls than this one.
  const size_t blocks3d = canvas->Records().size();
  chart->SetView3DWalls(false);
  Draw();
  EXPECT_EQ(silver(), 0u);
  chart->SetView3D(false);
  Draw();
  EXPECT_EQ(silver(), 0u);
  EXPECT_LT(canvas->Records().size(), blocks3d);
  // The flat bar is just its face.
  EXPECT_EQ(Boxes(c).size(), 2u);
}

TEST_F(Chart, FreeingEitherSideTakesTheSeriesOffTheChart) {
  TChartSeries* a = Add<TBarSeries>({{1, "a"}});
  TChartSeries* b = Add<TLineSeries>({{2, "b"}});
  ASSERT_EQ(chart->SeriesCount(), 2);
  a->Free();
  ASSERT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->Series(0), b);
  // b is now the first series: it takes the first palette colour.
  EXPECT_EQ(b->SeriesColor(), TChart::PaletteColor(0));
  // Removing detaches the series without freeing them: b is still owned by owner and is put back
  // on the chart below.
  chart->RemoveAllSeries();
  EXPECT_EQ(chart->SeriesCount(), 0);
  EXPECT_EQ(b->ParentChart(), nullptr);
  b->SetParentChart(chart.get());
  // Here the chart dies before its series. It must clear their link to it, because TearDown frees
  // b afterwards and b would otherwise reach into a freed chart.
  chart.reset();
  EXPECT_EQ(b->ParentChart(), nullptr);
  series.clear();
}

TEST_F(Chart, PrintingIsOneRecordedJobAndAFailedJobRaisesThePrinterError) {
  TChartSeries* s = Add<TBarSeries>({{7, "甲"}, {9, "乙"}});
  s->Marks()->SetStyle(TSeriesMarksStyle::smsLabelValue);
  s->Marks()->SetVisible(true);
  chart->SetTitle("分布表");
  ClearRecordedPrintJobs();
  chart->Print();
  {
    // The prepared answer holds for this block: the job printed inside it fails with error 5, and
    // the one after the block succeeds again.
    TPrintJobAnswers fail({5});
    try {
      chart->Print();
      ADD_FAILURE() << "the failed job raised nothing";
    } catch (const EPrinter& e) {
      EXPECT_EQ(e.Message(), "Printer error 5");
    }
  }
  // A failed job must not leave the printer open, or the next Print could not begin its document.
  EXPECT_FALSE(Printer()->Printing());
  chart->Print();
  const auto jobs = RecordedPrintJobs();
  // The failed job is recorded too, with its error, between the two good ones.
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].Title, "分布表");
  EXPECT_EQ(jobs[0].Pages, 1u);
  EXPECT_NE(std::find(jobs[0].Lines.begin(), jobs[0].Lines.end(), "甲 7"), jobs[0].Lines.end());
  EXPECT_EQ((std::vector<int32_t>{jobs[0].Error, jobs[1].Error, jobs[2].Error}), (std::vector<int32_t>{0, 5, 0}));
}

TEST(Printers, AJobOpensOnceAndNothingReachesThePrinterWhenAborted) {
  ClearRecordedPrintJobs();
  TPrinter* p = Printer();
  EXPECT_THROW(p->EndDoc(), EPrinter);
  EXPECT_THROW(p->NewPage(), EPrinter);
  p->SetTitle("两页");
  p->BeginDoc();
  // The refused second BeginDoc leaves the open document as it was; the text and pages that follow
  // still go into it.
  EXPECT_THROW(p->BeginDoc(), EPrinter);
  p->Canvas()->TextOut(0, 0, "第一页");
  p->NewPage();
  p->Canvas()->TextOut(0, 0, "第二页");
  p->EndDoc();
  p->BeginDoc();
  p->Canvas()->TextOut(0, 0, "作废");
  // Abort closes the document without recording it, so only the two-page job is found below and
  // the text drawn just before is gone.
  p->Abort();
  EXPECT_TRUE(p->Aborted());
  const auto jobs = RecordedPrintJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Pages, 2u);
  EXPECT_EQ(jobs[0].Lines, (std::vector<String>{"第一页", "第二页"}));
  // This test does not use the chart fixture, so no TearDown clears the recorded jobs for it.
  ClearRecordedPrintJobs();
}

}  // namespace
