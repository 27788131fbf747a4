/*
 * Keeps a favourite's grid operations as records in a string list, turns them into a comma text
 * and back, and moves favourites between the host and memory. For loading, the handler raises the
 * host's event, then walks the dataset and builds one TOneFavorite per row, rebuilding its stack
 * from the text. Saving flattens a favourite into a TFavDBRecord for the host's add event. Lists
 * here do not free their objects, so the code that removes an entry also frees it.
 */
#include "bizcontrols/rkFavoriteStock.h"

#include "bizcontrols/rkGFunc.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/rtl/Numbers.h"

namespace {

constexpr Integer FavOpsCount = 4;

String FavOpText(TFavoriteOps AOp) { return IntToStr(Integer(AOp)); }

// An item of a stack text as an integer; false for anything else.
bool FavStackInt(const String& AItem, Integer& AValue) { return TryStrToInt(Trim(AItem), AValue); }

// With AKind true the answer is the number of the field's basic type, otherwise its offset within
// that type. The two together identify a field in both the stack text and the caption text.
String FavFieldText(TFieldsList AField, bool AKind) {
  TrkBasicGFunctions& f = GetBGFuncs();
  return AKind ? IntToStr(Integer(f.GetBasicTypeByField(AField))) : IntToStr(f.GetOffSetOrFieldsList(AField));
}

String FavDataString(TDataSet* ADataSet, const char* AName) {
  TField* f = ADataSet->FindField(AName);
  return f ? f->AsString() : String();
}

// A missing column and a text that is no integer both read as 0, so one bad value does not stop
// the row.
Integer FavDataInt(TDataSet* ADataSet, const char* AName) {
  TField* f = ADataSet->FindField(AName);
  Integer v = 0;
  return f && TryStrToInt(Trim(f->AsString()), v) ? v : 0;
}

}  // namespace

// ---- TOneFavorite ---------------------------------------------------------

TOneFavorite::TOneFavorite(TComponent* AOwner) : TComponent(AOwner), OperList(Create<TStringList>()) {}

TOneFavorite::~TOneFavorite() {
  for (Integer i = 0; i < OperList->Count(); ++i) FreeObject(OperList->GetObject(i));
  FreeObject(OperList);
}

void TOneFavorite::Push(TFavoriteOps AOperType, TFieldsList AField, Integer ALevel) {
  auto* rec = Create<TFavoriteRecord>();
  rec->OperType = AOperType;
  rec->Field = AField;
  rec->Level = ALevel;
  // The entry's text is the operation's number, which is what Pop searches for.
  OperList->AddObject(FavOpText(AOperType), rec);
}

// ATree matters only for dpHeBinBiao, and a mode other than the two tested pushes nothing.
void TOneFavorite::Push(TFenBuZhuMode AMode, TFieldsList AField, Integer ALevel, Integer ATree) {
  if (AMode == TFenBuZhuMode::dpFenZhuBiao)
    Push(TFavoriteOps::opGroup, AField, ALevel);
  else if (AMode == TFenBuZhuMode::dpHeBinBiao)
    Push(ATree != 0 ? TFavoriteOps::opTreeSummary : TFavoriteOps::opSummary, AField, ALevel);
}

// Removes the first entry of that kind in list order, and does nothing when there is none.
void TOneFavorite::Pop(TFavoriteOps AOperType) {
  Integer i = OperList->IndexOf(FavOpText(AOperType));
  if (i < 0) return;
  // The record is fetched before Delete, because afterwards index i means the next entry or none.
  TObject* rec = OperList->GetObject(i);
  OperList->Delete(i);
  FreeObject(rec);
}

void TOneFavorite::Clear() {
  for (Integer i = 0; i < OperList->Count(); ++i) FreeObject(OperList->GetObject(i));
  OperList->Clear();
}

// An opSummary on a field of basic type 2 at offset 5 with level 1 gives "1,2,5,1", and a second
// operation adds four more items after a comma. An empty stack gives an empty text.
String TOneFavorite::GetStackStr() const {
  String s;
  for (Integer i = 0; i < OperList->Count(); ++i) {
    const TFavoriteRecord* r = Records(i);
    if (!s.empty()) s += ",";
    s += IntToStr(Integer(r->OperType)) + "," + FavFieldText(r->Field, true) + "," + FavFieldText(r->Field, false) +
         "," + IntToStr(r->Level);
  }
  return s;
}

void TOneFavorite::MakeFromStackStr(const String& AText) {
  if (AText.empty()) return;
  TOwned<TStringList> items = MakeOwned<TStringList>();
  items->SetCommaText(AText);
  if (items->Count() % 4 != 0) return;
  TrkBasicGFunctions& f = GetBGFuncs();
  // Every operation is checked before any is added: a stack is replayed
  // whole or not at all.
  struct TOp {
    TFavoriteOps Kind;
    TFieldsList Field;
    Integer Level;
  };
  std::vector<TOp> ops;
  for (Integer k = 0; k + 3 < items->Count(); k += 4) {
    Integer kind = 0, basic = 0, offset = 0, level = 0;
    if (!FavStackInt(items->Get(k), kind) || !FavStackInt(items->Get(k + 1), basic) ||
        !FavStackInt(items->Get(k + 2), offset) || !FavStackInt(items->Get(k + 3), level))
      return;
    // The bounds are tested before the numbers are cast to TFavoriteOps or passed to the field
    // look-up.
    if (kind < 0 || kind >= FavOpsCount || basic < 0 || basic >= BasicTypeCount || offset < 0) return;
    TFieldsList field = f.GetOffSetOrFieldsList(basic, offset);
    // Converting the field back must give the same pair. This catches an offset past the end of
    // its type, which the upper bounds above do not cover.
    if (Integer(f.GetBasicTypeByField(field)) != basic || f.GetOffSetOrFieldsList(field) != offset) return;
    ops.push_back(TOp{TFavoriteOps(kind), field, level});
  }
  for (const TOp& op : ops) Push(op.Kind, op.Field, op.Level);
}

// Caption text is read in groups of four: basic type, offset, display name and a fourth item not
// used here. A match at item 4 returns 1, and with six items only the first group is looked at, as
// the second is incomplete.
Integer TOneFavorite::FindQuadruple(TFieldsList AField, const String* ADisplay, String* AName) const {
  TOwned<TStringList> items = MakeOwned<TStringList>();
  items->SetCommaText(FCaptionStr);
  const String kind = FavFieldText(AField, true);
  const String offset = FavFieldText(AField, false);
  for (Integer k = 0; k + 3 < items->Count(); k += 4) {
    if (!AnsiSameText(items->Get(k), kind) || !AnsiSameText(items->Get(k + 1), offset)) continue;
    // A different display name does not end the search, so a later group for the same field can
    // still match. The comparison is exact.
    if (ADisplay && items->Get(k + 2) != *ADisplay) continue;
    if (AName) *AName = items->Get(k + 2);
    return k / 4;
  }
  return -1;
}

// The name stays empty when no group names the field.
String TOneFavorite::GetBasicFieldDisplayName(TFieldsList AField) const {
  String name;
  FindQuadruple(AField, nullptr, &name);
  return name;
}

bool TOneFavorite::isBasicColShow(TFieldsList AField) const { return FindQuadruple(AField, nullptr, nullptr) >= 0; }

bool TOneFavorite::isBasicColShow(TFieldsList AField, const String& ADisplay) const {
  return FindQuadruple(AField, &ADisplay, nullptr) >= 0;
}

// ---- TModuleFavorites -----------------------------------------------------

TModuleFavorites::TModuleFavorites() : FList(MakeOwned<TStringList>()) {}

TModuleFavorites::~TModuleFavorites() { Clear(); }

void TModuleFavorites::Clear() {
  for (Integer i = 0; i < FList->Count(); ++i) FreeObject(FList->GetObject(i));
  FList->Clear();
}

TOneFavorite* TModuleFavorites::GetOneFavorite(Integer AID) const {
  for (Integer i = 0; i < FList->Count(); ++i)
    if (Favorite(i)->ID() == AID) return Favorite(i);
  return nullptr;
}

// ---- TFavoriteStockHandler ------------------------------------------------

TFavoriteStockHandler::TFavoriteStockHandler(TComponent* AOwner) : TComponent(AOwner) {}

// The host's event runs before the list is cleared, so a load that raises leaves the old
// favourites in place.
bool TFavoriteStockHandler::LoadFromDB(TModuleFavorites* AFavorites) {
  if (!AFavorites) return false;
  if (FLoad) {
    try {
      FLoad(this, AFavorites->ModuleNo(), AFavorites->ModuleNoTwo());
    } catch (const std::exception&) {
      return false;
    }
  }
  AFavorites->Clear();
  TDataSet* ds = FClientDataSet;
  // Without a dataset the list ends up empty and the load still counts as successful.
  if (!ds) return true;
  try {
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) {
      auto* fav = Create<TOneFavorite>();
      fav->SetID(FavDataInt(ds, "FID"));
      fav->SetName(FavDataString(ds, "FName"));
      fav->MakeFromStackStr(FavDataString(ds, "FStack"));
      // These three texts are stored as they come; only the stack text is parsed during loading.
      fav->SetCaptionStr(FavDataString(ds, "FCaptionStr"));
      fav->SetNumberStr(FavDataString(ds, "FNumberStr"));
      fav->SetLocalStr(FavDataString(ds, "FLocalStr"));
      fav->SetModuleNo(FavDataInt(ds, "FModuleNo"));
      fav->SetModuleNoTwo(FavDataInt(ds, "FModuleNoTwo"));
      AFavorites->Favorites()->AddObject(fav->Name(), fav);
    }
  } catch (const std::exception&) {
    // What was read stays listed.
  }
  return true;
}

bool TFavoriteStockHandler::SaveOneFavoriteToDB(TOneFavorite* AFavorite) {
  if (!FAdd || !AFavorite) return false;
  TFavDBRecord rec;
  rec.FID = 0;
  rec.FName = AFavorite->Name();
  rec.FStack = AFavorite->GetStackStr();
  rec.FCaptionStr = AFavorite->CaptionStr();
  rec.FNumberStr = AFavorite->NumberStr();
  rec.FLocalStr = AFavorite->LocalStr();
  rec.FModuleNo = AFavorite->ModuleNo();
  rec.FModuleNoTwo = AFavorite->ModuleNoTwo();
  // The code starts at -1, so a host event that never sets it counts as a failure.
  Integer code = -1;
  // An exception raised by the add event passes on to the caller, unlike in DeleteOneFavorite.
  FAdd(this, rec, code);
  return code == 0;
}

// Only the host's store is asked to delete. The module's list in memory keeps the favourite until
// the next LoadFromDB.
bool TFavoriteStockHandler::DeleteOneFavorite(Integer AID) {
  if (!FDelete) return false;
  try {
    FDelete(this, AID);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
