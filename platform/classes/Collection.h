// TCollection and TCollectionItem: an owned, ordered list of items of one
// class, with IDs that stay with an item when it moves.
//
// Reproduced: items belong to their collection (freed with it, or when
// deleted; an item freed on its own leaves its collection); Add/Insert
// create an item through the collection's item factory; IDs count up from
// 0 and are never reused within a collection; Index can be changed
// (the item moves); BeginUpdate/EndUpdate hold back Update, which runs
// once when the outermost lock ends with the item nil (everything changed);
// the index error "List index out of bounds (%d)". Assign copies the items
// one by one through the items' Assign. Left out: designer notifications,
// owner chains for property paths beyond GetOwner.
#pragma once

#include <functional>
#include <vector>

#include "platform/classes/Classes.h"

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item into another collection (or out of any, for nil). The
  // one way an item changes collection after its construction: an item
  // that keeps a typed view of its collection refreshes it here (the
  // constructor's call reaches only this class's version).
  virtual void SetCollection(TCollection* value);
  Integer ID() const { return FID; }
  Integer Index() const;
  void SetIndex(Integer value);
  virtual String DisplayName() const { return ClassName(); }

 protected:
  // Tells the collection that this item changed (AllItems: the whole list).
  void Changed(bool allItems);
  TPersistent* GetOwner() override;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  Integer FID = 0;
};

enum class TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  // The factory makes a new item of the collection's item class; the item's
  // constructor inserts it (TCollectionItem(collection)).
  explicit TCollection(TItemFactory itemFactory);
  ~TCollection() override;

  Integer Count() const { return Integer(FItems.size()); }
  TCollectionItem* Items(Integer index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(Integer index);
  void Delete(Integer index);
  void Clear();
  TCollectionItem* FindItemID(Integer id) const;
  void Assign(TPersistent* source) override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

 protected:
  // Called for each change once no update lock is held; nil means all items.
  virtual void Update(TCollectionItem* /*item*/) {}
  virtual void Notify(TCollectionItem* /*item*/, TCollectionNotification /*action*/) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  [[noreturn]] void Error(Integer index) const;

  TItemFactory FItemFactory;
  std::vector<TCollectionItem*> FItems;
  Integer FNextID = 0;
  Integer FUpdateCount = 0;
  bool FClearing = false;
};
