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

#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Windows.h"

namespace {

constexpr Integer kGrowBy = 10;

}  // namespace

// ---- the menu object --------------------------------------------------------------------------

TGPopupMenu::TGPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) { Grow(); }

void TGPopupMenu::Grow() {
  for (Integer i = 0; i < kGrowBy; ++i) FMenuItems.push_back(Create<TMenuItem>(this));
}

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
  TMenuItem* parent = AParentTag > 0 ? MenuItem(AParentTag) : nullptr;
  (parent ? parent : Items())->Add(item);
  return Integer(tag);
}

TMenuItem* TGPopupMenu::AddMenuItem(const String& ACaption, TNotifyEvent AOnClick) {
  TMenuItem* item = Create<TMenuItem>(this);
  item->SetCaption(ACaption);
  item->OnClick = AOnClick;
  Items()->Add(item);
  FDevMenus.push_back(item);
  return item;
}

TMenuItem* TGPopupMenu::MenuItem(Integer ATag) const {
  if (ATag <= 0 || size_t(ATag) >= FMenuItems.size()) return nullptr;
  TMenuItem* item = FMenuItems[size_t(ATag)];
  return item->Tag() == ATag ? item : nullptr;
}

bool TGPopupMenu::isDevMenu(TMenuItem* AItem) const {
  return std::find(FDevMenus.begin(), FDevMenus.end(), AItem) != FDevMenus.end();
}

void TGPopupMenu::FreeItem(TMenuItem* AItem) {
  while (AItem->Count() > 0) FreeItem(AItem->Items(AItem->Count() - 1));
  if (AItem->Parent()) AItem->Parent()->Remove(AItem);
  if (std::find(FMenuItems.begin(), FMenuItems.end(), AItem) != FMenuItems.end()) {
    AItem->SetTag(0);
    AItem->SetCaption(String());
    AItem->OnClick = TNotifyEvent();
    return;
  }
  FDevMenus.erase(std::remove(FDevMenus.begin(), FDevMenus.end(), AItem), FDevMenus.end());
  AItem->Free();
}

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
  FFormatSelector = MakeOwned<TSelectDisplayFormatClass>(nullptr);
  FAlignSelector = MakeOwned<TSelectAlignmentClass>(nullptr);
  FPopMenu = Create<TGPopupMenu>(this);
  FPopMenu->OnPopupMenuClick = TPopupMenuClickEvent(this, &TRkBandGrid::DoPopupMenuClick);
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

void TRkBandGrid::CreateDisplayFormatMenu() {
  for (Integer i = 0; i < FAlignSelector->Count(); ++i)
    FAlignmentTag[size_t(FAlignSelector->GetValue(i).AsInteger())] = FPopMenu->AddItem(FAlignSelector->GetCaption(i), FTag_Align);
  FPopMenu->AddItem("-", FTag_Align);
  for (Integer i = 0; i < FFormatSelector->Count(); ++i)
    FDisplayTag[size_t(FFormatSelector->GetValue(i).AsInteger())] = FPopMenu->AddItem(FFormatSelector->GetCaption(i), FTag_Align);
}

Integer TRkBandGrid::GetAddFieldsIndexByTag(Integer ATag) const {
  for (size_t i = 0; i < FAddFieldsArray.size(); ++i)
    if (FAddFieldsArray[i].ATag == ATag) return Integer(i);
  return -1;
}
bool TRkBandGrid::IsDFTag(Integer ATag) const {
  return ATag > 0 && std::find(FDisplayTag.begin(), FDisplayTag.end(), ATag) != FDisplayTag.end();
}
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

void TRkBandGrid::CreateAddMenu() {
  if (!FBrac) return;
  FAddFieldsArray.clear();
  std::vector<TGridFieldType> offered;
  FColumnConfig->GetAddFieldsList(offered);
  FPopMenu->ClearSubMenu(FTag_Add);
  std::array<Integer, BasicTypeCount> kindTag{};
  for (Integer i = 0; i < Integer(offered.size()); ++i) {
    TGridFieldType e = offered[size_t(i)];
    const TFieldsList f = e.FieldsList;
    if (IsNotShowBasicList(f)) continue;
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
    if (kind == TBasicType::btNo) continue;
    String caption;
    if (GetBGFuncs().IsNotBasicField(f)) {
      if (!e.UserVisible) continue;
      caption = e.DisplayCaption;
      TgaColumn* parent = e.StdColumn ? e.StdColumn->ParentColumn() : nullptr;
      if (parent) caption = parent->Title()->Caption() + "-" + caption;
    } else {
      TBasicFieldType* cat = FBrac->FieldsArray(f);
      if (!cat) {
        KaiFaTip("CreateAddMenu: [1]" + IntToStr(i) + ":" + IntToStr(Integer(offered.size()) - 1));
        continue;
      }
      if (!cat->UserVisible && !cat->FixedField) continue;
      caption = FColumnConfig->GetBFieldDispTitle(f);
      e.DisplayCaption = caption;
    }
    TvqCustomStdColumn* existing = FColumnConfig->StdColumn(e);
    if (existing && existing->GetVisible()) continue;
    Integer& parentTag = kindTag[size_t(kind)];
    if (parentTag == 0)
      parentTag = FPopMenu->AddItem(kind == TBasicType::btNType ? String("其它") : GetBGFuncs().GetBasicTypeCaption(kind), FTag_Add);
    const Integer tag = FPopMenu->AddItem(caption, parentTag);
    FPopMenu->MenuItem(tag)->SetVisible(true);
    FAddFieldsArray.push_back({tag, e});
  }
  if (OnSetSelectDataEvent) OnSetSelectDataEvent(this);
}

// ---- preparation and dispatch -----------------------------------------------------------------

void TRkBandGrid::DoMenuSet(TgaColumn* AColumn) {
  if (!FPopMenu) return;
  for (Integer tag = 1; tag <= FTag_RelateFunc; ++tag)
    if (TMenuItem* item = FPopMenu->MenuItem(tag)) item->SetVisible(false);
  if (!AColumn) return;
  auto set = [this](Integer ATag, bool AVisible, bool AEnabled = true) {
    TMenuItem* item = FPopMenu->MenuItem(ATag);
    item->SetVisible(AVisible);
    item->SetEnabled(AEnabled);
  };
  const bool noView = FFenZhuBasicType == TBasicType::btNo && FHeBinBasicType == TBasicType::btNo;
  set(FTag_Locate, FMenuOptions.Contains(TMenuOption::moLocate));
  set(FTag_Filter, FMenuOptions.Contains(TMenuOption::moFilter) && !FMenuOptions.Contains(TMenuOption::moExpand) &&
                       noView);
  const bool lock = FMenuOptions.Contains(TMenuOption::moLock);
  const bool frozen = GetFixedCols() > 0;
  set(FTag_Lock, lock, !frozen);
  set(FTag_UnLock, lock, frozen);
  // The custom field editor, for a user-defined column.
  const TGridFieldType* entry = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  set(FTag_Custum, FMenuOptions.Contains(TMenuOption::moCustom) && entry && IsDsfField(entry->FieldsList) &&
                       Integer(GMOptions[13]) == 13);
  SetViewMenus(AColumn);
}

// "转成分组表(&I)" and "合并(&H)" for the column: offered by kind, captioned
// by the column, each turned into its own cancel while its view is shown
// (and the other disabled).
void TRkBandGrid::SetViewMenus(TgaColumn* AColumn) {
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (!e || AColumn->GetFieldName().empty()) return;
  const TFieldsList field = e->FieldsList;
  TBasicType kind = GetBGFuncs().GetBasicTypeByField(field);
  if (isBsBase(*e)) kind = e->BasicTypeOther;
  String name = e->DisplayCaption;
  if (!GetBGFuncs().IsNotBasicField(field)) {
    const TBasicType own = GetBGFuncs().GetBasicTypeByField(field);
    name = FColumnConfig->DevSetFullName(own);
    if (name.empty()) name = GetBGFuncs().GetBasicTypeCaption(own);
  }
  const bool rows = GetDataRowCount() > 0 && !AColumn->ColumnOptions().Contains(TgaColumnOption::gcoHideContent);
  const bool views = Groups() && Groups()->ItemCount() > 0;
  const bool grouped = FFenZhuBasicType != TBasicType::btNo;
  const bool merged = FHeBinBasicType != TBasicType::btNo;
  const bool allowed = isInBasicTypeSet(kind) || GetBGFuncs().isDateOrVchType(field);
  const bool expand = FMenuOptions.Contains(TMenuOption::moExpand);
  TMenuItem* fenZhu = FPopMenu->MenuItem(FTag_FenZhu);
  TMenuItem* heBing = FPopMenu->MenuItem(FTag_HeBing);
  if (grouped) {
    fenZhu->SetCaption("取消分组");
    fenZhu->SetEnabled(true);
    heBing->SetEnabled(false);
  } else {
    fenZhu->SetCaption("按[" + name + "]转分组表");
    fenZhu->SetEnabled(!merged && rows && allowed);
  }
  fenZhu->SetVisible(FMenuOptions.Contains(TMenuOption::moFenZhu) && !expand && !views);
  if (merged) {
    heBing->SetCaption("取消合并");
    heBing->SetEnabled(true);
    fenZhu->SetEnabled(false);
    heBing->SetVisible(FMenuOptions.Contains(TMenuOption::moHeBing) && !views);
  } else {
    heBing->SetCaption("按[" + name + "]合并");
    heBing->SetEnabled(!grouped && rows && allowed);
    heBing->SetVisible(FMenuOptions.Contains(TMenuOption::moHeBing) && !expand && !views);
  }
  // The product grid's table of command groups, and the column's rights.
  if (Integer(GMOptions[2]) != 2) fenZhu->SetVisible(false);
  if (Integer(GMOptions[7]) != 7) heBing->SetVisible(false);
  if (e->HaveNoRightOf.Contains(TGMHaveNoRight::moNoFenZhu)) fenZhu->SetVisible(false);
  if (e->HaveNoRightOf.Contains(TGMHaveNoRight::moNoHeBing)) heBing->SetVisible(false);
}

void TRkBandGrid::DoPopupMenuClick(TObject* Sender, Integer ATag, const String& ACaption) {
  if (!FBrac) return;
  TvqCustomStdColumn* column = GetSelectedColumn();
  if (!column) return;
  TMenuItem* item = FPopMenu->MenuItem(ATag);
  const bool again = !(item && item->Count() > 0) && ATag != FTag_Align && ATag != FTag_RelateFunc &&
                     ATag != FTag_MenuExpand;
  if (ATag == FTag_Lock) {
    SetFixedColumnBoundary(column);
  } else if (ATag == FTag_UnLock) {
    SetFixedColumnBoundary(nullptr);
  } else if (ATag == FTag_Locate) {
    ShowLocateForm();
  } else if (ATag == FTag_Filter) {
    if (ShowFilterForm() && FPanelHWD) SendMessage(FPanelHWD, REFRESH_PANEL_MESSAGE, 0, 0);
  } else if (IsAlignmentTag(ATag)) {
    SetAlignment(column, GetAlignmentByTag(ATag));
  } else if (IsDFTag(ATag)) {
    SetDisplayFormat(column, GetDFByMenuTag(ATag));
  } else if (ATag == FTag_FenBu || ATag == FTag_FenZhu || ATag == FTag_HeBing) {
    DoFenBuZhuBiao(FColumnConfig->GridFieldTypeByColumn(column), ATag, -1, 0);
  } else if (ATag == FTag_Favorite) {
    DoSelectFavorite();
  } else if (ATag == FTag_Custum) {
    DoDSFDesign(column);
  } else if (DoFormulaMenuClick(ATag, column)) {
    // The column may be gone: the click ends here.
    if (ATag == FTag_DelExpressField) return;
  }
  GridPropMessage(11, Variant(ATag), nullptr);
  if (OnPopupMenuClickEvent) OnPopupMenuClickEvent(Sender, ATag, ACaption);
  if (again) DoMenuSet(GetSelectedColumn());
}

void TRkBandGrid::SetAlignment(TvqCustomStdColumn* AColumn, TAlignment AValue) {
  const Integer i = FColumnConfig->GetIndexByColumn(AColumn);
  if (i < 0) return;
  AColumn->SetAlignment(AValue);
  AColumn->Title()->SetAlignment(TAlignment::taCenter);
  FColumnConfig->Item(i)->Alignment = AColumn->Alignment();
  FColumnConfig->SaveBenModuleConfig('L');
  GridPropMessage(5, Variant(), AColumn);
}

void TRkBandGrid::SetDisplayFormat(TvqCustomStdColumn* AColumn, TDisplayFormat AValue) {
  const Integer i = FColumnConfig->GetIndexByColumn(AColumn);
  if (i < 0 || !GetBGFuncs().IsNumberField(FColumnConfig->Item(i)->FieldsList)) return;
  FColumnConfig->Item(i)->DisplayFormat = AValue;
  FColumnConfig->SaveBenModuleConfig('L');
  AColumn->RefreshDisplayText();
  Invalidate();
}

// A right click over a column selects it, prepares the menu for it and
// pops the menu at the mouse.
void TRkBandGrid::PopupBandMenu(TMessage& message) {
  const TPoint p{Integer(int16_t(uint16_t(message.LParam))), Integer(int16_t(uint16_t(uint32_t(message.LParam) >> 16)))};
  ComPtr<IgaDbGridCoord> coord = MouseDbCoord(p.X, p.Y);
  auto* column = coord ? dynamic_cast<TvqCustomStdColumn*>(coord->GetColumn()) : nullptr;
  if (!column || column->GetChildColumnsCount() > 0) return;
  if (column != GetSelectedColumn()) SetSelectedColumn(column);
  DoMenuSet(column);
  FPoint = ClientToScreen(p);
  FPopMenu->SetPopupComponent(this);
  FPopMenu->Popup(FPoint.X, FPoint.Y);
  message.Result = 1;
}

void TRkBandGrid::WndProc(TMessage& message) {
  TvqCustomStdGrid::WndProc(message);
  if (message.Msg == WM_RBUTTONUP && message.Result == 0) PopupBandMenu(message);
}
