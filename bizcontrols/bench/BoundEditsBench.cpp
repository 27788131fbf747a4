// A form of 300 windowed components, 50 of them bound edits that follow
// one master edit: 10,000 changes of the master's record (SetTypeid) over a
// 100,000-record cache. Each change tells every component of the form once
// and each follower reads its field from the cache, so the time per change
// is printed beside the reference of the same 10,000 changes read straight
// from the cache (no controls), and beside the same form at twice the size
// (one pass over the components: about twice the time, never four times).
// Targets: the form at most 5 times the cache alone, the form twice the
// size at most 3 times the time (a pass per component would make it 4),
// and every follower reading what the cache holds; the run ends with the
// closing line of the targets.
#include <time.h>

#include <cstdio>
#include <unordered_map>

#include "bizcontrols/Units.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

using enum TFieldsList;

namespace {

constexpr Integer kRecords = 100000;
constexpr Integer kChanges = 10000;

// Products only: typeid, rec, full name and user code, as the product
// block of the catalogue numbers them.
class TBenchCatalogue : public TrkBasicGFunctions {
 public:
  Integer GetBeginFieldsListOrd(TBasicType) override { return Integer(flPTypeid); }
  TFieldsList GetTypeidField(TBasicType) override { return flPTypeid; }
  TFieldsList GetRecField(TBasicType) override { return flPRec; }
  TFieldsList GetFullNameField(TBasicType) override { return flPFullName; }
  TFieldsList GetUsercodeField(TBasicType) override { return flPUserCode; }
};

// Processor time of this process: the machine may be busy with other work.
double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

String BenchTypeid(Integer rec) { return "P" + IntToStr(100000 + rec); }

// The host's cache, held in memory: one grid row per rec.
class TBenchCache : public TGBasicDataLocalClass {
 public:
  explicit TBenchCache(TComponent* owner) : TGBasicDataLocalClass(owner) {
    TStringGrid* grid = Grid(TBasicType::btPtype);
    grid->SetColCount(Integer(flPUserCode) - Integer(flPTypeid) + 2);
    grid->SetRowCount(kRecords + 1);
    auto col = [](TFieldsList f) { return Integer(f) - Integer(flPTypeid) + 1; };
    FRecs.reserve(kRecords);
    for (Integer rec = 1; rec <= kRecords; ++rec) {
      String tid = BenchTypeid(rec);
      grid->SetCells(col(flPTypeid), rec, tid);
      grid->SetCells(col(flPRec), rec, IntToStr(rec));
      grid->SetCells(col(flPFullName), rec, "商品" + IntToStr(rec));
      grid->SetCells(col(flPUserCode), rec, "SP" + IntToStr(rec));
      FRecs.emplace(tid, rec);
    }
  }
  Integer GetBasicRec(TBasicType, const String& ATypeID) override {
    auto it = FRecs.find(ATypeID);
    return it == FRecs.end() ? -1 : it->second;
  }
  String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, Integer ARec) override {
    return GetLocalValueClass(ABasicType, ARec)->GetValue(AField);
  }

 private:
  std::unordered_map<String, Integer> FRecs;
};

// Milliseconds for kChanges changes of the master on a form of
// `components` windowed components, `followers` of them following it.
double FormChanges(TBenchCache* cache, Integer components, Integer followers, String& lastFollowed) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1200, 900);
  auto* master = Create<TGLabelBtnEdit>(form.get());
  master->SetName("edtMaster");
  master->SetParent(form.get());
  master->SetBasicType(TBasicType::btPtype);
  master->SetFieldsList(flPFullName);
  master->SetBasicDataLocalClass(cache);
  TGLabelBtnEdit* last = nullptr;
  for (Integer i = 1; i < components; ++i) {
    if (i <= followers) {
      auto* e = Create<TGLabelBtnEdit>(form.get());
      e->SetName("edtFollow" + IntToStr(i));
      e->SetParent(form.get());
      e->SetBasicType(TBasicType::btPtype);
      e->SetBasicDataLocalClass(cache);
      e->SetMatchControl("edtMaster");
      e->SetMatchFieldsList(flPUserCode);
      last = e;
    } else {
      auto* e = Create<TEdit>(form.get());
      e->SetParent(form.get());
    }
  }
  const double t0 = CpuMs();
  for (Integer i = 0; i < kChanges; ++i) master->SetTypeid(BenchTypeid(1 + Integer((int64_t(i) * 7919) % kRecords)));
  const double ms = CpuMs() - t0;
  lastFollowed = last ? last->Text() : String();
  return ms;
}

// The reference: the same changes read straight from the cache - the
// master's row by typeid, then one field per follower by rec.
double CacheOnly(TBenchCache* cache, Integer followers, String& lastRead) {
  const double t0 = CpuMs();
  for (Integer i = 0; i < kChanges; ++i) {
    TBasicLocalValue* row = cache->GetLocalValueClass(TBasicType::btPtype, BenchTypeid(1 + Integer((int64_t(i) * 7919) % kRecords)));
    Integer rec = StrToInt(row->GetValue(flPRec));
    for (Integer f = 0; f < followers; ++f) lastRead = cache->GetBasicLocalValue(TBasicType::btPtype, flPUserCode, rec);
  }
  return CpuMs() - t0;
}

void Run() {
  BGFuncs = Create<TBenchCatalogue>();
  TOwned<TBenchCache> cache(Create<TBenchCache>(nullptr));
  String followed, read, followed2;
  const double form = FormChanges(cache.get(), 300, 50, followed);
  const double reference = CacheOnly(cache.get(), 50, read);
  const double twice = FormChanges(cache.get(), 600, 100, followed2);
  std::printf("10,000 master changes over a 100,000-record cache, follower reads %s and %s (cache %s)\n",
              followed.c_str(), followed2.c_str(), read.c_str());
  std::printf("300 components, 50 followers: %.2f us per change\n", form * 1000.0 / kChanges);
  std::printf("reference, the cache alone (1 row + 50 fields per change): %.2f us per change, ratio %.2f\n",
              reference * 1000.0 / kChanges, form / reference);
  std::printf("600 components, 100 followers: %.2f us per change, %.2f times the 300\n", twice * 1000.0 / kChanges,
              twice / form);
  TBenchTargets targets;
  targets.Holds("the followers read what the cache holds", followed == read && followed == followed2);
  targets.AtMost("300 components / the cache alone", form / reference, 5.0);
  targets.AtMost("600 components / 300 components", twice / form, 3.0);
  targets.Finish();
  FreeObject(BGFuncs);
  BGFuncs = nullptr;
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  Run();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
