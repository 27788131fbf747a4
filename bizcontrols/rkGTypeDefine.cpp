/*
 * Turns stored integers into enumeration values with a range check, copies parameter definitions
 * field by field, and fills the choice lists. Each list pairs a display text with an integer, for
 * the most part an enumeration ordinal, so the order of rows is free while the integers are not.
 */
#include "bizcontrols/rkGTypeDefine.h"

#include "platform/rtl/SysUtils.h"

TBasicType BasicTypeOf(Integer ordinal) {
  // The check has to come before the cast, which would accept other numbers too: 0 to 14 pass, -1
  // and 15 raise.
  if (ordinal < 0 || ordinal >= BasicTypeCount) throw ERangeError("Range check error");
  return TBasicType(ordinal);
}

TFieldsList FieldsListOf(Integer ordinal) {
  if (ordinal < 0 || ordinal >= FieldsListCount) throw ERangeError("Range check error");
  return TFieldsList(ordinal);
}

void TBusinessParamDefine::doClone(TBusinessParamDefine* ATarget) const {
  // Only the definition's own values are copied, not the component's owner or name. A field added
  // to the class needs a line here too.
  ATarget->SetIsGrid(FIsGrid);
  ATarget->_ID = _ID;
  ATarget->BasicType = BasicType;
  ATarget->IsNumeric = IsNumeric;
  ATarget->DateType = DateType;
  ATarget->IsOutputPara = IsOutputPara;
  ATarget->GroupID = GroupID;
  ATarget->ParamName = ParamName;
  ATarget->ParamComment = ParamComment;
  ATarget->ParamCaption = ParamCaption;
  ATarget->MatchControl = MatchControl;
  ATarget->ControlName = ControlName;
  ATarget->Value = Value;
}

void TSelectDisplayFormatClass::InitData() {
  TSelectDataClass::InitData();
  Add("普通格式", Integer(TDisplayFormat::dfNormal));
  Add("会计格式", Integer(TDisplayFormat::dfAccount));
  Add("末尾补零式", Integer(TDisplayFormat::dfEnd00));
  Add("大写式", Integer(TDisplayFormat::dfBig));
  Add("千分号格式", Integer(TDisplayFormat::dfSemicolon));
}

void TSelectAlignmentClass::InitData() {
  TSelectDataClass::InitData();
  Add("左对齐", 0);
  Add("右对齐", 1);
  Add("居中", 2);
}

void TSelectNumberTypeClass::InitData() {
  TSelectDataClass::InitData();
  Add("数量", Integer(TFieldsList::flNQty));
  Add("单价", Integer(TFieldsList::flNPrice));
  Add("含税单价", Integer(TFieldsList::flNHanTaxPrice));
  Add("金额", Integer(TFieldsList::flNTotal));
  Add("折扣", Integer(TFieldsList::flNDiscount));
  Add("税率", Integer(TFieldsList::flNTaxRate));
  // This is ordinal 387; 386, the memo field between it and the tax rate, is not offered.
  Add("整数", Integer(TFieldsList::flNInt));
}

void TFZGridTypeClass::InitData() {
  TSelectDataClass::InitData();
  Add("标准格式", Integer(TCostumeGridType::cgStandard));
  Add("总量格式", Integer(TCostumeGridType::cgTotal));
  Add("明细格式", Integer(TCostumeGridType::cgDetail));
}
