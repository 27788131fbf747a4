/*
 * Passes layout requests through to the host's events and works out a kind's default grid columns
 * from the shared field table. The column list first runs the order-string routine with no
 * entries, which only renumbers, and then collects the visible fields by display order. Both steps
 * work on the table itself, so asking for the list can change display orders that other users of
 * the table see.
 */
#include "bizcontrols/rkGridFieldConfigClass.h"

#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"

namespace {

// Cuts the text up to the first separator (removing the separator too);
// the whole rest when there is none.
String CutTo(String& AText, char ASeparator) {
  size_t p = AText.find(ASeparator);
  String head = AText.substr(0, p);
  // Without the npos case, p + 1 would wrap to 0 and erase nothing, and the loop in
  // ReadConfigString would never end on a last entry without ";".
  AText.erase(0, p == String::npos ? AText.size() : p + 1);
  return head;
}

}  // namespace

void TGGridFieldConfigClass::DoLoadGridFieldConfig(TObject*, TBasicType ABasicType, Integer nMoudle, char cMode,
                                                   const String& ATitle, const String& AUseGridLimit,
                                                   String& configstr, String& designstr, String& captionstr) {
  if (!FOnLoadGridFieldConfig) {
    KaiFaTip("TGGridFieldConfigClass未指定FOnLoadGridFieldConfig");
    return;
  }
  FOnLoadGridFieldConfig(this, ABasicType, nMoudle, cMode, ATitle, AUseGridLimit, configstr, designstr, captionstr);
}

void TGGridFieldConfigClass::DoRWLocalGridFieldConfig(TObject*, const String& sAssisTag, Integer nMoudle, char cMode,
                                                      String& configstr) {
  if (!FOnRWLocalGridFieldConfig) {
    KaiFaTip("TGGridFieldConfigClass未指定FOnRWLocalGridFieldConfig");
    return;
  }
  FOnRWLocalGridFieldConfig(this, sAssisTag, nMoudle, cMode, configstr);
}

void TGGridFieldConfigClass::ReadConfigString(TBasicType ABasicType, const String& szConfig) {
  TBasicRecordAll_C* table = FBasicRecordAll_C;
  if (!table) return;
  String rest = szConfig;
  while (rest.size() >= 2) {
    // One entry per ";"; the last one may lack it. An entry without both
    // commas is cut short and skipped, as is one whose caption names no
    // field.
    String entry = CutTo(rest, ';');
    size_t c1 = entry.find(','), c2 = c1 == String::npos ? c1 : entry.find(',', c1 + 1);
    if (c2 == String::npos) continue;
    // The caption is looked up without the kind, so an entry may change a field outside
    // ABasicType; the renumbering below covers only that kind's range.
    TBasicFieldType* field = table->FieldsArray(table->GetFieldsListByCaption(entry.substr(0, c1)));
    if (!field) continue;
    // Only an exact "T" shows the field: "Name,3,T" gives order 3 and visible, while "Name,3,t"
    // hides it.
    field->GridVisible = entry.substr(c2 + 1) == "T";
    field->DisplayOrder = StringToInt(entry.substr(c1 + 1, c2 - c1 - 1));
  }

  Integer first = Integer(table->BeginField(ABasicType)), last = Integer(table->EndField(ABasicType));
  Integer n = last - first;
  if (n <= 0) return;
  auto entryAt = [&](Integer id) { return table->FieldsArray(TFieldsList(id)); };
  // Ascending order matters: a duplicate moved to i + 1 may collide there and is settled in the
  // next pass. Orders 1, 1, 2 become 1, 2, 3. With 1, 1, 1 the third field pushes the second up,
  // giving 1, 3, 2. Orders below 1 are left alone.
  for (Integer i = 1; i <= n; ++i) {
    bool kept = false;
    for (Integer id = first; id <= last; ++id) {
      TBasicFieldType* e = IsFieldId(TFieldsList(id)) ? entryAt(id) : nullptr;
      if (!e || e->DisplayOrder != i) continue;
      if (!kept) {
        kept = true;
        continue;
      }
      for (Integer other = first; other <= last; ++other) {
        TBasicFieldType* o = IsFieldId(TFieldsList(other)) ? entryAt(other) : nullptr;
        if (o && o->DisplayOrder > i) ++o->DisplayOrder;
      }
      e->DisplayOrder = i + 1;
    }
  }
}

Integer TGGridFieldConfigClass::GetGridFieldConfigList(TBasicType ABasicType, Integer,
                                                       std::vector<TFieldsList>& AFields) {
  if (!FBasicRecordAll_C) {
    KaiFaTip("TGGridFieldConfigClass未指定FBasicRecordAll_C");
    return 0;
  }
  ReadConfigString(ABasicType, String());
  Integer first = Integer(FBasicRecordAll_C->BeginField(ABasicType));
  Integer last = Integer(FBasicRecordAll_C->EndField(ABasicType));
  Integer count = 0;
  for (Integer order = 1; order <= 20; ++order)
    for (Integer id = first; id <= last; ++id) {
      TBasicFieldType* e = IsFieldId(TFieldsList(id)) ? FBasicRecordAll_C->FieldsArray(TFieldsList(id)) : nullptr;
      if (!e || e->DisplayOrder != order || !e->GridVisible) continue;
      // The vector grows when needed but never shrinks, so old entries may remain behind the
      // returned count.
      if (Integer(AFields.size()) <= count) AFields.resize(size_t(count) + 1);
      AFields[size_t(count++)] = TFieldsList(id);
    }
  return count;
}
