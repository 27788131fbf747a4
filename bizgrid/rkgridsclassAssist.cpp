// Business-data (assist) columns of the business grid: columns whose value
// a host-defined query fills per row from the row's typeids. The grid keeps
// one handler for them, made by the handler's unit; without it such a
// column stays a plain column.
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkbasicfun.h"
#include "platform/ui/Forms.h"

constinit TCreateGridAssistHandler CreateGridAssistHandler = nullptr;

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
  FAssit->SetGridValues(GetAllTypeID(ARowIndex));
  FAssit->SetSysParamList(FSysParamList);
  SetCellValue(column, ARowIndex, FAssit->GetValue(ACaption));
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
