// TCollection and TCollectionItem; see Collection.h for the rules kept.
#include "platform/classes/Collection.h"

#include <algorithm>

#include "platform/rtl/Format.h"

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) {
    // The collection is told while the item is still listed and has its index. The descendant's
    // part is already destroyed here, so Notify must treat it as a plain TCollectionItem.
    FCollection->Notify(this, TCollectionNotification::cnDeleting);
    FCollection->RemoveItem(this);
  }
}

void TCollectionItem::SetCollection(TCollection* value) {
  if (value == FCollection) return;
  // Leaving comes first, because RemoveItem clears FCollection, which InsertItem then sets. The
  // new collection also gives the item a new ID from its own count.
  if (FCollection) FCollection->RemoveItem(this);
  if (value) value->InsertItem(this);
}

Integer TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  return Integer(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(Integer value) {
  Integer cur = Index();
  if (cur < 0 || cur == value) return;
  auto& items = FCollection->FItems;
  if (value < 0 || value >= Integer(items.size())) FCollection->Error(value);
  items.erase(items.begin() + cur);
  items.insert(items.begin() + value, this);
  Changed(true);
}

void TCollectionItem::Changed(bool allItems) {
  if (!FCollection || FCollection->FUpdateCount != 0) return;
  FCollection->Update(allItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

TCollection::TCollection(TItemFactory itemFactory) : FItemFactory(std::move(itemFactory)) {}

TCollection::~TCollection() {
  // Keeps the removals below from calling Update on a collection that is being destroyed. The loop
  // ends because each item's destructor takes it out of FItems.
  FClearing = true;
  while (!FItems.empty()) FItems.back()->Free();
}

void TCollection::Error(Integer index) const {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

TCollectionItem* TCollection::Items(Integer index) const {
  if (index < 0 || index >= Count()) Error(index);
  return FItems[size_t(index)];
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = FItemFactory(this);
  // Covers a factory whose item did not insert itself; an item already here must not be listed
  // twice.
  if (item->FCollection != this) item->SetCollection(this);
  Notify(item, TCollectionNotification::cnAdded);
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(Integer index) {
  if (index < 0 || index > Count()) Error(index);
  // The lock joins the append and the move into one Update. It must also be released when either
  // throws, or the collection would never report changes again.
  BeginUpdate();
  TCollectionItem* item;
  try {
    item = Add();
    item->SetIndex(index);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return item;
}

void TCollection::Delete(Integer index) { Items(index)->Free(); }

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) FItems.back()->Free();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(Integer id) const {
  for (TCollectionItem* it : FItems)
    if (it->FID == id) return it;
  return nullptr;
}

void TCollection::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TCollection*>(source);
  if (!src) {
    // A source of another class may still know how to copy itself here through its AssignTo; nil
    // ends in the conversion error.
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* it : src->FItems) Add()->Assign(it);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count never goes below 0.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0 && !FClearing) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
  FItems.push_back(item);
  item->FCollection = this;
  item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
  // Cleared before Changed, so that Update finds the item gone from both sides.
  item->FCollection = nullptr;
  Changed();
}
