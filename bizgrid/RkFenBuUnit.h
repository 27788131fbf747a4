// RkFenBuUnit: the distribution window TRkfenbuform ("分布表") that the
// business grid's "转成分布表(&F)" opens for a column (DoFenbu): the
// distribution table (TFenbubiaoGrid) over the source grid's rows,
// a page chooser for its categories, a print button and the chart
// comparison of the focused row ("图形对比").
//
// The window opens only when there is something to show: a level dialog
// cancelled, no number column the user may see, or a distribution column
// whose key the source lacks (the engine's "未指定分布字段") frees it
// unshown. The print button is shown only where the table may be printed
// and a print handler was handed in.
#pragma once

#include "bizcontrols/rkLimit.h"
#include "bizgrid/rkgridsfenbubiao.h"
#include "platform/ui/Forms.h"

class TPanel;
class TRkSelectPage;
class TRKBitbtn;
class TDateSectionData;
class TIntSectionData;

class TRkfenbuform : public TForm {
 public:
  explicit TRkfenbuform(TComponent* AOwner);

  TPanel* Panel1 = nullptr;
  TRkSelectPage* RkSelectPage1 = nullptr;
  TRKBitbtn* btnPic = nullptr;
  TRKBitbtn* btnPrint = nullptr;
  TPanel* Panel2 = nullptr;
  TFenbubiaoGrid* FenbuGrid = nullptr;

  TRkBandGrid* FGrid = nullptr;
  TFieldsList FFieldsList = TFieldsList::flNull;
  TFenBuZhuMode FFenBuZhuMode = TFenBuZhuMode::dpFenBuBiao;
  TLimitData* FLimitData = nullptr;
  Integer FModuleNo = 0;
  Integer FSeriesCount = 0;
  TNotifyEvent FOnFormShow;
  TNotifyEvent FOnPrint;

  // Prepares the distribution grid from the source grid; True when at
  // least one number column was taken.
  bool ReadyData(const TGridFieldType& AField);
  void DoLoadFBSource(TObject* Sender, TvqCustomStdColumn* AColumn, Integer ARow, Variant& AValue);
  // The chart comparison of the focused row.
  void DoGoTuXing();
  // The number fields that have a visible category column on the page,
  // the series of the chart.
  std::vector<String> ChartSeriesNames();

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void RkSelectPage1ChangePage(TObject* Sender);
  void btnPrintClick(TObject* Sender);
  void btnPicClick(TObject* Sender);
  bool ColumnShown(const String& AName);
};

// The window for the column whose model entry is AField, ready to show;
// empty when there is nothing to show (the level dialog cancelled, no
// number column, the engine's refusal), the reason said.
TOwned<TRkfenbuform> PrepareFenbuForm(TRkBandGrid* AGrid, const TGridFieldType& AField, TFenBuZhuMode AMode,
                                      TDateSectionData* ADateSection, TIntSectionData* AVchSection,
                                      TLimitData* ALimitData, Integer AModuleNo, TNotifyEvent AOnFormShow,
                                      TNotifyEvent AOnPrint);
// Opens the window modally for the column whose model entry is AField.
void DoFenbu(TRkBandGrid* AGrid, const TGridFieldType& AField, TFenBuZhuMode AMode, TDateSectionData* ADateSection,
             TIntSectionData* AVchSection, TLimitData* ALimitData, Integer AModuleNo, TNotifyEvent AOnFormShow,
             TNotifyEvent AOnPrint);

void RkFenBuUnitInitialize();
