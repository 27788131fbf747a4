/*
 * Fills a list of caption and value pairs from which a data type is picked. The order of the Add
 * calls is the order of the entries: fixed types, catalogue kinds, user-defined kinds, then the
 * two optional closing entries. The constructor flags decide which optional entries appear.
 */
#include "bizgrid/RkLayout.h"

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkGFunc.h"
#include "platform/classes/StringList.h"

TSelectBasicTypeClass::TSelectBasicTypeClass(TComponent* AOwner, bool AAllowDate, bool AAllowMatch, bool AAllowURL,
                                             bool AAllowBusiness, TRkSelfBasicTypeAccess* ASelfBasicTypeAccess,
                                             bool AIncludeDeleted, TStrings* AWithoutBasicType)
    : TSelectDataClass(AOwner),
      FSelfBasicTypeAccess(ASelfBasicTypeAccess),
      FAllowDate(AAllowDate),
      FAllowMatch(AAllowMatch),
      FAllowURL(AAllowURL),
      FAllowBusiness(AAllowBusiness),
      FIncludeDeleted(AIncludeDeleted),
      FWithoutBasicType(AWithoutBasicType) {}

void TSelectBasicTypeClass::InitData() {
  TSelectDataClass::InitData();
  Add("文本", Variant(ValueText));
  Add("数值", Variant(ValueNumber));
  if (FAllowDate) Add("日期", Variant(ValueDate));
  if (FAllowURL) Add("网址", Variant(ValueURL));
  for (Integer kind = 1; kind <= 13; ++kind) {
    const String caption = GetBGFuncs().GetBasicTypeCaption(TBasicType(kind));
    // A kind without a caption is left out, so the kind numbers offered can have gaps.
    if (caption.empty()) continue;
    // The excluded kinds are listed as decimal text: an entry "3" drops kind 3.
    if (FWithoutBasicType && FWithoutBasicType->IndexOf(IntToStr(kind)) >= 0) continue;
    Add(caption, Variant(kind));
  }
  if (FSelfBasicTypeAccess) {
    TStringList* ids = nullptr;
    TStringList* names = nullptr;
    FSelfBasicTypeAccess->GetSelfBasicType(FIncludeDeleted, ids, names, -1);
    // The lists come back through the pointer arguments and are freed here, also when an Add
    // throws.
    TOwned<TStringList> ownIds(ids), ownNames(names);
    // Ids and names pair by index; surplus entries of the longer list are ignored.
    for (Integer i = 0; ids && names && i < ids->Count() && i < names->Count(); ++i) {
      // A kind's id is its value, as a number like every other value here;
      // a stored id that is no number is no kind.
      const Integer id = StrToIntDef(ids->Strings(i), 0);
      if (!TRkSelfBasicTypeAccess::IsSelfBasicType(id)) continue;
      Add(names->Strings(i), Variant(id));
    }
  }
  if (FAllowMatch) Add("基本信息字段", Variant(ValueMatch));
  if (FAllowBusiness) Add("业务数据", Variant(ValueBusiness));
}
