// The "filterdlg" demo form of kelohost render: the grid's filter dialog
// "生成过滤条件" over a grid of sale lines whose filter holds nested groups
// and every kind of row element: row buttons, field, operator and
// combination links, value labels (a LIKE pattern shown as typed, a number,
// a blank test without a value, a loaded between range), a group's text,
// a group whose combination cannot be changed (no link) and one that is
// not expanded (no children, no tree lines).
#include "griddata/uvqMemDataset.h"
#include "grids/fuFilterControlDlg.h"
#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterStream.h"
#include "grids/uvqGridFilter.h"
#include "host/RenderForms.h"

namespace {

using K = TvqFilterOperatorKind;
using B = TvqFilterBoolOperatorKind;
using O = TvqFilterItemOption;

TvqMemDataset* MakeLines(TComponent* AOwner) {
  auto* ds = Create<TvqMemDataset>(AOwner);
  ds->FieldDefs().Add("PName", TFieldType::ftString, 40);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("BillDate", TFieldType::ftDate, 0);
  ds->CreateDataset();
  static const char* const names[] = {"阿莫西林胶囊", "板蓝根颗粒", "维生素C片"};
  for (Integer i = 0; i < 30; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsString(names[i % 3]);
    ds->Fields().Fields(1)->SetAsFloat(1 + i % 7);
    ds->Fields().Fields(2)->SetAsFloat(2.5 + i % 11);
    ds->Fields().Fields(3)->SetAsFloat(46000 + i);
    ds->Post();
  }
  ds->First();
  return ds;
}

// The demo filter, written into the grid's own filter.
void FillFilter(TgaCustomDBGrid* AGrid) {
  auto criteria = MakeOwned<TvqGridFilterCriteria>();
  criteria->SetDataController(AGrid->DataController());
  auto field = [&](Integer i) { return AGrid->Columns()->GetColumn(i)->DataField(); };
  TvqFilterCriteriaItemList* root = criteria->Root();
  criteria->AddItem(root, field(0), K::foLike, Variant("%阿莫%"), "%阿莫%");
  criteria->AddItem(root, field(2), K::foGreater, Variant(10.0), "10");
  TvqFilterCriteriaItemList* any = root->AddItemList(B::fboOr);
  any->SetName("数量或日期");
  criteria->AddItem(any, field(1), K::foEqual, Variant::Null(), "");
  criteria->AddItem(any, field(3), K::foBetween, VarArrayOf({Variant(46005.0), Variant(46010.0)}),
                    "2025-12-10;2025-12-15");
  TvqFilterCriteriaItemList* fixed = any->AddItemList(B::fboNotAnd);
  fixed->SetOptions(TvqFilterItemOptions{O::fioCanExpand, O::fioCanAppend, O::fioCanDelete});
  criteria->AddItem(fixed, field(0), K::foNotEqual, Variant("板蓝根颗粒"), "板蓝根颗粒");
  criteria->AddItem(fixed, field(1), K::foLessEqual, Variant(3.0), "3");
  TvqFilterCriteriaItemList* folded = root->AddItemList(B::fboNotOr);
  folded->SetOptions(TvqFilterItemOptions{O::fioCanAppend, O::fioCanDelete, O::fioCanModify});
  criteria->AddItem(folded, field(2), K::foLess, Variant(3.0), "3");
  TMemoryStream data;
  criteria->WriteData(data);
  data.SetPosition(0);
  ComPtr<IgaFilterList> filter = AGrid->GetFilter();
  filter->LoadFromStream(data);
  filter->SetActive(false);
}

TCustomForm* MakeFilterDlgDemo(Integer, Integer) {
  // The grid lives on a hidden form that the dialog owns, so it goes with
  // the dialog (after the builder, which is a child of the dialog).
  TForm* holder = CreateNewForm<TForm>(nullptr);
  TvqMemDataset* data = MakeLines(holder);
  auto* source = Create<TDataSource>(holder);
  source->SetDataSet(data);
  auto* grid = Create<TgaCustomDBGrid>(holder);
  grid->SetParent(holder);
  auto* cols = grid->Columns();
  cols->Add("商品", "PName", 110, true);
  cols->Add("数量", "Qty", 60, true);
  cols->Add("单价", "Price", 60, true);
  cols->Add("日期", "BillDate", 80, true);
  grid->SetDataSource(source);
  Application->ProcessMessages();
  FillFilter(grid);
  TfmFilterControlDlg* dialog = nullptr;
  try {
    dialog = grid->CreateFilterForm(nullptr);
  } catch (...) {
    holder->Free();
    throw;
  }
  if (holder->Owner()) holder->Owner()->RemoveComponent(holder);
  dialog->InsertComponent(holder);
  dialog->SetFilterStream(ComPtr<IgaFilterStream>(Create<TvqDbGridFilterStream>(grid)).Get());
  // A dialog border: the dialog keeps its own size, and another one asked
  // for is refused against it.
  return dialog;
}

}  // namespace

void RegisterFilterDlgDemo() { RegisterRenderForm("filterdlg", &MakeFilterDlgDemo); }
