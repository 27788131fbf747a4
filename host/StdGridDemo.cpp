// The "stdgrid" demo form of kelohost render: a standard grid in bill mode
// with a minimum of 8 rows, a few filled from code by row index, the rest
// the empty rows bill mode keeps, and cell canvases kept in the grid's
// storage: a yellow price cell in bold red, a light blue quantity cell in a
// larger font, and a name cell on light green.
#include "grids/uvqStdGrids.h"
#include "host/RenderForms.h"

namespace {

// Hands the cell a canvas, as a business grid does: the storage owns it
// from then on.
void SetCellCanvas(TvqCustomStdGrid* AGrid, TgaColumn* AColumn, Integer ARow, const TvqCanvas& ACanvas) {
  auto* canvas = new TvqCanvas(ACanvas);
  try {
    AGrid->DataController()->DataStorage()->SetTag(AGrid->RowIndexToBackIndex(ARow),
                                                   AColumn->DataField()->ValueDef(), canvas);
  } catch (...) {
    delete canvas;
    throw;
  }
}

TCustomForm* MakeStdGridDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("标准表格 TvqCustomStdGrid", clientWidth, clientHeight, 480, 260);
  auto* grid = Create<TvqCustomStdGrid>(form);
  grid->SetName("Grid");
  grid->SetParent(form);
  grid->SetAlign(TAlign::alClient);
  grid->Columns()->Clear();
  auto* code = grid->Columns()->Add("编码", "Code", TFieldType::ftString, 80, true);
  auto* name = grid->Columns()->Add("名称", "Name", TFieldType::ftString, 140, true);
  auto* qty = grid->Columns()->Add("数量", "Qty", TFieldType::ftInteger, 70, true);
  auto* price = grid->Columns()->Add("单价", "Price", TFieldType::ftFloat, 90, true);
  grid->SetIsVchGrid(true);
  grid->SetMinRowCount(8);
  const char* names[] = {"螺栓", "垫圈", "螺母"};
  for (Integer r = 0; r < 3; ++r) {
    grid->SetCellValue(code, r, "A00" + std::to_string(r + 1));
    grid->SetCellValue(name, r, names[r]);
    grid->SetCellValue(qty, r, (r + 1) * 10);
    grid->SetCellValue(price, r, 1.25 * (r + 1));
  }
  TvqCanvas warn;
  warn.Color = clYellow;
  warn.Font.Color = clRed;
  warn.Font.Style = TFontStyles{TFontStyle::fsBold};
  SetCellCanvas(grid, price, 2, warn);
  TvqCanvas big;
  big.Color = TColor(0xFFE8C8);  // light blue
  big.Font.Size = 11;
  SetCellCanvas(grid, qty, 0, big);
  TvqCanvas noted;
  noted.Color = TColor(0xC8F0C8);  // light green
  SetCellCanvas(grid, name, 1, noted);
  grid->SetRowIndex(1);
  return form;
}

}  // namespace

void RegisterStdGridDemo() { RegisterRenderForm("stdgrid", &MakeStdGridDemo); }
