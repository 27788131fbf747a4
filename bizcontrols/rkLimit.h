// rkLimit: the rights of the logged-in user: which master-data fields and
// which grid columns (per module number) a grid may show. The host makes
// and loads the object and hands it to the grids; data nobody loaded
// grants every right.
//
// Module numbers index a table of hidden-column lists. A negative module
// lies outside the table: it is allowed everything and cannot be changed.
// The table grows on demand to the module number plus ten entries, up to
// module 65,535; a module above that is refused ("growing fails") and
// nothing changes, so a stray number never allocates gigabytes.
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/classes/Component.h"

class TChaiStrings;
class TClientDataSet;

using TLoadEtypeBtnLimitEvent = Delegate<void(TObject* Sender, const String& AEtypeId)>;

class TLimitData : public TComponent {
 public:
  explicit TLimitData(TComponent* owner = nullptr);

  // May the user see this master-data field.
  bool GetBasicLimit(TFieldsList FieldOrd);
  // May the user see the column of that caption in the module's grids.
  bool GetGridLimit(Integer AMoudleNo, const String& AFieldCaption) const;
  // Allows (ASelect) or hides a column of a module.
  void SetGridLimit(Integer AMoudleNo, const String& AFieldCaption, bool ASelect);

  const String& EtypeId() const { return FEtypeId; }
  void SetEtypeId(const String& v) { FEtypeId = v; }
  const String& LimitString() const { return FLimitString; }
  void SetLimitString(const String& v) { FLimitString = v; }
  const String& BtnLimitString() const { return FBtnLimitString; }
  void SetBtnLimitString(const String& v) { FBtnLimitString = v; }
  TNotifyEvent OnLoadData() const { return FOnLoadData; }
  void SetOnLoadData(const TNotifyEvent& v) { FOnLoadData = v; }
  TLoadEtypeBtnLimitEvent OnLoadBtnLimit() const { return FOnLoadBtnLimit; }
  void SetOnLoadBtnLimit(const TLoadEtypeBtnLimitEvent& v) { FOnLoadBtnLimit = v; }
  // The basic-rights packet (rows BasicOrd, Offset, HasLimit).
  Variant BasicLimit() const;
  void SetBasicLimit(const Variant& AData);
  TClientDataSet* BasicLimitDataSet() const { return FBasicLimitDs; }
  // The hidden-column list of a module ("" outside the table).
  String GridLimit(Integer AMoudleNo) const;
  void SetGridLimitList(Integer AMoudleNo, const String& AList);
  Integer ModuleTableLength() const { return Integer(FData.size()); }
  Integer MoudleNo() const { return FMoudleNo; }
  void SetMoudleNo(Integer v) { FMoudleNo = v; }

  // The largest module number the table grows to.
  static constexpr Integer MaxMoudleNo = 65535;

 private:
  // Makes room for the module: grows the table to the module number plus
  // ten entries (new ones empty); false for a module above MaxMoudleNo.
  bool ExpandFData(Integer AMoudleNo);

  String FEtypeId;
  String FLimitString;
  String FBtnLimitString;
  TNotifyEvent FOnLoadData;
  std::vector<String> FData;
  String FGridLimitString;
  TChaiStrings* FChai;             // owned
  TLoadEtypeBtnLimitEvent FOnLoadBtnLimit;
  TClientDataSet* FBasicLimitDs;   // owned
  Integer FMoudleNo = 0;
};
