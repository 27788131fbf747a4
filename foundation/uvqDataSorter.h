// uvqDataSorter: TvqSortClass, a sorter of variant values that remembers
// the position given with each value (the business grid's sorting and
// locating).
//
// Relies on VarCompare (uvqVariant) unless the caller gives a comparison.
// Sorting goes through TList::Sort, a merge sort that is safe with
// comparisons that are no strict weak order (VarCompare answers -1 both
// ways for values it cannot compare).
#pragma once

#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/Variant.h"

class TvqSortClass;

struct TvqSortData {
  Variant Data;
  Integer Pos = 0;
  TvqSortClass* DataList = nullptr;
};

using TvqDataSortCompare = Delegate<Integer(const Variant& a, const Variant& b)>;

class TvqSortClass : public TObject {
 public:
  TvqSortClass();
  ~TvqSortClass() override;

  void Add(const Variant& value, Integer pos);
  // Sorts by value. When positions is given it must hold at least Count
  // entries; it is permuted so that the entry at ItemIndexs(i) receives the
  // old entry i (positions outside the array raise the list-index error).
  void Sort(std::vector<Integer>* positions = nullptr, TvqDataSortCompare compare = nullptr);
  virtual bool Find(const Variant& value, Integer& index);
  Integer IndexOf(const Variant& value, TvqDataSortCompare compare = nullptr);
  bool FindPos(Integer pos, Integer& index);
  void Clear();

  Integer Count() const { return FItems->Count(); }
  TvqSortData* Items(Integer index) const { return static_cast<TvqSortData*>(FItems->Get(index)); }
  Integer ItemIndexs(Integer index) const { return Items(index)->Pos; }
  Integer operator[](Integer index) const { return ItemIndexs(index); }
  bool SortInRealTime() const { return FSortInRealTime; }
  void SetSortInRealTime(bool v) { FSortInRealTime = v; }

  Integer CompareVData(const Variant& a, const Variant& b) const;

 private:
  void SortPositions();

  TvqDataSortCompare FDataSortCompare;
  TOwned<TList> FItems;
  Integer FLastMaxPos = 0;
  TOwned<TList> FPosItems;
  bool FPosSorted = false;
  bool FValueSorted = false;
  bool FSortInRealTime = true;
};
