// uvqDbHelper, grouping part: the group model (TvqDataGroups and the
// grids' read-only view TvqDataControllerGroups), the row engine's grouping,
// expansion and selection steps, the expansion state kept across a rebuild,
// the row selection, the group locate object, the unbound reader and the
// grouping field list.
//
// The group items lie in one list in tree order: each group is followed by
// its whole subtree, and a group of the last level holds a range of
// positions of the row engine's (filtered and sorted) record list. Rows are
// numbered over the items by Rebuild, so RowIndex never decreases along the
// list; row queries halve the list by it. Parents, children and the
// last-level groups ordered by position are derived from the levels in one
// pass on first use after the list changed (TvqDataGroups::TLinks), so no
// query walks the list: building is O(records x levels), every query
// O(log groups) or O(depth).
//
// Group-model queries with an index outside the list answer -1 or 0; row
// indexes are checked by the row engine before they get here.
#include <algorithm>

#include "foundation/uvqVariant.h"
#include "griddata/uvqDbHelper.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"

namespace {

// A merge sort that stays within bounds whatever the comparison answers:
// VarCompare is no strict weak order for values it cannot compare, and a
// summary may hold such values. Equal elements keep their order.
template <class T, class Compare>
void StableMergeSort(std::vector<T>& AItems, Compare ACompare) {
  std::vector<T> buffer(AItems.size());
  for (size_t width = 1; width < AItems.size(); width *= 2) {
    for (size_t lo = 0; lo < AItems.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, AItems.size());
      const size_t hi = std::min(lo + 2 * width, AItems.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = ACompare(AItems[j], AItems[i]) < 0 ? AItems[j++] : AItems[i++];
      while (i < mid) buffer[k++] = AItems[i++];
      while (j < hi) buffer[k++] = AItems[j++];
    }
    AItems.swap(buffer);
  }
}

bool SameFields(const std::vector<TvqCustomDataField*>& A, const TvqSortingFieldList* B) {
  if (Integer(A.size()) != B->Count()) return false;
  for (Integer i = 0; i < B->Count(); ++i)
    if (A[size_t(i)] != B->Items(i)->Field) return false;
  return true;
}

bool SameFields(const TvqDataExpandingInfos* A, const TvqSortingFieldList* B) {
  if (A->FieldCount() != B->Count()) return false;
  for (Integer i = 0; i < B->Count(); ++i)
    if (A->Fields(i) != B->Items(i)->Field) return false;
  return true;
}

bool IsStorageRecord(TvqCustomDataController* AController, Integer ARecordIndex) {
  return ARecordIndex >= 0 && ARecordIndex < AController->GetRecordCount();
}

}  // namespace

// ---- notification objects ---------------------------------------------------

TvqSelectionChangedInfo* TvqSelectionChangedInfo::CreateEx(Integer ARowIndex1, Integer ARowIndex2) {
  auto* info = Create<TvqSelectionChangedInfo>();
  if (ARowIndex1 != -1) info->FRowIndexes.push_back(ARowIndex1);
  if (ARowIndex2 != -1 && ARowIndex2 != ARowIndex1) info->FRowIndexes.push_back(ARowIndex2);
  return info;
}

// ---- grouping field list ------------------------------------------------------

// A grouping field is always sorted: "no order" means ascending here.
void TvqGroupingFieldList::ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  if (ASortOrder == TvqDataSortOrder::soNone) ASortOrder = TvqDataSortOrder::soAscending;
  TvqSortingFieldList::ChangeSorting(AField, ASortOrder);
}

void TvqGroupingFieldList::ChangeGrouping(TvqCustomDataField* AField, Integer AIndex) {
  const Integer current = Find(AField);
  if (AIndex < 0) {
    if (current >= 0) Delete(current);  // Delete reports the change
    return;
  }
  if (current < 0) {
    Insert(std::min(AIndex, Count()), AField, TvqDataSortOrder::soAscending);
    return;
  }
  const Integer target = std::min(AIndex, Count() - 1);
  if (target == current) return;
  Move(current, target);
}

void TvqGroupingFieldList::UpdateSorting(TvqSortingFieldList* ASortingList) {
  for (Integer i = 0; i < Count(); ++i) {
    TvqDataSortOrder order = ASortingList ? ASortingList->SortOrderByField(Items(i)->Field) : TvqDataSortOrder::soNone;
    if (order == TvqDataSortOrder::soNone) order = TvqDataSortOrder::soAscending;
    SetSortOrder(i, order);
  }
}

// ---- group model ---------------------------------------------------------------

// What the items' levels imply, derived in one pass (Links) and dropped when
// the item list changes.
struct TvqDataGroups::TLinks {
  std::vector<Integer> Parents;      // per item; -1 for level 0
  std::vector<Integer> SubtreeEnds;  // per item: the last item of its subtree
  std::vector<Integer> ChildStarts;  // children of item i: Children[ChildStarts[i] .. ChildStarts[i + 1])
  std::vector<Integer> Children;
  std::vector<Integer> Roots;        // the level-0 items
  std::vector<Integer> Leaves;       // the last-level items, by record position
  std::vector<std::vector<Integer>> ByLevel;  // per level: its items in list order
};

TvqDataGroups::~TvqDataGroups() { Clear(); }

void TvqDataGroups::Clear() {
  FFields.clear();
  for (TvqDataGroupInfo* item : FItems) delete item;
  FItems.clear();
  FRowCount = 0;
  InvalidateLinks();
}

void TvqDataGroups::AddField(TvqCustomDataField* AField) {
  FFields.push_back(AField);
  InvalidateLinks();
}

TvqDataGroupInfo* TvqDataGroups::AddEmpty() {
  auto* item = new TvqDataGroupInfo;
  item->Index = GetItemCount();
  item->FooterRowIndex = -1;
  FItems.push_back(item);
  InvalidateLinks();
  return item;
}

void TvqDataGroups::InvalidateLinks() { FLinks.reset(); }

const TvqDataGroups::TLinks& TvqDataGroups::Links() const {
  if (FLinks) return *FLinks;
  auto links = std::make_shared<TLinks>();
  const Integer n = GetItemCount();
  const Integer last = GetFieldCount() - 1;
  links->Parents.assign(size_t(n), -1);
  links->SubtreeEnds.assign(size_t(n), n - 1);
  links->ChildStarts.assign(size_t(n) + 1, 0);
  std::vector<Integer> open;  // open[l]: the item of level l whose subtree is being walked
  for (Integer i = 0; i < n; ++i) {
    const Integer level = std::max(FItems[size_t(i)]->Level, Integer(0));
    while (Integer(open.size()) > level) {
      links->SubtreeEnds[size_t(open.back())] = i - 1;
      open.pop_back();
    }
    if (open.empty()) {
      links->Roots.push_back(i);
    } else {
      links->Parents[size_t(i)] = open.back();
      ++links->ChildStarts[size_t(open.back()) + 1];
    }
    if (level >= last) links->Leaves.push_back(i);
    if (Integer(links->ByLevel.size()) <= level) links->ByLevel.resize(size_t(level) + 1);
    links->ByLevel[size_t(level)].push_back(i);
    // A level deeper than one below its parent has no parent between; it
    // stays the child of the nearest shallower item.
    while (Integer(open.size()) < level) open.push_back(open.empty() ? i : open.back());
    open.push_back(i);
  }
  for (Integer i = 0; i < n; ++i) links->ChildStarts[size_t(i) + 1] += links->ChildStarts[size_t(i)];
  links->Children.assign(size_t(links->ChildStarts[size_t(n)]), 0);
  std::vector<Integer> fill(links->ChildStarts.begin(), links->ChildStarts.end() - 1);
  for (Integer i = 0; i < n; ++i) {
    const Integer parent = links->Parents[size_t(i)];
    if (parent >= 0) links->Children[size_t(fill[size_t(parent)]++)] = i;
  }
  // Sorting the groups by a summary reorders them; record ranges stay
  // disjoint, so position order is a strict order.
  std::sort(links->Leaves.begin(), links->Leaves.end(), [this](Integer a, Integer b) {
    return FItems[size_t(a)]->BeginRecordListIndex < FItems[size_t(b)]->BeginRecordListIndex;
  });
  FLinks = std::move(links);
  return *FLinks;
}

TvqDataGroupInfo* TvqDataGroups::GetItem(Integer AIndex) const {
  return IsValidIndex(AIndex) ? FItems[size_t(AIndex)] : nullptr;
}

TvqCustomDataField* TvqDataGroups::GetField(Integer ALevel) const {
  return ALevel >= 0 && ALevel < GetFieldCount() ? FFields[size_t(ALevel)] : nullptr;
}

bool TvqDataGroups::ShowsTitle(Integer ALevel) const {
  TvqCustomDataField* field = GetField(ALevel);
  return field && field->ShowGroupTitle();
}

bool TvqDataGroups::ShowsRecordInGroupRow(const TvqRowInfo& AInfo) const {
  return !FItems.empty() && AInfo.Expanded && !AInfo.GroupFooter && AInfo.Level == GetFieldCount() - 1 &&
         !ShowsTitle(AInfo.Level);
}

bool TvqDataGroups::ShowsFooter(Integer ALevel) const {
  TvqCustomDataField* field = GetField(ALevel);
  return field && field->GroupFooter();
}

// Walks the items in order with a row counter: a visible collapsed group
// takes one row; an expanded one a title row when its field shows titles,
// then its children (a last-level group: one row per record), then a footer
// row when its field shows footers. Without a title row, the first child
// (or record) is shown in the group's own row. Hidden items carry the row
// of the collapsed group that hides them. Footer rows follow expanded
// visible groups only: a collapsed or hidden group shows no footer.
void TvqDataGroups::Rebuild() {
  const Integer n = GetItemCount();
  const Integer last = GetFieldCount() - 1;
  std::vector<uint8_t> shown(size_t(std::max(GetFieldCount(), Integer(0))) + 1, 0);
  shown[0] = 1;
  std::vector<Integer> footers;  // visible expanded groups whose footer row is still to come
  Integer row = 0;
  Integer hiddenRow = 0;
  auto closeFooters = [&](Integer ALevel) {
    while (!footers.empty() && FItems[size_t(footers.back())]->Level >= ALevel) {
      FItems[size_t(footers.back())]->FooterRowIndex = row++;
      footers.pop_back();
    }
  };
  for (Integer i = 0; i < n; ++i) {
    TvqDataGroupInfo* item = FItems[size_t(i)];
    const Integer level = std::clamp(item->Level, Integer(0), std::max(last, Integer(0)));
    closeFooters(level);
    item->FooterRowIndex = -1;
    if (!shown[size_t(level)]) {
      item->RowIndex = hiddenRow;
      if (level < last) shown[size_t(level) + 1] = 0;
      continue;
    }
    item->RowIndex = row;
    if (!item->Expanded) {
      hiddenRow = row++;
      if (level < last) shown[size_t(level) + 1] = 0;
      continue;
    }
    if (ShowsTitle(level)) ++row;
    if (level < last)
      shown[size_t(level) + 1] = 1;
    else
      row += std::max(item->EndRecordListIndex - item->BeginRecordListIndex + 1, Integer(0));
    if (ShowsFooter(level)) footers.push_back(i);
  }
  closeFooters(0);
  FRowCount = row;
}

Integer TvqDataGroups::GetRowCount() const { return FItems.empty() ? 0 : FRowCount; }

Integer TvqDataGroups::LowerBoundRow(Integer ARowIndex) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), ARowIndex,
                             [](const TvqDataGroupInfo* item, Integer row) { return item->RowIndex < row; });
  return Integer(it - FItems.begin());
}

void TvqDataGroups::GetTopVisibleItem(Integer ARowIndex, Integer& AIndex) const {
  if (!IsValidIndex(AIndex)) return;
  const TLinks& links = Links();
  Integer outermost = -1;
  for (Integer i = AIndex; i >= 0 && FItems[size_t(i)]->RowIndex == ARowIndex; i = links.Parents[size_t(i)])
    if (!FItems[size_t(i)]->Expanded) outermost = i;
  if (outermost >= 0) AIndex = outermost;
}

void TvqDataGroups::GetBottomVisibleItem(Integer ARowIndex, Integer& AIndex) const {
  if (!IsValidIndex(AIndex)) return;
  const Integer last = GetFieldCount() - 1;
  while (AIndex + 1 < GetItemCount()) {
    const TvqDataGroupInfo* item = FItems[size_t(AIndex)];
    const TvqDataGroupInfo* next = FItems[size_t(AIndex) + 1];
    if (!item->Expanded || item->Level >= last || next->Level != item->Level + 1 || next->RowIndex != ARowIndex) break;
    ++AIndex;
  }
}

bool TvqDataGroups::IsVisible(Integer AIndex) const {
  if (!IsValidIndex(AIndex)) return false;
  const TLinks& links = Links();
  for (Integer p = links.Parents[size_t(AIndex)]; p >= 0; p = links.Parents[size_t(p)])
    if (!FItems[size_t(p)]->Expanded) return false;
  return true;
}

Integer TvqDataGroups::Find(Integer ARowIndex, TvqDataGroupInfo*& AItem) const {
  AItem = nullptr;
  if (FItems.empty()) return -1;
  Integer i = LowerBoundRow(ARowIndex);
  if (i < GetItemCount() && FItems[size_t(i)]->RowIndex == ARowIndex) {
    // The first item starting at a row is the outermost one shown there.
    GetTopVisibleItem(ARowIndex, i);
    GetBottomVisibleItem(ARowIndex, i);
    AItem = FItems[size_t(i)];
    return i;
  }
  if (i > 0) AItem = FItems[size_t(i) - 1];
  return -1;
}

TvqDataGroups::TRowKind TvqDataGroups::ResolveRow(Integer ARowIndex, Integer& AIndex) const {
  AIndex = -1;
  if (ARowIndex < 0 || ARowIndex >= GetRowCount()) return TRowKind::rkNone;
  TvqDataGroupInfo* item = nullptr;
  AIndex = Find(ARowIndex, item);
  if (AIndex >= 0) return TRowKind::rkGroup;
  if (!item) return TRowKind::rkNone;
  AIndex = item->Index;
  if (item->Level == GetFieldCount() - 1 && item->Expanded && IsVisible(AIndex)) {
    const Integer offset = ARowIndex - item->RowIndex - (ShowsTitle(item->Level) ? 1 : 0);
    if (offset >= 0 && offset <= item->EndRecordListIndex - item->BeginRecordListIndex) return TRowKind::rkRecord;
  }
  AIndex = GetGroupFooterIndex(ARowIndex, item);
  return TRowKind::rkFooter;
}

Integer TvqDataGroups::GetGroupFooterIndex(Integer ARowIndex, TvqDataGroupInfo* AItem) const {
  if (AItem && IsValidIndex(AItem->Index) && FItems[size_t(AItem->Index)] == AItem) {
    const TLinks& links = Links();
    for (Integer i = AItem->Index; i >= 0; i = links.Parents[size_t(i)])
      if (FItems[size_t(i)]->FooterRowIndex == ARowIndex) return i;
  }
  throw Exception("分组数据结构错误！");
}

Integer TvqDataGroups::SubGroupFooter(Integer AIndex, Integer& ACount) const {
  ACount = 0;
  if (!IsValidIndex(AIndex)) return 0;
  const TLinks& links = Links();
  for (Integer i = AIndex; i >= 0; i = links.Parents[size_t(i)])
    if (FItems[size_t(i)]->Expanded && ShowsFooter(FItems[size_t(i)]->Level)) ++ACount;
  return ACount;
}

// A subtree is one run of the list, and each level's items are in list
// order: two binary searches count them.
Integer TvqDataGroups::GetSubtreeItemCount(Integer AIndex, Integer ALevel) const {
  if (!IsValidIndex(AIndex)) return 0;
  const TLinks& links = Links();
  if (ALevel < 0 || ALevel >= Integer(links.ByLevel.size())) return 0;
  const std::vector<Integer>& items = links.ByLevel[size_t(ALevel)];
  const Integer end = links.SubtreeEnds[size_t(AIndex)];
  return Integer(std::upper_bound(items.begin(), items.end(), end) - std::lower_bound(items.begin(), items.end(), AIndex));
}

Integer TvqDataGroups::GetSubtreeRecordCount(Integer AIndex) const {
  if (!IsValidIndex(AIndex)) return 0;
  const Integer first = FirstRecordListIndex(AIndex);
  return first < 0 ? 0 : std::max(LastRecordListIndex(AIndex) - first + 1, Integer(0));
}

// Climbs down the last children, one step a level: a collapsed item shows
// one row; an expanded one ends with its footer row, or else with its last
// record or its last child's last row.
Integer TvqDataGroups::GetLastRowIndex(Integer AIndex, bool AWithFooter) const {
  if (!IsValidIndex(AIndex)) return -1;
  const TLinks& links = Links();
  Integer i = AIndex;
  bool withFooter = AWithFooter;
  for (;;) {
    const TvqDataGroupInfo* item = FItems[size_t(i)];
    if (!item->Expanded) return item->RowIndex;
    if (withFooter && item->FooterRowIndex >= 0) return item->FooterRowIndex;
    const Integer title = ShowsTitle(item->Level) ? 1 : 0;
    if (IsLastLevel(i))
      return item->RowIndex + title + std::max(item->EndRecordListIndex - item->BeginRecordListIndex, Integer(0));
    const Integer children = links.ChildStarts[size_t(i) + 1] - links.ChildStarts[size_t(i)];
    if (children == 0) return item->RowIndex;
    i = links.Children[size_t(links.ChildStarts[size_t(i) + 1]) - 1];
    withFooter = true;
  }
}

Integer TvqDataGroups::FirstRecordListIndex(Integer AIndex) const {
  const Integer last = GetFieldCount() - 1;
  Integer i = AIndex;
  while (i < GetItemCount() && FItems[size_t(i)]->Level < last) ++i;
  return i < GetItemCount() ? FItems[size_t(i)]->BeginRecordListIndex : -1;
}

Integer TvqDataGroups::LastRecordListIndex(Integer AIndex) const {
  return FItems[size_t(Links().SubtreeEnds[size_t(AIndex)])]->EndRecordListIndex;
}

TvqGroupsRowInfo TvqDataGroups::GetRowInfo(Integer ARowIndex) const {
  TvqGroupsRowInfo info;
  Integer index;
  switch (ResolveRow(ARowIndex, index)) {
    case TRowKind::rkNone:
      break;
    case TRowKind::rkGroup: {
      const TvqDataGroupInfo* item = FItems[size_t(index)];
      info.Expanded = item->Expanded;
      info.Level = item->Level;
      info.RecordListIndex = FirstRecordListIndex(index);
      break;
    }
    case TRowKind::rkRecord: {
      const TvqDataGroupInfo* item = FItems[size_t(index)];
      info.Level = GetFieldCount();
      info.RecordListIndex =
          ARowIndex - item->RowIndex + item->BeginRecordListIndex - (ShowsTitle(item->Level) ? 1 : 0);
      break;
    }
    case TRowKind::rkFooter:
      info.GroupFooter = true;
      info.FooterGroupLevel = FItems[size_t(index)]->Level;
      info.RecordListIndex = LastRecordListIndex(index);
      break;
  }
  return info;
}

Integer TvqDataGroups::GetIndexByRowIndex(Integer ARowIndex) const { return GetIndexByRowIndexLevel(ARowIndex, -1); }

Integer TvqDataGroups::GetIndexByRowIndexLevel(Integer ARowIndex, Integer ALevel) const {
  Integer index;
  if (ResolveRow(ARowIndex, index) == TRowKind::rkNone) return -1;
  if (ALevel == -1) return index;
  if (FItems[size_t(index)]->Level < ALevel) {
    while (index < GetItemCount() && FItems[size_t(index)]->Level != ALevel) ++index;
    return index < GetItemCount() ? index : -1;
  }
  const TLinks& links = Links();
  while (index >= 0 && FItems[size_t(index)]->Level != ALevel) index = links.Parents[size_t(index)];
  return index;
}

Integer TvqDataGroups::GetLevel(Integer AIndex) const { return IsValidIndex(AIndex) ? FItems[size_t(AIndex)]->Level : -1; }

Integer TvqDataGroups::GetParentIndex(Integer AIndex) const {
  return IsValidIndex(AIndex) ? Links().Parents[size_t(AIndex)] : -1;
}

Integer TvqDataGroups::GetFirstLevelCount() const { return Integer(Links().Roots.size()); }

Integer TvqDataGroups::GetFirstLevelIndex(Integer AChild) const {
  const TLinks& links = Links();
  return AChild >= 0 && AChild < Integer(links.Roots.size()) ? links.Roots[size_t(AChild)] : -1;
}

bool TvqDataGroups::IsLastLevel(Integer AIndex) const { return FItems[size_t(AIndex)]->Level >= GetFieldCount() - 1; }

Integer TvqDataGroups::GetChildCount(Integer AIndex) const {
  if (AIndex == -1) return GetFirstLevelCount();
  if (!IsValidIndex(AIndex)) return 0;
  const TvqDataGroupInfo* item = FItems[size_t(AIndex)];
  if (IsLastLevel(AIndex)) return item->EndRecordListIndex - item->BeginRecordListIndex + 1;
  const TLinks& links = Links();
  return links.ChildStarts[size_t(AIndex) + 1] - links.ChildStarts[size_t(AIndex)];
}

Integer TvqDataGroups::GetChildIndex(Integer AIndex, Integer AChild) const {
  if (AIndex == -1) return GetFirstLevelIndex(AChild);
  if (!IsValidIndex(AIndex) || IsLastLevel(AIndex)) return -1;
  const TLinks& links = Links();
  const Integer first = links.ChildStarts[size_t(AIndex)];
  const Integer count = links.ChildStarts[size_t(AIndex) + 1] - first;
  return AChild >= 0 && AChild < count ? links.Children[size_t(first + AChild)] : -1;
}

Integer TvqDataGroups::GetChildRecordListIndex(Integer AIndex, Integer AChild) const {
  if (!IsValidIndex(AIndex) || !IsLastLevel(AIndex)) return -1;
  const TvqDataGroupInfo* item = FItems[size_t(AIndex)];
  if (AChild < 0 || AChild > item->EndRecordListIndex - item->BeginRecordListIndex) return -1;
  return item->BeginRecordListIndex + AChild;
}

Integer TvqDataGroups::FindLeaf(Integer APosition) const {
  const TLinks& links = Links();
  auto it = std::lower_bound(links.Leaves.begin(), links.Leaves.end(), APosition, [this](Integer leaf, Integer p) {
    return FItems[size_t(leaf)]->EndRecordListIndex < p;
  });
  if (it == links.Leaves.end()) return -1;
  const TvqDataGroupInfo* item = FItems[size_t(*it)];
  return APosition >= item->BeginRecordListIndex && APosition <= item->EndRecordListIndex ? *it : -1;
}

Integer TvqDataGroups::FindByIndex(Integer APosition, Integer ALevel) const {
  Integer i = FindLeaf(APosition);
  const TLinks& links = Links();
  while (i >= 0 && FItems[size_t(i)]->Level > ALevel) i = links.Parents[size_t(i)];
  return i >= 0 && FItems[size_t(i)]->Level == ALevel ? i : -1;
}

bool TvqDataGroups::MakeVisible(Integer AIndex, bool AExpand) {
  if (!IsValidIndex(AIndex)) return false;
  bool changed = false;
  if (AExpand && !FItems[size_t(AIndex)]->Expanded) {
    FItems[size_t(AIndex)]->Expanded = true;
    changed = true;
  }
  const TLinks& links = Links();
  for (Integer p = links.Parents[size_t(AIndex)]; p >= 0; p = links.Parents[size_t(p)]) {
    if (FItems[size_t(p)]->Expanded) continue;
    FItems[size_t(p)]->Expanded = true;
    changed = true;
  }
  if (changed) Rebuild();
  return changed;
}

void TvqDataGroups::FullExpanding(bool AExpanded) {
  for (TvqDataGroupInfo* item : FItems) item->Expanded = AExpanded;
  Rebuild();
}

Variant TvqDataGroups::SummaryValueOf(const TvqDataGroupInfo* AItem) const {
  const Variant& values = AItem->SummaryValues;
  if (!values.IsArray() || FSummaryItemIndex < values.ArrayLowBound() || FSummaryItemIndex > values.ArrayHighBound())
    return Variant::Null();
  return values.ArrayGet(FSummaryItemIndex);
}

Integer TvqDataGroups::CompareGroups(TvqDataGroupInfo* AItem1, TvqDataGroupInfo* AItem2) const {
  const Integer result = VarCompare(SummaryValueOf(AItem1), SummaryValueOf(AItem2));
  return FSummaryItemSortOrder == TvqDataSortOrder::soDescending ? -result : result;
}

void TvqDataGroups::SortBySummary() {
  if (GetFieldCount() != 1 || FItems.empty()) return;
  StableMergeSort(FItems, [this](TvqDataGroupInfo* a, TvqDataGroupInfo* b) { return CompareGroups(a, b); });
  // Index stays the item's position: group-row selections and footer rows
  // address items by it.
  for (Integer i = 0; i < GetItemCount(); ++i) FItems[size_t(i)]->Index = i;
  InvalidateLinks();
  Rebuild();
}

// ---- the grids' view of the groups ------------------------------------------------

namespace {
TvqDataGroups* DataGroupsOf(TvqCustomDataController* AController) {
  return AController->DataControllerInfo()->DataGroups();
}
}  // namespace

Integer TvqDataControllerGroups::GroupingItemCount() const {
  return FDataController->DataControllerInfo()->GroupingFieldList()->Count();
}

Integer TvqDataControllerGroups::GroupingItemIndex(Integer ALevel) const {
  TvqCustomDataField* field = Fields(ALevel);
  return field ? field->Index() : -1;
}

TvqCustomDataField* TvqDataControllerGroups::Fields(Integer ALevel) const {
  TvqGroupingFieldList* list = FDataController->DataControllerInfo()->GroupingFieldList();
  return ALevel >= 0 && ALevel < list->Count() ? list->Items(ALevel)->Field : nullptr;
}

Integer TvqDataControllerGroups::DataGroupIndexByRowIndex(Integer ARowIndex) const {
  return DataGroupsOf(FDataController)->GetIndexByRowIndex(ARowIndex);
}

Integer TvqDataControllerGroups::Level(Integer AGroupIndex) const {
  return DataGroupsOf(FDataController)->GetLevel(AGroupIndex);
}

Integer TvqDataControllerGroups::ChildCount(Integer AGroupIndex) const {
  return DataGroupsOf(FDataController)->GetChildCount(AGroupIndex);
}

Integer TvqDataControllerGroups::ChildDataGroupIndex(Integer AGroupIndex, Integer AChildIndex) const {
  return DataGroupsOf(FDataController)->GetChildIndex(AGroupIndex, AChildIndex);
}

Integer TvqDataControllerGroups::ChildRecordIndex(Integer AGroupIndex, Integer AChildIndex) const {
  const Integer position = DataGroupsOf(FDataController)->GetChildRecordListIndex(AGroupIndex, AChildIndex);
  return position < 0 ? -1 : FDataController->DataControllerInfo()->GetInternalRecordIndex(position);
}

Integer TvqDataControllerGroups::ParentDataGroupIndex(Integer AGroupIndex) const {
  return DataGroupsOf(FDataController)->GetParentIndex(AGroupIndex);
}

Integer TvqDataControllerGroups::RowIndex(Integer AGroupIndex) const {
  const TvqDataGroupInfo* item = DataGroupsOf(FDataController)->GetItem(AGroupIndex);
  return item ? item->RowIndex : -1;
}

Integer TvqDataControllerGroups::LastRowIndex(Integer AGroupIndex, bool AWithFooter) const {
  return DataGroupsOf(FDataController)->GetLastRowIndex(AGroupIndex, AWithFooter);
}

Integer TvqDataControllerGroups::SubtreeGroupCount(Integer AGroupIndex, Integer ALevel) const {
  return DataGroupsOf(FDataController)->GetSubtreeItemCount(AGroupIndex, ALevel);
}

Integer TvqDataControllerGroups::SubtreeRecordCount(Integer AGroupIndex) const {
  return DataGroupsOf(FDataController)->GetSubtreeRecordCount(AGroupIndex);
}

// Depth first: the records of every last-level group below the group, in
// the order the rows show them.
void TvqDataControllerGroups::LoadRecordIndexes(std::vector<Integer>& AList, Integer AGroupIndex) const {
  TvqDataGroups* groups = DataGroupsOf(FDataController);
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  if (groups->GetItemCount() == 0 || AGroupIndex < -1 || AGroupIndex >= groups->GetItemCount()) return;
  Integer first = 0, last = groups->GetItemCount() - 1;
  if (AGroupIndex >= 0) {
    first = AGroupIndex;
    last = groups->Links().SubtreeEnds[size_t(AGroupIndex)];
  }
  for (Integer i = first; i <= last; ++i) {
    if (!groups->IsLastLevel(i)) continue;
    const TvqDataGroupInfo* item = groups->GetItem(i);
    for (Integer p = item->BeginRecordListIndex; p <= item->EndRecordListIndex; ++p)
      AList.push_back(info->GetInternalRecordIndex(p));
  }
}

void TvqDataControllerGroups::LoadRecordIndexesByRowIndex(std::vector<Integer>& AList, Integer ARowIndex) const {
  const Integer group = DataGroupIndexByRowIndex(ARowIndex);
  if (group >= 0) LoadRecordIndexes(AList, group);
}

// ---- expanding infos -----------------------------------------------------------

TvqDataExpandingInfos::~TvqDataExpandingInfos() { Clear(); }

void TvqDataExpandingInfos::AddField(TvqCustomDataField* AField) {
  if (Find(AField) >= 0) InvalidOperation(SvqItemExists);
  FFields.push_back(AField);
  ClearValues();
}

void TvqDataExpandingInfos::AddItem(Integer ALevel, const Variant& AValue, TvqDataExpandingInfoStateSet AState) {
  FItems.push_back(new TvqDataExpandingInfo{ALevel, AValue, AState});
}

void TvqDataExpandingInfos::CheckField(TvqCustomDataField* AField) {
  if (std::find(FSnapshotFields.begin(), FSnapshotFields.end(), AField) != FSnapshotFields.end()) {
    FSnapshotFields.clear();
    FSnapshotItems.clear();
  }
  if (Find(AField) >= 0) Clear();
}

void TvqDataExpandingInfos::Clear() {
  ClearFields();
  ClearValues();
  FSaveStates = {};
}

void TvqDataExpandingInfos::ClearFields() { FFields.clear(); }

void TvqDataExpandingInfos::ClearValues() {
  for (TvqDataExpandingInfo* item : FItems) delete item;
  FItems.clear();
}

Integer TvqDataExpandingInfos::Find(TvqCustomDataField* AField) const {
  auto it = std::find(FFields.begin(), FFields.end(), AField);
  return it == FFields.end() ? -1 : Integer(it - FFields.begin());
}

// Visits the visible groups in tree order: an expanded group is kept for
// eisExpanded (unless every group is expanded anyway and nothing is
// selected) and its children are visited; a collapsed one only for
// eisSelected, when its group row is selected. A kept group brings its
// ancestors along, with no state of their own, so that each can be located
// again from the root; a group whose first record cannot be read is not
// kept.
void TvqDataExpandingInfos::RecordGroups(TvqCustomDataControllerInfo* AInfo, TvqDataExpandingInfoStateSet AStates,
                                         std::vector<TvqDataExpandingInfo>& AOut) {
  using E = TvqDataExpandingInfoState;
  TvqDataGroups* groups = AInfo->DataGroups();
  TvqDataSelection* selection = AInfo->Selection();
  TvqCustomDataController* controller = AInfo->DataController();
  const bool saveExpanded = AStates.Contains(E::eisExpanded) && !(AInfo->IsAlwaysExpanded() && selection->Count() == 0);
  const bool saveSelected = AStates.Contains(E::eisSelected);
  if (!saveExpanded && !saveSelected) return;
  std::vector<uint8_t> groupSelected(size_t(groups->GetItemCount()), 0);
  if (saveSelected)
    for (Integer i = 0; i < selection->Count(); ++i) {
      const TvqDataSelectionInfo* info = selection->Items(i);
      if (info->Level == -1 && info->RecordIndex >= 0 && info->RecordIndex < groups->GetItemCount())
        groupSelected[size_t(info->RecordIndex)] = 1;
    }

  std::vector<Integer> path;  // the groups from level 0 down to the one visited
  size_t kept = 0;            // how many of them are kept already
  auto keepPath = [&](TvqDataExpandingInfoStateSet AState) {
    std::vector<Integer> records;
    for (size_t d = kept; d < path.size(); ++d) {
      const Integer position = groups->FirstRecordListIndex(path[d]);
      const Integer record =
          position >= 0 && position < AInfo->GetInternalRecordCount() ? AInfo->GetInternalRecordIndex(position) : -1;
      if (!IsStorageRecord(controller, record)) return;
      records.push_back(record);
    }
    for (size_t d = kept; d < path.size(); ++d) {
      const TvqDataGroupInfo* group = groups->GetItem(path[d]);
      AOut.push_back(TvqDataExpandingInfo{
          group->Level, controller->GetComparedValue(records[d - kept], groups->GetField(group->Level)),
          d + 1 == path.size() ? AState : TvqDataExpandingInfoStateSet{}});
    }
    kept = path.size();
  };
  auto visit = [&](auto& self, Integer AIndex) -> void {
    const TvqDataGroupInfo* item = groups->GetItem(AIndex);
    if (!item->Expanded && !saveSelected) return;
    TvqDataExpandingInfoStateSet state;
    if (item->Expanded && saveExpanded) state.Include(E::eisExpanded);
    if (groupSelected[size_t(AIndex)]) state.Include(E::eisSelected);
    path.push_back(AIndex);
    if (!state.Empty()) keepPath(state);
    if (item->Expanded && !groups->IsLastLevel(AIndex))
      for (Integer c = 0, n = groups->GetChildCount(AIndex); c < n; ++c) self(self, groups->GetChildIndex(AIndex, c));
    path.pop_back();
    kept = std::min(kept, path.size());
  };
  for (Integer c = 0, n = groups->GetFirstLevelCount(); c < n; ++c) visit(visit, groups->GetFirstLevelIndex(c));
}

void TvqDataExpandingInfos::TakeSnapshot(TvqCustomDataControllerInfo* AInfo) {
  FSnapshotFields.clear();
  FSnapshotItems.clear();
  TvqCustomDataController* controller = AInfo->DataController();
  if (!AInfo->IsGrouped()) return;
  TvqDataExpandingInfoStateSet states;
  if (controller->HasOption(TvqDataControllerOption::dcoSaveExpanding))
    states.Include(TvqDataExpandingInfoState::eisExpanded);
  if (AInfo->Selection()->Count() > 0) states.Include(TvqDataExpandingInfoState::eisSelected);
  if (states.Empty()) return;
  TvqDataGroups* groups = AInfo->DataGroups();
  try {
    RecordGroups(AInfo, states, FSnapshotItems);
  } catch (...) {
    // A pass that failed may leave groups no value can be read for; the
    // next pass then saves what it can read itself.
    FSnapshotItems.clear();
    return;
  }
  for (Integer i = 0; i < groups->GetFieldCount(); ++i) FSnapshotFields.push_back(groups->GetField(i));
}

bool TvqDataExpandingInfos::RestoreSnapshot(const TvqSortingFieldList* AGroupingFields) {
  if (FSnapshotFields.empty() || !SameFields(FSnapshotFields, AGroupingFields)) return false;
  for (const TvqDataExpandingInfo& item : FSnapshotItems) AddItem(item.Level, item.Value, item.State);
  return true;
}

// ---- unbound reader ---------------------------------------------------------------

TvqValueDefUnboundReader::~TvqValueDefUnboundReader() = default;

Variant TvqValueDefUnboundReader::GetValue(TvqValueDef* AValueDef) {
  // An internal record's definitions wrap the ones the values were set for.
  if (auto* internal = dynamic_cast<TvqInternalValueDef*>(AValueDef)) AValueDef = internal->GetValueDef();
  auto it = std::find(FItems.begin(), FItems.end(), AValueDef);
  if (it == FItems.end()) return Variant::Null();
  const size_t i = size_t(it - FItems.begin());
  return i < FValues.size() && FValues[i] ? *FValues[i] : Variant::Null();
}

bool TvqValueDefUnboundReader::IsInternal(TvqValueDef* AValueDef) { return IsValueDefInternal(AValueDef); }

void TvqValueDefUnboundReader::Clear() { Truncate(0); }

void TvqValueDefUnboundReader::SetValue(TvqValueDef* AValueDef, const Variant& AValue) {
  auto it = std::find(FItems.begin(), FItems.end(), AValueDef);
  size_t i = size_t(it - FItems.begin());
  if (it == FItems.end()) FItems.push_back(AValueDef);
  if (FValues.size() < FItems.size()) FValues.resize(FItems.size());
  if (!FValues[i]) FValues[i] = std::make_unique<Variant>();
  *FValues[i] = AValue;
}

void TvqValueDefUnboundReader::Truncate(Integer ACount) {
  if (ACount >= 0 && size_t(ACount) < FValues.size()) FValues.resize(size_t(ACount));
}

// ---- group locate object -----------------------------------------------------------

TvqDataControllerGroupLocateObject::TvqDataControllerGroupLocateObject(TvqCustomDataController* ADataController)
    : TvqDataControllerLocateObject(ADataController) {
  TvqGroupingFieldList* list = ADataController->DataControllerInfo()->GroupingFieldList();
  for (Integer i = 0; i < list->Count(); ++i) {
    TvqCustomDataField* field = list->Items(i)->Field;
    FFields.push_back(field);
    // Values sorted by their display text are not what the internal record
    // holds: such groups are found by comparing field by field.
    if (ADataController->IsSortByDisplayTextNeeded(field)) FFindGroupRecordEnabled = false;
  }
  SetLevel(0);
}

TvqDataControllerGroupLocateObject::~TvqDataControllerGroupLocateObject() = default;

void TvqDataControllerGroupLocateObject::SetLevel(Integer AValue) {
  FLevel = AValue;
  FFindFields.clear();
  if (FFindGroupRecordEnabled) return;
  for (Integer i = 0; i <= AValue && i < Integer(FFields.size()); ++i) FFindFields.push_back(FFields[size_t(i)]);
}

Integer TvqDataControllerGroupLocateObject::FindRecordIndex() {
  if (FInternalRecordIndex >= 0) return -1;
  if (FFindGroupRecordEnabled) return FDataController->FindGroupRecord(FInternalRecordIndex, FLevel + 1);
  const bool saved = FDataController->FInternalFindRecord;
  FDataController->FInternalFindRecord = true;
  Finally restore{[&] { FDataController->FInternalFindRecord = saved; }};
  return FDataController->FindRecordByFields(FInternalRecordIndex, FFindFields);
}

// ---- selection -----------------------------------------------------------------------

TvqDataSelection::~TvqDataSelection() {
  for (TvqDataSelectionInfo* item : FItems) delete item;
  FItems.clear();
}

void TvqDataSelection::ClearAnchor() { FAnchorRowIndex = -1; }

void TvqDataSelection::InternalAdd(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel) {
  auto* info = new TvqDataSelectionInfo{ALevel, ARecordIndex, ARowIndex};
  if (AIndex < 0 || AIndex >= Count())
    FItems.push_back(info);
  else
    FItems.insert(FItems.begin() + AIndex, info);
}

void TvqDataSelection::InternalClear() {
  for (TvqDataSelectionInfo* item : FItems) delete item;
  FItems.clear();
  FFields.clear();
}

void TvqDataSelection::InternalDelete(Integer AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  TvqDataSelectionInfo* info = FItems[size_t(AIndex)];
  if (info->RowIndex == FAnchorRowIndex) ClearAnchor();
  FItems.erase(FItems.begin() + AIndex);
  delete info;
}

void TvqDataSelection::SetInternalCount(Integer ACount) {
  ACount = std::max(ACount, Integer(0));
  while (Count() > ACount) InternalDelete(Count() - 1);
  while (Count() < ACount) InternalAdd(-1, Count(), 0, Count());
}

void TvqDataSelection::Add(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel) {
  InternalAdd(AIndex, ARowIndex, ARecordIndex, ALevel);
  Changed();
}

bool TvqDataSelection::FindByRowIndex(Integer ARowIndex, Integer& AIndex) const {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), ARowIndex,
                             [](const TvqDataSelectionInfo* info, Integer row) { return info->RowIndex < row; });
  AIndex = Integer(it - FItems.begin());
  return it != FItems.end() && (*it)->RowIndex == ARowIndex;
}

void TvqDataSelection::Delete(Integer AIndex) {
  InternalDelete(AIndex);
  Changed();
}

void TvqDataSelection::Clear() {
  InternalClear();
  Changed();
}

void TvqDataSelection::ClearAll() {
  ClearAnchor();
  Clear();
}

void TvqDataSelection::ClearFields() { FFields.clear(); }

Integer TvqDataSelection::FindByRecordIndex(Integer ARecordIndex) const {
  for (Integer i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Level != -1 && FItems[size_t(i)]->RecordIndex == ARecordIndex) return i;
  return -1;
}

Integer TvqDataSelection::FindByGroupIndex(Integer AGroupIndex) const {
  for (Integer i = 0; i < Count(); ++i)
    if (FItems[size_t(i)]->Level == -1 && FItems[size_t(i)]->RecordIndex == AGroupIndex) return i;
  return -1;
}

bool TvqDataSelection::IsRecordSelected(Integer ARecordIndex) const { return FindByRecordIndex(ARecordIndex) != -1; }

bool TvqDataSelection::IsRowSelected(Integer ARowIndex) const {
  Integer index;
  return FindByRowIndex(ARowIndex, index);
}

// Drops the entries for which ADrop holds in one pass, keeping the order;
// an anchor row among them is cleared. Returns whether any went.
template <class Predicate>
bool TvqDataSelection::RemoveEntries(Predicate ADrop) {
  size_t kept = 0;
  for (TvqDataSelectionInfo* info : FItems) {
    if (!ADrop(*info)) {
      FItems[kept++] = info;
      continue;
    }
    if (info->RowIndex == FAnchorRowIndex) ClearAnchor();
    delete info;
  }
  const bool removed = kept != FItems.size();
  FItems.resize(kept);
  return removed;
}

void TvqDataSelection::CheckAfterFiltering() {
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  if (RemoveEntries([info](const TvqDataSelectionInfo& AInfo) {
        return AInfo.Level != -1 && info->GetInternalRecordListIndex(AInfo.RecordIndex) == -1;
      }))
    Changed();
}

void TvqDataSelection::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const TvqDataSelectionInfo* a, const TvqDataSelectionInfo* b) {
    return a->RowIndex < b->RowIndex;
  });
}

void TvqDataSelection::Changed() {
  if (OnChanged) OnChanged();
}

// ---- the row engine's grouping, expansion and selection steps ------------------------

// An edit does not move its record to another group before it is posted:
// an edited existing record is compared through its saved copy; a record
// being inserted belongs to the group of the record after it (or to every
// group when it is appended after the last row).
Integer TvqCustomDataControllerInfo::CompareGroupRecords(Integer ARecordIndex1, Integer ARecordIndex2, Integer ALevel) {
  if (ARecordIndex1 == ARecordIndex2) return 0;
  TvqCustomDataProvider* provider = FDataController->Provider();
  const Integer editing = provider->EditingRecordIndex();
  if (provider->SavedRecordIndex() != 0) {
    if (ARecordIndex1 == editing) ARecordIndex1 = provider->SavedRecordIndex();
    if (ARecordIndex2 == editing) ARecordIndex2 = provider->SavedRecordIndex();
  } else if (provider->EditingRecordIndex1() != vqNullEditingRecordIndex ||
             provider->EditingRecordIndex2() != vqNullEditingRecordIndex) {
    const bool appended = provider->EditingRecordIndex1() != vqNullEditingRecordIndex;
    if (ARecordIndex1 == editing) {
      if (appended) return 0;
      ARecordIndex1 = provider->EditingRecordIndex2();
    }
    if (ARecordIndex2 == editing) {
      if (appended) return 0;
      ARecordIndex2 = provider->EditingRecordIndex2();
    }
    if (ARecordIndex1 == ARecordIndex2) return 0;
  }
  if (ALevel < 0 || ALevel >= FTotalSortingFieldList->Count()) return 0;
  return FDataController->CompareRecords(ARecordIndex1, ARecordIndex2, *FTotalSortingFieldList->Items(ALevel));
}

// The record list is sorted by the grouping fields first, so a group is a
// run of adjacent positions: one pass opens a new group at every level from
// the first one whose value changes.
void TvqCustomDataControllerInfo::DoGrouping() {
  FDataGroups->Clear();
  for (Integer i = 0; i < FGroupingFieldList->Count(); ++i) FDataGroups->AddField(FGroupingFieldList->Items(i)->Field);
  const Integer count = GetInternalRecordCount();
  const Integer levels = FDataGroups->GetFieldCount();
  if (count == 0 || levels == 0) return;
  const Integer last = levels - 1;
  std::vector<TvqDataGroupInfo*> open(size_t(levels), nullptr);
  std::vector<Integer> opener(size_t(levels), -1);  // the record that opened each level's group
  Integer topCounter = 0;
  auto openFrom = [&](Integer ALevel, Integer APosition) {
    for (Integer level = ALevel; level < levels; ++level) {
      TvqDataGroupInfo* item = FDataGroups->AddEmpty();
      item->RowIndex = topCounter;
      item->Level = level;
      item->BeginRecordListIndex = level < last ? item->Index + 1 : APosition;
      open[size_t(level)] = item;
      opener[size_t(level)] = FRecordList[size_t(APosition)];
    }
  };
  // A group of an upper level ends at the last item of its subtree.
  auto closeFrom = [&](Integer ALevel, Integer AEndPosition) {
    open[size_t(last)]->EndRecordListIndex = AEndPosition;
    for (Integer level = ALevel; level < last; ++level) open[size_t(level)]->EndRecordListIndex = FDataGroups->GetItemCount() - 1;
  };
  openFrom(0, 0);
  PrepareSorting();
  {
    Finally unprepare{[this] { UnprepareSorting(); }};
    TvqDataStorage* storage = FDataController->DataStorage();
    for (Integer p = 1; p < count; ++p) {
      // The records come in row order, not in the order they lie in memory:
      // ask for one some positions ahead while this one is compared.
      if (p + 16 < count) {
        const Integer ahead = FRecordList[size_t(p) + 16];
        if (ahead >= 0 && ahead < storage->RecordCount())
          if (const uint8_t* buffer = storage->RecordBuffers(ahead)) __builtin_prefetch(buffer);
      }
      const Integer record = FRecordList[size_t(p)];
      for (Integer level = 0; level < levels; ++level) {
        if (CompareGroupRecords(record, opener[size_t(level)], level) == 0) continue;
        if (level == 0) ++topCounter;
        closeFrom(level, p - 1);
        openFrom(level, p);
        break;
      }
    }
  }
  closeFrom(0, count - 1);
  FDataGroups->Rebuild();
}

Integer TvqCustomDataControllerInfo::FindDataGroup(Integer APosition) {
  return FDataGroups->FindByIndex(APosition, FDataGroups->GetFieldCount() - 1);
}

Integer TvqCustomDataControllerInfo::LocateDetail(Integer AGroupIndex, Integer APosition, bool AMakeVisible) {
  TvqDataGroupInfo* item = FDataGroups->GetItem(AGroupIndex);
  if (!item) return -1;
  if (!AMakeVisible) {
    if (!item->Expanded || !FDataGroups->IsVisible(AGroupIndex)) return -1;
  } else if (FDataGroups->MakeVisible(AGroupIndex, true)) {
    ExpandingChanged();
  }
  return item->RowIndex + APosition - item->BeginRecordListIndex + (FDataGroups->ShowsTitle(item->Level) ? 1 : 0);
}

Integer TvqCustomDataControllerInfo::LocateGroupByLevel(Integer AGroupIndex, Integer ALevel) {
  if (!FDataGroups->GetItem(AGroupIndex)) return -1;
  while (FDataGroups->GetLevel(AGroupIndex) != ALevel) {
    const Integer parent = FDataGroups->GetParentIndex(AGroupIndex);
    if (parent < 0 || FDataGroups->GetChildIndex(parent, 0) != AGroupIndex) break;
    AGroupIndex = parent;
  }
  if (FDataGroups->MakeVisible(AGroupIndex, false)) ExpandingChanged();
  return FDataGroups->GetItem(AGroupIndex)->RowIndex;
}

void TvqCustomDataControllerInfo::SaveInfo() {
  using S = TvqDbDataControllerChange;
  TvqDataExpandingInfoStateSet states;
  if (FDataController->HasOption(TvqDataControllerOption::dcoSaveExpanding) &&
      (FChanges.Contains(S::dcicLoad) || FChanges.Contains(S::dcicGrouping)))
    states.Include(TvqDataExpandingInfoState::eisExpanded);
  if (FSelection->Count() > 0 && (FChanges.Contains(S::dcicLoad) || FChanges.Contains(S::dcicGrouping) ||
                                  FChanges.Contains(S::dcicSorting) || FChanges.Contains(S::dcicExpanding)))
    states.Include(TvqDataExpandingInfoState::eisSelected);
  SaveExpanding(states);
}

// The pass saves the expanded and the selected groups by their value path
// (level, the group's value on that level's field). A pass that reloads the
// records finds the groups' records replaced: it takes what the groups
// showed when the previous pass ended instead.
void TvqCustomDataControllerInfo::SaveExpanding(TvqDataExpandingInfoStateSet AStates) {
  if (AStates == FExpandingInfo->SaveStates()) return;
  FExpandingInfo->Clear();
  FExpandingInfo->SetSaveStates(AStates);
  if (AStates.Empty() || !SameFields(FDataGroups->FFields, FGroupingFieldList) ||
      FDataController->GetRecordCount() == 0)
    return;
  for (Integer i = 0; i < FGroupingFieldList->Count(); ++i) FExpandingInfo->AddField(FGroupingFieldList->Items(i)->Field);
  if (!IsGrouped()) return;
  if (FChanges.Contains(TvqDbDataControllerChange::dcicLoad) && FExpandingInfo->RestoreSnapshot(FGroupingFieldList))
    return;
  std::vector<TvqDataExpandingInfo> items;
  TvqDataExpandingInfos::RecordGroups(this, AStates, items);
  for (const TvqDataExpandingInfo& item : items) FExpandingInfo->AddItem(item.Level, item.Value, item.State);
}

void TvqCustomDataControllerInfo::CheckExpanding() {
  using E = TvqDataExpandingInfoState;
  if (IsGrouped() && IsAlwaysExpanded()) FDataGroups->FullExpanding(true);
  const TvqDataExpandingInfoStateSet states = FExpandingInfo->SaveStates();
  if (states.Empty()) return;
  if (!SameFields(FExpandingInfo, FGroupingFieldList)) {
    if (states.Contains(E::eisSelected)) FSelection->ClearAll();
    return;
  }
  // Only record rows of the last level are kept as they are; group rows
  // come back from the saved infos.
  const Integer recordLevel = FGroupingFieldList->Count();
  if (FSelection->RemoveEntries([recordLevel](const TvqDataSelectionInfo& AInfo) { return AInfo.Level != recordLevel; }))
    FSelection->Changed();
  if (IsGrouped()) {
    Finally renumber{[&] {
      if (!IsAlwaysExpanded() && states.Contains(E::eisExpanded)) FDataGroups->Rebuild();
      RebuildSelection();
    }};
    ExpandGroups();
  } else if (states.Contains(E::eisSelected)) {
    for (Integer i = 0; i < FSelection->Count(); ++i) {
      TvqDataSelectionInfo* info = FSelection->Items(i);
      info->RowIndex = IsStorageRecord(FDataController, info->RecordIndex) ? GetInternalRecordListIndex(info->RecordIndex) : -1;
    }
    // A record that left the list has no row any more.
    FSelection->RemoveEntries([](const TvqDataSelectionInfo& AInfo) { return AInfo.RowIndex < 0; });
    FSelection->Sort();
  }
  if (FSelection->AnchorRowIndex() != -1 && !FSelection->IsRowSelected(FSelection->AnchorRowIndex()))
    FSelection->ClearAnchor();
}

void TvqCustomDataControllerInfo::ExpandGroups() {
  auto locate = MakeOwned<TvqDataControllerGroupLocateObject>(FDataController);
  auto reader = MakeOwned<TvqValueDefUnboundReader>();
  Integer previousLevel = -1;
  for (Integer i = 0; i < FExpandingInfo->Count(); ++i) {
    const TvqDataExpandingInfo* saved = FExpandingInfo->Items(i);
    if (saved->Level < 0 || saved->Level >= FExpandingInfo->FieldCount()) continue;
    if (saved->Level <= previousLevel) reader->Truncate(saved->Level);
    previousLevel = saved->Level;
    locate->SetLevel(saved->Level);
    TvqValueDef* valueDef = FExpandingInfo->Fields(saved->Level)->ValueDef();
    if (!valueDef) continue;
    reader->SetValue(valueDef, saved->Value);
    if (saved->State.Empty()) continue;  // an ancestor kept only for the path
    locate->ReadData(reader.get());
    const Integer record = locate->FindRecordIndex();
    if (record >= 0) ExpandGroup(locate.get(), record, saved->Level, saved->State);
  }
}

void TvqCustomDataControllerInfo::ExpandGroup(TvqDataControllerGroupLocateObject* /*ALocate*/, Integer ARecordIndex,
                                              Integer ALevel, TvqDataExpandingInfoStateSet AStates) {
  using E = TvqDataExpandingInfoState;
  const Integer position = GetInternalRecordListIndex(ARecordIndex);
  const Integer group = FDataGroups->FindByIndex(position, ALevel);
  if (group < 0) return;
  if (AStates.Contains(E::eisExpanded) && FExpandingInfo->SaveStates().Contains(E::eisExpanded))
    FDataGroups->GetItem(group)->Expanded = true;
  if (AStates.Contains(E::eisSelected) && FExpandingInfo->SaveStates().Contains(E::eisSelected))
    FSelection->Add(-1, -1, group, -1);
}

// Also keeps what the groups show now, for a next pass that reloads the
// records before it saves.
void TvqCustomDataControllerInfo::ClearInfo() {
  FExpandingInfo->Clear();
  FExpandingInfo->TakeSnapshot(this);
}

void TvqCustomDataControllerInfo::ChangeRowSelection(Integer ARowIndex, bool ASelect) {
  CheckRowIndex(ARowIndex);
  Integer index;
  const bool present = FSelection->FindByRowIndex(ARowIndex, index);
  if (present && !ASelect) {
    FSelection->Delete(index);
  } else if (!present && ASelect && FDataController->CanSelectRow(ARowIndex)) {
    const TvqRowInfo row = GetRowInfo(ARowIndex);
    const Integer levels = FDataGroups->GetFieldCount();
    if (IsGrouped() && row.Level < levels && !FDataGroups->ShowsRecordInGroupRow(row))
      FSelection->Add(index, ARowIndex, FDataGroups->GetIndexByRowIndex(ARowIndex), -1);
    else
      FSelection->Add(index, ARowIndex, row.RecordIndex, IsGrouped() ? levels : row.Level);
  }
  CheckChanges();
}

void TvqCustomDataControllerInfo::ClearSelection() {
  FSelection->Clear();
  CheckChanges();
}

Integer TvqCustomDataControllerInfo::GetSelectedCount() const { return FSelection->Count(); }

Integer TvqCustomDataControllerInfo::GetSelectedRowIndex(Integer AIndex) const {
  return AIndex >= 0 && AIndex < FSelection->Count() ? FSelection->Items(AIndex)->RowIndex : -1;
}

bool TvqCustomDataControllerInfo::IsRowSelected(Integer ARowIndex) {
  CheckRowIndex(ARowIndex);
  return FSelection->IsRowSelected(ARowIndex);
}

void TvqCustomDataControllerInfo::TruncateSelection() {
  if (FSelection->Count() == 0) return;
  const Integer count = FDataController->GetRecordCount();
  if (count == 0) {
    FSelection->ClearAll();
    return;
  }
  if (FDataController->FInDeleteSelection && !FDataController->FInLoadStorage) return;
  if (FDataController->IsKeyNavigation() && !FDataController->IsSmartRefresh()) return;
  if (FSelection->RemoveEntries(
          [count](const TvqDataSelectionInfo& AInfo) { return AInfo.Level != -1 && AInfo.RecordIndex >= count; }))
    FSelection->Changed();
}

// After groups were expanded or collapsed: every entry takes the row its
// group or record is shown in now. A record hidden in a collapsed group has
// no row and leaves the selection, which stays sorted by row.
void TvqCustomDataControllerInfo::RecalcSelection() {
  bool removed = false;
  for (Integer i = 0; i < FSelection->Count(); ++i) {
    TvqDataSelectionInfo* info = FSelection->Items(i);
    if (info->Level == -1) {
      const TvqDataGroupInfo* group = FDataGroups->GetItem(info->RecordIndex);
      info->RowIndex = group && FDataGroups->IsVisible(info->RecordIndex) ? group->RowIndex : -1;
    } else {
      info->RowIndex =
          IsStorageRecord(FDataController, info->RecordIndex) ? GetRowIndexByRecordIndex(info->RecordIndex, false) : -1;
    }
  }
  removed = FSelection->RemoveEntries([](const TvqDataSelectionInfo& AInfo) { return AInfo.RowIndex < 0; });
  FSelection->Sort();
  if (removed) FSelection->Changed();
}

// After the saved groups were re-applied: a record entry keeps its place
// only when its group is visible and expanded, at the row the record is
// shown in; group entries take their group's row.
void TvqCustomDataControllerInfo::RebuildSelection() {
  for (Integer i = 0; i < FSelection->Count(); ++i) {
    TvqDataSelectionInfo* info = FSelection->Items(i);
    if (info->Level == -1) {
      const TvqDataGroupInfo* group = FDataGroups->GetItem(info->RecordIndex);
      info->RowIndex = group && FDataGroups->IsVisible(info->RecordIndex) ? group->RowIndex : -1;
      continue;
    }
    info->RowIndex = -1;
    if (!IsStorageRecord(FDataController, info->RecordIndex)) continue;
    const Integer position = GetInternalRecordListIndex(info->RecordIndex);
    if (position < 0) continue;
    const Integer leaf = FDataGroups->FindLeaf(position);
    if (leaf < 0) continue;
    const TvqDataGroupInfo* group = FDataGroups->GetItem(leaf);
    if (!group->Expanded || !FDataGroups->IsVisible(leaf)) continue;
    info->RowIndex =
        group->RowIndex + position - group->BeginRecordListIndex + (FDataGroups->ShowsTitle(group->Level) ? 1 : 0);
  }
  const bool removed = FSelection->RemoveEntries([](const TvqDataSelectionInfo& AInfo) { return AInfo.RowIndex < 0; });
  FSelection->Sort();
  if (removed) FSelection->Changed();
}
