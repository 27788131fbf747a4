// RkChart: RkChartClass, the chart panel of the distribution window's
// "图形对比", and the chart window itself.
//
// RkChartClass holds a style bar (the style combo, the "3D" box and the
// print button) over a chart of one series per number column. Its owner
// fills it through OnLoadData (SeriesCount, Add, SeriesTitle, series value
// formats); every change of style frees the series, makes them again in
// the new style and loads them again. A pie shows one series only, and a
// chart other than bars or a pie needs at least two different values:
// both refuse with an error box and leave the chart as the box says.
//
// ShowDistributionChart is the window of the distribution window's button:
// it refuses without records or without a number column that shows, else
// opens "图形对比" modally over the distribution grid's focused row.
#pragma once

#include <array>
#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "platform/ui/Chart.h"
#include "platform/ui/Controls.h"

class TComboBox;
class TRKBitbtn;
class TRKCheckBox;
class TRkPanel;

class RkChartClass : public TWinControl {
 public:
  explicit RkChartClass(TComponent* AOwner);
  void AfterConstruction() override;

  // Point (AValue, ALabel) with the automatic colour on series AIndex.
  void Add(Integer AIndex, Extended AValue, const String& ALabel);
  // OnLoadData, when assigned.
  void LoadData();
  // Every series shows marks of its label and value.
  void SetShowStyle();

  Integer SeriesCount() const { return FSeriesCount; }
  // Bar series are added up to AValue or freed beyond it; the style combo
  // is filled again with index 0 selected.
  void SetSeriesCount(Integer AValue);
  String SeriesTitle(Integer AIndex) const;
  void SetSeriesTitle(Integer AIndex, const String& AValue);
  bool CanChartPrint() const { return FCanPrint; }
  void SetCanPrint(bool AValue);
  const String& GridTitle() const { return FGridTitle; }
  void SetGridTitle(const String& AValue);
  Integer SeriesType() const { return FSeriesType; }

  TChart* Chart() const { return FChart; }
  TComboBox* ComBox() const { return FComBox; }
  TRKCheckBox* Check() const { return FCheck; }
  TRKBitbtn* BtnPrint() const { return FBtnPrint; }
  TChartSeries* Series(Integer AIndex) const { return FLine.at(size_t(AIndex)); }

  TNotifyEvent OnLoadData;
  TNotifyEvent OnRKFormShow;

  // The six styles by combo index.
  static constexpr std::array<const char*, 6> StyleNames = {"柱状图", "线型图", "饼状图", "点状图", "快线图", "区域图"};

 protected:
  void Dispatch(TMessage& message) override;

 private:
  void DoOnChange(TObject* Sender);
  void DoCheckClick(TObject* Sender);
  void DoPrintClick(TObject* Sender);
  void SetPos();
  TChartSeries* NewSeries(Integer AStyle);
  void FillStyles();

  TChart* FChart = nullptr;
  TComboBox* FComBox = nullptr;
  TRKBitbtn* FBtnPrint = nullptr;
  TRKCheckBox* FCheck = nullptr;
  Integer FSeriesCount = 0;
  std::array<TRkPanel*, 2> FPanel{};
  Integer FSeriesType = 0;
  bool FCanPrint = true;
  std::vector<TChartSeries*> FLine;  // owned by this control
  String FGridTitle;
};

// One category of the distribution's current page: the engine's index of
// the category and the caption of its band.
struct TChartCategory {
  Integer Index = 0;
  String Caption;
};

// The distribution grid's chart ("图形对比"). ANumberNames: the engine's
// number field names; ACategories: the page's categories, the total left
// out. Refuses with "没有记录，不能显示图形对比。" when the grid's dataset is
// closed or it or the grid has no rows, and with
// "没有可以显示的数据，不能显示图形对比。" when no name has a column
// name + "a" + index that shows; both information boxes "提示". Otherwise
// the window is shown modally: one series per such name, one point per
// category, valued from the focused row (Null and hidden columns 0).
// AOnFormShow, when assigned, gets the form and then the chart.
void ShowDistributionChart(TRkBandGrid* AGrid, const std::vector<String>& ANumberNames,
                           const std::vector<TChartCategory>& ACategories, bool ACanPrint,
                           TNotifyEvent AOnFormShow);

void RkChartInitialize();
