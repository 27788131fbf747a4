// rkAssitDataHelper: the host's definitions of assist-data (business-data)
// kinds: for each kind its ID, name, stored procedure, the procedure's
// parameters (output last) and the master-data kinds the parameters need,
// plus the kinds the user may not see and the host's procedure runner.
//
// The host makes, fills and frees this object; the plug-in only reads its
// lists and calls ExecQuery. The parameter lists in ParamsList and the
// definitions in them are owned here.
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"

class TParams;
class TDataSet;
class TBasicRecordAll_C;
class TBusinessParamDefine;

// Runs a stored procedure of the host: the parameter names and values in
// the procedure's order, the output parameters filled into AOutput (the
// computed value first). Raises on any failure.
using TExecProcedure = Delegate<void(const String& AProcName, const std::vector<String>& ANames,
                                     const std::vector<Variant>& AValues, TParams* AOutput)>;

class TrkAssitDataHelper : public TComponent {
 public:
  explicit TrkAssitDataHelper(TComponent* AOwner);
  ~TrkAssitDataHelper() override;

  // Entry text: the kind's name; object: its ID.
  TStringList* NameList() const { return FNameList.get(); }
  // Entry text: the procedure's name; object: the kind's ID.
  TStringList* ProcList() const { return FProcList.get(); }
  // Entry text: the kind's ID in decimal; object: a TList of the
  // procedure's parameter definitions in order.
  TStringList* ParamsList() const { return FParamsList.get(); }
  // Entry text: comma list of master-data kind ordinals; object: the ID.
  TStringList* BasicList() const { return FBasicList.get(); }
  // IDs in decimal of the kinds not offered.
  TStringList* NoShowList() const { return FNoShowTypeList.get(); }

  // Adds one kind with its parameter definitions (copied); the host's
  // way of filling the lists.
  void AddKind(Integer AID, const String& AName, const String& AProcName, const String& ABasicTypes,
               const std::vector<const TBusinessParamDefine*>& AParams);
  // Empties every list and frees the parameter definitions.
  void ClearKinds();
  // The definitions of a kind, in the procedure's order; empty when the
  // kind has none.
  std::vector<TBusinessParamDefine*> ParamsOf(Integer AID) const;

  Integer GetBasicIndex(Integer AID) const;
  Integer GetIndexByID(Integer AID) const;
  String GetStoreNameByID(Integer AID) const;
  bool CanShow(Integer AID) const;
  static bool isInTitle(Integer ABasicType, TStrings* AList);
  bool isNeedToShow(Integer AID, const TBasicTypes& ABasicTypes, TStrings* AControlsList) const;

  TDataSet* ClientDataSet() const { return FData; }
  void SetClientDataSet(TDataSet* v) { FData = v; }
  TBasicRecordAll_C* RecordAll() const { return FRecordAll; }
  void SetRecordAll(TBasicRecordAll_C* v) { FRecordAll = v; }
  const String& NoShowTypeList() const { return FNoShow; }
  // The comma text of IDs not offered; also fills the list.
  void SetNoShowTypeList(const String& v);

  TNotifyEvent OnLoadType;
  TNotifyEvent OnLoadParams;
  TExecProcedure ExecQuery;

 private:
  TOwned<TStringList> FNameList;
  TOwned<TStringList> FProcList;
  TOwned<TStringList> FParamsList;
  TOwned<TStringList> FBasicList;
  TOwned<TStringList> FNoShowTypeList;
  std::vector<Integer> FParamBegin, FParamEnd, FIDs;
  TDataSet* FData = nullptr;
  TBasicRecordAll_C* FRecordAll = nullptr;
  String FNoShow;
};
