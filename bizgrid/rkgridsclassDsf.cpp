// The business grid's "编辑自定义项": the custom field editor for one of the
// grid's user-defined columns, with the grid's services and handlers.
#include "bizgrid/rkDSFDesign.h"
#include "bizgrid/rkgridsclass.h"

void TRkBandGrid::DoDSFDesign(TvqCustomStdColumn* AColumn) {
  if (!AColumn) return;
  TOwned<TrkDSFDesignfm> editor(
      Create<TrkDSFDesignfm>(this, AColumn, FColumnConfig, FBrac, FSelfBasicTypeAccess));
  editor->SetOnRKFormShow(OnRKFormShow);
  editor->SetDSFTypeChangedEvent(DSFTypeChangedEvent);
  editor->SetWithOutBasicType(FWithOutBasicType);
  editor->ShowDialog();
  // The editor may have removed the column, through the type-change handler.
  if (FColumnConfig->GetIndexByColumn(AColumn) >= 0) AColumn->RefreshDisplayText();
  doAfterPassiveExprSet();
  InitDsfColumn();
}
