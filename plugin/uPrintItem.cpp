/*
 * Holds the print variables as untyped pointers in the inherited FList and finds them by a linear
 * scan that both adding methods rest on.
 */
#include "plugin/uPrintItem.h"

void TPrintItemList::Clear() {
  // Must run before the base Clear, because the items can be reached for deletion only through
  // FList.
  for (Integer i = 0; i < FList->Count(); ++i) delete static_cast<TPrintItem*>(FList->Get(i));
  TItemsObject::Clear();
}

void TPrintItemList::AddDefaultItems() { AddWithNotExist("QZV", Variant("QZV"), TValueType::vtString); }

Integer TPrintItemList::FindByName(const String& name) const {
  for (Integer i = 0; i < FList->Count(); ++i)
    if (SameText(Items(i)->Name, name)) return i;
  return -1;
}

void TPrintItemList::Add(const String& name, const OleVariant& value, TValueType dataType) {
  if (name.empty()) return;
  Integer i = FindByName(name);
  TPrintItem* item;
  if (i >= 0) {
    item = Items(i);
  } else {
    item = new TPrintItem;
    // Listed before its fields are filled, so Clear still frees it if an assignment below throws.
    FList->Add(item);
  }
  item->Name = name;
  item->Value = value.ToOleVariant();
  item->DataType = dataType;
}

void TPrintItemList::AddWithNotExist(const String& name, const OleVariant& value, TValueType dataType) {
  if (FindByName(name) == -1) Add(name, value, dataType);
}
