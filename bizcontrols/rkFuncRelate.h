// rkFuncRelate: the related functions of each control number (a grid or a
// bound edit), cached as comma lists of function ids. The host makes the
// handler, assigns its loaders and hands it to grids and bound edits; only
// functions the user may open, of the running edition and marked for
// relating make a list.
#pragma once

#include "bizcontrols/rkFunctions.h"
#include "bizcontrols/rkMenuList.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"

class TDataSet;

class TrkRelate : public TObject {
 public:
  String FIDs;
};

using TOnGetRelateFuncsEvent =
    Delegate<void(TObject* Sender, const String& AETypeID, TDataSet* ADataSet, char AMode, Integer AControlNo)>;
using TOnExecuteRelateFuncSQL = Delegate<void(TObject* Sender, const String& ASQL)>;

class TrkFuncRelateHandler : public TComponent {
 public:
  explicit TrkFuncRelateHandler(TComponent* owner = nullptr);
  // Frees every cached entry and the cache.
  ~TrkFuncRelateHandler() override;

  // Loads the related functions of one control through OnLoadFromDB and
  // caches them; false without a loader, for a control number of 0 or
  // less, or when loading fails (nothing is cached then).
  bool LoadFromDB(Integer AControlNo);
  // The cached list, loading it on first use; "" when there is none.
  String GetRelates(Integer AControlNo);
  // Loads anew, then answers as GetRelates.
  String GetRelatesWithRefresh(Integer AControlNo);
  // Forgets the cached list of a control.
  void DeleteFromRalates(Integer AControlNo);
  // Hands a statement to the host; false without OnExecuteSQL or when it
  // raises.
  bool ExecuteSQL(const String& ASQL);

  TDataSet* ClientDataSet() const { return FData; }
  void SetClientDataSet(TDataSet* v) { FData = v; }
  const String& ETypeID() const { return FEtypeID; }
  void SetETypeID(const String& v) { FEtypeID = v; }
  TOnGetRelateFuncsEvent OnLoadFromDB() const { return FOnGetRelateFuncs; }
  void SetOnLoadFromDB(const TOnGetRelateFuncsEvent& v) { FOnGetRelateFuncs = v; }
  TrkFuncHandler* FuncHandler() const { return FFuncHandler; }
  void SetFuncHandler(TrkFuncHandler* v) { FFuncHandler = v; }
  TrkMenuDBHelpher* MenuHandler() const { return FMenuHandler; }
  void SetMenuHandler(TrkMenuDBHelpher* v) { FMenuHandler = v; }
  TOnExecuteRelateFuncSQL OnExecuteSQL() const { return FOnExecuteSQL; }
  void SetOnExecuteSQL(const TOnExecuteRelateFuncSQL& v) { FOnExecuteSQL = v; }

 private:
  TrkRelate* Cached(Integer AControlNo) const;

  TStringList* FRelates;  // control number in decimal -> owned TrkRelate
  TDataSet* FData = nullptr;
  String FEtypeID;
  TOnGetRelateFuncsEvent FOnGetRelateFuncs;
  TrkFuncHandler* FFuncHandler = nullptr;
  TrkMenuDBHelpher* FMenuHandler = nullptr;
  TOnExecuteRelateFuncSQL FOnExecuteSQL;
};
