// The business grid's command menu: the tag-numbered menu object, the 25
// commands and the alignment and format items in their fixed order, the
// "增加一列(&Z)" sub-menu, the preparation for a column and the dispatch of
// a click.
//
// Tags are stable: the commands always carry 1..25 and the alignment and
// format items 26..34, because the property broadcaster, favourites and
// forms refer to commands by number. A command whose work this grid does
// not offer is never shown, so a click can never silently do nothing.
#include <algorithm>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkFuncRelate.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Windows.h"

namespace {

// The pool grows by this many blank items whenever no free slot is left.
constexpr Integer kGrowBy = 10;

}  // namespace

// ---- the menu object --------------------------------------------------------------------------

TGPopupMenu::TGPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) { Grow(); }

// Blank items join the pool with tag 0, which marks a slot as free. The slot number is also the
// tag, so the first block of ten yields tags 1 to 9: slot 0 is never handed out, because tag 0
// means "no item".
void TGPopupMenu::Grow() {
  for (Integer i = 0; i < kGrowBy; ++i) FMenuItems.push_back(Create<TMenuItem>(this));
}

// Hands out the lowest free slot, so tags follow the order of the calls as long as nothing has
// been freed. After FreeItem has given slots back, the next calls fill those gaps first. If slots
// 1 to 9 are taken, the search stops at 10, the pool grows to 20 and the new item gets tag 10.
Integer TGPopupMenu::AddItem(const String& ACaption, Integer AParentTag) {
  size_t tag = 1;
  while (tag < FMenuItems.size() && FMenuItems[tag]->Tag() != 0) ++tag;
  if (tag >= FMenuItems.size()) Grow();
  TMenuItem* item = FMenuItems[tag];
  item->SetCaption(ACaption);
  item->OnClick = TNotifyEvent(this, &TGPopupMenu::DoOnClick);
  item->SetTag(Integer(tag));
  item->SetVisible(true);
  item->SetEnabled(true);
  // A parent tag of 0, or one that names no live item, puts the item at the top level.
  TMenuItem* parent = AParentTag > 0 ? MenuItem(AParentTag) : nullptr;
  (parent ? parent : Items())->Add(item);
  return Integer(tag);
}

// Items made here stay outside the numbered pool, so MenuItem cannot find them and their clicks go
// to the given handler instead of DoOnClick. FDevMenus remembers them so that
// ShowOutsideColumnsMenu can tell them from the grid's own commands.
TMenuItem* TGPopupMenu::AddMenuItem(const String& ACaption, TNotifyEvent AOnClick) {
  TMenuItem* item = Create<TMenuItem>(this);
  item->SetCaption(ACaption);
  item->OnClick = AOnClick;
  Items()->Add(item);
  FDevMenus.push_back(item);
  return item;
}

// Returns null for zero, negative and out-of-range tags, and also for a pooled slot that is free,
// since its stored tag is 0 and no longer matches its index.
TMenuItem* TGPopupMenu::MenuItem(Integer ATag) const {
  if (ATag <= 0 || size_t(ATag) >= FMenuItems.size()) return nullptr;
  TMenuItem* item = FMenuItems[size_t(ATag)];
  return item->Tag() == ATag ? item : nullptr;
}

bool TGPopupMenu::isDevMenu(TMenuItem* AItem) const {
  return std::find(FDevMenus.begin(), FDevMenus.end(), AItem) != FDevMenus.end();
}

// Takes an item and its whole subtree out of the menu, children first. Each child removes itself
// from its parent, which lowers Count and lets the loop end.
void TGPopupMenu::FreeItem(TMenuItem* AItem) {
  while (AItem->Count() > 0) FreeItem(AItem->Items(AItem->Count() - 1));
  if (AItem->Parent()) AItem->Parent()->Remove(AItem);
  // A pooled item is detached and blanked but not destroyed, because its position in FMenuItems is
  // its tag. Erasing it would shift the tag of every later item.
  if (std::find(FMenuItems.begin(), FMenuItems.end(), AItem) != FMenuItems.end()) {
    AItem->SetTag(0);
    AItem->SetCaption(String());
    AItem->OnClick = TNotifyEvent();
    return;
  }
  // The entry must leave FDevMenus before the item is freed, or isDevMenu would compare against a
  // dangling pointer.
  FDevMenus.erase(std::remove(FDevMenus.begin(), FDevMenus.end(), AItem), FDevMenus.end());
  AItem->Free();
}

// Empties the submenu but keeps the item itself and its tag, so the command can be filled again.
// The tags of the removed children become free for reuse, so lists that hold them must be rebuilt
// as well.
void TGPopupMenu::ClearSubMenu(Integer ATag) {
  TMenuItem* item = MenuItem(ATag);
  if (!item) return;
  while (item->Count() > 0) FreeItem(item->Items(item->Count() - 1));
}

void TGPopupMenu::DoOnClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item && OnPopupMenuClick) OnPopupMenuClick(Sender, item->Tag(), item->Caption());
}

// ---- the grid's commands ----------------------------------------------------------------------

void TRkBandGrid::CreateMenuCommands() {
  // Both selectors must exist before CreateDisplayFormatMenu runs at the end of the list, since it
  // reads its values and captions from them.
  FFormatSelector = MakeOwned<TSelectDisplayFormatClass>(nullptr);
  FAlignSelector = MakeOwned<TSelectAlignmentClass>(nullptr);
  FPopMenu = Create<TGPopupMenu>(this);
  FPopMenu->OnPopupMenuClick = TPopupMenuClickEvent(this, &TRkBandGrid::DoPopupMenuClick);
  // The add calls below run on an empty pool, so their order alone fixes the tags: FTag_MenuExpand
  // becomes 1, FTag_Delete 2, and so on up to FTag_RelateFunc at 25. Inserting, removing or moving
  // a line renumbers everything after it.
  auto add = [this](const char* ACaption) { return FPopMenu->AddItem(ACaption, 0); };
  FTag_MenuExpand = add("▼ 显示设置菜单");
  FTag_Delete = add("隐藏此列(&Y)");
  FTag_Add = add("增加一列(&Z)");
  FTag_Modify = add("修改列名称(&X)");
  FTag_Lock = add("锁定此列(&S)");
  FTag_UnLock = add("取消列锁定(&Q)");
  FTag_Locate = add("定位(&L)");
  FTag_Filter = add("过滤(&G)");
  FTag_BasicFilter = add("基本信息过滤(&J)");
  FTag_Align = add("对齐方式和显示格式(&D)");
  // A separator uses up a tag too: this one takes 11, the next two 15 and 20.
  add("-");
  FTag_AddExpressField = add("增加显示字段(&A)");
  FTag_ModExpressField = add("修改显示字段定义(&B)");
  FTag_DelExpressField = add("删除显示字段(&D)");
  add("-");
  FTag_Excel = add("转成Excel(&E)");
  FTag_FenBu = add("转成分布表(&F)");
  FTag_FenZhu = add("转成分组表(&I)");
  FTag_HeBing = add("合并(&H)");
  add("-");
  FTag_Favorite = add("收藏");
  FTag_LoadBasicData = add("刷新基本信息文本(&R)");
  FTag_Custum = add("编辑自定义项");
  FTag_DelConfig = add("恢复表格原始状态(&N)");
  // This has to stay the last top-level command, because DoMenuSet uses its tag as the upper end
  // of the range it resets.
  FTag_RelateFunc = add("相关功能(&C)");
  CreateDisplayFormatMenu();
  // Visibility as construction leaves it: switched by the options, which
  // are still empty at this point; the expand command shows.
  for (Integer tag : {FTag_Delete, FTag_Add, FTag_Modify, FTag_Lock, FTag_UnLock, FTag_Filter, FTag_Align,
                      FTag_AddExpressField, FTag_ModExpressField, FTag_DelExpressField, FTag_Excel, FTag_FenBu,
                      FTag_FenZhu, FTag_HeBing, FTag_LoadBasicData, FTag_DelConfig, FTag_RelateFunc})
    FPopMenu->MenuItem(tag)->SetVisible(false);
  FPopMenu->MenuItem(FTag_MenuExpand)->SetVisible(true);
}

// Each tag is stored at the index of its enum value, so the lookups below can turn a found index
// straight back into the enum. Alignments start at tag 26, and the separator between the two
// groups takes a tag of its own.
void TRkBandGrid::CreateDisplayFormatMenu() {
  for (Integer i = 0; i < FAlignSelector->Count(); ++i)
    FAlignmentTag[size_t(FAlignSelector->GetValue(i).AsInteger())] = FPopMenu->AddItem(FAlignSelector->GetCaption(i), FTag_Align);
  FPopMenu->AddItem("-", FTag_Align);
  for (Integer i = 0; i < FFormatSelector->Count(); ++i)
    FDisplayTag[size_t(FFormatSelector->GetValue(i).AsInteger())] = FPopMenu->AddItem(FFormatSelector->GetCaption(i), FTag_Align);
}

// A result of -1 means the tag is not an entry of the add list; DoPopupMenuClick then tries the
// fixed commands.
Integer TRkBandGrid::GetAddFieldsIndexByTag(Integer ATag) const {
  for (size_t i = 0; i < FAddFieldsArray.size(); ++i)
    if (FAddFieldsArray[i].ATag == ATag) return Integer(i);
  return -1;
}
// The test for a positive tag keeps array entries that are still 0, for formats without a menu
// item, from matching.
bool TRkBandGrid::IsDFTag(Integer ATag) const {
  return ATag > 0 && std::find(FDisplayTag.begin(), FDisplayTag.end(), ATag) != FDisplayTag.end();
}
// Falls back to dfNormal for an unknown tag, so callers that must tell the two apart ask IsDFTag
// first.
TDisplayFormat TRkBandGrid::GetDFByMenuTag(Integer ATag) const {
  for (size_t i = 0; i < FDisplayTag.size(); ++i)
    if (FDisplayTag[i] == ATag && ATag > 0) return TDisplayFormat(i);
  return TDisplayFormat::dfNormal;
}
bool TRkBandGrid::IsAlignmentTag(Integer ATag) const {
  return ATag > 0 && std::find(FAlignmentTag.begin(), FAlignmentTag.end(), ATag) != FAlignmentTag.end();
}
TAlignment TRkBandGrid::GetAlignmentByTag(Integer ATag) const {
  for (size_t i = 0; i < FAlignmentTag.size(); ++i)
    if (FAlignmentTag[i] == ATag && ATag > 0) return TAlignment(i);
  return TAlignment::taLeftJustify;
}

// Rebuilds the add submenu from the fields the column configuration offers, grouped by kind.
// Fields that are withheld from the user or already visible in the grid are left out, while an
// existing but hidden column is offered again.
void TRkBandGrid::CreateAddMenu() {
  if (!FBrac) return;
  // The array and the submenu have to be emptied together. The freed tags are reused, so a stale
  // entry could send the click on another item to the wrong field.
  FAddFieldsArray.clear();
  std::vector<TGridFieldType> offered;
  FColumnConfig->GetAddFieldsList(offered);
  FPopMenu->ClearSubMenu(FTag_Add);
  // Holds the submenu tag for each kind, with 0 for one not made yet. A kind's submenu is created
  // only when its first field has passed all the checks, so no kind appears with nothing under it.
  std::array<Integer, BasicTypeCount> kindTag{};
  for (Integer i = 0; i < Integer(offered.size()); ++i) {
    TGridFieldType e = offered[size_t(i)];
    const TFieldsList f = e.FieldsList;
    if (IsNotShowBasicList(f)) continue;
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
    // Must come before kind is used as an index into kindTag.
    if (kind == TBasicType::btNo) continue;
    String caption;
    if (GetBGFuncs().IsNotBasicField(f)) {
      if (!e.UserVisible) continue;
      caption = e.DisplayCaption;
      TgaColumn* parent = e.StdColumn ? e.StdColumn->ParentColumn() : nullptr;
      // A column under a band gets the band's title in front: title "A" and caption "B" give
      // "A-B".
      if (parent) caption = parent->Title()->Caption() + "-" + caption;
    } else {
      TBasicFieldType* cat = FBrac->FieldsArray(f);
      if (!cat) {
        KaiFaTip("CreateAddMenu: [1]" + IntToStr(i) + ":" + IntToStr(Integer(offered.size()) - 1));
        continue;
      }
      // A field the user may not see is still offered when it is a fixed field; the branch above
      // has no such exception.
      if (!cat->UserVisible && !cat->FixedField) continue;
      caption = FColumnConfig->GetBFieldDispTitle(f);
      e.DisplayCaption = caption;
    }
    TvqCustomStdColumn* existing = FColumnConfig->StdColumn(e);
    if (existing && existing->GetVisible()) continue;
    // This is a reference, so the tag assigned below is kept in kindTag for the next field of the
    // same kind.
    Integer& parentTag = kindTag[size_t(kind)];
    if (parentTag == 0)
      parentTag = FPopMenu->AddItem(kind == TBasicType::btNType ? String("其它") : GetBGFuncs().GetBasicTypeCaption(kind), FTag_Add);
    const Integer tag = FPopMenu->AddItem(caption, parentTag);
    FPopMenu->MenuItem(tag)->SetVisible(true);
    // Stores a copy of the field, including the caption set above, under the tag that a later
    // click will bring back.
    FAddFieldsArray.push_back({tag, e});
  }
  if (OnSetSelectDataEvent) OnSetSelectDataEvent(this);
}

// ---- preparation -------------------------------------------------------------------------------

// Right-clicked beside the columns: only the forms' own commands and the
// restore.
void TRkBandGrid::ShowOutsideColumnsMenu() {
  // Hides the grid's own top-level items one by one and then decides on the restore command, so
  // the order matters. DoMenuSet makes the next choice of visibility from scratch.
  TMenuItem* root = FPopMenu->Items();
  for (Integer i = 0; i < root->Count(); ++i)
    if (!FPopMenu->isDevMenu(root->Items(i))) root->Items(i)->SetVisible(false);
  FPopMenu->MenuItem(FTag_DelConfig)->SetVisible(CanDelConfigShow());
}

// Prepares visibility, captions and enabled states for one column. It starts with every command
// hidden, shows what the options and the column allow, and then lets the later steps take commands
// away again. Those steps read the visibility left by the earlier ones, so their order must be
// kept.
void TRkBandGrid::DoMenuSet(TgaColumn* AColumn) {
  if (!FPopMenu || !AColumn) return;
  const TGridFieldType* entry = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (!entry) {
    ShowOutsideColumnsMenu();
    return;
  }
  // A column without a field name leaves the menu exactly as it was last prepared.
  if (AColumn->GetFieldName().empty()) return;
  const TGridFieldType e = *entry;
  for (Integer tag = 1; tag <= FTag_RelateFunc; ++tag)
    if (TMenuItem* item = FPopMenu->MenuItem(tag)) item->SetVisible(false);
  auto item = [this](Integer ATag) { return FPopMenu->MenuItem(ATag); };
  auto show = [&](Integer ATag, bool AVisible) { item(ATag)->SetVisible(AVisible); };
  const auto has = [this](TMenuOption AOption) { return FMenuOptions.Contains(AOption); };
  using enum TMenuOption;

  const TFieldsList field = e.FieldsList;
  const bool basic = !GetBGFuncs().IsNotBasicField(field);
  TBasicType kind = GetBGFuncs().GetBasicTypeByField(field);
  // The caption name is taken before kind may be replaced below, so the texts name the field's own
  // kind while the checks further down use BasicTypeOther.
  const String name = basic ? KindCaption(kind) : e.DisplayCaption;
  if (isBsBase(e)) kind = e.BasicTypeOther;
  // Grouping, merging and distribution need data to work on, and a column with hidden content
  // counts as having none.
  const bool rows = GetDataRowCount() > 0 && !AColumn->ColumnOptions().Contains(TgaColumnOption::gcoHideContent);
  const bool views = Groups() && Groups()->ItemCount() > 0;
  const bool grouped = FFenZhuBasicType != TBasicType::btNo;
  const bool merged = FHeBinBasicType != TBasicType::btNo;
  const bool noView = !grouped && !merged;
  const bool allowed = isInBasicTypeSet(kind) || GetBGFuncs().isDateOrVchType(field);
  const bool frozen = AColumn->IsFixed();
  const bool dsf = IsDsfField(field);

  // 1. formats (only number fields with decimals, no check boxes) and
  // alignments; a format without an item checks nothing.
  const bool formats = GetBGFuncs().IsNumberField(field) && GetBGFuncs().isNotInt(field) &&
                       AColumn->ButtonStyle() != TgaColumnButtonStyle::gcbsCheckBox;
  for (size_t f = 0; f < FDisplayTag.size(); ++f)
    if (TMenuItem* it = item(FDisplayTag[f])) {
      // The check mark goes to one format at most, and to none when the column is not a decimal
      // number, because formats is part of both conditions.
      it->SetChecked(formats && TDisplayFormat(f) == e.DisplayFormat);
      it->SetVisible(formats);
    }
  // The separator inside the alignment submenu goes with the formats; without them it would be the
  // last line, with nothing below.
  if (TMenuItem* align = item(FTag_Align))
    for (Integer i = 0; i < align->Count(); ++i)
      if (align->Items(i)->IsLine()) align->Items(i)->SetVisible(formats);
  for (size_t a = 0; a < FAlignmentTag.size(); ++a)
    if (TMenuItem* it = item(FAlignmentTag[a])) it->SetChecked(TAlignment(a) == e.Alignment);
  show(FTag_MenuExpand, true);

  // 2-4. grouping, custom items, merging.
  TMenuItem* fenZhu = item(FTag_FenZhu);
  TMenuItem* heBing = item(FTag_HeBing);
  // Grouping and merging exclude each other. While one is active, its command turns into the
  // cancel command and stays enabled, and the other one is disabled.
  if (grouped) {
    fenZhu->SetCaption("取消分组");
    fenZhu->SetEnabled(true);
    heBing->SetEnabled(false);
  } else {
    fenZhu->SetCaption("按[" + name + "]转分组表");
    fenZhu->SetEnabled(!merged && rows && allowed);
  }
  fenZhu->SetVisible(has(moFenZhu) && !has(moExpand) && !views);
  show(FTag_Custum, dsf && has(moCustom));
  if (merged) {
    heBing->SetCaption("取消合并");
    heBing->SetEnabled(true);
    fenZhu->SetEnabled(false);
    // Unlike the offer to merge, the cancel command does not depend on moExpand, so a merged grid
    // can still be released when that option is set.
    heBing->SetVisible(has(moHeBing) && !views);
  } else {
    heBing->SetCaption("按[" + name + "]合并");
    heBing->SetEnabled(!grouped && rows && allowed);
    heBing->SetVisible(has(moHeBing) && !has(moExpand) && !views);
  }

  // 5, 6. distribution and favourites.
  TMenuItem* fenBu = item(FTag_FenBu);
  fenBu->SetCaption("按[" + name + "]转分布表");
  fenBu->SetVisible(has(moFenBu) && !views);
  fenBu->SetEnabled(noView && rows && allowed);
  TMenuItem* favorite = item(FTag_Favorite);
  if (FIsFenBuGrid) {
    favorite->SetCaption("收藏当前分布表");
    favorite->SetVisible(noView && !has(moNoShowFavorite));
  } else {
    favorite->SetCaption("收藏");
    // In an ordinary grid, favourites appear only along with the distribution option; a
    // distribution grid does not need that option.
    favorite->SetVisible(noView && has(moFenBu) && !has(moNoShowFavorite));
  }
  // Without the host's favourites there is nothing to save to or pick from.
  favorite->SetEnabled(favorite->Visible() && (rows || FIsFenBuGrid) && FFavoriteHander);

  // 7. the column's own commands.
  show(FTag_Locate, has(moLocate));
  // An empty add list or a frozen column hides the command. DoAddMenuSet checks again later
  // whether the submenu still has a visible item.
  show(FTag_Add, has(moAdd) && !FAddFieldsArray.empty() && !frozen);
  show(FTag_Delete, has(moDelete) && !frozen && !e.CanNotDelete);
  show(FTag_Modify, has(moModify));
  show(FTag_Lock, has(moLock));
  show(FTag_UnLock, has(moLock));
  // Locking and unlocking are never enabled together: a new boundary can be set from the menu only
  // after the old one has been removed.
  item(FTag_Lock)->SetEnabled(GetFixedCols() == 0);
  item(FTag_UnLock)->SetEnabled(GetFixedCols() > 0);
  show(FTag_Align, has(moAlign));

  // 8. formula columns.
  const bool express = !FIsFenBuGroup && has(moExpress);
  show(FTag_AddExpressField, express && !frozen);
  show(FTag_DelExpressField, express && !frozen);
  show(FTag_ModExpressField, express && !dsf);

  // 9. export, restore, refresh, related functions.
  show(FTag_Excel, has(moExcel));
  show(FTag_DelConfig, has(moDelConfig));
  show(FTag_LoadBasicData, has(moLoadBasicData));
  show(FTag_RelateFunc, has(moRelateFunc) && FFuncRelateHandler != nullptr);

  // 10, 11. class filter and filter.
  const bool realKind = kind != TBasicType::btNo && kind != TBasicType::btVchType && kind != TBasicType::btNType &&
                        kind != TBasicType::btAll;
  TMenuItem* basicFilter = item(FTag_BasicFilter);
  basicFilter->SetEnabled(realKind && noView && has(moBasicFilter));
  // Visibility ignores grouping and merging, but enabling does not. In a grouped grid the command
  // is therefore shown greyed, and its caption has empty brackets instead of the name.
  basicFilter->SetVisible(realKind && GetBGFuncs().GetBaiscTypesLevels(kind) > 1 && has(moBasicFilter));
  basicFilter->SetCaption(basicFilter->Enabled() ? "按[" + name + "]类过滤(&J)" : String("按[]类过滤(&J)"));
  show(FTag_Filter, has(moFilter) && !has(moExpand) && noView);

  // 12. the product grid's table, size columns, passive formulas.
  DoTavoMenuSet(basic);
  if (e.bIsSizeQtyCol) show(FTag_Modify, false);
  // Runs after the options and the product table, so a column that allows a passive formula gets
  // this command even if those had hidden it. A collapsed layout group can still hide it in
  // DoMenuExpanded.
  if (e.CanSetPassiveExpr && !dsf) show(FTag_ModExpressField, true);

  // 13. rights, the add list, the layout group.
  DoHaveNoRightMenuSet(e.HaveNoRightOf);
  // Must follow every step that shows or hides FTag_Add and come before DoMenuExpanded, which
  // counts the commands still visible.
  DoAddMenuSet();
  DoMenuExpanded();

  // A separator stands only between two shown commands.
  TMenuItem* root = FPopMenu->Items();
  // One pass hides the grid's separators and holds back the first one met after a visible command
  // until another visible command follows. With 12 to 14 hidden between visible commands 10 and
  // 16, separator 11 is shown and 15 stays hidden. A leading or trailing separator is never turned
  // on.
  bool before = false;
  TMenuItem* line = nullptr;
  for (Integer i = 0; i < root->Count(); ++i) {
    TMenuItem* it = root->Items(i);
    if (it->IsLine()) {
      // The tag range limits the hiding to the grid's own separators; one added by a form keeps
      // its state unless the pass turns it on.
      if (it->Tag() > 0 && it->Tag() <= FTag_RelateFunc) it->SetVisible(false);
      if (before && !line) line = it;
      continue;
    }
    if (!it->Visible()) continue;
    if (line) line->SetVisible(true);
    line = nullptr;
    before = true;
  }
}

// Only hides, so a command ruled out earlier stays out.
void TRkBandGrid::DoTavoMenuSet(bool AIsBasicField) {
  // An option is granted when its slot holds its own number: GMOptions[7] equal to 7 leaves
  // merging available, while 0 or any other value hides it.
  auto withheld = [this](Integer AOption) { return Integer(GMOptions[size_t(AOption)]) != AOption; };
  auto hide = [this](Integer ATag) { FPopMenu->MenuItem(ATag)->SetVisible(false); };
  if (withheld(1)) hide(FTag_FenBu);
  if (withheld(2)) hide(FTag_FenZhu);
  if (withheld(7)) hide(FTag_HeBing);
  if (withheld(3))
    for (Integer tag : {FTag_AddExpressField, FTag_ModExpressField, FTag_DelExpressField}) hide(tag);
  if (withheld(4)) hide(FTag_Align);
  // Renaming is withheld only for basic fields; other columns keep the command.
  if (withheld(5) && AIsBasicField) hide(FTag_Modify);
  if (withheld(6)) hide(FTag_Excel);
  if (withheld(8)) hide(FTag_BasicFilter);
  if (withheld(10)) hide(FTag_Favorite);
  if (withheld(13)) hide(FTag_Custum);
  if (withheld(14)) hide(FTag_RelateFunc);
}

// Applies the rights denied for this one field by hiding the matching commands. Their enabled
// states are left alone.
void TRkBandGrid::DoHaveNoRightMenuSet(TGMHaveNoRights ARights) {
  using enum TGMHaveNoRight;
  const std::pair<TGMHaveNoRight, Integer> rules[] = {{moNoFenBu, FTag_FenBu},     {moNoFenZhu, FTag_FenZhu},
                                                      {moNoAlign, FTag_Align},     {moNoDelete, FTag_Delete},
                                                      {moNoBasicFilter, FTag_BasicFilter}, {moNoHeBing, FTag_HeBing}};
  for (const auto& [right, tag] : rules)
    if (ARights.Contains(right)) FPopMenu->MenuItem(tag)->SetVisible(false);
}

bool TRkBandGrid::HaveAddTagToShow() const {
  const TMenuItem* add = FPopMenu->MenuItem(FTag_Add);
  return add && add->HasVisibleItems();
}

void TRkBandGrid::DoAddMenuSet() {
  TMenuItem* add = FPopMenu->MenuItem(FTag_Add);
  if (add->Visible() && !HaveAddTagToShow()) add->SetVisible(false);
}

// Folds the layout commands behind the expand command. If none of them is visible there is nothing
// to unfold, and the expand command goes too. If some are and the group is folded, they are hidden
// and only the expand command stays.
void TRkBandGrid::DoMenuExpanded() {
  const Integer group[] = {FTag_Delete,          FTag_Add,          FTag_Modify,          FTag_Align,
                           FTag_AddExpressField, FTag_ModExpressField, FTag_DelExpressField, FTag_DelConfig};
  const bool any = std::any_of(std::begin(group), std::end(group),
                               [this](Integer tag) { return FPopMenu->MenuItem(tag)->Visible(); });
  if (!any) {
    FPopMenu->MenuItem(FTag_MenuExpand)->SetVisible(false);
  } else if (!FGridSetMenuExpand) {
    for (Integer tag : group) FPopMenu->MenuItem(tag)->SetVisible(false);
  }
}

void TRkBandGrid::DoGridSetMenuExpand() {
  // The caption is chosen from the state before the flip: an open group is about to close, so the
  // text offers to show it.
  FPopMenu->MenuItem(FTag_MenuExpand)->SetCaption(FGridSetMenuExpand ? "▼ 显示设置菜单" : "▲ 隐藏设置菜单");
  FGridSetMenuExpand = !FGridSetMenuExpand;
  DoMenuSet(GetSelectedColumn());
  FPopMenu->SetPopupComponent(this);
  // The click has closed the menu, so it is opened again at the screen position that PopupBandMenu
  // stored, now with the group folded or unfolded.
  FPopMenu->Popup(FPoint.X, FPoint.Y);
}

TMenuItem* TRkBandGrid::AddPopMenuItem(const String& ACaption, TAction* AAction) {
  TMenuItem* item = FPopMenu->AddMenuItem(ACaption, TNotifyEvent());
  // Assigning an action brings its caption along, so the form's caption has to be set again
  // afterwards. An empty caption keeps the action's.
  item->SetAction(AAction);
  // The form's caption stands, whatever the action's.
  if (!ACaption.empty()) item->SetCaption(ACaption);
  return item;
}

// ---- related functions --------------------------------------------------------------------------

void TRkBandGrid::CreateRelateFuncMenu() {
  if (!FPopMenu || !FMenuOptions.Contains(TMenuOption::moRelateFunc) || FControlNo <= 0 || !FFuncRelateHandler)
    return;
  TMenuItem* root = FPopMenu->MenuItem(FTag_RelateFunc);
  // More than two children means that functions follow the settings item and its separator, so the
  // submenu is already built. Callers that want fresh content must clear it first.
  if (root->Count() > 2) return;
  if (root->Count() == 0) {
    const Integer settings = FPopMenu->AddItem(RelateSettingsCaption, FTag_RelateFunc);
    // The hint carries the meaning of a click: DoRelateFuncClick reads a positive number as a
    // function id and 0 or less as the settings item.
    FPopMenu->MenuItem(settings)->SetHint("0");
    const Integer line = FPopMenu->AddItem("-", FTag_RelateFunc);
    FPopMenu->MenuItem(line)->SetHint("-100");
    // Without the selector the settings item would do nothing.
    FPopMenu->MenuItem(settings)->SetVisible(ShowFunctionSelectHook != nullptr);
    FPopMenu->MenuItem(line)->SetVisible(ShowFunctionSelectHook != nullptr);
  }
  if (!IsDesigning())
    if (TrkFuncHandler* funcs = FFuncRelateHandler->FuncHandler()) {
      TOwned<TStringList> ids(Create<TStringList>());
      ids->SetCommaText(FFuncRelateHandler->GetRelates(FControlNo));
      for (Integer i = 0; i < ids->Count(); ++i) {
        // Text that is no number becomes 0 and is skipped, as is an id the handler does not know.
        // From "12,x,40" only 12 and 40 can become items.
        const Integer id = StrToIntDef(ids->Strings(i), 0);
        TrkFunctionItem* f = id > 0 ? funcs->GetFuncByID(id) : nullptr;
        if (!f) continue;
        const Integer tag = FPopMenu->AddItem(f->Caption(), FTag_RelateFunc);
        FPopMenu->MenuItem(tag)->SetHint(IntToStr(id));
        FPopMenu->MenuItem(tag)->SetVisible(true);
      }
    }
  // Taken from the finished submenu, so the settings item is recognised by IsRelateFuncTag along
  // with the functions.
  FRelateFuncTag.clear();
  for (Integer i = 0; i < root->Count(); ++i) FRelateFuncTag.push_back(root->Items(i)->Tag());
}

bool TRkBandGrid::IsRelateFuncTag(Integer ATag) const {
  return ATag > 0 && std::find(FRelateFuncTag.begin(), FRelateFuncTag.end(), ATag) != FRelateFuncTag.end();
}

namespace {
// The submenu is built once per control; a new choice or a new control
// makes it again from the start.
void RebuildRelateFuncMenu(TRkBandGrid* AGrid) {
  AGrid->NewPopupMenu()->ClearSubMenu(AGrid->FTag_RelateFunc);
  AGrid->CreateRelateFuncMenu();
}
}  // namespace

// This setter and the next both rebuild, so the two values may be set in either order: the build
// returns early until both are present.
void TRkBandGrid::SetControlNo(Integer v) {
  FControlNo = v;
  RebuildRelateFuncMenu(this);
}

void TRkBandGrid::SetFuncRelateHandler(TrkFuncRelateHandler* v) {
  FFuncRelateHandler = v;
  RebuildRelateFuncMenu(this);
}

void TRkBandGrid::DoRelateFuncClick(Integer ATag) {
  TMenuItem* item = IsRelateFuncTag(ATag) ? FPopMenu->MenuItem(ATag) : nullptr;
  if (!item || !FFuncRelateHandler) return;
  // A hint that is no number names no function and no setting.
  Integer id = 0;
  if (!TryStrToInt(Trim(item->Hint()), id)) return;
  if (id <= 0) {
    if (!ShowFunctionSelectHook || !ShowFunctionSelectHook(FFuncRelateHandler, FControlNo, OnRKFormShow())) return;
    // Has to come before the rebuild, which asks the handler for this control's functions again.
    FFuncRelateHandler->DeleteFromRalates(FControlNo);
    // From here on the clicked item is detached and its tag is 0, so item must not be used any
    // more.
    RebuildRelateFuncMenu(this);
    if (TCustomForm* form = rkbasicfun::GetParentForm(this))
      SendMessage(form->Handle(), REFRESH_GRID_RELATE_MESSAGE, 0, 0);
    return;
  }
  if (!AssertDev(bool(OnRelateClick), Name() + " OnRelateClick")) return;
  TrkFuncHandler* funcs = FFuncRelateHandler->FuncHandler();
  TrkFunctionItem* f = funcs ? funcs->GetFuncByID(id) : nullptr;
  if (!f) return;
  // The parameter below is written to a copy, so the function held by the handler keeps its own
  // parameters.
  TrkFunctionItem* copy = Create<TrkFunctionItem>(this);
  copy->CloneFrom(f);
  const Integer row = GetSelectedRowIndex();
  // The id stays empty when the grid has no basic type or no row is selected.
  const String typeId = FBasicType != TBasicType::btNo && row >= 0 ? GetTypeId(FBasicType, row) : String();
  copy->Params()->SetValue("typeid", Variant(typeId), true);
  OnRelateClick(item, copy);
}

// ---- dispatch -----------------------------------------------------------------------------------

void TRkBandGrid::DoPopupMenuClick(TObject* Sender, Integer ATag, const String& ACaption) {
  if (!FBrac) return;
  TvqCustomStdColumn* column = GetSelectedColumn();
  if (!column) return;
  TMenuItem* item = FPopMenu->MenuItem(ATag);
  // Decided before the command runs, because the command may rebuild the menu and change the
  // clicked item. Items that only open a submenu change nothing, and the expand command prepares
  // the menu itself.
  const bool again = !(item && item->Count() > 0) && ATag != FTag_Align && ATag != FTag_RelateFunc &&
                     ATag != FTag_MenuExpand;
  // Add-list entries are looked up first, since their tags change with every rebuild and match
  // none of the fixed commands.
  const Integer addIndex = GetAddFieldsIndexByTag(ATag);
  if (addIndex >= 0) {
    DoShowOneColumn(column, addIndex);
    doAfterPassiveExprSet();
  } else if (ATag == FTag_MenuExpand) {
    DoGridSetMenuExpand();
  } else if (ATag == FTag_LoadBasicData) {
    RefreshLocalBasicData();
  } else if (ATag == FTag_Modify) {
    DoModifyCaption(column);
  } else if (ATag == FTag_Lock) {
    SetFixedColumnBoundary(column);
  } else if (ATag == FTag_UnLock) {
    SetFixedColumnBoundary(nullptr);
  } else if (ATag == FTag_AddExpressField) {
    AddFormulaColumn(column);
  } else if (ATag == FTag_ModExpressField) {
    ModifyFormulaColumn(column);
  } else if (ATag == FTag_Excel) {
    DoExcel();
  } else if (ATag == FTag_DelConfig) {
    GridDelConfig();
  } else if (ATag == FTag_Locate) {
    ShowLocateForm();
  } else if (ATag == FTag_Filter) {
    if (ShowFilterForm() && FPanelHWD) SendMessage(FPanelHWD, REFRESH_PANEL_MESSAGE, 0, 0);
  } else if (ATag == FTag_BasicFilter) {
    DoShowBasicFilter(column);
  } else if (ATag == FTag_Custum) {
    DoDSFDesign(column);
  } else if (ATag == FTag_Delete) {
    TvqCustomStdColumn* hidden = column;
    DoHideOneColumn(hidden);
    // A null here means the column did not survive hiding, so the reports below are skipped.
    if (!hidden) return;
  } else if (ATag == FTag_DelExpressField) {
    // The column may be gone: the click ends here.
    DoDelFormulaColumn(column);
    return;
  } else if (ATag == FTag_FenBu || ATag == FTag_FenZhu || ATag == FTag_HeBing) {
    DoFenBuZhuBiao(FColumnConfig->GridFieldTypeByColumn(column), ATag, -1, 0);
  } else if (IsAlignmentTag(ATag)) {
    SetAlignment(column, GetAlignmentByTag(ATag));
  } else if (IsDFTag(ATag)) {
    SetDisplayFormat(column, GetDFByMenuTag(ATag));
  } else if (ATag == FTag_Favorite) {
    if (FIsFenBuGrid) SaveCurFavorite();
    else DoSelectFavorite();
  } else if (IsRelateFuncTag(ATag)) {
    DoRelateFuncClick(ATag);
  }
  GridPropMessage(11, Variant(ATag), nullptr);
  if (OnPopupMenuClickEvent) OnPopupMenuClickEvent(Sender, ATag, ACaption);
  // The selected column is fetched again because the command may have changed it; DoMenuSet
  // returns at once on null.
  if (again) DoMenuSet(GetSelectedColumn());
}

// A right click selects the column under the mouse, prepares the menu for
// it (beside the columns: only the forms' commands and the restore) and
// pops the menu at the mouse.
void TRkBandGrid::PopupBandMenu(TMessage& message) {
  // The mouse position is packed as two signed 16-bit halves. The casts keep the sign, so a low
  // word of 0xFFF6 gives x = -10 and not 65526.
  const TPoint p{Integer(int16_t(uint16_t(message.LParam))), Integer(int16_t(uint16_t(uint32_t(message.LParam) >> 16)))};
  ComPtr<IgaDbGridCoord> coord = MouseDbCoord(p.X, p.Y);
  auto* column = coord ? dynamic_cast<TvqCustomStdColumn*>(coord->GetColumn()) : nullptr;
  // A band that has child columns gets no menu, and the message result is left untouched.
  if (column && column->GetChildColumnsCount() > 0) return;
  if (column) {
    // Clicks act on the selected column, so it must be the one the menu is prepared for.
    if (column != GetSelectedColumn()) SetSelectedColumn(column);
    DoMenuSet(column);
  } else {
    ShowOutsideColumnsMenu();
  }
  // Stored in screen coordinates, since DoGridSetMenuExpand opens the menu here again.
  FPoint = ClientToScreen(p);
  // Called after the preparation, so a handler can still adjust the items before the menu opens.
  if (OnBeforePopMenuShow)
    OnBeforePopMenuShow(this, TMouseButton::mbRight, TShiftState(), column, coord ? coord->GetRowIndex() : -1,
                        FPoint);
  FMousePopCount = 1;
  FPopMenu->SetPopupComponent(this);
  FPopMenu->Popup(FPoint.X, FPoint.Y);
  message.Result = 1;
}

void TRkBandGrid::WndProc(TMessage& message) {
  if (message.Msg == WM_LBUTTONDOWN) {
    const Integer x = Integer(int16_t(uint16_t(message.LParam)));
    const Integer y = Integer(int16_t(uint16_t(uint32_t(message.LParam) >> 16)));
    ComPtr<IgaDbGridCoord> coord = MouseDbCoord(x, y);
    // The event is also raised for a left press, although no menu follows; the button argument
    // tells the two cases apart.
    if (OnBeforePopMenuShow)
      OnBeforePopMenuShow(this, TMouseButton::mbLeft, TShiftState(), coord ? coord->GetColumn() : nullptr,
                          coord ? coord->GetRowIndex() : -1, ClientToScreen(TPoint{x, y}));
    const Integer row = coord ? coord->GetRowIndex() : -1;
    // A press outside the rows stores -100, which can never equal a real row index.
    FDblRowIndex = row >= 0 ? row : -100;
    FMousePopCount = 0;
  }
  TvqCustomStdGrid::WndProc(message);
  // The menu opens only after the inherited handling, and only if that left the result at 0.
  // PopupBandMenu sets it to 1 to mark the message as handled.
  if (message.Msg == WM_RBUTTONUP && message.Result == 0) PopupBandMenu(message);
}
