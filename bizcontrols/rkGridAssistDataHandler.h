// rkGridAssistDataHandler: the assist-data columns of one grid. Each column
// is defined by a "$" configuration string: the kind's ID, then six items
// per procedure parameter (from the row? control name, master-data kind,
// parameter name, fixed value, source). For a row the grid hands over the
// row's typeids (15 comma items, one per master-data kind); a column's
// value is the first output of the kind's procedure, run by the host.
//
// Nothing raises out of a column's value: a value that does not convert
// gives Null, a parameter without source gives Null without a call, and a
// procedure that fails or answers nothing gives an error box and an
// unassigned value (the grid then leaves the cell as it was).
//
// The system parameters are the grid's "name=value" list, passed after
// the procedure's own in their order.
#pragma once

#include <array>
#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Variant.h"

class TParams;

class TrkAssitDataHelper;
class TBasicRecordAll_C;

enum class TAssisComType : uint8_t { atUnKnown, atGrid, atEdit, atDate, atDateBegin, atDateEnd };

// Lists the form's visible master-data controls whose field is a fixed
// catalogue field or a user-defined one. Handler mode: name -> control.
// Otherwise grouped by kind: kind ordinal -> owned list of caption ->
// TRCapName. What the list held before is released; the form's controls
// are never freed.
void GetBasicComList(TComponent* AForm, TStringList* AList, TBasicRecordAll_C* ARecordAll, bool AIsGetHandler);
// Frees the groups a grouped listing made and empties the list.
void ClearBasicComList(TStringList* AList);

class TRCapName : public TObject {
 public:
  TRCapName(const String& ACaption, const String& AComName) : Caption(ACaption), ComName(AComName) {}
  String Caption;
  String ComName;
};

class TRCompParam : public TObject {
 public:
  String ParamName;
  Integer BasicType = 0;
  String Caption;
  String GridValues;
  TAssisComType CompType = TAssisComType::atUnKnown;
  TComponent* Comp = nullptr;  // not owned
  String Value;

  // Unassigned when the value has no source (no control, unknown source).
  Variant GetValue() const;
};

class TrkAssistColumnHandler : public TObject {
 public:
  TrkAssistColumnHandler(const String& ACaption, const String& AStoreName, TStrings* ASysParamList, Integer AID);
  ~TrkAssistColumnHandler() override;

  TrkAssitDataHelper* Helper() const { return FHelper; }
  void SetHelper(TrkAssitDataHelper* v) { FHelper = v; }
  TStrings* SysParamList() const { return FSysParamList; }
  void SetSysParamList(TStrings* v) { FSysParamList = v; }

  // The procedure's first output for the current row (see the unit's
  // note on failures).
  Variant GetValue();
  // The kinds whose typeids the parameters take from the grid's row.
  TBasicTypes RowKinds() const;

  std::vector<Integer> ParamIndexs;
  std::vector<String> ParamNames;
  Integer ID = 0;
  String Caption;
  String StoreName;
  TOwned<TStringList> CompParams;  // name -> owned TRCompParam

 private:
  Variant GetValueWith(std::vector<String>& names, std::vector<Variant>& values, TParams* output);

  TrkAssitDataHelper* FHelper = nullptr;
  TStrings* FSysParamList = nullptr;
  bool FBusy = false;
  std::vector<String> FNames;
  std::vector<Variant> FValues;
  TOwned<TParams> FOutput;
};

class TrkGridAssistHandler : public TObject {
 public:
  TrkGridAssistHandler(TComponent* AParentForm, TBasicRecordAll_C* ARecordAll, TrkAssitDataHelper* AHelper,
                       TStrings* ASysParamList);
  ~TrkGridAssistHandler() override;

  TComponent* ParentForm() const { return FParForm; }
  TBasicRecordAll_C* RecordAll() const { return FRa; }
  TrkAssitDataHelper* Helper() const { return FHelper; }
  TStrings* SysParamList() const { return FSysParamList; }
  void SetSysParamList(TStrings* v);

  // (Re)defines a column; a configuration that names no kind (ID not above
  // 0), a master-data kind outside 0..14 or a source outside 0..5 leaves
  // no column of that caption.
  void AddOneColumn(const String& ACaption, const String& AConfig);
  Variant GetValue(const String& ACaption);
  void SetGridValues(const String& AText);
  Integer GetIDByCaption(const String& ACaption) const;
  TrkAssistColumnHandler* Column(const String& ACaption) const;
  Integer ColumnCount() const { return ColumnList->Count(); }
  // The captions of the columns whose parameters come from the row's
  // typeid of that kind.
  const std::vector<String>& ColumnsOfKind(TBasicType AKind) const { return BtToColumnNames[size_t(AKind)]; }
  const TBasicTypes& GridBasicTypes() const { return FGBts; }
  TStringList* Controls() const { return FControls.get(); }
  // Forgets a column; nothing for a caption it does not hold.
  void RemoveColumn(const String& ACaption);

 private:

  TComponent* FParForm;
  TBasicRecordAll_C* FRa;
  TrkAssitDataHelper* FHelper;
  TOwned<TStringList> FControls;
  TBasicTypes FGBts;
  TStrings* FSysParamList;
  TOwned<TStringList> ColumnList;  // caption -> owned TrkAssistColumnHandler
  std::array<std::vector<String>, BasicTypeCount> BtToColumnNames;
};
