// The user's shaping of the business grid's columns from its menu:
// alignment and number format, hiding a column and adding one back,
// renaming, and the restore of the form's initial layout; the small lists
// and queries about must-show, never-show and rights-hidden columns.
//
// Each change updates the column model and stores the module's layout with
// the host, and is announced through the property broadcaster: 4 layout
// restored, 5 alignment, 6 column hidden, 7 caption, 10 column added.
//
// The host is written once per command: adding a column stores the layout
// after the column is placed (not before, with the column still unplaced),
// and the restore runs its steps with the host's storage detached and
// writes what they leave at the end.
#include <algorithm>

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

using O = TgaColumnOption;

// Keeps the layout service away from the model while the grid runs several
// steps of one command, and gives it back however the steps end.
class TStorageHold {
 public:
  // The service pointer is read in the initializer list before the body clears it. While it is
  // null, the model's SaveLocalConfigStr returns at once and RWConfigStr ends after its tip, so
  // steps that store on their own leave the host untouched.
  explicit TStorageHold(TColumnConfig* AModel) : FModel(AModel), FService(AModel->GridFieldConfigClass()) {
    AModel->SetGridFieldConfigClass(nullptr);
  }
  // Puts back what was found, which may itself be null. Inside GridDelConfig a second hold taken
  // by DoShowOneColumn saves null and restores null, so the service does not come back before the
  // outer hold ends.
  ~TStorageHold() { FModel->SetGridFieldConfigClass(FService); }
  TStorageHold(const TStorageHold&) = delete;
  TStorageHold& operator=(const TStorageHold&) = delete;

 private:
  // Not owned: the model has to outlive the hold, because the destructor writes to it.
  TColumnConfig* FModel;
  TGGridFieldConfigClass* FService;
};

// Every special character of the catalogue found in the text.
String SpecialCharsIn(const String& AText) {
  // Gives each special character once, in the order of the list below rather than that of the
  // text: if the catalogue confirms all three, "a(b)%" gives "%()". The comma matters most to
  // storage, since SplitChain would read a caption holding one as two items and shift the groups
  // behind it.
  String found;
  for (const char* c : {"%", "(", ")", "'", ";", ","}) {
    String unused;
    if (AText.find(c) != String::npos && GetBGFuncs().haveSpecialChar(c, unused)) found += c;
  }
  return found;
}

// A command that stores the layout itself keeps the grid's own report of
// changed widths quiet meanwhile: showing, hiding and retitling columns
// would otherwise write the same layout a second time.
class TQuietWidths {
 public:
  // FWas takes the old value before the body clears the flag. Nested holds work for that reason:
  // the inner one saves false and restores false, and the outer one brings back the original
  // value.
  explicit TQuietWidths(bool& AFlag) : FFlag(AFlag), FWas(AFlag) { AFlag = false; }
  ~TQuietWidths() { FFlag = FWas; }
  TQuietWidths(const TQuietWidths&) = delete;
  TQuietWidths& operator=(const TQuietWidths&) = delete;

 private:
  // A reference to the grid's own flag, so the object must not outlive the grid it quiets.
  bool& FFlag;
  bool FWas;
};

}  // namespace

// ---- alignment and number format --------------------------------------------------------------

void TRkBandGrid::SetAlignment(TvqCustomStdColumn* AColumn, TAlignment AValue) {
  // A column without an entry in the model is left alone, because its alignment could not be
  // stored.
  if (!AColumn || FColumnConfig->GetIndexByColumn(AColumn) < 0) return;
  AColumn->SetAlignment(AValue);
  AColumn->Title()->SetAlignment(TAlignment::taCenter);
  TGridFieldType e = FColumnConfig->GridFieldTypeByColumn(AColumn);
  // The alignment is read back from the column instead of being taken from AValue, so the model
  // records what the column actually holds.
  e.Alignment = AColumn->Alignment();
  FColumnConfig->SetGridFieldTypeByColumn(AColumn, e);
  // The layout string is built from the entries, so the changed entry has to be written back
  // before this call.
  FColumnConfig->SaveBenModuleConfig('L');
  GridPropMessage(5, Variant(), AColumn);
}

void TRkBandGrid::SetDisplayFormat(TvqCustomStdColumn* AColumn, TDisplayFormat AValue) {
  if (!AColumn || FColumnConfig->GetIndexByColumn(AColumn) < 0) return;
  TGridFieldType e = FColumnConfig->GridFieldTypeByColumn(AColumn);
  // A field that is not a number leaves here before the model, the store or the display has been
  // touched.
  if (!GetBGFuncs().IsNumberField(e.FieldsList)) return;
  e.DisplayFormat = AValue;
  FColumnConfig->SetGridFieldTypeByColumn(AColumn, e);
  FColumnConfig->SaveBenModuleConfig('L');
  AColumn->RefreshDisplayText();
  Invalidate();
}

// ---- hiding and adding ------------------------------------------------------------------------

void TRkBandGrid::DoHideOneColumn(TvqCustomStdColumn*& AColumn) {
  // The pointer comes by reference because a master-data column is deleted and the caller's
  // variable is then set to null. A free column, or one without an entry, is only made invisible
  // and keeps its pointer.
  if (!AColumn || !AColumn->GetVisible()) return;
  const Integer visible = Columns()->GetVisibleColumnsCount();
  const Integer fixed = GetFixedCols();
  // At least one unlocked column has to remain. With 2 fixed and 3 visible columns, 2 + 1 < 3
  // fails and the command stops; with 4 visible it goes on.
  if (fixed >= 1 && !AssertCust(fixed + 1 < visible, "只有一列非锁定列了，不能再隐藏列!")) return;
  if (!AssertCust(visible > 1, "只有一列了，不能再隐藏列!")) return;
  TQuietWidths quiet(FColWidthChangeBegin);
  // Announced while the column still exists; further down it may already be deleted and AColumn
  // null.
  GridPropMessage(6, Variant(), AColumn);
  // A copy, because DeleteOneField frees the entry of a master-data column and the field is still
  // needed for the decision below.
  const TGridFieldType e = FColumnConfig->GridFieldTypeByColumn(AColumn);
  // The index is tested as well, since GridFieldTypeByColumn answers a column without an entry
  // with a reset record. Such a column must not be deleted on the strength of default values.
  const bool basic = FColumnConfig->GetIndexByColumn(AColumn) >= 0 && !GetBGFuncs().IsNotBasicField(e.FieldsList);
  {
    TStorageHold hold(FColumnConfig);
    // The model goes first: DeleteOneField finds its entry through the column pointer, which has
    // to be valid until then.
    FColumnConfig->DeleteOneField(AColumn, false);
  }
  if (basic) {
    Columns()->Delete(AColumn);
    AColumn = nullptr;
    doAfterPassiveExprSet();
  } else {
    AColumn->SetVisible(false);
  }
  // One store for the whole command, made when model and grid both show the column gone.
  FColumnConfig->SaveBenModuleConfig('L');
  CreateAddMenu();
}

// A null column, or a column to be placed after itself, moves nothing. A null AAfter is passed on
// to MoveAfter, and GetColumnCanAddAfter can return one.
void TRkBandGrid::PlaceAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* AAfter) {
  if (AColumn && AColumn != AAfter) Columns()->MoveAfter(AColumn, AAfter);
}

// AIndex counts in FAddFieldsArray as it stands now. Each successful add rebuilds that array, so
// an index kept from before an earlier add may name another field. AColumn is the column to add
// beside; null lets the first visible column serve as anchor.
void TRkBandGrid::DoShowOneColumn(TvqCustomStdColumn* AColumn, Integer AIndex) {
  if (AIndex < 0 || AIndex >= Integer(FAddFieldsArray.size())) return;
  // A copy, since the entry is still used after the model has changed and AddOneField wants a
  // record it may write to.
  TGridFieldType e = FAddFieldsArray[size_t(AIndex)].AGridFieldType;
  const TFieldsList field = e.FieldsList;
  const bool basic = !GetBGFuncs().IsNotBasicField(field);
  // Asked with the message switched on, so the user is told about the missing right. Free columns
  // are not checked here.
  if (basic && !FColumnConfig->GetLimit(field, e.Caption, true)) return;
  TQuietWidths quiet(FColWidthChangeBegin);
  TvqCustomStdColumn* anchor = AColumn;
  if (!anchor)
    for (Integer i = 0; i < Columns()->Count() && !anchor; ++i)
      if (Columns()->GetColumn(i)->GetVisible()) anchor = Columns()->GetColumn(i);
  {
    // AddOneField ends with its own SaveBenModuleConfig('L'); under the hold that call writes
    // nothing, and the store near the end of this method does the work.
    TStorageHold hold(FColumnConfig);
    FColumnConfig->AddOneField(anchor, e);
  }
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(field) : nullptr;
  TvqCustomStdColumn* column = nullptr;
  if (basic) {
    const TValueType vt = cat ? cat->DataTypes->ValueType() : TValueType::vtString;
    // Without a catalogue entry, or with a catalogue width of 0, the column starts 100 wide.
    const Integer width = cat && cat->DisplayColWidth > 0 ? cat->DisplayColWidth : 100;
    column = Columns()->Add(e.DisplayCaption, cat ? cat->DatabaseName : e.DatabaseName, GetDbFieldType(vt), width, true);
    switch (vt) {
      case TValueType::vtString: column->SetFilterFieldType(TgaFilterFieldType::fdText); break;
      case TValueType::vtDate:
      case TValueType::vtTime: column->SetFilterFieldType(TgaFilterFieldType::fdDatetime); break;
      default: column->SetFilterFieldType(TgaFilterFieldType::fdNumeric); break;
    }
    // Links the new entry to its grid column. Later look-ups by column, such as ColumnMoved and
    // the alignment step below, find the entry through this pointer, so it has to be set before
    // them.
    if (TGridFieldType* own = FColumnConfig->Item(FColumnConfig->GetItemIndexByField(field))) own->StdColumn = column;
    column->SetReadOnly(!(IsVchGrid() && GetBGFuncs().IsSelectBasicField(field)));
    // The options are taken as a copy, extended and set back as a whole, which keeps those the
    // column already had.
    TgaColumnOptions o = column->ColumnOptions();
    o.Include(O::gcoCustomText);
    o.Include(O::gcoCustomSort);
    column->SetColumnOptions(o);
    if (AColumn) {
      PlaceAfter(column, GetColumnCanAddAfter(AColumn, column));
      // Beside a band the entry is moved in the model too. ColumnMoved changes nothing when
      // AColumn has no entry, and its own store is silenced by the hold.
      if (AColumn->ParentColumn() || AColumn->GetChildColumnsCount() > 0) {
        TStorageHold hold(FColumnConfig);
        FColumnConfig->ColumnMoved(column, AColumn);
      }
    } else if (anchor && anchor != column) {
      column->SetIndex(anchor->Index());
    }
  } else {
    // A free column was only made invisible when it was hidden, so it is looked up by its caption
    // and shown again instead of being created.
    column = FColumnConfig->StdColumn(e);
    if (!column) return;
    column->SetVisible(true);
    if (AColumn) PlaceAfter(column, GetColumnCanAddAfter(AColumn, column));
  }
  // Comes after the choice by value type and overrides it: a field tied to another basic type is
  // filtered as text even if its own value is a number or date.
  if (cat && cat->BasicTypeOther != TBasicType::btNo) column->SetFilterFieldType(TgaFilterFieldType::fdText);
  if (const TGridFieldType* own = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(column)))
    column->SetAlignment(own->Alignment);
  column->SetExprValueType(TFieldType::ftFloat);
  Invalidate();
  CreateAddMenu();
  FColumnConfig->SaveBenModuleConfig('L');
  // The message carries the column that was given as the place to add beside, not the new one, and
  // it can be null.
  GridPropMessage(10, Variant(), AColumn);
}

// Picks the neighbour after which a new column may stand without splitting a band. A new column
// with a band goes to a visible sibling there; one without a band goes beside the band of AColumn.
// Where neither has a band, AColumn itself is the answer.
TvqCustomStdColumn* TRkBandGrid::GetColumnCanAddAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* ANewColumn) {
  if (!ANewColumn) return AColumn;
  TgaColumn* newBand = ANewColumn->ParentColumn();
  TgaColumn* band = AColumn ? AColumn->ParentColumn() : nullptr;
  if (newBand) {
    for (Integer i = 0; i < newBand->GetChildColumnsCount(); ++i) {
      TgaColumn* c = newBand->GetChildColumns(i);
      if (c != ANewColumn && c->GetVisible()) return static_cast<TvqCustomStdColumn*>(c);
    }
    // No other child of the band is visible, so there is no group to join and the requested place
    // is used.
    return AColumn;
  }
  if (band) {
    // The new column has no band: it goes beside the band, not into it.
    for (Integer i = 0; i + 1 < Columns()->Count(); ++i) {
      // Looks for a visible simple column directly in front of a banded one. With simple A and B
      // followed by banded C, i = 0 finds B behind A and goes on, and i = 1 finds C behind B and
      // returns B. The loop stops one short of the end because it reads i + 1.
      TvqCustomStdColumn* c = Columns()->GetColumn(i);
      if (c == ANewColumn || !c->GetVisible() || c->ParentColumn() || c->GetChildColumnsCount() > 0) continue;
      if (Columns()->GetColumn(i + 1)->ParentColumn()) return c;
    }
    // No simple column stands directly before a band, so the last visible simple one is taken.
    for (Integer i = Columns()->Count() - 1; i >= 0; --i) {
      TvqCustomStdColumn* c = Columns()->GetColumn(i);
      if (c != ANewColumn && c->GetVisible() && c->GetChildColumnsCount() == 0 && !c->ParentColumn()) return c;
    }
    return nullptr;
  }
  return AColumn;
}

// ---- renaming ---------------------------------------------------------------------------------

void TRkBandGrid::DoModifyCaption(TvqCustomStdColumn* AColumn) {
  // A null column and a column without an entry both end as -1 and leave before the user is asked.
  const Integer index = AColumn ? FColumnConfig->GetIndexByColumn(AColumn) : -1;
  if (index < 0) return;
  const TGridFieldType current = FColumnConfig->GridFieldType(index);
  const String old = AColumn->Title()->Caption();
  String name = old;
  // The loop ends by cancelling or by a name that passes both checks. The rejected text stays in
  // name, so the user corrects it instead of typing it again.
  for (;;) {
    if (!GetInputStr(" 请输入修改后的名称 :   ", "列名称", name, 50, false, false)) return;
    const String special = SpecialCharsIn(name);
    if (!special.empty()) {
      SelfMessage("列名称不能包含特殊字符【" + special + "】，请重新输入", "错误", TMsgStype::sError);
      continue;
    }
    if (FColumnConfig->isDisplayNameDup(current, name)) {
      SelfMessage("列名称重复，请重新输入", "错误", TMsgStype::sError);
      continue;
    }
    break;
  }
  // SameText ignores case, so changing "Qty" to "qty" counts as no change and nothing is stored.
  if (SameText(name, old)) return;
  TQuietWidths quiet(FColWidthChangeBegin);
  AColumn->Title()->SetCaption(name);
  TGridFieldType e = current;
  e.DisplayCaption = name;
  FColumnConfig->SetGridFieldTypeByColumn(AColumn, e);
  // The caption of a master-data field belongs to the catalogue and is saved there. Fields refused
  // by CanSaveToFieldConfig are carried by the grid's caption string instead.
  if (!GetBGFuncs().IsNotBasicField(e.FieldsList) && CanSaveToFieldConfig(e.FieldsList) && FBrac) {
    FBrac->SaveOneFieldDisplayCaption(e.FieldsList, name);
    if (OnCaptionChanged) OnCaptionChanged(this, e.FieldsList, name);
  }
  // The layout string holds Caption, not DisplayCaption, so a rename needs only the caption string
  // written.
  FColumnConfig->SaveCaptionConfig();
  GridPropMessage(7, Variant(), AColumn);
}

// Refuses full-name and user-code fields whose kind has a caption set by the developer.
// CreateCaptionConfigStr writes those same fields into the grid's own string, so a caption is kept
// in one of the two places.
bool TRkBandGrid::CanSaveToFieldConfig(TFieldsList AField) const {
  if (GetBGFuncs().IsNotBasicField(AField) || AField == TFieldsList::flNull) return false;
  const TBasicType kind = GetBGFuncs().GetBasicTypeByField(AField);
  if (GetBGFuncs().IsFullnameField(AField) && !FColumnConfig->DevSetFullName(kind).empty()) return false;
  if (GetBGFuncs().IsUserCodeField(AField) && !FColumnConfig->DevSetUserCode(kind).empty()) return false;
  return true;
}

// Compares without case over the whole model, hidden entries and other bands included, whereas
// isDisplayNameDup looks within one band.
bool TRkBandGrid::isDisplayNameExist(const String& AName) const {
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i)
    if (SameText(FColumnConfig->Item(i)->DisplayCaption, AName)) return true;
  return false;
}

bool TRkBandGrid::isDBNameCaptionExist(const String& AName) const {
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TGridFieldType* e = FColumnConfig->Item(i);
    if (SameText(e->DatabaseName, AName) || SameText(e->Caption, AName)) return true;
  }
  return false;
}

// ---- restore ----------------------------------------------------------------------------------

bool TRkBandGrid::CanDelConfigShow() const { return FMenuOptions.Contains(TMenuOption::moDelConfig); }

void TRkBandGrid::GridDelConfig() {
  TQuietWidths quiet(FColWidthChangeBegin);
  // The column lock is taken off first: with fixed columns left, DoHideOneColumn could refuse to
  // hide what the restore has to remove.
  SetFixedColumnBoundary(nullptr);
  UpdateData();
  HideEditor();
  {
    TStorageHold hold(FColumnConfig);
    // Counted up for the length of the steps and lowered by the destructor of TLeave, so an
    // exception in a step cannot leave the grid marked as restoring.
    ++FRestoring;
    struct TLeave {
      Integer& Count;
      ~TLeave() { --Count; }
    } leave{FRestoring};
    // DoShowDefaultBasicColumn walks FAddFieldsArray by index, so the array has to match the model
    // before it starts.
    CreateAddMenu();
    DoDelConfig(true);
    CreateAddMenu();
    DoShowDefaultBasicColumn();
    DoMenuSet(GetSelectedColumn());
    DoDelConfig(true);
    CreateAddMenu();
  }
  // What the steps leave: the module's own layout empty (the developer's
  // applies) and the captions as the model now holds them.
  FColumnConfig->SaveLocalConfigStr(FMoudleno, String());
  // Runs after the block above has closed; inside it the storage would still be detached and the
  // write would be lost.
  FColumnConfig->SaveCaptionConfig();
  Invalidate();
  GridPropMessage(4, Variant(String()), nullptr);
}

void TRkBandGrid::DoShowDefaultBasicColumn() {
  size_t i = 0;
  while (i < FAddFieldsArray.size()) {
    // A copy, because DoShowOneColumn rebuilds the array and a reference into it would dangle.
    const TAddFieldsArray at = FAddFieldsArray[i];
    const TFieldsList field = at.AGridFieldType.FieldsList;
    TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(field) : nullptr;
    // The right is asked silently here, so a restore does not show one message for each field the
    // user may not see.
    if (!GetBGFuncs().IsNotBasicField(field) && cat && cat->GridVisible &&
        FColumnConfig->GetLimit(field, at.AGridFieldType.Caption, false)) {
      DoShowOneColumn(nullptr, Integer(i));
      // The add rebuilt the array: stay while another entry took the place.
      const bool same = i < FAddFieldsArray.size() && FAddFieldsArray[i].ATag == at.ATag &&
                        FAddFieldsArray[i].AGridFieldType.FieldsList == field &&
                        FAddFieldsArray[i].AGridFieldType.Caption == at.AGridFieldType.Caption;
      // If the add succeeded, the next entry has slid into place i and must be looked at too: from
      // a, b, c the add of a leaves b at 0. If the add did nothing, the same entry is still there
      // and i moves on, which keeps the loop from repeating forever.
      if (!same) continue;
    }
    ++i;
  }
  ReSetToInitVchFieldList();
}

// Brings the model back to the columns and order noted by SaveInitVchFieldList: it hides what was
// added, numbers the visible columns, then sorts the entries. Columns of the initial set that are
// missing have to be shown before this call.
void TRkBandGrid::ReSetToInitVchFieldList() {
  TStringList* initCaptions = FColumnConfig->InitCaptionList();
  TStringList* initDB = FColumnConfig->InitDBList();
  auto inInit = [&](const TGridFieldType& e) {
    // Master-data entries are recognised by the field number that SaveInitVchFieldList keeps in
    // the object slot; free ones have no field of their own and are recognised by caption.
    if (!GetBGFuncs().IsNotBasicField(e.FieldsList)) {
      for (Integer k = 0; k < initCaptions->Count(); ++k)
        if (TFieldsList(uintptr_t(initCaptions->GetObject(k))) == e.FieldsList) return true;
      return false;
    }
    return initCaptions->IndexOf(e.Caption) >= 0;
  };
  // Columns the user added go through the hide command; the list changes
  // under the walk, so each pass starts again.
  for (bool hid = true; hid;) {
    hid = false;
    for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
      const TGridFieldType* e = FColumnConfig->Item(i);
      TvqCustomStdColumn* column = e->StdColumn;
      if (!column || inInit(*e) || !column->GetVisible()) continue;
      const Integer before = FColumnConfig->ItemCount();
      const bool wasVisible = column->GetVisible();
      // Works on the local copy of the pointer, which becomes null if the column is deleted. The
      // entry e may be freed by this call and is not touched afterwards.
      DoHideOneColumn(column);
      // Only real progress starts another pass. A refused hide, for instance of the last visible
      // column, changes neither the count nor the visibility, so the walk goes on to the next
      // entry and the outer loop can end.
      if (FColumnConfig->ItemCount() != before || (column && wasVisible && !column->GetVisible())) {
        hid = true;
        break;
      }
    }
  }
  // The initial order: by caption, else by the initial field name; entries
  // without a column are left where they are at the end.
  std::vector<TGridFieldType*> ordered;
  auto taken = [&](const TGridFieldType* e) { return std::find(ordered.begin(), ordered.end(), e) != ordered.end(); };
  for (Integer k = 0; k < initCaptions->Count(); ++k) {
    // Both lists were filled in one walk, so index k names the same column in each. The database
    // name serves when the caption is no longer found.
    Integer i = FColumnConfig->GetItemIndexByCaption(initCaptions->Strings(k));
    if (i < 0 && k < initDB->Count()) i = FColumnConfig->GetItemIndexByDBName(initDB->Strings(k));
    TGridFieldType* e = FColumnConfig->Item(i);
    if (e && e->StdColumn && !taken(e)) ordered.push_back(e);
  }
  Integer position = 0;
  // Visible columns are numbered 1, 2, 3 and so on in initial order; hidden ones keep the ACol
  // they had and use up no number.
  for (TGridFieldType* e : ordered)
    if (e->StdColumn && e->StdColumn->GetVisible()) e->ACol = ++position;
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    if (GetBGFuncs().IsNotBasicField(e->FieldsList) && !taken(e)) ordered.push_back(e);
  }
  // Entries are told apart by column, else by caption: the rotation below
  // copies records between the model's slots.
  std::vector<std::pair<TvqCustomStdColumn*, String>> keys;
  for (const TGridFieldType* e : ordered) keys.emplace_back(e->StdColumn, e->Caption);
  for (Integer slot = 0; slot < Integer(keys.size()); ++slot) {
    const auto& [column, caption] = keys[size_t(slot)];
    const Integer at = column ? FColumnConfig->GetIndexByColumn(column) : FColumnConfig->GetItemIndexByCaption(caption);
    if (at < 0 || at == slot) continue;
    // Moves one record forward by shifting those between. With at = 3 and slot = 1, record 3 is
    // saved, 2 goes to 3, 1 goes to 2, and the saved one lands in 1. The copy has to be taken
    // before the shift overwrites its slot.
    const TGridFieldType moved = FColumnConfig->GridFieldType(at);
    for (Integer j = at; j > slot; --j) FColumnConfig->SetGridFieldType(j, FColumnConfig->GridFieldType(j - 1));
    FColumnConfig->SetGridFieldType(slot, moved);
  }
}

// ---- queries and lists ------------------------------------------------------------------------

void TRkBandGrid::RefreshGridFieldByColumn() {
  // Simple columns are numbered by their place in the grid, and every visible child of a band gets
  // the one number behind them. Three simple columns and a band of two children give 1, 2, 3 and
  // twice 4, wherever the band stands.
  Integer simple = 0;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TvqCustomStdColumn* c = Columns()->GetColumn(i);
    if (c->GetVisible() && !c->ParentColumn() && c->GetChildColumnsCount() == 0) ++simple;
  }
  Integer order = 0;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TvqCustomStdColumn* c = Columns()->GetColumn(i);
    if (!c->GetVisible() || c->GetChildColumnsCount() > 0) continue;
    const Integer n = c->ParentColumn() ? simple + 1 : ++order;
    if (TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(c))) e->ACol = n;
  }
}

TFieldsList TRkBandGrid::GetNotShowBasicList(Integer AIndex) const {
  if (AIndex < 0 || AIndex >= Integer(FNotShowBasicList.size())) return TFieldsList::flNull;
  return FNotShowBasicList[size_t(AIndex)];
}

// The pointers still belong to the model and are good until their entries are removed. The order
// is the display order at the time of the call.
std::vector<TGridFieldType*> TRkBandGrid::GetVchFieldList() const {
  std::vector<TGridFieldType*> list;
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) list.push_back(FColumnConfig->Item(i));
  return list;
}

void TRkBandGrid::RefreshLocalBasicData() {
  if (FLocal)
    for (Integer k = 0; k < BasicTypeCount; ++k) {
      const TBasicType kind = TBasicType(k);
      // These three values are no kinds with local data of their own to load, so the walk over the
      // enumeration passes them by.
      if (kind == TBasicType::btNo || kind == TBasicType::btVchType || kind == TBasicType::btAll) continue;
      FLocal->LoadData(kind);
    }
  if (FSelfBasicTypeAccess) FSelfBasicTypeAccess->RefreshData();
  // The cached cell values are dropped after the loads above, so the repaint fetches the fresh
  // data.
  MasterDataChanged();
  Invalidate();
}

void TRkBandGrid::MasterDataChanged() {
  if (TgaDbGridDataController* c = DataController()) c->InvalidateValues();
}

void TRkBandGrid::SetTitleColor(TColor v) {
  FTitleColor = v;
  ColorSetting()->SetTitleColor(v);
}

