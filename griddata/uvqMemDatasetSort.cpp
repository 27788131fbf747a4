// Sorting, per-field indexes, nearest search, Locate and Lookup of the
// in-memory dataset. Every string comparison goes through the collation
// module (platform/rtl/Collation): its compare for single comparisons, its
// sort keys while a whole list is sorted. Nulls come before every value in
// both directions.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "platform/rtl/Collation.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"

using enum TFieldType;

namespace {

template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Quicksort with the middle element's value as pivot; `before(i, pivot)`
// and `after(i, pivot)` order element i against the pivot, `swap(i, j)`
// exchanges two positions in every parallel list. The smaller side is
// handled first, so the stack stays logarithmic.
template <class P, class Get, class Before, class Swap>
void QuickSort(Integer L, Integer R, Get get, Before order, Swap swap) {
  struct Range { Integer L, R; };
  std::vector<Range> stack{{L, R}};
  while (!stack.empty()) {
    Range r = stack.back();
    stack.pop_back();
    while (r.L < r.R) {
      Integer i = r.L, j = r.R;
      P pivot = get(r.L + (r.R - r.L) / 2);
      while (i <= j) {
        while (i < r.R && order(get(i), pivot) < 0) ++i;
        while (j > r.L && order(get(j), pivot) > 0) --j;
        if (i <= j) {
          if (i != j) swap(i, j);
          ++i;
          --j;
        }
      }
      // Push the larger part, loop on the smaller one.
      if (j - r.L > r.R - i) {
        if (r.L < j) stack.push_back({r.L, j});
        r.L = i;
      } else {
        if (i < r.R) stack.push_back({i, r.R});
        r.R = j;
      }
    }
  }
}

// One record of a sort with its sort key, computed once before the sort so
// that no comparison goes back to the record or to the collation. Numbers
// are mapped to unsigned integers of the same order and live in `Head`
// alone; texts keep their collation sort key in the sort's key arena and
// its first eight bytes, big-endian, in `Head`, so most comparisons of
// texts end on one integer compare too.
struct TSortEntry {
  uint64_t Head;
  const char* Key;  // nil for numbers
  uint32_t Length;  // kNullKey for null
  Integer Index;    // position in the list before the sort
};

constexpr uint32_t kNullKey = UINT32_MAX;

uint64_t BigEndianHead(std::string_view key) {
  uint64_t r = 0;
  for (size_t k = 0; k < 8; ++k) r = r << 8 | (k < key.size() ? uint8_t(key[k]) : 0u);
  return r;
}

uint64_t SignedKey(int64_t v) { return uint64_t(v) ^ (uint64_t(1) << 63); }

// False for NaN, which compares equal to every number: no integer order
// says that.
bool DoubleKey(double d, uint64_t& key) {
  if (std::isnan(d)) return false;
  if (d == 0) d = 0;  // -0 equals 0
  uint64_t bits = std::bit_cast<uint64_t>(d);
  key = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
  return true;
}

// Record order on entries: nulls first in both directions, then the key
// bytes (ties of the head go on to the whole key), negated descending.
// Gives the same sign as CompareNodes on the records the entries stand for.
int CompareEntries(const TSortEntry& a, const TSortEntry& b, bool desc) {
  if (a.Length == kNullKey || b.Length == kNullKey) return a.Length != kNullKey ? 1 : b.Length != kNullKey ? -1 : 0;
  int c;
  if (a.Head != b.Head)
    c = a.Head < b.Head ? -1 : 1;
  else if (!a.Key)
    c = 0;
  else
    c = Sign(std::string_view(a.Key, a.Length).compare(std::string_view(b.Key, b.Length)));
  return desc ? -c : c;
}

// The sort key of one native value into `e` (texts append theirs to
// `arena` and leave its offset in `e.Head`; FinishTextKeys turns offsets
// into pointers and heads). False when the value has none: BCD and kinds
// without an order, a NaN. `wideText` answers the GBK text of a wide-string
// value.
template <class WideText>
bool SortKeyOf(const uint8_t* p, const TvqMemField* col, bool caseInsensitive, WideText wideText, TSortEntry& e,
               String& arena) {
  switch (col->DataType()) {
    case ftString: case ftFixedChar: case ftWideString: {
      size_t at = arena.size();
      if (col->IsWideString())
        AppendAnsiSortKey(arena, wideText(p), caseInsensitive);
      else
        AppendAnsiSortKey(arena, reinterpret_cast<const char*>(p), caseInsensitive);
      if (arena.size() - at >= kNullKey) return false;
      // Pointers only once the arena stops growing.
      e.Head = at;
      e.Length = uint32_t(arena.size() - at);
      e.Key = arena.data();  // marks a text key until FinishTextKeys
      return true;
    }
    case ftSmallint: e.Head = SignedKey(LoadNative<int16_t>(p)); return true;
    case ftWord: e.Head = LoadNative<uint16_t>(p); return true;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: e.Head = SignedKey(LoadNative<int32_t>(p)); return true;
    case ftLargeint: e.Head = SignedKey(LoadNative<int64_t>(p)); return true;
    case ftFloat: case ftCurrency: case ftDateTime: return DoubleKey(LoadNative<double>(p), e.Head);
    case ftBoolean: e.Head = p[0]; return true;
    default: return false;
  }
}

void FinishTextKeys(std::vector<TSortEntry>& entries, const String& arena) {
  for (TSortEntry& e : entries) {
    if (e.Length == kNullKey || !e.Key) continue;
    e.Key = arena.data() + e.Head;
    e.Head = BigEndianHead(std::string_view(e.Key, e.Length));
  }
}

// The sort keys of a list's values (see SortKeyOf), or false when one has
// none: such a list sorts on the records themselves.
template <class WideText>
bool MakeSortKeys(const std::vector<uint8_t*>& list, const TvqMemField* col, bool caseInsensitive, WideText wideText,
                  std::vector<TSortEntry>& entries, String& arena) {
  entries.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const uint8_t* rec = list[i];
    TSortEntry& e = entries[i];
    e = {0, nullptr, 0, Integer(i)};
    if (!rec[col->OffSet()])
      e.Length = kNullKey;
    else if (!SortKeyOf(rec + col->ValueOffSet(), col, caseInsensitive, wideText, e, arena))
      return false;
  }
  FinishTextKeys(entries, arena);
  return true;
}

// The nearest search over `count` elements ordered with nulls first, within
// [lo, hi]; `order(k)` compares the key with element k in the list's order
// (negative: the key belongs before it). See InternalGotoNearest.
template <class Order>
bool NearestSearch(Integer count, Integer lo, Integer hi, bool desc, Order order, Integer& index) {
  index = -1;
  const Integer lowest = lo;
  auto firstOfEqual = [&](Integer k) {
    while (k > lowest && order(k - 1) == 0) --k;
    return k;
  };

  int c;
  if (!desc) {
    c = order(lo);
    if (c <= 0) {
      if (c == 0) index = lo;
      return c == 0;
    }
  } else {
    c = order(hi);
    if (c >= 0) {
      if (c == 0) index = firstOfEqual(hi);
      return c == 0;
    }
  }
  // Binary search; the last probe ends next to the insertion point. When
  // lo and hi are neighbours, the one not yet probed is probed.
  index = desc ? hi : lo;
  Integer previous = index;
  while (lo != hi) {
    if (hi - lo == 1) {
      if (previous == lo)
        lo = hi;
      else if (previous == hi)
        hi = lo;
    }
    index = lo + (hi - lo) / 2;
    previous = index;
    c = order(index);
    if (c == 0) break;
    if (c > 0)
      lo = index;
    else
      hi = index;
  }
  if (c == 0) {
    index = firstOfEqual(index);
    return true;
  }
  if (c > 0 && index < count - 1) ++index;
  return false;
}

// Puts element order[i] of `v` at position i.
template <class T>
void Permute(std::vector<T>& v, const std::vector<Integer>& order) {
  std::vector<T> r;
  r.reserve(v.size());
  for (Integer k : order) r.push_back(v[size_t(k)]);
  v.swap(r);
}

}  // namespace

// ---- value comparison --------------------------------------------------------------

String TvqCustomMemData::ValueText(const uint8_t* value, const TvqMemField* col) const {
  if (col->IsWideString()) return WideToGBK(const_cast<TvqCustomMemData*>(this)->Handles().Wide(LoadNative<uint64_t>(value)));
  return String(reinterpret_cast<const char*>(value));
}

int TvqCustomMemData::InternalCompareValues(const uint8_t* p1, const uint8_t* p2, const TvqMemField* col,
                                            bool caseInsensitive) const {
  if (!p1 && !p2) return 0;
  if (!p1) return -1;
  if (!p2) return 1;
  switch (col->DataType()) {
    case ftString: case ftFixedChar: {
      std::string_view a(reinterpret_cast<const char*>(p1)), b(reinterpret_cast<const char*>(p2));
      return Sign(caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b));
    }
    case ftWideString: {
      String a = ValueText(p1, col), b = ValueText(p2, col);
      return Sign(caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b));
    }
    case ftSmallint: return Cmp(LoadNative<int16_t>(p1), LoadNative<int16_t>(p2));
    case ftWord: return Cmp(LoadNative<uint16_t>(p1), LoadNative<uint16_t>(p2));
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return Cmp(LoadNative<int32_t>(p1), LoadNative<int32_t>(p2));
    case ftLargeint: return Cmp(LoadNative<int64_t>(p1), LoadNative<int64_t>(p2));
    case ftFloat: case ftCurrency: case ftDateTime: return Cmp(LoadNative<double>(p1), LoadNative<double>(p2));
    case ftBCD: {
      TBcd a = LoadNative<TBcd>(p1), b = LoadNative<TBcd>(p2);
      Int64 ca, cb;
      if (TryBcdToCurrencyRaw(a, ca) && TryBcdToCurrencyRaw(b, cb)) return Cmp(ca, cb);
      return BcdCompare(a, b);  // beyond the currency range
    }
    case ftFMTBcd: return BcdCompare(LoadNative<TBcd>(p1), LoadNative<TBcd>(p2));
    case ftBoolean: return Cmp(p1[0], p2[0]);
    default: return 0;
  }
}

int TvqCustomMemData::CompareValues(const uint8_t* p1, const uint8_t* p2, const TvqMemField* col) const {
  return InternalCompareValues(p1, p2, col, FSortOptions.Contains(TvqSortOption::soCaseInsensitive));
}

int TvqCustomMemData::CompareNodes(const uint8_t* rec1, const uint8_t* rec2, const TvqMemField* col,
                                   TvqSortOptions options) const {
  const uint8_t* a = rec1[col->OffSet()] ? rec1 + col->ValueOffSet() : nullptr;
  const uint8_t* b = rec2[col->OffSet()] ? rec2 + col->ValueOffSet() : nullptr;
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  int r = InternalCompareValues(a, b, col, options.Contains(TvqSortOption::soCaseInsensitive));
  return options.Contains(TvqSortOption::soDesc) ? -r : r;
}

// ---- sorting the store -----------------------------------------------------------------

void TvqCustomMemData::SetSortedField(const String& name) {
  if (name != FSortedFieldName) {
    FSortedFieldName = name;
    MakeSort();
  } else if (FActive && !FLoadFlag) {
    TField* f = name.empty() ? nullptr : FindField(name);
    FSortedField = f && FData->IndexOf(f) ? f : nullptr;
  }
}

void TvqCustomMemData::SetSortOptions(TvqSortOptions v) {
  if (v == FSortOptions) return;
  FSortOptions = v;
  MakeSort();
}

// The order the sort puts `list` in: element i of the result is the list
// position of the record that goes to position i. Sort keys are made once
// per value; the records and the collation are compared directly only for
// values without a sort key. Either way the quicksort sees the same
// comparison results, so the order, ties included, is the same.
std::vector<Integer> TvqCustomMemData::SortOrder(const std::vector<uint8_t*>& list, const TvqMemField* col,
                                                 TvqSortOptions options, TvqKeyHeads* heads) const {
  std::vector<Integer> order(list.size());
  if (heads) *heads = {};
  std::vector<TSortEntry> entries;
  String arena;
  bool desc = options.Contains(TvqSortOption::soDesc);
  Integer last = Integer(list.size()) - 1;
  auto wideText = [&](const uint8_t* p) { return ValueText(p, col); };
  if (MakeSortKeys(list, col, options.Contains(TvqSortOption::soCaseInsensitive), wideText, entries, arena)) {
    QuickSort<TSortEntry>(
        0, last, [&](Integer i) { return entries[size_t(i)]; },
        [&](const TSortEntry& a, const TSortEntry& b) { return CompareEntries(a, b, desc); },
        [&](Integer i, Integer j) { std::swap(entries[size_t(i)], entries[size_t(j)]); });
    for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].Index;
    if (heads) {
      heads->Heads.resize(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        heads->Heads[i] = entries[i].Head;
        if (entries[i].Length == kNullKey) ++heads->NullCount;
      }
      heads->Whole = col->DataType() != ftString && col->DataType() != ftFixedChar && col->DataType() != ftWideString;
    }
    return order;
  }
  std::vector<uint8_t*> records(list);
  std::iota(order.begin(), order.end(), 0);
  QuickSort<uint8_t*>(
      0, last, [&](Integer i) { return records[size_t(i)]; },
      [&](const uint8_t* a, const uint8_t* b) { return CompareNodes(a, b, col, options); },
      [&](Integer i, Integer j) {
        std::swap(records[size_t(i)], records[size_t(j)]);
        std::swap(order[size_t(i)], order[size_t(j)]);
      });
  return order;
}

bool TvqCustomMemData::KeyHead(const uint8_t* value, const TvqMemField* col, bool caseInsensitive,
                               uint64_t& head) const {
  std::vector<TSortEntry> entry{{0, nullptr, 0, 0}};
  String arena;
  auto wideText = [&](const uint8_t* p) { return ValueText(p, col); };
  if (!SortKeyOf(value, col, caseInsensitive, wideText, entry[0], arena)) return false;
  FinishTextKeys(entry, arena);
  head = entry[0].Head;
  return true;
}

void TvqCustomMemData::MakeSort() {
  FSortedField = nullptr;
  if (FLoadFlag || !FActive) return;
  TField* f = FSortedFieldName.empty() ? nullptr : FindField(FSortedFieldName);
  TvqMemField* col = f ? FData->IndexOf(f) : nullptr;
  if (!col) return;
  FSortedField = f;
  bool navigable = BufferCount() > 0 && State() != TDataSetState::dsInactive;
  if (navigable) UpdateCursorPos();
  Integer oldCur = FCurRec;
  auto& values = FData->Values();
  if (values.size() > 1) {
    std::vector<Integer> order = SortOrder(values, col, FSortOptions);
    Permute(values, order);
    Permute(FBookMarks, order);
    if (!FBlobList.empty()) Permute(FBlobList, order);
  }
  // Store positions changed: every index must be rebuilt.
  fIndexes->SetIsDirty();
  if (!navigable) return;
  UpdateFilters();
  if (!FIsFiltered && oldCur >= 0 && oldCur < FData->RecordCount()) SetRecNoValue(oldCur + 1);
  Resync({});
}

void TvqCustomMemData::MoveRecord(Integer from, Integer to) {
  if (from == to) return;
  auto move = [&](auto& v) {
    if (from < to)
      std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    else
      std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
  };
  move(FData->Values());
  move(FBookMarks);
  if (!FBlobList.empty()) move(FBlobList);
  if (FIsFiltered) {
    for (Integer& e : FFilterList) {
      Integer r = e - 1;
      if (r == from)
        r = to;
      else if (from < to && r > from && r <= to)
        --r;
      else if (from > to && r >= to && r < from)
        ++r;
      e = r + 1;
    }
    std::sort(FFilterList.begin(), FFilterList.end());
    auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), to + 1);
    if (it != FFilterList.end() && *it == to + 1) FFilterCurRec = Integer(it - FFilterList.begin());
  }
  FCurRec = to;
}

// One posted record goes to its place with one bounded nearest search. A
// record that orders before its predecessor is searched for above it, one
// that orders after its successor below it; a record already in order with
// its neighbours is searched for in the whole list, so one that joined a run
// of equal keys moves to the start of the run. Moving down, the record lands
// behind the first record equal to it (keys 1,2,3,4 with 1 edited to 3 give
// 2,3,3',4); moving up, before every equal one. Every comparison is the
// record order of the full sort, so nulls lead in both directions.
void TvqCustomMemData::MakeRecordSort() {
  if (FLoadFlag || !FActive || FData->RecordCount() < 2 || !FSortedField) return;
  TvqMemField* col = FData->IndexOf(FSortedField);
  if (!col) return;
  const auto& values = FData->Values();
  Integer n = FData->RecordCount(), cur = FCurRec;
  if (cur < 0 || cur >= n) return;
  const uint8_t* rec = values[size_t(cur)];
  // The record against record k: negative when it belongs before k.
  auto order = [&](Integer k) { return CompareNodes(rec, values[size_t(k)], col, FSortOptions); };

  if (cur > 0 && order(cur - 1) < 0)
    FGotoNearestMax = cur - 1;
  else if (cur < n - 1 && order(cur + 1) > 0)
    FGotoNearestMin = cur + 1;
  Integer target;
  {
    Finally unbound{[&] { FGotoNearestMin = FGotoNearestMax = -1; }};
    InternalGotoNearest(values, col, target, FSortOptions, rec[col->OffSet()] ? rec + col->ValueOffSet() : nullptr);
  }
  // Outside the bounds: before the first record or after the last.
  if (target < 0) {
    Integer first = cur == 0 ? 1 : 0;
    target = order(first) < 0 ? first : n - 1;
  }
  // Moving down shifts the records in between up by one: stop before a
  // record that belongs after this one.
  if (target > cur && order(target) < 0) --target;
  MoveRecord(cur, std::clamp(target, Integer(0), n - 1));
}

// Over `list`, ordered by CompareNodes with `options`, within the nearest
// search bounds (-1: the list's ends). An exact match answers true with the
// first of the equal values; otherwise false with the insertion point, or
// -1 when the key lies outside the bounds at the end the direction checks
// first (before the lower bound ascending, after the upper bound
// descending). The key is a native value, nil for null, and nulls lead the
// order in both directions.
bool TvqCustomMemData::InternalGotoNearest(const std::vector<uint8_t*>& list, const TvqMemField* col, Integer& index,
                                           TvqSortOptions options, const uint8_t* key) const {
  index = -1;
  if (list.empty() || !col) return false;
  bool ci = options.Contains(TvqSortOption::soCaseInsensitive), desc = options.Contains(TvqSortOption::soDesc);
  // The key against element k: negative when the key belongs before it.
  auto order = [&](Integer k) {
    const uint8_t* r = list[size_t(k)];
    const uint8_t* v = r[col->OffSet()] ? r + col->ValueOffSet() : nullptr;
    if (!key || !v) return key ? 1 : v ? -1 : 0;
    int c = InternalCompareValues(key, v, col, ci);
    return desc ? -c : c;
  };
  Integer count = Integer(list.size());
  Integer lo = FGotoNearestMin < 0 ? 0 : FGotoNearestMin;
  Integer hi = FGotoNearestMax < 0 ? count - 1 : std::min(FGotoNearestMax, count - 1);
  return NearestSearch(count, lo, hi, desc, order, index);
}

bool TvqCustomMemData::GotoNearest(const uint8_t* key, TvqSortOptions options, Integer& index) {
  index = -1;
  if (FLoadFlag || !FSortedField) return false;
  return InternalGotoNearest(FData->Values(), FData->IndexOf(FSortedField), index, options, key);
}

// ---- indexes --------------------------------------------------------------------------

TvqMemIndex::TvqMemIndex(TCollection* collection) : TCollectionItem(collection) {}

TvqCustomMemData* TvqMemIndex::MemData() const { return static_cast<TvqMemIndexes*>(Collection())->MemData(); }

void TvqMemIndex::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TvqMemIndex*>(source)) {
    SetFieldName(s->FieldName());
    SetSortOptions(s->SortOptions());
    return;
  }
  TCollectionItem::Assign(source);
}

void TvqMemIndex::SetFieldName(const String& v) {
  if (MemData()->TComponent::IsLoading()) {
    fLoadedFieldName = v;
    return;
  }
  if (SameText(v, fFieldName) && (fField || v.empty())) return;
  if (v.empty()) {
    fField = nullptr;
    fFieldName.clear();
    SetIsDirty(true);
    return;
  }
  TField* f = MemData()->FieldByName(v);
  fField = f;
  fFieldName = f->FieldName();
  SetIsDirty(true);
}

void TvqMemIndex::SetSortOptions(TvqSortOptions v) {
  if (v == FSortOptions) return;
  FSortOptions = v;
  SetIsDirty(true);
}

void TvqMemIndex::SetIsDirty(bool v) {
  fIsDirty = v;
  if (v) {
    fList.clear();
    fIndexList.clear();
    fKeyHeads = {};
  }
}

bool TvqMemIndex::Prepare() {
  if (!fIsDirty) return true;
  TvqCustomMemData* ds = MemData();
  TvqMemField* col = fField ? ds->Data()->IndexOf(fField) : nullptr;
  if (!col) return false;
  const auto& values = ds->Data()->Values();
  fIndexList = ds->SortOrder(values, col, FSortOptions, &fKeyHeads);
  fList.resize(values.size());
  for (size_t i = 0; i < fList.size(); ++i) fList[i] = values[size_t(fIndexList[i])];
  fIsDirty = false;
  return true;
}

bool TvqMemIndex::GotoNearest(const uint8_t* key, Integer& index) {
  index = -1;
  if (!Prepare()) return false;
  TvqCustomMemData* ds = MemData();
  const TvqMemField* col = ds->Data()->IndexOf(fField);
  bool ci = FSortOptions.Contains(TvqSortOption::soCaseInsensitive);
  uint64_t head = 0;
  Integer at;
  bool found;
  if (col && !fKeyHeads.Heads.empty() && (!key || ds->KeyHead(key, col, ci, head))) {
    // The same order as InternalGotoNearest's, from the heads where they
    // differ: a record is read only where a text's head ties.
    bool desc = FSortOptions.Contains(TvqSortOption::soDesc);
    auto order = [&](Integer k) {
      bool nullElement = k < fKeyHeads.NullCount;
      if (!key || nullElement) return key ? 1 : nullElement ? 0 : -1;
      uint64_t h = fKeyHeads.Heads[size_t(k)];
      int c = head != h                 ? (head < h ? -1 : 1)
              : fKeyHeads.Whole         ? 0
                                        : ds->InternalCompareValues(key, fList[size_t(k)] + col->ValueOffSet(), col, ci);
      return desc ? -c : c;
    };
    Integer count = Integer(fList.size());
    found = count > 0 && NearestSearch(count, 0, count - 1, desc, order, at);
  } else {
    found = ds->InternalGotoNearest(fList, col, at, FSortOptions, key);
  }
  if (!found) return false;
  index = fIndexList[size_t(at)];
  return true;
}

TvqMemIndexes::TvqMemIndexes(TvqCustomMemData* ds)
    : TCollection([](TCollection* c) -> TCollectionItem* { return Create<TvqMemIndex>(c); }), fMemData(ds) {}

TPersistent* TvqMemIndexes::GetOwner() { return fMemData; }

void TvqMemIndexes::SetIsDirty() {
  for (Integer k = 0; k < Count(); ++k) Items(k)->SetIsDirty(true);
}

void TvqMemIndexes::DeleteRecord(uint8_t* record) {
  for (TvqMemIndex* idx : All()) {
    if (idx->fIsDirty) continue;
    auto it = std::find(idx->fList.begin(), idx->fList.end(), record);
    if (it == idx->fList.end()) {
      idx->SetIsDirty(true);
      continue;
    }
    size_t pos = size_t(it - idx->fList.begin());
    Integer storeNo = idx->fIndexList[pos];
    idx->fList.erase(it);
    idx->fIndexList.erase(idx->fIndexList.begin() + Integer(pos));
    TvqKeyHeads& heads = idx->fKeyHeads;
    if (!heads.Heads.empty()) {
      heads.Heads.erase(heads.Heads.begin() + Integer(pos));
      if (Integer(pos) < heads.NullCount) --heads.NullCount;
    }
    for (Integer& e : idx->fIndexList)
      if (e > storeNo) --e;
  }
}

void TvqMemIndexes::UpdateRecord(uint8_t* record) {
  for (TvqMemIndex* idx : All()) {
    if (idx->fIsDirty) continue;
    TvqMemField* col = idx->fField ? fMemData->Data()->IndexOf(idx->fField) : nullptr;
    auto it = std::find(idx->fList.begin(), idx->fList.end(), record);
    if (!col || it == idx->fList.end()) {
      idx->SetIsDirty(true);
      continue;
    }
    bool ok = true;
    if (it != idx->fList.begin() && fMemData->CompareNodes(*(it - 1), record, col, idx->FSortOptions) > 0) ok = false;
    if (it + 1 != idx->fList.end() && fMemData->CompareNodes(record, *(it + 1), col, idx->FSortOptions) > 0) ok = false;
    if (!ok) {
      idx->SetIsDirty(true);
      continue;
    }
    // Still in order: its key head follows the new value. A record that
    // became null or stopped being null changes the null count; that rare
    // case drops the heads and the searches read the records.
    TvqKeyHeads& heads = idx->fKeyHeads;
    if (heads.Heads.empty()) continue;
    Integer pos = Integer(it - idx->fList.begin());
    bool wasNull = pos < heads.NullCount, isNull = !record[col->OffSet()];
    uint64_t head = 0;
    if (wasNull && isNull) continue;
    if (wasNull || isNull ||
        !fMemData->KeyHead(record + col->ValueOffSet(), col,
                           idx->FSortOptions.Contains(TvqSortOption::soCaseInsensitive), head))
      heads = {};
    else
      heads.Heads[size_t(pos)] = head;
  }
}

void TvqMemIndexes::RemoveField(TField* field) {
  for (TvqMemIndex* idx : All())
    if (idx->fField == field) {
      idx->fField = nullptr;
      idx->SetIsDirty(true);
    }
}

void TvqMemIndexes::CheckFields() {
  for (TvqMemIndex* idx : All()) {
    idx->fField = idx->fFieldName.empty() ? nullptr : fMemData->FindField(idx->fFieldName);
    idx->SetIsDirty(true);
  }
}

void TvqMemIndexes::AfterMemdataLoaded() {
  for (TvqMemIndex* idx : All())
    if (!idx->fLoadedFieldName.empty()) {
      String name = std::move(idx->fLoadedFieldName);
      idx->fLoadedFieldName.clear();
      idx->SetFieldName(name);
    }
}

TvqMemIndex* TvqMemIndexes::GetIndexByField(TField* field) const {
  for (TvqMemIndex* idx : All())
    if (idx->fField == field) return idx;
  return nullptr;
}

// ---- locate ---------------------------------------------------------------------------

bool TvqCustomMemData::ValueToKey(const Variant& v, const TvqMemField* col, std::vector<uint8_t>& key, bool& isNull) {
  isNull = v.IsNull() || v.IsEmpty();
  key.assign(size_t(std::max(col->DataSize(), 8)) + 1, 0);
  if (isNull) return true;
  uint8_t* p = key.data();
  switch (col->DataType()) {
    case ftString: case ftFixedChar: {
      String s = VarToStr(v);
      s.resize(strnlen(s.data(), s.size()));
      if (s.size() + 1 > key.size()) key.resize(s.size() + 1, 0);
      std::memcpy(key.data(), s.data(), s.size());
      return true;
    }
    case ftWideString:
      StoreNative<uint64_t>(p, Handles().NewWide(VarToWideStr(v)));
      return true;
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: {
      Int64 n = v.IsOrdinal() ? v.AsInt64() : Int64(std::nearbyint(v.AsDouble()));
      if (!v.IsOrdinal() && v.AsDouble() != double(n)) return false;
      if (col->DataType() == ftSmallint) {
        if (n < -32768 || n > 32767) return false;
        StoreNative<int16_t>(p, int16_t(n));
      } else if (col->DataType() == ftWord) {
        if (n < 0 || n > 65535) return false;
        StoreNative<uint16_t>(p, uint16_t(n));
      } else {
        if (n < INT32_MIN || n > INT32_MAX) return false;
        StoreNative<int32_t>(p, int32_t(n));
      }
      return true;
    }
    case ftLargeint: StoreNative<int64_t>(p, v.AsInt64()); return true;
    case ftFloat: case ftCurrency: StoreNative<double>(p, v.AsDouble()); return true;
    case ftBCD: case ftFMTBcd: {
      TBcd b;
      if (v.VType() == varCurrency)
        b = CurrencyRawToBcd(v.AsCurrencyRaw());
      else if (v.IsStr() || v.VType() == varFMTBcd)
        b = StrToBcd(v.AsString());
      else if (v.IsOrdinal())
        b = StrToBcd(std::to_string(v.AsInt64()));
      else
        b = DoubleToBcd(v.AsDouble());
      StoreNative(p, b);
      return true;
    }
    case ftDate: StoreNative<int32_t>(p, DateTimeToNativeDate(v.AsDateTime())); return true;
    case ftTime: StoreNative<int32_t>(p, DateTimeToNativeTime(v.AsDateTime())); return true;
    case ftDateTime: StoreNative<double>(p, DateTimeToNativeDateTime(v.AsDateTime())); return true;
    case ftBoolean: StoreNative<uint16_t>(p, v.AsBoolean() ? 0xFFFF : 0); return true;
    default: return false;
  }
}

void TvqCustomMemData::FreeKey(std::vector<uint8_t>& key, const TvqMemField* col) {
  if (col->IsWideString() && key.size() >= 8) {
    Handles().Free(LoadNative<uint64_t>(key.data()));
    StoreNative<uint64_t>(key.data(), 0);
  }
}

bool TvqCustomMemData::KeyMatches(const std::vector<uint8_t>* key, const uint8_t* value, const TvqMemField* col,
                                  TLocateOptions options, bool forceCompare) const {
  if (!key) return value == nullptr;
  bool ci = options.Contains(TLocateOption::loCaseInsensitive);
  bool isString = col->DataType() == ftString || col->DataType() == ftFixedChar || col->DataType() == ftWideString;
  if (isString && (forceCompare || !options.Empty())) {
    if (!value) return false;
    String k = ValueText(key->data(), col), v = ValueText(value, col);
    auto same = [&](std::string_view a, std::string_view b) {
      return (ci ? AnsiCompareText(a, b) : AnsiCompareStr(a, b)) == 0;
    };
    if (k.size() == v.size()) return same(k, v);
    if (options.Contains(TLocateOption::loPartialKey) && !k.empty() && k.size() < v.size())
      return same(k, std::string_view(v).substr(0, k.size()));
    return false;
  }
  return InternalCompareValues(key->data(), value, col, ci) == 0;
}

Integer TvqCustomMemData::InternalLocate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  std::vector<TField*> fields;
  size_t pos = 0;
  while (pos <= keyFields.size()) {
    size_t semi = keyFields.find(';', pos);
    String name = Trim(keyFields.substr(pos, semi == String::npos ? String::npos : semi - pos));
    if (!name.empty()) {
      TField* f = FindField(name);
      if (!f) DatabaseErrorFmt(DBConsts::SFieldNotFound, keyFields, this);
      fields.push_back(f);
    }
    if (semi == String::npos) break;
    pos = semi + 1;
  }
  if (fields.empty()) DatabaseErrorFmt(DBConsts::SFieldNotFound, keyFields, this);
  if (GetRecordCount() == 0) return -1;
  std::vector<Variant> keyList;
  if (fields.size() == 1) {
    keyList.push_back(keyValues.IsArray() ? keyValues.ArrayGet(keyValues.ArrayLowBound()) : keyValues);
  } else {
    if (!keyValues.IsArray() || keyValues.ArrayCount() < Integer(fields.size())) return -1;
    for (size_t i = 0; i < fields.size(); ++i) keyList.push_back(keyValues.ArrayGet(keyValues.ArrayLowBound() + Integer(i)));
  }
  CheckBrowseMode();
  UpdateCursorPos();

  std::vector<TvqMemField*> cols;
  for (TField* f : fields) {
    TvqMemField* c = FData->IndexOf(f);
    if (!c) return -1;  // blob fields hold no comparable value
    cols.push_back(c);
  }
  std::vector<std::vector<uint8_t>> keys(fields.size());
  std::vector<bool> nulls(fields.size());
  bool representable = true;
  struct KeyGuard {
    TvqCustomMemData* Self;
    std::vector<std::vector<uint8_t>>& Keys;
    std::vector<TvqMemField*>& Cols;
    ~KeyGuard() {
      for (size_t i = 0; i < Keys.size(); ++i)
        if (!Keys[i].empty()) Self->FreeKey(Keys[i], Cols[i]);
    }
  } guard{this, keys, cols};
  for (size_t i = 0; i < fields.size(); ++i) {
    bool isNull;
    if (!ValueToKey(keyList[i], cols[i], keys[i], isNull)) representable = false;
    nulls[i] = isNull;
  }
  if (!representable) return -1;
  auto keyOf = [&](size_t i) { return nulls[i] ? nullptr : &keys[i]; };
  bool ci = options.Contains(TLocateOption::loCaseInsensitive);

  // Binary search on the sorted field or an index of the one key field.
  if (fields.size() == 1 && !FIsFiltered) {
    TvqMemIndex* idx = fIndexes->GetIndexByField(fields[0]);
    bool sorted = fields[0] == FSortedField;
    if (idx || sorted) {
      TvqSortOptions so = idx ? idx->SortOptions() : FSortOptions;
      // In a descending order the records that start with a partial key
      // sort above the key, so before the place the search finds: the
      // scan finds the first of them.
      bool partialDesc = options.Contains(TLocateOption::loPartialKey) && so.Contains(TvqSortOption::soDesc);
      if (ci == so.Contains(TvqSortOption::soCaseInsensitive) && !partialDesc) {
        const uint8_t* keyPtr = nulls[0] ? nullptr : keys[0].data();
        Integer found = -1;
        if (idx) {
          Integer storeNo;
          if (idx->GotoNearest(keyPtr, storeNo)) found = storeNo;
        } else {
          Integer at;
          bool exact = GotoNearest(keyPtr, FSortOptions, at);
          bool partial = options.Contains(TLocateOption::loPartialKey);
          if (exact || (partial && at >= 0 && at < FData->RecordCount())) found = at;
        }
        if (found < 0 || found >= FData->RecordCount()) return -1;
        return KeyMatches(keyOf(0), cols[0]->Values(found), cols[0], options, true) ? found : -1;
      }
    }
  }

  Integer count = GetRecordCount();
  for (Integer p = 0; p < count; ++p) {
    Integer rec = FIsFiltered ? FFilterList[size_t(p)] - 1 : p;
    bool all = true;
    for (size_t i = 0; i < cols.size() && all; ++i) all = KeyMatches(keyOf(i), cols[i]->Values(rec), cols[i], options, false);
    if (all) return p;
  }
  return -1;
}

bool TvqCustomMemData::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  Integer pos = InternalLocate(keyFields, keyValues, options);
  if (pos < 0) return false;
  if (pos + 1 == GetRecNo())
    Resync({});
  else
    SetRecNoValue(pos + 1);
  return true;
}

Integer TvqCustomMemData::GetRecNoByFieldValue(const Variant& value, const String& fieldName) {
  Integer pos = InternalLocate(fieldName, value, {});
  return pos < 0 ? -1 : pos + 1;
}

Variant TvqCustomMemData::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) {
  Integer pos = InternalLocate(keyFields, keyValues, {});
  if (pos < 0) return Variant::Null();
  Integer rec = FIsFiltered ? FFilterList[size_t(pos)] - 1 : pos;
  auto valueOf = [&](const String& name) -> Variant {
    TField* f = FindField(Trim(name));
    if (!f) return Variant::Null();
    if (f->IsBlob()) {
      if (FBlobList.empty() || !FBlobList[size_t(rec)]) return Variant(String());
      return Variant(GetBlobData(FBlobList[size_t(rec)], f->Offset()));
    }
    TvqMemField* col = FData->IndexOf(f);
    return col ? GetVariantValue(col->Values(rec), col) : Variant::Null();
  };
  if (resultFields.find(';') == String::npos) return valueOf(resultFields);
  std::vector<String> names;
  size_t p = 0;
  while (true) {
    size_t semi = resultFields.find(';', p);
    names.push_back(resultFields.substr(p, semi == String::npos ? String::npos : semi - p));
    if (semi == String::npos) break;
    p = semi + 1;
  }
  Variant r = VarArrayCreate(0, Integer(names.size()) - 1, varVariant);
  for (size_t i = 0; i < names.size(); ++i) r.ArrayPut(Integer(i), valueOf(names[i]));
  return r;
}
