// uvqGridPrintGrid: the grid side of the print data (uvqGridPrint): the
// field list of one grid built from its columns, the walk over the grid's
// rows that fills the cells, and the print text of one cell. The data side
// (merging field lists, storing cells, writing the client dataset) lives
// in griddata/uvqGridPrint, which may not depend on the grids.
#pragma once

#include "griddata/uvqGridPrint.h"
#include "grids/uvqDbGrids.h"

// The grid and column as the print export sees them; they add nothing.
class TgaPrintGrid : public TgaCustomDBGrid {
 public:
  using TgaCustomDBGrid::TgaCustomDBGrid;
};

class TgaPrintColumn : public TgaColumn {
 public:
  using TgaColumn::TgaColumn;
};

// A value field that also gives the text a cell prints.
class TgaPrintValueField : public TgaValueField, public IgaPrintValueField {
 public:
  TgaPrintValueField(const ComPtr<IgaValueReader>& AReader, TObject* AItem) : TgaValueField(AReader, AItem) {}
  String GetPrintText() override;
  // The print text at the reader's position when the caller knows whether
  // that row is a record row (a whole row of cells asks once).
  String GetPrintText(bool ANormalRow);
  // The item as the grid's data field, and its column.
  TgaDbDataField* DataField();
  TgaColumn* Column();

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TgaDbDataField* FDataField = nullptr;
  TgaColumn* FColumn = nullptr;
};

// The data side keeps a grid as an opaque TgaPrintGrid handle; these turn
// a grid into that handle and back (a grid is never a TgaPrintGrid object).
inline TgaPrintGrid* AsPrintGrid(TgaCustomDBGrid* AGrid) { return reinterpret_cast<TgaPrintGrid*>(AGrid); }
inline TgaCustomDBGrid* AsDbGrid(TgaPrintGrid* AGrid) { return reinterpret_cast<TgaCustomDBGrid*>(AGrid); }

// Builds AList's entries from its grid's columns (the list's Update).
void UpdateGridPrintFieldList(TgaGridPrintFieldList* AList);
// Rebuilds every grid list, merges the fields and fills the cells (the
// print data's InitializeData).
void InitializePrintData(TgaPrintData* AData);
// Fills ADataSet with AGrid's printable content; nothing without a grid.
void GetPrintData(TgaCustomDBGrid* AGrid, TgaPrintOptions AOptions, TClientDataSet* ADataSet);
