// ugdClasses: a sparse tree of lists addressed by a path of indexes
// (TgdMultiList), a string list whose look-up on an unsorted list goes
// through a hash (TgdD7StringList), and a pointer list that can keep itself
// sorted (TgdList).
//
// Relies on TList and TStringList; raises the platform's EInvalidOperation
// and EInvalidInsert (SysUtils). The tree is released without recursion,
// so a deep tree cannot exhaust the stack. TgdList sorts with TList::Sort,
// which is safe with any comparison.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/classes/StringList.h"

enum class TgdNodeDataType : uint8_t { D_Type_None = 0, D_Type_Object = 1, D_Type_Pointer = 2, D_Type_Value = 3, D_Type_List = 4 };

class TgdMultiListNode : public TObject {
 public:
  void* FData = nullptr;
  TgdNodeDataType FDataType = TgdNodeDataType::D_Type_None;
};

class TgdMultiList;
using TgdClearOneDataEvent = Delegate<void(TgdMultiList* list, void* data)>;

class TgdMultiList : public TObject {
 public:
  TgdMultiList();
  ~TgdMultiList() override;

  // The data at the path (nil for an empty slot). Missing levels are made
  // on the way and every level is padded with empty slots up to the index
  // used. An empty path raises "数组位置为空！".
  void* GetListData(const std::vector<Integer>& path);
  // Store data at the path; the old data of a data node is returned (its
  // type stays), an empty slot gets a new node and nil is returned.
  TObject* ReplaceListObjectValue(TObject* value, const std::vector<Integer>& path);
  // Pointer data is released with std::free by the automatic clear.
  void* ReplaceListPointerValue(void* value, const std::vector<Integer>& path);
  void Clear();

  bool AutoClear() const { return FAutoClear; }
  void SetAutoClear(bool v) { FAutoClear = v; }
  TgdClearOneDataEvent OnEventClearOneData;

 private:
  // The list and the slot index that the path leads to.
  std::pair<TList*, Integer> Walk(const std::vector<Integer>& path);
  void* ReplaceValue(void* value, TgdNodeDataType type, const std::vector<Integer>& path);
  void ClearOneData(TgdMultiListNode* node);
  void FreeTree();

  TList* FMultiList = nullptr;
  bool FAutoClear = true;
};

class TgdD7StringList : public TStringList {
 public:
  ~TgdD7StringList() override;
  void AfterConstruction() override;
  Integer Add(const String& s) override;
  void Insert(Integer index, const String& s) override;
  void Clear() override;
  Integer IndexOf(const String& s) const override;
  // Objects are not hashed: setting one keeps the hash.
  void PutObject(Integer index, TObject* obj) override;

 protected:
  void Changed() override;

 private:
  String KeyOf(const String& s) const;
  void Rebuild() const;

  mutable std::unordered_map<String, Integer> FStringHash;
  mutable bool FValueHashValid = false;
  bool FLocking = false;
};

using TgdListCompare = int (*)(void* a, void* b);

class TgdList : public TObject {
 public:
  TgdList();
  ~TgdList() override;

  Integer Add(void* item);
  // Leftmost position at which the pointer belongs; true when an equal item
  // was met.
  virtual bool Find(void* item, Integer& index);
  void Remove(void* item);
  void Sort(TgdListCompare compare);
  void Clear() { FList->Clear(); }
  void Delete(Integer index) { FList->Delete(index); }
  void* Items(Integer index) const { return FList->Get(index); }
  Integer Count() const { return FList->Count(); }
  bool Sorted() const { return FSorted; }
  bool AllowDuplicate() const { return FAllowDuplicate; }
  void SetAllowDuplicate(bool v) { FAllowDuplicate = v; }

 private:
  bool FAllowDuplicate = true;
  TgdListCompare FComp;
  TOwned<TList> FList;
  bool FSorted = false;
};
