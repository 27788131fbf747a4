// The column model: the grid's column definitions in display order and the
// three strings in which a layout travels to and from the host.
//
// Invariants: every entry is allocated and freed here; the order of
// FVchFieldList is the display order; FKaifaCapList and FKaifaDBList hold
// exactly the captions and database names of the free columns declared
// since the last ClearAllField. A stored string is never half applied: it
// is checked whole (CheckTextConfig) before the first entry changes.
#include <algorithm>

#include "bizgrid/rkgridsclass.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace {


// Decides how an entry is identified throughout the model: free fields by caption, the others by
// their field number.
bool IsFreeField(TFieldsList AField) { return GetBGFuncs().IsNotBasicField(AField); }

// Replaces every occurrence of AFrom in AText, Latin letters compared
// without case, double-byte characters as units.
String ReplaceIgnoringCase(const String& AText, const String& AFrom, const String& ATo) {
  // An empty search text would match everywhere and advance i by 0, so the loop below would not
  // end.
  if (AFrom.empty()) return AText;
  String out;
  size_t i = 0;
  while (i < AText.size()) {
    // The length is tested first, so the comparison does not run on a shortened piece at the end.
    // The replacement goes straight to the output and is not searched again, so ATo may contain
    // AFrom.
    if (i + AFrom.size() <= AText.size() && SameText(std::string_view(AText).substr(i, AFrom.size()), AFrom)) {
      out += ATo;
      i += AFrom.size();
      continue;
    }
    // A lead byte is copied together with its second byte. That second byte can equal a Latin
    // letter: in the pair B0 41 the 41 would otherwise match a search for "a" and tear the
    // character apart. A lead byte at the very end is copied alone.
    const bool lead = uint8_t(AText[i]) >= 0x81 && uint8_t(AText[i]) <= 0xFE && i + 1 < AText.size();
    out.append(AText, i, lead ? 2 : 1);
    i += lead ? 2 : 1;
  }
  return out;
}

// Items for each column in a layout string, in the order AppendLayoutGroup writes them: caption,
// position, width, alignment, format.
constexpr Integer kGroup = 5;
// Items for each column in a caption string: caption, display caption, expression, database name,
// basic type, offset of the field.
constexpr Integer kCaptionGroup = 6;

}  // namespace

// Empty items in the middle are kept and one at the end is dropped: "a,,b" gives three items and
// "a," gives one. Layout and caption groups both end in a number, so the strings built here keep
// their full count through this function.
std::vector<String> SplitChain(const String& AText) {
  std::vector<String> items;
  if (AText.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t comma = AText.find(',', start);
    if (comma == String::npos) {
      if (start < AText.size()) items.push_back(AText.substr(start));
      break;
    }
    items.push_back(AText.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Commas inside an item are not escaped. Callers have to keep them out, as the special-character
// check in AddField and the "@" in expressions do.
String JoinChain(const std::vector<String>& AItems) {
  String out;
  for (size_t i = 0; i < AItems.size(); ++i) {
    if (i) out += ',';
    out += AItems[i];
  }
  return out;
}

// ---- construction ---------------------------------------------------------------------------

TColumnConfig::TColumnConfig(TComponent* AOwner)
    : TComponent(AOwner),
      FInitCaptionList(Create<TStringList>()),
      FInitDBList(Create<TStringList>()),
      FKaifaCapList(Create<TStringList>()),
      FKaifaDBList(Create<TStringList>()) {}

TColumnConfig::~TColumnConfig() {
  FreeObject(FInitCaptionList);
  FreeObject(FInitDBList);
  FreeObject(FKaifaCapList);
  FreeObject(FKaifaDBList);
}

// Null when the owner is not a TRkBandGrid. The model works without a grid, so callers test the
// result.
TRkBandGrid* TColumnConfig::Grid() const { return dynamic_cast<TRkBandGrid*>(Owner()); }

// Without a grid no field counts as must-show, and the two queries below answer false in the same
// way.
bool TColumnConfig::IsMustShowField(TFieldsList AField) const {
  TRkBandGrid* g = Grid();
  return g && g->isFieldMustShow(AField);
}
bool TColumnConfig::IsMustShowColumn(const String& AName) const {
  TRkBandGrid* g = Grid();
  return g && g->isColumnMustShow(AName);
}
bool TColumnConfig::IsNotShowField(TFieldsList AField) const {
  TRkBandGrid* g = Grid();
  return g && g->IsNotShowBasicList(AField);
}

// ---- entries and look-ups ---------------------------------------------------------------------

TGridFieldType TColumnConfig::GridFieldType(Integer AIndex) const {
  // Returns a copy, and a reset record for an index out of range. A caller that has to tell a
  // missing entry from a default one must test the index itself.
  if (TGridFieldType* p = Item(AIndex)) return *p;
  TGridFieldType reset;
  iniVchFieldList(reset);
  return reset;
}

// Overwrites the record in place, StdColumn included, so the entry keeps its address but may now
// stand for another column. An index out of range is ignored.
void TColumnConfig::SetGridFieldType(Integer AIndex, const TGridFieldType& AValue) {
  if (TGridFieldType* p = Item(AIndex)) *p = AValue;
}

// The pointer stays good when entries are moved, since only the owning pointers change places, and
// ends with RemoveEntry or ClearAllField. Index -1 gives null, so results of the look-ups can be
// passed in directly.
TGridFieldType* TColumnConfig::Item(Integer AIndex) const {
  if (AIndex < 0 || AIndex >= ItemCount()) return nullptr;
  return FVchFieldList[size_t(AIndex)].get();
}

TGridFieldType TColumnConfig::GridFieldTypeByColumn(TvqCustomStdColumn* AColumn) const {
  return GridFieldType(AColumn ? GetIndexByColumn(AColumn) : -1);
}

void TColumnConfig::SetGridFieldTypeByColumn(TvqCustomStdColumn* AColumn, const TGridFieldType& AValue) {
  const Integer i = AColumn ? GetIndexByColumn(AColumn) : -1;
  // Nothing is appended for an unknown column: the developer gets a tip and the model stays as it
  // was.
  if (i < 0) {
    KaiFaTip("GetGridFieldType = nil");
    return;
  }
  SetGridFieldType(i, AValue);
}

namespace {
// The one rule by which StdColumn and SetStdColumn match a record to an entry. Free columns can
// share one field number, so only the caption tells them apart.
Integer MatchIndex(const TColumnConfig& AModel, const TGridFieldType& AField) {
  if (IsFreeField(AField.FieldsList)) return AModel.GetItemIndexByCaption(AField.Caption);
  return AModel.GetItemIndexByField(AField.FieldsList);
}
}  // namespace

TvqCustomStdColumn* TColumnConfig::StdColumn(const TGridFieldType& AField) const {
  const Integer i = MatchIndex(*this, AField);
  if (i < 0) {
    KaiFaTip("TColumnConfig.GetStdColumn未找到相应的字段");
    return nullptr;
  }
  // Can be null for a known field too, as long as no grid column has been linked to the entry.
  return Item(i)->StdColumn;
}

void TColumnConfig::SetStdColumn(const TGridFieldType& AField, TvqCustomStdColumn* AColumn) {
  const Integer i = MatchIndex(*this, AField);
  if (i < 0) {
    KaiFaTip("TColumnConfig.SetStdColumn未找到相应的字段");
    return;
  }
  Item(i)->StdColumn = AColumn;
}

Integer TColumnConfig::GetItemIndexByCaption(const String& ACaption) const {
  // Record fields added along with a type id have an empty caption; without this test an empty
  // search would hit the first of them. The comparison below is exact, unlike that for database
  // names.
  if (ACaption.empty()) return -1;
  for (Integer i = 0; i < ItemCount(); ++i)
    if (FVchFieldList[size_t(i)]->Caption == ACaption) return i;
  return -1;
}

Integer TColumnConfig::GetItemIndexByField(TFieldsList AField) const {
  for (Integer i = 0; i < ItemCount(); ++i)
    if (FVchFieldList[size_t(i)]->FieldsList == AField) return i;
  return -1;
}

// Fields that belong to no basic type give -1 even if the model holds an entry for them.
Integer TColumnConfig::GetIndexByBasicField(TFieldsList AField) const {
  if (GetBGFuncs().GetBasicTypeByField(AField) == TBasicType::btNo) return -1;
  return GetItemIndexByField(AField);
}

// Compares without case and gives the first match.
Integer TColumnConfig::GetItemIndexByDBName(const String& AName) const {
  for (Integer i = 0; i < ItemCount(); ++i)
    if (SameText(FVchFieldList[size_t(i)]->DatabaseName, AName)) return i;
  return -1;
}

Integer TColumnConfig::GetIndexByColumn(const TgaColumn* AColumn) const {
  if (!AColumn) return -1;
  // Columns lie at addresses a fixed stride apart: the address is mixed.
  TColumnHint& hint =
      FColumnHints[(reinterpret_cast<uintptr_t>(AColumn) * 0x9E3779B97F4A7C15ull) >> (64 - kColumnHintBits)];
  // A remembered index counts only if the entry there still names this column. Moving and removing
  // entries therefore need not clear the hints, and the test against ItemCount keeps an old index
  // from reading past a shortened list.
  if (hint.Column == AColumn && hint.Index < ItemCount() && FVchFieldList[size_t(hint.Index)]->StdColumn == AColumn)
    return hint.Index;
  // The search runs on after the first match to learn whether a second entry names the same
  // column, because only a unique match may be remembered.
  Integer found = -1;
  bool twice = false;
  for (Integer i = 0; i < ItemCount(); ++i)
    if (FVchFieldList[size_t(i)]->StdColumn == AColumn) {
      if (found >= 0) {
        twice = true;
        break;
      }
      found = i;
    }
  // A column two entries name is always looked up: the first one counts.
  if (found >= 0 && !twice) hint = {AColumn, found};
  return found;
}

// AIndex is -1 when the name is unknown, and the record returned is then a reset one.
TGridFieldType TColumnConfig::GetGridFieldTypeByDBName(const String& AName, Integer& AIndex) const {
  AIndex = GetItemIndexByDBName(AName);
  return GridFieldType(AIndex);
}

TValueType TColumnConfig::GetFieldValueType(TFieldsList AField) const {
  // The two marker values stand for no real field, so they get the text type and a tip. A field
  // that is not in the catalogue also counts as text.
  if (AField == TFieldsList::flNull || AField == TFieldsList::flBegin) {
    KaiFaTip("GetFieldValueType 传进来的为flNull.");
    return TValueType::vtString;
  }
  TBasicFieldType* b = BasicFieldType(AField);
  return b ? b->DataTypes->ValueType() : TValueType::vtString;
}

TBasicFieldType* TColumnConfig::BasicFieldType(TFieldsList AField) const {
  if (!FBrac) {
    KaiFaTip("未指定BasicRecordAll_C");
    return nullptr;
  }
  return FBrac->FieldsArray(AField);
}

// Counts linked columns that are visible and not expanded; entries still without a grid column do
// not count.
Integer TColumnConfig::GetVisibleColCount() const {
  Integer n = 0;
  for (const auto& e : FVchFieldList)
    if (e->StdColumn && !e->StdColumn->GetExpanded() && e->StdColumn->GetVisible()) ++n;
  return n;
}

// Each name is followed by a comma, so entries a and b give "a,b,".
String TColumnConfig::GetAllDBNameStr() {
  String out;
  for (const auto& e : FVchFieldList) out += e->DatabaseName + ",";
  return out;
}

// Three items for each entry with a comma in front of each, so the result of a non-empty model
// starts with a comma.
String TColumnConfig::GetAllCaptionAndDBName() const {
  String out;
  for (const auto& e : FVchFieldList) out += "," + e->DatabaseName + "," + e->Caption + "," + e->DisplayCaption;
  return out;
}

bool TColumnConfig::isMutiTitleGrid() const {
  return std::any_of(FVchFieldList.begin(), FVchFieldList.end(),
                     [](const auto& e) { return e->StdColumn && e->StdColumn->ParentColumn(); });
}

// ---- building ---------------------------------------------------------------------------------

Integer TColumnConfig::AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                                const String& ADisplayCaption, Integer AWidth, bool AVisible, bool ACanNotPrint) {
  // Builds one entry and returns its index, or -1 if a free column is refused. All three refusals
  // come before the first list is changed, so a failed call leaves no trace in the model.
  const bool free = IsFreeField(AField);
  if (free) {
    // The caption becomes an item of the comma-separated strings and the key by which a stored
    // layout finds the column, so it may hold no special character and must be unique.
    if (haveSpecialChar(ACaption)) {
      KaiFaTip("Caption:" + ACaption + "中包含特殊字符，AddField失败");
      return -1;
    }
    if (FKaifaCapList->IndexOf(ACaption) >= 0) {
      KaiFaTip("Caption:" + ACaption + "已经存在，AddField失败");
      return -1;
    }
    if (FKaifaDBList->IndexOf(ADatabaseName) >= 0) {
      KaiFaTip("DataBaseName:" + ADatabaseName + "已经存在，AddField失败");
      return -1;
    }
    FKaifaCapList->Add(ACaption);
    FKaifaDBList->Add(ADatabaseName);
  }
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(AField) : nullptr;
  auto e = std::make_unique<TGridFieldType>();
  iniVchFieldList(*e);
  e->FieldsList = AField;
  e->Caption = ACaption;
  e->CanNotPrint = ACanNotPrint;
  e->BasicNotShow = false;
  // The first of these that is available wins: the caption passed in, the catalogue's for a
  // master-data field, the column's own caption.
  if (!ADisplayCaption.empty()) e->DisplayCaption = ADisplayCaption;
  else if (!free && cat) e->DisplayCaption = cat->DisplayCaption;
  else e->DisplayCaption = ACaption;
  e->UserVisible = AVisible;
  e->DatabaseName = ADatabaseName;
  // For master data the catalogue's database name replaces the one passed in.
  if (!free && cat) e->DatabaseName = cat->DatabaseName;
  // A width passed in wins, then a catalogue width above 0, then 100. With 0 passed and 0 in the
  // catalogue the result is 100.
  e->DisplayColWidth = AWidth != 0 ? AWidth : (cat && cat->DisplayColWidth > 0 ? cat->DisplayColWidth : 100);
  if (GetBGFuncs().IsBasicHideField(AField)) {
    e->DisplayColWidth = 0;
    if (cat) e->DatabaseName = cat->DatabaseName;
    // A type id keeps the visibility it was declared with, though it is a hidden field:
    // ReadBasicQuanChenConfig reads that flag to decide whether to ask the host for the fields of
    // the kind.
    if (!GetBGFuncs().IsTypeIdField(AField)) e->UserVisible = false;
  }
  if (cat) {
    if (free) {
      e->DisplayFormat = cat->DisplayFormat;
      e->Alignment = cat->AlignMent;
      e->BasicTypeOther = cat->BasicTypeOther;
    }
    e->SelectData = cat->SelectData;
  }
  // -1 marks a column that is not shown. The real order comes from a stored layout or from the
  // entry's place in the list.
  e->ACol = e->UserVisible && !GetBGFuncs().IsTypeIdField(AField) ? 1 : -1;
  FVchFieldList.push_back(std::move(e));
  // Taken before the nested call below can append another entry, so the caller gets the index of
  // the field it asked for.
  const Integer result = ItemCount() - 1;
  if (GetBGFuncs().IsTypeIdField(AField)) {
    // A type id brings the record field of its kind into the model, unless that is already
    // present.
    const TFieldsList rec = GetBGFuncs().GetRecField(GetBGFuncs().GetBasicTypeByField(AField));
    if (rec != TFieldsList::flNull && GetItemIndexByField(rec) < 0)
      AddField(rec, String(), String(), String(), 0, true, ACanNotPrint);
  }
  return result;
}

// Frees the entries and forgets the declared captions and names, so the same columns can be
// declared again. The grid's columns are not deleted here, and the initial lists keep their
// content until SaveInitVchFieldList.
void TColumnConfig::ClearAllField() {
  FVchFieldList.clear();
  FKaifaCapList->Clear();
  FKaifaDBList->Clear();
  if (FLimitCapList) FLimitCapList->Clear();
}

void TColumnConfig::RemoveEntry(Integer AIndex, bool ADeleteColumn) {
  TGridFieldType* e = Item(AIndex);
  if (!e) return;
  // The column pointer is read out before the erase, because that frees the entry.
  TvqCustomStdColumn* column = e->StdColumn;
  FVchFieldList.erase(FVchFieldList.begin() + AIndex);
  // With false the grid column stays, for callers that delete or hide it themselves, as
  // DoHideOneColumn does.
  if (ADeleteColumn && column) {
    if (TRkBandGrid* g = Grid()) g->Columns()->Delete(column);
  }
}

// ATo is the index the entry has afterwards: in a, b, c, d a move from 0 to 2 gives b, c, a, d.
void TColumnConfig::MoveEntry(Integer AFrom, Integer ATo) {
  if (AFrom == ATo || AFrom < 0 || AFrom >= ItemCount()) return;
  // The last index before the removal equals the list's size after it, so a move to the very end
  // is still a valid insert.
  ATo = std::clamp(ATo, 0, ItemCount() - 1);
  auto e = std::move(FVchFieldList[size_t(AFrom)]);
  FVchFieldList.erase(FVchFieldList.begin() + AFrom);
  FVchFieldList.insert(FVchFieldList.begin() + ATo, std::move(e));
}

// Puts a field into the model behind the entry of AColumn, or at the end when there is no such
// entry. Three cases follow: master data gets a new entry from the catalogue, a free column that
// already exists is moved and marked as shown, and another free column gets a new entry from the
// record. No grid column is created here; StdColumn of a new entry is linked by the caller.
void TColumnConfig::AddOneField(TvqCustomStdColumn* AColumn, TGridFieldType& AField) {
  Integer after = -1;
  if (AColumn) {
    after = GetIndexByColumn(AColumn);
    // A band's own column has no entry: its group's last child has.
    if (after < 0)
      for (Integer i = 0; i < ItemCount(); ++i)
        if (Item(i)->StdColumn && Item(i)->StdColumn->ParentColumn() == AColumn) after = i;
  }
  const Integer slot = AColumn && after >= 0 ? after + 1 : ItemCount();
  if (!IsFreeField(AField.FieldsList)) {
    auto e = std::make_unique<TGridFieldType>();
    iniVchFieldList(*e);
    TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(AField.FieldsList) : nullptr;
    e->FieldsList = AField.FieldsList;
    // The catalogue's caption is preferred, since that is the name by which ReadTextConfig finds
    // the field again in a stored layout.
    e->Caption = cat ? cat->Caption : AField.Caption;
    e->DisplayCaption = AField.DisplayCaption.empty() ? GetBFieldDispTitle(AField.FieldsList) : AField.DisplayCaption;
    e->DatabaseName = cat ? cat->DatabaseName : AField.DatabaseName;
    e->DisplayColWidth = cat && cat->DisplayColWidth > 0 ? cat->DisplayColWidth : 100;
    if (cat) {
      e->DisplayFormat = cat->DisplayFormat;
      e->Alignment = cat->AlignMent;
      e->SelectData = cat->SelectData;
      e->BasicTypeOther = cat->BasicTypeOther;
    }
    e->UserVisible = true;
    e->ACol = 5;
    FVchFieldList.insert(FVchFieldList.begin() + std::min(slot, ItemCount()), std::move(e));
  } else if (AField.StdColumn) {
    // The entry of a hidden free column was never removed, only marked with -1, so it is found by
    // caption and reused.
    const Integer own = GetItemIndexByCaption(AField.Caption);
    if (own >= 0) {
      if (!AColumn) {
        Item(own)->ACol = 1;
      } else {
        Item(own)->ACol = slot + 1;
        // Taking the entry out shifts everything behind it by one. With own = 1 and slot = 4 the
        // target is 3; with own = 6 it stays 4.
        MoveEntry(own, own < slot ? slot - 1 : slot);
      }
    }
  } else {
    auto e = std::make_unique<TGridFieldType>();
    iniVchFieldList(*e);
    e->FieldsList = AField.FieldsList;
    e->Caption = AField.Caption;
    e->DisplayCaption = AField.DisplayCaption;
    e->DatabaseName = AField.DatabaseName;
    e->Express = AField.Express;
    e->NotInPassiveCol = AField.NotInPassiveCol;
    e->PassiveCalcExpr = AField.PassiveCalcExpr;
    e->CanSetPassiveExpr = AField.CanSetPassiveExpr;
    e->CellHideStr = AField.CellHideStr;
    e->NeedCheckCellsText = AField.NeedCheckCellsText;
    e->UserVisible = true;
    // Any value that is not negative keeps the entry off the list of GetAddFieldsList, which takes
    // free entries with ACol below 0.
    e->ACol = 5;
    FVchFieldList.insert(FVchFieldList.begin() + std::min(slot, ItemCount()), std::move(e));
  }
  // Stores on its own; a caller that still has steps to do detaches the storage first, as
  // DoShowOneColumn does.
  SaveBenModuleConfig('L');
}

// Takes a column out of the layout but leaves the grid column to the caller. The entry is found by
// the column, so this has to run before the column is deleted.
void TColumnConfig::DeleteOneField(TvqCustomStdColumn* AColumn, bool ASave) {
  const Integer i = GetIndexByColumn(AColumn);
  if (i < 0) {
    KaiFaTip("TColumnConfig.DeleteOneField未找到相应字段");
    return;
  }
  // A free entry stays in the list with -1, because its expression and names exist nowhere else
  // and GetAddFieldsList offers it from there. A master-data entry can be rebuilt from the
  // catalogue and is removed.
  if (IsFreeField(Item(i)->FieldsList)) Item(i)->ACol = -1;
  else RemoveEntry(i, false);
  if (ASave) SaveBenModuleConfig('L');
}

// Unlike the version by column, this one removes the entry whether it is free or master data.
void TColumnConfig::DeleteOneField(const String& ACaption, bool ASave) {
  const Integer i = GetItemIndexByCaption(ACaption);
  if (i < 0) {
    KaiFaTip("TColumnConfig.DeleteOneField未找到相应字段");
    return;
  }
  RemoveEntry(i, false);
  if (ASave) SaveBenModuleConfig('L');
}

void TColumnConfig::ColumnMoved(TvqCustomStdColumn* AFromColumn, TvqCustomStdColumn* AToColumn) {
  const Integer from = GetIndexByColumn(AFromColumn);
  const Integer to = GetIndexByColumn(AToColumn);
  // Both columns need an entry; otherwise the order stays and nothing is stored.
  if (from < 0 || to < 0) return;
  MoveEntry(from, to);
  SaveBenModuleConfig('L');
}

// Fills the list of what may be added: first the free columns now hidden, then, for each declared
// type id, the catalogue fields of its kind that have no entry. Rights are not asked here;
// DoShowOneColumn asks them for master data when a field is chosen.
Integer TColumnConfig::GetAddFieldsList(std::vector<TGridFieldType>& AFields) {
  AFields.clear();
  for (const auto& e : FVchFieldList)
    if (IsFreeField(e->FieldsList) && e->ACol < 0 && e->UserVisible && canShowInAddFielsList(*e))
      AFields.push_back(*e);
  if (FBrac) {
    for (const auto& e : FVchFieldList) {
      if (!GetBGFuncs().IsTypeIdField(e->FieldsList) || e->BasicNotShow) continue;
      const TBasicType kind = GetBGFuncs().GetBasicTypeByField(e->FieldsList);
      bool first = true;
      // Both ends belong to the range, so the comparison includes EndField.
      for (Integer f = Integer(FBrac->BeginField(kind)); f <= Integer(FBrac->EndField(kind)); ++f) {
        const TFieldsList field = TFieldsList(f);
        TBasicFieldType* cat = FBrac->FieldsArray(field);
        if (!cat || !cat->UserVisible || GetItemIndexByField(field) >= 0) continue;
        // A reset record separates the fields of a kind from what stands before them. It is added
        // only when a field of the kind really follows and the list is not empty, so no separator
        // stands first or last. The count returned includes separators.
        if (first && !AFields.empty()) {
          TGridFieldType separator;
          iniVchFieldList(separator);
          AFields.push_back(separator);
        }
        first = false;
        TGridFieldType a;
        iniVchFieldList(a);
        a.FieldsList = field;
        a.Caption = cat->Caption;
        a.DisplayCaption = cat->DisplayCaption;
        a.DatabaseName = cat->DatabaseName;
        a.DisplayColWidth = cat->DisplayColWidth;
        AFields.push_back(a);
      }
    }
  }
  return Integer(AFields.size());
}

// ---- the strings ------------------------------------------------------------------------------

String TColumnConfig::LayoutCaption(const TGridFieldType& AField) const {
  // Master data is written under the catalogue's caption, not the entry's own, which may be
  // whatever AddField was given. GetFieldsListByCaption can then find the field even when the
  // model has no entry for it.
  if (!IsFreeField(AField.FieldsList)) {
    if (TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(AField.FieldsList) : nullptr) return cat->Caption;
  }
  return AField.Caption;
}

// The captions of the declared columns, used to see whether the form's design has changed.
// Expression columns made by the customer are left out, so adding one does not look like a new
// design.
String TColumnConfig::CreateDesignConfigStr() {
  std::vector<String> items;
  for (const auto& e : FVchFieldList) {
    if (FIsFenBuGroup && !e->LimitCaption.empty()) continue;
    if (!e->Express.empty() && e->CreateByCoustom) continue;
    items.push_back(LayoutCaption(*e));
  }
  return JoinChain(items);
}

// Compares the names as sets: "a,b" equals "b,a", but not "a,b,c". Both directions are needed,
// since one alone would accept a subset.
bool TColumnConfig::isDesignStrSame(const String& A, const String& B) {
  if (A == B) return true;
  TOwned<TStringList> a = MakeOwned<TStringList>();
  TOwned<TStringList> b = MakeOwned<TStringList>();
  a->SetCommaText(A);
  b->SetCommaText(B);
  for (Integer i = 0; i < a->Count(); ++i)
    if (b->IndexOf(a->Get(i)) < 0) return false;
  for (Integer i = 0; i < b->Count(); ++i)
    if (a->IndexOf(b->Get(i)) < 0) return false;
  return true;
}

void TColumnConfig::AppendLayoutGroup(std::vector<String>& AItems, const TGridFieldType& AField,
                                      const String& APosition) const {
  // Writes one group of kGroup items: caption Qty at position 3, width 80, alignment 1 and format
  // 2 gives "Qty,3,80,1,2". ReadTextConfig reads the items by their place, so order and count have
  // to match there and in CheckTextConfig.
  const String caption = LayoutCaption(AField);
  AItems.push_back(caption.empty() ? String(" ") : caption);
  AItems.push_back(APosition);
  AItems.push_back(IntToStr(AField.DisplayColWidth));
  AItems.push_back(IntToStr(Integer(AField.Alignment)));
  AItems.push_back(IntToStr(Integer(AField.DisplayFormat)));
}

// Builds the layout string in display order, since ReadTextConfig takes the order of the groups as
// the new order of the entries. Bands are written as a block, the parent followed by its children.
String TColumnConfig::CreateBenModuleConfigStr() {
  std::vector<String> items;
  std::vector<String> written;  // database name + caption of the multi-title groups written
  TRkBandGrid* g = Grid();
  for (const auto& ep : FVchFieldList) {
    const TGridFieldType& e = *ep;
    if (e.nCostumeTag == TCostumeColTag::ctExpressCreate) continue;
    // Children of a band are written together when the first of them is met; the later ones are
    // recognised here and skipped.
    if (std::find(written.begin(), written.end(), e.DatabaseName + e.Caption) != written.end()) continue;
    if (GetBGFuncs().IsTypeIdField(e.FieldsList)) continue;
    if (e.Caption == "分组颜色") continue;
    if (FIsFenBuGroup && IsFreeField(e.FieldsList)) continue;
    // The parent of a band is written by its first child further down, so its own turn is passed
    // over.
    if (isParentCol(e)) continue;
    if (isChildCol(e) && g) {
      TgaColumn* parent = e.StdColumn->ParentColumn();
      const Integer pi = GetIndexByColumn(parent);
      // A band whose own column has no entry gets no group; its children are written all the same.
      if (TGridFieldType* pe = Item(pi)) {
        AppendLayoutGroup(items, *pe, parent->GetVisible() ? "1" : "-1");
        written.push_back(pe->DatabaseName + pe->Caption);
      }
      for (Integer c = 0; c < parent->GetChildColumnsCount(); ++c) {
        TGridFieldType* ce = Item(GetIndexByColumn(parent->GetChildColumns(c)));
        if (!ce || ce->bIsSizeQtyCol) continue;
        AppendLayoutGroup(items, *ce, IntToStr(ce->ACol));
        written.push_back(ce->DatabaseName + ce->Caption);
      }
      continue;
    }
    String position = IntToStr(e.ACol);
    if (e.nCostumeTag == TCostumeColTag::ctSizeTitle && g && e.StdColumn && e.StdColumn->GetChildColumnsCount() > 0) {
      // The number of visible grid columns up to the one of its first child.
      const String first = e.StdColumn->GetChildColumns(0)->GetFieldName();
      // Counts visible columns up to and including the first child. With A and B visible, C hidden
      // and the child D visible, n runs 1, 2, 2, 3 and the position is 3.
      Integer n = 0;
      for (Integer c = 0; c < g->Columns()->Count(); ++c) {
        TgaColumn* col = g->Columns()->GetColumn(c);
        if (col->GetVisible()) ++n;
        if (SameText(col->GetFieldName(), first)) break;
      }
      position = IntToStr(n);
    }
    AppendLayoutGroup(items, e, position);
  }
  return JoinChain(items);
}

// Builds the string of captions and expressions, six items for each column, which
// ReadCaptionConfig reads back. For a limit group it writes one group for each distinct
// LimitCaption instead.
String TColumnConfig::CreateCaptionConfigStr() {
  std::vector<String> items;
  std::vector<String> limitCaptions;
  for (const auto& ep : FVchFieldList) {
    const TGridFieldType& e = *ep;
    const TFieldsList f = e.FieldsList;
    if (FIsFenBuGroup) {
      if (e.LimitCaption.empty()) continue;
      if (std::find(limitCaptions.begin(), limitCaptions.end(), e.LimitCaption) != limitCaptions.end()) continue;
      limitCaptions.push_back(e.LimitCaption);
    } else {
      if (GetBGFuncs().IsTypeIdField(f) || GetBGFuncs().IsRecField(f)) continue;
      if (SameText(e.DatabaseName, "rowfontcolor") || SameText(e.DatabaseName, "rowtag")) continue;
      if (!e.UserVisible) continue;
      if (e.bIsSizeQtyCol || e.nCostumeTag == TCostumeColTag::ctSizeTitle) continue;
      // A column with an expression is written only if the customer made it, may change it, or it
      // is one of the special kinds named here. Other expressions stay under the program's
      // control.
      if (!e.Express.empty() && !(e.CreateByCoustom || e.CustCanModifyExpress || f == TFieldsList::flAssist ||
                                  e.CanSetPassiveExpr || IsDsfField(f) || IsVsfField(f)))
        continue;
      // Captions of master-data fields live in the catalogue. The exception is a full name or user
      // code whose caption the developer has set, which CanSaveToFieldConfig keeps out of the
      // catalogue.
      if (!IsFreeField(f)) {
        const TBasicType kind = GetBGFuncs().GetBasicTypeByField(f);
        const bool fullName = GetBGFuncs().IsFullnameField(f) && !DevSetFullName(kind).empty();
        const bool userCode = GetBGFuncs().IsUserCodeField(f) && !DevSetUserCode(kind).empty();
        if (!fullName && !userCode) continue;
      }
    }
    String expr;
    // Commas inside an expression would break the groups, so "f(a,b)" is written as "f(a@b)" and
    // turned back on reading.
    if (FIsFenBuGroup) expr = StringReplaceAll(e.Express, ",", "@");
    else if (e.CanSetPassiveExpr) expr = StringReplaceAll(e.PassiveCalcExpr, ",", "@");
    else if (f == TFieldsList::flAssist) expr = e.Express;
    else expr = StringReplaceAll(e.Express, ",", "@");
    items.push_back(FIsFenBuGroup ? e.LimitCaption : e.Caption);
    items.push_back(FIsFenBuGroup ? e.LimitCaption : e.DisplayCaption);
    items.push_back(expr);
    items.push_back(FIsFenBuGroup ? e.LimitDBName : e.DatabaseName);
    items.push_back(IntToStr(Integer(GetBGFuncs().GetBasicTypeByField(f))));
    items.push_back(f == TFieldsList::flNull ? String("0") : IntToStr(GetBGFuncs().GetOffSetOrFieldsList(f)));
  }
  return JoinChain(items);
}

// ---- storage ----------------------------------------------------------------------------------

void TColumnConfig::RWConfigStr(char AMode, Integer AMoudleNo, TBasicType ABasicType, const String& ATitle,
                                String& AConfigStr, String& ADesignStr, String& ACaptionStr) {
  // Without a service the three strings stay as the caller passed them, which for a read means
  // empty.
  if (!FGridFieldConfigClass) {
    KaiFaTip("TColumnConfig未绑定GridFieldConfigClass");
    return;
  }
  // Where FModuleNoTow is set, the title is extended by the grid's index, so title T and index 2
  // are stored under "T-2" and the grids of a module do not share one configuration.
  const String title = FModuleNoTow != 0 ? ATitle + "-" + IntToStr(FGridIndex) : ATitle;
  FGridFieldConfigClass->DoLoadGridFieldConfig(this, ABasicType, AMoudleNo, AMode, title,
                                               FNotUseGridLimit ? String() : String("1"), AConfigStr, ADesignStr,
                                               ACaptionStr);
}

void TColumnConfig::SaveLocalConfigStr(Integer AMoudleNo, const String& AText) {
  // After a failed read nothing is written, so a stored layout that could not be read is not
  // replaced by the developer's.
  if (!FGridFieldConfigClass || FStoredUnreadable) return;
  String text = AText;
  FGridFieldConfigClass->DoRWLocalGridFieldConfig(this, String(), AMoudleNo, 'W', text);
}

String TColumnConfig::ReadLocalConfigStr(Integer AMoudleNo) {
  String text;
  if (FGridFieldConfigClass) FGridFieldConfigClass->DoRWLocalGridFieldConfig(this, String(), AMoudleNo, 'R', text);
  return text;
}

// 'N' stores the user's layout alone, 'S' sends the layout through RWConfigStr with mode 'G', and
// any other letter stores layout and captions. The result is true in each case and does not tell
// whether the host took the write.
bool TColumnConfig::SaveBenModuleConfig(char AMode) {
  String layout = CreateBenModuleConfigStr();
  switch (AMode) {
    case 'N':
      SaveLocalConfigStr(FMoudleno, layout);
      break;
    case 'S': {
      String design, captions;
      RWConfigStr('G', FMoudleno, TBasicType::btNo, FTitle, layout, design, captions);
      break;
    }
    default:  // 'L', and 'A' after a column is added
      SaveLocalConfigStr(FMoudleno, layout);
      SaveCaptionConfig();
      break;
  }
  return true;
}

bool TColumnConfig::SaveCaptionConfig() {
  // The cached string is renewed with each save, because a later LoadGridFieldConfig for the same
  // module may take its captions from the cache instead of the host.
  FCaptionStr = CreateCaptionConfigStr();
  String layout, design, captions = FCaptionStr;
  RWConfigStr('C', FMoudleno, TBasicType::btNo, FTitle, layout, design, captions);
  return true;
}

// The cache holds for one module number. LoadGridFieldConfig uses it only if the number matches
// and the design string is not empty.
void TColumnConfig::SetCache(const String& L, const String& S, const String& C, Integer AModule) {
  FConfigStr = L;
  FDesignStr = S;
  FCaptionStr = C;
  FIniModulNo = AModule;
  FIniConfTag = true;
}

// Notes the current columns as the state to which ReSetToInitVchFieldList returns. The two lists
// are filled together and must keep the same order.
void TColumnConfig::SaveInitVchFieldList() {
  FInitCaptionList->Clear();
  FInitDBList->Clear();
  for (const auto& e : FVchFieldList) {
    // The object slot carries the field number, not the address of an object, so it must neither
    // be dereferenced nor freed.
    FInitCaptionList->AddObject(e->Caption, reinterpret_cast<TObject*>(uintptr_t(e->FieldsList)));
    FInitDBList->Add(e->DatabaseName);
  }
}

// Loads in a fixed order: the host's strings, the master-data fields, the captions, the snapshot
// for a restore, and last the user's layout. A stored configuration is used only while the
// declared columns still match its design; otherwise the developer's layout is taken and stored as
// the new base.
void TColumnConfig::LoadGridFieldConfig() {
  FStoredUnreadable = false;
  TRkBandGrid* g = Grid();
  const bool notRead = g && g->NotReadConfig();
  // Taken before ReadBasicQuanChenConfig inserts fields, so it describes the columns the program
  // declared and can be compared with the stored design.
  const String design = CreateDesignConfigStr();
  String L, S, C;
  if (FMoudleno != 0) {
    if (!FIniConfTag || FIniModulNo != FMoudleno || FDesignStr.empty()) {
      try {
        RWConfigStr('R', FMoudleno, TBasicType::btNo, FTitle, L, S, C);
      } catch (const Exception&) {
        // The host could not give its strings as text: the developer's
        // layout stands, as for a broken layout, and nothing is written
        // over what the host keeps; the next load asks again.
        FStoredUnreadable = true;
        // Drops the cache mark as well, so the next load goes to the host and not to older
        // strings.
        FIniConfTag = false;
        ReadBasicQuanChenConfig();
        SaveInitVchFieldList();
        FTextConfig.clear();
        return;
      }
      SetCache(L, S, C, FMoudleno);
    } else {
      L = FConfigStr;
      S = FDesignStr;
      C = FCaptionStr;
    }
  }
  // The stored strings count if there is no design yet, if it names the same columns in any order,
  // or for a limit group in any case. Module number 0 has no storage and goes the other way.
  const bool useStored = FMoudleno != 0 && !notRead && (S.empty() || S == design || isDesignStrSame(S, design) || FIsFenBuGroup);
  if (useStored) {
    try {
      ReadBasicQuanChenConfig();
      // Comes after the master-data fields, so captions meet existing entries, and before the
      // layout, since this step can create the customer's own columns that the layout then places.
      ReadCaptionConfig(C);
      if (S.empty() || (FIsFenBuGroup && C.empty())) {
        // The design is constant here, while RWConfigStr takes strings the host may change, so a
        // copy is passed.
        String d = design;
        RWConfigStr('W', FMoudleno, TBasicType::btNo, FTitle, L, d, C);
      }
      // The snapshot is taken before the user's layout is applied; a restore therefore leads back
      // to the developer's arrangement and not to the last one saved.
      SaveInitVchFieldList();
      try {
        // Replaces the layout that came with the other strings: what is applied below is the
        // user's own string for this module.
        L = ReadLocalConfigStr(FMoudleno);
      } catch (const Exception&) {
        FStoredUnreadable = true;
        FTextConfig.clear();
        return;
      }
      FTextConfig = L;
      if (!L.empty()) {
        // A stored string that cannot be applied whole leaves the
        // developer's layout, as a string that raised while applied did.
        if (!CheckTextConfig(L).empty()) FTextConfig.clear();
        else ReadTextConfig(L);
      } else if (!S.empty()) {
        // No user layout yet: the current one is stored as a start. Where no design was stored
        // either, the other branch writes the captions too.
        SaveBenModuleConfig('N');
      } else {
        SaveBenModuleConfig('L');
      }
    } catch (const Exception&) {
      FTextConfig.clear();
    }
    return;
  }
  L.clear();
  C = CreateCaptionConfigStr();
  if (FMoudleno != 0) {
    String d = design;
    // The new design is stored with an empty layout, because the old one was made for other
    // columns.
    RWConfigStr('W', FMoudleno, TBasicType::btNo, FTitle, L, d, C);
  }
  ReadBasicQuanChenConfig();
  if (g) g->GridPropMessage(2, Variant(), nullptr);
  SaveInitVchFieldList();
  // The cache takes the design just written, so the next load for this module finds a match.
  SetCache(L, design, C, FMoudleno);
  String text;
  if (FIsFenBuGroup && FMoudleno != 0 && !notRead) text = AdapterLocalGridConfig(ReadLocalConfigStr(FMoudleno));
  FTextConfig = text;
}

// Expands each declared type id into the fields of its kind, inserted in front of it: those the
// host lists, then those that must show. Without a catalogue nothing can be expanded.
void TColumnConfig::ReadBasicQuanChenConfig() {
  if (!FBrac) return;
  TRkBandGrid* g = Grid();
  // Entries are inserted in front of the typeid entry: walk by identity.
  std::vector<TGridFieldType*> typeids;
  // The entries are held by owning pointers, so these addresses stay good while the inserts below
  // shift the list.
  for (const auto& e : FVchFieldList)
    if (GetBGFuncs().IsTypeIdField(e->FieldsList)) typeids.push_back(e.get());
  for (TGridFieldType* te : typeids) {
    const bool visible = te->UserVisible;
    // The flag is used up by this read. A second run no longer asks the host for the kind and adds
    // at most must-show fields that are still missing.
    te->UserVisible = false;
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(te->FieldsList);
    std::vector<TFieldsList> fields;
    if (visible && FGridFieldConfigClass) {
      const Integer n = FGridFieldConfigClass->GetGridFieldConfigList(kind, FMoudleno, fields);
      // The list is cut or filled to the count returned, and a negative count is treated as none.
      fields.resize(size_t(std::max<Integer>(n, 0)));
    }
    if (g)
      for (TFieldsList f : g->FMustShowFieldList)
        if (GetBGFuncs().GetBasicTypeByField(f) == kind) fields.push_back(f);
    for (TFieldsList f : fields) {
      if (IsNotShowField(f)) continue;
      TBasicFieldType* cat = FBrac->FieldsArray(f);
      // Skips a field that already has an entry, so one that the host lists and that must also
      // show is added once.
      if (!cat || GetItemIndexByField(f) >= 0) continue;
      if (!GetLimit(f, cat->Caption, false)) continue;
      const bool mustShow = IsMustShowField(f);
      auto e = std::make_unique<TGridFieldType>();
      iniVchFieldList(*e);
      e->FieldsList = f;
      e->Caption = cat->Caption;
      e->DatabaseName = cat->DatabaseName;
      e->DisplayColWidth = cat->DisplayColWidth > 0 ? cat->DisplayColWidth : 100;
      e->DisplayFormat = cat->DisplayFormat;
      e->Alignment = cat->AlignMent;
      e->SelectData = cat->SelectData;
      e->BasicTypeOther = cat->BasicTypeOther;
      e->DisplayCaption = GetBFieldDispTitle(f);
      // A must-show field is shown even if the catalogue hides it from the user, and the next line
      // marks it as not deletable.
      e->UserVisible = cat->UserVisible || mustShow;
      e->CanNotDelete = mustShow;
      e->ACol = e->UserVisible ? 1 : -1;
      // The position is searched afresh for each field, because the last insert has moved the type
      // id. Inserting in front of it keeps the order: f1, f2, type id.
      auto at = std::find_if(FVchFieldList.begin(), FVchFieldList.end(), [te](const auto& p) { return p.get() == te; });
      FVchFieldList.insert(at, std::move(e));
    }
  }
}

// Returns an empty string for a layout that can be applied and the reason otherwise; it changes
// nothing. An empty text passes as a layout without groups.
String TColumnConfig::CheckTextConfig(const String& AText) const {
  const std::vector<String> items = SplitChain(AText);
  // With 7 items 7 % 5 leaves 2, and the text is refused. Past this test each group is whole, so
  // items[i + 4] below is within range.
  if (items.size() % kGroup != 0) return "本地配置串不符合规则(非5的倍数)";
  for (size_t i = 0; i < items.size(); i += kGroup) {
    if (items[i].empty()) continue;
    Integer position, alignment, format;
    // The width is not tested, because ReadTextConfig replaces an unusable one by 100 instead of
    // refusing the layout.
    if (!TryStrToInt(items[i + 1], position) || !TryStrToInt(items[i + 3], alignment) ||
        !TryStrToInt(items[i + 4], format))
      return "'" + items[i] + "' is not a valid layout group";
    // Keeps the numbers within the values that ReadTextConfig casts to the alignment and format
    // types.
    if (alignment < 0 || alignment > 2 || format < 0 || format > 6)
      return "'" + items[i] + "' is not a valid layout group";
  }
  // A string that names none of the grid's columns (its captions changed
  // on the way, say) would hide every column: it is no layout of this grid.
  if (!items.empty() && !NamesDeclaredColumn(items)) return "本地配置串中没有表格的列";
  return String();
}

// One known name is enough. Unknown captions beside it are passed over when the layout is applied,
// so they do not make the string invalid.
bool TColumnConfig::NamesDeclaredColumn(const std::vector<String>& AItems) const {
  for (size_t i = 0; i < AItems.size(); i += kGroup) {
    const String& caption = AItems[i];
    if (caption.empty()) continue;
    if (GetItemIndexByCaption(caption) >= 0) return true;
    const TFieldsList field = FBrac ? FBrac->GetFieldsListByCaption(caption) : TFieldsList::flNull;
    if (field == TFieldsList::flNull || IsFreeField(field)) continue;
    // A master-data field of a declared kind is a column the layout may add.
    const TFieldsList typeId = GetBGFuncs().GetTypeidField(GetBGFuncs().GetBasicTypeByField(field));
    if (GetItemIndexByField(field) >= 0 || GetItemIndexByField(typeId) >= 0) return true;
  }
  return false;
}

// Applies a layout in two moves: it first marks the columns as hidden, then goes through the
// groups, which set position, width, alignment and format and pull each entry to the next place in
// the list. What the string does not mention thus stays hidden behind the rest.
void TColumnConfig::ReadTextConfig(const String& AText) {
  if (!FBrac) return;
  // Checked here as well, since this method has other callers than LoadGridFieldConfig, and the
  // reset below must not start for a text that would then fail halfway.
  const String refusal = CheckTextConfig(AText);
  if (!refusal.empty()) {
    KaiFaTip(refusal);
    return;
  }
  TRkBandGrid* g = Grid();
  const bool doingFav = g && g->IsDoingFav();
  // Must-show columns keep their position, so a string that forgets them cannot hide them. Free
  // columns keep theirs for a limit group and while a favourite is being applied.
  for (const auto& e : FVchFieldList) {
    if (IsMustShowField(e->FieldsList) || IsMustShowColumn(e->DatabaseName)) continue;
    if (!IsFreeField(e->FieldsList) || (!FIsFenBuGroup && !doingFav)) e->ACol = -1;
  }
  const std::vector<String> items = SplitChain(AText);
  std::vector<TFieldsList> mentioned;
  // The next place in the list. It advances only when an entry is really placed, so skipped groups
  // leave no gap.
  Integer slot = 0;
  Integer highest = 0;
  for (size_t i = 0; i < items.size(); i += kGroup) {
    const String& caption = items[i];
    if (caption.empty()) continue;
    Integer width = StringToInt(items[i + 2]);
    if (width <= 0) width = 100;
    // A width past what a screen holds would only overflow the grid's sums.
    width = std::min(width, MaxStreamedExtent);
    // The conversions without a test rely on CheckTextConfig having accepted the same text above.
    const Integer position = StrToInt(items[i + 1]);
    const TAlignment alignment = TAlignment(StrToInt(items[i + 3]));
    const TDisplayFormat format = TDisplayFormat(StrToInt(items[i + 4]));
    Integer idx = GetItemIndexByCaption(caption);
    // A caption that is not in the model may still name a catalogue field, such as one the user
    // added in an earlier session.
    const TFieldsList field = idx >= 0 ? Item(idx)->FieldsList : FBrac->GetFieldsListByCaption(caption);
    const bool free = IsFreeField(field);
    const bool hidden = !free && GetBGFuncs().IsBasicHideField(field);
    if (!free && !hidden) {
      TBasicFieldType* cat = FBrac->FieldsArray(field);
      if (!cat || !cat->UserVisible) continue;
    }
    // Remembers the largest position so far; columns shown against the string are put behind it.
    // After positions 1, 4 and 2 the next such column gets 5.
    if (!hidden) highest = std::max(highest, position);
    if (free || hidden) {
      if (hidden) idx = GetItemIndexByField(field);
      TGridFieldType* e = Item(idx);
      if (!e) continue;
      e->ACol = e->UserVisible ? position : -1;
      if (FIsFenBuGroup && free) e->ACol = ++highest;
      if (e->ACol == -1 && IsMustShowColumn(e->DatabaseName)) e->ACol = ++highest;
      e->DisplayColWidth = width;
      // A column already in the grid takes the new width at once; for others the entry keeps it.
      if (e->StdColumn) e->StdColumn->SetWidth(width);
      e->DisplayFormat = format;
      e->Alignment = alignment;
      MoveEntry(idx, slot++);
      continue;
    }
    // Noted before any of the tests below can leave the group, so the sweep at the end does not
    // mistake a field the string names for a missing one.
    mentioned.push_back(field);
    if (IsNotShowField(field)) continue;
    const bool mustShow = IsMustShowField(field);
    if (position < 0 && !mustShow) {
      // The user has hidden this field: its entry goes together with the grid column, and
      // GetAddFieldsList can offer it again from the catalogue. An index of -1 does no harm here.
      RemoveEntry(GetItemIndexByCaption(caption), true);
      continue;
    }
    // The right may have been withdrawn since the layout was stored, so the column goes, without a
    // message.
    if (!GetLimit(field, caption, false)) {
      RemoveEntry(GetItemIndexByField(field), true);
      continue;
    }
    idx = GetItemIndexByField(field);
    if (idx < 0) {
      const TBasicType kind = GetBGFuncs().GetBasicTypeByField(field);
      const Integer ti = GetItemIndexByField(GetBGFuncs().GetTypeidField(kind));
      // If the kind is marked as not to be shown, its type id blocks adding fields from the
      // string.
      if (ti >= 0 && Item(ti)->BasicNotShow) continue;
      TBasicFieldType* cat = FBrac->FieldsArray(field);
      auto e = std::make_unique<TGridFieldType>();
      iniVchFieldList(*e);
      e->FieldsList = field;
      e->Caption = cat->Caption;
      e->DatabaseName = cat->DatabaseName;
      e->SelectData = cat->SelectData;
      e->BasicTypeOther = cat->BasicTypeOther;
      // The display caption is not part of the layout, so it is made anew from the catalogue and
      // the developer's wording.
      e->DisplayCaption = GetBFieldDispTitle(field);
      e->UserVisible = true;
      FVchFieldList.push_back(std::move(e));
      idx = ItemCount() - 1;
    }
    TGridFieldType* e = Item(idx);
    if (e->UserVisible) {
      e->DisplayColWidth = width;
      e->DisplayFormat = format;
      e->Alignment = alignment;
      e->CanInput = false;
      // A must-show field that the string marks as hidden is given position 1.
      e->ACol = mustShow && position == -1 ? 1 : position;
      MoveEntry(idx, slot++);
    } else if (e->StdColumn) {
      // The pointer is saved first, because DeleteOneField frees the entry e and still needs the
      // column alive to find it.
      TvqCustomStdColumn* column = e->StdColumn;
      DeleteOneField(column, false);
      if (g) g->Columns()->Delete(column);
    }
  }
  // Full-name and user-code columns the string does not name go, down to
  // the last entry of the list.
  for (Integer i = ItemCount() - 1; i >= 0; --i) {
    const TFieldsList f = Item(i)->FieldsList;
    if (IsFreeField(f) || !(GetBGFuncs().IsFullnameField(f) || GetBGFuncs().IsUserCodeField(f))) continue;
    if (IsMustShowField(f) || std::find(mentioned.begin(), mentioned.end(), f) != mentioned.end()) continue;
    RemoveEntry(i, true);
  }
}

// Reads the string of CreateCaptionConfigStr. Known columns get their display caption and
// expression, and an unknown one is created if it is master data or carries an expression. A text
// whose item count is not a multiple of six is ignored as a whole, a group with bad numbers alone.
void TColumnConfig::ReadCaptionConfig(const String& AText) {
  if (AText.empty() || !FBrac) return;
  const std::vector<String> items = SplitChain(AText);
  if (items.size() % kCaptionGroup != 0) return;
  TRkBandGrid* g = Grid();
  for (size_t i = 0; i < items.size(); i += kCaptionGroup) {
    const String& caption = items[i];
    const String& display = items[i + 1];
    const String& dbName = items[i + 3];
    Integer kind, offset;
    if (!TryStrToInt(items[i + 4], kind) || !TryStrToInt(items[i + 5], offset)) continue;
    if (kind < 0 || kind >= BasicTypeCount) continue;
    TFieldsList field = GetBGFuncs().GetOffSetOrFieldsList(kind, offset);
    // A number past the end of the field list is treated as no field, which keeps it from reaching
    // the catalogue look-up.
    if (Integer(field) >= FieldsListCount) field = TFieldsList::flNull;
    // An assist column's configuration is written unchanged, so its "@"
    // (procedure parameters) is no escaped comma.
    const String expr = field == TFieldsList::flAssist ? items[i + 2] : StringReplaceAll(items[i + 2], "@", ",");
    if (SameText(caption, "rowtag")) continue;
    const bool free = IsFreeField(field);
    if (free && FIsFenBuGroup) continue;
    TBasicFieldType* cat = FBrac->FieldsArray(field);
    if (!free && (!cat || !cat->UserVisible)) continue;
    // The caption is tried first. Master data is then sought by field too, since the entry may
    // carry another caption than the stored one.
    Integer idx = GetItemIndexByCaption(caption);
    if (idx < 0 && !free) {
      const Integer ti = GetItemIndexByField(GetBGFuncs().GetTypeidField(GetBGFuncs().GetBasicTypeByField(field)));
      if (ti >= 0 && Item(ti)->BasicNotShow) continue;
      idx = GetItemIndexByField(field);
    }
    if (TGridFieldType* e = Item(idx)) {
      // Where the grid insists on the developer's captions, a stored one only fills an empty
      // place.
      if (!(g && g->AlwaysUseDevDispCaption() && !e->DisplayCaption.empty())) e->DisplayCaption = display;
      if (e->CanSetPassiveExpr) e->PassiveCalcExpr = expr;
      else e->Express = expr;
      if (e->DatabaseName.empty()) e->DatabaseName = dbName;
      // The field is overwritten only if the group has an expression or the entry had no field
      // yet, so an ordinary declared column keeps its own.
      if (!expr.empty() || e->FieldsList == TFieldsList::flNull) e->FieldsList = field;
      continue;
    }
    // A free column that is no longer declared and has no expression has no source for its values,
    // so it is dropped.
    if (free && expr.empty()) continue;
    auto e = std::make_unique<TGridFieldType>();
    iniVchFieldList(*e);
    e->FieldsList = field;
    e->Caption = caption;
    if (!free && GetBGFuncs().IsBasicHideField(field)) {
      e->UserVisible = false;
      e->DisplayColWidth = 0;
      e->DatabaseName = cat->DatabaseName;
    } else {
      e->UserVisible = true;
      e->DisplayColWidth = 100;
      e->ACol = 1;
      e->DatabaseName = dbName;
      e->Express = expr;
      // The mark keeps the column out of CreateDesignConfigStr, so a customer's column does not
      // make the next load see a changed design.
      e->CreateByCoustom = !expr.empty();
    }
    e->DisplayCaption = display;
    FVchFieldList.push_back(std::move(e));
    // An assist column also needs its handler: it is set up first and then told the caption and
    // the unchanged configuration.
    if (field == TFieldsList::flAssist && g && !expr.empty()) {
      g->initAsist();
      if (TGridAssistHandler* h = g->AssistHandler()) h->AddOneColumn(caption, expr);
    }
  }
}

// Fits a stored layout to the columns of today: groups of vanished columns are dropped, new
// columns are inserted at their developer's place, and the user's order and widths are kept for
// the rest. The result is applied, stored and announced.
String TColumnConfig::AdapterLocalGridConfig(const String& AStored) {
  if (AStored.empty()) {
    SaveBenModuleConfig('N');
    return CreateBenModuleConfigStr();
  }
  const std::vector<String> current = SplitChain(CreateBenModuleConfigStr());
  const std::vector<String> stored = SplitChain(AStored);
  auto captionsOf = [](const std::vector<String>& items) {
    std::vector<String> out;
    for (size_t i = 0; i + kGroup <= items.size(); i += kGroup) out.push_back(items[i]);
    return out;
  };
  const std::vector<String> currentCaptions = captionsOf(current);
  const std::vector<String> storedCaptions = captionsOf(stored);
  auto has = [](const std::vector<String>& list, const String& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  // Whole groups only, so the result is always a layout string.
  std::vector<std::vector<String>> merged;
  for (size_t i = 0; i + kGroup <= stored.size(); i += kGroup)
    if (has(currentCaptions, stored[i])) merged.emplace_back(stored.begin() + long(i), stored.begin() + long(i + kGroup));
  for (size_t g = 0; g < currentCaptions.size(); ++g) {
    if (has(storedCaptions, currentCaptions[g])) continue;
    // Group g starts at item g * kGroup, so group 2 covers items 10 to 14.
    std::vector<String> group(current.begin() + long(g * kGroup), current.begin() + long(g * kGroup + kGroup));
    auto at = merged.end();
    // A new column goes in front of the first later column that the merged list already has. With
    // A, B, C today and C, A, X stored, X is dropped and B is placed before C, giving B, C, A. If
    // none follows, it goes to the end.
    for (size_t later = g + 1; later < currentCaptions.size() && at == merged.end(); ++later)
      at = std::find_if(merged.begin(), merged.end(),
                        [&](const std::vector<String>& m) { return m[0] == currentCaptions[later]; });
    merged.insert(at, group);
  }
  std::vector<String> items;
  for (const auto& m : merged) items.insert(items.end(), m.begin(), m.end());
  const String result = JoinChain(items);
  ReadTextConfig(result);
  SaveBenModuleConfig('N');
  if (TRkBandGrid* g = Grid()) g->GridPropMessage(15, Variant(), nullptr);
  return result;
}

// ---- rights and captions ----------------------------------------------------------------------

bool TColumnConfig::GetLimit(TFieldsList AField, const String& AColumnName, bool AShowMessage) {
  // Starts as allowed, so without rights data nothing is refused here. The employee equal to the
  // root id skips the stored limits as well.
  bool allowed = true;
  if (FLimitData && FLimitData->EtypeId() != GetBGFuncs().GetBRootID(TBasicType::btEtype)) {
    if (!IsFreeField(AField)) {
      allowed = FLimitData->GetBasicLimit(AField);
    } else {
      // A free column must pass both tests: its name is not on the list of limited captions, and
      // the module's grid limit allows it.
      allowed = !(FLimitCapList && FLimitCapList->IndexOf(AColumnName) >= 0) &&
                FLimitData->GetGridLimit(FMoudleno, AColumnName);
    }
  }
  // The event is asked only while the answer is still yes, so it can take a right away but not
  // grant one. It applies to the root employee too.
  if (allowed && !IsFreeField(AField) && FOnGetBasicFieldLimit.Assigned()) allowed = FOnGetBasicFieldLimit(AField);
  if (!allowed && AShowMessage) AssertCust(false, "您没有查看该字段的权限");
  return allowed;
}

// The catalogue's caption with the name of the kind replaced by the developer's word. If the kind
// is called Goods and the developer set Part, "Goods name" becomes "Part name". Empty when the
// field has no kind or no catalogue entry.
String TColumnConfig::GetBFieldDispTitle(TFieldsList AField) const {
  const TBasicType kind = GetBGFuncs().GetBasicTypeByField(AField);
  if (kind == TBasicType::btNo) return String();
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(AField) : nullptr;
  if (!cat) return String();
  const String dev = DevSetFullName(kind);
  if (dev.empty()) return cat->DisplayCaption;
  return ReplaceIgnoringCase(cat->DisplayCaption, GetBGFuncs().GetBasicTypeCaption(kind), dev);
}

// A name is taken if another column under the same band already shows it, or if a catalogue field
// of a declared kind is called so, whether or not that field is in the grid. Equal names under
// different bands are allowed, because the band tells them apart.
bool TColumnConfig::isDisplayNameDup(const TGridFieldType& AField, const String& AName) const {
  const TgaColumn* parent = AField.StdColumn ? AField.StdColumn->ParentColumn() : nullptr;
  for (const auto& e : FVchFieldList) {
    // The column being renamed is recognised by its caption and does not count as its own
    // duplicate.
    if (e->Caption == AField.Caption) continue;
    if (!IsFreeField(e->FieldsList) && GetBGFuncs().IsBasicHideField(e->FieldsList)) continue;
    const TgaColumn* p = e->StdColumn ? e->StdColumn->ParentColumn() : nullptr;
    if (p == parent && e->DisplayCaption == AName) return true;
  }
  if (FBrac)
    for (const auto& e : FVchFieldList) {
      if (!GetBGFuncs().IsTypeIdField(e->FieldsList)) continue;
      const TBasicType kind = GetBGFuncs().GetBasicTypeByField(e->FieldsList);
      for (Integer f = Integer(FBrac->BeginField(kind)); f <= Integer(FBrac->EndField(kind)); ++f) {
        // The field's own catalogue caption is no obstacle, so a renamed column can be given its
        // original name again.
        if (TFieldsList(f) == AField.FieldsList) continue;
        TBasicFieldType* cat = FBrac->FieldsArray(TFieldsList(f));
        if (cat && SameText(cat->Caption, AName)) return true;
      }
    }
  return false;
}
