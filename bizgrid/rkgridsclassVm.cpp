// The product grid TVmRkBandGrid: what the plug-in's forms use of a
// business grid directly - a tick column, typed cells by field name with
// the sum-row guard, the locate and filter keys, colour columns, the
// group-summary command and the full-name switch.
//
// A read never answers for a row that is not there: a row past the end is
// a range error, so a form's loop that runs one row too far stops loudly
// instead of totalling zeros, and a write there changes nothing (the
// standard grid would append rows).
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Windows.h"

// A tick is the cell's text itself: SetRowSelected writes item 0 or item 1, and RowSelected
// compares the text with item 1. Changing item 1 changes both sides together.
constinit const char* const arySTRSELECT[2] = {"", "√"};
// Null until a dialog is assigned. The menu command tests it when UpdateGridGroupItem runs, so a
// dialog assigned later appears after the next SetHaveGridGroup or InitGridData.
constinit TShowGridGroupProc ShowGridGroupProc = nullptr;

namespace {

constexpr const char* kMergedRowText = "当前行是在合并情况下，不能执行您的操作";
// Bit 29 of a key message's key data: Alt was down.
constexpr intptr_t kAltKeyData = 0x20000000;

// A colour cell's value as a colour number; false for null and for values
// that are no integer.
bool ColourOf(const Variant& AValue, Integer& AColour) {
  if (AValue.IsNull() || AValue.IsEmpty()) return false;
  return TryStrToInt(VariantToStr(AValue), AColour);
}

struct TKeyName {
  const char* Name;
  Word Key;
};

// Tries the named keys first, then a single letter or digit, then F1 to F24. The order matters for
// "F": one character long, it is the letter key and not a function key. Unknown names give 0.
Word KeyOfName(const String& AName) {
  static constexpr TKeyName names[] = {{"BKSP", VK_BACK}, {"TAB", VK_TAB},     {"ENTER", VK_RETURN},
                                       {"ESC", VK_ESCAPE}, {"SPACE", VK_SPACE}, {"PGUP", VK_PRIOR},
                                       {"PGDN", VK_NEXT},  {"END", VK_END},     {"HOME", VK_HOME},
                                       {"LEFT", VK_LEFT},  {"UP", VK_UP},       {"RIGHT", VK_RIGHT},
                                       {"DOWN", VK_DOWN},  {"INS", VK_INSERT},  {"DEL", VK_DELETE}};
  for (const TKeyName& n : names)
    if (SameText(AName, n.Name)) return n.Key;
  if (AName.size() == 1) {
    // The cast keeps a byte above 127 from reaching toupper as a negative number, which would be
    // undefined behaviour.
    const char c = char(toupper(static_cast<unsigned char>(AName[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return Word(c);
  }
  if (AName.size() >= 2 && (AName[0] == 'F' || AName[0] == 'f')) {
    Integer n = 0;
    // "F5" gives n = 5 and so VK_F1 + 4. "F0" and "F25" fail the range test and fall through to 0.
    if (TryStrToInt(AName.substr(1), n) && n >= 1 && n <= 24) return Word(VK_F1 + n - 1);
  }
  return 0;
}

}  // namespace

// Peels modifiers off the front one at a time and looks up what is left as the key. "Ctrl+F" sets
// scCtrl, leaves "F" and returns the two combined; an unknown word before a plus makes the whole
// text invalid.
TShortCut TextToShortCut(const String& AText) {
  TShortCut modifiers = 0;
  String rest = AText;
  for (;;) {
    const size_t plus = rest.find('+');
    // A plus in last place does not split, so "Ctrl+" stays whole, matches no key name and ends as
    // 0.
    if (plus == String::npos || plus + 1 >= rest.size()) break;
    const String part = rest.substr(0, plus);
    if (SameText(part, "Shift")) modifiers |= scShift;
    else if (SameText(part, "Ctrl")) modifiers |= scCtrl;
    else if (SameText(part, "Alt")) modifiers |= scAlt;
    else return 0;
    rest = rest.substr(plus + 1);
  }
  const Word key = KeyOfName(rest);
  // Without a key the modifiers are dropped too: 0 is the value IsShortCut takes as no shortcut
  // set.
  return key ? TShortCut(key | modifiers) : 0;
}

// ---- construction -----------------------------------------------------------------------------

TVmRkBandGrid::TVmRkBandGrid(TComponent* AOwner) : TRkBandGrid(AOwner) {}

void TVmRkBandGrid::AfterConstruction() {
  TRkBandGrid::AfterConstruction();
  for (size_t i = 0; i < GMOptions.size(); ++i) GMOptions[i] = Extended(i);
  SetCanLockSave(true);
  TMenuOptions options = MenuOptions();
  options.Include(TMenuOption::moLoadBasicData);
  SetMenuOptions(options);
  SetFindShortCut(TextToShortCut("Ctrl+F"));
  SetFilterShortCut(TextToShortCut("Ctrl+L"));
  // The base construction must have made the popup menu by this point; the action is kept so that
  // UpdateGridGroupItem can show or hide it.
  FGridGroupAction = NewPopupMenu()->AddMenuItem("分类汇总", TNotifyEvent(this, &TVmRkBandGrid::GridGroupClick));
  UpdateGridGroupItem();
}

void TVmRkBandGrid::SetFilterShortCut(TShortCut v) {
  // The field is what IsShortCut compares with, so it is stored even when there is no menu yet;
  // the menu item receives the same value.
  FFilterShortCut = v;
  if (TMenuItem* item = NewPopupMenu() ? NewPopupMenu()->MenuItem(FTag_Filter) : nullptr) item->SetShortCut(v);
}

void TVmRkBandGrid::SetFindShortCut(TShortCut v) {
  FFindShortCut = v;
  if (TMenuItem* item = NewPopupMenu() ? NewPopupMenu()->MenuItem(FTag_Locate) : nullptr) item->SetShortCut(v);
}

void TVmRkBandGrid::ForgetColumn(TgaColumn* AColumn) {
  TRkBandGrid::ForgetColumn(AColumn);
  // Cached column pointers must go when the column goes, otherwise painting and the tick methods
  // would use a column that has been forgotten. The colour flag is worked out again from what
  // remains.
  if (FSelectCol == AColumn) FSelectCol = nullptr;
  if (FFontColorCol == AColumn) FFontColorCol = nullptr;
  if (FBackColorCol == AColumn) FBackColorCol = nullptr;
  FHasColorCol = FFontColorCol || FBackColorCol;
}

// ---- the group summary ------------------------------------------------------------------------

void TVmRkBandGrid::SetHaveGridGroup(bool v) {
  FHaveGridGroup = v;
  UpdateGridGroupItem();
}

// Shown only when the form wants it and the dialog is there to open: the
// command never does nothing.
void TVmRkBandGrid::UpdateGridGroupItem() {
  if (FGridGroupAction) FGridGroupAction->SetVisible(FHaveGridGroup && ShowGridGroupProc != nullptr);
}

void TVmRkBandGrid::GridGroupClick(TObject* /*Sender*/) {
  if (ShowGridGroupProc) ShowGridGroupProc(this, OnRKShow);
}

TMenuItem* TVmRkBandGrid::AddPopMenuItem(const String& ACaption, TNotifyEvent AOnClick) {
  return NewPopupMenu()->AddMenuItem(ACaption, AOnClick);
}

// ---- start-up and painting --------------------------------------------------------------------

void TVmRkBandGrid::InitGridData() {
  auto setShown = [this](bool AShown) {
    if (!BasicRecordAll_C()) return;
    for (TFieldsList f : {TFieldsList::flPFullName, TFieldsList::flBFullName})
      if (TBasicFieldType* entry = BasicRecordAll_C()->FieldsArray(f)) entry->UserVisible = AShown;
  };
  // A grid that hides full names switches the catalogue entries off before the base start-up, so
  // that start-up runs with them off. A grid that shows them switches them on afterwards.
  if (FhideFullName) setShown(false);
  TRkBandGrid::InitGridData();
  if (!FhideFullName) setShown(true);
  // The columns are looked up once here, after the base start-up, so painting a cell needs no
  // search by name. "FontColor" wins over "Color" when both exist.
  FFontColorCol = FindColumnByFieldName("FontColor");
  if (!FFontColorCol) FFontColorCol = FindColumnByFieldName("Color");
  FBackColorCol = FindColumnByFieldName("BackColor");
  FHasColorCol = FFontColorCol || FBackColorCol;
  UpdateGridGroupItem();
}

void TVmRkBandGrid::DrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  TRkBandGrid::DrawColumnCell(AArgs);
  // The base has drawn first, so a colour set below replaces one the base left on the canvas. The
  // flag spares grids without colour columns the row test and the cell reads.
  if (!FHasColorCol) return;
  const Integer row = AArgs->DataRow();
  if (!IsDataRow(row)) return;
  Integer colour = -1;
  // The sign test follows a successful conversion, so a colour left over from the font cell is not
  // taken for the background. A cell holding "-1", like an empty one, leaves the canvas colour as
  // it was.
  if (FFontColorCol && ColourOf(GetCellValue(FFontColorCol, row), colour) && colour >= 0)
    AArgs->Canvas()->Font()->SetColor(TColor(colour));
  if (FBackColorCol && ColourOf(GetCellValue(FBackColorCol, row), colour) && colour >= 0)
    AArgs->Canvas()->Brush()->SetColor(TColor(colour));
}

// An empty typeid cell on a row that carries the kind's record number
// shows the record's typeid from the master-data cache.
// Every typed read comes here: the one value is returned in place.
Variant TVmRkBandGrid::GetCellValue(TgaColumn* AColumn, Integer ARowIndex) {
  Variant value = TRkBandGrid::GetCellValue(AColumn, ARowIndex);
  // Just null is replaced: a typeid cell holding an empty string is returned as it stands.
  if (value.IsNull() && ARowIndex >= 0) {
    const TGridFieldType* entry = ColumnConfig()->Item(ColumnConfig()->GetIndexByColumn(AColumn));
    TvqCustomStdColumn* recColumn = entry && GetBGFuncs().IsTypeIdField(entry->FieldsList)
                                        ? RecColumn(GetBGFuncs().GetBasicTypeByField(entry->FieldsList))
                                        : nullptr;
    // The value comes from a second call of this method for the record-number column; the
    // inequality keeps a column from calling itself without end.
    if (recColumn && recColumn != AColumn) {
      const Variant rec = GetCellValue(recColumn, ARowIndex);
      Integer recNo = 0;
      // A record number that is null or not an integer leaves the cell null.
      if (!rec.IsNull() && TryStrToInt(VariantToStr(rec), recNo)) value = Variant(GetLocalValue(entry->FieldsList, recNo));
    }
  }
  return value;
}

// ---- the tick column --------------------------------------------------------------------------

TvqCustomStdColumn* TVmRkBandGrid::AddSelectCol(const String& ACaption) {
  // The column is as wide as its caption in the current canvas font, plus 10.
  const Integer width = Canvas()->TextWidth(ACaption) + 10;
  TvqCustomStdColumn* column = AddField(TFieldsList::flNMemo, ACaption, "SelectedCol", width, true, String(), false);
  FSelectCol = column;
  // From here on a double click, Enter and Space toggle the tick of the current row.
  FUseDefaultSelectEvent = true;
  return column;
}

bool TVmRkBandGrid::RowSelected(Integer ARow) {
  // Tested before the row is resolved, so a grid without a tick column answers false even for a
  // row past the end, where ResolveRow would raise.
  if (!FSelectCol) return false;
  const Integer row = ResolveRow(ARow);
  return row >= 0 && TRkBandGrid::GetCellText(FSelectCol, row) == arySTRSELECT[1];
}

void TVmRkBandGrid::SetRowSelected(Integer ARow, bool AValue) {
  // A tick on a computed view would be lost when the view ends.
  if (!FSelectCol || IsShowingView()) return;
  const Integer row = ResolveRow(ARow);
  if (row < 0) return;
  // Writes through the base directly, so OnChangeSelectStatus is not asked; the question belongs
  // to SelectOneRow.
  TRkBandGrid::SetCellValue(FSelectCol, row, Variant(String(arySTRSELECT[AValue ? 1 : 0])));
}

void TVmRkBandGrid::SelectOneRow(Integer ARow) {
  const Integer row = ResolveRow(ARow);
  if (row < 0) return;
  // The row is already resolved, so the check and the write below work on the same real index and
  // the handler does not receive -1 for the current row.
  const bool selecting = !RowSelected(row);
  if (DoCheckCanChangeSelect(row, selecting)) SetRowSelected(row, selecting);
}

bool TVmRkBandGrid::DoCheckCanChangeSelect(Integer ARow, bool ASelecting) {
  // With no handler the change is allowed; a handler refuses by setting the last argument to
  // false.
  bool can = true;
  if (OnChangeSelectStatus) OnChangeSelectStatus(this, ARow, ASelecting, can);
  return can;
}

// ---- cells by field name ----------------------------------------------------------------------

Integer TVmRkBandGrid::ResolveRow(Integer ARow) {
  // A negative row means the current row, which can itself be negative when there is none, so
  // callers test the result for that. With 5 rows, 4 passes and 5 raises.
  const Integer row = ARow < 0 ? GetRowIndex() : ARow;
  if (row >= GetDataRowCount())
    throw ERangeError("行号" + IntToStr(row) + "超出表格的行数" + IntToStr(GetDataRowCount()));
  return row;
}

void TVmRkBandGrid::CheckIsDataRow(Integer ARow, bool ARaiseOnSumRow) {
  // Each way out but one throws: an empty grid or a missing current row aborts silently, a row
  // past the end raises the range error, and a sum row or merged view gives the message or a
  // silent abort. A caller that gets control back has a plain data row.
  if (GetDataRowCount() == 0) Abort();
  const Integer row = ResolveRow(ARow);
  if (row < 0) Abort();
  if (IsDataRow(row) && HeBingBasicType() == TBasicType::btNo) return;
  if (ARaiseOnSumRow) throw Exception(kMergedRowText);
  Abort();
}

Integer TVmRkBandGrid::GetColIntValue(const String& ADBName, Integer ARow) {
  CheckIsDataRow(ARow, true);
  return GetColIntValueNotCheck(ADBName, ARow);
}

// Reads without the sum-row guard, so a subtotal's value can be fetched. A column that does not
// exist gives 0 before the row is looked at.
Integer TVmRkBandGrid::GetColIntValueNotCheck(const String& ADBName, Integer ARow) {
  TgaColumn* column = ColumnOfFieldName(ADBName);
  if (!column) return 0;
  const Integer row = ResolveRow(ARow);
  if (row < 0) return 0;
  const Variant v = GetCellValueEmpty(column, row);
  // Ordinals come first because they need no rounding. Text is tried as an integer and then as a
  // number: "12" gives 12, "12.6" gives 13, and text that is neither gives 0.
  if (v.IsOrdinal()) return Integer(v.AsInt64());
  if (v.IsNumeric()) return Integer(Round(v.AsDouble()));
  const String text = VariantToStr(v);
  Integer i = 0;
  if (TryStrToInt(text, i)) return i;
  double d = 0;
  return TryStrToFloat(text, d) ? Integer(Round(d)) : 0;
}

// Does not call CheckIsDataRow, so it also answers on sum rows and in merged views. Text that is
// no number gives 0.0.
double TVmRkBandGrid::GetColNumericValue(const String& ADBName, Integer ARow) {
  TgaColumn* column = ColumnOfFieldName(ADBName);
  if (!column) return 0.0;
  const Integer row = ResolveRow(ARow);
  if (row < 0) return 0.0;
  const Variant v = GetCellValueEmpty(column, row);
  if (v.IsNumeric()) return v.AsDouble();
  double d = 0;
  return TryStrToFloat(VariantToStr(v), d) ? d : 0.0;
}

String TVmRkBandGrid::GetColStrValue(const String& ADBName, Integer ARow) {
  TgaColumn* column = ColumnOfFieldName(ADBName);
  if (!column) return String();
  const Integer row = ResolveRow(ARow);
  if (row < 0) return String();
  return VariantToStr(GetCellValueEmpty(column, row));
}

// Returns the cell's display text, where GetColStrValue converts the stored value; the two can
// differ on a formatted column.
String TVmRkBandGrid::GetColStrText(const String& ADBName, Integer ARow) {
  TgaColumn* column = ColumnOfFieldName(ADBName);
  if (!column) return String();
  const Integer row = ResolveRow(ARow);
  if (row < 0) return String();
  return TRkBandGrid::GetCellText(column, row);
}

void TVmRkBandGrid::SetCellValue(const String& ADBName, Integer ARow, const Variant& AValue) {
  const Integer row = ResolveRow(ARow);
  // The readers answer a missing current row with an empty value; a write raises, so that the
  // caller learns nothing was stored.
  if (row < 0) throw ERangeError("表格没有当前行");
  Integer ret = 0;
  SetCellValueByDBName(ADBName, row, AValue, ret);
}

// ---- keys and mouse ---------------------------------------------------------------------------

void TVmRkBandGrid::DblClick() {
  TRkBandGrid::DblClick();
  // Raises or aborts on anything but a plain data row, so the toggle below is not reached on a sum
  // row.
  CheckIsDataRow(-1, true);
  if (FUseDefaultSelectEvent) SelectOneRow(-1);
}

void TVmRkBandGrid::KeyDown(Word& key, TShiftState shift) {
  // The base receives the key by reference and may change it, so the toggle decides by the key as
  // it was pressed.
  const Word pressed = key;
  TRkBandGrid::KeyDown(key, shift);
  if (FUseDefaultSelectEvent && (pressed == VK_RETURN || pressed == VK_SPACE)) SelectOneRow(-1);
}

bool TVmRkBandGrid::IsShortCut(TMessage& message) {
  const Word key = Word(message.WParam);
  // Combines the virtual key with the modifiers held down, in the form TextToShortCut builds, so
  // the two compare as plain numbers.
  if (key == 0) return false;
  TShortCut pressed = key;
  if (GetKeyState(VK_SHIFT) < 0) pressed |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) pressed |= scCtrl;
  if (message.LParam & kAltKeyData) pressed |= scAlt;
  Integer tag = 0;
  // A shortcut of 0 is switched off. If both commands carry the same key, the filter wins.
  if (FFilterShortCut != 0 && pressed == FFilterShortCut) tag = FTag_Filter;
  else if (FFindShortCut != 0 && pressed == FFindShortCut) tag = FTag_Locate;
  if (tag == 0) return false;
  // The commands show as the menu would show them for the selected column.
  DoMenuSet(GetSelectedColumn());
  TMenuItem* item = NewPopupMenu()->MenuItem(tag);
  // A command hidden for this column does not take the key: false lets Dispatch pass the message
  // on to the base.
  if (!item || !item->Visible()) return false;
  item->Click();
  return true;
}

void TVmRkBandGrid::Dispatch(TMessage& message) {
  if (message.Msg == CN_KEYDOWN && IsShortCut(message)) {
    // Marks the key as handled; the base does not see the message, so the key has no second effect
    // in the grid.
    message.Result = 1;
    return;
  }
  TRkBandGrid::Dispatch(message);
}
