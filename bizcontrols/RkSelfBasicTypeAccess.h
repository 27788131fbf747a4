// RkSelfBasicTypeAccess: the user-defined master-data kinds (ids 100000 to
// 189999) and their records, with captions, visibility and class paths.
// The host makes the object and fills its two datasets through the load
// events; a load event the host did not assign reads as an empty table,
// and a table without a column a look-up needs answers as if no row
// matched. Ids put into filter literals have their quotes doubled.
#pragma once

#include "bizcontrols/RkLayoutAccess.h"

class THashtable;
class TStringList;

constexpr Integer SELFBASICTYPEGROUPIDBEIGN = 100000;
constexpr Integer SELFBASICTYPEGROUPIDEND = 190000;

// One record of a user-defined kind.
struct TSelfData {
  Integer SelfBtID = 0;
  Integer rec = 0;
  String Parid;
  String FullName;
  String UserCode;
  String PyCode;
  String Field1;
  String Field2;
  String Field3;
  String Field4;
  String TypeID;
};

using TOnLoadSelfBasicType = Delegate<void(TObject* Sender, TClientDataSet* ADataSet)>;
using TOnLoadSelfBasicData = Delegate<void(TObject* Sender, TClientDataSet* ADataSet)>;

class TRkSelfBasicTypeAccess : public TComponent {
 public:
  explicit TRkSelfBasicTypeAccess(TComponent* owner = nullptr);

  static bool IsSelfBasicType(Integer AID) {
    return AID >= SELFBASICTYPEGROUPIDBEIGN && AID < SELFBASICTYPEGROUPIDEND;
  }
  // The kind's name; "" when there is no such kind.
  String GetSelfBTName(Integer ASelfBtID);
  // Reloads, then lists the kinds (not stopped; deleted ones only with
  // IncludeDeleted; of the class when AClassID is 0 or more) into two new
  // lists the caller frees. Answers the number listed.
  Integer GetSelfBasicType(bool IncludeDeleted, TStringList*& AIDS, TStringList*& ANames, Integer AClassID);
  TSelfData GetSelfData(Integer ASelfBtID, const String& ATypeID);
  // Rec 0: an empty record; a rec no row has: an empty record with that rec.
  TSelfData GetSelfData(Integer ARec);
  // A new dataset (owned by this object) of the records of a kind (all
  // kinds for 0 and 100000), under a parent or all leaves.
  TClientDataSet* LoadSelfBasicData(Integer ASelfBtID, const String& AParid, bool AreLoad);
  // The names from the top-level class down to the record, joined by "\";
  // "" unless the trimmed typeid is a whole number of five-character levels.
  String GetFenClassPath(Integer ASelfBtID, const String& ATypeID);
  // New tables (the caller frees them) of a layout group's controls: their
  // non-empty captions, and their visibility.
  THashtable* GetSelfFieldsCaption(Integer AGroupID);
  THashtable* GetSelfFieldsVisible(Integer AGroupID);
  // Reloads the kinds, the records and the linked layout access.
  void RefreshData();

  TClientDataSet* SelfTypeData() const { return FSelfTypeDS; }
  TClientDataSet* SelfDataDataSet() const { return FSelfDataDS; }
  TOnLoadSelfBasicType OnLoadSelfBasicType() const { return FLoadSelfBasicType; }
  void SetOnLoadSelfBasicType(const TOnLoadSelfBasicType& v) { FLoadSelfBasicType = v; }
  TOnLoadSelfBasicData OnLoadSelfBasicData() const { return FLoadSelfBasicData; }
  void SetOnLoadSelfBasicData(const TOnLoadSelfBasicData& v) { FLoadSelfBasicData = v; }
  TRkLayoutAccess* LayoutAccess() const { return FLayoutAccess; }
  void SetLayoutAccess(TRkLayoutAccess* v) { FLayoutAccess = v; }
  // When 0 or more, record lists are limited to that class.
  Integer SelClassID() const { return FSelClassID; }
  void SetSelClassID(Integer v) { FSelClassID = v; }

 private:
  void LoadAll();
  void EnsureLoaded();
  THashtable* LayoutTable(Integer AGroupID, bool ACaptions);

  TNotifyEvent FDelSelfBasicTypeData;
  bool FIsInitData = false;
  TClientDataSet* FSelfDataDS;  // owned
  TClientDataSet* FSelfTypeDS;  // owned
  TOnLoadSelfBasicType FLoadSelfBasicType;
  TNotifyEvent FAddSelfBasicType;
  TNotifyEvent FDelSelfBasicType;
  TNotifyEvent FGetSelfFieldsCaption;
  TNotifyEvent FSaveSelfData;
  TOnLoadSelfBasicData FLoadSelfBasicData;
  TRkLayoutAccess* FLayoutAccess = nullptr;
  TNotifyEvent FClearData;
  Integer FSelClassID = -1;
};
