// The business grid's "编辑自定义项": the custom field editor for one of the
// grid's user-defined columns, with the grid's services and handlers.
#include "bizcontrols/rkAssitDataColEditor.h"
#include "bizcontrols/rkGInputDialog.h"
#include "bizgrid/rkDSFDesign.h"
#include "bizgrid/rkgridsclass.h"

namespace {

// The grid checks the caption string as it will be stored itself, after
// the editor: the editor leaves that check to it.
bool AssisColSetterOfGrid(TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                          TNotifyEvent AOnShow, TCustomForm* AForm, TBasicTypes ABasicTypes) {
  return AssisColSetter(AData, ACapAndNames, AHelper, AOnShow, AForm, ABasicTypes, -1);
}

}  // namespace

void rkgridsclassDsfInitialize() {
  rkCustomizeColumnSetProc = &rkCustomizeColumnSet;
  AssisColSetterProc = &AssisColSetterOfGrid;
}

void rkgridsclassDsfFinalize() {
  rkCustomizeColumnSetProc = nullptr;
  AssisColSetterProc = nullptr;
}

void TRkBandGrid::DoDSFDesign(TvqCustomStdColumn* AColumn) {
  if (!AColumn) return;
  TOwned<TrkDSFDesignfm> editor(
      Create<TrkDSFDesignfm>(this, AColumn, FColumnConfig, FBrac, FSelfBasicTypeAccess));
  editor->SetOnRKFormShow(OnRKFormShow());
  editor->SetDSFTypeChangedEvent(DSFTypeChangedEvent);
  editor->SetWithOutBasicType(FWithOutBasicType);
  editor->SetOnModifyFormula(TModifyFormulaEvent(this, &TRkBandGrid::DsfFormulaColumn));
  editor->SetOnGetAllList(TGetAllListEvent(this, &TRkBandGrid::GetAllList));
  editor->ShowDialog();
  // The editor may have removed the column, through the type-change handler.
  if (FColumnConfig->GetIndexByColumn(AColumn) >= 0) AColumn->RefreshDisplayText();
  doAfterPassiveExprSet();
  InitDsfColumn();
}
