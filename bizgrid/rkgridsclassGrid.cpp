// The business grid's core: construction, declaring columns, building the
// grid columns from the column model, the user's layout changes, binding a
// dataset (tree mode included) and cell painting.
//
// The grid keeps per kind the grid columns of the kind's typeid and rec
// fields, and the column of "fontcolor". A column that goes clears every
// such reference (TBandColumn's destructor), so a handler that deletes
// columns never leaves the grid pointing at freed memory.
#include <algorithm>

#include "bizgrid/rkgridsclass.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "foundation/uvqDataSorter.h"
#include "platform/classes/StringList.h"
#include "platform/db/DB.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Windows.h"

namespace {

using O = TgaColumnOption;

// Fields outside the listed cases keep the filter type the column already has, so the call can be
// made on a new column or on one that is being reused.
void SetFilterType(TvqCustomStdColumn* AColumn, TFieldsList AField) {
  switch (AField) {
    case TFieldsList::flNMemo:
    case TFieldsList::flNVchtype:
      AColumn->SetFilterFieldType(TgaFilterFieldType::fdText);
      break;
    case TFieldsList::flNDate:
      AColumn->SetFilterFieldType(TgaFilterFieldType::fdDatetime);
      break;
    default:
      break;
  }
}

// The option set is read as a copy, extended and written back whole, so options set earlier by
// other steps survive. ExcludeOption works the same way for a single option.
void IncludeOptions(TgaColumn* AColumn, std::initializer_list<TgaColumnOption> AOptions) {
  TgaColumnOptions o = AColumn->ColumnOptions();
  for (TgaColumnOption x : AOptions) o.Include(x);
  AColumn->SetColumnOptions(o);
}
void ExcludeOption(TgaColumn* AColumn, TgaColumnOption AOption) {
  TgaColumnOptions o = AColumn->ColumnOptions();
  o.Exclude(AOption);
  AColumn->SetColumnOptions(o);
}

}  // namespace

// Bit i stands for the option whose ordinal is i: 5 (binary 101) gives the options with ordinals 0
// and 2. Bits above moCustom are dropped, so moCustom has to stay the last option, and reordering
// the enumeration changes what a given number means.
TMenuOptions MenuOptionsOf(uint32_t ABits) {
  TMenuOptions o;
  for (Integer i = 0; i <= Integer(TMenuOption::moCustom); ++i)
    if (ABits & (1u << i)) o.Include(TMenuOption(i));
  return o;
}

// The inverse of MenuOptionsOf, with the same bit per ordinal. A number taken through both
// functions comes back unchanged as long as it has no bit above moCustom.
uint32_t MenuOptionsBits(TMenuOptions AOptions) {
  uint32_t bits = 0;
  for (Integer i = 0; i <= Integer(TMenuOption::moCustom); ++i)
    if (AOptions.Contains(TMenuOption(i))) bits |= 1u << i;
  return bits;
}

// ---- the column class -------------------------------------------------------------------------

TBandColumn::TBandColumn(TCollection* ACollection)
    : TvqCustomStdColumn(ACollection), FRelateField(Create<TStringList>()) {
  // The column finds its grid through the collection that creates it. FBandGrid stays null when
  // the collection is not a grid's column list or the grid is of another class, so every use has
  // to test it.
  if (auto* columns = dynamic_cast<TgaDBGridColumns*>(ACollection))
    FBandGrid = dynamic_cast<TRkBandGrid*>(columns->Grid());
}

TBandColumn::~TBandColumn() {
  // The grid drops its pointers to this column before the column's own members go.
  // BeforeDestruction of the grid sets FBandGrid to null, so a column that is freed after that
  // skips the call.
  if (FBandGrid) FBandGrid->ForgetColumn(this);
  FreeObject(FRelateField);
}

// ---- construction -----------------------------------------------------------------------------

TRkBandGrid::TRkBandGrid(TComponent* AOwner)
    : TvqCustomStdGrid(AOwner),
      FColumnConfig(nullptr),
      FRowColor(Create<TRowColor>()),
      FLoadUpDownSet(Create<TLoadUpDownSet>()),
      FGridProps(Create<TGridProps>()),
      FSortClass(MakeOwned<TvqSortClass>()) {
  // FGridProps is reference counted: this reference is given back by Release in the destructor,
  // while FRowColor and FLoadUpDownSet are freed outright. Whoever else holds a reference keeps
  // the object alive after the grid has gone.
  FGridProps->AddRef();
  iniBSType(FBS);
  FMenuOptions = MenuOptionsOf(DefaultMenuOptions);
}

void TRkBandGrid::AfterConstruction() {
  TvqCustomStdGrid::AfterConstruction();
  FFenLevel = TFenLevel::flAllYeZi;
  TgaDBGridOptions o = Options();
  o.Include(TgaDBGridOption::dgRowSelect);
  SetOptions(o);
  // FColumnConfig is null from the constructor up to this line. ColWidthsChanged and ForgetColumn
  // test for that; setters such as SetTitle and SetMoudleno use it untested, so they may be called
  // only after construction has finished.
  FColumnConfig = Create<TColumnConfig>(this);
  FColumnConfig->SetOnGetBasicFieldLimit(TGetBasicFieldLimitEvent(this, &TRkBandGrid::DoGetBasicFieldLimit));
  CreateMenuCommands();
  CreateViewObjects();
}

void TRkBandGrid::BeforeDestruction() {
  // The columns outlive this class's part of the object: they must not
  // call back into it.
  for (Integer i = 0; i < Columns()->Count(); ++i)
    if (auto* c = dynamic_cast<TBandColumn*>(Columns()->GetColumn(i))) c->FBandGrid = nullptr;
  TvqCustomStdGrid::BeforeDestruction();
}

TRkBandGrid::~TRkBandGrid() {
  FreeObject(FRowColor);
  FreeObject(FLoadUpDownSet);
  FGridProps->Release();
}

// Makes the column list create TBandColumn objects. InitDsfColumn and BeforeDestruction find their
// columns by casting to that class and pass over columns of another one, and the clearing of
// references depends on its destructor.
TgaColumnClass TRkBandGrid::GetColumnClass() {
  return [](TCollection* c) -> TgaColumn* { return Create<TBandColumn>(c); };
}

// This controller class is what connects the data layer to the grid: through it the makers are
// filled during a load, hidden class keys follow written values, and blank records are reported
// for sorting.
TgaDbGridDataController* TRkBandGrid::CreateDataController() { return Create<TrkBandGridController>(this); }

bool TrkBandGridController::HasRecordsSortedLast() { return dynamic_cast<TRkBandGrid*>(Grid()) != nullptr; }

bool TrkBandGridController::IsRecordSortedLast(Integer ARecordIndex) {
  auto* grid = dynamic_cast<TRkBandGrid*>(Grid());
  return grid && grid->RecordIsBlank(ARecordIndex);
}

// The answer starts as true, so a field is allowed when no handler is set or when the handler
// leaves the flag alone. A handler has to set it to false to withhold a field.
bool TRkBandGrid::DoGetBasicFieldLimit(TFieldsList AField) {
  bool allow = true;
  if (OnGetBasicFieldLimit) OnGetBasicFieldLimit(this, AField, allow);
  return allow;
}

// The one place that clears the grid's raw column pointers; a new member that remembers a column
// must be added here. AColumn is already being destroyed, so it is only compared and not read.
// FBasicColumn and FNumberColumn get a null in place, which keeps the positions of the other
// elements, while name cache and class key entries are removed whole, since they are useless
// without their column.
void TRkBandGrid::ForgetColumn(TgaColumn* AColumn) {
  for (auto& c : FRecColumn)
    if (c == AColumn) c = nullptr;
  for (auto& c : FTypeidColumn)
    if (c == AColumn) c = nullptr;
  if (Ffontcolumn == AColumn) Ffontcolumn = nullptr;
  if (FFenColorColumn == AColumn) FFenColorColumn = nullptr;
  std::replace(FBasicColumn.begin(), FBasicColumn.end(), AColumn, static_cast<TgaColumn*>(nullptr));
  std::replace(FNumberColumn.begin(), FNumberColumn.end(), AColumn, static_cast<TgaColumn*>(nullptr));
  if (FPreSortColumn == AColumn) FPreSortColumn = nullptr;
  std::erase_if(FFieldNameColumns, [AColumn](const auto& p) { return p.second == AColumn; });
  std::erase_if(FBSKeys, [AColumn](const TBSKey& k) { return k.Column == AColumn; });
  // The entry itself stays declared and loses just its column. On the next build PlaceBandColumns
  // makes a new column for a basic or formula entry, and passes over any other entry that has
  // none.
  if (FColumnConfig)
    for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i)
      if (FColumnConfig->Item(i)->StdColumn == AColumn) FColumnConfig->Item(i)->StdColumn = nullptr;
}

void TRkBandGrid::GridPropMessage(Integer ACode, const Variant& AMsg, TObject* AObject) {
  FGridProps->PropMessage(ACode, AMsg, AObject);
}

// ---- properties -------------------------------------------------------------------------------

void TRkBandGrid::SetMoudleno(Integer v) {
  FMoudleno = v;
  FColumnConfig->SetMoudleno(v);
  SetViewModule(v);
}
void TRkBandGrid::SetMoudlenoTwo(Integer v) {
  FMoudlenoTwo = v;
  FColumnConfig->SetModuleNoTow(v);
  // The operation stack and the favourites may not exist yet, so they are told the number only
  // when they are there.
  if (FCurOperStack) FCurOperStack->SetModuleNoTwo(v);
  if (FFavorites) FFavorites->SetModuleNoTwo(v);
}
void TRkBandGrid::SetTitle(const String& v) {
  FTitle = v;
  FColumnConfig->SetTitle(v);
}
void TRkBandGrid::SetGridIndex(Integer v) {
  FGridIndex = v;
  FColumnConfig->SetGridIndex(v);
}
void TRkBandGrid::SetNotUseGridLimit(bool v) {
  FNotUseGridLimit = v;
  FColumnConfig->SetNotUseGridLimit(v);
}
void TRkBandGrid::SetBasicRecordAll_C(TBasicRecordAll_C* v) {
  FBrac = v;
  FColumnConfig->SetBasicRecordAll_C(v);
}
void TRkBandGrid::SetGridFieldConfigClass(TGGridFieldConfigClass* v) {
  FGridFieldConfigClass = v;
  FColumnConfig->SetGridFieldConfigClass(v);
}
void TRkBandGrid::SetBasicDataLocal(TGBasicDataLocalClass* v) {
  // The comparison has to come before the assignment. The column model gets the source each time,
  // but MasterDataChanged runs only when the source is really another object.
  const bool changed = FLocal != v;
  FLocal = v;
  FColumnConfig->SetBasicDataLocal(v);
  if (changed) MasterDataChanged();
}
void TRkBandGrid::SetLimitData(TLimitData* v) {
  FLimitData = v;
  FColumnConfig->SetLimitData(v);
}
void TRkBandGrid::SetOnRKFormShow(const TNotifyEvent& v) {
  FOnRKFormShow = v;
  DialogEvents()->OnShow = v;
}
void TRkBandGrid::Setbasictype(TBasicType v) {
  FBasicType = v;
  FLoadUpDownSet->SetUseBasicType(v);
}

// ---- lists of the form ------------------------------------------------------------------------

bool TRkBandGrid::IsSysCol(const String& AName) const {
  // The first two names match in any letter case, the last one only exactly. AddField marks
  // columns with these names as not printable, whatever its caller asked for.
  return SameText(AName, "rowfontcolor") || SameText(AName, "rowtag") || AName == "分组颜色";
}

void TRkBandGrid::AddNotShowFieldsList(TFieldsList AField) {
  // Only basic fields are accepted, because PlaceBandColumns consults this list for basic fields
  // alone. Any other field gives the developer a hint and is not stored; a field that is already
  // listed is ignored.
  if (!GetBGFuncs().IsBasicField(AField)) {
    KaiFaTip("AddNotShowFieldsList不能添加非基础信息字段");
    return;
  }
  if (!IsNotShowBasicList(AField)) FNotShowBasicList.push_back(AField);
}
bool TRkBandGrid::IsNotShowBasicList(TFieldsList AField) const {
  return std::find(FNotShowBasicList.begin(), FNotShowBasicList.end(), AField) != FNotShowBasicList.end();
}
bool TRkBandGrid::isFieldMustShow(TFieldsList AField) const {
  return std::find(FMustShowFieldList.begin(), FMustShowFieldList.end(), AField) != FMustShowFieldList.end();
}
bool TRkBandGrid::isColumnMustShow(const String& AName) const {
  return std::any_of(FMustShowColumn.begin(), FMustShowColumn.end(), [&](const String& s) { return SameText(s, AName); });
}
void TRkBandGrid::AddMustShowField(TFieldsList AField) {
  if (!isFieldMustShow(AField)) FMustShowFieldList.push_back(AField);
}
void TRkBandGrid::AddMustShowColumn(const String& AName) {
  if (!isColumnMustShow(AName)) FMustShowColumn.push_back(AName);
}

// True means the content must be masked. bNeedHide wins over everything, and apart from it a basic
// field is not hidden here. The remaining fields depend on the limits of the module, and without
// limit data they are shown.
bool TRkBandGrid::isHideNumCol(const TGridFieldType& AField) {
  if (AField.bNeedHide) return true;
  if (!GetBGFuncs().IsNotBasicField(AField.FieldsList)) return false;
  // In this mode the check goes by LimitCaption instead of Caption. A caption found in the limited
  // list is hidden at once, even without limit data; otherwise the module's limit for that caption
  // decides.
  if (FIsFenBuGroup) {
    if (TStrings* limited = FColumnConfig->LimitCapList())
      if (limited->IndexOf(AField.LimitCaption) >= 0) return true;
    return FLimitData && !FLimitData->GetGridLimit(FMoudleno, AField.LimitCaption);
  }
  if (!FLimitData) return false;
  if (!FLimitData->GetGridLimit(FMoudleno, AField.Caption)) return true;
  // A column that is allowed itself is still hidden when the column above it is withheld: with
  // parent P withheld and child C allowed, C is masked. A parent that has no entry in the column
  // model hides nothing.
  TgaColumn* parent = AField.StdColumn ? AField.StdColumn->ParentColumn() : nullptr;
  if (TGridFieldType* pe = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(parent)))
    return !FLimitData->GetGridLimit(FMoudleno, pe->Caption);
  return false;
}

// ---- declaring --------------------------------------------------------------------------------

TvqCustomStdColumn* TRkBandGrid::AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                                          Integer AWidth, bool AVisible, const String& ADisplayCaption,
                                          bool ACanNotPrint) {
  // A basic field can be declared once, and a second call returns null and changes nothing; free
  // fields may repeat. A null result is no sign of failure for a basic field: its entry is stored,
  // but its grid column is normally made later by PlaceBandColumns.
  const bool free = GetBGFuncs().IsNotBasicField(AField);
  if (!free && FColumnConfig->GetItemIndexByField(AField) >= 0) return nullptr;
  const bool canNotPrint = ACanNotPrint || IsSysCol(ADatabaseName);
  TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(AField) : nullptr;
  // The caller's width wins, then the catalogue's, then 100: a call with 0 and a catalogue width
  // of 80 gives 80, and without a catalogue entry it gives 100.
  Integer width = AWidth;
  if (width == 0) width = cat && cat->DisplayColWidth > 0 ? cat->DisplayColWidth : 100;
  String caption = ACaption;
  String dbName = ADatabaseName;
  if (GetBGFuncs().IsTypeIdField(AField) && cat &&
      ((!caption.empty() && caption != cat->Caption) || (!dbName.empty() && !SameText(dbName, cat->DatabaseName)))) {
    // A typeid field declared with a caption or database name that differs from the catalogue
    // gives its names to the whole kind. They are stored per kind and cleared here, so the entry
    // is added without them. KindCaption prefers the stored caption, which is how it reaches the
    // name of the class filter.
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(AField);
    FColumnConfig->SetDevSetFullName(kind, caption);
    FColumnConfig->SetDevSetUserCode(kind, dbName);
    caption.clear();
    dbName.clear();
  }
  const Integer index = FColumnConfig->AddField(AField, caption, dbName, ADisplayCaption, width, AVisible, canNotPrint);
  if (index < 0) return nullptr;
  TGridFieldType* e = FColumnConfig->Item(index);
  if (GetBGFuncs().IsTypeIdField(AField) && !AVisible) e->BasicNotShow = true;
  if (!free && cat) e->BasicTypeOther = cat->BasicTypeOther;
  TvqCustomStdColumn* column = nullptr;
  // Only free fields get their grid column right away. Basic fields wait, because whether they are
  // shown depends on limits and on the stored layout, which InitGridData loads later.
  if (free) {
    const TValueType vt = cat ? cat->DataTypes->ValueType() : TValueType::vtString;
    column = Columns()->Add(caption, dbName, GetDbFieldType(vt), width, AVisible);
    if (vt == TValueType::vtString && cat && cat->DataTypes->Length() > 0)
      column->SetFieldLength(cat->DataTypes->Length());
    SetFilterType(column, AField);
    column->SetReadOnly(true);
    if (AVisible) IncludeOptions(column, {O::gcoCustomText});
    column->SetAlignment(cat ? cat->AlignMent : TAlignment::taLeftJustify);
    if (SameText(dbName, "fontcolor")) Ffontcolumn = column;
    e->StdColumn = column;
  }
  // Declaring the product also declares its maker. The recursion ends after one step because the
  // inner call is for another field, and if the maker was declared before, the inner call changes
  // nothing. LoadData decides FNeedAddCsTypeid afresh for each dataset.
  if (AField == TFieldsList::flPTypeid && FUseConnectPtypeAndCsType) {
    AddField(TFieldsList::flCSTypeid, String(), String(), 0, true);
    FNeedAddCsTypeid = true;
  }
  return column;
}

void TRkBandGrid::ClearAllField() {
  // The per-kind pointers are cleared up front, so nothing that runs while the grid is unbound and
  // emptied can reach a column through them.
  FRecColumn.fill(nullptr);
  FTypeidColumn.fill(nullptr);
  Ffontcolumn = nullptr;
  // A held layout lock keeps the binding: the dataset cannot change under it.
  if (LockedLayout() == 0) {
    FDataSet = nullptr;
    SetDataset(nullptr);
  }
  // The entries go before the columns, so ForgetColumn, which runs for each deleted column, finds
  // no entries left to search.
  FColumnConfig->ClearAllField();
  Columns()->Clear();
  FMustShowColumn.clear();
  // Width changes are no longer written to the user's stored layout until the columns have been
  // built again and CreateBandColumns turns this back on.
  FColWidthChangeBegin = false;
}

void TRkBandGrid::InitDsfColumn() {
  if (!FSelfBasicTypeAccess || !FSelfBasicTypeAccess->LayoutAccess()) return;
  // Every column is reset first, so a kind assigned by the definitions of an earlier module does
  // not remain on a column that the current definitions leave out.
  for (Integer i = 0; i < Columns()->Count(); ++i)
    if (auto* c = dynamic_cast<TBandColumn*>(Columns()->GetColumn(i))) c->SetBasicTypeOther(TBasicType::btNo);
  TOwned<TDSFFieldClass> defs(FSelfBasicTypeAccess->LayoutAccess()->GetDsfFieldClass(FMoudleno));
  if (!defs) return;
  for (Integer i = 0; i < defs->Count(); ++i) {
    const TDSFField d = defs->Item(i);
    auto* c = dynamic_cast<TBandColumn*>(FindColumnByFieldName(d.ColumnName));
    if (!c) continue;
    // The number comes from stored definitions, so its range is checked before it is turned into a
    // kind; outside 0 to BasicTypeCount - 1 the column keeps btNo from the reset above.
    if (d.BasicTypeOther >= 0 && d.BasicTypeOther < BasicTypeCount) c->SetBasicTypeOther(TBasicType(d.BasicTypeOther));
    c->SetFieldLength(d.Length);
    c->SetPrecision(d.Digit);
    if (d.FieldDataType == 6)
      if (TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(c))) e->CanSetPassiveExpr = true;
  }
}

void TRkBandGrid::InitGridData() {
  // The columns are built again: a merge shown over the old ones ends.
  UnDoHeBing();
  if (FTopPanel) FTopPanel->SetVisible(Visible());
  // FMoudlenoTwo takes precedence, and the handler is asked only when it is 0. If both give 0, the
  // module set earlier stays. This has to be settled first, because the column definitions, the
  // limits and the reset of the stored layout below go by the module number.
  Integer module = FMoudlenoTwo;
  if (module == 0 && OnGetMoudleNo) {
    Integer asked = 0;
    OnGetMoudleNo(this, asked);
    module = asked;
  }
  if (module != 0) SetMoudleno(module);
  // The handler's title goes to the column model only. FTitle keeps its value and is the starting
  // text again at the next call.
  if (OnGetTitle) {
    String title = FTitle;
    OnGetTitle(this, title);
    FColumnConfig->SetTitle(title);
  }
  InitDsfColumn();
  // The stored layout has to be in the entries before the columns are built, since
  // PlaceBandColumns takes order, width, alignment and visibility from them.
  FColumnConfig->LoadGridFieldConfig();
  CreateBandColumns();
  // Without a stored layout the entries fall back to their defaults, and false keeps the widths
  // the columns have just been given. This is skipped while favourites are handled, because
  // DoDelConfig also overwrites the stored layout with an empty one.
  if (FColumnConfig->TextConfig().empty() && !FIsDoingFav) DoDelConfig(false);
  FColumnConfig->SetStoredUnreadable(false);
  CreateAddMenu();
  FColWidthChangeBegin = true;
  doAfterPassiveExprSet();
}

void TRkBandGrid::CreateBandColumns() {
  // While this is false, ColWidthsChanged returns early. Otherwise each width set during the build
  // would save a half-built layout over the user's own.
  FColWidthChangeBegin = false;
  // Every column is placed inside one layout: a move outside it lays the
  // grid out again and parses every formula anew, which made opening a
  // grid of many stored formula columns cubic in their number.
  BeginLayout();
  {
    // The inner block makes EndLayout run before the flag is set again, so width changes that come
    // out of the layout itself are not saved. EndLayout also runs when placing a column throws.
    auto laidOut = Finally([this] { EndLayout(); });
    PlaceBandColumns();
  }
  FColWidthChangeBegin = true;
}

void TRkBandGrid::PlaceBandColumns() {
  // The last column that later ones are placed behind. A basic or formula column that is not shown
  // is placed after it but does not replace it, so for entries A, hidden B, C both B and C are
  // placed behind A and the shown columns keep the order of the entries.
  TvqCustomStdColumn* previous = nullptr;
  TvqCustomStdColumn* sizeTitle = nullptr;
  TvqCustomStdColumn* beforeSizeTitle = nullptr;
  auto placeAfter = [this](TvqCustomStdColumn* c, TvqCustomStdColumn* after) {
    if (after == c) return;
    Columns()->MoveAfter(c, after);
  };
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    const TFieldsList field = e->FieldsList;
    const bool free = GetBGFuncs().IsNotBasicField(field);
    // An entry counts as a formula only when it has Express and no FenbuValueExpress. A free field
    // with a formula then takes the same branch as the basic fields.
    const bool formula = !e->Express.empty() && e->FenbuValueExpress.empty();
    TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(field) : nullptr;
    TvqCustomStdColumn* column = e->StdColumn;
    if (!free || formula) {
      // Withheld or excluded basic fields get no column. Typeid and rec fields are exempt, because
      // class filters and other look-ups read a record's identity from these columns even when the
      // user may not see them.
      if (!free && !GetBGFuncs().IsTypeIdField(field) && !GetBGFuncs().IsRecField(field) &&
          (!FColumnConfig->GetLimit(field, e->Caption, false) || IsNotShowBasicList(field)))
        continue;
      // A column kept from an earlier build is reused and only brought up to date, so building
      // again does not add a second column for the same entry.
      if (!column) {
        column = Columns()->Add(e->DisplayCaption, e->DatabaseName, TFieldType::ftString, e->DisplayColWidth, true);
      } else {
        column->Title()->SetCaption(e->DisplayCaption);
        column->SetWidth(e->DisplayColWidth);
      }
      placeAfter(column, previous);
      SetFilterType(column, field);
      e->StdColumn = column;
      column->SetAlignment(e->Alignment);
      column->SetReadOnly(!(IsVchGrid() && GetBGFuncs().IsSelectBasicField(field)));
      const TValueType vt = cat ? cat->DataTypes->ValueType() : TValueType::vtString;
      // An entry that refers to another kind is filtered as text whatever its stored type, since
      // GetFilterDataValue compares such a column by the referred record's full name.
      column->SetFilterFieldType(e->BasicTypeOther != TBasicType::btNo && e->BasicTypeOther != TBasicType::btAll
                                     ? TgaFilterFieldType::fdText
                                     : GetDBFilterType(vt));
      if (!free && GetBGFuncs().IsBasicHideField(field)) column->SetVisible(false);
      else IncludeOptions(column, {O::gcoCustomText, O::gcoCustomSort});
      if (field == TFieldsList::flAssist) SetAssistCol(column);
      if (!e->Express.empty() && e->Express != "NO") {
        column->SetValueExpression(ConvertExpress(e->Express));
        // A formula column does not keep custom sorting. This must come after the options are
        // included above, or the option would be put back.
        ExcludeOption(column, O::gcoCustomSort);
      }
      if (e->ACol > 0) previous = column;
    } else {
      // A free field got its column in AddField. If that column has been deleted since,
      // ForgetColumn has cleared the pointer and there is nothing to place.
      if (!column) continue;
      column->Title()->SetCaption(e->DisplayCaption);
      column->SetWidth(e->DisplayColWidth);
      column->SetAlignment(e->Alignment);
      column->Title()->SetAlignment(TAlignment::taCenter);
      if (e->bIsSizeQtyCol) IncludeOptions(column, {O::gcoDisDrag});
      // A column withheld for the module stays hidden whatever the
      // business-data rights say.
      if (field == TFieldsList::flAssist) SetAssistCol(column);
      if (isHideNumCol(*e)) {
        IncludeOptions(column, {O::gcoHideContent});
        column->SetHideContentStr("****");
      }
      // The size title and the column before it are remembered, because the title is moved once
      // more after the loop, when all other columns have their places.
      if (e->nCostumeTag == TCostumeColTag::ctSizeTitle) {
        sizeTitle = column;
        beforeSizeTitle = previous;
      }
      placeAfter(column, previous);
      previous = column;
    }
    const TValueType vt = cat ? cat->DataTypes->ValueType() : TValueType::vtString;
    // A numeric type can only come from a catalogue entry, since the type falls back to string
    // without one. That is why cat is used below without a test.
    const bool numeric = vt == TValueType::vtDouble || vt == TValueType::vtInteger || vt == TValueType::vtDoubleNoTotal;
    if (numeric && column->ButtonStyle() != TgaColumnButtonStyle::gcbsCheckBox)
      column->SetDisplayFormat(GetSharpDigFormatStr(cat->DataTypes->Digital()));
    IncludeOptions(column, {O::gcoSortable, O::gcoShowSortIcon});
    if (GetBGFuncs().IsHejiField(field) && vt != TValueType::vtDoubleNoTotal) column->SetTotalColumn(true);
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(field);
    // From here on the record number and typeid of a kind are found by indexing these arrays with
    // the kind. A kind whose fields were not declared keeps null, so readers have to test the
    // pointer.
    if (GetBGFuncs().IsRecField(field)) FRecColumn[size_t(kind)] = column;
    if (GetBGFuncs().IsTypeIdField(field)) FTypeidColumn[size_t(kind)] = column;
    // ACol has the last word on visibility, after whatever the branches above set: a positive
    // value shows the column, zero or a negative one hides it.
    column->SetVisible(e->ACol > 0);
    column->SetExprValueType(TFieldType::ftFloat);
    // A free formula column took the first branch, where nothing is masked, so the check is made
    // here for all free fields. For the others it repeats the same settings.
    if (free && isHideNumCol(*e)) {
      IncludeOptions(column, {O::gcoHideContent});
      column->SetHideContentStr("****");
    }
    if (e->ACol > 0 && (column->Width() < 1 || column->Width() >= 3000))
      KaiFaTip(e->DatabaseName + "列宽太小或者太大" + IntToStr(column->Width()));
  }
  if (sizeTitle) placeAfter(sizeTitle, beforeSizeTitle);
}

// Null means either that the field is not declared or that its entry has no column, for example
// because it was withheld. Callers have to test the result.
TvqCustomStdColumn* TRkBandGrid::StdColumn(TFieldsList AField) const {
  const Integer i = FColumnConfig->GetItemIndexByField(AField);
  return i >= 0 ? FColumnConfig->Item(i)->StdColumn : nullptr;
}

TvqCustomStdColumn* TRkBandGrid::StdColumnNum(const String& ACaption) const {
  const Integer i = FColumnConfig->GetItemIndexByCaption(ACaption);
  return i >= 0 ? FColumnConfig->Item(i)->StdColumn : nullptr;
}

void TRkBandGrid::DoDelConfig(bool AResetWidth) {
  // The stored layout is emptied first; the loop then puts the entries and their columns back to
  // the defaults in memory.
  FColumnConfig->SaveLocalConfigStr(FMoudleno, String());
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    const TFieldsList field = e->FieldsList;
    // Entries the user cannot see, and basic fields of the hidden sort, are left untouched so that
    // a reset does not bring them into view. The next line does the same for formulas the user has
    // no right to.
    if (!e->UserVisible || (!GetBGFuncs().IsNotBasicField(field) && GetBGFuncs().IsBasicHideField(field))) continue;
    if (!e->Express.empty() && !FColumnConfig->GetLimit(field, e->Caption, false)) continue;
    const bool show = !e->DefaultNotShow;
    e->ACol = show ? 1 : -1;
    // The width of 100 stands for entries without a column, or when widths are reset. For a column
    // 140 wide, AResetWidth true makes both column and entry 100, and false makes the entry 140
    // below.
    e->DisplayColWidth = 100;
    e->DisplayFormat = TDisplayFormat::dfNormal;
    e->Alignment = TAlignment::taLeftJustify;
    TvqCustomStdColumn* column = e->StdColumn;
    if (!column) continue;
    column->SetVisible(show);
    // Without the reset the column keeps its width, and so does the
    // layout written from the entry.
    if (AResetWidth) column->SetWidth(100);
    else e->DisplayColWidth = column->Width();
    // The normal format and left alignment set above apply only where the catalogue knows nothing
    // about the field; otherwise its own values replace them.
    if (TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(field) : nullptr) {
      e->DisplayFormat = cat->DisplayFormat;
      e->Alignment = cat->AlignMent;
    }
    column->SetAlignment(e->Alignment);
    column->Title()->SetAlignment(TAlignment::taCenter);
  }
}

// ---- the user's layout changes ----------------------------------------------------------------

void TRkBandGrid::ColWidthsChanged() {
  TvqCustomStdGrid::ColWidthsChanged();
  // The base class can report widths before the column model exists, and the columns change width
  // while they are being built. Neither is a change by the user, so nothing is saved.
  if (!FColWidthChangeBegin || !FColumnConfig) return;
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    // An entry whose stored width is zero or less keeps it, and so does an entry without a column.
    // All other entries take the column's current width before the layout text is made.
    if (e->StdColumn && e->DisplayColWidth > 0) e->DisplayColWidth = e->StdColumn->Width();
  }
  String layout = FColumnConfig->CreateBenModuleConfigStr();
  if (FGridFieldConfigClass) FGridFieldConfigClass->DoRWLocalGridFieldConfig(this, String(), FMoudleno, 'W', layout);
  GridPropMessage(1, Variant(), nullptr);
}

void TRkBandGrid::ColumnMoved(TgaColumn* AColumn, TgaColumn* AToColumn) {
  if (!AColumn || !AToColumn) return;
  // The column model is told about the columns inside a band, not the band. A band as target is
  // replaced by its first child, and a band that is moved is reported as its children, from last
  // to first, all against the same target.
  TgaColumn* target = AToColumn->GetChildColumnsCount() > 0 ? AToColumn->GetChildColumns(0) : AToColumn;
  auto* to = static_cast<TvqCustomStdColumn*>(target);
  if (AColumn->GetChildColumnsCount() > 0) {
    for (Integer c = AColumn->GetChildColumnsCount() - 1; c >= 0; --c)
      FColumnConfig->ColumnMoved(static_cast<TvqCustomStdColumn*>(AColumn->GetChildColumns(c)), to);
  } else {
    FColumnConfig->ColumnMoved(static_cast<TvqCustomStdColumn*>(AColumn), to);
  }
  // The model has its new order before the base class acts on the move, so whatever reads the
  // entries from there on already sees the result.
  TvqCustomStdGrid::ColumnMoved(AColumn, AToColumn);
  GridPropMessage(3, Variant(), AColumn);
}

// ---- data -------------------------------------------------------------------------------------

void TRkBandGrid::SetDataSet(TDataSet* ADataSet) {
  // A view computed from the rows being replaced ends before the new rows
  // meet the tree settings below.
  DropViewForNewBinding();
  // Class lists collected from the old rows must not be offered for new ones. A reload that keeps
  // its filter keeps the lists too.
  if (!ReLoadDataNotClearFilter) ClearBasicFilterList();
  FDataSet = ADataSet;
  SetIsAdoDataSet(dynamic_cast<TCustomADODataSet*>(ADataSet) != nullptr);
  if (FPanelHWD && Columns()->Count() > 0) SendMessage(FPanelHWD, REFRESH_PANEL_MESSAGE, 0, 0);
  // Expansion flags and parent ids are tied to the record numbers of the old dataset. They are
  // cleared outside tree mode as well, where they then stay empty.
  FExpand.clear();
  FSortClass->Clear();
  if (FMenuOptions.Contains(TMenuOption::moExpand) && ADataSet && FBrac) {
    TBasicFieldType* typeidCat = FBrac->FieldsArray(GetBGFuncs().GetTypeidField(FBasicType));
    TBasicFieldType* sonCat = FBrac->FieldsArray(GetBGFuncs().GetSonnumField(FBasicType));
    const String typeidName = typeidCat ? typeidCat->DatabaseName : String();
    const String sonName = sonCat ? sonCat->DatabaseName : String();
    const bool merged = FHeBinBasicType != TBasicType::btNo;
    TField* typeidField = ADataSet->FindField(typeidName);
    TField* sonField = ADataSet->FindField(sonName);
    // The tree needs the number of children of each record. A merged view reads it from the local
    // cache instead, so only the plain view insists on the field; without it the grid is bound to
    // no data at all.
    if (!merged && !sonField) {
      KaiFaTip("显示结构的表要求数据集中有字段" + sonName);
      FDataSet = nullptr;
      LoadData(nullptr);
      return;
    }
    const Integer levelLen = GetBGFuncs().GetBLevelLen(FBasicType);
    // The longest id shown at first in a merged view. With an FFenLevel ordinal of 1 and a level
    // length of 5 it is (1 + 1) * 5 = 10, so ids of 5 or 10 characters start shown and one of 15
    // does not.
    const Integer shownLen = (Integer(FFenLevel) + 1) * levelLen;
    ADataSet->First();
    // Exactly one flag is added per record, in dataset order, because IsExpanded uses the record
    // index as the position in FExpand. Skipping a record here would shift the state of all
    // records after it.
    for (Integer recNo = 0; !ADataSet->Eof(); ++recNo, ADataSet->Next()) {
      const String id = typeidField ? VariantToStr(typeidField->Value()) : String();
      Integer sons = 0;
      if (merged) {
        FExpand.push_back(Integer(id.size()) <= shownLen);
        if (FLocal) sons = StringToInt(FLocal->GetBasicLocalValue(GetBGFuncs().GetSonnumField(FBasicType), id));
      } else {
        FExpand.push_back(true);
        sons = VariantToInt(sonField->Value());
      }
      // Only records with children are listed. DrawColumnCell looks an id up in this list to
      // decide whether the row gets a plus or minus icon.
      if (sons > 0) FSortClass->Add(id, recNo);
    }
    // The walk has moved the cursor to the end, so it goes back to the first record before the
    // dataset is loaded.
    ADataSet->First();
    FSortClass->Sort();
  }
  LoadData(ADataSet);
  BaseInfoChanged();
}

// An index outside the flags counts as not expanded. Painting relies on this when it asks about
// the record after the last one.
bool TRkBandGrid::IsExpanded(Integer ARecordIndex) const {
  return ARecordIndex >= 0 && size_t(ARecordIndex) < FExpand.size() && FExpand[size_t(ARecordIndex)];
}

void TRkBandGrid::LoadData(TDataSet* ADataSet) {
  // Decided before the load: the controller fills the makers as part of it.
  FNeedAddCsTypeid = !(ADataSet && ADataSet->FindField("STypeID"));
  FBindNumbers.Active = true;
  // FBindNumbers is active just for the SetDataset call and is reset on the way out, also when the
  // load throws.
  auto bound = Finally([this] { FBindNumbers = {}; });
  SetDataset(ADataSet);
}

void TrkBandGridController::LoadStorage() {
  TvqStdGridController::LoadStorage();
  // The makers are part of the rows: filled before the pass that follows
  // the load sorts, filters and sums them, and before anything is computed
  // from them.
  if (auto* grid = dynamic_cast<TRkBandGrid*>(Grid())) grid->FillCsTypeid();
}

// Each product row gets its manufacturer: the product's area value is the
// manufacturer's record number in the cache. All rows in one pass, written
// as loaded values.
void TRkBandGrid::FillCsTypeid() {
  if (!FLocal || !FNeedAddCsTypeid || !FUseConnectPtypeAndCsType) return;
  TvqCustomStdColumn* product = StdColumn(TFieldsList::flPTypeid);
  TvqCustomStdColumn* maker = StdColumn(TFieldsList::flCSTypeid);
  if (!product || !maker || !product->DataField() || !maker->DataField()) return;
  TgaDbGridDataController* controller = DataController();
  const Integer records = controller->RecordCount();
  if (records <= 0) return;
  std::vector<Variant> makers(static_cast<size_t>(records));
  for (Integer r = 0; r < records; ++r) {
    // Read by record and not by row, because this runs inside the load, before sorting and
    // filtering have settled which rows are shown.
    const String ptypeid = VariantToStr(GetBackCellValue(product, r));
    if (ptypeid.empty()) continue;
    // The area value is text. When it is empty or no number, the record number becomes 0 and the
    // maker is looked up with 0. Rows without a product skip both look-ups and keep an empty
    // value.
    const Integer rec = StrToIntDef(FLocal->GetBasicLocalValue(TFieldsList::flPArea, ptypeid), 0);
    makers[size_t(r)] = Variant(FLocal->GetBasicLocalValue(TFieldsList::flCSTypeid, rec));
  }
  controller->SetLoadedValues(maker->DataField(), makers);
}

// ---- painting and selection -------------------------------------------------------------------

void TRkBandGrid::DrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  // The base class prepares the cell first, and the colours below replace its choices in order:
  // group and sum rows, then the row's own font and background flags. OnAfterDrawCell runs last,
  // so the form can override all of them.
  TvqCustomStdGrid::DrawColumnCell(AArgs);
  TCanvas* canvas = AArgs->Canvas();
  const Integer row = AArgs->DataRow();
  if (row == -1) {
    canvas->Brush()->SetColor(ColorSetting()->FooterColor());
    canvas->Font()->SetColor(ColorSetting()->FooterFont()->Color());
  } else if (IsValidDataRowIndex(row)) {
    const TgaDataRowType type = GetDataRows(row)->RowType();
    if (type == TgaDataRowType::drGroupFooterRow || type == TgaDataRowType::drGroupTitleRow || isFenZhuSumRow(row))
      canvas->Brush()->SetColor(RGB(192, 224, 255));
    if (TgaColumn* c = FindColumnByFieldName("rowfontcolor"))
      if (VariantToStr(GetCellValue(c, row)) == "T") canvas->Font()->SetColor(FRowColor->TextColor());
    if (TgaColumn* c = FindColumnByFieldName("rowbackcolor"))
      if (VariantToStr(GetCellValue(c, row)) == "T") canvas->Brush()->SetColor(FRowColor->BackColor());
    if (FMenuOptions.Contains(TMenuOption::moExpand) && AArgs->Column() &&
        AArgs->Column() == StdColumn(GetBGFuncs().GetFullNameField(FBasicType))) {
      const String id = GetTypeId(FBasicType, row);
      // Depth is the id length divided by the level length, with at least 1 as divisor to avoid
      // dividing by zero. An id of 15 characters with levels of 5 gives 3 and a margin of 60. In a
      // merged view with an FFenLevel ordinal of 1, two levels are taken off, which leaves 20.
      Integer levels = Integer(id.size()) / std::max<Integer>(GetBGFuncs().GetBLevelLen(FBasicType), 1);
      if (FHeBinBasicType != TBasicType::btNo) levels = std::max<Integer>(levels - (Integer(FFenLevel) + 1), 0);
      AArgs->SetLeftMargin(20 * levels);
      if (id.empty() || FSortClass->IndexOf(id) < 0) {
        AArgs->SetNodeIcon(TgaNodeIcon::eiNone);
      } else {
        // Open when the record after it is shown.
        const Integer next = GetDataRows(row)->RecordIndex() + 1;
        AArgs->SetNodeIcon(IsExpanded(next) ? TgaNodeIcon::eiMinusIcon : TgaNodeIcon::eiPlusIcon);
      }
    }
  }
  if (OnAfterDrawCell) OnAfterDrawCell(this, AArgs);
}

void TRkBandGrid::DoSelectColumnCell(TgaColumn* AColumn, Integer ARowIndex) {
  if (OnBeforeSelCell) OnBeforeSelCell(AColumn, ARowIndex);
  TvqCustomStdGrid::DoSelectColumnCell(AColumn, ARowIndex);
  // An error in the form's handler is turned into a developer hint, so the row change below is
  // still recorded and announced. Errors from OnBeforeSelCell or the base class are passed on.
  try {
    if (OnAfterSelCell) OnAfterSelCell(AColumn, ARowIndex);
  } catch (const Exception&) {
    KaiFaTip("二次开发错误：Grid 的　OnAfterSelCell处理事件中错误。");
  }
  // Moving between cells of one row ends here. The new row is stored before anyone is told, so a
  // handler that selects a cell in the same row again does not start a second round.
  if (ARowIndex == FLastRowIndex) return;
  FLastRowIndex = ARowIndex;
  // The record is kept besides the row because a filter can put another record on the same row.
  // DoFilterChanged compares it to decide whether OnAfterRowChanged is due.
  FLastRecordIndex = IsValidDataRowIndex(ARowIndex) ? GetDataRows(ARowIndex)->RecordIndex() : -1;
  FLastTopRowIndex = GetTopRowIndex();
  BaseInfoChanged();
  if (OnAfterRowChanged) OnAfterRowChanged(ARowIndex);
}

void TRkBandGrid::BaseInfoChanged() {
  TForm* form = rkbasicfun::GetParentForm(this);
  // Testing for an allocated handle first avoids creating the window just to read its handle,
  // which identifies the sending grid to the receivers. Perform calls each control directly, so
  // all of them have reacted when this method returns.
  if (!form || !HandleAllocated()) return;
  const intptr_t self = intptr_t(Handle());
  for (Integer i = 0; i < form->ComponentCount(); ++i) {
    auto* w = dynamic_cast<TWinControl*>(form->Components(i));
    if (w && w->Parent()) w->Perform(MATCH_CHANGED_MSG, self, 0);
  }
}

void TRkBandGrid::Dispatch(TMessage& message) {
  if (message.Msg == UPDATEGRIDDATA_MESSAGE) {
    UpdateData();
    return;
  }
  if (message.Msg == MATCH_CHANGED_MSG) {
    MatchChanged(message);
    return;
  }
  TvqCustomStdGrid::Dispatch(message);
  // The panel follows after the base class has dealt with the change, so Visible() already gives
  // the new state.
  if (message.Msg == CM_VISIBLECHANGED && FTopPanel) FTopPanel->SetVisible(Visible());
}

// ---- cell access ------------------------------------------------------------------------------

Variant TRkBandGrid::GetCellValueEmpty(TgaColumn* AColumn, Integer ARowIndex) {
  // One value, made in place and returned in place: typed reads over every
  // row come here.
  const auto cell = [this, AColumn, ARowIndex]() -> Variant {
    try {
      return GetCellValue(AColumn, ARowIndex);
    } catch (const Exception&) {
      return Variant();
    }
  };
  // A cell that is empty or cannot be read gives 0 for a number field and an empty string for any
  // other, including a column without an entry. A null AColumn gives an unset Variant.
  Variant v = AColumn ? cell() : Variant();
  if (AColumn && (v.IsNull() || v.IsEmpty())) {
    // The column's kind is looked up only for an empty cell: typed reads
    // over every row mostly find values.
    const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
    v = e && GetBGFuncs().IsNumberField(e->FieldsList) ? Variant(0) : Variant(String());
  }
  return v;
}

bool TRkBandGrid::SetCellValueByDBName(const String& ADBName, Integer ARowIndex, const Variant& AValue,
                                       Integer& ARet) {
  // ARet is 0 on success, -1 when no column has the name, and -2 when the grid shows a computed
  // view or the write fails. Exceptions from the write do not reach the caller.
  ARet = 0;
  // The rows of a grouped or merged view are computed: a value written
  // there would be dropped by the cancel.
  if (IsShowingView()) {
    ARet = -2;
    return false;
  }
  TgaColumn* column = FindColumnByFieldName(ADBName);
  if (!column) {
    KaiFaTip("找不到" + ADBName + "对应的列");
    ARet = -1;
    return false;
  }
  try {
    // The standard grid appends rows for a write past the end; here that
    // is a caller's mistake and writes nothing.
    if (ARowIndex >= GetDataRowCount())
      throw ERangeError("行号" + IntToStr(ARowIndex) + "超出表格的行数" + IntToStr(GetDataRowCount()));
    SetCellValue(column, ARowIndex, AValue);
  } catch (const Exception&) {
    ARet = -2;
    return false;
  }
  return true;
}

String TRkBandGrid::GetCellText(const String& ACaption, Integer ARowIndex, Integer& ARet) {
  // ARet separates the empty results: 0 is a real cell text, -1 an unknown caption, -2 an entry
  // without a column, and -3 a row past the end or a failed read.
  ARet = 0;
  const Integer i = FColumnConfig->GetItemIndexByCaption(ACaption);
  if (i < 0) {
    ARet = -1;
    return String();
  }
  TvqCustomStdColumn* column = FColumnConfig->Item(i)->StdColumn;
  if (!column) {
    ARet = -2;
    return String();
  }
  try {
    // A row that is not there is no empty cell.
    if (ARowIndex >= GetDataRowCount())
      throw ERangeError("行号" + IntToStr(ARowIndex) + "超出表格的行数" + IntToStr(GetDataRowCount()));
    return GetCellText(column, ARowIndex);
  } catch (const Exception&) {
    ARet = -3;
    return String();
  }
}

TgaColumn* TRkBandGrid::FindColumnByField(const String& ADBName) {
  // The row number column is recognised by its reserved name before the ordinary look-up by field
  // name is tried.
  if (SameText(ADBName, SRowNoFieldName)) return RowNoColumn();
  return FindColumnByFieldName(ADBName);
}

TgaColumn* TRkBandGrid::ColumnOfFieldName(const String& AName) {
  // Typed reads ask for a few names in turn, row after row, often one
  // name twice (its text, then its number): the look-up starts at the name
  // found last. A column renamed since is looked up again.
  const size_t n = FFieldNameColumns.size();
  // The search runs once round the list from the last hit: with 5 entries and a start at 3 it
  // visits 3, 4, 0, 1, 2. ForgetColumn can shorten the list and leave the start past the end,
  // which the wrap inside the loop corrects.
  size_t i = FLastFieldNameColumn;
  for (size_t k = 0; k < n; ++k, ++i) {
    if (i >= n) i = 0;
    const auto& [name, column] = FFieldNameColumns[i];
    if (name != AName) continue;
    const TgaDbDataField* field = column->DataField();
    // The cached name is checked against the column's present one, and the cheap exact comparison
    // is tried before the one that ignores case. An outdated entry is passed over, not removed.
    if (field ? field->FieldName() == AName || SameText(field->FieldName(), AName)
              : SameText(column->GetFieldName(), AName)) {
      FLastFieldNameColumn = i;
      return column;
    }
  }
  TgaColumn* column = FindColumnByFieldName(AName);
  if (column) {
    // At 64 entries the cache is emptied and fills again from use, which also gets rid of outdated
    // names. Names that are not found are not stored, so a column added later is still found.
    if (FFieldNameColumns.size() >= 64) FFieldNameColumns.clear();
    FFieldNameColumns.emplace_back(AName, column);
  }
  return column;
}

void TRkBandGrid::ClearOneRow(Integer ARowIndex) {
  // Writing a cell past the last row would append rows: a row to clear
  // must be one the grid shows.
  if (!IsValidDataRowIndex(ARowIndex)) InvalidOperation(SvqRowIndexOutOfRange);
  for (Integer c = 0; c < Columns()->Count(); ++c) {
    TvqCustomStdColumn* column = Columns()->GetColumn(c);
    const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(column));
    const TValueType vt = e ? FColumnConfig->GetFieldValueType(e->FieldsList) : TValueType::vtString;
    // Both double types are cleared to 0 and every other type to null. A column without an entry
    // in the model is treated as text.
    const bool number = vt == TValueType::vtDouble || vt == TValueType::vtDoubleNoTotal;
    SetCellValue(column, ARowIndex, number ? Variant(0) : Variant::Null());
  }
}

void TRkBandGrid::SortByColumn(TgaColumn* AColumn, TvqDataSortOrder AOrder, bool AClearOthers) {
  // Set before the base class sorts, so code that runs during the sort already sees the new
  // column. Removing the sort clears it, and ForgetColumn does so when the column is deleted.
  FPreSortColumn = AOrder != TvqDataSortOrder::soNone ? AColumn : nullptr;
  TvqCustomStdGrid::SortByColumn(AColumn, AOrder, AClearOthers);
  GridPropMessage(12, Variant(0), nullptr);
  if (OnAfterSort) OnAfterSort(this);
}

void TRkBandGrid::AfterActiveChanged(bool AActive) {
  TvqCustomStdGrid::AfterActiveChanged(AActive);
  // The old position is restored only if the option is on and the row still exists among the new
  // rows. The top row is set after the selection, because selecting a row can scroll the grid.
  if (AActive && FCanRowIndexSave && FLastRowIndex >= 0 && FLastTopRowIndex >= 0 &&
      FLastRowIndex < GetDataRowCount()) {
    SetSelectedRowIndex(FLastRowIndex);
    SetTopRowIndex(FLastTopRowIndex);
  }
  // Formulas over cells the user is not shown learn their hide text anew
  // from every binding.
  if (AActive) setExpressCheckTag();
  if (OnAfterDataSetChange) OnAfterDataSetChange(nullptr);
}

Integer TRkBandGrid::GetRowsHeight(Integer ARowIndex) {
  // The default height stands unless a handler changes it, so a handler can deal with just the
  // rows it cares about.
  Integer height = DefaultRowHeight();
  bool handled = false;
  if (OnGetRowsHeight) OnGetRowsHeight(this, ARowIndex, height, handled);
  return height;
}

String TRkBandGrid::GetAllTypeID(Integer ARowIndex) {
  String result;
  bool first = true;
  for (Integer k = 0; k < BasicTypeCount; ++k) {
    const TBasicType kind = TBasicType(k);
    String id;
    if (kind != TBasicType::btNo && kind != TBasicType::btNType && kind != TBasicType::btAll)
      id = GetTypeId(kind, ARowIndex);
    // Each kind keeps its place in enumeration order, with a blank where it has no id. If only the
    // second of three kinds has an id, the parts are a blank, the id and a blank. Dropping empty
    // parts would shift the ids of later kinds.
    if (id.empty()) id = " ";
    if (first) result = id;
    else MakeStrSpeByChar(result, id);
    first = false;
  }
  return result;
}

TBasicTypes TRkBandGrid::GetAllBasicTypesInGrid() const {
  TBasicTypes kinds;
  // The kinds are taken from the declared entries, so a kind counts even when its columns are
  // hidden or were not built. Fields that belong to no real kind are left out.
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TBasicType kind = GetBGFuncs().GetBasicTypeByField(FColumnConfig->Item(i)->FieldsList);
    if (kind != TBasicType::btNo && kind != TBasicType::btNType && kind != TBasicType::btAll) kinds.Include(kind);
  }
  return kinds;
}
