/*
 * Draws the number columns of a distribution grid's focused row as a chart whose style the user
 * can change. ShowDistributionChart checks that there is something to show, builds the window and
 * connects a TChartLoader to the chart panel's OnLoadData. The loader reads the grid afresh on
 * every load and appends points, one series per number name and one point per category. A style
 * change therefore frees the series, makes new empty ones and asks for the load again; the series
 * list FLine and the style index FSeriesType carry over between those steps.
 */
#include "bizgrid/RkChart.h"

#include "bizgrid/RkFenBuUnit.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkdatasetplus.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/StdCtrls.h"

RkChartClass::RkChartClass(TComponent* AOwner) : TWinControl(AOwner) {}

void RkChartClass::AfterConstruction() {
  TWinControl::AfterConstruction();
  SetBounds(Left(), Top(), 600, 400);
  // FPanel[0] is the bar that holds the controls, FPanel[1] the area of the chart; both must exist
  // before the controls below take them as parent.
  for (TRkPanel*& p : FPanel) {
    p = Create<TRkPanel>(this);
    p->SetParent(this);
    p->SetCaption(String());
    p->SetBevelOuter(TBevelCut::bvNone);
    p->SetBevelInner(TBevelCut::bvNone);
    p->SetParentColor(true);
  }
  FChart = Create<TChart>(this);
  FChart->SetParent(FPanel[1]);
  FChart->SetAlign(TAlign::alClient);
  FChart->SetParentColor(true);
  FChart->SetView3DWalls(true);
  FChart->SetMarginTop(10);

  FComBox = Create<TComboBox>(this);
  FComBox->SetParent(FPanel[0]);
  FComBox->SetStyle(TComboBoxStyle::csDropDownList);
  FComBox->SetBounds(20, 5, FComBox->Width(), FComBox->Height());
  FComBox->OnChange = TNotifyEvent(this, &RkChartClass::DoOnChange);
  FillStyles();

  FCheck = Create<TRKCheckBox>(this);
  FCheck->SetParent(FPanel[0]);
  FCheck->SetCaption("3D");
  FCheck->SetBounds(200, 5, 40, FCheck->Height());
  FCheck->SetChecked(true);
  FCheck->OnClick = TNotifyEvent(this, &RkChartClass::DoCheckClick);

  FBtnPrint = Create<TRKBitbtn>(this);
  FBtnPrint->SetParent(FPanel[0]);
  FBtnPrint->SetCaption("打印");
  FBtnPrint->SetBounds(250, 5, FBtnPrint->Width(), FBtnPrint->Height());
  FBtnPrint->OnClick = TNotifyEvent(this, &RkChartClass::DoPrintClick);

  SetPos();
  SetShowStyle();
}

void RkChartClass::FillStyles() {
  FComBox->Items()->Clear();
  for (const char* name : StyleNames) FComBox->Items()->Add(name);
  FComBox->SetItemIndex(0);
}

// Any index outside 1 to 5, 0 included, gives bars. The series is owned by this control and drawn
// by FChart.
TChartSeries* RkChartClass::NewSeries(Integer AStyle) {
  TChartSeries* s = nullptr;
  switch (AStyle) {
    case 1: s = Create<TLineSeries>(this); break;
    case 2: s = Create<TPieSeries>(this); break;
    case 3: s = Create<TPointSeries>(this); break;
    case 4: s = Create<TFastLineSeries>(this); break;
    case 5: s = Create<TAreaSeries>(this); break;
    default: s = Create<TBarSeries>(this); break;
  }
  s->SetParentChart(FChart);
  return s;
}

// Series already there keep their style and points; only the surplus is freed or the shortfall
// made as bars. Going from 3 to 1 frees the last two. A negative count is taken as 0.
void RkChartClass::SetSeriesCount(Integer AValue) {
  FSeriesCount = std::max<Integer>(0, AValue);
  while (Integer(FLine.size()) < FSeriesCount) FLine.push_back(NewSeries(0));
  while (Integer(FLine.size()) > FSeriesCount) {
    FLine.back()->Free();
    FLine.pop_back();
  }
  // Refilling puts the combo on index 0 though FSeriesType is unchanged, which is why DoOnChange
  // sets the index again after loading.
  FillStyles();
}

void RkChartClass::Add(Integer AIndex, Extended AValue, const String& ALabel) {
  FLine.at(size_t(AIndex))->Add(AValue, ALabel, clTeeColor);
}

String RkChartClass::SeriesTitle(Integer AIndex) const { return FLine.at(size_t(AIndex))->Title(); }

void RkChartClass::SetSeriesTitle(Integer AIndex, const String& AValue) { FLine.at(size_t(AIndex))->SetTitle(AValue); }

void RkChartClass::LoadData() {
  if (OnLoadData) OnLoadData(this);
}

// Works on the series present now; ones made later need another call, which the loader makes after
// each load.
void RkChartClass::SetShowStyle() {
  for (TChartSeries* s : FLine) {
    s->Marks()->SetStyle(TSeriesMarksStyle::smsLabelValue);
    s->Marks()->SetVisible(true);
  }
}

void RkChartClass::SetCanPrint(bool AValue) {
  FCanPrint = AValue;
  FBtnPrint->SetVisible(AValue);
}

void RkChartClass::SetGridTitle(const String& AValue) {
  FGridTitle = AValue;
  // The printed chart is named after the grid it compares.
  FChart->SetTitle(AValue);
}

void RkChartClass::DoOnChange(TObject*) {
  if (FComBox->ItemIndex() == FSeriesType) return;
  FSeriesType = FComBox->ItemIndex();
  // A refused pie falls back to bars and still goes through the rebuild below.
  if (FSeriesType == 2 && FSeriesCount > 1) {
    SelfMessage("饼图不能显示二维数据！", "错误", sError);
    FSeriesType = 0;
  }
  for (TChartSeries*& s : FLine) {
    s->Free();
    s = NewSeries(FSeriesType);
  }
  LoadData();
  // The points of all series are compared with the very first one: {5, 5} and {5, 5} is refused,
  // {5, 5} and {5, 6} is drawn. Bars and pies are not tested.
  if (FSeriesType != 0 && FSeriesType != 2) {
    // Without points there is no first value: nothing to draw either.
    bool single = true;
    const bool any = !FLine.empty() && FLine.front()->Count() > 0;
    const Extended first = any ? FLine.front()->YValue(0) : 0;
    for (const TChartSeries* s : FLine)
      for (Integer i = 0; i < s->Count() && single; ++i) single = s->YValue(i) == first;
    if (single) {
      // Only the chart lets go of the series: FLine keeps its entries, and the next style change
      // replaces them.
      FChart->RemoveAllSeries();
      SelfMessage("无数据或单个值不能显示除柱状图和饼图之外的图形", "错误", sError);
    }
  }
  FComBox->SetItemIndex(FSeriesType);
}

void RkChartClass::DoCheckClick(TObject*) { FChart->SetView3D(FCheck->Checked()); }

void RkChartClass::DoPrintClick(TObject*) {
  try {
    FChart->Print();
  } catch (const Exception&) {
    SelfMessage("打印失败。", "提示", sWarning);
  }
}

// A size message may come before the panels are made, so that case is passed over. At height 400
// the bar takes 0 to 39 and the chart 359 pixels from 41; below 41 the chart's height is 0.
void RkChartClass::SetPos() {
  if (!FPanel[0]) return;
  FPanel[0]->SetBounds(0, 0, Width(), 40);
  FPanel[1]->SetBounds(0, 41, Width(), std::max<Integer>(0, Height() - 41));
}

void RkChartClass::Dispatch(TMessage& message) {
  // The base class goes first so that SetPos reads the new size.
  TWinControl::Dispatch(message);
  if (message.Msg == WM_SIZE) SetPos();
}

// ---- the chart window ---------------------------------------------------------------------

namespace {

// The chart window's reader of the distribution grid.
class TChartLoader : public TComponent {
 public:
  using TComponent::TComponent;
  TRkBandGrid* Grid = nullptr;
  std::vector<String> Names;  // the number fields that show
  std::vector<TChartCategory> Categories;

  static bool Shows(TgaColumn* AColumn) { return AColumn && AColumn->Visible() && !AColumn->IsHideContent(); }
  // For name "qty" and category index 3 this looks up "qtya3".
  TgaColumn* ColumnOf(const String& AName, const TChartCategory& ACategory) const {
    return Grid->FindColumnByFieldName(AName + "a" + IntToStr(ACategory.Index));
  }
  bool NameShows(const String& AName) const {
    for (const TChartCategory& c : Categories)
      if (Shows(ColumnOf(AName, c))) return true;
    return false;
  }

  void Load(TObject* Sender) {
    auto* chart = static_cast<RkChartClass*>(Sender);
    chart->SetSeriesCount(Integer(Names.size()));
    TDataSet* ds = Grid->GetDataset();
    Integer s = 0;
    for (const String& name : Names) {
      bool titled = false;
      for (const TChartCategory& c : Categories) {
        TgaColumn* column = ColumnOf(name, c);
        // A hidden column, a missing field or Null still adds a point of 0, so that all series
        // have one point for each category and stay aligned.
        Extended value = 0;
        if (Shows(column)) {
          TField* f = ds ? ds->FindField(column->FieldName()) : nullptr;
          if (f && !f->IsNull()) value = f->AsFloat();
          // Title and value format come from the first column that shows; ShowDistributionChart
          // kept only names that have one.
          if (!titled) {
            chart->SetSeriesTitle(s, column->Title()->Caption());
            if (auto* std = dynamic_cast<TvqCustomStdColumn*>(column))
              if (!std->DisplayFormat().empty()) chart->Series(s)->SetValueFormat(std->DisplayFormat());
            titled = true;
          }
        }
        chart->Add(s, value, c.Caption);
      }
      ++s;
    }
    chart->SetShowStyle();
  }
};

}  // namespace

void ShowDistributionChart(TRkBandGrid* AGrid, const std::vector<String>& ANumberNames,
                           const std::vector<TChartCategory>& ACategories, bool ACanPrint,
                           TNotifyEvent AOnFormShow) {
  TDataSet* ds = AGrid ? AGrid->GetDataset() : nullptr;
  if (!ds || !ds->Active() || ds->IsEmpty() || AGrid->GetDataRowCount() == 0) {
    AssertCust(false, "没有记录，不能显示图形对比。");
    return;
  }
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  // The form owns the loader, so it lives as long as the chart that calls it through OnLoadData.
  auto* loader = Create<TChartLoader>(form.get());
  loader->Grid = AGrid;
  loader->Categories = ACategories;
  for (const String& name : ANumberNames)
    if (loader->NameShows(name)) loader->Names.push_back(name);
  if (loader->Names.empty()) {
    AssertCust(false, "没有可以显示的数据，不能显示图形对比。");
    return;
  }
  form->SetCaption("图形对比");
  form->SetPosition(TPosition::poScreenCenter);
  form->SetBounds(form->Left(), form->Top(), 600, 450);
  auto* panel = Create<TRkPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetCaption(String());
  panel->SetAlign(TAlign::alClient);
  auto* chart = Create<RkChartClass>(form.get());
  chart->SetName("RkChart");
  chart->SetParent(panel);
  chart->SetAlign(TAlign::alClient);
  chart->SetCanPrint(ACanPrint);
  chart->SetGridTitle(AGrid->Title());
  chart->OnLoadData = TNotifyEvent(loader, &TChartLoader::Load);
  chart->LoadData();
  if (AOnFormShow) {
    AOnFormShow(form.get());
    AOnFormShow(chart);
  }
  form->ShowModal();
}

void RkChartInitialize() {
  RegisterMetaClass<RkChartClass, TWinControl>("RkChartClass");
}
