// uvqDbGrids, in-place editing: when the editor may be shown and with
// which text, which keys it takes, when the record goes into editing, how
// the typed text is normalised before the commit writes it, the check-box
// toggle, Enter and Esc, and the floating grid over a nested dataset.
#include <cmath>

#include "foundation/uvqExpressions.h"
#include "griddata/uvqDbGridsHelper.h"
#include "grids/uvqDbEditer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/VariantOps.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Mask.h"

using O = TgaDBGridOption;

namespace {

// Answers false for a null column, so callers may pass the selected column unchecked. Check-box
// cells get no text editor: NeedShowEditor and CanEditAcceptKey refuse them, and
// DoClickCheckBoxCell toggles them instead.
bool IsCheckBoxColumn(TgaColumn* AColumn) {
  return AColumn && AColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox;
}

// The list field of a lookup column whose source is open and keyed.
TField* ActiveLookupListField(TgaColumn* AColumn, bool& AIsLookup) {
  // The flag and the result answer different questions. A true flag with a null result means the
  // column is an active lookup whose list field was not found; callers must then not fall back to
  // the column's own field.
  AIsLookup = false;
  TgaLookupSourceLink* link = AColumn->LookupSourceLink();
  if (!link || !link->Active() || AColumn->KeyFieldName().empty()) return nullptr;
  AIsLookup = true;
  TDataSet* ds = link->DataSet();
  return ds ? ds->FindField(AColumn->ListFieldName()) : nullptr;
}

// Null counts as unchecked. "True" in any letter case is checked; other text is checked only when
// it parses to a number other than zero, so "-1" gives true while "0" and "abc" give false.
bool AsBooleanValue(const Variant& AValue) {
  if (AValue.IsNull()) return false;
  const String s = VarToStr(AValue);
  if (SameText(s, "True")) return true;
  double d = 0;
  return TryStrToFloat(s, d) && d != 0;
}

// A date column: by its filter type, or by its field type when the filter
// type is left to the default.
bool IsDateColumn(TgaColumn* AColumn) {
  const TgaFilterFieldType type = AColumn->GetFilterFieldType();
  // An explicit filter type decides alone, even against the field type: a datetime field filtered
  // as something else is not treated as a date here.
  if (type != TgaFilterFieldType::fdDefault) return type == TgaFilterFieldType::fdDatetime;
  TgaDbDataField* dataField = AColumn->DataField();
  if (!dataField) return false;
  switch (dataField->GetFieldType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return true;
    default: return false;
  }
}

// The expression language answers 0 for a division by zero; a typed
// "1/0" must not become 0. Each divisor (a number or a bracketed group
// after "/", with its signs) is evaluated on its own.
bool DividesByZero(const String& AText) {
  // The scan goes on from the character after each slash, so slashes inside a bracketed divisor
  // are tested on their own too. For "1/-(2-2)" the slash is at 1, the sign is skipped, and the
  // group "(2-2)" evaluates to 0, which gives true.
  for (size_t i = AText.find('/'); i != String::npos; i = AText.find('/', i + 1)) {
    size_t j = i + 1;
    while (j < AText.size() && (AText[j] == ' ' || AText[j] == '+' || AText[j] == '-')) ++j;
    size_t end = j;
    if (j < AText.size() && AText[j] == '(') {
      Integer depth = 0;
      // Counts bracket depth so that the group ends at its own closing bracket: in "1/((1+1)*2)"
      // the scan passes the inner ")" and stops at the last one.
      for (; end < AText.size(); ++end) {
        if (AText[end] == '(') ++depth;
        if (AText[end] == ')' && --depth == 0) break;
      }
      // Steps past the closing bracket to include it. If the bracket was never closed, end becomes
      // one more than the text size, which the range test below catches.
      ++end;
    } else {
      while (end < AText.size() && ((AText[end] >= '0' && AText[end] <= '9') || AText[end] == '.')) ++end;
    }
    // A slash followed by neither a number nor a group, as in "4/x" or "4/", is refused like a
    // zero divisor, since there is nothing here to evaluate.
    if (end <= j || end > AText.size()) return true;
    try {
      // The signs were skipped, so only the magnitude matters. Divisors smaller than 1e-9 count as
      // zero.
      if (std::fabs(CreateExpression(AText.substr(j, end - j))->GetAsFloat()) < 1e-9) return true;
    } catch (const Exception&) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- the base grid's editor questions --------------------------------------------------------------

TgaInplaceEdit* TgaCustomDBGrid::CreateEditor() { return Create<TgaDBGridInplaceEdit>(this); }

// Null means there is no editor at the moment, which callers must handle. An editor of another
// class raises an exception instead of passing for a missing one.
TgaDBGridInplaceEdit* TgaCustomDBGrid::GetInplaceEditor() {
  TgaInplaceEdit* editor = InplaceEditor();
  if (!editor) return nullptr;
  auto* result = dynamic_cast<TgaDBGridInplaceEdit*>(editor);
  if (!result) throw EInvalidCast("Invalid class typecast");
  return result;
}

void TgaCustomDBGrid::ShowEditor() {
  TgaColumn* column = GetSelectedColumn();
  if (!column) return;
  bool accept = true;
  // OnCellEdit is raised before the base class shows the editor.
  DoCellEdit(column, GetFocusedRowIndex(), accept);
  TgaCustomGrid::ShowEditor();
  // The base call may leave the editor hidden or not create one, so the expression option is
  // handed over only to an editor that is really visible.
  if (TgaDBGridInplaceEdit* editor = GetInplaceEditor(); editor && editor->Visible())
    editor->SetCanInputExpr(FOptions.Contains(O::dgCanInputExpr));
}

bool TgaCustomDBGrid::CanEditShow() { return TgaCustomGrid::CanEditShow() && NeedShowEditor(); }

bool TgaCustomDBGrid::AlwaysShowEditor(Integer aCol) {
  // Grid columns include the indicator, data columns do not: with FIndicatorOffset 1, grid column
  // 3 is FColumns entry 2. The indicator itself gives -1 and goes to the base class.
  const Integer c = aCol - FIndicatorOffset;
  if (FColumns && c >= 0 && c < FColumns->Count()) return FColumns->GetColumn(c)->CanEditAlwaysShow();
  return TgaCustomGrid::AlwaysShowEditor(aCol);
}

bool TgaCustomDBGrid::NeedShowEditor() {
  // While FLayoutLock is not zero no editor is opened, whatever the column allows.
  if (GetSelectedColIndex() < 0 || FLayoutLock != 0) return false;
  TgaColumn* column = GetSelectedColumn();
  return column && !IsCheckBoxColumn(column) && column->CanModify();
}

bool TgaCustomDBGrid::CanModifyGrid() {
  if (FReadOnly || !FDataController->Active()) return false;
  // FModifyRowIndex overrides the focused row whenever it is zero or more.
  const Integer focused = FModifyRowIndex >= 0 ? FModifyRowIndex : GetFocusedRowIndex();
  TvqDataRow* row = IsValidDataRowIndex(focused) ? GetDataRows(focused) : nullptr;
  // An empty grid has no row to focus, yet the first typed text appends
  // one unless the grid only changes existing rows.
  if (!row && FDataController->GetRowCount() == 0) return !FOptions.Contains(O::dgModifyOnly);
  // Only normal data rows can be changed; rows of other types, and an invalid focus in a grid that
  // does have rows, are refused.
  if (!row || row->RowType() != TgaDataRowType::drNormalRow) return false;
  // With dgMergeGroup on, a column that takes part in the grouping is not editable.
  return !FOptions.Contains(O::dgMergeGroup) || FGroups->IndexByColumn(GetSelectedColumn()) < 0;
}

// Not a pure question: a true result means the record has been put into editing and the field maps
// marked as modified. Callers such as DoClickCheckBoxCell rely on this before they write.
bool TgaCustomDBGrid::CanEditModify() {
  TgaColumn* column = GetInternalSelectedColumn();
  if (!column || !column->CanModify()) return false;
  bool result = true;
  if (!FDataController->GetIsEditing()) {
    if (FDataController->GetRowCount() > 0)
      FDataController->Edit();
    else if (!FOptions.Contains(O::dgModifyOnly))
      FDataController->Append();
    // Edit or Append may not lead to editing, and with dgModifyOnly on an empty grid neither is
    // called, so the controller's state is read back.
    result = FDataController->GetIsEditing();
  }
  if (result) FFieldMaps->Modified();
  return result;
}

bool TgaCustomDBGrid::CanEditAcceptKey(char key) {
  TgaColumn* column = GetSelectedColumn();
  if (!column || IsCheckBoxColumn(column)) return false;
  TgaDBGridInplaceEdit* editor = GetInplaceEditor();
  if (!editor || !FDataController->Active()) return false;
  bool lookup = false;
  // Text typed into a lookup cell is text of the list field, so the key is checked against that
  // field's type and not against the key column's. An integer key with a string list field
  // therefore accepts letters.
  TField* listField = ActiveLookupListField(column, lookup);
  TField* field = lookup ? listField : column->Field();
  if (!field || !editor->IsValidChar(field->DataType(), key)) return false;
  // The handler is asked last, so it sees only keys that the column and field type already allow.
  return DoAcceptKeyQuery(key);
}

bool TgaCustomDBGrid::DoAcceptKeyQuery(char AKey) {
  if (!OnDbAcceptKey) return true;
  TgaDbAcceptKeyArgs args(AKey, FEditText, GetSelectedColumn());
  OnDbAcceptKey(this, &args);
  // A handler that marks the input complete may replace the whole editor text. This happens
  // whether or not it accepts the key itself.
  if (args.InputComplete() && args.EditorText() != FEditText) FEditText = args.EditorText();
  return args.Accept();
}

String TgaCustomDBGrid::GetEditText(Integer aCol, Integer) {
  // Reading the text also resets FEditText, the buffer that RecordIsChanged compares with the
  // cell. An invalid column or inactive controller leaves it empty.
  FEditText.clear();
  const Integer c = aCol - FIndicatorOffset;
  if (FDataController->Active() && c >= 0 && c < FColumns->Count()) FEditText = GetEditCellText(FColumns->GetColumn(c));
  return FEditText;
}

void TgaCustomDBGrid::SetEditText(Integer, Integer, const String& value) { FEditText = value; }

Integer TgaCustomDBGrid::GetEditLimit() {
  TgaColumn* column = GetSelectedColumn();
  return column ? column->GetEditLimit() : 1024;
}

String TgaCustomDBGrid::GetEditMask(Integer aCol, Integer) {
  const Integer c = aCol - FIndicatorOffset;
  if (!FDataController->Active() || c < 0 || c >= FColumns->Count()) return String();
  TField* field = FColumns->GetColumn(c)->Field();
  return field ? field->EditMask() : String();
}

TgaEditStyle TgaCustomDBGrid::GetEditStyle(Integer, Integer) {
  TgaColumn* column = GetSelectedColumn();
  if (!column) return TgaEditStyle::gesSimple;
  // A read-only grid or column gets the simple style, so no button or list is offered for a value
  // that cannot be changed.
  if (FReadOnly || column->ReadOnly()) return TgaEditStyle::gesSimple;
  switch (column->ButtonStyle()) {
    case TgaColumnButtonStyle::gcbsEllipsis: return TgaEditStyle::gesEllipsis;
    case TgaColumnButtonStyle::gcbsLookupList: break;
    default: return TgaEditStyle::gesSimple;
  }
  // The column's own pick list comes before the lookup source; the source is considered only when
  // that list is missing or empty.
  if (column->PickList() && column->PickList()->Count() > 0) return TgaEditStyle::gesPickList;
  TgaLookupSourceLink* link = column->LookupSourceLink();
  // The lookup needs both names: the key field to find the record and the list field to show its
  // text.
  if (link && link->Active() && !column->KeyFieldName().empty() && !column->ListFieldName().empty())
    return TgaEditStyle::gesPickList;
  return TgaEditStyle::gesSimple;
}

void TgaCustomDBGrid::EditButtonClick() {
  // An assigned handler replaces the built-in action. Otherwise both coordinates are passed as
  // absent, and ShowPopupEditor places the grid at the lower right corner of the current cell.
  if (OnEditButtonClick)
    OnEditButtonClick(this);
  else
    ShowPopupEditor(GetSelectedColumn(), Integer(0x80000000), Integer(0x80000000));
}

// ---- texts and events -----------------------------------------------------------------------------

void TgaCustomDBGrid::DoCellEditChanged(TgaColumn*, Integer) {
  // The parameters are ignored: the event reports the grid's selected column and focused row at
  // the time of the call.
  TgaColumn* column = GetSelectedColumn();
  const Integer row = GetFocusedRowIndex();
  if (!OnCellEditChanged || !FDataController->Active() || !column || row < 0) return;
  TgaDbGridCellArgs* args = Create<TgaDbGridCellArgs>(column, row);
  // Holds a reference to the arguments for the duration of the handler and releases it on return,
  // also when the handler throws.
  ComPtr<IgaDbGridCoord> hold(args);
  OnCellEditChanged(this, args);
}

void TgaCustomDBGrid::DoCellEdit(TgaColumn*, Integer, bool&) {
  TgaColumn* column = GetSelectedColumn();
  if (!column || !OnCellEdit) return;
  TgaDbGridCellArgs* args = Create<TgaDbGridCellArgs>(column, GetFocusedRowIndex());
  ComPtr<IgaDbGridCoord> hold(args);
  OnCellEdit(this, args);
}

String TgaCustomDBGrid::GetEditCellText(TgaColumn* AColumn) {
  const Integer row = GetFocusedRowIndex();
  if (!AColumn || row < 0) return String();
  bool lookup = false;
  TField* listField = ActiveLookupListField(AColumn, lookup);
  if (!lookup) return GetCellText(AColumn, row);
  // LocateKey has to come before the text is read, because the list field shows the record its
  // dataset stands on. A missing list field or an unknown key gives empty text, not the raw key.
  if (!listField || !AColumn->LocateKey(GetCellValue(AColumn, row))) return String();
  return listField->Text();
}

String TgaCustomDBGrid::GetColEditText(TgaColumn* AColumn) { return GetEditCellText(AColumn); }

TField* TgaCustomDBGrid::GetEditField(TgaColumn* AColumn) { return AColumn ? AColumn->Field() : nullptr; }

String TgaCustomDBGrid::GetFieldEditText(TField* AField) {
  if (!AField) return String();
  if (!dynamic_cast<TNumericField*>(AField)) return AField->Text();
  const Variant v = AField->AsVariant();
  // Null numbers edit as "0". Trailing zeros are dropped and at most ten decimals kept, so 2.50
  // becomes "2.5".
  return FormatFloat("0.##########", v.IsNull() ? 0.0 : AField->AsFloat());
}

bool TgaCustomDBGrid::RecordIsChanged(TField* AField) {
  TgaColumn* column = GetSelectedColumn();
  TField* field = column ? column->Field() : nullptr;
  // A null AField asks about the selected column whatever its field; a field other than that
  // column's counts as unchanged, since FEditText belongs to the selected cell.
  if (!field || (AField && AField != field)) return false;
  // The fixed locale is Chinese: the Korean exception never applies.
  return GetColEditText(column) != FEditText;
}

// ---- normalising and writing -------------------------------------------------------------------------

void TgaCustomDBGrid::CheckEditText(TgaColumn* AColumn) {
  // Cleared before any early return, so that a number remembered from an earlier cell cannot match
  // the new text in SetEditValue.
  FEditNumberText.clear();
  if (!AColumn) return;
  TgaDbDataField* dataField = AColumn->DataField();
  if (IsCheckBoxColumn(AColumn)) {
    const TFieldType type = dataField ? dataField->GetFieldType() : TFieldType::ftUnknown;
    const bool checked = SameText(FEditText, "True");
    switch (type) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
      case TFieldType::ftFloat: FEditText = checked ? "1" : "0"; return;
      case TFieldType::ftBoolean: FEditText = checked ? "True" : "False"; return;
      // For other field types the text is emptied and control goes on to the mask, date and
      // numeric checks below.
      default: FEditText.clear(); break;
    }
  }
  const String mask = AColumn->GetEditMask();
  if (!mask.empty()) {
    // Rebuilds the mask with a space as its blank character. Formatting an empty string with it
    // gives what an untouched masked box holds, for instance only the dashes and spaces of a date
    // picture; such text counts as empty.
    const String blankMask = MaskPicture(mask) + ";" + (MaskGetMaskSave(mask) ? "1" : "0") + "; ";
    if (FEditText == FormatMaskText(blankMask, String())) FEditText.clear();
  }
  if (IsDateColumn(AColumn)) {
    // An empty date is valid input and stays empty; only text that is present has to parse.
    if (FEditText.empty()) return;
    TDateTime date = 0;
    // Text that is no date, or a date before 1 January 1900, is replaced by the stored display
    // text of the focused record, so the bad entry is dropped without a message.
    if (!TryStrToDate(FEditText, date) || date < EncodeDate(1900, 1, 1)) {
      FEditText = dataField ? VarToStr(FDataController->GetStoredDisplayText(FDataController->FocusedRecordIndex(),
                                                                               dataField))
                            : String();
    }
    return;
  }
  if (dataField && dataField->IsNumericField()) CheckNumericEditText(AColumn);
}

void TgaCustomDBGrid::CheckNumericEditText(TgaColumn* AColumn) {
  FEditText = Trim(FEditText);
  if (FEditText.empty()) return;
  // A lone sign counts as zero rather than as a broken expression.
  if (FEditText == "+" || FEditText == "-") FEditText = "0";
  double number = 0;
  if (!TryStrToFloat(FEditText, number)) {
    // Not a number: an expression, or the cell stays as it was.
    try {
      TvqExpressionPtr expr = CreateExpression(FEditText);
      number = expr->GetAsFloat();
    } catch (const Exception&) {
      FEditText = GetEditCellText(AColumn);
      return;
    }
    // An expression can give a finite result and still be wrong: "1/0" yields 0, so the divisors
    // are tested as well. In either case the cell's present text comes back.
    if (!std::isfinite(number) || DividesByZero(FEditText)) {
      FEditText = GetEditCellText(AColumn);
      return;
    }
    // From here on the text is a plain number: "12*3" has become "36".
    FEditText = FloatToStr(number);
  }
  TgaDbDataField* dataField = AColumn->DataField();
  const TFieldType type = dataField ? dataField->GetFieldType() : TFieldType::ftUnknown;
  if (type == TFieldType::ftInteger || type == TFieldType::ftWord) {
    Integer value = 0;
    // Integer fields take no fractions: "7/2" has become "3.5" by now, fails here and restores the
    // cell's text instead of being rounded.
    if (!TryStrToInt(FEditText, value)) {
      FEditText = GetEditCellText(AColumn);
      return;
    }
    FEditText = IntToStr(value);
    number = value;
  }
  const String format = AColumn->GetDisplayFormat();
  if (!format.empty()) {
    // The formatted text is what the cell shows and what the accept-key
    // handler sees; the commit writes the number (a text such as
    // "1,234.50" is no number for the field).
    FEditText = FormatFloat(format, number);
    // These two fields form a pair: SetEditValue writes FEditNumber only while the text it
    // receives still equals FEditNumberText.
    FEditNumberText = FEditText;
    FEditNumber = RoundToDisplayFormat(number, format);
  }
}

void TgaCustomDBGrid::SetEditValue(TgaColumn* AColumn, const String& AText) {
  if (!AColumn || !AColumn->DataField()) return;
  const Integer index = AColumn->DataField()->Index();
  // If the text was changed after formatting, for example by a handler, it no longer matches and
  // is written as text below.
  if (!FEditNumberText.empty() && AText == FEditNumberText) {
    FDataController->SetEditValue(index, Variant(FEditNumber), TvqDataEditValueSource::evsValue);
    return;
  }
  FDataController->SetEditValue(index, Variant(AText), TvqDataEditValueSource::evsText);
}

void TgaCustomDBGrid::SetEditKeyValue(const String& AValue) {
  TgaColumn* column = GetSelectedColumn();
  if (!column || !column->DataField()) return;
  // Written as a value and not as text, because AValue is the key behind the choice, not what the
  // cell displays.
  FDataController->SetEditValue(column->DataField()->Index(), Variant(AValue), TvqDataEditValueSource::evsValue);
  // The value is written: a later commit must not write the text typed
  // before the choice over it.
  FEditText = GetEditCellText(column);
  DoCellEditChanged(column, GetFocusedRowIndex());
}

// ---- check box, Enter, Esc -------------------------------------------------------------------------------

void TgaCustomDBGrid::DoClickCheckBoxCell(TgaColumn* AColumn) {
  // Must come first: it checks that the column may change and puts the record into editing before
  // the new text is committed.
  if (!CanEditModify()) return;
  bool accept = true;
  DoCellEdit(AColumn, GetFocusedRowIndex(), accept);
  // Null reads as unchecked, so the first click gives "True". CheckEditText later maps the word to
  // what the field type needs, such as "1" for an integer field.
  FEditText = AsBooleanValue(GetCellValue(AColumn, GetFocusedRowIndex())) ? "False" : "True";
  UpdateData();
}

void TgaCustomDBGrid::PressReturnKey() {
  if (TgaColumn* column = GetSelectedColumn()) {
    column->DoPressReturnKey(this);
    if (FDataController->GetRowCount() > 0) DoPressReturnKey(column);
  }
  // Read again, since the handlers above may have moved the selection, as Tab does.
  TgaColumn* current = GetSelectedColumn();
  ProcessDBGridChange(TgaDbGridChanges{TgaDbGridChange::gcLayoutChange});
  // The layout change can shift the selection, so the column is selected again, provided it still
  // belongs to this grid's columns.
  if (current && GetSelectedColumn() != current && current->Collection() == FColumns)
    SetSelectedColIndex(current->Index());
}

void TgaCustomDBGrid::DoPressReturnKey(TgaColumn*) { Tab(true, TShiftState()); }

void TgaCustomDBGrid::CancelEdit() {
  FFieldMaps->Reset();
  FDataController->ClearSelection();
  // Columns whose editor is permanently shown keep it after Esc.
  if (!AlwaysShowEditor(Col())) HideEditor();
}

// ---- the floating grid of a nested dataset ------------------------------------------------------------

void TgaCustomDBGrid::ShowPopupEditor(TgaColumn* AColumn, Integer X, Integer Y) {
  constexpr Integer kAbsent = Integer(0x80000000);
  // Only dataset fields have a nested dataset to show; for other columns the call does nothing.
  auto* field = AColumn ? dynamic_cast<TDataSetField*>(AColumn->Field()) : nullptr;
  if (!field) return;
  TDataSet* nested = field->NestedDataSet();
  // A grid already open over the nested dataset comes forward.
  for (Integer i = 0; i < ComponentCount(); ++i) {
    // Popup grids are created below with this grid as owner, which is why an open one can be found
    // among its components.
    auto* shown = dynamic_cast<TgaCustomDBGrid*>(Components(i));
    if (!shown || !shown->DataSource() || shown->DataSource()->DataSet() != nested || !shown->CanFocus()) continue;
    if (auto* host = dynamic_cast<TCustomForm*>(shown->Parent()))
      host->Show();
    else if (shown->Parent())
      shown->Parent()->SetVisible(true);
    shown->SetFocus();
    return;
  }
  // A grid of this grid's class when the class is registered; the plain
  // data-bound grid otherwise.
  TComponentClass cls = ClassOf(this);
  TgaCustomDBGrid* grid = nullptr;
  if (cls) {
    TComponent* made = cls->Create(this);
    grid = dynamic_cast<TgaCustomDBGrid*>(made);
    if (!grid) {
      // The made component is owned by this grid, so without the explicit free an object of the
      // wrong class would stay until the grid itself is destroyed.
      made->Free();
      throw EInvalidCast("Invalid class typecast");
    }
  } else {
    grid = Create<TgaCustomDBGrid>(this);
  }
  try {
    // Owned by the new grid, so freeing the grid on failure removes the data source with it.
    auto* source = Create<TDataSource>(grid);
    source->SetDataSet(nested);
    // Settles a pending edit or insert in the nested dataset before the new grid is attached to
    // it.
    if (nested) nested->CheckBrowseMode();
    grid->SetDataSource(source);
    grid->Columns()->SetState(Columns()->State());
    if (grid->Columns()->Count() > 0) grid->Columns()->GetColumn(0)->SetExpanded(true);
    // Kept hidden while it is floated and configured; it is shown only near the end.
    grid->SetVisible(false);
    // Has to be set before ManualFloat, which creates the floating host from this class.
    grid->SetFloatingDockSiteClass(ClassOf<TCustomDockForm>());

    const TRect cell = CellRect(Col(), Row());
    TPoint p = ClientToScreen(TPoint{cell.Right, cell.Bottom});
    if (X != kAbsent) p.X = X;
    if (Y != kAbsent) p.Y = Y;
    grid->ManualFloat(TRect{p.X, p.Y, p.X + Width(), p.Y + Height()});
    TCustomForm* host = grid->HostDockSite();
    // Narrow grids float at their own width, wide ones at a quarter screen.
    const Integer right = grid->CellRect(grid->ColCount() - 1, 0).Right;
    const Integer screenWidth = Screen ? Screen->Width() : 0;
    const Integer screenHeight = Screen ? Screen->Height() : 0;
    if (host) {
      if (right > 0 && right < screenWidth / 2)
        host->SetClientWidth(right);
      else
        host->SetWidth(screenWidth / 4);
      host->SetHeight(screenHeight / 4);
    }

    grid->SetAlign(TAlign::alClient);
    grid->SetDragKind(TDragKind::dkDock);
    grid->TWinControl::SetColor(TWinControl::Color());
    grid->SetCtl3D(Ctl3D());
    grid->SetCursor(Cursor());
    grid->SetEnabled(Enabled());
    grid->SetFixedColor(FixedColor());
    grid->Font()->Assign(Font());
    grid->TWinControl::SetImeMode(TWinControl::ImeMode());
    grid->TWinControl::SetImeName(TWinControl::ImeName());
    grid->SetOptions(FOptions);
    // Starts at this grid and climbs the parents, so the popup grid gets the nearest menu in
    // effect here.
    for (TControl* c = this; c; c = c->Parent()) {
      if (!c->PopupMenu()) continue;
      grid->SetPopupMenu(c->PopupMenu());
      break;
    }
    grid->SetTitleFont(TitleFont());
    grid->SetVisible(true);
    if (host) host->Show();
  } catch (...) {
    // Any failure during setup frees the half-built grid before the exception goes on to the
    // caller.
    grid->Free();
    throw;
  }
}
