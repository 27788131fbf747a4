/*
 * Builds and tears down the menu trees. Both Clear and FreeItems detach an object from its list
 * line, empty its subtree and then free it; the holder's destructor runs FreeItems on the two
 * top-level lists once the leaf lists are empty. Captions and ID texts are read through an item's
 * detail when one is set.
 */
#include "bizcontrols/rkMenuList.h"

#include "platform/rtl/Numbers.h"

TrkMenuItemData::TrkMenuItemData(TComponent* owner) : TComponent(owner), FSubMenus(Create<TStringList>()) {}

TrkMenuItemData::~TrkMenuItemData() {
  Clear();
  FreeObject(FSubMenus);
  FreeObject(FMenuDetail);
}

void TrkMenuItemData::SetMenuDetail(TrkMenuDetial* v) {
  // Setting the same detail again must return here: the next line would free the object that is
  // about to be kept.
  if (v == FMenuDetail) return;
  FreeObject(FMenuDetail);
  FMenuDetail = v;
}

void TrkMenuItemData::Clear() {
  for (Integer i = 0; i < FSubMenus->Count(); ++i) {
    auto* child = dynamic_cast<TrkMenuItemData*>(FSubMenus->GetObject(i));
    FSubMenus->PutObject(i, nullptr);
    // A line whose object is of another type is detached but not freed.
    if (child) {
      child->Clear();
      child->Free();
    }
  }
  FSubMenus->Clear();
}

String TrkMenuItemData::Caption() const { return FMenuDetail ? FMenuDetail->Caption() : FCaption; }

// Without a detail MID() gives 0, so the text is "0" and not empty.
String TrkMenuItemData::sID() const { return IntToStr(MID()); }

String TrkMenuItemData::sSMID() const { return IntToStr(SMID()); }

String TrkMenuItemData::sFID() const { return IntToStr(FID()); }

TrkMenuDBHelpher::TrkMenuDBHelpher(TComponent* owner)
    : TComponent(owner),
      FSysMenus(Create<TStringList>()),
      FSysMenuList(Create<TStringList>()),
      FSelfMenus(Create<TStringList>()),
      FSelfMenuList(Create<TStringList>()) {}

void TrkMenuDBHelpher::FreeItems(TStringList* AList) {
  for (Integer i = 0; i < AList->Count(); ++i) {
    auto* item = dynamic_cast<TrkMenuItemData*>(AList->GetObject(i));
    AList->PutObject(i, nullptr);
    if (item) {
      item->Clear();
      item->Free();
    }
  }
  AList->Clear();
}

TrkMenuDBHelpher::~TrkMenuDBHelpher() {
  // The leaf lists point into the trees: emptied first, never freed through.
  FSysMenuList->Clear();
  FSelfMenuList->Clear();
  FreeObject(FSysMenuList);
  FreeObject(FSelfMenuList);
  FreeItems(FSysMenus);
  FreeItems(FSelfMenus);
  FreeObject(FSysMenus);
  FreeObject(FSelfMenus);
}
