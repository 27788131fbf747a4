/*
 * Finds function items in a string list by their decimal id and copies one item's settings onto
 * another, filling the clone's own parameter object instead of sharing the source's.
 */
#include "bizcontrols/rkFunctions.h"

#include "platform/rtl/Numbers.h"

TrkFunctionItem::TrkFunctionItem(TComponent* owner) : TComponent(owner), FParams(Create<TGParamObject>()) {}

TrkFunctionItem::~TrkFunctionItem() { FreeObject(FParams); }

void TrkFunctionItem::CloneFrom(const TrkFunctionItem* ASource) {
  // Cloning an item from itself must stop here, because clearing FParams below would empty the
  // very list being copied.
  if (!ASource || ASource == this) return;
  FID = ASource->FID;
  FFuncNo = ASource->FFuncNo;
  FCaption = ASource->FCaption;
  FDispCaption = ASource->FDispCaption;
  FClassName = ASource->FClassName;
  FParamList = ASource->FParamList;
  FDefParams = ASource->FDefParams;
  FImageOrder = ASource->FImageOrder;
  bHaveRight = ASource->bHaveRight;
  FVersion = ASource->FVersion;
  FInRelate = ASource->FInRelate;
  FInVersion = ASource->FInVersion;
  FParams->Clear();
  for (Integer i = 0; i < ASource->FParams->Count(); ++i) {
    const TGParam& p = ASource->FParams->Params()[size_t(i)];
    FParams->Add(p.ParamName, p.ParamValue, p.IsSystem);
  }
}

TrkFuncHandler::TrkFuncHandler(TComponent* owner) : TComponent(owner), FList(Create<TStringList>()) {}

TrkFuncHandler::~TrkFuncHandler() { FreeObject(FList); }

TrkFunctionItem* TrkFuncHandler::GetFuncByID(Integer AID) const {
  Integer i = FList->IndexOf(IntToStr(AID));
  // An object of another class under the id also gives null.
  return i >= 0 ? dynamic_cast<TrkFunctionItem*>(FList->GetObject(i)) : nullptr;
}
