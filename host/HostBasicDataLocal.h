// The host's master-data cache: TGBasicDataLocalClass over the master
// tables of the host database (ptype, btype, etype, ktype).
//
// LoadData reads a kind's table whole into the kind's string grid: the row
// is the record's rec, column c (from 1) the kind's catalogue field c - 1
// places after its first, filled from the table column that the field
// table names for that field (DatabaseName; without a field table the
// typeid, rec, son count, full name and user code fields use their usual
// names). Only filled cells are stored. A typeid -> rec and a user code ->
// rec hash per kind answer the look-ups; a record whose rec is not a
// positive number of at most MaxRec is left out (its row could not be
// addressed, or would cost the memory of every row before it).
//
// Texts are GBK here, like every text the plug-in reads.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "bizcontrols/rkBasicDataLocal.h"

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
  Integer RecordCount(TBasicType ABasicType) const { return Integer(FIndex[size_t(ABasicType)].ByTypeid.size()); }

  static constexpr Integer MaxRec = 16 * 1024 * 1024;

 private:
  struct TKindIndex {
    bool Loaded = false;
    std::unordered_map<std::string, Integer> ByTypeid;
    std::unordered_map<std::string, Integer> ByUserCode;
  };
  static constexpr size_t KindCount = size_t(TBasicType::btAll) + 1;

  // The rec of a typeid, loading the kind once when it was never loaded.
  Integer RecOf(TBasicType ABasicType, const String& ATypeID);
  String Cell(TBasicType ABasicType, TFieldsList AField, Integer ARec);
  String TypeidOfRec(TBasicType ABasicType, Integer ARec);

  THostDatabase& FDb;
  std::array<TKindIndex, KindCount> FIndex;
};
