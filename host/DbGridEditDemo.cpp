// The data-bound grid's editing demo of kelohost render, "dbgrid-edit":
// a grid inside a panel, so that the grid is not at its form's corner; the
// Name cell of row 3 is in the editor with the column's pick list dropped
// down below the cell and its third item selected.
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbEditer.h"
#include "host/RenderForms.h"
#include "platform/ui/ExtCtrls.h"

namespace {

TvqMemDataset* MakeEditDemoData(TComponent* AOwner) {
  auto* ds = Create<TvqMemDataset>(AOwner);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->CreateDataset();
  const char* names[] = {"苹果", "香蕉", "橙子", "葡萄", "西瓜", "桃子", "梨", "樱桃"};
  for (Integer i = 0; i < 8; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString(names[i]);
    ds->Fields().Fields(2)->SetAsFloat(i * 1.5);
    ds->Post();
  }
  ds->First();
  return ds;
}

TCustomForm* MakeDbGridEditDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = CreateNewForm<TForm>(nullptr);
  form->SetCaption("数据表格编辑 dbgrid-edit");
  form->SetClientWidth(clientWidth > 0 ? clientWidth : 360);
  form->SetClientHeight(clientHeight > 0 ? clientHeight : 260);
  auto* panel = Create<TPanel>(form);
  panel->SetParent(form);
  panel->SetBounds(8, 8, form->ClientWidth() - 16, form->ClientHeight() - 16);
  auto* source = Create<TDataSource>(form);
  source->SetDataSet(MakeEditDemoData(form));
  auto* grid = Create<TgaCustomDBGrid>(form);
  grid->SetParent(panel);
  grid->SetBounds(12, 12, panel->Width() - 24, panel->Height() - 24);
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
