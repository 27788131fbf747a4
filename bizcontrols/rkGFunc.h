// rkGFunc: the field catalogue TrkBasicGFunctions, through which every
// framework control and grid asks which ordinal of TFieldsList plays which
// role for a kind of master data, and the unit routines that need no
// catalogue (the assist and per-bill field ranges, number display texts,
// resetting a selection request).
//
// The base class answers neutrally; the product catalogue (TBGFuncs of
// taxexport) overrides most slots with the program's tables. The virtual
// functions stand in the original's slot order, so a catalogue made by one
// framework copy answers the other copy's calls.
//
// BGFuncs is the one catalogue of this framework copy: the retail plug
// object creates it and frees it. Framework code never dereferences the
// global: it asks GetBGFuncs(), which raises EBGFuncsMissing while the
// catalogue does not exist (a form opened before the host asked for the
// retail plug object), instead of calling through a null pointer.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"
#include "foundation/rkTypeDefine.h"
#include "platform/rtl/SysUtils.h"

enum class TColName : uint8_t { tcnAssist1, tcnSuit, tcnSuitCode, tcnSuitDetailCount, tcnSuitCount, tcnSuitRec };

class TrkBasicGFunctions : public TObject {
 public:
  virtual bool isTotalVchField(TVchNumField AField);
  virtual bool isCalcVchField(TVchNumField AField);
  virtual TFieldsList HaveRightField(TBasicType ABasicType);
  virtual Integer GetBLevelLen(TBasicType ABasicType);
  virtual String GetBRootID(TBasicType ABasicType);
  virtual String GetReturnRootID(TBasicType ABasicType);
  virtual String BasicTypeToString(TBasicType ABasicType, const String& AText);
  virtual TFieldsList GetEndFieldList(TBasicType ABasicType);
  virtual Integer GetBeginFieldsListOrd(TBasicType ABasicType);
  // The offset of a field inside its kind's block.
  virtual Integer GetOffSetOrFieldsList(TFieldsList AField);
  // The field at an offset of a kind's block (the kind as its ordinal).
  virtual TFieldsList GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet);
  virtual TBasicType GetBasicTypeByField(TFieldsList AField);
  virtual TFieldsList GetSonnumField(TBasicType ABasicType);
  virtual TFieldsList GetTypeidField(TBasicType ABasicType);
  virtual TFieldsList GetRecField(TBasicType ABasicType);
  virtual TFieldsList GetFullNameField(TBasicType ABasicType);
  virtual TFieldsList GetUsercodeField(TBasicType ABasicType);
  virtual TFieldsList GetRowIndexField(TBasicType ABasicType);
  virtual bool isSuitCol(const String& AFieldName);
  virtual bool CanUseTreeCoalition(TBasicType ABasicType);
  virtual bool GetBasicTypeStr(TBasicType ABasicType, String& AText);
  virtual bool IsTypeIdField(TFieldsList AField);
  virtual bool IsRecField(TFieldsList AField);
  virtual bool IsFullnameField(TFieldsList AField);
  virtual bool IsUserCodeField(TFieldsList AField);
  virtual bool IsBasicHideField(TFieldsList AField);
  virtual bool IsSelectBasicField(TFieldsList AField);
  virtual bool IsNumberField(TFieldsList AField);
  virtual bool IsNumberField(TValueType AValueType);
  virtual bool IsNotBasicField(TFieldsList AField);
  virtual bool IsBSFField(TFieldsList AField);
  virtual bool IsMemoDateField(TFieldsList AField);
  virtual bool IsSelectBasicFieldForOneBasic(TBasicType ABasicType, TFieldsList AField);
  // A column that gets a sum.
  virtual bool IsHejiField(TFieldsList AField);
  virtual bool IsMoneyField(TFieldsList AField);
  virtual bool isMustUseRecAsID(TBasicType ABasicType);
  virtual String BasicTypeToChar(TBasicType ABasicType);
  virtual String GetBasicTypeCaption(TBasicType ABasicType);
  virtual Integer GetBaiscTypesLevels(TBasicType ABasicType);
  // The first of the refused characters (tested in the catalogue's order,
  // not by position in the text) goes to AChar.
  virtual bool haveSpecialChar(const String& AText, String& AChar);
  virtual TFieldsList getPCostModeField();
  virtual bool isIntField(TFieldsList AField);
  virtual bool isNotInt(TFieldsList AField);
  virtual String GetColumnName(TColName AColName);

  // These follow the virtual slots, so they follow an override.
  bool isBasicType(TBasicType ABasicType);
  bool isDateOrVchType(TFieldsList AField);
  // The id without its last level; the root id for an id of one level or
  // less (also for "").
  String GetParTypeID(TBasicType ABasicType, const String& ATypeID);
  // GetBeginFieldsListOrd as a field; flNull where that ordinal names no
  // field (the base catalogue's -1).
  TFieldsList GetBeginFieldList(TBasicType ABasicType);
  bool IsBasicField(TFieldsList AField);
};

KELO_EXCEPTION(EBGFuncsMissing, Exception);

// The catalogue of this framework copy; null until the retail plug object
// makes it. Framework code reads it through GetBGFuncs.
extern constinit TrkBasicGFunctions* BGFuncs;
// The catalogue; EBGFuncsMissing while there is none.
TrkBasicGFunctions& GetBGFuncs();

// flVSF1..flVSF10: the fields renamed per bill type.
bool IsVsfField(TFieldsList AField);
// flDSF1..flDSF5 only; flDSF6..flDSF10 do not count.
bool IsDsfField(TFieldsList AField);
// A per-bill field, flSelfAddtion or flDisplayField: their captions are
// saved with the layout.
bool AllowSaveCaption2LayOut(TFieldsList AField);
// The display text of a number: Null and texts that are no number count as
// 0; a result that reads exactly "0" is "".
String GetDFString2(const Variant& AValue, Integer ADigital, TDisplayFormat ADisplayFormat, bool IsTotal);
// Resets a selection request; its mode and source field stay.
void ClearZero(TSelectBasicParam& AParam);
