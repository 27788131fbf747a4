/*
 * Answers whether a user may see a master-data field or a grid column. Field rights are rows of a
 * client dataset, found by filtering on kind and offset; column rights are one comma list of
 * hidden captions per module. Both lookups grant access when they hold no entry. Changes to column
 * rights edit the module's list through one shared splitter object and store the text back.
 */
#include "bizcontrols/rkLimit.h"

#include "bizcontrols/rkGFunc.h"
#include "foundation/RkClasss.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

// Modules 0 to 199 have an empty list from the start, so they need no growth.
TLimitData::TLimitData(TComponent* owner)
    : TComponent(owner), FData(200), FChai(Create<TChaiStrings>(this)), FBasicLimitDs(Create<TClientDataSet>(this)) {}

Variant TLimitData::BasicLimit() const { return FBasicLimitDs->Data(); }

void TLimitData::SetBasicLimit(const Variant& AData) { FBasicLimitDs->SetData(AData); }

String TLimitData::GridLimit(Integer AMoudleNo) const {
  return AMoudleNo >= 0 && AMoudleNo < Integer(FData.size()) ? FData[size_t(AMoudleNo)] : String();
}

void TLimitData::SetGridLimitList(Integer AMoudleNo, const String& AList) {
  if (AMoudleNo < 0 || !ExpandFData(AMoudleNo)) return;
  FData[size_t(AMoudleNo)] = AList;
}

bool TLimitData::GetBasicLimit(TFieldsList FieldOrd) {
  TrkBasicGFunctions& cat = GetBGFuncs();
  Integer kind = Integer(cat.GetBasicTypeByField(FieldOrd));
  Integer offset = cat.GetOffSetOrFieldsList(FieldOrd);
  // Closed is the packet's Null: nothing was ever loaded. A packet without
  // the three columns restricts nothing either.
  if (!FBasicLimitDs->Active() || !FBasicLimitDs->FindField("BasicOrd") || !FBasicLimitDs->FindField("Offset") ||
      !FBasicLimitDs->FindField("HasLimit"))
    return true;
  // The filter stays on after the call, so the dataset then exposes only the last row set asked
  // for; each lookup sets its own filter before reading.
  FBasicLimitDs->SetFiltered(false);
  FBasicLimitDs->SetFilter(" BasicOrd = " + IntToStr(kind) + "  AND Offset =" + IntToStr(offset));
  FBasicLimitDs->SetFiltered(true);
  if (FBasicLimitDs->IsEmpty()) return true;
  // Despite the column's name, 1 means the field may be seen, and any other value refuses it.
  return FBasicLimitDs->FieldByName("HasLimit")->AsInteger() == 1;
}

bool TLimitData::GetGridLimit(Integer AMoudleNo, const String& AFieldCaption) const {
  if (AMoudleNo < 0 || AMoudleNo >= Integer(FData.size())) return true;
  const String& list = FData[size_t(AMoudleNo)];
  if (list.empty()) return true;
  // Items are compared whole and case-sensitively; the empty items of the
  // "," left by an emptied list match nothing, not even an empty caption.
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    size_t to = comma == String::npos ? list.size() : comma;
    if (to > from && std::string_view(list).substr(from, to - from) == AFieldCaption) return false;
    if (comma == String::npos) break;
    from = comma + 1;
  }
  return true;
}

void TLimitData::SetGridLimit(Integer AMoudleNo, const String& AFieldCaption, bool ASelect) {
  if (AMoudleNo < 0 || !ExpandFData(AMoudleNo)) return;
  // The splitter is reused for all modules, so it must be loaded with this module's list before
  // every edit.
  FChai->SetChaiStrings(FData[size_t(AMoudleNo)]);
  if (ASelect) {
    if (FChai->Find(AFieldCaption)) FChai->Delete(AFieldCaption);
  } else if (!FChai->Find(AFieldCaption)) {
    FChai->Add(AFieldCaption);
  }
  FData[size_t(AMoudleNo)] = FChai->ChaiStrings().empty() ? String(",") : FChai->ChaiStrings();
}

// Callers must reject negative numbers first: they are below the table size, so this would answer
// true for them. Module 205 in a table of 200 grows it to 215 entries, and existing lists keep
// their positions.
bool TLimitData::ExpandFData(Integer AMoudleNo) {
  if (AMoudleNo < Integer(FData.size())) return true;
  // Checked before the addition: AMoudleNo + 10 cannot overflow here.
  if (AMoudleNo > MaxMoudleNo) return false;
  FData.resize(size_t(AMoudleNo) + 10);
  return true;
}
