#include "bizcontrols/rkGTypeDefine.h"

#include "platform/rtl/SysUtils.h"

TBasicType BasicTypeOf(Integer ordinal) {
  if (ordinal < 0 || ordinal >= BasicTypeCount) throw ERangeError("Range check error");
  return TBasicType(ordinal);
}

TFieldsList FieldsListOf(Integer ordinal) {
  if (ordinal < 0 || ordinal >= FieldsListCount) throw ERangeError("Range check error");
  return TFieldsList(ordinal);
}
