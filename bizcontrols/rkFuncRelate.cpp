/*
 * Answers which functions relate to a control number from a cache filled on first use. GetRelates
 * looks in FRelates and, on a miss, has LoadFromDB call the host's loader on the shared dataset,
 * filter the rows through the function handler and store one comma list. The loader, dataset and
 * function handler must be assigned before the first request.
 */
#include "bizcontrols/rkFuncRelate.h"

#include "bizcontrols/rkHelper.h"
#include "platform/db/DB.h"
#include "platform/rtl/Numbers.h"

TrkFuncRelateHandler::TrkFuncRelateHandler(TComponent* owner) : TComponent(owner), FRelates(Create<TStringList>()) {
  FRelates->OwnsObjects = true;
}

TrkFuncRelateHandler::~TrkFuncRelateHandler() { FreeObject(FRelates); }

TrkRelate* TrkFuncRelateHandler::Cached(Integer AControlNo) const {
  Integer i = FRelates->IndexOf(IntToStr(AControlNo));
  return i >= 0 ? static_cast<TrkRelate*>(FRelates->GetObject(i)) : nullptr;
}

bool TrkFuncRelateHandler::LoadFromDB(Integer AControlNo) {
  if (!FOnGetRelateFuncs || AControlNo <= 0) return false;
  try {
    FOnGetRelateFuncs(this, FEtypeID, FData, 'C', AControlNo);
    // Dropped once the loader has returned, so a loader that raises leaves the earlier list in
    // place. It must precede AddObject, which would otherwise meet an old entry under the same
    // number.
    DeleteFromRalates(AControlNo);
    String ids;
    if (FData) {
      FData->Open();
      // Without an FID column the rows name no function: an empty list is
      // not cached as if it were the answer, the load fails.
      TField* fid = FData->FieldByName("FID");
      FData->First();
      while (!FData->Eof()) {
        Integer id = fid->AsInteger();
        TrkFunctionItem* item = FFuncHandler ? FFuncHandler->GetFuncByID(id) : nullptr;
        if (item && item->HaveRight() && item->InVersion() && item->InRelate()) MakeStrSpeByChar(ids, IntToStr(id), ',');
        FData->Next();
      }
    }
    // An empty list is cached as well, for instance with no dataset or no function handler, so
    // GetRelates does not load again until a refresh or a delete.
    auto* relate = Create<TrkRelate>();
    relate->FIDs = ids;
    FRelates->AddObject(IntToStr(AControlNo), relate);
    return true;
  } catch (...) {
    return false;
  }
}

String TrkFuncRelateHandler::GetRelates(Integer AControlNo) {
  TrkRelate* r = Cached(AControlNo);
  if (!r) {
    LoadFromDB(AControlNo);
    r = Cached(AControlNo);
  }
  return r ? r->FIDs : String();
}

String TrkFuncRelateHandler::GetRelatesWithRefresh(Integer AControlNo) {
  LoadFromDB(AControlNo);
  TrkRelate* r = Cached(AControlNo);
  return r ? r->FIDs : String();
}

void TrkFuncRelateHandler::DeleteFromRalates(Integer AControlNo) {
  Integer i = FRelates->IndexOf(IntToStr(AControlNo));
  if (i >= 0) FRelates->Delete(i);
}

bool TrkFuncRelateHandler::ExecuteSQL(const String& ASQL) {
  if (!FOnExecuteSQL) return false;
  try {
    FOnExecuteSQL(this, ASQL);
    return true;
  } catch (...) {
    return false;
  }
}
