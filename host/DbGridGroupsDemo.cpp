// The "dbgrid-groups" demo form of kelohost render: sale lines grouped by
// category and, inside each category, by maker, every group expanded. The
// two grouped columns merge each group's cells into one; each maker and each
// category closes with a footer row, "小计" in its own column and the sums
// of quantity and amount beside it; the footer band below sums everything.
// The grid is scrolled by a few rows, so the first category's cell is cut by
// the top edge and shows its text in the part still in view.
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "host/RenderForms.h"

namespace {

using O = TgaDBGridOption;

struct TDemoLine {
  const char* Category;
  const char* Maker;
  const char* Name;
  double Qty;
  double Amount;
};

constexpr TDemoLine kLines[] = {
    {"西药", "华北制药", "阿莫西林胶囊", 2, 25.6},  {"西药", "华北制药", "头孢氨苄片", 1, 18.5},
    {"西药", "华北制药", "维生素C片", 3, 7.5},      {"西药", "修正药业", "布洛芬缓释胶囊", 1, 22},
    {"西药", "修正药业", "复方甘草片", 2, 9.8},     {"中成药", "同仁堂", "六味地黄丸", 1, 32},
    {"中成药", "同仁堂", "牛黄解毒片", 2, 11.6},   {"中成药", "同仁堂", "安宫牛黄丸", 1, 280},
    {"中成药", "白云山", "板蓝根颗粒", 4, 46},     {"中成药", "白云山", "小柴胡颗粒", 2, 31},
    {"器械", "鱼跃医疗", "电子体温计", 1, 39},     {"器械", "鱼跃医疗", "血压计", 1, 199},
    {"器械", "稳健医疗", "医用口罩", 5, 12.5},     {"器械", "稳健医疗", "医用棉签", 3, 6.9},
};

TvqMemDataset* MakeLines(TComponent* AOwner) {
  auto* ds = Create<TvqMemDataset>(AOwner);
  ds->FieldDefs().Add("Category", TFieldType::ftString, 12);
  ds->FieldDefs().Add("Maker", TFieldType::ftString, 20);
  ds->FieldDefs().Add("PName", TFieldType::ftString, 30);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->CreateDataset();
  for (const TDemoLine& line : kLines) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsString(line.Category);
    ds->Fields().Fields(1)->SetAsString(line.Maker);
    ds->Fields().Fields(2)->SetAsString(line.Name);
    ds->Fields().Fields(3)->SetAsFloat(line.Qty);
    ds->Fields().Fields(4)->SetAsFloat(line.Amount);
    ds->Post();
  }
  ds->First();
  return ds;
}

TCustomForm* MakeDbGridGroupsDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("数据表格分组 dbgrid-groups", clientWidth, clientHeight, 520, 420);
  auto* source = Create<TDataSource>(form);
  source->SetDataSet(MakeLines(form));
  auto* grid = PlaceDemoControl<TgaCustomDBGrid>(form, form, 4, 4, form->ClientWidth() - 8, form->ClientHeight() - 8);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgMergeGroup, O::dgFooter});
  grid->SetDataSource(source);
  form->Show();
  Application->ProcessMessages();

  static const char* const captions[] = {"类别", "厂家", "品名", "数量", "金额"};
  static const Integer widths[] = {64, 80, 112, 56, 72};
  for (Integer i = 0; i < grid->Columns()->Count() && i < 5; ++i) {
    grid->Columns()->GetColumn(i)->Title()->SetCaption(captions[i]);
    grid->Columns()->GetColumn(i)->SetWidth(widths[i]);
  }
  TgaColumn* category = grid->Columns()->GetColumn(0);
  TgaColumn* maker = grid->Columns()->GetColumn(1);
  category->SetShowGroupFooter(true);
  maker->SetShowGroupFooter(true);
  for (Integer i : {3, 4}) {
    TgaColumn* c = grid->Columns()->GetColumn(i);
    c->SetTotalKind(TvqSummaryKind::skSum);
    c->SetTotalColumn(true);
  }
  grid->SetFooter(true);
  TgaDbGridDataController* controller = grid->DataController();
  controller->SetOptions(controller->Options() +
                         TvqDataControllerOptions{TvqDataControllerOption::dcoGroupsAlwaysExpanded});
  controller->ChangeGrouping(category->DataField(), 0);
  controller->ChangeGrouping(maker->DataField(), 1);
  Application->ProcessMessages();
  // A few rows scrolled out: the first category's cell is cut by the top
  // edge. The focus sits on the category's subtotal of the amount.
  grid->SetSelectedRowIndex(grid->DataRowCount() - 1);
  Application->ProcessMessages();
  grid->DbGridView()->SetFirstRowIndex(3);
  grid->SetSelectedRowIndex(6);
  grid->SetSelectedColIndex(4);
  grid->SetFocus();
  Application->ProcessMessages();
  return form;
}

}  // namespace

void RegisterDbGridGroupsDemo() { RegisterRenderForm("dbgrid-groups", &MakeDbGridGroupsDemo); }
