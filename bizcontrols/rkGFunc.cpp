/*
 * Supplies the neutral answers of the field catalogue and the number and selection helpers beside
 * it. Callers reach the catalogue through GetBGFuncs, and a derived catalogue overrides the
 * virtual lookups it has tables for. GetParTypeID, GetBeginFieldList and IsBasicField are not
 * virtual but build on virtual calls, so an override of the level length, the root id or the begin
 * ordinal changes their results too.
 */
#include "bizcontrols/rkGFunc.h"

#include "foundation/rkbasicfun.h"

using enum TFieldsList;
using enum TBasicType;
using enum TVchNumField;

// Constant initialisation makes the pointer null before any static constructor runs, so a call
// made that early gets the exception from GetBGFuncs, not a stray pointer.
constinit TrkBasicGFunctions* BGFuncs = nullptr;

TrkBasicGFunctions& GetBGFuncs() {
  // Before the host has asked for the retail plug object there is no
  // catalogue: refuse the call with a message instead of crashing on it.
  if (!BGFuncs) throw EBGFuncsMissing("字段目录尚未创建，请先建立零售插件对象");
  return *BGFuncs;
}

bool TrkBasicGFunctions::isTotalVchField(TVchNumField AField) {
  switch (AField) {
    case vcfTotal:
    case vcfDiscountTotal:
    case vcfTaxTotal:
    case vcfHanTaxTotal:
    case vcfCostTotal:
    case vcfFeeTotal:
    case vcfInTotal:
    case vcfTotal01:
    case vcfTotal02:
    case vcfTotal03:
    case vcfTotal04:
    case vcfSumTotal:
    case vcfRetailTotal:
    case vcfBeforeTotal:
    case vcfAdjustTotal:
    case vcfBargainTotal:
    case vcfSaleMoney:
      return true;
    default:
      return false;
  }
}

bool TrkBasicGFunctions::isCalcVchField(TVchNumField AField) {
  switch (AField) {
    case vcfNull:
    case vcfVchMemo:
    case vcfUnit:
    case vcfBaseUnitText:
    case vcfAssUnitText:
    case vcfAssUnitText2:
    case vcfCXFlag:
      return false;
    // The cases above name the exceptions: a field added to the enumeration counts as calculable
    // until it gets a case there.
    default:
      return true;
  }
}

TFieldsList TrkBasicGFunctions::HaveRightField(TBasicType) { return flNull; }
Integer TrkBasicGFunctions::GetBLevelLen(TBasicType) { return BASIC_LEVEL_LENGTH; }
// One level of zeros: a level length of 5 gives 00000. The length comes from the virtual call, so
// overriding GetBLevelLen alone also changes the root id.
String TrkBasicGFunctions::GetBRootID(TBasicType ABasicType) { return RepeatChar("0", GetBLevelLen(ABasicType)); }
String TrkBasicGFunctions::GetReturnRootID(TBasicType ABasicType) { return GetBRootID(ABasicType); }
String TrkBasicGFunctions::BasicTypeToString(TBasicType, const String&) { return String(); }
TFieldsList TrkBasicGFunctions::GetEndFieldList(TBasicType) { return flEnd; }
Integer TrkBasicGFunctions::GetBeginFieldsListOrd(TBasicType) { return -1; }
Integer TrkBasicGFunctions::GetOffSetOrFieldsList(TFieldsList) { return -1; }
TFieldsList TrkBasicGFunctions::GetOffSetOrFieldsList(Integer, Integer) { return flNull; }
TBasicType TrkBasicGFunctions::GetBasicTypeByField(TFieldsList) { return btNo; }
TFieldsList TrkBasicGFunctions::GetSonnumField(TBasicType) { return flNull; }
TFieldsList TrkBasicGFunctions::GetTypeidField(TBasicType) { return flNull; }
TFieldsList TrkBasicGFunctions::GetRecField(TBasicType) { return flNull; }
TFieldsList TrkBasicGFunctions::GetFullNameField(TBasicType) { return flNull; }
TFieldsList TrkBasicGFunctions::GetUsercodeField(TBasicType) { return flNull; }
TFieldsList TrkBasicGFunctions::GetRowIndexField(TBasicType) { return flNull; }
bool TrkBasicGFunctions::isSuitCol(const String&) { return false; }
bool TrkBasicGFunctions::CanUseTreeCoalition(TBasicType) { return true; }
bool TrkBasicGFunctions::GetBasicTypeStr(TBasicType, String&) { return false; }
bool TrkBasicGFunctions::IsTypeIdField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsRecField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsFullnameField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsUserCodeField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsBasicHideField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsSelectBasicField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsNumberField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsNumberField(TValueType) { return false; }
// False here makes IsBasicField true for every field until a derived catalogue overrides this.
bool TrkBasicGFunctions::IsNotBasicField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsBSFField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsMemoDateField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsSelectBasicFieldForOneBasic(TBasicType, TFieldsList) { return false; }
bool TrkBasicGFunctions::IsHejiField(TFieldsList) { return false; }
bool TrkBasicGFunctions::IsMoneyField(TFieldsList) { return false; }
bool TrkBasicGFunctions::isMustUseRecAsID(TBasicType) { return false; }
String TrkBasicGFunctions::BasicTypeToChar(TBasicType) { return String(); }
String TrkBasicGFunctions::GetBasicTypeCaption(TBasicType) { return String(); }
Integer TrkBasicGFunctions::GetBaiscTypesLevels(TBasicType) { return -1; }

bool TrkBasicGFunctions::haveSpecialChar(const String& AText, String& AChar) {
  // For the text a;b(c the answer is the opening bracket, since it is tested before the semicolon.
  // AChar keeps its old value when nothing is found.
  for (const char* c : {"%", "(", ")", "'", ";", ","}) {
    if (AText.find(c) == String::npos) continue;
    AChar = c;
    return true;
  }
  return false;
}

TFieldsList TrkBasicGFunctions::getPCostModeField() { return flNull; }
bool TrkBasicGFunctions::isIntField(TFieldsList AField) { return AField == flNInt; }
bool TrkBasicGFunctions::isNotInt(TFieldsList AField) { return AField != flNInt; }
String TrkBasicGFunctions::GetColumnName(TColName) { return String(); }

bool TrkBasicGFunctions::isBasicType(TBasicType ABasicType) {
  return ABasicType != btNo && ABasicType != btVchType && ABasicType != btNType && ABasicType != btAll;
}

bool TrkBasicGFunctions::isDateOrVchType(TFieldsList AField) { return AField == flNDate || AField == flNVchtype; }

String TrkBasicGFunctions::GetParTypeID(TBasicType ABasicType, const String& ATypeID) {
  Integer levelLen = GetBLevelLen(ABasicType);
  // With a level length of 5, 0000100002 becomes 00001, while 00001 is not longer than one level
  // and gives the root id. The comparison also keeps the subtraction from going below zero for
  // short ids.
  if (Length(ATypeID) > levelLen) return ATypeID.substr(0, ATypeID.size() - size_t(levelLen));
  return GetBRootID(ABasicType);
}

TFieldsList TrkBasicGFunctions::GetBeginFieldList(TBasicType ABasicType) {
  Integer ord = GetBeginFieldsListOrd(ABasicType);
  // The range check comes before the cast, so an ordinal from an override that lies outside the
  // field list gives flNull and not a value that names no field.
  return ord >= 0 && ord < FieldsListCount ? TFieldsList(ord) : flNull;
}

bool TrkBasicGFunctions::IsBasicField(TFieldsList AField) { return !IsNotBasicField(AField); }

// Relies on flVSF1 to flVSF10 standing next to each other in the enumeration; a value inserted
// between them would count as one of these fields.
bool IsVsfField(TFieldsList AField) { return AField >= flVSF1 && AField <= flVSF10; }

bool IsDsfField(TFieldsList AField) { return AField >= flDSF1 && AField <= flDSF5; }

bool AllowSaveCaption2LayOut(TFieldsList AField) {
  return IsVsfField(AField) || AField == flSelfAddtion || AField == flDisplayField;
}

// The value goes through text first, so numbers and numeric strings take one path to the chosen
// formatter. ADigital has no effect for dfBig, and IsTotal matters only there.
String GetDFString2(const Variant& AValue, Integer ADigital, TDisplayFormat ADisplayFormat, bool IsTotal) {
  Extended value = StringToFloat(VariantToStr(AValue));
  String text;
  switch (ADisplayFormat) {
    case TDisplayFormat::dfNormal:
      text = FloatToStringBit(ADigital, value);
      break;
    case TDisplayFormat::dfAccount:
      text = FloatToStringAccount(ADigital, value);
      break;
    case TDisplayFormat::dfEnd00:
      text = FloatToStringBitPlus0(ADigital, value);
      break;
    case TDisplayFormat::dfBig:
      text = FloatToBigMoney(IsTotal, value);
      break;
    case TDisplayFormat::dfSemicolon:
      text = FloatToStringSemicolon(ADigital, value);
      break;
    case TDisplayFormat::dfEnd00ZeroEmpty:
      text = FloatToStrPlus0ZeroEmpty(ADigital, value);
      break;
    case TDisplayFormat::dfAccount0:
      text = FloatToStringAccount0(ADigital, value);
      break;
  }
  // Only the exact text 0 is blanked: a formatter that yields 0.00 keeps its zeros on display.
  return text == "0" ? String() : text;
}

// Criteria are reset one by one, so one added to the struct keeps the previous request's value
// until it gets a line here.
void ClearZero(TSelectBasicParam& AParam) {
  AParam.SearchType = 0;
  AParam.BaseUnit = 0;
  AParam.DisplayStop = 0;
  AParam.SubjectType = TSubjectType::stAll;
  AParam.SearchString.clear();
  AParam.KTypeID.clear();
  AParam.Assistant1.clear();
  AParam.Assistant2.clear();
  AParam.Assistant3.clear();
  AParam.Assistant4.clear();
  AParam.Assistant5.clear();
}
