// The data-bound grid's locate and go-to dialogs: opening them, filling the
// locate dialog's column box, and the locate search's report back to the
// grid.
//
// Each dialog is made per use without owner and freed when its modal loop
// ends, also when building it fails half-way. A search that finds nothing
// is reported here ("找不到记录") and leaves the locate dialog open; a found
// row becomes the grid's focus and its column the selected one.
#include "grids/fuvqGridGoto.h"
#include "grids/fuvqGridLocate.h"
#include "grids/uvqDbGrids.h"
#include "foundation/ugdSystem.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Fills the column box with the grid's locate columns (the row-number
// column first) and preselects the column the dialog's search looked in
// last, else the grid's selected column, else the first entry.
void FillLocateColumns(TgaCustomDBGrid* AGrid, TfmGridLocate* AForm) {
  TgaColumnList list;
  AGrid->VisibleColumnsToList(&list, TgaConfigType::sctLocate);
  TStrings* items = AForm->cbbLocate->Items();
  items->Clear();
  list.SaveTitleToStrings(items);
  TgaDBGridSearch* search = AForm->GridSearch();
  Integer index = search && search->PreSearchColumn() ? list.Indexof(search->PreSearchColumn())
                                                      : list.Indexof(AGrid->SelectedColumn());
  if (index < 0) index = 0;
  AForm->cbbLocate->SetItemIndex(items->Count() > 0 ? index : -1);
}

}  // namespace

void TgaCustomDBGrid::ShowGotoForm() {
  TOwned<TfmGridGoto> form(Create<TfmGridGoto>(nullptr));
  form->SetGrid(this);
  form->ShowModal();
}

void TgaCustomDBGrid::ShowLocateForm() {
  TOwned<TfmGridLocate> form(CreateLocateForm(nullptr));
  form->ShowModal();
}

TfmGridLocate* TgaCustomDBGrid::CreateLocateForm(TStream* AStream) {
  TOwned<TfmGridLocate> form(Create<TfmGridLocate>(nullptr));
  form->SetDialogEvents(FDialogEvents);
  form->Init(this);
  if (AStream) {
    form->GridSearch()->ReadData(*AStream);
    form->GridSearch()->UpdatePreSearch();
  } else {
    form->GridSearch()->Assign(GetSearch());
  }
  FillLocateColumns(this, form.get());
  return form.release();
}

void TgaCustomDBGrid::DoLocateSearched(TgaDBGridSearch* ASearch, bool AFound) {
  if (!AFound) {
    MsgBox("找不到记录");
    return;
  }
  GetSearch()->Assign(ASearch);
  GetSearch()->UpdatePreSearch();
  if (TgaColumn* column = ASearch->SearchColumn(); column && column->Index() >= 0)
    SetSelectedColIndex(column->Index());
  if (FOptions.Contains(TgaDBGridOption::dgMultiSelect)) {
    ClearSelection();
    FSelectedRows->SetCurrentRowSelected(true);
  }
}
