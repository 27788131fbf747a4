// The host's service objects over its database: the framework classes the
// host hands to the plug-in through IExistForm, with the host's side of
// each (what the framework leaves to the host: filling, loading, saving).
//
// Tables (schema step 2): BasicFieldInfo, FieldConfig, VsfFieldCaption
// (field table and renamed captions), GridLayout, GridLocalLayout (grid
// layouts), Layout, BusinessParam (designed layouts), SelfBasicType,
// SelfBasicData (user-defined kinds), BasicLimit, GridLimit (rights),
// Functions, FuncLimit, Menus (functions and menus), ControlRelateFuncs
// (related functions, through the procedure rk_ControlRelateFuncs),
// VchType (bill types).
//
// What the plug-in hands to a save event is stored at once; a failure is
// the host's error line (and an exception where the framework reports
// failure by one: a related-function statement).
#pragma once

#include <set>

#include "bizcontrols/RkLayoutAccess.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkGridFieldConfigClass.h"
#include "bizcontrols/rkLimit.h"

class THostDatabase;
class THostScreen;

// The field table, filled from BasicFieldInfo with the stored
// configuration (FieldConfig) laid over it.
class THostBasicRecordAll : public TBasicRecordAll_C {
 public:
  THostBasicRecordAll(TComponent* owner, THostDatabase& db);
  // Reads every entry anew; the configuration object (when set) gets the
  // stored configuration records.
  void InitFieldData() override;

 private:
  THostDatabase& FDb;
};

// The function list of one employee: every function of Functions, the
// right withheld where FuncLimit names it for the employee.
class THostFuncHandler : public TrkFuncHandler {
 public:
  THostFuncHandler(TComponent* owner, THostDatabase& db);
  void LoadFromDB(const String& AEtypeID);

 private:
  THostDatabase& FDb;
};

// The system menus and the employee's own menus (Menus), as trees.
class THostMenuDBHelpher : public TrkMenuDBHelpher {
 public:
  THostMenuDBHelpher(TComponent* owner, THostDatabase& db);
  void LoadFromDB(const String& AEtypeID);

 private:
  void LoadTree(const String& AEtypeID, bool ASystem);
  THostDatabase& FDb;
};

// The bill types (VchType) as a choice list: caption the name, value the
// bill type number.
class THostSelectVchtypeClass : public TSelectVchtypeClass {
 public:
  THostSelectVchtypeClass(TComponent* owner, THostDatabase& db);

 protected:
  void InitData() override;

 private:
  THostDatabase& FDb;
};

// The handlers of the services' events, over the database.
class THostServiceEvents : public TObject {
 public:
  THostServiceEvents(THostDatabase& db, THostScreen& screen) : FDb(db), FScreen(screen) {}

  // TBasicFieldConfigClass: a renamed field's record into FieldConfig; a
  // per-bill caption into VsfFieldCaption.
  void SaveFieldConfig(TObject* Sender, TFieldConfig& AConfig);
  void SaveVsfFieldConfig(TObject* Sender, TFieldsList AField, Integer AVchType, const String& ACaption,
                          const String& AControlName);
  // TGGridFieldConfigClass: R reads the three strings (empty when nothing
  // is stored), W writes them, G the layout only, C the captions only.
  void LoadGridFieldConfig(TObject* Sender, TBasicType ABasicType, Integer nMoudle, char cMode,
                           const String& ATitle, const String& AUseGridLimit, String& configstr,
                           String& designstr, String& captionstr);
  // R reads the local layout string, W stores it.
  void RWLocalGridFieldConfig(TObject* Sender, const String& sAssisTag, Integer nMoudle, char cMode,
                              String& configstr);
  // TRkLayoutAccess and TRkSelfBasicTypeAccess loaders.
  void LoadLayout(TObject* Sender, TClientDataSet* ADataSet);
  void LoadBusinessParam(TClientDataSet* ADataSet);
  void LoadSelfBasicType(TObject* Sender, TClientDataSet* ADataSet);
  void LoadSelfBasicData(TObject* Sender, TClientDataSet* ADataSet);
  // TRkLayoutAccess.OnSaveDsf: the definition of a user-defined grid field
  // into Layout (inserted, or its row of the group and column replaced),
  // in one transaction; the catalogue fields are stored as offsets within
  // their kinds, a number kind of 0 as -1. Raises after the error line
  // when it cannot be stored, so the editor stays open.
  void SaveDsf(TObject* Sender, const TDSFField& AField);
  // TLimitData: the rights of its employee (EtypeId).
  void LoadLimit(TObject* Sender);
  // TrkFuncRelateHandler: rk_ControlRelateFuncs in mode AMode; statements
  // "Execute name args" run as procedure calls, anything else is refused
  // (error line and an exception, so ExecuteSQL answers False).
  void LoadRelateFuncs(TObject* Sender, const String& AETypeID, TDataSet* ADataSet, char AMode,
                       Integer AControlNo);
  void ExecuteRelateSQL(TObject* Sender, const String& ASQL);
  // The control numbers whose related functions were loaded.
  const std::set<Integer>& LoadedControls() const { return FLoadedControls; }
  void ForgetLoadedControls() { FLoadedControls.clear(); }

 private:
  void Error(const String& text);
  void FillDataSet(TDataSet* ADataSet, const String& sql, const std::vector<Variant>& args = {});

  THostDatabase& FDb;
  THostScreen& FScreen;
  std::set<Integer> FLoadedControls;
};
