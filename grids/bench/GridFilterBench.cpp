// A three-condition filter applied from the filter dialog to a grid of
// 1,000,000 rows: the grid's filter command opens the dialog, which starts
// from the grid's filter (switched off), and OK reads the builder's
// criteria back into the grid and switches it on: one filter pass. The
// reference loads the same criteria data straight into the grid's filter
// (IgaFilterList.LoadFromStream): the same pass without the dialog. The
// ratio is what the dialog, its builder and the round trip through the
// criteria data add to the pass (target: at most 1.5), and both ways must
// show the same rows.
#include <cstdio>

#include "grids/Units.h"
#include "platform/bench/BenchTargets.h"
#include "grids/bench/GridBenchUtil.h"
#include "grids/uvqGridFilter.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

constexpr Integer kRows = 1000000;

TOwned<TvqMemDataset> MakeDataset() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->CreateDataset();
  TBenchRandom random;
  static const char* const names[] = {"阿莫西林胶囊", "板蓝根颗粒", "维生素C片", "布洛芬缓释胶囊", "复方甘草片"};
  for (Integer i = 0; i < kRows; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString(names[random() % 5]);
    ds->Fields().Fields(2)->SetAsFloat(double(random() % 100000) / 100);
    ds->Post();
  }
  ds->First();
  return ds;
}

struct TBench : TBenchGrid {
  TBench() : TBenchGrid(MakeDataset(), 400, 400) {}
  // ID > 1000 and Amount < 500 and Name <> "板蓝根颗粒".
  TOwned<TMemoryStream> Criteria() {
    auto criteria = MakeOwned<TvqGridFilterCriteria>();
    criteria->SetDataController(Grid->DataController());
    auto field = [&](Integer i) { return Grid->Columns()->GetColumn(i)->DataField(); };
    TvqFilterCriteriaItemList* root = criteria->Root();
    criteria->AddItem(root, field(0), TvqFilterOperatorKind::foGreater, Variant(1000), "1000");
    criteria->AddItem(root, field(2), TvqFilterOperatorKind::foLess, Variant(500.0), "500");
    criteria->AddItem(root, field(1), TvqFilterOperatorKind::foNotEqual, Variant("板蓝根颗粒"), "板蓝根颗粒");
    auto data = MakeOwned<TMemoryStream>();
    criteria->WriteData(*data);
    data->SetPosition(0);
    return data;
  }
};

void Run() {
  TBench b;
  ComPtr<IgaFilterList> filter = b.Grid->GetFilter();
  const Integer all = b.Grid->DataController()->GetRowCount();

  // One untimed pass first: the first filtering of a grid loads what every
  // later pass reuses, and both timed passes below are later passes.
  TOwned<TMemoryStream> data = b.Criteria();
  filter->LoadFromStream(*data);
  Application->ProcessMessages();

  // The dialog: the grid's filter holds the conditions, switched off; the
  // dialog starts from them and OK switches them on.
  filter->SetActive(false);
  Application->ProcessMessages();
  const Integer offRows = b.Grid->DataController()->GetRowCount();
  TModalDriver driver;
  driver.Expect("TfmFilterControlDlg", {TDriverStep::Click("确定(&O)")});
  double t0 = NowMs();
  const bool applied = b.Grid->ShowFilterForm();
  Application->ProcessMessages();
  const double dialog = NowMs() - t0;
  const Integer dialogRows = b.Grid->DataController()->GetRowCount();

  // The reference: the same criteria data straight into the grid's filter.
  filter->SetActive(false);
  filter->Clear();
  Application->ProcessMessages();
  data->SetPosition(0);
  t0 = NowMs();
  filter->LoadFromStream(*data);
  Application->ProcessMessages();
  const double reference = NowMs() - t0;
  const Integer refRows = b.Grid->DataController()->GetRowCount();

  std::printf("three-condition filter on %d rows (%d shown before, %d with the filter off)\n", kRows, all, offRows);
  std::printf("  from the filter dialog (open, OK, one filter pass): %s, %d rows in %.1f ms\n",
              applied ? "applied" : "NOT applied", dialogRows, dialog);
  std::printf("  reference, the criteria data loaded into the grid's filter: %d rows in %.1f ms, ratio %.2f\n",
              refRows, reference, dialog / reference);
  Targets.Holds("the dialog applies the filter the reference applies", applied && dialogRows == refRows);
  Targets.AtMost("filter from the dialog / criteria loaded", dialog / reference, 1.5);
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  Run();
  GridsFinalize();
  Targets.Finish();
  return 0;
}
