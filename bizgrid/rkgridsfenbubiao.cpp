// The distribution table grid: see rkgridsfenbubiao.h.
#include "bizgrid/rkgridsfenbubiao.h"

#include <algorithm>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace {

// These two fields are not master data, yet they describe a row or a category and are not summed.
// Code that sorts fields into keys and numbers has to test for them separately.
bool IsFenBuSectionField(TFieldsList AField) {
  return AField == TFieldsList::flNDate || AField == TFieldsList::flNVchtype;
}

// What the engine takes as a number: every source field that is neither
// master data nor the date or bill-type column.
bool IsNumberSourceField(TrkBasicGFunctions& AFuncs, TFieldsList AField) {
  return AFuncs.IsNotBasicField(AField) && !IsFenBuSectionField(AField);
}

// The fourth item of a caption quadruple names the field; nothing reads
// it back, so the field's number stands in for the catalogue's name.
String FieldsListName(TFieldsList AField) { return "fl" + IntToStr(Integer(AField)); }

void SetGridFont(TFont* AFont) {
  AFont->SetName("宋体");
  AFont->SetSize(9);
  AFont->SetCharset(GB2312_CHARSET);
}

}  // namespace

// Besides the grid's own columns the class keeps a list of source fields, FVchFieldList. It
// outlives each table, and the columns are made from it again on every build and page change.
TFenbubiaoGrid::TFenbubiaoGrid(TComponent* AOwner) : TRkBandGrid(AOwner), FFenBuTypeidLists(MakeOwned<TStringList>()) {
  FIsFenBuGrid = true;
}

void TFenbubiaoGrid::AfterConstruction() {
  TRkBandGrid::AfterConstruction();
  if (TMenuItem* fav = NewPopupMenu()->MenuItem(FTag_Favorite)) fav->SetCaption("收藏当前分布表");
  // The engine must exist before SetDataSourceMode below, which writes the mode into it.
  FDataSetPlus = Create<TDataSetPlus>(this);
  FDataSetPlus->BasicDataLocal = BasicDataLocal();
  FDataSetPlus->OnLoadFBSource = TLoadFBSourceEvent(this, &TFenbubiaoGrid::DoLoadSource);
  FDataSetDest = Create<TvqMemDataset>(this);
  FDistDateSection = Create<TDateSectionData>(this);
  FDistVchSection = MakeOwned<TIntSectionData>();
  SetDataSourceMode(TDataSourceMode::smDataSet);
  SetGridFont(Font());
  SetGridFont(ColorSetting()->FooterFont());
  SetGridFont(TitleFont());
  CurOperStack()->Clear();
}

void TFenbubiaoGrid::BeforeDestruction() {
  // The table goes before the grid's own work: nothing is bound to it then.
  TvqCustomStdGrid::SetDataset(nullptr);
  TRkBandGrid::BeforeDestruction();
}

TFenbubiaoGrid::~TFenbubiaoGrid() = default;

// ---- source fields ----------------------------------------------------------------------------

void TFenbubiaoGrid::AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                              const String& ADisplayCaption, Integer ADisplayColWidth, bool AUserVisible,
                              TvqCustomStdColumn* AStdColumn, const String& AFenbuValueExpress) {
  // Hides the base method of the same name and makes no column: it records a source field that
  // DoDataSetPlus hands to the engine and MakeColumns turns into columns. Code here that wants a
  // real column calls TRkBandGrid::AddField.
  auto e = std::make_unique<TGridFieldType>();
  // Defaults go in first, so members without a parameter here still hold a defined value.
  iniVchFieldList(*e);
  e->FieldsList = AField;
  e->Caption = ACaption;
  e->DatabaseName = ADatabaseName;
  e->DisplayCaption = ADisplayCaption;
  e->DisplayColWidth = ADisplayColWidth;
  e->UserVisible = AUserVisible;
  e->StdColumn = AStdColumn;
  e->FenbuValueExpress = AFenbuValueExpress;
  FVchFieldList.push_back(std::move(e));
}

// Forgets the source fields as well as the columns. A page change must call the base version
// instead, because it still needs the source fields.
void TFenbubiaoGrid::ClearAllField() {
  TRkBandGrid::ClearAllField();
  FVchFieldList.clear();
}

// ---- settings ---------------------------------------------------------------------------------

void TFenbubiaoGrid::SetDataSourceMode(TDataSourceMode AValue) {
  // The grid and the engine each keep the mode and must agree: InitGridData tests the grid's copy
  // before it runs the engine.
  FDataSourceMode = AValue;
  FDataSetPlus->DataSourceMode = AValue;
  SetIsFenBuBiao(AValue == TDataSourceMode::smDataSet);
}

// These accessors keep no copy of their own; they read and write the engine directly and need
// AfterConstruction to have run.
Integer TFenbubiaoGrid::SourceDataCount() const { return FDataSetPlus->SourceDataCount; }
void TFenbubiaoGrid::SetSourceDataCount(Integer AValue) { FDataSetPlus->SourceDataCount = AValue; }
TStringList* TFenbubiaoGrid::FieldsNumber() const { return FDataSetPlus->FieldsNumber.get(); }
Integer TFenbubiaoGrid::PageCount() const { return FDataSetPlus->PageCount(); }
Integer TFenbubiaoGrid::PageIndex() const { return FDataSetPlus->PageIndex(); }
Integer TFenbubiaoGrid::CategoryIndex(Integer APosition) const { return FDataSetPlus->CategoryIndex(APosition); }

void TFenbubiaoGrid::SetDateSectionData(TDateSectionData* AValue) {
  // The grid works on its own copy, which is handed to the engine at each run, so the caller's
  // object is not held. The chosen item is copied separately.
  CloneDateSectionData(AValue, FDistDateSection);
  if (AValue) FDistDateSection->ItemIndex = AValue->ItemIndex;
}

void TFenbubiaoGrid::SetVchtypeSectionData(TIntSectionData* AValue) {
  // Null means no sections. The copy object stays allocated, and this flag decides whether the
  // engine gets it or a null pointer.
  FHasVchSection = AValue != nullptr;
  FDistVchSection->Clear();
  if (AValue) CloneIntSectionData(*AValue, *FDistVchSection);
}

void TFenbubiaoGrid::SetFenLevel(TFenLevel AValue) { TRkBandGrid::SetFenLevel(AValue); }

void TFenbubiaoGrid::SetModuleNo(Integer AValue) {
  // The operation stack and the favourites list keep their own module numbers: they are read
  // before the grid's number changes and written back afterwards, so stored favourites stay under
  // the same module.
  const Integer fav = CurOperStack()->ModuleNo(), list = Favorites()->ModuleNo();
  SetMoudleno(AValue);
  CurOperStack()->SetModuleNo(fav);
  Favorites()->SetModuleNo(list);
}

void TFenbubiaoGrid::SetModuleNoTwo(Integer AValue) {
  // Follows SetModuleNo for the second number, with one addition: the column configuration takes
  // the new value too.
  const Integer fav = CurOperStack()->ModuleNoTwo(), list = Favorites()->ModuleNoTwo();
  SetMoudlenoTwo(AValue);
  ColumnConfig()->SetModuleNoTow(AValue);
  CurOperStack()->SetModuleNoTwo(fav);
  Favorites()->SetModuleNoTwo(list);
}

// Turns an expression on source names into one on the columns of category AIndex, named with "a"
// and the index. The last operand brings its own "a": "Total/Qtya" with index 3 becomes
// "Totala3/Qtya3", and "Qtya" becomes "Qtya3".
String TFenbubiaoGrid::GetFenbuExpress(const String& AExpress, Integer AIndex) {
  const String index = IntToStr(AIndex);
  const size_t slash = AExpress.find('/');
  if (slash == String::npos) return AExpress + index;
  return AExpress.substr(0, slash) + "a" + index + AExpress.substr(slash) + index;
}

void TFenbubiaoGrid::PushFenBuOperate(TFieldsList AField, Integer ALevel) {
  // A negative level stands for the grid's current level.
  CurOperStack()->Push(TFavoriteOps::opDistribut, AField, ALevel < 0 ? Integer(FenLevel()) : ALevel);
}

// ---- the engine -------------------------------------------------------------------------------

void TFenbubiaoGrid::NewDest() {
  // The grid lets go of the table before it is freed. The pointer is cleared before the new table
  // is made, so a failing creation leaves null and not a freed object.
  TvqCustomStdGrid::SetDataset(nullptr);
  if (FDataSetDest) FDataSetDest->Free();
  FDataSetDest = nullptr;
  FDataSetDest = Create<TvqMemDataset>(this);
}

void TFenbubiaoGrid::DoDataSetPlus() {
  TDataSetPlus* e = FDataSetPlus;
  TrkBasicGFunctions& f = GetBGFuncs();
  const bool dateDist = FenFieldType == TFenFieldType::ftDate;
  const bool vchDist = FenFieldType == TFenFieldType::ftVchtype;
  // Both vectors run parallel to the engine's field lists: position n holds the column of the
  // engine's field n, which is how DoLoadSource finds a column from an index. The engine's lists
  // must be empty on entry; InitGridData sees to that.
  FBasicColumnFB.clear();
  FNumberColumn.clear();
  for (const auto& sf : FVchFieldList) {
    const TFieldsList field = sf->FieldsList;
    const bool descriptive = field == TFieldsList::flNDate || field == TFieldsList::flNVchtype ||
                             !f.IsNotBasicField(field);
    if (descriptive) {
      String name;
      if (field == TFieldsList::flNDate) {
        // A date column that is not the distribution column still keys the
        // rows by its own field name.
        name = dateDist ? FenBuFieldBaseName : sf->DatabaseName;
      } else if (field == TFieldsList::flNVchtype) {
        // The bill-type column goes by its own field name, as the
        // distribution names it: a catalogue name the source does not use
        // would find no key column.
        name = vchDist ? FenBuFieldBaseName : sf->DatabaseName;
      } else {
        TBasicFieldType* cat = BasicRecordAll_C() ? BasicRecordAll_C()->FieldsArray(field) : nullptr;
        // The catalogue's name for a master-data field takes precedence; the field's own name
        // serves when the catalogue has no entry.
        name = cat ? cat->DatabaseName : sf->DatabaseName;
      }
      // Two source fields with the same key name give one key: the first keeps its column and the
      // later one is skipped.
      if (e->FieldsBasic->IndexOf(name) >= 0) continue;
      const Integer index = e->FieldsBasic->Add(name);
      // Sized by the index the list returned, so that vector and list stay in step.
      FBasicColumnFB.resize(size_t(index) + 1, nullptr);
      FBasicColumnFB[size_t(index)] = sf->StdColumn;
      continue;
    }
    const Integer index = e->FieldsNumber->Add(sf->DatabaseName);
    FNumberColumn.resize(size_t(index) + 1, nullptr);
    FNumberColumn[size_t(index)] = sf->StdColumn;
    TBasicFieldType* cat = BasicRecordAll_C() ? BasicRecordAll_C()->FieldsArray(field) : nullptr;
    // A field is summed when it counts as a total field and its catalogue type does not forbid
    // totals. It remains a number field either way.
    const bool noTotal = cat && cat->DataTypes->ValueType() == TValueType::vtDoubleNoTotal;
    if (f.IsHejiField(field) && !noTotal) e->FieldsSum->Add(sf->DatabaseName);
  }
  // Set again on each run, because an earlier run may have left the translating reader
  // DoLoadBSSource in place.
  e->OnLoadFBSource = TLoadFBSourceEvent(this, &TFenbubiaoGrid::DoLoadSource);
  iniBSType(e->FBS);
  if (FenbuMode == TFenBuZhuMode::dpFenBuBiao || FenbuMode == TFenBuZhuMode::dpFenBuZhuBiao) {
    // Dates and bill types are distributed by the field name the form supplied; any other
    // distribution uses the typeid field of the chosen kind, as named in the catalogue.
    if (dateDist || vchDist) {
      e->SetFenFieldType(FenFieldType);
      e->FenBuField = FenBuFieldBaseName;
    } else {
      e->SetFenFieldType(TFenFieldType::ftBasic);
      TBasicFieldType* cat = BasicRecordAll_C() ? BasicRecordAll_C()->FieldsArray(f.GetTypeidField(FenBuBasicType)) : nullptr;
      e->FenBuField = cat ? cat->DatabaseName : String();
      // With an index above 0, one key column is translated to another kind's id while it is read,
      // so the reader is exchanged for this run.
      if (FBS.Index > 0) {
        e->FBS = FBS;
        e->OnLoadFBSource = TLoadFBSourceEvent(this, &TFenbubiaoGrid::DoLoadBSSource);
      }
    }
  }
  if (FenbuMode == TFenBuZhuMode::dpFenZhuBiao || FenbuMode == TFenBuZhuMode::dpFenBuZhuBiao) {
    TBasicFieldType* cat = BasicRecordAll_C() ? BasicRecordAll_C()->FieldsArray(f.GetTypeidField(FenZhuBasicType())) : nullptr;
    e->FenZhuField = cat ? cat->DatabaseName : String();
  }
  // What the table was opened with, every run.
  e->FenLevel = FFenBuLevel;
  e->DateSectionData = FDistDateSection;
  e->VchtypeSectionData = FHasVchSection ? FDistVchSection.get() : nullptr;
  e->DataSetSource = DataSetSource;
  e->DataSetDest = FDataSetDest;
  // The engine borrows both data sets for a single run. They are taken back even when DoPlus
  // throws, so it keeps no pointer to a table that NewDest later frees.
  auto cleared = Finally([e] {
    e->DataSetSource = nullptr;
    e->DataSetDest = nullptr;
  });
  e->DoPlus();
}

// ---- building ---------------------------------------------------------------------------------

void TFenbubiaoGrid::InitGridData() {
  // Stays false until the table is bound at the end, so a missing source, a refused run or an
  // exception leaves the grid marked as not built. The order is engine run, category list,
  // columns, binding.
  FBuilt = false;
  if (FDataSourceMode == TDataSourceMode::smDataSet && !DataSetSource) {
    KaiFaTip("TFenbubiaoGrid未指定DataSetSource");
    return;
  }
  NewDest();
  // DoDataSetPlus appends to these lists; without clearing them, a second build would double the
  // number fields and shift their indexes.
  FDataSetPlus->FieldsBasic->Clear();
  FDataSetPlus->FieldsNumber->Clear();
  FDataSetPlus->FieldsSum->Clear();
  FDataSetPlus->DataSetPlusMode = FenbuMode;
  FDataSetPlus->SetPageIndex(0);
  DoDataSetPlus();
  // A run the engine refused (no key column, nothing to distribute) makes
  // no table.
  if (!FDataSetDest->Active()) return;
  // A copy of the category keys, in the engine's order; BandCaption and the total band read it by
  // position.
  FFenBuTypeidLists->Assign(FDataSetPlus->FenBuTypeidLists());
  SetDataSet(nullptr);
  BeginLockLayout();
  {
    // The layout is unlocked when this block ends, also after an exception, and before the new
    // table is bound below.
    auto unlock = Finally([this] { EndLockLayout(); });
    MakeColumns();
    TRkBandGrid::InitGridData();
  }
  SetDataSet(FDataSetDest);
  FBuilt = true;
}

// The last position is the total. With four entries, 0 to 2 are looked up by key and 3 is
// captioned 合计. Positions outside the list give an empty caption.
String TFenbubiaoGrid::BandCaption(Integer APosition) {
  const Integer count = FFenBuTypeidLists->Count();
  if (APosition < 0 || APosition >= count) return String();
  if (APosition == count - 1) return "合计";
  const String key = FFenBuTypeidLists->Get(APosition);
  if (key.empty()) return "无基本信息";
  // Date and bill-type keys are already readable and serve as captions; just master-data keys need
  // a name looked up.
  if (FenFieldType != TFenFieldType::ftBasic) return key;
  TrkBasicGFunctions& f = GetBGFuncs();
  const TFieldsList nameField = FBS.ShowField != TFieldsList::flNull ? FBS.ShowField : f.GetFullNameField(FenBuBasicType);
  // A user who may not see the kind's names sees the key.
  if (!ColumnConfig()->GetLimit(nameField, String(), false)) return key;
  const String name = GetLocalValue(nameField, key);
  // A key without a name in the cache still gets a caption, its own key.
  return name.empty() ? key : name;
}

void TFenbubiaoGrid::MakeGroupingColumns() {
  // In this mode nothing is spread over categories: each source field becomes a single column, and
  // the rows carry the grouping.
  TrkBasicGFunctions& f = GetBGFuncs();
  for (const auto& sf : FVchFieldList) {
    TvqCustomStdColumn* c =
        TRkBandGrid::AddField(sf->FieldsList, sf->Caption, sf->DatabaseName, 0, true, sf->DisplayCaption);
    if (!c || !IsNumberSourceField(f, sf->FieldsList)) continue;
    // A subtotal row holds each value of its lines once more: the sum over
    // all rows counts every line twice.
    c->SetFooterValue("$(Sum('" + c->GetFieldName() + "')/2)");
  }
  // A hidden column with the row's colour. DoLoadSource looks it up by this name, so the name must
  // match in both places.
  TRkBandGrid::AddField(TFieldsList::flNMemo, "列颜色", "rowfontcolor", 10, false);
}

// Makes the describing columns first and then one band per category of the current page, each with
// a column per number field. RestoreBasicFieldName relies on the describing columns coming first.
void TFenbubiaoGrid::MakeColumns() {
  if (FenbuMode == TFenBuZhuMode::dpFenZhuBiao) {
    MakeGroupingColumns();
    return;
  }
  TrkBasicGFunctions& f = GetBGFuncs();
  const bool dateDist = FenFieldType == TFenFieldType::ftDate;
  TOneFavorite* fav = GetDoingFav();
  for (const auto& sf : FVchFieldList) {
    const TFieldsList field = sf->FieldsList;
    if (field == TFieldsList::flNDate) {
      // The distributed date becomes the bands themselves, so it gets no column of its own.
      if (dateDist) continue;
      TRkBandGrid::AddField(field, sf->Caption, sf->DatabaseName, sf->DisplayColWidth, true, sf->DisplayCaption);
      // While a favourite is replayed, a date column it did not show is made all the same but
      // hidden and taken out of the column order with -1.
      if (IsDoingFav() && fav && !fav->isBasicColShow(field, sf->DisplayCaption)) {
        const Integer i = ColumnConfig()->GetItemIndexByField(field);
        if (TGridFieldType* e = ColumnConfig()->Item(i)) {
          e->ACol = -1;
          if (e->StdColumn) e->StdColumn->SetVisible(false);
        }
      }
      continue;
    }
    if (f.IsNotBasicField(field)) continue;
    // The typeid of the distributed kind is spread over the bands; as a row column it would repeat
    // what the bands already say.
    if (field == f.GetTypeidField(FenBuBasicType) && !dateDist && FenFieldType == TFenFieldType::ftBasic) continue;
    TRkBandGrid::AddField(field, String(), String(), 0, true);
  }
  Integer highest = 0;
  // The highest position among the describing columns. If they end at 3, the value columns in the
  // bands all get 4 and so stand behind them.
  for (Integer i = 0; i < ColumnConfig()->ItemCount(); ++i) highest = std::max(highest, ColumnConfig()->Item(i)->ACol);
  TDataSetPlus* e = FDataSetPlus;
  // Runs one step past the page's end, and that extra step picks the last category, the total.
  // With a page of 0 to 4 and 12 categories, the bands are 0 to 4 and then 11, so each page closes
  // with the total.
  for (Integer p = e->PageBegin(); p <= e->PageEnd() + 1; ++p) {
    const Integer at = p <= e->PageEnd() ? p : FFenBuTypeidLists->Count() - 1;
    const Integer index = e->CategoryIndex(at);
    // A negative index marks a position without a category, and no band is made for it.
    if (index < 0) continue;
    TvqCustomStdColumn* band = Columns()->Add(BandCaption(at), String(), TFieldType::ftString, 100, true);
    band->SetExpanded(true);
    band->Title()->SetAlignment(TAlignment::taCenter);
    for (const auto& sf : FVchFieldList) {
      if (!f.IsNotBasicField(sf->FieldsList) || IsFenBuSectionField(sf->FieldsList)) continue;
      // Built from the category index and not from the position on the page. For index 2, field
      // "Qty" becomes "Qtya2", and GetFenbuExpress forms the same names.
      const String suffix = "a" + IntToStr(index);
      TvqCustomStdColumn* c =
          TRkBandGrid::AddField(sf->FieldsList, sf->Caption + suffix, sf->DatabaseName + suffix, 0, true, sf->DisplayCaption);
      if (!c) continue;
      c->SetParentColumn(band);
      TGridFieldType* entry = ColumnConfig()->Item(ColumnConfig()->GetIndexByColumn(c));
      if (!entry) continue;
      entry->DisplayCaption = sf->DisplayCaption.empty() ? sf->Caption : sf->DisplayCaption;
      entry->ACol = highest + 1;
      // The caption without suffix, shared by this field's columns in all bands. The favourite
      // writers use it to recognise band columns and to store the number field once.
      entry->LimitCaption = sf->Caption;
      if (!sf->FenbuValueExpress.empty()) {
        entry->FenbuValueExpress = GetFenbuExpress(sf->FenbuValueExpress, index);
        c->SetValueExpression(entry->FenbuValueExpress);
      }
      // Here too the subtotal rows repeat their lines, so the plain sum would be twice the total.
      if (FenbuMode == TFenBuZhuMode::dpFenBuZhuBiao) c->SetFooterValue("$(Sum('" + c->GetFieldName() + "')/2)");
    }
  }
  if (FenbuMode == TFenBuZhuMode::dpFenZhuBiao || FenbuMode == TFenBuZhuMode::dpFenBuZhuBiao)
    TRkBandGrid::AddField(TFieldsList::flNMemo, "列颜色", "rowfontcolor", 10, false);
}

// ---- pages ------------------------------------------------------------------------------------

void TFenbubiaoGrid::SetPageIndex(Integer AValue) {
  const Integer count = PageCount();
  // A single-page table has no pages to change to; a page outside the
  // categories would read past them.
  if (FDataSetPlus->PageIndex() == 0 || AValue < 1 || AValue > count) return;
  // Asking for the page already shown does nothing, except for page 1, which is built again.
  if (AValue == FDataSetPlus->PageIndex() && AValue != 1) return;
  // The view is noted now, because clearing and rebuilding the columns below may reset it;
  // ReapplyView gets these three values at the end.
  const bool grouped = FenZhuBasicType() != TBasicType::btNo;
  const bool merged = HeBingBasicType() != TBasicType::btNo;
  const bool tree = TreeCoal();
  TvqCustomStdGrid::SetDataset(nullptr);
  NewDest();
  // DoDataSetPlus is not run again: the engine still has its field lists from InitGridData. Its
  // borrowed data sets were taken back after the last run and have to be lent anew.
  FDataSetPlus->DataSetSource = FDataSourceMode == TDataSourceMode::smDataSet ? DataSetSource : nullptr;
  FDataSetPlus->DataSetDest = FDataSetDest;
  FDataSetPlus->FenLevel = FFenBuLevel;
  FDataSetPlus->DateSectionData = FDistDateSection;
  FDataSetPlus->VchtypeSectionData = FHasVchSection ? FDistVchSection.get() : nullptr;
  // Must come before DoPlus, which builds the table for the page set here.
  FDataSetPlus->SetPageIndex(AValue);
  {
    auto cleared = Finally([this] {
      FDataSetPlus->DataSetSource = nullptr;
      FDataSetPlus->DataSetDest = nullptr;
    });
    FDataSetPlus->DoPlus();
  }
  FFenBuTypeidLists->Assign(FDataSetPlus->FenBuTypeidLists());
  // The base version on purpose: this class's ClearAllField would also empty the source fields
  // that MakeColumns is about to read.
  TRkBandGrid::ClearAllField();
  BeginLockLayout();
  {
    auto unlock = Finally([this] { EndLockLayout(); });
    MakeColumns();
    TRkBandGrid::InitGridData();
  }
  SetDataSet(FDataSetDest);
  // Comes last, since grouping or merging needs the new columns and the bound table.
  ReapplyView(grouped, merged, tree);
}

void TFenbubiaoGrid::ReapplyView(bool AGrouped, bool AMerged, bool ATree) {
  // A plain table has no view to bring back.
  if (!AGrouped && !AMerged) return;
  // The remembered entry's column went with the rebuild: the entry is found
  // again by its field (free columns by caption).
  const TGridFieldType& kept = FFenZhuHingGridType;
  const Integer i = GetBGFuncs().IsNotBasicField(kept.FieldsList) && !IsFenBuSectionField(kept.FieldsList)
                        ? ColumnConfig()->GetItemIndexByCaption(kept.Caption)
                        : ColumnConfig()->GetItemIndexByField(kept.FieldsList);
  if (i < 0) return;
  // A copy, because the call below works on the configuration this entry comes from.
  const TGridFieldType entry = ColumnConfig()->GridFieldType(i);
  const Integer operations = CurOperStack()->OperList->Count();
  const bool wasDoingFav = IsDoingFav();
  // The tree choice comes back only through a replay's merge mode.
  SetIsDoingFav(AMerged && ATree);
  {
    auto back = Finally([&] { SetIsDoingFav(wasDoingFav); });
    // Cleared so that the base starts the view afresh on the new page instead of finding one
    // already in force.
    SetFenZhuBasicType(TBasicType::btNo);
    SetHeBingBasicType(TBasicType::btNo);
    // No level is asked for: the user chose it when the view was first opened. The last argument
    // is 1 for a tree and 0 for a plain merge.
    TRkBandGrid::DoLocalFenZhu(AGrouped, entry, DateSection(), VchtypeSection(), false, ATree ? 1 : 0);
  }
  FFenZhuHingGridType = entry;
  FFenZhuHingGridType.StdColumn = nullptr;
  // The view is the same operation as before the page change.
  while (CurOperStack()->OperList->Count() > operations) {
    const Integer last = CurOperStack()->OperList->Count() - 1;
    TObject* rec = CurOperStack()->OperList->GetObject(last);
    CurOperStack()->OperList->Delete(last);
    FreeObject(rec);
  }
}

void TFenbubiaoGrid::DoLocalFenZhu(bool AIsFenZhu, const TGridFieldType& AGridFieldType, TDateSectionData* ADateSection,
                                   TIntSectionData* AVchtypeSection, bool AAskLevel, Integer AMergeMode) {
  TRkBandGrid::DoLocalFenZhu(AIsFenZhu, AGridFieldType, ADateSection, AVchtypeSection, AAskLevel, AMergeMode);
  // Remembers which field the view was made on, so that ReapplyView can find it after a page
  // change. The column pointer is dropped, since the rebuild replaces the columns.
  FFenZhuHingGridType = AGridFieldType;
  FFenZhuHingGridType.StdColumn = nullptr;
}

// ---- the engine's readers ---------------------------------------------------------------------

void TFenbubiaoGrid::DoLoadSource(TObject*, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                                  Variant& AValue) {
  // The answer stays null when the index has no column or no form handler is attached.
  AValue = Variant::Null();
  if (AIsColor) {
    // "F" is the answer for a row without a stored colour. The engine counts rows from 1 and the
    // grid from 0, so its row 1 reads grid row 0.
    AValue = Variant(String("F"));
    if (TgaColumn* c = FindColumnByFieldName("rowfontcolor")) {
      if (ARow >= 1 && ARow <= GetDataRowCount()) AValue = GetCellValue(c, ARow - 1);
    }
    return;
  }
  // The index counts within the engine's key list or its number list, so the flag has to choose
  // the matching vector; the same index means different columns in the two.
  const std::vector<TvqCustomStdColumn*>& columns = AIsBasic ? FBasicColumnFB : FNumberColumn;
  if (AIndex < 0 || size_t(AIndex) >= columns.size()) return;
  if (OnLoadSource) OnLoadSource(this, columns[size_t(AIndex)], ARow, AValue);
}

void TFenbubiaoGrid::DoLoadBSSource(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                                    Variant& AValue) {
  // One key column is translated, the one at FBS.Index; other keys, numbers and colours take the
  // ordinary route.
  if (!AIsBasic || AIsColor || AIndex != FBS.Index) {
    DoLoadSource(Sender, AIndex, ARow, AIsBasic, AIsColor, AValue);
    return;
  }
  AValue = Variant(String());
  if (FBS.UseRecOrig) {
    AssertDev(false, "请确认是否能取到Rec值，请通知平台");
    return;
  }
  // The translation has three steps: the source's typeid, then that kind's record number from the
  // local cache, then the other id stored under that record. A missing link leaves the empty
  // string set above.
  Variant id = Variant::Null();
  DoLoadSource(Sender, AIndex, ARow, true, false, id);
  const String typeId = VariantToStr(id);
  if (typeId.empty() || !BasicDataLocal()) return;
  // A lookup result that is not a number becomes 0, which the test below treats as no record.
  const Integer rec = StrToIntDef(BasicDataLocal()->GetBasicLocalValue(FBS.FieldList, typeId), 0);
  if (rec > 0) AValue = Variant(BasicDataLocal()->GetBasicLocalValue(FBS.OtherIDField, rec));
}

// ---- favourites -------------------------------------------------------------------------------

bool TFenbubiaoGrid::FavNameExist(const String& AName) {
  TStringList* list = Favorites()->Favorites();
  // The comparison is exact, so names that differ in case count as different.
  for (Integer i = 0; i < list->Count(); ++i)
    if (list->Get(i) == AName) return true;
  return false;
}

String TFenbubiaoGrid::GetFavoriteName() {
  // The module's list as stored now: names are checked against it, not
  // against whatever an earlier dialog loaded.
  if (FavoriteHandler()) FavoriteHandler()->LoadFromDB(Favorites());
  for (;;) {
    String name;
    // Cancelling returns an empty string, on which SaveCurFavorite stops. A name already taken
    // brings the prompt back until the user picks a free one or gives up.
    if (!GetInputStr("请录入收藏名:", "收藏名", name, 100, true, false)) return String();
    if (!FavNameExist(name)) return name;
    SelfMessage("该收藏名已经存在，请重新输入", "错误", TMsgStype::sError);
  }
}

void TFenbubiaoGrid::SaveCurFavorite() {
  TOneFavorite* stack = CurOperStack();
  // Without a recorded operation there is nothing a favourite could replay.
  if (stack->OperList->Count() == 0 || !FavoriteHandler()) return;
  const String name = GetFavoriteName();
  if (name.empty()) return;
  // The live operation stack is itself what gets saved, so its name, layout and captions must be
  // filled in before the handler is called.
  stack->SetName(name);
  SetFavoriteLocalStr(stack);
  SetFavoriteCaptionNumberStr(stack);
  if (!FavoriteHandler()->SaveOneFavoriteToDB(stack))
    SelfMessage("该收藏名已经存在，收藏失败。", "错误", TMsgStype::sError);
}

void TFenbubiaoGrid::SetFavoriteCaptionNumberStr(TOneFavorite* AFavorite) {
  if (FIsFenBuGroup) {
    KaiFaTip("分布表分组不能收藏");
    return;
  }
  TrkBasicGFunctions& f = GetBGFuncs();
  TColumnConfig* model = ColumnConfig();
  // Written with the comma-text rule the favourite reads it with: a display
  // name with a blank or a comma stays one item.
  TOwned<TStringList> captions = MakeOwned<TStringList>();
  TOwned<TStringList> numbers = MakeOwned<TStringList>();
  for (Integer i = 0; i < model->ItemCount(); ++i) {
    const TGridFieldType* e = model->Item(i);
    const TFieldsList field = e->FieldsList;
    // Key and record-number columns are internal and not part of what the user arranged.
    if (f.IsTypeIdField(field) || f.IsRecField(field)) continue;
    if (SameText(e->DatabaseName, "rowfontcolor") || SameText(e->DatabaseName, "rowtag") || !e->UserVisible) continue;
    // A number field has a column in each band but is stored once: "Qty" in five bands gives one
    // entry.
    if (!e->LimitCaption.empty() && numbers->IndexOf(e->LimitCaption) >= 0) continue;
    const bool basic = !f.IsNotBasicField(field);
    if (basic || e->LimitCaption.empty()) {
      if (!e->StdColumn || !e->StdColumn->GetVisible()) continue;
      const TBasicType kind = f.GetBasicTypeByField(field);
      String display;
      if (basic && (f.IsFullnameField(field) || f.IsUserCodeField(field))) {
        display = f.IsFullnameField(field) ? model->DevSetFullName(kind) : model->DevSetUserCode(kind);
      } else if (IsFenBuSectionField(field) && e->DisplayCaption != e->Caption) {
        display = e->DisplayCaption;
      }
      // Four items per describing column: kind, field number, display name, field name. The order
      // and the count are the format, so an item must be added even when it is empty.
      captions->Add(IntToStr(Integer(kind)));
      captions->Add(IntToStr(f.GetOffSetOrFieldsList(field)));
      captions->Add(display);
      captions->Add(FieldsListName(field));
      continue;
    }
    numbers->Add(e->LimitCaption);
  }
  AFavorite->SetCaptionStr(captions->Count() ? captions->CommaText() : String());
  String joined;
  for (Integer i = 0; i < numbers->Count(); ++i) joined += (i ? "," : "") + numbers->Get(i);
  AFavorite->SetNumberStr(joined);
}

void TFenbubiaoGrid::SetFavoriteLocalStr(TOneFavorite* AFavorite) {
  TrkBasicGFunctions& f = GetBGFuncs();
  TColumnConfig* model = ColumnConfig();
  String out;
  auto add = [&out](const String& AItem) { out += (out.empty() ? "" : ",") + AItem; };
  for (Integer i = 0; i < model->ItemCount(); ++i) {
    const TGridFieldType* e = model->Item(i);
    // Band columns carry a LimitCaption and are left out: they are made anew for each page, so
    // their layout is not stored singly.
    if (!e->LimitCaption.empty() || f.IsTypeIdField(e->FieldsList) || e->Caption == "分组颜色") continue;
    if (!e->StdColumn || !e->StdColumn->GetVisible()) continue;
    TBasicFieldType* cat = !f.IsNotBasicField(e->FieldsList) && BasicRecordAll_C()
                               ? BasicRecordAll_C()->FieldsArray(e->FieldsList)
                               : nullptr;
    // Five items per visible column: caption, position, width, alignment, format. A column "Name"
    // at position 1 and 80 wide starts as "Name,1,80".
    add(cat ? cat->Caption : e->Caption);
    add(IntToStr(e->ACol));
    add(IntToStr(e->DisplayColWidth));
    add(IntToStr(Integer(e->Alignment)));
    add(IntToStr(Integer(e->DisplayFormat)));
  }
  AFavorite->SetLocalStr(out);
}

void TFenbubiaoGrid::DoFavRestore() {
  TOneFavorite* fav = GetDoingFav();
  // The favourite is let go on every way out, including the early returns and an exception.
  auto ended = Finally([this] { SetDoingFav(nullptr); });
  // The replay concerns the second record, the grouping or summary made on the table, so a
  // favourite with fewer than two has nothing to do here.
  if (!fav || fav->OperList->Count() < 2) return;
  const TFavoriteRecord* op = fav->Records(1);
  TrkBasicGFunctions& f = GetBGFuncs();
  // A master-data operation is looked up by its kind's typeid column, whichever of the kind's
  // fields was recorded; dates and bill types are looked up as themselves.
  const TFieldsList lookup =
      IsFenBuSectionField(op->Field) ? op->Field : f.GetTypeidField(f.GetBasicTypeByField(op->Field));
  const Integer i = ColumnConfig()->GetItemIndexByField(lookup);
  if (i < 0 || !ColumnConfig()->Item(i)->StdColumn) {
    KaiFaTip("DoFavRestore: 未找到收藏的列");
    return;
  }
  // Taken as a copy, so the operation below does not depend on an entry it may change.
  const TGridFieldType entry = ColumnConfig()->GridFieldType(i);
  const bool date = op->Field == TFieldsList::flNDate;
  // A level the kind does not have is no level to replay.
  if (!date && !IsFenBuSectionField(op->Field)) {
    const Integer levels = f.GetBaiscTypesLevels(f.GetBasicTypeByField(op->Field));
    // With 3 levels, 0 to 2 pass. The lower bound of 1 lets level 0 through for a kind that
    // reports no levels.
    if (op->Level < 0 || op->Level >= std::max<Integer>(levels, 1)) return;
    SetFenLevel(TFenLevel(op->Level));
  }
  // A date operation keeps its date mode in the level field; for other fields -1 says there is
  // none.
  const Integer dateMode = date ? op->Level : -1;
  switch (op->OperType) {
    case TFavoriteOps::opGroup:
      DoFenBuZhuBiao(entry, FTag_FenZhu, dateMode, 0);
      break;
    case TFavoriteOps::opSummary:
      DoFenBuZhuBiao(entry, FTag_HeBing, dateMode, 0);
      break;
    case TFavoriteOps::opTreeSummary:
      // Differs from the plain summary in the last argument alone: 1 asks for the tree form.
      DoFenBuZhuBiao(entry, FTag_HeBing, dateMode, 1);
      break;
    default:
      break;
  }
}

void TFenbubiaoGrid::RestoreBasicFieldName() {
  TOneFavorite* fav = GetDoingFav();
  if (!IsDoingFav() || !fav) return;
  TrkBasicGFunctions& f = GetBGFuncs();
  TColumnConfig* model = ColumnConfig();
  for (Integer i = 0; i < model->ItemCount(); ++i) {
    TGridFieldType* e = model->Item(i);
    // The describing columns stand first, so the first number column ends the search.
    if (f.IsNotBasicField(e->FieldsList) && !IsFenBuSectionField(e->FieldsList)) break;
    const String name = fav->GetBasicFieldDisplayName(e->FieldsList);
    if (name.empty()) continue;
    // The name goes into the configuration entry and the column title, so that what is stored and
    // what is seen agree.
    e->DisplayCaption = name;
    if (e->StdColumn) e->StdColumn->Title()->SetCaption(name);
  }
}
