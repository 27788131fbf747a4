/*
 * Keeps named values in a vector whose slots are reused but not removed; an empty name marks a
 * free slot, which lookup skips.
 */
#include "bizcontrols/rkParamObjectUnit.h"

Integer TParamObject::IndexOf(const String& AParamName) const {
  for (Integer i = 0; i < FCount; ++i)
    if (!FParams[size_t(i)].ParamName.empty() && SameText(FParams[size_t(i)].ParamName, AParamName)) return i;
  return -1;
}

void TParamObject::Add(const String& AParamName, const Variant& AParamValue, bool IsSystem) {
  Integer i = IndexOf(AParamName);
  if (i >= 0) {
    FParams[size_t(i)].ParamValue = AParamValue;
    return;
  }
  for (TGParam& p : FParams)
    if (p.ParamName.empty()) {
      p = TGParam{AParamName, AParamValue, IsSystem};
      return;
    }
  FParams.push_back(TGParam{AParamName, AParamValue, IsSystem});
  // The count grows together with the vector and includes freed slots: add A and B, Clear, add C,
  // and Count is still 2 with C in slot 0.
  ++FCount;
}

void TParamObject::SetValue(const String& AParamName, const Variant& AParamValue, bool AddWhenNotExist) {
  Integer i = IndexOf(AParamName);
  if (i >= 0) FParams[size_t(i)].ParamValue = AParamValue;
  else if (AddWhenNotExist) Add(AParamName, AParamValue, false);
}

void TParamObject::Clear() {
  for (TGParam& p : FParams)
    if (!p.IsSystem) {
      p.ParamName.clear();
      p.ParamValue = Variant::Null();
    }
}
