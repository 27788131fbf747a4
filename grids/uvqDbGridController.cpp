// uvqDbGridController: the filter builder of a data-bound grid.
#include "grids/uvqDbGridController.h"

#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterControl.h"

TWinControl* TvqDbGridController::CreateFilterControl(ComPtr<IStream> AStream, TWinControl* AParent,
                                                      TComponent* AOwner) {
  // Given an owner the builder lives with its parent; else with the grid.
  TOwned<TvqFilterControl> control(Create<TvqFilterControl>(AOwner ? nullptr : static_cast<TComponent*>(FGrid)));
  control->SetDataController(FGrid->DataController());
  TgaColumnList columns;
  FGrid->VisibleColumnsToList(&columns, TgaConfigType::sctFilter);
  TgaColumn* selected = FGrid->SelectedColumn();
  if (selected && (!selected->GetVisible() || columns.Indexof(selected) < 0)) selected = nullptr;
  if (!selected && columns.Count() > 0) selected = columns[0];
  control->SetDefaultColumn(selected);
  columns.SaveTitleToStrings(control->FilterItemNames());
  // A stream that cannot be read leaves no builder behind.
  if (AStream) control->LoadFromStream(AStream.Get());
  control->SetParent(AParent);
  return control.release();
}

ComPtr<IvqDbGridController> CreateDbGridController(TgaCustomDBGrid* AGrid) {
  return ComPtr<IvqDbGridController>(Create<TvqDbGridController>(AGrid));
}
