// The data-bound grid's editing demo of kelohost render, "dbgrid-edit":
// a grid inside a panel, so that the grid is not at its form's corner; the
// Name cell of row 3 is in the editor with the column's pick list dropped
// down below the cell and its third item selected.
#include "grids/uvqDbEditer.h"
#include "host/DemoData.h"
#include "host/RenderForms.h"
#include "platform/ui/ExtCtrls.h"

namespace {

TCustomForm* MakeDbGridEditDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("数据表格编辑 dbgrid-edit", clientWidth, clientHeight, 360, 260);
  auto* panel = PlaceDemoControl<TPanel>(form, form, 8, 8, form->ClientWidth() - 16, form->ClientHeight() - 16);
  auto* source = Create<TDataSource>(form);
  source->SetDataSet(MakeFruitData(form, 8));
  auto* grid = PlaceDemoControl<TgaCustomDBGrid>(form, panel, 12, 12, panel->Width() - 24, panel->Height() - 24);
  grid->SetDataSource(source);
  form->Show();
  Application->ProcessMessages();
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetButtonStyle(TgaColumnButtonStyle::gcbsLookupList);
  for (const char* item : {"苹果", "香蕉", "橙子", "葡萄", "西瓜"}) name->PickList()->Add(item);
  grid->SetSelectedRowIndex(2);
  grid->SetSelectedColIndex(1);
  grid->SetFocus();
  // The column changes above lay the grid out again first, which would
  // hide an editor shown before.
  Application->ProcessMessages();
  grid->ShowEditor();
  Application->ProcessMessages();
  TgaDBGridInplaceEdit* editor = grid->GetInplaceEditor();
  if (editor && editor->Visible()) {
    editor->DropDown();
    if (editor->ListVisible()) editor->PickList()->SetItemIndex(2);
    Application->ProcessMessages();
  }
  return form;
}

}  // namespace

void RegisterDbGridEditDemo() { RegisterRenderForm("dbgrid-edit", &MakeDbGridEditDemo); }
