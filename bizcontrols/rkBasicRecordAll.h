// rkBasicRecordAll: the host's table of every catalogue field
// (TBasicRecordAll, in practice TBasicRecordAll_C) with one entry
// (TBasicFieldType) per field id, and the field configuration
// (TBasicFieldConfigClass) that keeps one TFieldConfig per field and hands
// renamed captions to the host for saving.
//
// The host makes, fills and frees these objects; both framework copies
// share the declarations, and the plug-in only calls the operations below
// on the objects it is handed. Filling (InitFieldData) is the host's
// override: the plug-in's copy never implements it.
//
// Guarantees: every per-field operation refuses a field id outside
// flBegin..flEnd (1..414) and answers it as "nothing" (no change, null, 0,
// False), so an ordinal read from a stored layout can never index past the
// tables. The range of a kind (BeginField, EndField) is always the field
// catalogue's answer; the stored pairs are the host's own record and are
// never consulted. A missing entry is skipped by the look-ups.
#pragma once

#include <array>

#include "bizcontrols/rkGFunc.h"
#include "foundation/rkTypeDefine.h"
#include "platform/classes/Component.h"

class TDataSet;
class TFrmBasicConfig;
class TBasicFieldConfigClass;

// True for the ids that index the field tables (flBegin..flEnd).
bool IsFieldId(TFieldsList AField);

class TBasicFieldType : public TObject {
 public:
  TBasicFieldType();

  const Variant& Value() const { return FValue; }
  // The first write is also kept as the default value.
  void SetValue(const Variant& AValue);
  const Variant& DefaulValue() const { return FDefaultValue; }
  bool Initialed() const { return FInitialed; }

 private:
  Variant FValue;
  Variant FDefaultValue;
  bool FInitialed = false;

 public:
  String Caption;
  String DisplayCaption;
  String DatabaseName;
  TOwned<TDataTypes> DataTypes;
  TAlignment AlignMent = TAlignment::taLeftJustify;
  TDisplayFormat DisplayFormat = TDisplayFormat::dfNormal;
  Integer DisplayColWidth = 0;
  bool UserVisible = false;
  bool GridVisible = false;
  Integer DisplayOrder = 0;
  // The choice list of a choice field; the host owns it.
  TSelectDataClass* SelectData = nullptr;
  TBasicType BasicTypeOther = TBasicType::btNo;
  bool ExpressVisible = false;
  bool FixedField = false;
};

using TInitFieldsArrayEvent = Delegate<void(TObject* Sender)>;
using TChangeDisplayCapEvent = Delegate<void(TFieldsList AField, const String& ACaption)>;

class TBasicRecordAll : public TComponent {
 public:
  using TComponent::TComponent;

  // The entry of a field; null for a missing entry and for an id outside
  // the table.
  TBasicFieldType* FieldsArray(TFieldsList AField) const;
  // Puts an entry (the table owns it and frees the one it replaces); an id
  // outside the table is refused and the entry freed.
  void SetFieldsArray(TFieldsList AField, TOwned<TBasicFieldType> AEntry);

  // The first and last field of a kind, as the field catalogue answers.
  TFieldsList BeginField(TBasicType ABasicType) const;
  TFieldsList EndField(TBasicType ABasicType) const;

  TBasicFieldConfigClass* BasicFieldConfigClass() const { return FBasicFieldConfigClass; }
  void SetBasicFieldConfigClass(TBasicFieldConfigClass* v) { FBasicFieldConfigClass = v; }
  TInitFieldsArrayEvent OnInitFieldsArray() const { return FOnInitFieldsArray; }
  void SetOnInitFieldsArray(const TInitFieldsArrayEvent& v) { FOnInitFieldsArray = v; }
  TChangeDisplayCapEvent OnChangeDisplayCaption() const { return FOnChangeDisplayCap; }
  void SetOnChangeDisplayCaption(const TChangeDisplayCapEvent& v) { FOnChangeDisplayCap = v; }

  // First field of btAll's range whose database name equals AName, ignoring
  // case; flNull when none.
  TFieldsList GetFieldsListByDatabaseName(const String& AName) const;
  // First field of btAll's range whose caption equals ACaption exactly;
  // flNull when none.
  TFieldsList GetFieldsListByCaption(const String& ACaption) const;
  // True when an entry with a non-blank database name has that name or
  // that caption, ignoring case.
  bool isSysDBNameOrSysCaption(const String& AText) const;
  // Renames a field's display caption and hands the configuration to the
  // field configuration. False (nothing changed) for a refused id or a
  // missing entry.
  bool SaveOneFieldDisplayCaption(TFieldsList AField, const String& ACaption);
  // Renames a per-bill field for one bill type; the entry keeps its
  // caption. False for a refused id.
  bool SaveOneVsfFieldDisplayCaption(TFieldsList AField, Integer AVchType, const String& ACaption,
                                     const String& AControlName);
  void Clear() {}

 protected:
  // The host's set-up form.
  TFrmBasicConfig* configfrm = nullptr;
  // The host's record of each kind's range (A, P, B, E, K, D, R, N, Z, V, T,
  // M, ZF, ZS, BC, BV, BW, W, O, I, E2, J, C1, C2, C3, C4, G as begin/end
  // pairs, then end and begin of all, then VC, PC, PS, H, SM, L). Kept for
  // the host's own use; BeginField and EndField never read it.
  std::array<TFieldsList, 54> FStoredRanges{};
  TFieldsList FEndFieldAll = TFieldsList::flNull;
  TFieldsList FBeginFieldAll = TFieldsList::flNull;
  std::array<TFieldsList, 12> FStoredRanges2{};

 private:
  TBasicFieldConfigClass* FBasicFieldConfigClass = nullptr;
  TInitFieldsArrayEvent FOnInitFieldsArray;
  TChangeDisplayCapEvent FOnChangeDisplayCap;
  // Indexed by field ordinal; [0] stays empty.
  std::array<TOwned<TBasicFieldType>, FieldsListCount> FFieldsArray;
};

class TBasicRecordAll_C : public TBasicRecordAll {
 public:
  using TBasicRecordAll::TBasicRecordAll;
  // Fills the entries: the host's override; nothing here.
  virtual void InitFieldData() {}
};

// One field's configuration record, as the host saves it.
struct TFieldConfig {
  String cCaption;
  Integer cBasicOrd = 0;
  Integer cOffSet = 0;
  String cDisplayCaption;
  Integer cColWidth = 0;
  Integer cDigital = 0;
  Integer cLength = 0;
  TAlignment cAlignment = TAlignment::taLeftJustify;
  TDisplayFormat cDisplayFormat = TDisplayFormat::dfNormal;
  TValueType cValueType = TValueType::vtString;
  TFieldsList cNumberType = TFieldsList::flNull;
  bool cExpressVisible = false;
  TBasicType cBasicTypeOther = TBasicType::btNo;
  bool cUserVisible = false;
  bool cLayout = false;
  // The record was configured.
  bool cConfig = false;
};

using TOnLoadLayoutEvent = Delegate<void(TObject* Sender)>;
using TSaveFieldConfigEvent = Delegate<void(TObject* Sender, TFieldConfig& AConfig)>;
using TSaveVsfFieldConfig = Delegate<void(TObject* Sender, TFieldsList AField, Integer AVchType,
                                          const String& ACaption, const String& AControlName)>;

class TBasicFieldConfigClass : public TComponent {
 public:
  using TComponent::TComponent;

  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* v) { FParent = v; }
  TOnLoadLayoutEvent OnLoadLayout() const { return FOnLoadLayoutEvent; }
  void SetOnLoadLayout(const TOnLoadLayoutEvent& v) { FOnLoadLayoutEvent = v; }
  TNotifyEvent OnLoadFieldConfig() const { return FOnLoadFieldConfig; }
  void SetOnLoadFieldConfig(const TNotifyEvent& v) { FOnLoadFieldConfig = v; }
  TSaveFieldConfigEvent OnSaveFieldConfig() const { return FOnSaveFieldConfig; }
  void SetOnSaveFieldConfig(const TSaveFieldConfigEvent& v) { FOnSaveFieldConfig = v; }
  TSaveVsfFieldConfig OnSaveVsfFieldConfig() const { return FOnSaveVsfFieldConfig; }
  void SetOnSaveVsfFieldConfig(const TSaveVsfFieldConfig& v) { FOnSaveVsfFieldConfig = v; }
  TDataSet* ClientDataSet() const { return FClientDataSet; }
  void SetClientDataSet(TDataSet* v) { FClientDataSet = v; }

  // The stored record of a field; null for an id outside the table.
  TFieldConfig* FieldConfig(TFieldsList AField);
  // Copies kind, offset, captions, width, digits, alignment and format into
  // the stored record, marks it configured and saves it; the other members
  // keep their stored values.
  void SaveOneFieldConfig(TFieldsList AField, const TFieldConfig& AConfig);
  // Hands the stored record to OnSaveFieldConfig.
  void SaveConfigToDataBase(TFieldsList AField);
  void SaveOneVsfFieldDisplayCaption(TFieldsList AField, Integer AVchType, const String& ACaption,
                                     const String& AControlName);

 private:
  TComponent* FParent = nullptr;
  TOnLoadLayoutEvent FOnLoadLayoutEvent;
  // Indexed by field ordinal; [0] is never used.
  std::array<TFieldConfig, FieldsListCount> FFieldConfig;
  TNotifyEvent FOnLoadFieldConfig;
  TSaveFieldConfigEvent FOnSaveFieldConfig;
  TSaveVsfFieldConfig FOnSaveVsfFieldConfig;
  TDataSet* FClientDataSet = nullptr;
};
