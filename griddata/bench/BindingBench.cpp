// The dataset binding beside the work it stands in for, in one run, on one
// million records of an integer key, a float, a GBK string and a date:
// - binding load: an in-memory dataset bound through a data source into a
//   dataset-bound controller, beside the controller loading the same
//   values through a provider that walks prepared arrays (the plain
//   controller load);
// - smart refresh: one edited record posted with a key field (re-read
//   alone), beside the same post without one (the storage reloads);
// - scrolling: 10,000 dataset scrolls with a key field (the focus follows
//   the dataset's record through a key lookup), beside 10,000 scrolls of
//   the dataset alone.
// Printed: each time, its reference and the ratio (loads: best of three),
// the heap each load takes a record, the targets (binding load at most
// twice the controller load, keyed scrolls at most three times the
// dataset's own) and the closing line.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "griddata/bench/ArrayController.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqDbGridsHelper.h"
#include "griddata/uvqMemDataset.h"
#include "platform/classes/Classes.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kScrolls = 10000;
constexpr int kPosts = 20;
constexpr int kRuns = 3;

struct Source : TBenchColumns {
  Source() {
    TBenchRandom next;
    const char* words[] = {"rin", "string", "Karin", "ring", "blue", "fig", "spring", "oak"};
    for (int i = 0; i < kRecords; ++i) {
      Id.push_back(i + 1);
      Amount.push_back(double(next() % 100000000) / 100.0);
      String name;
      int chars = 1 + int(next() % 3);
      for (int c = 0; c < chars; ++c) {
        name += char(0xB0 + next() % 0x27);
        name += char(0xA1 + next() % 0x5E);
      }
      name += words[next() % 8];
      name += std::to_string(next() % 1000);
      Name.push_back(std::move(name));
      Day.push_back(36526 + double(next() % 3650));
    }
  }
};

const char* const kFields[] = {"ID", "Amount", "Name", "Day"};

// ---- the binding ----

class TBoundController : public TvqDbDataController {
 public:
  using TvqDbDataController::TvqDbDataController;
  String GetCellText(TvqCustomDataField* f, Integer row) override { return GetDisplayText(GetRowInfo(row).RecordIndex, f); }
  Variant GetCellValue(TvqCustomDataField* f, Integer row) override {
    return GetInternalValue(GetRowInfo(row).RecordIndex, f);
  }
};

struct TColumn : TObject {};

struct Bound {
  TOwned<TDataSource> Src{MakeOwned<TDataSource>(nullptr)};
  TOwned<TBoundController> C{Create<TBoundController>(nullptr)};
  std::vector<TOwned<TColumn>> Columns;
  Bound(TDataSet* ds, bool keyed) {
    Src->SetDataSet(ds);
    if (keyed) C->ChangeKeyFieldName("ID");
    for (const char* name : kFields) {
      Columns.push_back(MakeOwned<TColumn>());
      C->AddColumn(Columns.back().get())->SetFieldName(name);
    }
  }
  ~Bound() { C->SetDataSource(nullptr); }
};

template <class F>
double Step(F f) {
  double t = NowMs();
  f();
  ProcessPostedMessages();
  return NowMs() - t;
}

void Print(const char* what, double ms, const char* ref, double refMs) {
  std::printf("%-44s %10.1f ms   %-34s %10.1f ms   ratio %6.2f\n", what, ms, ref, refMs, refMs > 0 ? ms / refMs : 0.0);
}

}  // namespace

int main() {
  TBenchUnits units;
  {
    Source source;
    gBenchColumns = &source;

    // The plain controller load; each load is timed three times and the
    // best time kept, so that a busy machine skews neither side.
    const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftFloat, TFieldType::ftString, TFieldType::ftDateTime};
    double plainLoad = 1e300, plainBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      TBenchHeap heap;
      TOwned<TArrayController> plain(Create<TArrayController>(nullptr));
      std::vector<TOwned<TColumn>> plainColumns;
      for (int i = 0; i < 4; ++i) {
        plainColumns.push_back(MakeOwned<TColumn>());
        TvqCustomDataField* f = plain->AddColumn(plainColumns.back().get());
        f->SetFieldName(kFields[i]);
        f->SetFieldType(types[i]);
      }
      plainLoad = std::min(plainLoad, Step([&] {
                             TvqCustomDataProvider* p = plain->Provider();
                             p->SetActiveChanging(true);
                             p->ActiveChanged(true);
                             p->SetActiveChanging(false);
                           }));
      plainBytes = heap.PerRecord(kRecords);
    }

    // The dataset.
    TOwned<TvqMemDataset> ds = MakeOwned<TvqMemDataset>(nullptr);
    ds->FieldDefs().Add("ID", TFieldType::ftInteger);
    ds->FieldDefs().Add("Amount", TFieldType::ftFloat);
    ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
    ds->FieldDefs().Add("Day", TFieldType::ftDateTime);
    ds->CreateDataset();
    TBenchHeap fillHeap;
    double fill = Step([&] {
      ds->DisableControls();
      for (int i = 0; i < kRecords; ++i) {
        ds->Append();
        ds->Fields(0)->SetAsInteger(source.Id[size_t(i)]);
        ds->Fields(1)->SetAsFloat(source.Amount[size_t(i)]);
        ds->Fields(2)->SetAsString(source.Name[size_t(i)]);
        ds->Fields(3)->SetAsDateTime(source.Day[size_t(i)]);
        ds->Post();
      }
      ds->EnableControls();
      ds->First();
    });
    const double fillBytes = fillHeap.PerRecord(kRecords);
    std::printf("(dataset filled with %d records in %.1f ms)\n", kRecords, fill);

    // Binding load.
    double bindLoad = 1e300, bindBytes = 0;
    bool everyRecord = true;
    for (int run = 0; run < kRuns; ++run) {
      TBenchHeap heap;
      Bound b(ds.get(), false);
      bindLoad = std::min(bindLoad, Step([&] { b.C->SetDataSource(b.Src.get()); }));
      bindBytes = heap.PerRecord(kRecords);
      everyRecord = everyRecord && b.C->GetRecordCount() == kRecords;
    }
    Print("binding load", bindLoad, "controller load", plainLoad);
    // What the dataset itself costs of that: the same walk reading the
    // same four values, with its controls disabled as the load has them.
    double walk = 1e300;
    for (int run = 0; run < kRuns; ++run)
      walk = std::min(walk, Step([&] {
                        ds->DisableControls();
                        for (ds->First(); !ds->Eof(); ds->Next())
                          for (int i = 0; i < 4; ++i) (void)GetFieldValue(ds->Fields(i));
                        ds->EnableControls();
                      }));
    Print("binding load", bindLoad, "dataset walk reading the values", walk);

    // Smart refresh against a full reload: one edited record posted.
    auto postEdits = [&] {
      return Step([&] {
        for (int i = 0; i < kPosts; ++i) {
          ds->First();
          ds->MoveBy(kRecords / 2 + i);
          ds->Edit();
          ds->Fields(1)->SetAsFloat(double(i));
          ds->Post();
        }
      }) / kPosts;
    };
    double smart, full;
    {
      Bound b(ds.get(), true);
      b.C->SetDataSource(b.Src.get());
      smart = postEdits();
    }
    {
      Bound b(ds.get(), false);
      b.C->SetDataSource(b.Src.get());
      full = postEdits();
    }
    Print("post with a key field (per post)", smart, "post with a reload (per post)", full);

    // Scrolling with a key field.
    auto scroll = [&] {
      return Step([&] {
        ds->First();
        for (int i = 0; i < kScrolls; ++i) ds->MoveBy(i % 2 == 0 ? 37 : -11);
      });
    };
    double alone = scroll();
    double keyed;
    bool focusFollows = true;
    {
      Bound b(ds.get(), true);
      b.C->SetDataSource(b.Src.get());
      keyed = scroll();
      focusFollows = b.C->GetFocusedRecordIndex() == ds->RecNo() - 1 || ds->RecNo() <= 0;
    }
    Print("10,000 scrolls with a key field", keyed, "10,000 scrolls of the dataset", alone);
    PrintBytesPerRecord("in-memory dataset", fillBytes);
    PrintBytesPerRecord("controller load", plainBytes);
    PrintBytesPerRecord("binding load", bindBytes);
    TBenchTargets targets;
    targets.Holds("the binding loads every record", everyRecord);
    targets.Holds("the focus follows the dataset's record", focusFollows);
    targets.AtMost("binding load / controller load", bindLoad / plainLoad, 2.0);
    targets.AtMost("keyed scrolls / dataset scrolls", keyed / alone, 3.0);
    targets.Finish();
    gBenchColumns = nullptr;
  }
  return 0;
}
