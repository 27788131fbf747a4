// The column model of the data-bound grid (TgaColumnTitle, TgaColumn,
// TgaDBGridColumns, TgaGridFieldMaps, TgaColumnList) and the texts,
// footers and computed values of a column.
//
// Presentation values follow one rule: an explicit value counts only while
// its flag is in the column's AssignedValues; otherwise the value follows
// the grid or the bound field. A column the grid made from the dataset (not
// stored) writes caption, alignment and read-only into its field instead.
//
// A computed column (one with a value expression) gets its record values
// from the grid's calculator through the data field's value event. A
// computation that comes back to a record it is already computing (the
// expression reaches the column itself, directly or through other computed
// columns) ends with EvqExprStackOverflow instead of recursing; rows other
// than the one being computed may still be read (running totals).
#include "grids/uvqDbGrids.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "foundation/uvqUtility.h"
#include "griddata/uvqDbUtility.h"
#include "grids/uvqDbEditer.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace {

bool Has(TgaColumnValues AValues, TgaColumnValue AValue) { return AValues.Contains(AValue); }

// Two fonts draw the same text alike (what a handle comparison told).
bool SameFont(TFont* A, TFont* B) {
  // The colour is compared along with the face, size, style and charset, so a theme that changes
  // nothing but a text colour still counts as a different font.
  return A->Name() == B->Name() && A->Size() == B->Size() && A->Style() == B->Style() &&
         A->Charset() == B->Charset() && A->Color() == B->Color();
}

// Copies ASource into ATarget without ATarget's change event, so that a
// default copied in does not count as an explicit setting.
void CopyFontQuietly(TFont* ATarget, TFont* ASource) {
  // DefaultFont() falls back to the column's own FFont when there is no grid or colour setting, so
  // target and source can be the same object. There is nothing to copy then.
  if (ATarget == ASource) return;
  TNotifyEvent saved = ATarget->OnChange;
  ATarget->OnChange = TNotifyEvent();
  // The handler comes back even when Assign throws. If it stayed empty, later edits of the font
  // would no longer mark it as explicit.
  auto restore = Finally([&] { ATarget->OnChange = saved; });
  ATarget->Assign(ASource);
}

bool IsStringType(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftWideString; }

}  // namespace

// ---- TgaColumnTitle ----------------------------------------------------------------------------

TgaColumnTitle::TgaColumnTitle(TgaColumn* AColumn) : FColumn(AColumn), FFont(new TFont()) {
  // The fallback default is the column's FFont, so the column must have created that font before
  // it creates its title.
  CopyFontQuietly(FFont, DefaultFont());
  // Hooked up after the default font is in place, so filling it here does not set cvTitleFont.
  FFont->OnChange = TNotifyEvent(this, &TgaColumnTitle::FontChanged);
}
TgaColumnTitle::~TgaColumnTitle() { delete FFont; }

bool TgaColumnTitle::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaColumnTitle::IID) {
    *obj = static_cast<IgaColumnTitle*>(this);
    return true;
  }
  return TInterfacedPersistent::GetInterface(iid, obj);
}

// Copies just the values that are explicit in the source. Explicit values the target already has
// and the source lacks stay as they are, which is why TgaColumn::Assign restores the defaults
// first. A source with a caption but no title colour changes the caption here and leaves the
// colour alone.
void TgaColumnTitle::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TgaColumnTitle*>(Source);
  if (!src) {
    TInterfacedPersistent::Assign(Source);
    return;
  }
  const TgaColumnValues v = src->FColumn->AssignedValues();
  if (Has(v, TgaColumnValue::cvTitleAlignment)) SetAlignment(src->GetAlignment());
  if (Has(v, TgaColumnValue::cvTitleColor)) SetColor(src->GetColor());
  if (Has(v, TgaColumnValue::cvTitleCaption)) SetCaption(src->GetCaption());
  if (Has(v, TgaColumnValue::cvTitleFont)) SetFont(src->GetFont());
}

TAlignment TgaColumnTitle::DefaultAlignment() { return TAlignment::taCenter; }
// An unbound column shows its field name as the caption, so a header stays readable while the
// dataset is closed.
String TgaColumnTitle::DefaultCaption() {
  TField* f = FColumn->Field();
  return f ? f->DisplayName() : FColumn->FieldName();
}
TColor TgaColumnTitle::DefaultColor() {
  TgaCustomDBGrid* g = FColumn->Grid();
  return g && g->ColorSetting() ? g->ColorSetting()->TitleColor() : clBtnFace;
}
// Without a colour setting the title borrows the column's row font. TgaColumn::FontChanged
// therefore has to refresh the title as well.
TFont* TgaColumnTitle::DefaultFont() {
  TgaCustomDBGrid* g = FColumn->Grid();
  return g && g->ColorSetting() ? g->ColorSetting()->TitleFont() : FColumn->FFont;
}

TAlignment TgaColumnTitle::GetAlignment() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleAlignment) ? FAlignment : DefaultAlignment();
}
String TgaColumnTitle::GetCaption() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleCaption) ? FCaption : DefaultCaption();
}
TColor TgaColumnTitle::GetColor() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleColor) ? FColor : DefaultColor();
}
// FFont doubles as a cache of the default: while cvTitleFont is clear, each read brings it up to
// date if it differs. The caller gets the title's own object, so changing that object fires
// FontChanged and makes the font explicit.
TFont* TgaColumnTitle::GetFont() {
  if (!Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleFont)) {
    TFont* d = DefaultFont();
    if (!SameFont(FFont, d)) CopyFontQuietly(FFont, d);
  }
  return FFont;
}

// An equal value is skipped only when it is already explicit. Setting taCenter on a fresh title
// still sets the flag, and from then on the alignment no longer follows the default.
void TgaColumnTitle::SetAlignment(TAlignment Value) {
  if (Has(FColumn->FAssignedValues, TgaColumnValue::cvTitleAlignment) && Value == FAlignment) return;
  FAlignment = Value;
  FColumn->FAssignedValues.Include(TgaColumnValue::cvTitleAlignment);
  FColumn->Changed(false);
}
void TgaColumnTitle::SetColor(TColor Value) {
  if (Has(FColumn->FAssignedValues, TgaColumnValue::cvTitleColor) && Value == FColor) return;
  FColor = Value;
  FColumn->FAssignedValues.Include(TgaColumnValue::cvTitleColor);
  FColumn->Changed(false);
}
void TgaColumnTitle::SetCaption(const String& Value) {
  if (!FColumn->IsStored()) {
    // A column made from the dataset keeps no caption of its own: the
    // field's label is the caption.
    TgaCustomDBGrid* g = FColumn->Grid();
    // With closed data there is no field to carry the label, and the new caption is dropped.
    if (g && g->DataController()->Active())
      if (TField* f = FColumn->Field()) f->SetDisplayLabel(Value);
    return;
  }
  if (Has(FColumn->FAssignedValues, TgaColumnValue::cvTitleCaption) && Value == FCaption) return;
  FCaption = Value;
  FColumn->FAssignedValues.Include(TgaColumnValue::cvTitleCaption);
  FColumn->Changed(false);
}
// The flag is not set here: the font's change event reaches FontChanged, which includes
// cvTitleFont.
void TgaColumnTitle::SetFont(TFont* Value) { FFont->Assign(Value); }
void TgaColumnTitle::FontChanged(TObject*) {
  FColumn->FAssignedValues.Include(TgaColumnValue::cvTitleFont);
  // Passing true reports the whole collection rather than one column, and TgaDBGridColumns::Update
  // answers that with a layout change.
  FColumn->Changed(true);
}

// An explicit value equal to the default reports false, since leaving it out gives the same
// picture. The caption and colour tests below work the same way.
bool TgaColumnTitle::IsAlignmentStored() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleAlignment) && FAlignment != DefaultAlignment();
}
bool TgaColumnTitle::IsCaptionStored() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleCaption) && FCaption != DefaultCaption();
}
bool TgaColumnTitle::IsColorStored() {
  return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleColor) && FColor != DefaultColor();
}
// Unlike the other values, an explicit font is not compared with the default and counts even when
// the two look alike.
bool TgaColumnTitle::IsFontStored() { return Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleFont); }

// Called when the font the title may borrow has changed. An explicit title font is left untouched.
void TgaColumnTitle::RefreshDefaultFont() {
  if (Has(FColumn->AssignedValues(), TgaColumnValue::cvTitleFont)) return;
  CopyFontQuietly(FFont, DefaultFont());
}

void TgaColumnTitle::RestoreDefaults() {
  // Read before the flags are cleared, because Changed() below needs to know whether a font was
  // given up and the layout may be affected.
  const bool fontAssigned = Has(FColumn->FAssignedValues, TgaColumnValue::cvTitleFont);
  // The flags must go before RefreshDefaultFont(), which returns at once while cvTitleFont is
  // still set.
  FColumn->FAssignedValues = FColumn->FAssignedValues - ColumnTitleValues();
  FCaption.clear();
  RefreshDefaultFont();
  FColumn->Changed(fontAssigned);
}

// ---- TgaColumn: construction and binding -------------------------------------------------------

TgaColumn::TgaColumn(TCollection* Collection) : TvqInterfaceCollectionItem(Collection), FFont(new TFont()) {
  // The base joined the collection before this class's SetCollection existed.
  FColumns = dynamic_cast<TgaDBGridColumns*>(this->Collection());
  // A column can exist without a grid. It then has neither a value reader nor a data field, which
  // is why the methods below test FDataField before using it.
  TgaCustomDBGrid* grid = GetGrid();
  if (grid && grid->DbGridView()) FValueReader = grid->DbGridView()->GetValueReader();
  if (grid) {
    // The controller creates the data field for this column. Where asserts are disabled, a field
    // of another class leaves FDataField null and the column works as if it had none.
    FDataField = dynamic_cast<TgaDbDataField*>(grid->DataController()->AddColumn(this));
    assert(FDataField && "the grid's controller makes TgaDbDataField fields");
    if (FDataField) {
      // These three events are how the data field calls back for display texts, computed values
      // and print texts. The destructor takes them off again before the column goes.
      FDataField->SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent(this, &TgaColumn::DoGetDisplayText));
      FDataField->SetOnGetValueEvent(TvqGetValueEvent(this, &TgaColumn::DoGetValue));
      FDataField->SetOnGetPrintTextEvent(TvqGetPrintTextEvent(this, &TgaColumn::DoGetPrintText));
      // Registers the grid to be told when the data field is destroyed, so that pointers to it can
      // be given up in time.
      FDataField->FreeNotification(grid);
    }
  }
  // Font first, handler second, title last: the quiet copy must not mark the font as explicit, and
  // the title copies its own default from a column font that is already filled.
  CopyFontQuietly(FFont, DefaultFont());
  FFont->OnChange = TNotifyEvent(this, &TgaColumn::FontChanged);
  FImeName = DefaultImeName();
  FTitle = CreateTitle();
  if (auto* cols = GetColumns()) cols->ColumnsChanged();
}

// Tears down from the outside in: the grid's pointers to this column, then the header tree, then
// the data field and the expressions that may use it, and last the objects the column owns.
TgaColumn::~TgaColumn() {
  TgaCustomDBGrid* grid = GetGrid();
  if (grid) {
    const ComPtr<IgaDbGridCoord>& mouse = grid->CurMouseCoord();
    if (mouse && mouse->GetColumn() == this) grid->SetCurMouseCoord(nullptr);
    // A handler may drop columns while the mouse still drags one of them.
    if (grid->FDragCol == this) grid->FDragCol = nullptr;
    if (grid->FSearch) grid->FSearch->ForgetColumn(this);
  }
  // The parent must forget this column before the memory goes, or its child list would keep a
  // dangling pointer.
  if (FParentColumn) FParentColumn->RemoveChildColumn(this);
  // Children outlive their parent and become top-level columns.
  for (TgaColumn* c : FChildColumns) c->FParentColumn = nullptr;
  FChildColumns.clear();
  if (grid) {
    // The fixed column and the count of fixed columns are reset together, since the count was
    // based on this column.
    if (grid->FixedColumn() == this) {
      grid->SetFixedColumn(nullptr);
      grid->FFixedCols = 0;
    }
    // The events are detached before the controller removes the field, so that it cannot call into
    // a half-destroyed column. A grid that is itself being destroyed skips this block, and the
    // pointer is merely forgotten.
    if (FDataField && !grid->IsDestroying()) {
      FDataField->SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent());
      FDataField->SetOnGetValueEvent(TvqGetValueEvent());
      FDataField->SetOnGetPrintTextEvent(TvqGetPrintTextEvent());
      // Cleared before the expressions are dropped, so that DropColumnExprs() no longer reaches
      // the data field through this column.
      FDataField = nullptr;
      // Expressions of other columns may refer to the field that is about to go. They are dropped
      // now and compiled again when next needed.
      if (auto* cols = GetColumns()) cols->DropColumnExprs();
      grid->DataController()->RemoveColumn(this);
    }
  }
  FDataField = nullptr;
  delete FLookupSourceLink;
  delete FFooterExpr;
  delete FTitle;
  delete FFont;
  delete FPickList;
  if (auto* cols = GetColumns()) cols->ColumnsChanged();
}

bool TgaColumn::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaColumn::IID) {
    *obj = static_cast<IgaColumn*>(this);
    return true;
  }
  return TvqInterfaceCollectionItem::GetInterface(iid, obj);
}

TgaColumnTitle* TgaColumn::CreateTitle() { return new TgaColumnTitle(this); }

TgaCustomDBGrid* TgaColumn::GetGrid() const { return FColumns ? FColumns->Grid() : nullptr; }

// FColumns is a typed copy of the collection pointer and must follow each move. In a collection of
// another class, or in none, it is null and GetGrid() returns null.
void TgaColumn::SetCollection(TCollection* Value) {
  TvqInterfaceCollectionItem::SetCollection(Value);
  FColumns = dynamic_cast<TgaDBGridColumns*>(Collection());
}
void TgaColumn::SetDataField(TgaDbDataField* AValue) { FDataField = AValue; }

String TgaColumn::GetDisplayName() const {
  String n = const_cast<TgaColumn*>(this)->GetFieldName();
  return n.empty() ? TCollectionItem::DisplayName() : n;
}

// The data field's name wins, and FFieldName serves a column without one. Code that renames a
// column has to keep both in step.
String TgaColumn::GetFieldName() { return FDataField ? FDataField->FieldName() : FFieldName; }

// Renames the column and rebinds it at once if the dataset knows the new name. An unknown name is
// no error: the column stays unbound, and GetField() may bind it later.
void TgaColumn::SetFieldName(const String& Value) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) {
    FFieldName = Value;
    return;
  }
  TField* found = nullptr;
  TDataSet* ds = grid->DataController()->Dataset();
  // No lookup while the grid loads, since the dataset may not be ready. FindField answers null for
  // an unknown name instead of raising.
  if (ds && !grid->IsLoading() && !Value.empty()) found = ds->FindField(Value);
  // Compared before FFieldName is overwritten. A change of case alone is no rename, so "Price" to
  // "PRICE" keeps the compiled expressions.
  const bool renamed = !SameText(FFieldName, Value);
  FFieldName = Value;
  // The data field must carry the new name before SetField() runs, because SetField() compares the
  // field's name with GetFieldName(), which reads the data field.
  if (FDataField && FDataField->FieldName() != Value) FDataField->SetFieldName(Value);
  SetField(found);
  FColumnChangeStates.Include(TgaColumnChangeState::gcFieldNameChanged);
  // Expressions resolve names when compiled: one naming this column may
  // now find it, or lose it.
  if (auto* cols = GetColumns(); cols && renamed) cols->DropColumnExprs();
  Changed(false);
}

// Binds on demand: a column whose field was not available when it was named finds it at a later
// read. Reading can therefore change FField and post updates.
TField* TgaColumn::GetField() {
  if (GetValueExpr()) {
    // A computed column shows its expression, never a dataset field.
    if (FField) SetField(nullptr);
    return nullptr;
  }
  TgaCustomDBGrid* grid = GetGrid();
  if (!FField && grid && !GetFieldName().empty()) {
    TDataSet* ds = grid->DataController()->Dataset();
    // A closed dataset with default fields has no field objects to find. One with persistent
    // fields can be bound while still closed.
    if (ds && (ds->Active() || !ds->DefaultFields())) SetField(ds->FindField(GetFieldName()));
  }
  return FField;
}

// The one place that changes FField. It moves the free notification, brings the name in line with
// the field and resets a column made from the dataset when it loses its field.
void TgaColumn::SetField(TField* Value) {
  // A field already being destroyed counts as none, or the column would keep a pointer to freed
  // memory.
  if (Value && Value->IsDestroying()) Value = nullptr;
  if (Value == FField) return;
  TgaCustomDBGrid* grid = GetGrid();
  if (grid) {
    // The notification follows the field: the grid stops watching the old one and starts watching
    // the new one.
    if (FField) FField->RemoveFreeNotification(grid);
    if (Value) Value->FreeNotification(grid);
  }
  FField = Value;
  // The data field is bound by name in the controller's field pass, which
  // also loads the records of a field bound to open data; a column that
  // only lets go of its field (a layout resets the bindings) leaves the
  // data field as it is, or its records would read empty.
  if (Value) {
    // Binding a field directly also names the column after it. A name that differs only in case
    // keeps its spelling.
    if (!SameText(Value->FullName(), GetFieldName())) {
      FFieldName = Value->FullName();
      if (FDataField) FDataField->SetFieldName(FFieldName);
    }
    if (FDataField && FDataField->Field() != Value)
      if (TvqCustomDataController* c = FDataField->DataController()) c->PostDHDataChange({TvqDHDataChange::ddUpdateFields});
  } else if (!FStored) {
    // A column made from the dataset is nothing without its field, so its name, binding and
    // presentation all go. A stored column skips this and keeps its name, by which GetField() can
    // bind it again when the data reopens.
    FFieldName.clear();
    if (FDataField) {
      FDataField->SetFieldName(String());
      FDataField->SetField(nullptr);
    }
    RestoreDefaults();
  }
  Changed(false);
}

void TgaColumn::ResetFieldProperties() {
  if (FDataField) FDataField->UpdateProperties(Field());
  RefreshDisplayText();
}

// The kept values are dropped before the repaint is requested, so that painting fetches fresh
// texts instead of the old ones.
void TgaColumn::RefreshDisplayText() {
  if (FDataField) FDataField->InvalidateValues();
  if (TgaCustomDBGrid* grid = GetGrid()) grid->InvalidateColumn(this);
}

// The reader's current position decides which record the value comes from. The text methods below
// swap FValueReader for a while to make this read the record they work on.
ComPtr<IgaValueField> TgaColumn::GetValueField() {
  return FValueReader && FDataField ? FValueReader->GetValueField(FDataField) : nullptr;
}

void TgaColumn::SetName(const String& Value) {
  FName = Value;
  if (auto* cols = GetColumns()) cols->ColumnsChanged();
}

// ---- presentation values -----------------------------------------------------------------------

TAlignment TgaColumn::DefaultAlignment() { return Field() ? Field()->Alignment() : TAlignment::taLeftJustify; }
TColor TgaColumn::DefaultColor() { return GetGrid() ? GetGrid()->Color() : clWindow; }
// Without a grid or colour setting the column's own font is returned, which turns a quiet copy of
// the default into a no-op.
TFont* TgaColumn::DefaultFont() {
  TgaCustomDBGrid* g = GetGrid();
  return g && g->ColorSetting() ? g->ColorSetting()->RowFont() : FFont;
}
TImeMode TgaColumn::DefaultImeMode() { return GetGrid() ? GetGrid()->FOriginalImeMode : FImeMode; }
TImeName TgaColumn::DefaultImeName() { return GetGrid() ? GetGrid()->FOriginalImeName : FImeName; }
// Either side is enough: a read-only grid makes a writable field read-only, and a read-only field
// stays so in a writable grid.
bool TgaColumn::DefaultReadOnly() {
  TgaCustomDBGrid* g = GetGrid();
  return (g && g->GetReadOnly()) || (Field() && Field()->ReadOnly());
}
Integer TgaColumn::DefaultWidth() { return GetGrid() ? GetGrid()->DefaultColWidth() : 64; }

TColor TgaColumn::GetColor() { return Has(FAssignedValues, TgaColumnValue::cvColor) ? FColor : DefaultColor(); }
TAlignment TgaColumn::GetAlignment() {
  return Has(FAssignedValues, TgaColumnValue::cvAlignment) ? FAlignment : DefaultAlignment();
}
TImeMode TgaColumn::GetImeMode() { return Has(FAssignedValues, TgaColumnValue::cvImeMode) ? FImeMode : DefaultImeMode(); }
TImeName TgaColumn::GetImeName() { return Has(FAssignedValues, TgaColumnValue::cvImeName) ? FImeName : DefaultImeName(); }
Integer TgaColumn::GetWidth() { return Has(FAssignedValues, TgaColumnValue::cvWidth) ? FWidth : DefaultWidth(); }
// While no font is explicit the default is copied in at each read, so a changed row font shows up
// without a notification.
TFont* TgaColumn::GetFont() {
  if (!Has(FAssignedValues, TgaColumnValue::cvFont)) CopyFontQuietly(FFont, DefaultFont());
  return FFont;
}
// Three levels, strongest first: a computed column is read-only unless gcoCanEditExprCell is set,
// then the explicit choice counts, then the grid or field. An explicit "writable" under a
// read-only grid therefore returns false, and CanModify() still asks the grid separately.
bool TgaColumn::GetReadOnly() {
  if (GetValueExpr() && !FColumnOptions.Contains(TgaColumnOption::gcoCanEditExprCell)) return true;
  if (Has(FAssignedValues, TgaColumnValue::cvReadOnly)) return FColumnOptions.Contains(TgaColumnOption::gcoReadOnly);
  return DefaultReadOnly();
}

void TgaColumn::SetColor(TColor Value) {
  if (Has(FAssignedValues, TgaColumnValue::cvColor) && Value == FColor) return;
  FColor = Value;
  FAssignedValues.Include(TgaColumnValue::cvColor);
  Changed(false);
}

// For a column made from the dataset the field carries the alignment. With closed data or no field
// the value is dropped.
void TgaColumn::SetAlignment(TAlignment Value) {
  if (!FStored) {
    TgaCustomDBGrid* g = GetGrid();
    if (g && g->DataController()->Active())
      if (TField* f = Field()) f->SetAlignment(Value);
    return;
  }
  if (Has(FAssignedValues, TgaColumnValue::cvAlignment) && Value == FAlignment) return;
  FAlignment = Value;
  FAssignedValues.Include(TgaColumnValue::cvAlignment);
  Changed(false);
}

// Differs from SetAlignment(): a column made from the dataset that has no open data or no field
// falls through and keeps the choice itself.
void TgaColumn::SetReadOnly(bool Value) {
  TgaCustomDBGrid* g = GetGrid();
  if (!FStored && g && g->DataController()->Active() && Field()) {
    Field()->SetReadOnly(Value);
    return;
  }
  if (Has(FAssignedValues, TgaColumnValue::cvReadOnly) && GetReadOnly() == Value) return;
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoReadOnly);
  else FColumnOptions.Exclude(TgaColumnOption::gcoReadOnly);
  FAssignedValues.Include(TgaColumnValue::cvReadOnly);
  Changed(false);
}

void TgaColumn::SetWidth(Integer Value) { InternalSetWidth(Value); }

void TgaColumn::InternalSetWidth(Integer Value) {
  TgaCustomDBGrid* g = GetGrid();
  // While the grid takes its layout from the dataset, a column made from it accepts a width only
  // if it already has an explicit one.
  const bool takes = FStored || !g || !g->LayoutFromDataset() || Has(FAssignedValues, TgaColumnValue::cvWidth);
  if (!takes) return;
  // A width equal to the default is not recorded, so the column goes on following the grid. With a
  // default of 64, setting 64 leaves the flag clear and setting 100 sets it, after which 64 is
  // stored as explicit. The value -1 stands for a hidden column in GetShowWidth() and must not
  // become a width.
  if ((Has(FAssignedValues, TgaColumnValue::cvWidth) || Value != DefaultWidth()) && Value != -1) {
    FWidth = Value;
    FAssignedValues.Include(TgaColumnValue::cvWidth);
  }
  Changed(false);
}

void TgaColumn::SetFont(TFont* Value) {
  FFont->Assign(Value);  // the change event assigns cvFont
  // Set here as well, so the flag does not depend on Assign finding a difference and firing the
  // event.
  FAssignedValues.Include(TgaColumnValue::cvFont);
  Changed(false);
}

void TgaColumn::FontChanged(TObject*) {
  FAssignedValues.Include(TgaColumnValue::cvFont);
  // The title may borrow this font, so its copy is renewed unless it has a font of its own.
  if (FTitle) FTitle->RefreshDefaultFont();
  Changed(false);
}

void TgaColumn::SetImeMode(TImeMode Value) {
  // A mode equal to the default is not recorded while none is explicit, so the column keeps
  // following the grid. SetImeName() works the same way.
  if (Has(FAssignedValues, TgaColumnValue::cvImeMode) || Value != DefaultImeMode()) {
    FImeMode = Value;
    FAssignedValues.Include(TgaColumnValue::cvImeMode);
  }
  Changed(false);
}

void TgaColumn::SetImeName(const TImeName& Value) {
  if (Has(FAssignedValues, TgaColumnValue::cvImeName) || Value != DefaultImeName()) {
    FImeName = Value;
    FAssignedValues.Include(TgaColumnValue::cvImeName);
  }
  Changed(false);
}

void TgaColumn::SetButtonStyle(TgaColumnButtonStyle Value) {
  if (Value == FButtonStyle) return;
  FButtonStyle = Value;
  // Check box columns lose their sortable option. Switching to another style later does not bring
  // it back.
  if (Value == TgaColumnButtonStyle::gcbsCheckBox) FColumnOptions.Exclude(TgaColumnOption::gcoSortable);
  Changed(false);
}

// The list is made at the first read, so a null FPickList means that nobody has asked for one.
TStrings* TgaColumn::GetPickList() {
  if (!FPickList) FPickList = new TStringList();
  return FPickList;
}
// Null frees the list. Anything else is copied into the column's own list, and the caller keeps
// its object.
void TgaColumn::SetPickList(TStrings* Value) {
  if (!Value) {
    delete FPickList;
    FPickList = nullptr;
    return;
  }
  GetPickList()->Assign(Value);
}

void TgaColumn::SetPopupMenu(TComponent* Value) {
  FPopupMenu = Value;
  if (Value && GetGrid()) Value->FreeNotification(GetGrid());
}

void TgaColumn::SetTitle(TgaColumnTitle* Value) { FTitle->Assign(Value); }

bool TgaColumn::IsColorStored() { return Has(FAssignedValues, TgaColumnValue::cvColor) && FColor != DefaultColor(); }
bool TgaColumn::IsWidthStored() { return Has(FAssignedValues, TgaColumnValue::cvWidth) && FWidth != DefaultWidth(); }
bool TgaColumn::IsAlignmentStored() {
  return Has(FAssignedValues, TgaColumnValue::cvAlignment) && FAlignment != DefaultAlignment();
}
bool TgaColumn::IsImeModeStored() { return Has(FAssignedValues, TgaColumnValue::cvImeMode) && FImeMode != DefaultImeMode(); }
bool TgaColumn::IsImeNameStored() { return Has(FAssignedValues, TgaColumnValue::cvImeName) && FImeName != DefaultImeName(); }
bool TgaColumn::IsReadOnlyStored() {
  return Has(FAssignedValues, TgaColumnValue::cvReadOnly) && GetReadOnly() != DefaultReadOnly();
}
bool TgaColumn::IsFontStored() { return Has(FAssignedValues, TgaColumnValue::cvFont); }

// Clears the presentation flags and the title, font, pick list and button style. The field name
// and FColumnOptions stay, so a hidden column remains hidden even though its cvVisible flag is
// gone.
void TgaColumn::RestoreDefaults() {
  const bool fontAssigned = Has(FAssignedValues, TgaColumnValue::cvFont);
  FTitle->RestoreDefaults();
  FAssignedValues = TgaColumnValues();
  // Copied quietly after the flags are cleared. A normal Assign would fire the change event and
  // set cvFont again.
  CopyFontQuietly(FFont, DefaultFont());
  delete FPickList;
  FPickList = nullptr;
  FButtonStyle = TgaColumnButtonStyle::gcbsNone;
  Changed(fontAssigned);
}

void TgaColumn::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TgaColumn*>(Source);
  if (!src) {
    TvqInterfaceCollectionItem::Assign(Source);
    return;
  }
  TgaDBGridColumns* cols = GetColumns();
  // Holds the updates back while the setters below run, so that the grid reacts once at the end.
  // EndUpdate() runs even if a setter throws.
  if (cols) cols->BeginUpdate();
  auto end = Finally([cols] {
    if (cols) cols->EndUpdate();
  });
  // Starting from defaults makes the copy complete: what is not explicit in the source is not
  // explicit here afterwards either.
  RestoreDefaults();
  // The name goes before the values. In a column made from the dataset, losing the old field
  // restores the defaults, and alignment and read-only are written to whichever field is bound.
  SetFieldName(src->GetFieldName());
  const TgaColumnValues v = src->FAssignedValues;
  if (Has(v, TgaColumnValue::cvColor)) SetColor(src->GetColor());
  if (Has(v, TgaColumnValue::cvWidth)) SetWidth(src->GetWidth());
  if (Has(v, TgaColumnValue::cvFont)) SetFont(src->GetFont());
  if (Has(v, TgaColumnValue::cvImeMode)) SetImeMode(src->GetImeMode());
  if (Has(v, TgaColumnValue::cvImeName)) SetImeName(src->GetImeName());
  if (Has(v, TgaColumnValue::cvAlignment)) SetAlignment(src->GetAlignment());
  if (Has(v, TgaColumnValue::cvReadOnly)) SetReadOnly(src->GetReadOnly());
  FTitle->Assign(src->FTitle);
  FDropDownRows = src->FDropDownRows;
  SetButtonStyle(src->FButtonStyle);
  // The source's pointer is read directly. GetPickList() would create an empty list in a column
  // that had none.
  SetPickList(src->FPickList);
  SetPopupMenu(src->FPopupMenu);
  // Copied last and as a whole, overriding what the setters above did to single options, such as
  // the sortable option removed by the check box style.
  FColumnOptions = src->FColumnOptions;
}

// ---- options, visibility and the header tree ---------------------------------------------------

void TgaColumn::SetColumnOptions(TgaColumnOptions Value) {
  if (Value == FColumnOptions) return;
  using enum TgaColumnOption;
  // The setters below change FColumnOptions as they run, so the comparison needs the set as it was
  // at the start.
  const TgaColumnOptions old = FColumnOptions;
  auto changed = [&](TgaColumnOption o) { return old.Contains(o) != Value.Contains(o); };
  // Options with side effects go through their setters, which also maintain flags, the summary
  // kind or the layout.
  if (changed(gcoReadOnly)) SetReadOnly(Value.Contains(gcoReadOnly));
  if (changed(gcoFixed)) SetFixed(Value.Contains(gcoFixed));
  if (changed(gcoTotalColumn)) SetTotalColumn(Value.Contains(gcoTotalColumn));
  if (changed(gcoVisible)) SetVisible(Value.Contains(gcoVisible));
  if (changed(gcoExpanded)) SetExpanded(Value.Contains(gcoExpanded));
  // The whole set is stored afterwards, because a setter may return early. A fixed column without
  // gcoVisible already counts as visible, so SetVisible(true) does nothing and the option arrives
  // only here.
  FColumnOptions = Value;
  if (changed(gcoShowSortIcon) || changed(gcoConfigNoVisible) || changed(gcoAlwaysShowEditor)) Changed(false);
}

// A column with gcoVisible also needs every ancestor to be visible. Without it the fixed option
// alone makes the column visible, and the ancestors are not asked.
bool TgaColumn::GetVisible() {
  if (FColumnOptions.Contains(TgaColumnOption::gcoVisible)) return !FParentColumn || FParentColumn->GetVisible();
  return FColumnOptions.Contains(TgaColumnOption::gcoFixed);
}

void TgaColumn::SetVisible(bool Value) {
  // Compares the effective visibility, not the option. Under a hidden parent a call with false
  // changes nothing, so the column shows again together with its parent.
  if (GetVisible() == Value) return;
  FAssignedValues.Include(TgaColumnValue::cvVisible);
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoVisible);
  else FColumnOptions.Exclude(TgaColumnOption::gcoVisible);
  Changed(true);
}

bool TgaColumn::GetFixed() { return FColumnOptions.Contains(TgaColumnOption::gcoFixed); }
void TgaColumn::SetFixed(bool Value) {
  if (GetFixed() == Value) return;
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoFixed);
  else FColumnOptions.Exclude(TgaColumnOption::gcoFixed);
  Changed(true);
}
// Goes by position in the grid: the first FFixedCols columns are fixed, whatever gcoFixed says.
// GetFixed() reports the option instead.
bool TgaColumn::IsFixed() { return GetGrid() && Index() < GetGrid()->FFixedCols; }

bool TgaColumn::GetExpanded() { return FColumnOptions.Contains(TgaColumnOption::gcoExpanded); }
// Either a header with child columns in a grid that allows expanding, or a field whose type has
// parts of its own.
bool TgaColumn::GetExpandable() {
  if (!FChildColumns.empty() && GetGrid() && GetGrid()->ColumnExpandable()) return true;
  TField* f = Field();
  return f && (f->DataType() == TFieldType::ftADT || f->DataType() == TFieldType::ftArray);
}
void TgaColumn::SetExpanded(bool Value) {
  if (GetExpanded() == Value) return;
  FAssignedValues.Include(TgaColumnValue::cvExpanded);
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoExpanded);
  else FColumnOptions.Exclude(TgaColumnOption::gcoExpanded);
  Changed(true);
}

// An expanded column is replaced by its children, so it does not show itself, and a child shows
// only if every ancestor is expanded. With child B under A, expanding A hides A and shows B, and
// collapsing A reverses that.
bool TgaColumn::GetShowing() {
  if (GetExpanded() || !GetVisible() || FInFixedHide) return false;
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn)
    if (!p->GetExpanded()) return false;
  return true;
}
Integer TgaColumn::GetShowWidth() { return GetShowing() ? GetWidth() : -1; }

void TgaColumn::SetParentColumn(TgaColumn* Value) {
  if (Value == FParentColumn) return;
  // DescendedFrom() counts the column itself, so this rejects both a column as its own parent and
  // a loop through its children. With a loop, walks up the tree such as Depth() would not end.
  if (Value && Value->DescendedFrom(this)) throw Exception(SParentColumnIsChild);
  if (FParentColumn) FParentColumn->RemoveChildColumn(this);
  FParentColumn = Value;
  if (Value) Value->AddChildColumn(this);
  Changed(true);
}
void TgaColumn::AddChildColumn(TgaColumn* AColumn) {
  FChildColumns.push_back(AColumn);
  // Only marked here; the sort waits for the next GetChildColumns(), so adding many children costs
  // one sort.
  FChildrenSorted = false;
}
void TgaColumn::RemoveChildColumn(TgaColumn* AColumn) {
  // Removing an entry keeps the order of the rest, so the sorted mark stays valid.
  FChildColumns.erase(std::remove(FChildColumns.begin(), FChildColumns.end(), AColumn), FChildColumns.end());
}
Integer TgaColumn::GetParentColumnIndex() { return FParentColumn ? FParentColumn->Index() : -1; }
void TgaColumn::SetParentColumnIndex(Integer AIndex) {
  TgaDBGridColumns* cols = GetColumns();
  // An index outside the collection means no parent, matching the -1 that GetParentColumnIndex()
  // returns for a top-level column.
  SetParentColumn(cols && AIndex >= 0 && AIndex < cols->Count() ? cols->GetColumn(AIndex) : nullptr);
}

Integer TgaColumn::Depth() {
  Integer d = 0;
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn) ++d;
  return d;
}
// A column counts as descended from itself; SetParentColumn() relies on that.
bool TgaColumn::DescendedFrom(TgaColumn* AColumn) {
  if (!AColumn) return false;
  for (TgaColumn* p = this; p; p = p->FParentColumn)
    if (p == AColumn) return true;
  return false;
}

Integer TgaColumn::GetChildColumnsCount() { return Integer(FChildColumns.size()); }
TgaColumn* TgaColumn::GetChildColumns(Integer AIndex) {
  if (!FChildrenSorted) SortChildColumns();
  // An index out of range throws here rather than reading past the end.
  return FChildColumns.at(size_t(AIndex));
}
void TgaColumn::SortChildColumns() {
  // While SetIndex() moves columns the indexes are in flux. The list stays marked unsorted and is
  // sorted at a later read.
  if (FInSetIndex) return;
  std::stable_sort(FChildColumns.begin(), FChildColumns.end(), SortColumnsAsVisibleSequence);
  FChildrenSorted = true;
}
// Visible children come before hidden ones, and within each group the collection index decides.
// Equal columns compare as false, as the sort requires.
bool TgaColumn::SortColumnsAsVisibleSequence(TgaColumn* A, TgaColumn* B) {
  const bool va = A->GetVisible(), vb = B->GetVisible();
  if (va != vb) return va;
  return A->Index() < B->Index();
}

Integer TgaColumn::GetLowestChildIndex() {
  TgaColumn* c = this;
  while (!c->FChildColumns.empty()) c = c->FChildColumns.front();
  return c->Index();
}

void TgaColumn::SetIndex(Integer Value) {
  FInSetIndex = true;
  auto done = Finally([this] {
    FInSetIndex = false;
    // The move changes this column's place among its siblings, so the parent must sort its list
    // again. This runs on exceptions too.
    if (FParentColumn) FParentColumn->FChildrenSorted = false;
  });
  InternalSetIndex(Value);
}

void TgaColumn::InternalSetIndex(Integer Value) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!FStored) {
    // The order of columns made from the dataset is the order of its fields, so the field is
    // moved. If the layout lock is not granted, the field stays where it is.
    if (grid && grid->DataController()->Active() && grid->AcquireLayoutLock()) {
      auto end = Finally([grid] { grid->EndLayout(); });
      TgaDBGridColumns* cols = GetColumns();
      if (Value >= 0 && Value < cols->Count()) {
        // The target is looked up at this column's own depth, so a nested column trades places
        // with a column of its level rather than with a group header.
        TgaColumn* other = grid->ColumnAtDepth(cols->GetColumn(Value), Depth());
        TField* mine = Field();
        TField* theirs = other ? other->Field() : nullptr;
        if (mine && theirs) mine->SetIndex(theirs->Index());
      }
    }
    TCollectionItem::SetIndex(Value);
    return;
  }
  if (grid) grid->BeginLayout();
  auto end = Finally([grid] {
    if (grid) grid->EndLayout();
  });
  // The children keep their order behind (or in front of) the column.
  std::vector<TgaColumn*> children = FChildColumns;
  // Works on a sorted copy, so the loops below do not depend on the member list while indexes
  // change.
  std::stable_sort(children.begin(), children.end(), [](TgaColumn* a, TgaColumn* b) { return a->Index() < b->Index(); });
  // Moving right, the column goes first and each child then lands behind it at the same target.
  // From P C1 C2 X with target 3: C1 C2 X P, then C2 X P C1, then X P C1 C2.
  if (GetLowestChildIndex() < Value) {
    TCollectionItem::SetIndex(Value);
    for (TgaColumn* c : children) c->SetIndex(Value);
  } else {
    // Moving left, the children go first, last one foremost. From X P C1 C2 with target 0: C2 X P
    // C1, then C1 C2 X P, then P C1 C2 X. SetIndex() on a child takes its own children along.
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->SetIndex(Value);
    TCollectionItem::SetIndex(Value);
  }
}

// ---- totals and footer -------------------------------------------------------------------------

bool TgaColumn::GetTotalColumn() { return FColumnOptions.Contains(TgaColumnOption::gcoTotalColumn); }
void TgaColumn::SetTotalColumn(bool Value) {
  if (Value) {
    FColumnOptions.Include(TgaColumnOption::gcoTotalColumn);
    // A summary kind chosen earlier is kept; a sum is only the fallback for a column that had
    // none.
    if (FDataField && FDataField->SummaryKind() == TvqSummaryKind::skNone) FDataField->SetSummaryKind(TvqSummaryKind::skSum);
  } else {
    // Switching off forgets the kind, so switching on again gives a sum even if the column showed
    // another summary before.
    if (FDataField) FDataField->SetSummaryKind(TvqSummaryKind::skNone);
    FColumnOptions.Exclude(TgaColumnOption::gcoTotalColumn);
  }
  Changed(false);
}
TvqSummaryKind TgaColumn::GetTotalKind() { return FDataField ? FDataField->SummaryKind() : TvqSummaryKind::skNone; }
void TgaColumn::SetTotalKind(TvqSummaryKind Value) {
  if (FDataField) FDataField->SetSummaryKind(Value);
}

void TgaColumn::SetFooterValue(const String& Value) { FFooterValue = Value; }

// Compiles a footer of the form "$(...)". The pointer is cleared first, so anything that is not an
// expression, or does not compile, leaves it null and the text is shown.
void TgaColumn::UpdateFooterExpression() {
  delete FFooterExpr;
  FFooterExpr = nullptr;
  const String& t = FFooterValue;
  // More than three characters are needed, since "$()" holds no expression.
  if (t.size() <= 3 || t.compare(0, 2, "$(") != 0 || t.back() != ')') return;
  try {
    // Cuts off "$(" and ")": "$(price*2)" has 10 characters, so 7 are taken from position 2,
    // giving "price*2".
    FFooterExpr = CreateExpression(t.substr(2, t.size() - 3), TIdentifierFunction(this, &TgaColumn::DoParseExprIdent))
                      .release();
  } catch (...) {
    // A footer that does not compile shows its text as it is.
  }
}

// True for a column that totals in the footer with a summary of its own kind.
static bool HasFooterSummary(TgaColumn* AColumn) {
  // All three are needed: the option may be set on a column without a data field, or with its kind
  // set back to none.
  return AColumn->GetTotalColumn() && AColumn->DataField() && AColumn->GetTotalKind() != TvqSummaryKind::skNone;
}

// A footer text takes precedence over a summary. Dropped expressions are compiled first, or the
// raw "$(...)" text would be returned in place of its result.
Variant TgaColumn::InternalGetFootValue() {
  if (auto* cols = GetColumns()) cols->CheckColumnExprs();
  if (!FFooterValue.empty()) return FFooterExpr ? Variant(double(FFooterExpr->AsFloat())) : Variant(FFooterValue);
  if (HasFooterSummary(this)) return FDataField->GetFooterSummaryValue(GetTotalKind());
  return Variant::Null();
}

String TgaColumn::GetFooterValue() {
  // Hidden content is settled before anything is computed. The mask appears only under a total
  // column; elsewhere the footer stays empty.
  if (IsHideContent()) return GetTotalColumn() ? FHideContentStr : String();
  String text;
  if (!FFooterValue.empty()) text = VarToStr(InternalGetFootValue());
  else if (HasFooterSummary(this)) text = FDataField->GetFootSummaryText(GetTotalKind());
  if (CanGetDisplayText()) {
    TgaCustomDBGrid* grid = GetGrid();
    ComPtr<IgaValueReader> reader = grid->DataController()->RecordValueReader();
    // Holding the old reader in a ComPtr keeps it alive while another takes its place. Both the
    // position and the reader are put back even if the grid's text handler throws.
    ComPtr<IgaValueReader> saved = FValueReader;
    FValueReader = reader;
    // The footer belongs to no record, so the reader is moved to -1 for the handler, which also
    // receives -1 as the record.
    reader->PushPosition(-1);
    auto restore = Finally([&] {
      reader->PopPosition();
      FValueReader = saved;
    });
    grid->DoGetDisplayColumnText(this, text, -1);
  }
  return text;
}

// ---- value expressions -------------------------------------------------------------------------

String TgaColumn::GetValueExpression() { return FDataField ? FDataField->Expression() : String(); }
// Compiles pending expressions before answering, so a null result means there is no usable
// expression, not one still waiting.
TvqExpression* TgaColumn::GetValueExpr() {
  if (auto* cols = GetColumns()) cols->CheckColumnExprs();
  return FDataField ? FDataField->ValueExpr() : nullptr;
}

void TgaColumn::SetValueExpression(const String& Value) {
  if (!FDataField || Value == FDataField->Expression()) return;
  // The mark belonged to the old expression. Compiling the new one sets it again if that names a
  // hidden column.
  FHideExprValue = false;
  FDataField->SetExpression(Value);
}

void TgaColumn::UpdateValueExpr() {
  if (!FDataField) return;
  // The old expression goes before the new text is compiled, so a failure leaves none rather than
  // an outdated one. The text itself remains.
  FDataField->SetValueExpr(nullptr);
  const String text = FDataField->Expression();
  if (text.empty()) return;
  try {
    // Ownership passes to the data field with release().
    FDataField->SetValueExpr(CreateExpression(text, TIdentifierFunction(this, &TgaColumn::DoParseExprIdent)).release());
  } catch (...) {
    // The compiler may have met a hidden column before it failed, so the mark set on the way is
    // taken back.
    FHideExprValue = false;
  }
}

// Called for the identifiers met while compiling value and footer expressions. The calculator
// resolves the name, and a field reference must also match a column of this grid.
TvqExpression* TgaColumn::DoParseExprIdent(const String& AName, TvqParameterList* AParams) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) return nullptr;
  TvqExpression* result = grid->GetCalculator()->ParseExprIdent(AName, AParams);
  if (dynamic_cast<TvqDbFieldExpr*>(result)) {
    TgaColumn* named = GetColumns()->FindByFieldName(AName);
    if (!named) {
      // The expression is still owned here and must be freed before throwing. The exception ends
      // in the catch of the method that started the compilation.
      delete result;
      throw Exception(SProgramLogicError);
    }
    // A result computed from hidden content would reveal it, so it is hidden as well. As
    // IsHideContent() also covers computed columns, the mark passes along a chain of expressions.
    if (named->IsHideContent()) FHideExprValue = true;
  }
  return result;
}

// Goes by the expression text, not by the compiled object. A text that failed to compile still
// passes, and GetCalcValue() then yields Null.
bool TgaColumn::CanCalcRecord(Integer) {
  return !GetValueExpression().empty() && !FColumnOptions.Contains(TgaColumnOption::gcoNoCalc);
}

Variant TgaColumn::GetCalcValue(Integer ARecordIndex) {
  // Coming back to a record under computation is a cycle in the
  // expressions: stop it here, before the machine stack runs out.
  if (std::find(FCalcingRecords.begin(), FCalcingRecords.end(), ARecordIndex) != FCalcingRecords.end())
    throw EvqExprStackOverflow("stack overflow", this);
  // The list works as a stack of nested computations. A running total in row 5 that reads row 4,
  // which reads row 3, holds 5, 4, 3 with no conflict; asking for row 5 again would stop.
  FCalcingRecords.push_back(ARecordIndex);
  FCalcing = true;
  // Popped on exceptions as well, or the record would look busy from then on. FCalcing stays true
  // until the outermost computation ends.
  auto done = Finally([this] {
    FCalcingRecords.pop_back();
    FCalcing = !FCalcingRecords.empty();
  });
  TvqExpression* expr = GetValueExpr();
  TgaCustomDBGrid* grid = GetGrid();
  if (!expr || !grid) return Variant::Null();
  // With this option a blank record shows nothing instead of a result computed from empty fields.
  if (grid->Options().Contains(TgaDBGridOption::dgDisCalcBlankRecord) && grid->RecordIsBlank(ARecordIndex))
    return Variant::Null();
  try {
    return Variant(double(grid->GetCalculator()->CalcAsFloat(ARecordIndex, expr)));
  } catch (const EvqExprStackOverflow&) {
    // This and the next two exceptions steer the calculation and must reach the outer caller.
    // Other errors end as Null, so one bad record does not stop the rest.
    throw;
  } catch (const EvqSummaryRecursive&) {
    throw;
  } catch (const EvqNewSummary&) {
    throw;
  } catch (...) {
    return Variant::Null();
  }
}

// A computed column with gcoNoCalc matches neither branch, so AValue stays as it was passed in.
// Without an expression the value becomes Null.
void TgaColumn::DoGetValue(TvqValueDef*, Integer ARecordIndex, Variant& AValue) {
  if (CanCalcRecord(ARecordIndex)) AValue = GetCalcValue(ARecordIndex);
  else if (!GetValueExpr()) AValue = Variant::Null();
}

bool TgaColumn::IsHideContent() {
  if (FColumnOptions.Contains(TgaColumnOption::gcoHideContent)) return true;
  // The mark counts only while there is a compiled expression, since a footer that names a hidden
  // column can set it too.
  return FHideExprValue && GetValueExpr();
}

void TgaColumn::SetExprValueType(TFieldType Value) {
  if (FDataField) FDataField->SetExprValueType(Value);
}
TFieldType TgaColumn::ExprValueType() { return FDataField ? FDataField->ExprValueType() : TFieldType::ftUnknown; }

// ---- texts -------------------------------------------------------------------------------------

String TgaColumn::GetDisplayFormat() { return FDataField ? FDataField->DisplayFormat() : String(); }
void TgaColumn::SetDisplayFormat(const String& Value) {
  if (!FDataField || FDataField->DisplayFormat() == Value) return;
  FDataField->SetDisplayFormat(Value);
  // Texts made under the old format are dropped: an editor opened next
  // must not start from them, nor a record reload later replace what was typed.
  FDataField->InvalidateValues();
  if (TgaCustomDBGrid* g = GetGrid()) g->Invalidate();
}

// The grid's text handler runs only outside the designer and with open data. As a grid is
// required, callers may use GetGrid() without a further test.
bool TgaColumn::CanGetDisplayText() {
  TgaCustomDBGrid* g = GetGrid();
  return g && !g->IsDesigning() && g->DataController()->Active();
}
bool TgaColumn::NeedCustomDisplayText() { return FColumnOptions.Contains(TgaColumnOption::gcoCustomText); }
bool TgaColumn::TextStoredField() {
  return IsLookupColumn() || IsHideContent() || FColumnOptions.Contains(TgaColumnOption::gcoCustomText);
}
bool TgaColumn::GetItemSortByDisplayText() {
  return IsLookupColumn() || FColumnOptions.Contains(TgaColumnOption::gcoCustomSort);
}

// AText arrives with a text already in it and is replaced only where a rule applies; otherwise it
// stays. A format "0.00" turns 2.5 into "2.50" if the decimal separator is a point.
void TgaColumn::GetDisplayFieldText(Integer ARecordIndex, String& AText) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid || !FDataField) return;
  const Variant v = grid->DataController()->GetInternalValue(ARecordIndex, FDataField);
  const String fmt = GetDisplayFormat();
  TField* display = GetDisplayField();
  if (!display) {
    // Computed columns come this way, having no dataset field. The data field's type decides
    // whether the format applies.
    if (!fmt.empty() && IsNumericFieldType(FDataField->GetFieldType()) && !v.IsNull()) AText = FormatFloat(fmt, v.AsExtended());
  } else if (IsLookupColumn()) {
    // LocateKey() puts the lookup dataset on the matching row, and the list field is read from
    // there. A key that is not found leaves AText unchanged.
    if (LocateKey(v)) AText = FListDbField->DisplayText();
  } else if (!fmt.empty() && dynamic_cast<TNumericField*>(display) && !v.IsNull()) {
    AText = FormatFloat(fmt, v.AsExtended());
  }
}

// The first matching rule wins: hidden content, lookup, then the formatted value, which a check
// box replaces and the grid's handler may still change.
void TgaColumn::DoGetDisplayText(TvqValueDef*, Integer ARecordIndex, String& AText) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) return;
  ComPtr<IgaValueReader> reader = grid->DataController()->RecordValueReader();
  ComPtr<IgaValueReader> saved = FValueReader;
  FValueReader = reader;
  // Code that reads the column's value during the handler now sees this record instead of the one
  // the grid is on.
  reader->PushPosition(ARecordIndex);
  auto restore = Finally([&] {
    reader->PopPosition();
    FValueReader = saved;
  });
  // Tested first, so neither the formatted value nor the handler sees the cell. Blank records get
  // no mask.
  if (IsHideContent()) {
    AText = grid->RecordIsBlank(ARecordIndex) ? String() : FHideContentStr;
    return;
  }
  if (IsLookupColumn()) {
    ComPtr<IgaValueField> vf = GetValueField();
    // The order matters: LocateKey() moves the lookup dataset before the list field is read. A
    // missing key or list field gives an empty text.
    AText = vf && LocateKey(vf->GetValue()) && FListDbField ? FListDbField->AsString() : String();
    return;
  }
  if (FDataField) GetDisplayFieldText(ARecordIndex, AText);
  if (FButtonStyle == TgaColumnButtonStyle::gcbsCheckBox) {
    ComPtr<IgaValueField> vf = GetValueField();
    // The check mark replaces the text made above, and the grid's handler is not asked for such
    // columns.
    AText = IsCheckBoxChecked(vf.Get()) ? String(SCheckMark) : String();
  } else if (CanGetDisplayText()) {
    grid->DoGetDisplayColumnText(this, AText, ARecordIndex);
  }
}

void TgaColumn::DoGetGroupDisplayText(TvqDataRow* ARow, String& AText) {
  if (IsHideContent()) {
    AText = FHideContentStr;
    return;
  }
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid || !FDataField || !ARow || ARow->RowType() != TgaDataRowType::drGroupFooterRow) return;
  // With dgDisplayZero zero subtotals are wanted, so the text stays as it came.
  if (grid->Options().Contains(TgaDBGridOption::dgDisplayZero)) return;
  if (!IsNumericFieldType(FDataField->GetFieldType()) || GetTotalKind() == TvqSummaryKind::skNone) return;
  // A Null summary is blanked as well, and the sign does not matter: -0.0001 is cleared, 0.0002
  // stays.
  const Variant v = FDataField->GetGroupSummaryValue(ARow->RowIndex(), GetTotalKind());
  // Sums of fractions leave dust such as 0.00004: a subtotal that small
  // counts as zero and is blanked.
  if (v.IsNull() || std::fabs(double(float(v.AsDouble()))) <= 0.0001) AText.clear();
}

void TgaColumn::DoGetPrintText(TvqValueDef*, Integer ARowIndex, String& AText) {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) return;
  // The event passes a row position, which grouping or sorting can make differ from the record
  // index, so it is translated first.
  GetPrintText(grid->GetDataRows(ARowIndex)->RecordIndex(), AText);
}
// Leaves AText as it came.
void TgaColumn::GetPrintText(Integer, String&) {}

String TgaColumn::GetUserFieldName() {
  if (!FUserFieldName.empty()) return FUserFieldName;
  String s = FTitle->Caption();
  // Walks up the header tree and puts each parent's caption in front with no separator: "City"
  // under "Address" gives "AddressCity".
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn) s = p->FTitle->Caption() + s;
  return s;
}
String TgaColumn::GetPrintCaption() {
  return Has(FAssignedValues, TgaColumnValue::cvPrintCaption) ? FPrintCaption : GetUserFieldName();
}
// The explicit print name first, then the field name, then the captions, so a column without a
// field still gets a name.
String TgaColumn::GetPrintFieldName() {
  if (!FPrintFieldName.empty()) return FPrintFieldName;
  String n = GetFieldName();
  return n.empty() ? GetUserFieldName() : n;
}
// Without a bound field there is no size of the data: 0.
Integer TgaColumn::GetPrintFieldSize() { return Field() ? Field()->Size() : 0; }

// A bound text field limits input to its own size, for example 20. Text and numbers without such a
// field get 255 characters, other types 1024.
Integer TgaColumn::GetEditLimit() {
  TField* f = Field();
  if (f && IsStringType(f->DataType())) return f->Size();
  const TFieldType t = FDataField ? FDataField->GetFieldType() : TFieldType::ftUnknown;
  if (IsStringType(t)) return 255;
  return IsNumericFieldType(t) ? 255 : 1024;
}

String TgaColumn::GetEditMask() {
  if (!FEditMask.empty()) return FEditMask;
  if (GetFilterFieldType() == TgaFilterFieldType::fdDatetime) {
    // The date separator goes into the mask, while the order stays year, month, day. With "/" the
    // result is "!0000/09/00".
    const String sep(1, DateSeparator);
    return Format("!0000%s09%s00", {sep, sep});
  }
  return String();
}

// ---- editing, sorting and filtering ------------------------------------------------------------

bool TgaColumn::CanModify() {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) return false;
  bool result = grid->CanModifyGrid();
  if (result) {
    TField* f = Field();
    // A computed column has no field, so the result is false here and only the grid's hook below
    // can allow editing.
    result = !GetReadOnly() && f && f->CanModify();
    if (result) {
      using enum TFieldType;
      const TFieldType t = f->DataType();
      // The ranges rely on the order of the TFieldType values. Typed text cannot be stored in such
      // fields as it is, so they need an OnSetText handler to convert it.
      const bool blobLike = t == ftBytes || t == ftVarBytes || (t >= ftBlob && t <= ftCursor) || (t >= ftADT && t <= ftDataSet);
      if (blobLike && !f->OnSetText) result = false;
    }
  }
  // The grid's hook comes last and receives the result so far. It is not asked for a read-only
  // grid, nor for a computed column without gcoCanEditExprCell.
  if ((!GetValueExpr() || FColumnOptions.Contains(TgaColumnOption::gcoCanEditExprCell)) && !grid->GetReadOnly())
    grid->DoCanEditModify(this, result);
  return result;
}

bool TgaColumn::CanEditAlwaysShow() {
  TgaCustomDBGrid* grid = GetGrid();
  if (!grid) return false;
  return (FColumnOptions.Contains(TgaColumnOption::gcoAlwaysShowEditor) ||
          grid->Options().Contains(TgaDBGridOption::dgAlwaysShowEditor)) &&
         grid->NeedShowEditor();
}

bool TgaColumn::IsAlwaysShowButton() {
  return FButtonStyle == TgaColumnButtonStyle::gcbsEllipsis && FColumnOptions.Contains(TgaColumnOption::gcoAlwaysShowEditBtn);
}
void TgaColumn::DoButonClick(TObject*) {
  if (OnEditButtonClick) OnEditButtonClick(this);
}
void TgaColumn::DoPressReturnKey(TObject*) {
  if (OnPressReturnKeyEvent) OnPressReturnKeyEvent(this);
}

// The grid-wide dgDisSort overrides the column's own option.
bool TgaColumn::GetSortable() {
  TgaCustomDBGrid* g = GetGrid();
  return FColumnOptions.Contains(TgaColumnOption::gcoSortable) && !(g && g->Options().Contains(TgaDBGridOption::dgDisSort));
}
bool TgaColumn::GetSortIconVisible() { return FColumnOptions.Contains(TgaColumnOption::gcoShowSortIcon); }

void TgaColumn::Sort(TvqDataSortOrder AOrder, bool AFlag) {
  if (TgaCustomDBGrid* g = GetGrid()) g->SortByColumn(this, AOrder, AFlag);
}

Integer TgaColumn::DoCompareRecord(Integer ARecordIndex1, Integer ARecordIndex2, Integer AMode) {
  TgaCustomDBGrid* g = GetGrid();
  if (!g) return 2147483647;
  // AMode carries the sort order as a plain integer and is turned back into the enumeration here.
  return g->DoCompareRecord(ARecordIndex1, ARecordIndex2, this, TvqDataSortOrder(AMode));
}

void TgaColumn::GetFilterDataValue(Integer ARecordIndex, Variant& AValue) {
  TvqAssignValueArgs args;
  args.Column = this;
  args.RecordIndex = ARecordIndex;
  // The value starts out marked as invalid, so a request nobody answered can be told from an
  // answer of Null.
  AssignInvalidValue(args.Value);
  if (TgaCustomDBGrid* g = GetGrid()) g->GetFilterDataValue(&args);
  AValue = args.Value;
}

TgaFilterFieldType TgaColumn::GetFilterFieldType() {
  return FDataField ? FDataField->GetFilterFieldType() : TgaFilterFieldType::fdText;
}
void TgaColumn::SetFilterFieldType(TgaFilterFieldType Value) {
  if (FDataField) FDataField->SetFilterFieldType(Value);
}

bool TgaColumn::ShowGroupTitle() { return FDataField && FDataField->ShowGroupTitle(); }
void TgaColumn::SetShowGroupTitle(bool Value) {
  if (FDataField) FDataField->SetShowGroupTitle(Value);
}
bool TgaColumn::ShowGroupFooter() { return FDataField && FDataField->GroupFooter(); }
void TgaColumn::SetShowGroupFooter(bool Value) {
  if (FDataField) FDataField->SetGroupFooter(Value);
}

TObject* TgaColumn::GetRelatedObject() { return FDataField; }
ComPtr<IgaColumnTitle> TgaColumn::GetColumnTitle() { return ComPtr<IgaColumnTitle>(FTitle); }

// ---- lookup columns ----------------------------------------------------------------------------

TgaLookupSourceLink* TgaColumn::LookupSourceLink() {
  // Made on first use, so a column without a lookup source carries no link. GetLookupSource()
  // reads the pointer itself and does not create one.
  if (!FLookupSourceLink) {
    FLookupSourceLink = new TgaLookupSourceLink();
    // Changed lookup data calls for a repaint, while changed fields mean that the key and list
    // fields must be found again.
    FLookupSourceLink->OnDatasetChanged = TNotifyEvent(this, &TgaColumn::DataChanged);
    FLookupSourceLink->OnFieldsChanged = TNotifyEvent(this, &TgaColumn::UpdateDataFields);
  }
  return FLookupSourceLink;
}
TDataSource* TgaColumn::GetLookupSource() { return FLookupSourceLink ? FLookupSourceLink->DataSource() : nullptr; }
void TgaColumn::SetLookupSource(TDataSource* Value) {
  LookupSourceLink()->SetDataSource(Value);
  if (Value && GetGrid()) Value->FreeNotification(GetGrid());
  // Called directly, so the key and list fields belong to the new source at once.
  UpdateDataFields();
}
// The lookup dataset must be open. While it is closed the column behaves like an ordinary one and
// shows its own field.
bool TgaColumn::IsLookupColumn() {
  return FLookupSourceLink && FLookupSourceLink->Active() && !FKeyFieldName.empty();
}
void TgaColumn::UpdateDataFields(TObject*) {
  // Cleared before the tests, so no early return leaves a pointer into the previous dataset.
  FKeyDbField = nullptr;
  FListDbField = nullptr;
  if (!FLookupSourceLink || !FLookupSourceLink->Active() || FKeyFieldName.empty()) return;
  TDataSet* ds = FLookupSourceLink->DataSet();
  // An unknown list field gives null, not an error, so code that reads it has to test for null.
  FListDbField = ds->FindField(FListFieldName);
  FKeyDbField = ds->FindField(FKeyFieldName);
}
TField* TgaColumn::GetDisplayField() { return IsLookupColumn() ? FListDbField : Field(); }

// Moves the lookup dataset to the row with this key and leaves it there, so the caller can read
// the list field. A Null key, a closed dataset or an error counts as not found.
bool TgaColumn::LocateKey(const Variant& AKey) {
  // Locate() reports a change of the lookup data, and DataChanged() must ignore it. Otherwise
  // fetching a text while painting would invalidate the grid and cause the next paint.
  FLocating = true;
  auto done = Finally([this] { FLocating = false; });
  try {
    TDataSet* ds = FLookupSourceLink ? FLookupSourceLink->DataSet() : nullptr;
    return !AKey.IsNull() && ds && ds->Active() && ds->Locate(FKeyFieldName, AKey, TLocateOptions());
  } catch (...) {
    return false;
  }
}

void TgaColumn::DataChanged(TObject*) {
  if (FLocating) return;
  if (TgaCustomDBGrid* g = GetGrid()) g->InvalidateGrid();
}


// ---- TgaDBGridColumns ----------------------------------------------------------------------------

TgaDBGridColumns::TgaDBGridColumns(TgaCustomDBGrid* AGrid, TgaColumnClass AColumnClass)
    : TCollection([AColumnClass](TCollection* c) { return AColumnClass(c); }),
      FColumnFieldNames(new TStringList()),
      FColumnNames(new TStringList()),
      FGrid(AGrid) {
  // Sorted lists that ignore case, so names are found by binary search and "PRICE" finds "Price".
  for (TStringList* l : {FColumnFieldNames, FColumnNames}) {
    l->SetCaseSensitive(false);
    l->Duplicates = TDuplicates::dupIgnore;
    l->SetSorted(true);
  }
}
TgaDBGridColumns::~TgaDBGridColumns() {
  // The columns go while this object is still whole, because their destructors call back into the
  // collection.
  Clear();
  delete FColumnFieldNames;
  delete FColumnNames;
}
TgaColumn* TgaDBGridColumns::Add() {
  // The grid's own default columns stand in only while nobody defines
  // columns: the first column added makes the collection customized, at
  // index 0, instead of landing behind columns the next layout drops.
  if (Count() > 0 && GetState() == TgaDBGridColumnsState::csDefault) Clear();
  return static_cast<TgaColumn*>(TCollection::Add());
}
// Adds without clearing and marks the column as not stored, which keeps GetState() at csDefault. A
// later Add() then replaces these columns.
TgaColumn* TgaDBGridColumns::InternalAdd() {
  auto* c = static_cast<TgaColumn*>(TCollection::Add());
  c->SetIsStored(false);
  return c;
}
TgaColumn* TgaDBGridColumns::Add(const String& AName, const String& AFieldName, Integer AWidth, bool AVisible) {
  // The caches are left to the next reader: Add() may first drop the grid's
  // default columns, and caches patched by hand would keep pointing at them.
  TgaColumn* c = Add();
  c->Title()->SetCaption(AName);
  c->SetFieldName(AFieldName);
  c->SetWidth(AWidth);
  c->SetName(AName);
  c->SetVisible(AVisible);
  return c;
}
void TgaDBGridColumns::BeginUpdate() {
  // The controller is locked first and released last, so the collection's own update at the end
  // runs while the controller still holds back.
  if (FGrid) FGrid->DataController()->BeginUpdate();
  TCollection::BeginUpdate();
}
void TgaDBGridColumns::EndUpdate() {
  TCollection::EndUpdate();
  if (FGrid) FGrid->DataController()->EndUpdate();
}
TgaDBGridColumnsState TgaDBGridColumns::GetState() {
  // The first column speaks for all of them, and an empty collection counts as default.
  return Count() > 0 && GetColumn(0)->IsStored() ? TgaDBGridColumnsState::csCustomized : TgaDBGridColumnsState::csDefault;
}
void TgaDBGridColumns::SetState(TgaDBGridColumnsState Value) {
  if (Value == GetState()) return;
  if (Value == TgaDBGridColumnsState::csCustomized) RebuildColumns();
  else Clear();
}
void TgaDBGridColumns::RebuildColumns() {
  TDataSet* ds = FGrid ? FGrid->DataController()->Dataset() : nullptr;
  // Without a dataset there are no fields to build from. The collection ends up empty, and its
  // state stays default.
  if (!ds) {
    Clear();
    return;
  }
  // One layout for the whole rebuild. The guard ends it even if adding a field throws.
  FGrid->BeginLayout();
  auto guard = Finally([this] { FGrid->EndLayout(); });
  Clear();
  AddFields(&ds->Fields(), 0);
}
void TgaDBGridColumns::AddFields(TFields* AFields, Integer) {
  // Object and array fields have no sub-field list here: each field gives one column.
  for (Integer i = 0; i < AFields->Count(); ++i) Add()->SetFieldName(AFields->Fields(i)->FullName());
}
void TgaDBGridColumns::CheckColumnsChange() {
  // The visible list and both name lists are rebuilt together at the next read after a change, so
  // a series of changes costs one pass.
  if (!FColumnsChanged) return;
  FVisibleColumns.clear();
  FColumnFieldNames->Clear();
  FColumnNames->Clear();
  for (Integer i = 0; i < Count(); ++i) {
    TgaColumn* c = GetColumn(i);
    // An expanded column is left out because its children stand in its place.
    if (c->GetVisible() && !c->GetExpanded()) FVisibleColumns.push_back(c);
    // The first column with a given name is the one that is found. Later ones with the same field
    // name are not listed.
    if (!c->GetFieldName().empty() && FColumnFieldNames->IndexOf(c->GetFieldName()) < 0)
      FColumnFieldNames->AddObject(c->GetFieldName(), c);
    if (!c->Name().empty() && FColumnNames->IndexOf(c->Name()) < 0) FColumnNames->AddObject(c->Name(), c);
  }
  FColumnsChanged = false;
}
TgaColumn* TgaDBGridColumns::GetVisibleColumns(Integer AIndex) {
  CheckColumnsChange();
  return FVisibleColumns.at(size_t(AIndex));
}
Integer TgaDBGridColumns::GetVisibleColumnsCount() {
  CheckColumnsChange();
  return Integer(FVisibleColumns.size());
}
TgaColumn* TgaDBGridColumns::FindByFieldName(const String& AFieldName) {
  // The row number column is not looked up by field name in the list, so its name is answered
  // before the list is searched.
  if (FGrid && SameText(AFieldName, SRowNoFieldName)) return FGrid->RowNoColumn();
  CheckColumnsChange();
  Integer i = FColumnFieldNames->IndexOf(AFieldName);
  return i < 0 ? nullptr : static_cast<TgaColumn*>(FColumnFieldNames->GetObject(i));
}
TgaColumn* TgaDBGridColumns::FindByName(const String& AName) {
  CheckColumnsChange();
  Integer i = FColumnNames->IndexOf(AName);
  return i < 0 ? nullptr : static_cast<TgaColumn*>(FColumnNames->GetObject(i));
}
void TgaDBGridColumns::UpdateColumnExprs() {
  // Cleared before compiling. Resolving a name asks whether that column is hidden, which leads
  // back to CheckColumnExprs(); with the flag still set it would start over without end.
  FColumnExprsDropped = false;
  for (Integer i = 0; i < Count(); ++i) {
    GetColumn(i)->UpdateValueExpr();
    GetColumn(i)->UpdateFooterExpression();
  }
}
// Frees the compiled value and footer expressions of all columns and leaves the compiling to the
// next reader. Several renames in a row then cost one compilation.
void TgaDBGridColumns::DropColumnExprs() {
  if (!FGrid || FGrid->IsDestroying()) return;
  for (Integer i = 0; i < Count(); ++i) {
    TgaColumn* c = GetColumn(i);
    if (c->FDataField && c->FDataField->ValueExpr()) {
      c->FDataField->CheckFreeValueExpr();
      // Values computed by the dropped expression are not kept either.
      c->FDataField->InvalidateValues();
    }
    delete c->FFooterExpr;
    c->FFooterExpr = nullptr;
  }
  FColumnExprsDropped = true;
}
void TgaDBGridColumns::CheckColumnExprs() {
  // While the grid loads, names may still be missing, so the flag stays set and compiling waits
  // for a later call.
  if (!FColumnExprsDropped || !FGrid || FGrid->IsDestroying() || FGrid->IsLoading()) return;
  UpdateColumnExprs();
}
// The collection passes a single item when one column changed and null when all may have. One
// column gets its width and a repaint, the whole collection a new layout.
void TgaDBGridColumns::Update(TCollectionItem* Item) {
  if (!FGrid || FGrid->IsLoading()) return;
  FColumnsChanged = true;
  FGrid->PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcColumnsChanged});
  if (auto* c = dynamic_cast<TgaColumn*>(Item)) {
    Integer raw = FGrid->DataToRawColumn(c->Index());
    // A column just added can lie beyond the grid's present column count and gets its width with
    // the layout. A column that does not show passes -1.
    if (raw < FGrid->ColCount()) FGrid->SetColWidths(raw, c->GetShowWidth());
    FGrid->InvalidateColumn(c);
  } else {
    FGrid->PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcLayoutChange});
  }
}
TPersistent* TgaDBGridColumns::GetOwner() { return FGrid; }

// ---- TgaGridFieldMaps ----------------------------------------------------------------------------

TgaGridFieldMaps::~TgaGridFieldMaps() { ClearMapping(); }
bool TgaGridFieldMaps::AddMapping(const String& AFieldName) {
  if (FFieldCount >= MaxMapSize) RaiseGridError(SGridColumnsTooMany);
  TDataSet* ds = GetDataset();
  TField* f = nullptr;
  // A sparse map accepts unknown names and records them as -1. Otherwise FieldByName raises an
  // error for a name the dataset lacks.
  if (ds) f = FSparseMap ? ds->FindField(AFieldName) : ds->FieldByName(AFieldName);
  if (FFieldCount == Integer(FFieldMap.size())) {
    // The vector's size is the capacity and FFieldCount the part in use. It starts at 8 and
    // doubles, so the ninth mapping grows it to 16, capped at MaxMapSize.
    Integer n = FFieldMap.empty() ? 8 : Integer(FFieldMap.size()) * 2;
    n = std::min(std::max(n, FFieldCount + 1), MaxMapSize);
    FFieldMap.resize(size_t(n));
  }
  // Stores the field's position in the dataset rather than a pointer; GetFields() looks the field
  // up again at each call.
  FFieldMap[size_t(FFieldCount++)] = f ? ds->Fields().IndexOf(f) : -1;
  if (f) f->FreeNotification(FGrid);
  return true;
}
void TgaGridFieldMaps::ClearMapping() {
  FFieldMap.clear();
  FFieldCount = 0;
}
TDataSet* TgaGridFieldMaps::GetDataset() {
  TDataSource* src = FGrid ? FGrid->DataSource() : nullptr;
  return src ? src->DataSet() : nullptr;
}
// In a sparse map a single name without a field is enough for false. Without a dataset the answer
// is true.
bool TgaGridFieldMaps::GetDefaultFields() {
  TDataSet* ds = GetDataset();
  if (!ds) return true;
  if (FSparseMap)
    for (Integer i = 0; i < FFieldCount; ++i)
      if (FFieldMap[size_t(i)] < 0) return false;
  return ds->DefaultFields();
}
TField* TgaGridFieldMaps::GetFields(Integer AIndex) {
  TDataSet* ds = GetDataset();
  // A bad index and an unmapped name both give null, so callers need one test for either case.
  if (!ds || AIndex < 0 || AIndex >= FFieldCount || FFieldMap[size_t(AIndex)] < 0) return nullptr;
  return ds->Fields().Fields(FFieldMap[size_t(AIndex)]);
}
void TgaGridFieldMaps::Reset() {
  // Works in two stages: a change still in the editor is discarded by showing the record again,
  // and a further call with nothing modified cancels the edit in the controller.
  if (FModified) {
    FGrid->RecordChanged(nullptr);
    FModified = false;
  } else {
    FGrid->DataController()->Cancel();
  }
}

// ---- TgaColumnList -------------------------------------------------------------------------------

Integer TgaColumnList::Indexof(TgaColumn* AColumn) const {
  auto it = std::find(FColumns.begin(), FColumns.end(), AColumn);
  return it == FColumns.end() ? -1 : Integer(it - FColumns.begin());
}
void TgaColumnList::SaveTitleToStrings(TStrings* AStrings) {
  // Each title carries its column as the attached object, so a choice made from the strings leads
  // back to the column.
  for (TgaColumn* c : FColumns) AStrings->AddObject(c->GetUserFieldName(), c);
}
