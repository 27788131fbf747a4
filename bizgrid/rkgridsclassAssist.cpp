// Business-data (assist) columns of the business grid: columns whose value
// a host-defined query fills per row from the row's typeids. The grid keeps
// one handler for them, made by the handler's unit; without it such a
// column stays a plain column.
#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGridAssistDataHandler.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkbasicfun.h"
#include "platform/ui/Forms.h"

constinit TCreateGridAssistHandler CreateGridAssistHandler = nullptr;

namespace {

// The grid's view of the business controls' handler; whether a kind may
// be shown is the host's definitions' answer.
class TBandGridAssistHandler : public TGridAssistHandler {
 public:
  TBandGridAssistHandler(TCustomForm* AForm, TStrings* ASysParams, TrkAssitDataHelper* AHelper,
                         TBasicRecordAll_C* ARecordAll)
      : FHelper(AHelper), FHandler(Create<TrkGridAssistHandler>(AForm, ARecordAll, AHelper, ASysParams)) {}
  Integer GetIDByCaption(const String& AFieldName) override { return FHandler->GetIDByCaption(AFieldName); }
  bool CanShow(Integer AID) override { return !FHelper || FHelper->CanShow(AID); }
  void SetGridValues(const String& AAllTypeId) override { FHandler->SetGridValues(AAllTypeId); }
  void SetSysParamList(TStrings* AParams) override { FHandler->SetSysParamList(AParams); }
  Variant GetValue(const String& ACaption) override { return FHandler->GetValue(ACaption); }
  std::vector<String> ColumnsOfControl(TWinControl* AControl) override {
    auto* edit = dynamic_cast<TGLabelBtnEdit*>(AControl);
    if (!edit) return {};
    return FHandler->ColumnsOfKind(edit->BasicType());
  }
  void AddOneColumn(const String& ACaption, const String& AConfig) override {
    FHandler->AddOneColumn(ACaption, AConfig);
  }
  void RemoveOneColumn(const String& ACaption) override { FHandler->RemoveColumn(ACaption); }
  bool RowKindsOf(const String& ACaption, TBasicTypes& AKinds) override {
    TrkAssistColumnHandler* column = FHandler->Column(ACaption);
    if (!column) return false;
    AKinds = column->RowKinds();
    return true;
  }

 private:
  TrkAssitDataHelper* FHelper;
  TOwned<TrkGridAssistHandler> FHandler;
};

TGridAssistHandler* MakeBandGridAssistHandler(TRkBandGrid*, TCustomForm* AParentForm, TStrings* ASysParams,
                                              TrkAssitDataHelper* AHelper, TBasicRecordAll_C* ARecordAll) {
  return new TBandGridAssistHandler(AParentForm, ASysParams, AHelper, ARecordAll);
}

// The row's typeids as GetAllTypeID joins them, read only for the kinds
// asked: a column's value reads one or two of the fifteen, and reading a
// typeid costs a cell read per kind.
String RowTypeIDsOf(TRkBandGrid* AGrid, Integer ARowIndex, const TBasicTypes& AKinds) {
  String result;
  result.reserve(64);
  for (Integer k = 0; k < BasicTypeCount; ++k) {
    const TBasicType kind = TBasicType(k);
    String id;
    if (AKinds.Contains(kind) && kind != TBasicType::btNo && kind != TBasicType::btNType && kind != TBasicType::btAll)
      id = AGrid->GetTypeId(kind, ARowIndex);
    if (k > 0) result += ',';
    result += id.empty() ? String(" ") : id;
  }
  return result;
}

}  // namespace

void rkgridsclassAssistInitialize() { CreateGridAssistHandler = &MakeBandGridAssistHandler; }

void TRkBandGrid::initAsist() {
  if (FAssit || !CreateGridAssistHandler) return;
  FAssit.reset(CreateGridAssistHandler(this, rkbasicfun::GetParentForm(this), FSysParamList, FAssistHelper, FBrac));
}

void TRkBandGrid::SetAssistCol(TvqCustomStdColumn* AColumn) {
  if (!AColumn) return;
  initAsist();
  if (!FAssit) return;
  AColumn->SetButtonStyle(TgaColumnButtonStyle::gcbsEllipsis);
  AColumn->SetReadOnly(true);
  AColumn->OnEditButtonClick = TNotifyEvent(this, &TRkBandGrid::AssistColumnClick);
  TgaColumnOptions o = AColumn->ColumnOptions();
  o.Include(TgaColumnOption::gcoAlwaysShowEditBtn);
  const Integer id = FAssit->GetIDByCaption(AColumn->GetFieldName());
  bool show = FAssit->CanShow(id);
  String text;
  if (!show) text = "***";
  else if (OnGetBusinessLimit) OnGetBusinessLimit(this, id, show, text);
  if (show) {
    o.Exclude(TgaColumnOption::gcoHideContent);
    AColumn->SetHideContentStr(String());
  } else {
    o.Include(TgaColumnOption::gcoHideContent);
    AColumn->SetHideContentStr(text);
  }
  AColumn->SetColumnOptions(o);
  Invalidate();
}

void TRkBandGrid::AssistColumnClick(TObject* Sender) {
  auto* column = dynamic_cast<TvqCustomStdColumn*>(Sender);
  if (!column) column = GetSelectedColumn();
  if (!column || GetTypeId(FBasicType, GetRowIndex()).empty()) return;
  RefreshAssistColumn(GetRowIndex(), column->Title()->Caption());
}

void TRkBandGrid::RefreshAssistColumn(Integer ARowIndex, const String& ACaption) {
  if (!FAssit) return;
  TvqCustomStdColumn* column = GetSelectedColumn();
  if (!column || !IsValidDataRowIndex(ARowIndex)) return;
  TBasicTypes kinds;
  FAssit->SetGridValues(FAssit->RowKindsOf(ACaption, kinds) ? RowTypeIDsOf(this, ARowIndex, kinds)
                                                             : GetAllTypeID(ARowIndex));
  FAssit->SetSysParamList(FSysParamList);
  // An unassigned value was not computed (the handler said why): the
  // cell keeps what it had.
  const Variant value = FAssit->GetValue(ACaption);
  if (!value.IsEmpty()) SetCellValue(column, ARowIndex, value);
}

// A master-data edit of the form changed its record: the columns that
// depend on its kind no longer hold.
void TRkBandGrid::MatchChanged(TMessage& message) {
  if (message.WParam < 0 || !FAssit) return;
  TWinControl* control = FindControl(HWND(message.WParam));
  if (!control || control == this) return;
  const std::vector<String> captions = FAssit->ColumnsOfControl(control);
  for (const String& caption : captions) {
    const Integer i = FColumnConfig->GetItemIndexByCaption(caption);
    TvqCustomStdColumn* column = i >= 0 ? FColumnConfig->Item(i)->StdColumn : nullptr;
    if (!column || !column->GetVisible()) continue;
    for (Integer r = 0; r < GetDataRowCount(); ++r)
      if (IsDataRow(r)) SetCellValue(column, r, Variant::Null());
  }
}
