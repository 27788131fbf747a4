// uvqDataSorter: TvqSortClass.
#include "foundation/uvqDataSorter.h"

#include <memory>

#include "foundation/SortedSearch.h"
#include "foundation/uvqVariant.h"
#include "platform/rtl/Format.h"

namespace {
// Reads the sorter out of the record, so that a plain function pointer can still reach the
// comparison currently set on it.
int CompareByValue(void* a, void* b) {
  auto* x = static_cast<TvqSortData*>(a);
  auto* y = static_cast<TvqSortData*>(b);
  return x->DataList->CompareVData(x->Data, y->Data);
}

int CompareByPos(void* a, void* b) {
  Integer x = static_cast<TvqSortData*>(a)->Pos, y = static_cast<TvqSortData*>(b)->Pos;
  return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

TvqSortClass::TvqSortClass() : FItems(MakeOwned<TList>()), FPosItems(MakeOwned<TList>()) {}

TvqSortClass::~TvqSortClass() { Clear(); }

Integer TvqSortClass::CompareVData(const Variant& a, const Variant& b) const {
  return FDataSortCompare ? FDataSortCompare(a, b) : VarCompare(a, b);
}

// Each list is kept in order only if it already was and real-time sorting is on; otherwise the
// record goes to the end and that list's sorted flag drops, leaving the order to a later sort.
void TvqSortClass::Add(const Variant& value, Integer pos) {
  // Held until the value list owns it: a caller's comparison may raise.
  auto held = std::make_unique<TvqSortData>(TvqSortData{value, pos, this});
  TvqSortData* rec = held.get();
  Integer index;
  if (FValueSorted && FSortInRealTime) {
    Find(value, index);
    FItems->Insert(index, rec);
  } else {
    FItems->Add(rec);
    FValueSorted = false;
  }
  // FItems owns the record from here; FPosItems holds the same pointer without owning it.
  held.release();
  if (FPosSorted && FSortInRealTime) {
    FindPos(pos, index);
    FPosItems->Insert(index, rec);
  } else {
    FPosItems->Add(rec);
    FPosSorted = false;
  }
  FLastMaxPos = pos + 1;
}

void TvqSortClass::Sort(std::vector<Integer>* positions, TvqDataSortCompare compare) {
  FDataSortCompare = compare;
  FItems->Sort(&CompareByValue);
  FValueSorted = true;
  if (!positions) return;
  Integer n = Count();
  if (Integer(positions->size()) < n) throw EListError(Format("List index out of bounds (%d)", {n - 1}));
  // Read from a copy, because writing an entry in place could overwrite one still to be moved:
  // with {7,8,9} and sorted Pos values 2,0,1 the result is {8,9,7}.
  std::vector<Integer> copy(positions->begin(), positions->begin() + n);
  for (Integer i = 0; i < n; ++i) {
    Integer to = ItemIndexs(i);
    if (to < 0 || to >= Integer(positions->size())) throw EListError(Format("List index out of bounds (%d)", {to}));
    (*positions)[size_t(to)] = copy[size_t(i)];
  }
}

bool TvqSortClass::Find(const Variant& value, Integer& index) {
  return FindLeftmost(0, Count() - 1, [&](Integer i) { return CompareVData(Items(i)->Data, value); }, index);
}

Integer TvqSortClass::IndexOf(const Variant& value, TvqDataSortCompare compare) {
  FDataSortCompare = compare;
  if (!FValueSorted) Sort(nullptr, compare);
  Integer index;
  if (!Find(value, index) || index >= Count()) return -1;
  // Answers the Pos given to Add, not the place in the sorted list.
  return Items(index)->Pos;
}

void TvqSortClass::SortPositions() {
  FPosItems->Sort(&CompareByPos);
  FPosSorted = true;
}

bool TvqSortClass::FindPos(Integer pos, Integer& index) {
  // The order by Pos is made on demand, when a search needs it.
  if (!FPosSorted) SortPositions();
  auto compare = [&](Integer i) {
    Integer p = static_cast<TvqSortData*>(FPosItems->Get(i))->Pos;
    return p < pos ? -1 : p > pos ? 1 : 0;
  };
  return FindLeftmost(0, FPosItems->Count() - 1, compare, index);
}

void TvqSortClass::Clear() {
  // Only FItems is walked: both lists hold the same records, so freeing through FPosItems as well
  // would free each one twice.
  for (Integer i = 0; i < FItems->Count(); ++i) delete Items(i);
  FItems->Clear();
  FPosItems->Clear();
}
