// BGFunctions_C_Tovu: TBGFuncs, the program's field catalogue. For each
// kind of master data it says which block of TFieldsList belongs to the
// kind, which ordinals hold its typeid, son count, rec, full name and user
// code, its letter, levels and caption, and which fields are hidden,
// numeric, summed or money columns. Every answer is a fixed table: the
// object has no state.
//
// The retail plug object creates the one instance through the
// CreateBGFuncs hook, which this unit's initialisation sets, and frees it.
// The two offset look-ups go through the catalogue of the process
// (GetBGFuncs), as the original's did, so they need it installed.
#pragma once

#include "bizcontrols/rkGFunc.h"

class TBGFuncs : public TrkBasicGFunctions {
 public:
  TFieldsList HaveRightField(TBasicType ABasicType) override;
  TFieldsList GetEndFieldList(TBasicType ABasicType) override;
  Integer GetBeginFieldsListOrd(TBasicType ABasicType) override;
  Integer GetOffSetOrFieldsList(TFieldsList AField) override;
  TFieldsList GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet) override;
  TBasicType GetBasicTypeByField(TFieldsList AField) override;
  TFieldsList GetSonnumField(TBasicType ABasicType) override;
  TFieldsList GetTypeidField(TBasicType ABasicType) override;
  TFieldsList GetRecField(TBasicType ABasicType) override;
  TFieldsList GetFullNameField(TBasicType ABasicType) override;
  TFieldsList GetUsercodeField(TBasicType ABasicType) override;
  bool GetBasicTypeStr(TBasicType ABasicType, String& AText) override;
  bool IsTypeIdField(TFieldsList AField) override;
  bool IsRecField(TFieldsList AField) override;
  bool IsFullnameField(TFieldsList AField) override;
  bool IsUserCodeField(TFieldsList AField) override;
  bool IsBasicHideField(TFieldsList AField) override;
  bool IsSelectBasicField(TFieldsList AField) override;
  bool IsNumberField(TFieldsList AField) override;
  bool IsNumberField(TValueType AValueType) override;
  bool IsNotBasicField(TFieldsList AField) override;
  bool IsMemoDateField(TFieldsList AField) override;
  bool IsSelectBasicFieldForOneBasic(TBasicType ABasicType, TFieldsList AField) override;
  bool IsHejiField(TFieldsList AField) override;
  bool IsMoneyField(TFieldsList AField) override;
  bool isMustUseRecAsID(TBasicType ABasicType) override;
  String BasicTypeToChar(TBasicType ABasicType) override;
  String GetBasicTypeCaption(TBasicType ABasicType) override;
  Integer GetBaiscTypesLevels(TBasicType ABasicType) override;
  // "%", ",", "'", ";" in this order; parentheses are allowed here.
  bool haveSpecialChar(const String& AText, String& AChar) override;
};

void BGFunctions_C_TovuInitialize();
void BGFunctions_C_TovuFinalize();
