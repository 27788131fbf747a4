// RkLayoutAccess: the layout table of the host's designed forms and grids
// (which control or user-defined grid field of a layout group shows what)
// and the business parameters. The host makes the object and fills its
// datasets through the load events; every look-up filters the layout
// table and leaves it unfiltered. A load event the host did not assign
// reads as an empty table, and a table without a column the look-up
// needs answers as if no row matched. Names and ids put into filter
// literals have their quotes doubled, so they never end the literal.
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/classes/Component.h"
#include "platform/db/DB.h"
#include "platform/rtl/Finally.h"

class TClientDataSet;

// One user-defined grid field of a layout group.
struct TDSFField {
  Integer GroupID = 0;
  Integer FieldDataType = 0;
  Integer Length = 0;
  Integer Digit = 0;
  Integer NumberType = 0;
  Integer BasicType = 0;
  Integer FieldsList = 0;
  Integer BasicTypeOther = 0;
  String ColumnName;
};

class TDSFFieldClass : public TObject {
 public:
  // A copy of the entry at a position from 0 (an empty entry outside).
  TDSFField GetDSFField(Integer AIndex) const;
  TDSFField Item(Integer AIndex) const { return GetDSFField(AIndex); }
  Integer Count() const { return FCount; }
  void Add(const TDSFField& AField);
  // A copy of the first entry of that column name (exact); GroupID and
  // FieldDataType 0 when there is none.
  TDSFField GetDSFFieldByDataBaseName(const String& AName) const;

 private:
  std::vector<TDSFField> FDSFField;
  Integer FCount = 0;
};

using TOnLoadLayOut = Delegate<void(TObject* Sender, TClientDataSet* ADataSet)>;
using TLoadBusinessParam = Delegate<void(TClientDataSet* ADataSet)>;
// Stores one user-defined grid field's definition; Sender is the editor.
// Raises when the definition could not be stored.
using TSaveDSFEvent = Delegate<void(TObject* Sender, const TDSFField& ADSFField)>;

class TRkLayoutAccess : public TComponent {
 public:
  explicit TRkLayoutAccess(TComponent* owner = nullptr);

  // The kind that the control "ed_" + AControlName of a group selects; 0
  // when no row matches.
  Integer GetBasicTypeOther(Integer AGroupID, const String& AControlName);
  // The same for the layout row of a catalogue field (group 0: any group).
  Integer GetBasicTypeOther(Integer AGroupID, TFieldsList AField);
  // A new list (the caller frees it) of the group's user-defined grid
  // fields, each carrying the group asked for.
  TDSFFieldClass* GetDsfFieldClass(Integer AGroupID);
  // Loads the layout table and then the business parameters again.
  void RefreshData();
  // The layout table's data packet (loaded first when needed).
  Variant LayoutDataSet();

  TOnLoadLayOut OnLoadLayout() const { return FLoadLayout; }
  void SetOnLoadLayout(const TOnLoadLayOut& v) { FLoadLayout = v; }
  TLoadBusinessParam LoadBusinessData() const { return FLoadBusinessData; }
  void SetLoadBusinessData(const TLoadBusinessParam& v) { FLoadBusinessData = v; }
  TSaveDSFEvent OnSaveDsf() const { return FSaveDSF; }
  void SetOnSaveDsf(const TSaveDSFEvent& v) { FSaveDSF = v; }
  TNotifyEvent OnSaveData() const { return FSaveData; }
  void SetOnSaveData(const TNotifyEvent& v) { FSaveData = v; }
  TNotifyEvent LoadBusinessDataNdx() const { return FLoadBusinessDataNdx; }
  void SetLoadBusinessDataNdx(const TNotifyEvent& v) { FLoadBusinessDataNdx = v; }
  TNotifyEvent ExecQuery() const { return FExecQuery; }
  void SetExecQuery(const TNotifyEvent& v) { FExecQuery = v; }
  TNotifyEvent OnSaveBusinessParam() const { return FSaveBusinessParam; }
  void SetOnSaveBusinessParam(const TNotifyEvent& v) { FSaveBusinessParam = v; }
  TClientDataSet* DataSet() const { return FDataSet; }
  TClientDataSet* BusinessDataSet() const { return FBusinessDataSet; }

 private:
  void LoadLayout();
  void EnsureLoaded();

  TSaveDSFEvent FSaveDSF;
  TOnLoadLayOut FLoadLayout;
  TClientDataSet* FDataSet;          // owned
  TClientDataSet* FBusinessDataSet;  // owned
  bool FIsInitData = false;
  bool FIsInitParam = false;
  TNotifyEvent FSaveData;
  TNotifyEvent FLoadBusinessDataNdx;
  TLoadBusinessParam FLoadBusinessData;
  TNotifyEvent FExecQuery;
  TNotifyEvent FSaveBusinessParam;
};

// Shared by the layout and user-defined kind look-ups.
namespace rkfilter {
// The text as a filter literal: in single quotes, quotes inside doubled.
String Quoted(const String& AText);
// True when the dataset is open and has every one of the columns.
bool HasColumns(TDataSet* ADataSet, std::initializer_list<const char*> AColumns);
// Runs AReader with the filter switched on; the filter is off and empty
// afterwards, also when AReader raises.
template <class F>
void WithFilter(TDataSet* ADataSet, const String& AFilter, F&& AReader) {
  ADataSet->SetFiltered(false);
  Finally restore{[ADataSet] {
    ADataSet->SetFiltered(false);
    ADataSet->SetFilter(String());
  }};
  ADataSet->SetFilter(AFilter);
  ADataSet->SetFiltered(true);
  AReader();
}
}  // namespace rkfilter
