// ugdClasses: TgdMultiList, TgdD7StringList and TgdList.
#include "foundation/ugdClasses.h"

#include <cstdlib>

#include "foundation/SortedSearch.h"
#include "platform/rtl/Format.h"

namespace {
[[noreturn]] void ListIndexError(Integer index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

// Makes the index itself valid, so index 3 on an empty list adds four slots. A negative index
// would skip the loop unnoticed, so it is refused first.
void PadTo(TList* list, Integer index) {
  if (index < 0) ListIndexError(index);
  while (list->Count() <= index) list->Add(nullptr);
}

TgdMultiListNode* NodeAt(TList* list, Integer index) { return static_cast<TgdMultiListNode*>(list->Get(index)); }
}  // namespace

// ---- TgdMultiList -------------------------------------------------------------

TgdMultiList::TgdMultiList() : FMultiList(Create<TList>()) {}

TgdMultiList::~TgdMultiList() { FreeTree(); }

// Follows the path to its last list, creating inner levels as needed. For {2, 0} the root is
// padded to three slots, slot 2 gets a list node, and that sublist with index 0 is returned. The
// final slot may be null or of any type, so callers check it. If a later index is refused, levels
// already made stay.
std::pair<TList*, Integer> TgdMultiList::Walk(const std::vector<Integer>& path) {
  if (path.empty()) throw Exception("数组位置为空！");
  TList* list = FMultiList;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    PadTo(list, path[i]);
    TgdMultiListNode* node = NodeAt(list, path[i]);
    if (!node) {
      node = Create<TgdMultiListNode>();
      node->FDataType = TgdNodeDataType::D_Type_List;
      node->FData = Create<TList>();
      list->Put(path[i], node);
    } else if (node->FDataType != TgdNodeDataType::D_Type_List) {
      throw EInvalidOperation("试图在一个无效的位置取得一个值");
    }
    list = static_cast<TList*>(node->FData);
  }
  PadTo(list, path.back());
  return {list, path.back()};
}

// A path that ends on an inner level yields that level's TList, which the tree still owns.
void* TgdMultiList::GetListData(const std::vector<Integer>& path) {
  auto [list, index] = Walk(path);
  TgdMultiListNode* node = NodeAt(list, index);
  return node ? node->FData : nullptr;
}

// The old value passes to the caller, who must release it. A node keeps the type of its first
// store and ClearOneData releases by that type, so one path must be used with either objects or
// pointers, not both.
void* TgdMultiList::ReplaceValue(void* value, TgdNodeDataType type, const std::vector<Integer>& path) {
  auto [list, index] = Walk(path);
  TgdMultiListNode* node = NodeAt(list, index);
  if (!node) {
    node = Create<TgdMultiListNode>();
    node->FDataType = type;
    node->FData = value;
    list->Put(index, node);
    return nullptr;
  }
  // Overwriting a list node would lose the whole subtree below it.
  if (node->FDataType == TgdNodeDataType::D_Type_List) throw EInvalidOperation("试图在一个链表位置存取数据");
  void* old = node->FData;
  node->FData = value;
  return old;
}

TObject* TgdMultiList::ReplaceListObjectValue(TObject* value, const std::vector<Integer>& path) {
  return static_cast<TObject*>(ReplaceValue(value, TgdNodeDataType::D_Type_Object, path));
}

void* TgdMultiList::ReplaceListPointerValue(void* value, const std::vector<Integer>& path) {
  return ReplaceValue(value, TgdNodeDataType::D_Type_Pointer, path);
}

void TgdMultiList::ClearOneData(TgdMultiListNode* node) {
  // A handler replaces the automatic release entirely, whatever FAutoClear says, so it must
  // release the data itself if that is wanted. The node is freed by FreeTree.
  if (OnEventClearOneData) {
    OnEventClearOneData(this, node->FData);
  } else if (FAutoClear) {
    if (node->FDataType == TgdNodeDataType::D_Type_Object) FreeObject(static_cast<TObject*>(node->FData));
    else if (node->FDataType == TgdNodeDataType::D_Type_Pointer) std::free(node->FData);
  }
  node->FData = nullptr;
}

void TgdMultiList::FreeTree() {
  // An explicit stack of (list, next index) instead of recursion.
  std::vector<std::pair<TList*, Integer>> stack;
  if (FMultiList) stack.emplace_back(FMultiList, 0);
  FMultiList = nullptr;
  while (!stack.empty()) {
    // These are references into the vector, and emplace_back may move its elements. The loop is
    // therefore left right after a push, and the code below asks for stack.back() again.
    auto& [list, next] = stack.back();
    bool descended = false;
    while (next < list->Count()) {
      // Advancing before the descent lets the parent resume at the following slot once the sublist
      // is done.
      Integer i = next++;
      TgdMultiListNode* node = NodeAt(list, i);
      if (!node) continue;
      list->Put(i, nullptr);
      if (node->FDataType == TgdNodeDataType::D_Type_List) {
        TList* sub = static_cast<TList*>(node->FData);
        node->FData = nullptr;
        node->Free();
        stack.emplace_back(sub, 0);
        descended = true;
        break;
      }
      ClearOneData(node);
      node->Free();
    }
    if (descended) continue;
    stack.back().first->Free();
    stack.pop_back();
  }
}

void TgdMultiList::Clear() {
  FreeTree();
  FMultiList = Create<TList>();
}

// ---- TgdD7StringList ------------------------------------------------------------

TgdD7StringList::~TgdD7StringList() = default;

void TgdD7StringList::AfterConstruction() {
  TStringList::AfterConstruction();
  FStringHash.clear();
  FValueHashValid = true;
}

String TgdD7StringList::KeyOf(const String& s) const { return CaseSensitive() ? s : UpperCase(s); }

void TgdD7StringList::Rebuild() const {
  FStringHash.clear();
  // Later equal items overwrite earlier ones: the hash answers the last.
  for (Integer i = 0; i < Count(); ++i) FStringHash[KeyOf(Get(i))] = i;
  FValueHashValid = true;
}

Integer TgdD7StringList::Add(const String& s) {
  if (Sorted()) return TStringList::Add(s);
  // While this is set, a Changed call from inside the base method does not mark the hash stale;
  // the hash is updated below instead. It must be reset on failure too, or later changes would go
  // unnoticed.
  FLocking = true;
  Integer index;
  try {
    index = TStringList::Add(s);
  } catch (...) {
    FLocking = false;
    throw;
  }
  FLocking = false;
  if (FValueHashValid) {
    if (index == Count() - 1) FStringHash[KeyOf(s)] = index;
    else FValueHashValid = false;
  }
  return index;
}

void TgdD7StringList::Insert(Integer index, const String& s) {
  FLocking = true;
  try {
    TStringList::Insert(index, s);
  } catch (...) {
    FLocking = false;
    throw;
  }
  FLocking = false;
  if (!FValueHashValid) return;
  // Only an item appended at the end leaves the other indexes as they were.
  if (index == Count() - 1) FStringHash[KeyOf(s)] = index;
  else FValueHashValid = false;
}

void TgdD7StringList::Clear() {
  // The base call may reach Changed and mark the hash stale, so the flag is set to valid
  // afterwards.
  TStringList::Clear();
  FStringHash.clear();
  FValueHashValid = true;
}

// Rebuilds the hash on the first look-up after it went stale, so a run of changes costs one
// rebuild. With "a", "b", "a" the unsorted answer for "a" is 2.
Integer TgdD7StringList::IndexOf(const String& s) const {
  if (Sorted()) return TStringList::IndexOf(s);
  if (!FValueHashValid) Rebuild();
  auto it = FStringHash.find(KeyOf(s));
  return it == FStringHash.end() ? -1 : it->second;
}

void TgdD7StringList::PutObject(Integer index, TObject* obj) {
  FLocking = true;
  try {
    TStringList::PutObject(index, obj);
  } catch (...) {
    FLocking = false;
    throw;
  }
  FLocking = false;
}

void TgdD7StringList::Changed() {
  // Changes made outside the locked methods cannot be followed item by item, so the hash is
  // dropped until the next look-up.
  if (!FLocking) FValueHashValid = false;
  TStringList::Changed();
}

// ---- TgdList ------------------------------------------------------------------

namespace {
int ComparePointers(void* a, void* b) {
  // Addresses are compared as integers because "<" on unrelated pointers has no specified result;
  // a difference might not fit an int.
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

TgdList::TgdList() : FComp(&ComparePointers), FList(MakeOwned<TList>()) {}

TgdList::~TgdList() = default;

// The answer has meaning only while the list is in FComp order, so Add and Remove test FSorted
// first.
bool TgdList::Find(void* item, Integer& index) {
  return FindLeftmost(0, Count() - 1, [&](Integer i) { return FComp(FList->Get(i), item); }, index);
}

Integer TgdList::Add(void* item) {
  if (!FSorted) return FList->Add(item);
  Integer index;
  // Find has to run before the duplicate test, as it also sets the insert position. Duplicates are
  // refused only in a sorted list; an allowed one goes in front of its equals.
  if (Find(item, index) && !FAllowDuplicate) throw EInvalidInsert("插入错误");
  FList->Insert(index, item);
  return index;
}

void TgdList::Remove(void* item) {
  if (!FSorted) {
    FList->Remove(item);
    return;
  }
  Integer index;
  // In a sorted list equality is what FComp says, so different pointers that compare equal go too.
  // The index stays put because each Delete moves the next item into it.
  if (!Find(item, index)) return;
  while (index < Count() && FComp(FList->Get(index), item) == 0) FList->Delete(index);
}

void TgdList::Sort(TgdListCompare compare) {
  // Once sorted, a further call does nothing, even with another comparison. A null comparison
  // keeps the current one, by address at first.
  if (FSorted) return;
  if (compare) FComp = compare;
  FList->Sort(FComp);
  FSorted = true;
}
