/*
 * Small helpers that fill, copy and reset grouping descriptors and grid column definitions, and
 * join text with a separator. The resets assign a default-constructed value, so new members are
 * reset too unless saved first. The keeping reset builds on the plain one.
 */
#include "bizcontrols/rkHelper.h"

#include "grids/uvqStdGrids.h"

void SetBSType(TBSRecord& ABSRecord, Integer AIndex, TFieldsList AFieldList, TBasicType ABasicType,
               TBasicType ABasicOtherType, TFieldsList AOtherIDField, bool AUseRec, TFieldsList AShowField,
               bool AUseRecOrig) {
  ABSRecord.Index = AIndex;
  ABSRecord.FieldList = AFieldList;
  ABSRecord.BasicType = ABasicType;
  ABSRecord.BasicOtherType = ABasicOtherType;
  ABSRecord.OtherIDField = AOtherIDField;
  ABSRecord.UseRec = AUseRec;
  ABSRecord.ShowField = AShowField;
  ABSRecord.UseRecOrig = AUseRecOrig;
}

void CopyBSType(TBSRecord& ADest, const TBSRecord& ASource) { ADest = ASource; }

void iniBSType(TBSRecord& ABSRecord) { ABSRecord = TBSRecord{}; }

// A definition without a grid column is neither child nor parent: both tests answer false.
bool isChildCol(const TGridFieldType& AField) {
  return AField.StdColumn && AField.StdColumn->ParentColumn() != nullptr;
}

bool isParentCol(const TGridFieldType& AField) {
  return AField.StdColumn && AField.StdColumn->GetChildColumnsCount() > 0;
}

void MakeStrSpeByChar(String& ASource, const String& AAddition, char ASeparator) {
  // An empty source counts as "nothing yet", so leading empty additions vanish: "" then "a" gives
  // "a", whereas "a" then "" gives "a,".
  if (ASource.empty()) ASource = AAddition;
  else {
    ASource += ASeparator;
    ASource += AAddition;
  }
}

void iniVchFieldList(TGridFieldType& AField) {
  bool expressVisible = AField.ExpressVisible;
  AField = TGridFieldType{};
  AField.ExpressVisible = expressVisible;
  AField.DisplayColWidth = 100;
}

void iniVchFieldListKeeping(TGridFieldType& AField) {
  // Everything to be kept must be saved before the reset wipes it; a further member needs both a
  // save here and a restore below. ExpressVisible survives through iniVchFieldList itself.
  bool canSetPassiveExpr = AField.CanSetPassiveExpr;
  String notInPassiveCol = std::move(AField.NotInPassiveCol);
  String passiveCalcExpr = std::move(AField.PassiveCalcExpr);
  TGMHaveNoRights haveNoRightOf = AField.HaveNoRightOf;
  TBasicType forBasicSelect = AField.ForBasicSelect;
  iniVchFieldList(AField);
  AField.CanSetPassiveExpr = canSetPassiveExpr;
  AField.NotInPassiveCol = std::move(notInPassiveCol);
  AField.PassiveCalcExpr = std::move(passiveCalcExpr);
  AField.HaveNoRightOf = haveNoRightOf;
  AField.ForBasicSelect = forBasicSelect;
}
