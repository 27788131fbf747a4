// TChart and its series: a chart panel that draws its series with the
// canvas, one plain look per style.
//
// A series belongs to its owner and shows on the chart it is given
// (SetParentChart, or TChart::AddSeries); freeing either side takes the
// series off the chart. Points are added with a value, a label and a
// colour; the automatic colour (clTeeColor) is the series' own colour from
// the chart's palette, except on a pie, whose slices take the palette in
// turn.
//
// The picture: the chart's colour as background, a legend at the right
// (series titles; the slices' labels for a pie), a plot below the top
// margin (a percentage of the height). Bars, lines, points, fast lines and
// areas share one value axis (from 0, or from the lowest value when it is
// negative, to a round top) and one category axis (the points' labels of
// the first series, one slot per point); bars of several series stand side
// by side in a slot. A pie uses its first series only. In 3D the plot gets
// a depth: back and left walls and a floor when walls are on, bars and
// areas drawn as blocks, the pie as a thick disc. Marks, when visible, are
// light yellow boxes above each point (beside each slice) with the label
// and/or the value in the series' value format.
//
// Print draws the chart on one page of the printer (Printers.h) under its
// Title ("TChart" when empty); a printer failure raises its EPrinter.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"

class TChart;

// The automatic colour of a point.
constexpr TColor clTeeColor = 0x20000000;

enum class TSeriesMarksStyle : uint8_t { smsValue, smsLabel, smsLabelValue };

class TSeriesMarks : public TPersistent {
 public:
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  TSeriesMarksStyle Style() const { return FStyle; }
  void SetStyle(TSeriesMarksStyle v);
  TNotifyEvent OnChange;

 private:
  void Changed();
  bool FVisible = false;
  TSeriesMarksStyle FStyle = TSeriesMarksStyle::smsLabel;
};

class TChartSeries : public TComponent {
 public:
  enum class TKind : uint8_t { Bar, Line, Pie, Point, FastLine, Area };

  explicit TChartSeries(TComponent* owner);
  ~TChartSeries() override;
  void BeforeDestruction() override;

  virtual TKind Kind() const = 0;

  TChart* ParentChart() const { return FParentChart; }
  void SetParentChart(TChart* v);
  // Answers the point's index.
  Integer Add(Extended AValue, const String& ALabel = String(), TColor AColor = clTeeColor);
  void Clear();
  Integer Count() const { return Integer(FPoints.size()); }
  Extended YValue(Integer i) const { return FPoints.at(size_t(i)).Value; }
  const String& XLabel(Integer i) const { return FPoints.at(size_t(i)).Label; }
  // The colour the point is drawn in (its own, or the automatic one).
  TColor ValueColor(Integer i) const;

  const String& Title() const { return FTitle; }
  void SetTitle(const String& v);
  // FormatFloat's format of the values in marks and on the value axis.
  const String& ValueFormat() const { return FValueFormat; }
  void SetValueFormat(const String& v);
  TSeriesMarks* Marks() const { return FMarks.get(); }
  // The series' own colour; clTeeColor takes the chart's palette entry of
  // the series' position.
  TColor SeriesColor() const;
  void SetSeriesColor(TColor v);
  // The text of the point's mark.
  String MarkText(Integer i) const;

 private:
  friend class TChart;
  struct TPoint3 {
    Extended Value;
    String Label;
    TColor Color;
  };
  void MarksChanged(TObject*);
  void Repaint();
  TChart* FParentChart = nullptr;
  std::vector<TPoint3> FPoints;
  String FTitle;
  String FValueFormat = "#,##0.###";
  TOwned<TSeriesMarks> FMarks;
  TColor FColor = clTeeColor;
};

class TBarSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::Bar; }
};
class TLineSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::Line; }
};
class TPieSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::Pie; }
};
class TPointSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::Point; }
};
class TFastLineSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::FastLine; }
};
class TAreaSeries : public TChartSeries {
 public:
  using TChartSeries::TChartSeries;
  TKind Kind() const override { return TKind::Area; }
};

class TChart : public TCustomControl {
 public:
  explicit TChart(TComponent* owner);
  ~TChart() override;
  void BeforeDestruction() override;

  Integer SeriesCount() const { return Integer(FSeries.size()); }
  TChartSeries* Series(Integer i) const { return FSeries.at(size_t(i)); }
  void AddSeries(TChartSeries* ASeries) { ASeries->SetParentChart(this); }
  void RemoveSeries(TChartSeries* ASeries);
  // Takes every series off the chart (they stay with their owners).
  void RemoveAllSeries();

  bool View3D() const { return FView3D; }
  void SetView3D(bool v);
  bool View3DWalls() const { return FView3DWalls; }
  void SetView3DWalls(bool v);
  // The blank band above the plot, in percent of the height.
  Integer MarginTop() const { return FMarginTop; }
  void SetMarginTop(Integer v);
  // The title of its print job (the picture shows none).
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  // The palette entry of the index (it repeats).
  static TColor PaletteColor(Integer AIndex);

  // The picture on any canvas, in r.
  void Draw(TCanvas* ACanvas, const TRect& r) const;
  void Print() const;

  // ---- where things were drawn (the last Draw, in its coordinates) ----
  // The plot's front rectangle.
  const TRect& PlotRect() const { return FPlot; }

 protected:
  void Paint() override;

 private:
  friend class TChartSeries;
  void SeriesChanged() { Invalidate(); }
  std::vector<TChartSeries*> FSeries;
  bool FView3D = true;
  bool FView3DWalls = true;
  Integer FMarginTop = 4;
  String FTitle;
  mutable TRect FPlot;
};

void ChartInitialize();
