// The grid side of the print data: field lists from a grid's columns, the
// walk over its rows, the print text of a cell.
//
// A first cut: the entry points exist; building the field lists and
// filling the cells are still to come.
#include "grids/uvqGridPrintGrid.h"

String TgaPrintValueField::GetPrintText() { return GetDisplayText(); }
TgaDbDataField* TgaPrintValueField::DataField() {
  if (!FDataField) FDataField = dynamic_cast<TgaDbDataField*>(Item());
  return FDataField;
}
TgaColumn* TgaPrintValueField::Column() { return DataField() ? DataField()->Column() : nullptr; }
bool TgaPrintValueField::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaPrintValueField>(this, iid, obj) || TgaValueField::GetInterface(iid, obj);
}

void UpdateGridPrintFieldList(TgaGridPrintFieldList* AList) { AList->Clear(); }
void InitializePrintData(TgaPrintData*) {}
void GetPrintData(TgaCustomDBGrid* AGrid, TgaPrintOptions AOptions, TClientDataSet* ADataSet) {
  if (!AGrid) return;
  TgaPrintData data(AsPrintGrid(AGrid));
  data.SetPrintOptions(AOptions);
  InitializePrintData(&data);
  data.SaveToCds(ADataSet);
}
