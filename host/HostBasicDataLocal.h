// The host's master-data cache: TGBasicDataLocalClass over the master
// tables of the host database (ptype, btype, etype, ktype).
//
// LoadData reads a kind's table whole into the kind's string grid: the row
// is the record's rec, column c (from 1) the kind's catalogue field c - 1
// places after its first, filled from the table column that the field
// table names for that field (DatabaseName; without a field table the
// typeid, rec, son count, full name and user code fields use their usual
// names). Only filled cells are stored, each row's in one block reserved
// once. A typeid -> rec and a user code -> rec hash per kind answer the
// look-ups, holding only recs when the key is a cached cell (the key is
// read back from the row); a record whose rec is not a
// positive number of at most MaxRec is left out (its row could not be
// addressed, or would cost the memory of every row before it).
//
// Texts are GBK here, like every text the plug-in reads.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bizcontrols/rkBasicDataLocal.h"
#include "platform/db/RecordStore.h"

class TStringGrid;

// Recs by a text key, open addressing over slots of a rec (0 is empty)
// and the key's hash, so that only a matching hash reads the key. The
// key of a rec is read back from the cache row's cell when the key is a
// cached column, else kept here in an arena.
class THostRecIndex {
 public:
  // Keys read from this grid column (< 0: kept here).
  void Start(const TStringGrid* grid, Integer col, size_t expected);
  // The rec of key; -1 when none.
  Integer Find(std::string_view key) const;
  // Adds key -> rec; an existing key keeps its rec unless replace.
  void Put(std::string_view key, Integer rec, bool replace) { Put(key, HashOf(key), rec, replace); }
  void Put(std::string_view key, uint32_t hash, Integer rec, bool replace);
  // Asks the memory of a key's first slot ahead of its Put (a load's
  // slots are touched at random).
  void Prefetch(uint32_t hash) const {
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)], 1);
  }
  static uint32_t HashOf(std::string_view key);
  size_t Count() const { return FCount; }
  // Every key with its rec, in no order.
  void ForEach(const std::function<void(std::string_view key, Integer rec)>& f) const;
  void Clear();

 private:
  std::string_view KeyAt(size_t slot) const;
  size_t SlotOf(std::string_view key, uint32_t hash, bool& found) const;
  void Grow();
  const TStringGrid* FGrid = nullptr;
  Integer FCol = -1;
  struct TSlot {
    int32_t Rec;
    uint32_t Hash;
  };
  std::vector<TSlot> FSlots;
  std::vector<uint64_t> FKeys;  // stored-text slots when keys are kept here
  TTextArena FArena;
  size_t FCount = 0;
};

class THostDatabase;

class THostBasicDataLocal : public TGBasicDataLocalClass {
 public:
  THostBasicDataLocal(TComponent* owner, THostDatabase& db);

  void LoadData(TBasicType ABasicType) override;
  String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, Integer ARec) override;
  String GetBasicLocalValue(TFieldsList AField, Integer ARec) override;
  String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, const String& ATypeID) override;
  String GetBasicLocalValue(TFieldsList AField, const String& ATypeID) override;
  Integer GetBasicRec(TBasicType ABasicType, const String& ATypeID) override;
  String GetFenClassPath(TFieldsList AField, const String& ATypeID) override;
  String GetFenClassPath(TFieldsList AField, Integer ARec) override;
  void Clear() override;
  void ClearByBasicType(TBasicType ABasicType) override;
  void GetAllSonIDList(TBasicType ABasicType, const String& ATypeID, TStrings* AList) override;
  // Every level of every kind is the catalogue's level length long.
  Integer GetLevelLength(TBasicType ABasicType, Integer ALevel) override;
  Integer GetCurLevelLen(TBasicType ABasicType, Integer ALevel) override;
  Integer GetLevel(TBasicType ABasicType, const String& ATypeID) override;

  // The rec of the record with that user code (exact); -1 when the kind's
  // cache has none. Loads the kind once when it was never loaded.
  Integer GetRecByUserCode(TBasicType ABasicType, const String& AUserCode);
  // The master table of a kind; null for a kind without one.
  static const char* TableOf(TBasicType ABasicType);
  bool Loaded(TBasicType ABasicType) const { return FIndex[size_t(ABasicType)].Loaded; }
  // Records of the last load of the kind.
  Integer RecordCount(TBasicType ABasicType) const { return Integer(FIndex[size_t(ABasicType)].ByTypeid.Count()); }

  static constexpr Integer MaxRec = 16 * 1024 * 1024;

 private:
  struct TKindIndex {
    bool Loaded = false;
    THostRecIndex ByTypeid;
    THostRecIndex ByUserCode;
  };
  static constexpr size_t KindCount = size_t(TBasicType::btAll) + 1;

  // The rec of a typeid, loading the kind once when it was never loaded.
  Integer RecOf(TBasicType ABasicType, const String& ATypeID);
  String Cell(TBasicType ABasicType, TFieldsList AField, Integer ARec);
  String TypeidOfRec(TBasicType ABasicType, Integer ARec);

  THostDatabase& FDb;
  std::array<TKindIndex, KindCount> FIndex;
};
