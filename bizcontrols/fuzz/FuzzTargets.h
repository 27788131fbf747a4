// The business controls' readers of stored strings under fuzzing, shared by
// the fuzz drivers and the tests that replay the seeds and mutate them:
//   FuzzFavoriteStack  a favourite's row as the host stores it: the stack
//                      text and the caption quadruples, loaded through the
//                      favourites handler
//   FuzzFormulaText    a formula column's text, stored (inner names) or
//                      typed (captions), in the shown formula editor
//   FuzzDateGroup      a date-group dialog's range and a stored user group,
//                      replayed as a favourite replays it
// Each accepts only the refusals its reader documents for bad input (an
// empty stack, the formula editor's two boxes, the date dialog's row
// errors) and checks that what it read is whole and usable; anything else
// escapes, and a crash or sanitizer report ends the run. The inputs are
// split into their parts at NUL bytes (a part that is missing is empty).
//
// The catalogue is the business controls' test catalogue (kinds and
// offsets unlike raw ordinals) with its way back from kind and offset to
// the field, installed only while an input runs, so the
// tests of the same binary keep theirs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"

namespace bizcontrolsfuzz {

inline void Process() { Application->ProcessMessages(); }

// Drops what the canvases under AControl recorded: the recording backend
// keeps every drawing, and a campaign paints the same forms for hours.
inline void ClearCanvasRecords(TControl* AControl) {
  if (auto* c = dynamic_cast<TCustomControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* c = dynamic_cast<TGraphicControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    for (Integer i = 0; i < w->ControlCount(); ++i) ClearCanvasRecords(w->Controls(i));
}

// The input cut at its first ACount - 1 NUL bytes into ACount parts.
inline std::vector<String> Parts(const uint8_t* data, size_t size, size_t ACount) {
  std::vector<String> parts;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (size > 0 && parts.size() + 1 < ACount) {
    const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
    if (!nul) break;
    parts.emplace_back(p, nul);
    p = nul + 1;
  }
  if (size > 0) parts.emplace_back(p, end);
  parts.resize(ACount);
  return parts;
}

// The parts joined as Parts cuts them (the seed writers use it).
inline std::string JoinParts(const std::vector<String>& AParts) {
  std::string out;
  for (size_t i = 0; i < AParts.size(); ++i) {
    if (i) out += '\0';
    out += AParts[i];
  }
  return out;
}

// The test catalogue with its way back from kind and offset to the field:
// the product block from 16, every other field its own offset of no kind.
class TFuzzCatalogue : public TFixtureCatalogue {
 public:
  using TrkBasicGFunctions::GetOffSetOrFieldsList;
  Integer GetOffSetOrFieldsList(TFieldsList AField) override {
    return TFixtureCatalogue::GetOffSetOrFieldsList(AField);
  }
  TFieldsList GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet) override {
    if (ABasicType == Integer(TBasicType::btPtype) && AOffSet >= 0 &&
        AOffSet <= Integer(TFieldsList::flP_B) - Integer(TFieldsList::flPTypeid))
      return TFieldsList(Integer(TFieldsList::flPTypeid) + AOffSet);
    if (ABasicType == Integer(TBasicType::btNo) && AOffSet >= 0 && AOffSet < FieldsListCount &&
        GetBasicTypeByField(TFieldsList(AOffSet)) == TBasicType::btNo)
      return TFieldsList(AOffSet);
    return TFieldsList::flNull;
  }
};

// The host's favourites table, one row, and the date groups' store: the
// rows the readers are given.
struct TFuzzWorld {
  TOwned<TFuzzCatalogue> Catalogue;
  TOwned<TComponent> Owner;
  TClientDataSet* Favorites = nullptr;
  TOwned<TFavoriteStockHandler> Handler;
  TOwned<TForm> ExpressForm;
  TRkExpressSet* Express = nullptr;
  TOwned<TfrmDateSelector> Dates;
  TRKDateSubsecDBHelper* DateStore = nullptr;
  TOwned<TDateSectionData> Sections;
  String UserGroup;  // the stored user group's sections text
  TFavDBRecord Saved;

  void LoadDateGroups(TDataSet* ADataSet) {
    auto* ds = static_cast<TClientDataSet*>(ADataSet);
    ds->Close();
    ds->FieldDefs().Clear();
    ds->FieldDefs().Add("nRec", TFieldType::ftInteger);
    ds->FieldDefs().Add("caption", TFieldType::ftString, 60);
    ds->FieldDefs().Add("subsection", TFieldType::ftMemo);
    ds->CreateDataSet();
    ds->AppendRecord({Variant(7), Variant("自定义"), Variant(UserGroup)});
    ds->First();
  }
  void SaveFavorite(TObject*, const TFavDBRecord& ARecord, Integer& ACode) {
    Saved = ARecord;
    ACode = 0;
  }
};

inline TFuzzWorld*& WorldSlot() {
  static TFuzzWorld* w = nullptr;
  return w;
}

inline void FreeWorld() {
  TFuzzWorld*& w = WorldSlot();
  if (!w) return;
  w->Dates.reset();
  w->ExpressForm.reset();
  w->Handler.reset();
  w->Owner.reset();
  w->Sections.reset();
  w->Catalogue.reset();
  delete w;
  w = nullptr;
  Process();
}

inline TOwned<TStringList> Lines(std::initializer_list<const char*> AItems) {
  TOwned<TStringList> list = MakeOwned<TStringList>();
  for (const char* s : AItems) list->Add(s);
  return list;
}

inline TFuzzWorld& World() {
  TFuzzWorld*& w = WorldSlot();
  if (w) return *w;
  w = new TFuzzWorld;
  w->Catalogue.reset(Create<TFuzzCatalogue>());
  w->Owner = MakeOwned<TComponent>(nullptr);
  w->Favorites = Create<TClientDataSet>(w->Owner.get());
  w->Favorites->FieldDefs().Add("FID", TFieldType::ftInteger);
  w->Favorites->FieldDefs().Add("FName", TFieldType::ftString, 60);
  w->Favorites->FieldDefs().Add("FStack", TFieldType::ftMemo);
  w->Favorites->FieldDefs().Add("FCaptionStr", TFieldType::ftMemo);
  w->Favorites->FieldDefs().Add("FModuleNo", TFieldType::ftInteger);
  w->Favorites->CreateDataSet();
  w->Handler = MakeOwned<TFavoriteStockHandler>();
  w->Handler->SetClientDataSet(w->Favorites);
  w->Handler->SetOnAdd(TAddFavoriteEvent(w, &TFuzzWorld::SaveFavorite));

  // The formula editor as a formula column opens it: two number columns, a
  // text, and the edited column itself, which may not be used.
  w->ExpressForm.reset(CreateNewForm<TForm>(Application));
  w->ExpressForm->SetBounds(0, 0, 640, 480);
  w->Express = Create<TRkExpressSet>(w->ExpressForm.get());
  w->Express->SetParent(w->ExpressForm.get());
  {
    TOwned<TStringList> numbers = Lines({"0", "-1", "-1", "-1"});
    TOwned<TStringList> visible = Lines({"1", "1", "1", "0"});
    TOwned<TStringList> vars = Lines({"【Memo】", "【Qty】", "【Price】", "【Own】"});
    TOwned<TStringList> caps = Lines({"【备注】", "【数量】", "【单价】", "【本列】"});
    w->Express->SetIsNumberList(numbers.get());
    w->Express->SetVisibleList(visible.get());
    w->Express->SetVarList(vars.get());
    w->Express->SetCapList(caps.get());
  }
  w->ExpressForm->Show();

  w->Dates.reset(Create<TfrmDateSelector>(nullptr));
  w->DateStore = Create<TRKDateSubsecDBHelper>(w->Dates.get());
  w->DateStore->SetOnDataLoader(TLoadDateSubsecEvent(w, &TFuzzWorld::LoadDateGroups));
  w->Dates->dbHelper = w->DateStore;
  w->Dates->IsDoingFav = true;
  w->Sections = MakeOwned<TDateSectionData>();
  Process();
  return *w;
}

// The catalogue, a fixed clock and default answers to boxes while an input
// runs.
class TFuzzScope {
 public:
  explicit TFuzzScope(TFuzzWorld& w) : FOld(BGFuncs), FAnswers({}) {
    BGFuncs = w.Catalogue.get();
    Sys().SetNow(EncodeDate(2024, 6, 10) + 0.5);
    ClearRecordedMessageBoxes();
  }
  ~TFuzzScope() {
    ClearRecordedMessageBoxes();
    Sys().SetNow(0);
    BGFuncs = FOld;
  }
  TFuzzScope(const TFuzzScope&) = delete;
  TFuzzScope& operator=(const TFuzzScope&) = delete;

 private:
  TrkBasicGFunctions* FOld;
  TMessageBoxAnswers FAnswers;
};

// The fields the catalogue knows by kind and offset: the product block and
// a few outside it.
inline std::vector<TFieldsList> CatalogueFields() {
  std::vector<TFieldsList> out;
  for (Integer f = Integer(TFieldsList::flPTypeid); f <= Integer(TFieldsList::flPComment); ++f) out.push_back(TFieldsList(f));
  out.push_back(TFieldsList::flNQty);
  out.push_back(TFieldsList::flNDate);
  return out;
}

}  // namespace bizcontrolsfuzz

// A favourite's stored row: stack text, then the caption quadruples. The
// handler lists the favourite whatever the stack holds; a stack it reads
// holds only operations of the four kinds on fields the catalogue knows by
// kind and offset, and saving writes it back as the text that reads to
// the same stack. The quadruples answer consistently.
inline void FuzzFavoriteStack(const uint8_t* data, size_t size) {
  using namespace bizcontrolsfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  const std::vector<String> parts = Parts(data, size, 2);
  TClientDataSet* ds = w.Favorites;
  for (ds->First(); !ds->Eof();) ds->Delete();
  ds->AppendRecord({Variant(5), Variant("收藏"), Variant(parts[0]), Variant(parts[1]), Variant(9001)});
  TModuleFavorites favorites;
  favorites.SetModuleNo(9001);
  if (!w.Handler->LoadFromDB(&favorites)) __builtin_trap();
  if (favorites.Favorites()->Count() != 1) __builtin_trap();
  TOneFavorite* fav = favorites.Favorite(0);
  if (fav->Name() != "收藏" || fav->ID() != 5 || fav->CaptionStr() != parts[1]) __builtin_trap();
  TrkBasicGFunctions& f = GetBGFuncs();
  for (Integer i = 0; i < fav->OperList->Count(); ++i) {
    const TFavoriteRecord* r = fav->Records(i);
    if (Integer(r->OperType) > Integer(TFavoriteOps::opTreeSummary)) __builtin_trap();
    const Integer kind = Integer(f.GetBasicTypeByField(r->Field));
    if (f.GetOffSetOrFieldsList(kind, f.GetOffSetOrFieldsList(r->Field)) != r->Field) __builtin_trap();
  }
  // Saved and read again: the same stack.
  if (!w.Handler->SaveOneFavoriteToDB(fav)) __builtin_trap();
  if (w.Saved.FStack != fav->GetStackStr()) __builtin_trap();
  TOwned<TOneFavorite> again = MakeOwned<TOneFavorite>();
  again->MakeFromStackStr(w.Saved.FStack);
  if (again->GetStackStr() != w.Saved.FStack || again->OperList->Count() != fav->OperList->Count()) __builtin_trap();
  for (TFieldsList field : CatalogueFields()) {
    const bool shown = fav->isBasicColShow(field);
    const String name = fav->GetBasicFieldDisplayName(field);
    if (shown != fav->isBasicColShow(field, name)) __builtin_trap();
    if (!shown && !name.empty()) __builtin_trap();
  }
  fav->Pop(TFavoriteOps::opGroup);
  fav->Pop(TFavoriteOps::opSummary);
  (void)fav->GetStackStr();
}

// A formula in the editor: the first byte says whether the rest is the
// stored text (inner names, as a column's formula comes back from the
// host) or what a user typed (captions). The memo shows it, the text to
// store converts, and the check answers with at most the editor's own
// refusal.
inline void FuzzFormulaText(const uint8_t* data, size_t size) {
  using namespace bizcontrolsfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  if (size < 1) return;
  const String text(reinterpret_cast<const char*>(data + 1), size - 1);
  TRkExpressSet* e = w.Express;
  if (data[0] & 1) e->SetExpress(text);
  else e->SetInnerExpress(text);
  const String shown = e->Express();
  if (e->Memo()->Text() != shown) __builtin_trap();
  // What would be stored (a text naming inner names and captions alike
  // need not come back the same: the one pass takes what it meets).
  (void)e->InnerExpress();
  const bool ok = e->CheckPress();
  for (const TRecordedBox& b : RecordedMessageBoxes())
    if (b.Text != "公式非法，请检查！" && b.Text != "公式非法。") __builtin_trap();
  if (ok && !RecordedMessageBoxes().empty()) __builtin_trap();
  ClearRecordedMessageBoxes();
  e->Repaint();
  e->SetInnerExpress(String());
  Process();
  ClearCanvasRecords(w.ExpressForm.get());
}

// The longest range a built-in group is asked to cover: a day group's
// text is built per day, and ranges of years are a cost of their own that
// this entry does not measure. A range of more than a hundred years is
// refused with its box, which the entry checks like a range that is no day.
constexpr Double kFuzzDateGroupMaxDays = 800;

// The date-group dialog as a favourite replays it: the first byte picks
// the group (the three built-in ones, then the stored user group), the
// rest is the range's start and end and the user group's sections text.
// The sections given to the caller are whole days in the range's reach,
// with names of at most 30 bytes, and their look-up agrees with the scan;
// a user group whose rows do not read is refused with the dialog's box.
inline void FuzzDateGroup(const uint8_t* data, size_t size) {
  using namespace bizcontrolsfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  if (size < 1) return;
  const std::vector<String> parts = Parts(data + 1, size - 1, 3);
  // The range as the dialog reads it; a text that is no day, or a range
  // of more than a hundred years, is refused with a box, and the caller
  // gets no sections.
  Double first = 0, last = 0;
  const String refusal = DateGroupRange(parts[0], parts[1], first, last);
  if (refusal.empty() && std::fabs(last - first) > kFuzzDateGroupMaxDays) return;
  if (!refusal.empty()) {
    w.Sections->Clear();
    Integer index = Integer(data[0] % 4);
    if (w.Dates->ShowDateGroupSelector(TColor(0xE0C8A0), parts[0], parts[1], w.Sections.get(), index))
      __builtin_trap();
    if (w.Sections->Count() != 0) __builtin_trap();
    bool told = false;
    for (const TRecordedBox& b : RecordedMessageBoxes()) told = told || b.Text == refusal;
    if (!told) __builtin_trap();
    Process();
    ClearCanvasRecords(w.Dates.get());
    return;
  }
  w.UserGroup = parts[2];
  Integer index = Integer(data[0] % 4);
  w.Sections->Clear();
  if (!w.Dates->ShowDateGroupSelector(TColor(0xE0C8A0), parts[0], parts[1], w.Sections.get(), index))
    __builtin_trap();
  TDateSectionData* s = w.Sections.get();
  if (index < 3 && s->Count() == 0) __builtin_trap();
  for (Integer i = 0; i < s->Count(); ++i) {
    Double a = 0, b = 0;
    if (!TryDayText(s->SectionStartDate(i), a) || !TryDayText(s->SectionEndDate(i), b)) __builtin_trap();
    if (s->SectionStartDate(i) != DayText(a) || s->SectionEndDate(i) != DayText(b)) __builtin_trap();
    if (s->SectionCaption(i).empty() || s->SectionCaption(i).size() > 30) __builtin_trap();
  }
  for (Double d = std::min(first, last) - 2; d <= std::max(first, last) + 2; d += 7) {
    const String text = DayText(d);
    if (s->IndexOf(text) != s->IndexOfByScan(text)) __builtin_trap();
  }
  for (const TRecordedBox& b : RecordedMessageBoxes())
    if (b.Text.find("第") != 0 && b.Text != "请至少为一行记录设置有效的分段名称") __builtin_trap();
  Process();
  ClearCanvasRecords(w.Dates.get());
}
