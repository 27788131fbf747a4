/*
 * Shows a module's favourites in a modal dialog and returns the ID of the chosen one.
 * ShowFavSelector hands the list and the handler to the form, and RefreshList loads through the
 * handler and fills the list box, storing an ID beside each name. Selecting records that ID and
 * closes the form, while deleting goes through the handler and then reloads, so the form stays
 * open.
 */
#include "bizcontrols/rkFavSelector.h"

#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "platform/ui/StdCtrls.h"

TfrmFavSelector::TfrmFavSelector(TComponent* AOwner) : TForm(AOwner) {}

void TfrmFavSelector::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfrmFavSelector*>(ARoot);
  f->SetCaption("选择收藏项");
  f->SetBorderStyle(TFormBorderStyle::bsSingle);
  f->SetClientWidth(288);
  f->SetClientHeight(296);
  f->SetPosition(TPosition::poMainFormCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);

  f->lstFavorites = AReader.Read<TListBox>("lstFavorites");
  f->lstFavorites->SetParent(f);
  f->lstFavorites->SetBounds(8, 8, 273, 233);
  f->lstFavorites->OnDblClick = TNotifyEvent(f, &TfrmFavSelector::lstFavoritesDblClick);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetBounds(0, 250, 288, 46);
  f->RkPanel1->SetAlign(TAlign::alBottom);
  auto button = [&](const char* name, Integer left, const char* caption) {
    auto* b = AReader.Read<TRKBitbtn>(name);
    b->SetParent(f->RkPanel1);
    b->SetBounds(left, 11, 75, 25);
    b->SetCaption(caption);
    return b;
  };
  f->btnSelect = button("btnSelect", 19, "选中(&S)");
  f->btnSelect->OnClick = TNotifyEvent(f, &TfrmFavSelector::btnSelectClick);
  f->btnDelete = button("btnDelete", 106, "删除(&D)");
  f->btnDelete->OnClick = TNotifyEvent(f, &TfrmFavSelector::btnDeleteClick);
  f->RKBitbtn1 = button("RKBitbtn1", 193, "退出(&C)");
  // The modal result closes the form without touching FSelectedID, so leaving this way answers -1.
  f->RKBitbtn1->SetModalResult(mrCancel);
  f->RKBitbtn1->SetCancel(true);
}

void TfrmFavSelector::RefreshList() {
  // A successful load frees the old TOneFavorite objects, so pointers to them must not be kept
  // across this call. A failed load leaves the former list, which is then shown again.
  if (FFavoriteHander && FFavorites) FFavoriteHander->LoadFromDB(FFavorites);
  lstFavorites->Clear();
  if (!FFavorites) return;
  for (Integer i = 0; i < FFavorites->Favorites()->Count(); ++i) {
    TOneFavorite* fav = FFavorites->Favorite(i);
    // The object slot carries the ID itself cast to a pointer, not an object: it must never be
    // dereferenced or freed.
    lstFavorites->Items()->AddObject(fav->Name(), reinterpret_cast<TObject*>(intptr_t(fav->ID())));
  }
}

bool TfrmFavSelector::SelectedID(Integer& AID) {
  Integer i = lstFavorites->ItemIndex();
  if (i < 0 || i >= lstFavorites->Count()) {
    SelfMessage("请先选择收藏项。", "提示", TMsgStype::sInfo);
    return false;
  }
  AID = Integer(reinterpret_cast<intptr_t>(lstFavorites->Items()->GetObject(i)));
  return true;
}

void TfrmFavSelector::btnSelectClick(TObject*) {
  Integer id = -1;
  if (!SelectedID(id)) return;
  FSelectedID = id;
  SetModalResult(mrOk);
}

void TfrmFavSelector::lstFavoritesDblClick(TObject* Sender) { btnSelectClick(Sender); }

void TfrmFavSelector::btnDeleteClick(TObject*) {
  Integer id = -1;
  if (!SelectedID(id) || id < 0) return;
  // The list box is left as it was when the handler is absent or refuses.
  if (!FFavoriteHander || !FFavoriteHander->DeleteOneFavorite(id)) {
    SelfMessage("删除收藏项失败。", "错误", TMsgStype::sError);
    return;
  }
  RefreshList();
}

Integer ShowFavSelector(TModuleFavorites* AFavorites, TFavoriteStockHandler* AHandler, TNotifyEvent AOnShow) {
  if (!AHandler) return -1;
  TOwned<TfrmFavSelector> form(Create<TfrmFavSelector>(nullptr));
  form->FFavorites = AFavorites;
  form->FFavoriteHander = AHandler;
  form->RefreshList();
  form->FSelectedID = -1;
  // The hook runs with the list already filled but before the form is shown.
  if (AOnShow) AOnShow(form.get());
  form->ShowModal();
  // Read while the form still exists, since the TOwned frees it on return.
  return form->FSelectedID;
}

void rkFavSelectorInitialize() {
  RegisterMetaClass<TfrmFavSelector, TForm>("TfrmFavSelector");
  RegisterFormBuilder(ClassOf<TfrmFavSelector>(), &TfrmFavSelector::Build);
}
