// The business grid's side of the distribution table: the flag of a grid
// that holds a distribution grouping, and the two commands of the menu that
// belong to distribution tables ("转成分布表(&F)", and the favourite
// command, which a distribution table turns into saving itself).
#include "bizgrid/rkgridsclass.h"

void TRkBandGrid::SetIsFenBuBiao(bool AValue) {
  FIsFenBuGroup = AValue;
  FColumnConfig->SetIsFenBuGroup(AValue);
}

void TRkBandGrid::SetFenBuMenus(TgaColumn* AColumn) {
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  TMenuItem* fenBu = FPopMenu->MenuItem(FTag_FenBu);
  TMenuItem* fav = FPopMenu->MenuItem(FTag_Favorite);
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
  const bool noView = FFenZhuBasicType == TBasicType::btNo && FHeBinBasicType == TBasicType::btNo;
  const bool allowed = isInBasicTypeSet(kind) || GetBGFuncs().isDateOrVchType(field);
  fenBu->SetCaption("按[" + name + "]转分布表");
  fenBu->SetVisible(FMenuOptions.Contains(TMenuOption::moFenBu) && !views && Integer(GMOptions[1]) == 1 &&
                    !e->HaveNoRightOf.Contains(TGMHaveNoRight::moNoFenBu));
  fenBu->SetEnabled(noView && rows && allowed);

  const bool noFav = FMenuOptions.Contains(TMenuOption::moNoShowFavorite);
  bool favVisible = FIsFenBuGrid ? !noFav : (noView && FMenuOptions.Contains(TMenuOption::moFenBu) && !noFav);
  if (FIsFenBuGrid && !noView) favVisible = false;
  if (Integer(GMOptions[10]) != 10) favVisible = false;
  fav->SetVisible(favVisible);
  // Without the host's favourites there is nothing to save to or pick from.
  fav->SetEnabled(favVisible && (rows || FIsFenBuGrid) && FFavoriteHander);
}
