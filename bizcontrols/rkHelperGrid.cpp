// The dataset viewer stands apart from the column tests: the platform's
// string grid and the grid controls both declare the scroll-bar style,
// and one translation unit may see only one of them.
#include <algorithm>

#include "bizcontrols/rkHelper.h"
#include "platform/db/DB.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Grids.h"

void ShowDataToGrid(TDataSet* ADataSet, TStringGrid* AGrid) {
  AGrid->SetScrollBars(TScrollStyle::ssBoth);
  Integer fieldCount = ADataSet->FieldDefs().Count();
  AGrid->SetColCount(fieldCount + 1);
  AGrid->SetRowCount(ADataSet->RecordCount() + 1);
  Integer shown = std::min(fieldCount, ADataSet->FieldCount());
  for (Integer i = 0; i < shown; ++i) AGrid->SetCells(i + 1, 0, ADataSet->Fields()[i]->FieldName());
  Integer row = 1;
  ADataSet->First();
  while (!ADataSet->Eof() && row < AGrid->RowCount()) {
    AGrid->SetCells(0, row, IntToStr(row));
    for (Integer i = 0; i < shown; ++i) {
      TField* f = ADataSet->Fields()[i];
      AGrid->SetCells(i + 1, row, f->IsNull() ? String() : f->AsString());
    }
    ++row;
    ADataSet->Next();
  }
}
