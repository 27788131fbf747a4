/*
 * Searches and edits the per-field tables, which hold one entry and one configuration record for
 * each catalogue field. Look-ups walk the entry table by ordinal, and a rename builds a
 * TFieldConfig from the entry, passes it to the configuration object and then fires the caption
 * event. The configuration object copies that record into its own table and hands the stored copy
 * to the save event. A missing configuration object or save handler ends in a KaiFaTip message,
 * not in a failed result, so true from a rename means only that the field was accepted.
 */
#include "bizcontrols/rkBasicRecordAll.h"

#include <algorithm>

#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/SysUtils.h"

using enum TFieldsList;

bool IsFieldId(TFieldsList AField) { return AField >= flBegin && AField <= flEnd; }

namespace {

// The ids of a kind's range as the catalogue gives it, cut to the table so
// that a catalogue answering beyond it cannot make a look-up read past it.
struct TFieldIdRange {
  int First, Last;
};

// With flBegin 1 and flEnd 414, a catalogue answer of 0 to 500 becomes 1 to 414. An answer of 0 to
// 0 becomes 1 to 0, so the callers' loops run zero times and report flNull.
TFieldIdRange TableRange(const TBasicRecordAll& table, TBasicType ABasicType) {
  return {std::max(int(table.BeginField(ABasicType)), int(flBegin)),
          std::min(int(table.EndField(ABasicType)), int(flEnd))};
}

}  // namespace

// ------------------------------------------------------------ TBasicFieldType

TBasicFieldType::TBasicFieldType() : DataTypes(MakeOwned<TDataTypes>()) {}

// Writing 5 and then 8 leaves the value at 8 and the default at 5. A null Variant counts as the
// first write too.
void TBasicFieldType::SetValue(const Variant& AValue) {
  FValue = AValue;
  if (FInitialed) return;
  FDefaultValue = AValue;
  FInitialed = true;
}

// ------------------------------------------------------------ TBasicRecordAll

TBasicFieldType* TBasicRecordAll::FieldsArray(TFieldsList AField) const {
  return IsFieldId(AField) ? FFieldsArray[size_t(AField)].get() : nullptr;
}

// A null AEntry empties the slot. Pointers obtained earlier from FieldsArray for this id are
// invalid once the entry is replaced.
void TBasicRecordAll::SetFieldsArray(TFieldsList AField, TOwned<TBasicFieldType> AEntry) {
  if (!IsFieldId(AField)) return;
  FFieldsArray[size_t(AField)] = std::move(AEntry);
}

TFieldsList TBasicRecordAll::BeginField(TBasicType ABasicType) const {
  return GetBGFuncs().GetBeginFieldList(ABasicType);
}

TFieldsList TBasicRecordAll::EndField(TBasicType ABasicType) const { return GetBGFuncs().GetEndFieldList(ABasicType); }

TFieldsList TBasicRecordAll::GetFieldsListByDatabaseName(const String& AName) const {
  TFieldIdRange range = TableRange(*this, TBasicType::btAll);
  for (int id = range.First; id <= range.Last; ++id) {
    const TBasicFieldType* entry = FFieldsArray[size_t(id)].get();
    if (entry && SameText(entry->DatabaseName, AName)) return TFieldsList(id);
  }
  return flNull;
}

TFieldsList TBasicRecordAll::GetFieldsListByCaption(const String& ACaption) const {
  TFieldIdRange range = TableRange(*this, TBasicType::btAll);
  for (int id = range.First; id <= range.Last; ++id) {
    const TBasicFieldType* entry = FFieldsArray[size_t(id)].get();
    if (entry && entry->Caption == ACaption) return TFieldsList(id);
  }
  return flNull;
}

// Walks the whole table, not btAll's catalogue range, so this answer does not depend on the
// catalogue.
bool TBasicRecordAll::isSysDBNameOrSysCaption(const String& AText) const {
  for (int id = int(flBegin); id <= int(flEnd); ++id) {
    const TBasicFieldType* entry = FFieldsArray[size_t(id)].get();
    // Without this skip an empty AText would match every entry that has no database name.
    if (!entry || StringEmpty(entry->DatabaseName)) continue;
    if (SameText(entry->DatabaseName, AText) || SameText(entry->Caption, AText)) return true;
  }
  return false;
}

bool TBasicRecordAll::SaveOneFieldDisplayCaption(TFieldsList AField, const String& ACaption) {
  TBasicFieldType* entry = FieldsArray(AField);
  // Nothing to rename: the configuration would carry another field's
  // width and captions.
  if (!entry) return false;
  TrkBasicGFunctions& catalogue = GetBGFuncs();
  TFieldConfig config;
  // Keeps the low seven bits of the kind's ordinal: 5 stays 5, while 130 would become 2.
  config.cBasicOrd = Integer(catalogue.GetBasicTypeByField(AField)) & 0x7F;
  config.cOffSet = catalogue.GetOffSetOrFieldsList(AField);
  config.cDisplayCaption = ACaption;
  config.cColWidth = entry->DisplayColWidth;
  config.cDigital = entry->DataTypes->Digital();
  config.cCaption = entry->Caption;
  config.cAlignment = entry->AlignMent;
  config.cDisplayFormat = entry->DisplayFormat;
  // The entry is renamed before the configuration is saved, so the new caption stays in memory
  // even when nothing is there to save it.
  entry->DisplayCaption = ACaption;
  if (FBasicFieldConfigClass)
    FBasicFieldConfigClass->SaveOneFieldConfig(AField, config);
  else
    KaiFaTip(Name() + " 未指定FBasicFieldConfigClass");
  if (FOnChangeDisplayCap) FOnChangeDisplayCap(AField, ACaption);
  return true;
}

bool TBasicRecordAll::SaveOneVsfFieldDisplayCaption(TFieldsList AField, Integer AVchType, const String& ACaption,
                                                    const String& AControlName) {
  if (!IsFieldId(AField)) return false;
  if (FBasicFieldConfigClass)
    FBasicFieldConfigClass->SaveOneVsfFieldDisplayCaption(AField, AVchType, ACaption, AControlName);
  else
    KaiFaTip(" 未指定FBasicFieldConfigClass");
  // Listeners get the same event as for a general rename; the bill type is not passed on.
  if (FOnChangeDisplayCap) FOnChangeDisplayCap(AField, ACaption);
  return true;
}

// ----------------------------------------------------- TBasicFieldConfigClass

TFieldConfig* TBasicFieldConfigClass::FieldConfig(TFieldsList AField) {
  return IsFieldId(AField) ? &FFieldConfig[size_t(AField)] : nullptr;
}

void TBasicFieldConfigClass::SaveOneFieldConfig(TFieldsList AField, const TFieldConfig& AConfig) {
  TFieldConfig* stored = FieldConfig(AField);
  if (!stored) return;
  // Copied member by member because SaveOneFieldDisplayCaption leaves the others, such as cLength,
  // at their defaults. Assigning the whole record would reset the stored ones.
  stored->cBasicOrd = AConfig.cBasicOrd;
  stored->cOffSet = AConfig.cOffSet;
  stored->cCaption = AConfig.cCaption;
  stored->cDisplayCaption = AConfig.cDisplayCaption;
  stored->cColWidth = AConfig.cColWidth;
  stored->cDigital = AConfig.cDigital;
  stored->cAlignment = AConfig.cAlignment;
  stored->cDisplayFormat = AConfig.cDisplayFormat;
  // Set before the save so that the handler already sees the record as configured.
  stored->cConfig = true;
  SaveConfigToDataBase(AField);
}

// The handler gets the stored record itself by reference, so a change it makes stays in the table.
void TBasicFieldConfigClass::SaveConfigToDataBase(TFieldsList AField) {
  TFieldConfig* stored = FieldConfig(AField);
  if (!stored) return;
  if (FOnSaveFieldConfig)
    FOnSaveFieldConfig(this, *stored);
  else
    KaiFaTip(Name() + " 未指定FOnSaveFieldConfig");
}

void TBasicFieldConfigClass::SaveOneVsfFieldDisplayCaption(TFieldsList AField, Integer AVchType,
                                                           const String& ACaption, const String& AControlName) {
  if (!IsFieldId(AField)) return;
  if (FOnSaveVsfFieldConfig)
    FOnSaveVsfFieldConfig(this, AField, AVchType, ACaption, AControlName);
  else
    KaiFaTip(Name() + " 未指定FOnSaveVsfFieldConfig");
}
