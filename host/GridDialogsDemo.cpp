// The "locate" and "goto" demo forms of kelohost render: the data-bound
// grid's locate dialog (its buttons stacked beside the range group, the
// column box on the column the grid searched last) and its go-to-row
// dialog with a row number entered. Each dialog owns a hidden form holding
// the grid it works on, so freeing the dialog frees everything. The
// dialogs keep their own size: a requested size is not applied.
#include "griddata/uvqMemDataset.h"
#include "grids/fuvqGridGoto.h"
#include "grids/fuvqGridLocate.h"
#include "grids/uvqDbGrids.h"
#include "host/RenderForms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// A hidden form with a grid over a few sale lines, its column box on the
// goods column searched last.
TgaCustomDBGrid* MakeHiddenGrid() {
  TForm* holder = CreateNewForm<TForm>(nullptr);
  holder->SetBounds(0, 0, 400, 300);
  auto* data = Create<TvqMemDataset>(holder);
  data->FieldDefs().Add("PName", TFieldType::ftString, 40);
  data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  data->CreateDataset();
  const char* names[] = {"阿莫西林胶囊", "板蓝根颗粒", "维生素C片"};
  for (Integer i = 0; i < 3; ++i) {
    data->Append();
    data->Fields().Fields(0)->SetAsString(names[i]);
    data->Fields().Fields(1)->SetAsFloat(i + 1);
    data->Post();
  }
  data->First();
  auto* source = Create<TDataSource>(holder);
  source->SetDataSet(data);
  auto* grid = Create<TgaCustomDBGrid>(holder);
  grid->SetParent(holder);
  grid->SetAlign(TAlign::alClient);
  grid->Columns()->Add("商品", "PName", 120, true);
  grid->Columns()->Add("数量", "Qty", 60, true);
  grid->SetDataSource(source);
  TgaDBGridSearch* search = grid->GetSearch();
  search->SetSearchColumn(grid->Columns()->GetColumn(0));
  search->SetSearchText("板蓝根");
  search->UpdatePreSearch();
  return grid;
}

// The dialog takes over the hidden form, so freeing it frees the grid too.
template <class TDialog>
TDialog* Adopt(TDialog* dialog, TgaCustomDBGrid* grid) {
  dialog->InsertComponent(grid->Owner());
  return dialog;
}

TCustomForm* MakeLocateDemo(Integer, Integer) {
  TgaCustomDBGrid* grid = MakeHiddenGrid();
  TfmGridLocate* dialog;
  try {
    dialog = grid->CreateLocateForm(nullptr);
  } catch (...) {
    grid->Owner()->Free();
    throw;
  }
  return Adopt(dialog, grid);
}

TCustomForm* MakeGotoDemo(Integer, Integer) {
  TgaCustomDBGrid* grid = MakeHiddenGrid();
  TfmGridGoto* dialog;
  try {
    dialog = Create<TfmGridGoto>(nullptr);
  } catch (...) {
    grid->Owner()->Free();
    throw;
  }
  dialog->SetGrid(grid);
  dialog->edtRowNo->SetText("2");
  return Adopt(dialog, grid);
}

}  // namespace

void RegisterGridDialogsDemo() {
  RegisterRenderForm("locate", &MakeLocateDemo);
  RegisterRenderForm("goto", &MakeGotoDemo);
}
