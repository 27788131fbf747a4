// rkBasicDataLocal: the local cache of the master-data tables, one string
// grid per kind, from which bound edits read a record's values by typeid
// or rec. The host makes the object (a subclass that implements the
// virtual operations: loading, rec look-up, class paths) and hands it to
// the plug-in, whose copy only calls them.
//
// A cache row is the record whose rec is the row number; column 1 holds
// the kind's first catalogue field, column 2 the next, and so on. Rows are
// sparse: a row keeps only its filled cells. Row 0 is the grid's title row
// and never a record, so rec 0, negative recs (a failed look-up leaves -1)
// and recs at or beyond RowCount all read as "no record": every value "".
#pragma once

#include <array>

#include "bizcontrols/rkBasicRecordAll.h"
#include "platform/classes/Component.h"

class TDataSet;
class TStringGrid;
class TStrings;

// The cells of one cache row, read by field ordinal.
class TBasicLocalValue : public TObject {
 public:
  // The row's cells (not owned); null: no record.
  TStrings* ValueStrings() const { return FValueStrings; }
  void SetValueStrings(TStrings* v) { FValueStrings = v; }
  Integer BeginIndex() const { return FBeginIndex; }
  void SetBeginIndex(Integer v) { FBeginIndex = v; }
  // The cell at position field minus BeginIndex; "" without a row or for a
  // position outside it.
  String GetValue(TFieldsList AField) const;
  String Value(TFieldsList AField) const { return GetValue(AField); }

 private:
  TStrings* FValueStrings = nullptr;
  Integer FBeginIndex = 0;
};

using TLoadBasicLocalEvent = Delegate<void(TObject* Sender, TBasicType ABasicType, TDataSet* ADataSet)>;
using TLoadSpeBasicByRecEvent =
    Delegate<void(TObject* Sender, TBasicType ABasicType, Integer ARec, TDataSet* ADataSet)>;
using TLoadSpecBasicByIDEvent =
    Delegate<void(TObject* Sender, TBasicType ABasicType, const String& ATypeID, TDataSet* ADataSet)>;

class TGBasicDataLocalClass : public TComponent {
 public:
  explicit TGBasicDataLocalClass(TComponent* owner = nullptr);
  ~TGBasicDataLocalClass() override;

  // ---- the host's operations (the base answers "nothing") ----
  // Fills the kind's cache grid.
  virtual void LoadData(TBasicType ABasicType);
  virtual String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, Integer ARec);
  virtual String GetBasicLocalValue(TFieldsList AField, Integer ARec);
  virtual String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, const String& ATypeID);
  virtual String GetBasicLocalValue(TFieldsList AField, const String& ATypeID);
  // The rec of a typeid; negative when the kind's cache has no such record.
  virtual Integer GetBasicRec(TBasicType ABasicType, const String& ATypeID);
  virtual String GetFenClassPath(TFieldsList AField, const String& ATypeID);
  virtual String GetFenClassPath(TFieldsList AField, Integer ARec);
  virtual void Clear();
  virtual void ClearByBasicType(TBasicType ABasicType);
  virtual void GetAllSonIDList(TBasicType ABasicType, const String& ATypeID, TStrings* AList);
  // The length of an id down to level ALevel (from 1), and the length
  // that level ALevel adds; 0 when the host cannot tell.
  virtual Integer GetLevelLength(TBasicType ABasicType, Integer ALevel);
  virtual Integer GetCurLevelLen(TBasicType ABasicType, Integer ALevel);
  virtual Integer GetLevel(TBasicType ABasicType, const String& ATypeID);

  // The cache row of a record by typeid (loading the kind once when the
  // typeid is missing) or by rec (loading a kind that holds no record yet),
  // as the one shared result object, which the next call overwrites.
  TBasicLocalValue* GetLocalValueClass(TBasicType ABasicType, const String& ATypeID);
  TBasicLocalValue* GetLocalValueClass(TBasicType ABasicType, Integer nRec);

  // The kind's cache grid, made (empty) on first use.
  TStringGrid* Grid(TBasicType ABasicType);

  TBasicRecordAll_C* BasicRecordAll_C() const { return FBrac; }
  void SetBasicRecordAll_C(TBasicRecordAll_C* v) { FBrac = v; }
  TDataSet* ClientDataSet() const { return FCilentDataSet; }
  void SetClientDataSet(TDataSet* v) { FCilentDataSet = v; }
  TLoadBasicLocalEvent OnLoadBasicLocalEvent() const { return FOnLoadBasicLocalEvent; }
  void SetOnLoadBasicLocalEvent(const TLoadBasicLocalEvent& v) { FOnLoadBasicLocalEvent = v; }
  TLoadSpeBasicByRecEvent OnLoadSpeBasicByRec() const { return FOnLoadSpeBasicByRec; }
  void SetOnLoadSpeBasicByRec(const TLoadSpeBasicByRecEvent& v) { FOnLoadSpeBasicByRec = v; }
  TLoadSpecBasicByIDEvent OnLoadSpecBasicByID() const { return FOnLoadSpecBasicByID; }
  void SetOnLoadSpecBasicByID(const TLoadSpecBasicByIDEvent& v) { FOnLoadSpecBasicByID = v; }
  const String& DataSavePath() const { return FSavePath; }
  void SetDataSavePath(const String& v) { FSavePath = v; }
  const String& AccountName() const { return FDBName; }
  void SetAccountName(const String& v) { FDBName = v; }
  const String& Version() const { return FVersion; }
  void SetVersion(const String& v) { FVersion = v; }
  bool SaveDataToLocal() const { return FSaveDataToLocal; }
  void SetSaveDataToLocal(bool v) { FSaveDataToLocal = v; }
  const String& EtypeID() const { return FEtypeID; }
  void SetEtypeID(const String& v) { FEtypeID = v; }
  bool IgnoreError() const { return FIgnoreError; }
  void SetIgnoreError(bool v) { FIgnoreError = v; }
  // Records are loaded one at a time, on demand.
  bool FastLoad() const { return FFastLoad; }
  void SetFastLoad(bool v) { FFastLoad = v; }
  bool OneRecordLoad() const { return FOneRecordLoad; }
  void SetOneRecordLoad(bool v) { FOneRecordLoad = v; }
  Integer IncreaseValue() const { return FIncreaseValue; }
  void SetIncreaseValue(Integer v) { FIncreaseValue = v; }

 protected:
  // The cells of a record's row; null for a rec that is no record of the
  // kind's grid. With FastLoad the host is first asked for the record.
  TStrings* GetRowList(TBasicType ABasicType, Integer ARow);
  // The kind's grid has rows beyond its title row (reads only: no grid is
  // made in the host's object).
  bool KindHoldsRecords(TBasicType ABasicType) const;

 private:
  static constexpr size_t KindCount = size_t(TBasicType::btAll) + 1;
  std::array<TStringGrid*, KindCount> FGrid{};  // owned through the component list
  TBasicRecordAll_C* FBrac = nullptr;
  TDataSet* FCilentDataSet = nullptr;
  TLoadBasicLocalEvent FOnLoadBasicLocalEvent;
  TLoadSpeBasicByRecEvent FOnLoadSpeBasicByRec;
  TLoadSpecBasicByIDEvent FOnLoadSpecBasicByID;
  TBasicLocalValue* FBasicLocalValue;  // owned
  String FSavePath;
  String FDBName;
  String FVersion;
  bool FSaveDataToLocal = false;
  String FEtypeID;
  bool FIgnoreError = false;
  bool FFastLoad = false;
  bool FOneRecordLoad = false;
  Integer FIncreaseValue = 0;
};
