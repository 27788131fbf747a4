// The data-bound grid's demo forms of kelohost render. "dbgrid-colors":
// on the left a grid with the default options, its focused cell in the
// highlight colour, and a drawing handler that paints amounts over 6 red
// (cyan where the focused cell inverts it); on the right a grid with row
// and multi-selection, rows 3 to 5 selected and the focused row
// highlighted, and its focus-row highlight with a highlighted cell below.
#include "grids/uvqDbGrids.h"
#include "host/DemoData.h"
#include "host/RenderForms.h"
#include "platform/ui/StdCtrls.h"

namespace {

using O = TgaDBGridOption;

// Paints large amounts red.
class TDemoHandler : public TComponent {
 public:
  using TComponent::TComponent;
  void Draw(TObject*, TgaDrawColumnCellArgs* AArgs) {
    TgaColumn* column = AArgs->Column();
    if (column->GetFieldName() != "Amount") return;
    const Variant v = AArgs->Grid()->GetCellValue(column, AArgs->DataRow());
    if (!v.IsNull() && v.AsDouble() > 6) AArgs->Canvas()->Brush()->SetColor(clRed);
  }
};

TgaCustomDBGrid* MakeGrid(TForm* AForm, TDataSource* ASource, const TRect& ABounds) {
  auto* grid = PlaceDemoControl<TgaCustomDBGrid>(AForm, AForm, ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
  grid->SetDataSource(ASource);
  return grid;
}

TCustomForm* MakeDbGridColorsDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("数据表格颜色 dbgrid-colors", clientWidth, clientHeight, 560, 240);
  auto* handler = Create<TDemoHandler>(form);
  auto* source1 = Create<TDataSource>(form);
  source1->SetDataSet(MakeFruitData(form, 10));
  auto* source2 = Create<TDataSource>(form);
  source2->SetDataSet(MakeFruitData(form, 10));
  TgaCustomDBGrid* left = MakeGrid(form, source1, TRect{4, 4, 276, 236});
  left->OnDrawColumnCell = TgaDrawColumnCellEvent(handler, &TDemoHandler::Draw);
  TgaCustomDBGrid* right = MakeGrid(form, source2, TRect{284, 4, 556, 236});
  right->SetOptions(right->Options() + TgaDBGridOptions{O::dgRowSelect, O::dgMultiSelect});
  form->Show();
  Application->ProcessMessages();
  // The focused cell: Amount of row 6 (9.0), under the handler's red.
  left->SetSelectedRowIndex(6);
  left->SetSelectedColIndex(2);
  left->SetFocus();
  right->SetSelectedRowIndex(1);
  for (Integer row = 3; row <= 5; ++row) right->DataController()->ChangeRowSelection(row, true);
  Application->ProcessMessages();
  return form;
}

}  // namespace

void RegisterDbGridPaintDemos() {
  RegisterRenderForm("dbgrid-colors", &MakeDbGridColorsDemo);
}
