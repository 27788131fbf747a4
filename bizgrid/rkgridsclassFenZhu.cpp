// The business grid's computed views: the grouped table ("转成分组表(&I)":
// detail rows in class order with a subtotal row after each class), the
// merged table ("合并(&H)": one row per class of a level) and the class
// tree (a merge whose rows are the nodes of the kind's tree, opened and
// closed by a click). The pivot engine (TDataSetPlus) computes each view
// from the grid's own cells into FDataSetFenZhu, which the grid then shows
// in place of its own dataset; the own dataset stays in DataSet and is
// bound again when the view ends.
//
// What a view takes from the grid (options, and in the tree the footer,
// the filter, moExpand and basictype) is remembered when it starts and
// given back by every way a view ends: cancelling it, asking for the other
// view, UnDoHeBing, and a new data binding. Everything a command may refuse
// (the level dialog, an all-empty tree column, a missing key column) is
// asked and checked before anything of the grid changes, so a refusal
// leaves the grid as it was.
//
// A view is a copy computed from the rows: ticks, in-place edits and
// writes by field name on it are refused, because cancelling would drop
// them without a word.
//
// Cost: the engine reads each cell once through DoLoadFBSource; the column
// behind every engine index is resolved once per run (FBasicColumn,
// FNumberColumn, the colour column). Outside the tree the grid's sorts
// stay keyed: the tree comparison answers only while the tree is shown
// (TrkBandGridController::UsesStorageValues).
#include <algorithm>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkFavSelector.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "griddata/uvqMemDataset.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Overrides.h"
#include "platform/rtl/SysUtils.h"

namespace {

using GO = TgaDBGridOption;

bool IsViewKind(TBasicType AKind) {
  return AKind != TBasicType::btNo && AKind != TBasicType::btNType && AKind != TBasicType::btAll;
}

bool IsSectionField(TFieldsList AField) { return AField == TFieldsList::flNDate || AField == TFieldsList::flNVchtype; }

bool KeyStartsWith(const String& AText, const String& APrefix) {
  return AText.size() >= APrefix.size() && AText.compare(0, APrefix.size(), APrefix) == 0;
}

// A marker cell of a subtotal row: the engine writes a Boolean True.
bool IsTrueMark(const Variant& AValue) {
  if (AValue.IsNull() || AValue.IsEmpty()) return false;
  if (AValue.VType() == varBoolean) return AValue.AsBoolean();
  return VariantToStr(AValue) == "True";
}

}  // namespace

// ---- keyed sorts outside the tree -------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
bool TrkBandGridController::UsesStorageValues() {
  auto* grid = dynamic_cast<TRkBandGrid*>(Grid());
  if (!grid) return TvqStdGridController::UsesStorageValues();
  if (grid->MenuOptions().Contains(TMenuOption::moExpand)) return false;
  // The base's checks, but for the grid's comparison, which leaves every
  // order outside the tree to the controller.
  using C = TgaDbGridDataController;
  if (Overrides<&C::CompareRecords>(this) || Overrides<&C::GetFilterDataValue>(this) ||
      Overrides<&C::CompareByField>(this) || Overrides<&C::GetComparedValue>(this) ||
      Overrides<&C::GetInternalValue>(this) || Overrides<&C::GetInternalDisplayText>(this))
    return false;
  // The grid's own filter values (display texts, typeids in upper case)
  // are asked per record by every comparison that needs a converted value;
  // stored values stay keyed, so the grid's hook does not count here.
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    TgaColumn* c = dynamic_cast<TgaColumn*>(Fields()->Items(i)->Item());
    if (c && Overrides<&TgaColumn::GetFilterDataValue>(c)) return false;
  }
  return true;
}
#pragma GCC diagnostic pop

// ---- objects of the views ---------------------------------------------------------------------

void TRkBandGrid::CreateViewObjects() {
  FDateSection = Create<TDateSectionData>(this);
  FVchtypeSection = MakeOwned<TIntSectionData>();
  FCurOperStack = MakeOwned<TOneFavorite>(nullptr);
  FFavorites = MakeOwned<TModuleFavorites>();
}

void TRkBandGrid::SetViewModule(Integer AModule) {
  if (FCurOperStack) FCurOperStack->SetModuleNo(AModule);
  if (FFavorites) FFavorites->SetModuleNo(AModule);
}

void TRkBandGrid::SetDoingFav(TOneFavorite* AFav) {
  FDoingFavorite = AFav;
  FIsDoingFav = AFav != nullptr;
}

// Started by DoLocalFenZhu and not ended yet (the kinds alone may be set
// by a form that shows its own grouped rows).
bool TRkBandGrid::IsShowingView() const { return FViewOptionsSaved; }

bool TRkBandGrid::isInBasicTypeSet(TBasicType ABasicType) const {
  using enum TBasicType;
  if (ABasicType >= btAtype && ABasicType <= btKtype) return true;
  if (ABasicType == btDtype || ABasicType == btRtype) return true;
  return BasicTypeSet.Contains(ABasicType);
}

bool TRkBandGrid::isBsBase(const TGridFieldType& AGridFieldType) const {
  if (!GetBGFuncs().IsBSFField(AGridFieldType.FieldsList)) return false;
  return IsViewKind(AGridFieldType.BasicTypeOther);
}

bool TRkBandGrid::isGridEmpty(TBasicType ABasicType) {
  for (Integer r = 0; r < GetDataRowCount(); ++r)
    if (!GetTypeId(ABasicType, r).empty()) return false;
  return true;
}

String TRkBandGrid::GetIDOfBSField(TFieldsList AField, TBasicType AOtherType, Integer ARowIndex) {
  const TBasicType kind = GetBGFuncs().GetBasicTypeByField(AField);
  String referring;
  if (GetBGFuncs().isMustUseRecAsID(kind)) {
    const Integer rec = GetRec(kind, ARowIndex);
    if (rec < 1) return String();
    referring = GetLocalValue(AField, rec);
  } else {
    const String id = GetTypeId(kind, ARowIndex);
    if (id.empty()) return String();
    referring = GetLocalValue(AField, id);
  }
  const Integer rec = StrToIntDef(referring, 0);
  if (rec <= 0) return String();
  return GetLocalValue(GetBGFuncs().GetTypeidField(AOtherType), rec);
}

void TRkBandGrid::SetColNoCalc(bool AValue) {
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    const TGridFieldType* e = FColumnConfig->Item(i);
    if (!e->StdColumn || !e->CanNotGroup || !GetBGFuncs().IsNumberField(e->FieldsList)) continue;
    TgaColumnOptions o = e->StdColumn->ColumnOptions();
    if (AValue) o.Include(TgaColumnOption::gcoNoCalc);
    else o.Exclude(TgaColumnOption::gcoNoCalc);
    e->StdColumn->SetColumnOptions(o);
  }
}

// ---- the command ------------------------------------------------------------------------------

void TRkBandGrid::DoFenBuZhuBiao(const TGridFieldType& AGridFieldType, Integer ATag, Integer ADateMode,
                                 Integer AMergeMode) {
  // The other command's view ends first, so that the sections below are
  // made from the grid's own rows.
  if (ATag == FTag_FenZhu && FHeBinBasicType != TBasicType::btNo) cancelHeBing();
  if (ATag == FTag_HeBing && FFenZhuBasicType != TBasicType::btNo) cancelFenZhu();
  const bool noView = FFenZhuBasicType == TBasicType::btNo && FHeBinBasicType == TBasicType::btNo;
  TvqCustomStdColumn* column = ColumnOfEntry(AGridFieldType);
  if (AGridFieldType.FieldsList == TFieldsList::flNDate && noView) {
    if (!FDateDBHelper) {
      KaiFaTip("请先为grid的DateDBHelper赋值");
      return;
    }
    FDateSection->Clear();
    String first, last;
    for (Integer r = 0; column && r < GetDataRowCount(); ++r) {
      const Variant v = GetCellValue(column, r);
      if (v.IsNull() || v.IsEmpty()) continue;
      const String text = VariantToStr(v);
      if (first.empty() || text < first) first = text;
      if (last.empty() || text > last) last = text;
    }
    TOwned<TfrmDateSelector> form(Create<TfrmDateSelector>(nullptr));
    form->IsDoingFav = FIsDoingFav;
    form->dbHelper = FDateDBHelper;
    if (OnRKFormShow()) form->SetOnRKShow(OnRKFormShow());
    Integer mode = ADateMode;
    const bool ok = form->ShowDateGroupSelector(ColorSetting()->TitleColor(), first, last, FDateSection, mode);
    form.reset();
    if (!ok) return;
    if (FDateSection->Count() == 0) {
      AssertCust(false, "没有属于设定区间的数据，请重新选择日期分组");
      FIsDoingFav = false;
      return;
    }
    FDateSection->ItemIndex = mode;
  } else if (AGridFieldType.FieldsList == TFieldsList::flNVchtype && noView) {
    // One section per distinct bill type in order of first appearance; a
    // type the choice list does not name keeps its number as caption, so
    // that it never joins the rows of no section.
    FVchtypeSection->Clear();
    std::vector<Integer> seen;
    for (Integer r = 0; column && r < GetDataRowCount(); ++r) {
      const Variant v = GetCellValue(column, r);
      if (v.IsNull() || v.IsEmpty()) continue;
      const Integer type = StringToInt(VariantToStr(v));
      if (std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
      seen.push_back(type);
      String caption = FVchtypeSelectData ? FVchtypeSelectData->GetCaptionByValue(Variant(type)) : String();
      if (caption.empty()) caption = IntToStr(type);
      FVchtypeSection->Add(caption);
      FVchtypeSection->Add(FVchtypeSection->Count() - 1, type);
    }
  }
  if (ATag == FTag_FenZhu)
    DoLocalFenZhu(true, AGridFieldType, FDateSection, FVchtypeSection.get(), !FIsDoingFav, 0);
  else if (ATag == FTag_HeBing)
    DoLocalFenZhu(false, AGridFieldType, FDateSection, FVchtypeSection.get(), !FIsDoingFav, AMergeMode);
  else if (ATag == FTag_FenBu)
    DoFenbu(this, AGridFieldType, TFenBuZhuMode::dpFenBuBiao, FDateSection, FVchtypeSection.get(), FLimitData,
            FMoudleno, OnRKFormShow(), OnFenBuGridPrint);
}

TvqCustomStdColumn* TRkBandGrid::ColumnOfEntry(const TGridFieldType& AField) const {
  const bool free = GetBGFuncs().IsNotBasicField(AField.FieldsList);
  const Integer i = free ? FColumnConfig->GetItemIndexByCaption(AField.Caption)
                         : FColumnConfig->GetItemIndexByField(AField.FieldsList);
  return i >= 0 ? FColumnConfig->Item(i)->StdColumn : nullptr;
}

bool TRkBandGrid::AskViewLevel(bool AIsFenZhu, TBasicType AKind, bool ASection, bool AAskLevel, Integer AMergeMode,
                               TFenLevel& ALevel, bool& ATree) {
  ATree = false;
  ALevel = FFenLevel;
  if (ASection) return true;
  if (GetBGFuncs().GetBaiscTypesLevels(AKind) == 1) {
    ALevel = TFenLevel::flOne;
    return true;
  }
  if (AAskLevel) {
    if (AIsFenZhu) return GetFenLevel(ALevel, AKind, OnRKFormShow());
    if (!GetFenLevel(ALevel, ATree, AKind, OnRKFormShow())) return false;
    if (ALevel == TFenLevel::flAllYeZi) ATree = false;
    return true;
  }
  if (!AIsFenZhu && FIsDoingFav && AMergeMode == 1) ATree = true;
  return true;
}

void TRkBandGrid::DoLocalFenZhu(bool AIsFenZhu, const TGridFieldType& AGridFieldType, TDateSectionData* ADateSection,
                                TIntSectionData* AVchtypeSection, bool AAskLevel, Integer AMergeMode) {
  const TFieldsList field = AGridFieldType.FieldsList;
  const TBasicType bt = GetBGFuncs().GetBasicTypeByField(field);
  const bool bs = isBsBase(AGridFieldType);
  const bool section = IsSectionField(field);
  // The same command ends its view; the other one's view ends first.
  if (AIsFenZhu && FFenZhuBasicType != TBasicType::btNo) {
    cancelFenZhu();
    return;
  }
  if (!AIsFenZhu && FHeBinBasicType != TBasicType::btNo) {
    cancelHeBing();
    return;
  }
  if (AIsFenZhu && FHeBinBasicType != TBasicType::btNo) cancelHeBing();
  if (!AIsFenZhu && FFenZhuBasicType != TBasicType::btNo) cancelFenZhu();

  // The key column must be there: without it the engine would run on
  // nothing (a developer's mistake, silent).
  TvqCustomStdColumn* own = ColumnOfEntry(AGridFieldType);
  TvqCustomStdColumn* keyColumn = section ? own : FTypeidColumn[size_t(bt)];
  if (!keyColumn || (bs && !own) || (!section && !IsViewKind(bt))) return;
  TFenLevel level = FFenLevel;
  bool tree = false;
  if (!AskViewLevel(AIsFenZhu, bt, section, AAskLevel, AMergeMode, level, tree)) return;
  if (tree && !section && isGridEmpty(bt)) {
    AssertCust(false, "树形合并不能操作全为空的基本信息列");
    return;
  }

  FIsDoingFenZhuHeBing = true;
  struct TDoing {
    bool& Flag;
    ~TDoing() { Flag = false; }
  } doing{FIsDoingFenZhuHeBing};
  FTreeCoal = tree;
  iniBSType(FBS);
  FDevSetCanSort = !Options().Contains(GO::dgDisSort);
  FPreOptions = Options();
  FViewOptionsSaved = true;
  SetOptions(Options() - TgaDBGridOptions{GO::dgDisSort});
  SetFenLevel(level);

  TOwned<TDataSetPlus> engine(Create<TDataSetPlus>(this));
  engine->BasicDataLocal = FLocal;
  engine->BasicType = bt;
  if (AIsFenZhu) {
    FFenZhuBasicType = bt;
    engine->DataSetPlusMode = TFenBuZhuMode::dpFenZhuBiao;
  } else {
    FHeBinBasicType = bt;
    engine->DataSetPlusMode = TFenBuZhuMode::dpHeBinBiao;
  }
  try {
    if (field == TFieldsList::flNDate) {
      engine->SetFenFieldType(TFenFieldType::ftDate);
      engine->DateSectionData = ADateSection;
    } else if (field == TFieldsList::flNVchtype) {
      engine->SetFenFieldType(TFenFieldType::ftVchtype);
      engine->VchtypeSectionData = AVchtypeSection;
    }
    SortByColumn(section || bs ? own : keyColumn, TvqDataSortOrder::soAscending, true);
    CollectSourceColumns(engine.get(), AIsFenZhu, bs, bt, AGridFieldType);
    engine->FenZhuField = keyColumn->GetFieldName();
    engine->FBS = FBS;
    engine->OnLoadFBSource = bs ? TLoadFBSourceEvent(this, &TRkBandGrid::DoLoadFBForBS)
                                : TLoadFBSourceEvent(this, &TRkBandGrid::DoLoadFBSource);
    engine->DataSetSource = nullptr;
    // A new result table: the one of the last view is no longer shown.
    if (FDataSetFenZhu) FDataSetFenZhu->Free();
    FDataSetFenZhu = nullptr;
    FDataSetFenZhu = Create<TvqMemDataset>(this);
    engine->DataSetDest = FDataSetFenZhu;
    engine->DataSourceMode = TDataSourceMode::smGrid;
    engine->SourceDataCount = GetDataRowCount();
    engine->FenLevel = FFenLevel;
    engine->UseTreeCoalition = FTreeCoal;
    engine->DoPlus();
    engine->DataSetDest = nullptr;
  } catch (...) {
    // Nothing of the view is shown yet: the grid goes back to its rows.
    FFenZhuBasicType = TBasicType::btNo;
    FHeBinBasicType = TBasicType::btNo;
    FTreeCoal = false;
    SetColNoCalc(false);
    RestoreAfterView();
    throw;
  }
  FTreeKeyField = keyColumn->GetFieldName();
  TvqCustomStdGrid::SetDataset(nullptr);
  // The marker columns join while nothing is bound: a column added over
  // the grid's own rows would reload them all. The engine writes both
  // fields in every grouping.
  if (AIsFenZhu) {
    AddMarkerColumn("rowtag", "rowtag");
    AddMarkerColumn("分组颜色", "rowfontcolor");
  }
  SetExpressColumnNotGroup();
  ResortFirstColumn();
  SetOptions(Options() + TgaDBGridOptions{GO::dgDisSort, GO::dgDisFilter});
  if (!FTreeCoal || section) {
    TvqCustomStdGrid::SetDataset(FDataSetFenZhu);
  } else {
    FPreShowFooter = Footer();
    BackupFilters();
    FPreExpand = FMenuOptions.Contains(TMenuOption::moExpand);
    FPreBasicType = FBasicType;
    FTreeShown = true;
    FMenuOptions.Include(TMenuOption::moExpand);
    SetOptions(Options() - TgaDBGridOptions{GO::dgDisFilter});
    SetFooter(false);
    Setbasictype(bs ? AGridFieldType.BasicTypeOther : bt);
    SetTreeCoalitionDataSet(FDataSetFenZhu);
  }
  const Integer mergeMode = FTreeCoal ? 1 : AMergeMode;
  const Integer recordedLevel = field == TFieldsList::flNDate && ADateSection ? ADateSection->ItemIndex
                                                                             : Integer(FFenLevel);
  FCurOperStack->Push(AIsFenZhu ? TFenBuZhuMode::dpFenZhuBiao : TFenBuZhuMode::dpHeBinBiao, field, recordedLevel,
                      mergeMode);
}

void TRkBandGrid::AddMarkerColumn(const char* ACaption, const char* AName) {
  if (FindColumnByFieldName(AName)) return;
  const bool saved = FColWidthChangeBegin;
  FColWidthChangeBegin = false;
  TvqCustomStdColumn* c = AddField(TFieldsList::flNMemo, ACaption, AName, 10, false, String(), false);
  FColWidthChangeBegin = saved;
  if (!c) return;
  if (TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(c))) e->UserVisible = false;
}

void TRkBandGrid::CollectSourceColumns(TDataSetPlus* AEngine, bool AIsFenZhu, bool ABs, TBasicType AKind,
                                       const TGridFieldType& AField) {
  FBasicColumn.clear();
  FNumberColumn.clear();
  FFenColorColumn = FindColumnByFieldName("rowfontcolor");
  const bool limited = FLimitData && FLimitData->EtypeId() != GetBGFuncs().GetBRootID(TBasicType::btEtype);
  for (Integer i = 0; i < FColumnConfig->ItemCount(); ++i) {
    TGridFieldType* e = FColumnConfig->Item(i);
    TvqCustomStdColumn* c = e->StdColumn;
    if (!c) continue;
    const TFieldsList f = e->FieldsList;
    if (GetBGFuncs().IsNumberField(f) && e->CanNotGroup) {
      TgaColumnOptions o = c->ColumnOptions();
      o.Include(TgaColumnOption::gcoNoCalc);
      c->SetColumnOptions(o);
    }
    const String name = c->GetFieldName();
    if (GetBGFuncs().IsTypeIdField(f)) {
      const Integer index = AEngine->FieldsBasic->Add(name);
      FBasicColumn.resize(size_t(index) + 1, nullptr);
      FBasicColumn[size_t(index)] = c;
      if (ABs && GetBGFuncs().GetBasicTypeByField(f) == AKind) {
        const TBasicType other = AField.BasicTypeOther;
        SetBSType(FBS, index, AField.FieldsList, AKind, other, GetBGFuncs().GetTypeidField(other),
                  GetBGFuncs().isMustUseRecAsID(other), GetBGFuncs().GetFullNameField(other),
                  GetBGFuncs().isMustUseRecAsID(AKind));
      }
    } else if (GetBGFuncs().IsMemoDateField(f)) {
      if (name.empty() || SameText(name, "rowfontcolor")) continue;
      const Integer index = AEngine->FieldsBasic->Add(name);
      FBasicColumn.resize(size_t(index) + 1, nullptr);
      FBasicColumn[size_t(index)] = c;
    } else if (GetBGFuncs().IsNumberField(f)) {
      if (!AIsFenZhu && !c->GetTotalColumn()) continue;
      if (limited && !FLimitData->GetGridLimit(FMoudleno, e->Caption)) continue;
      const Integer index = AEngine->FieldsNumber->Add(name);
      FNumberColumn.resize(size_t(index) + 1, nullptr);
      FNumberColumn[size_t(index)] = c;
      TBasicFieldType* cat = FBrac ? FBrac->FieldsArray(f) : nullptr;
      const bool noTotal = cat && cat->DataTypes->ValueType() == TValueType::vtDoubleNoTotal;
      if (GetBGFuncs().IsHejiField(f) && c->GetTotalColumn() && !noTotal) AEngine->FieldsSum->Add(name);
    }
  }
}

// ---- the engine's cell readers ----------------------------------------------------------------

void TRkBandGrid::DoLoadFBSource(TObject* /*Sender*/, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                                 Variant& AValue) {
  const Integer row = ARow - 1;
  AValue = Variant::Null();
  if (row < 0 || row >= GetDataRowCount()) return;
  if (AIsColor) {
    AValue = FFenColorColumn ? GetCellValue(FFenColorColumn, row) : Variant(String("F"));
    return;
  }
  const std::vector<TgaColumn*>& columns = AIsBasic ? FBasicColumn : FNumberColumn;
  if (AIndex < 0 || size_t(AIndex) >= columns.size() || !columns[size_t(AIndex)]) return;
  AValue = GetCellValue(columns[size_t(AIndex)], row);
}

void TRkBandGrid::DoLoadFBForBS(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                                Variant& AValue) {
  if (!AIsBasic || AIsColor || AIndex != FBS.Index) {
    DoLoadFBSource(Sender, AIndex, ARow, AIsBasic, AIsColor, AValue);
    return;
  }
  AValue = Variant(String());
  const Integer row = ARow - 1;
  if (row < 0 || row >= GetDataRowCount() || AIndex < 0 || size_t(AIndex) >= FBasicColumn.size() ||
      !FBasicColumn[size_t(AIndex)])
    return;
  String referring;
  if (FBS.UseRecOrig) {
    // A kind keyed by record number: the row's record gives the referring
    // value, as GetIDOfBSField reads it.
    const Integer rec = GetRec(FBS.BasicType, row);
    if (rec < 1) return;
    referring = GetLocalValue(FBS.FieldList, rec);
  } else {
    const String id = VariantToStr(GetCellValue(FBasicColumn[size_t(AIndex)], row));
    if (id.empty()) return;
    referring = GetLocalValue(FBS.FieldList, id);
  }
  const Integer rec = StrToIntDef(referring, 0);
  if (rec > 0) AValue = Variant(GetLocalValue(FBS.OtherIDField, rec));
}

// ---- subtotal rows ----------------------------------------------------------------------------

bool TRkBandGrid::IsSumRecord(Integer ARecordIndex) {
  if (FFenZhuBasicType == TBasicType::btNo || ARecordIndex < 0) return false;
  TgaColumn* tag = FindColumnByFieldName("rowtag");
  return tag && IsTrueMark(GetBackCellValue(tag, ARecordIndex));
}

bool TRkBandGrid::isFenZhuSumRow(Integer ARowIndex) {
  if (FFenZhuBasicType == TBasicType::btNo || !IsValidDataRowIndex(ARowIndex)) return false;
  return IsSumRecord(RowIndexToBackIndex(ARowIndex));
}

Variant TRkBandGrid::GetCellSummaryValue(TgaColumn* AColumn, Integer ARecordIndex) {
  if (IsSumRecord(ARecordIndex)) return Variant(0);
  return TvqCustomStdGrid::GetCellSummaryValue(AColumn, ARecordIndex);
}

bool TRkBandGrid::CanEditModify() { return !IsShowingView() && TvqCustomStdGrid::CanEditModify(); }

// ---- ending a view ----------------------------------------------------------------------------

void TRkBandGrid::BindOwnDataSet() { LoadData(FDataSet); }

void TRkBandGrid::ResortFirstColumn() {
  if (Columns()->Count() > 0) SortByColumn(Columns()->GetColumn(0), TvqDataSortOrder::soNone, true);
}

// Gives back what the view took: the tree's footer, filter, moExpand and
// kind, and the grid's options.
void TRkBandGrid::RestoreAfterView() {
  if (FTreeShown) {
    FTreeShown = false;
    RestoreFilters();
    if (!FPreExpand) FMenuOptions.Exclude(TMenuOption::moExpand);
    SetFooter(FPreShowFooter);
    Setbasictype(FPreBasicType);
    FExpand.clear();
    FSortClass->Clear();
  }
  FTreeCoal = false;
  if (FViewOptionsSaved) {
    FViewOptionsSaved = false;
    SetOptions(FPreOptions);
  }
}

void TRkBandGrid::cancelFenZhu() {
  if (FFenZhuBasicType == TBasicType::btNo) return;
  FIsDoingFenZhuHeBing = true;
  FFenZhuBasicType = TBasicType::btNo;
  SetColNoCalc(false);
  TvqCustomStdGrid::SetDataset(nullptr);
  RestoreAfterView();
  BindOwnDataSet();
  if (OnAfterGroupOrCoalitonCancel) OnAfterGroupOrCoalitonCancel(this);
  FIsDoingFenZhuHeBing = false;
  ResortFirstColumn();
  FCurOperStack->Pop(TFavoriteOps::opGroup);
}

void TRkBandGrid::cancelHeBing() {
  if (FHeBinBasicType == TBasicType::btNo) return;
  FIsDoingFenZhuHeBing = true;
  SetColNoCalc(false);
  FHeBinBasicType = TBasicType::btNo;
  TvqCustomStdGrid::SetDataset(nullptr);
  RestoreAfterView();
  BindOwnDataSet();
  if (OnAfterGroupOrCoalitonCancel) OnAfterGroupOrCoalitonCancel(this);
  FIsDoingFenZhuHeBing = false;
  ResortFirstColumn();
  FCurOperStack->Pop(TFavoriteOps::opSummary);
  FCurOperStack->Pop(TFavoriteOps::opTreeSummary);
}

void TRkBandGrid::UnDoHeBing() {
  if (FHeBinBasicType == TBasicType::btNo) return;
  const bool doing = FIsDoingFenZhuHeBing;
  FIsDoingFenZhuHeBing = true;
  SetColNoCalc(false);
  FHeBinBasicType = TBasicType::btNo;
  TvqCustomStdGrid::SetDataset(nullptr);
  RestoreAfterView();
  BindOwnDataSet();
  FIsDoingFenZhuHeBing = doing;
}

// A new binding of the grid's own rows drops a shown view: its rows were
// computed from the rows being replaced. The caller binds the new rows.
void TRkBandGrid::DropViewForNewBinding() {
  if (!IsShowingView() || FIsDoingFenZhuHeBing) return;
  FIsDoingFenZhuHeBing = true;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TgaColumn* c = Columns()->GetColumn(i);
    TgaColumnOptions o = c->ColumnOptions();
    o.Exclude(TgaColumnOption::gcoNoCalc);
    c->SetColumnOptions(o);
  }
  FFenZhuBasicType = TBasicType::btNo;
  FHeBinBasicType = TBasicType::btNo;
  RestoreAfterView();
  FIsDoingFenZhuHeBing = false;
}

void TRkBandGrid::BeforeActiveChanged(bool AActive) {
  TvqCustomStdGrid::BeforeActiveChanged(AActive);
  // A binding made by a grouping or merge of its own keeps the columns as
  // the user froze them; any other binding, or an unbinding, releases them
  // unless the grid keeps them.
  if (!FIsDoingFenZhuHeBing && !FCanLockSave && GetFixedCols() > 0) SetFixedColumnBoundary(nullptr);
  if (AActive) DropViewForNewBinding();
}

// ---- the tree ---------------------------------------------------------------------------------

void TRkBandGrid::BackupFilters() {
  FBakFilters = MakeOwned<TMemoryStream>();
  GetFilter()->WriteData(*FBakFilters);
  GetFilter()->Clear();
}

void TRkBandGrid::RestoreFilters() {
  if (!FBakFilters) return;
  TOwned<TMemoryStream> stream = std::move(FBakFilters);
  CheckBrowseMode();
  BeginUpdate();
  auto ended = Finally([this] { EndUpdate(); });
  stream->SetPosition(0);
  GetFilter()->ReadData(*stream);
}

TvqCustomStdColumn* TRkBandGrid::TreeKeyColumn() const {
  if (TvqCustomStdColumn* c = FTypeidColumn[size_t(FBasicType)]) return c;
  if (FTreeKeyField.empty()) return nullptr;
  return static_cast<TvqCustomStdColumn*>(const_cast<TRkBandGrid*>(this)->FindColumnByFieldName(FTreeKeyField));
}

void TRkBandGrid::SetTreeCoalitionDataSet(TDataSet* ADataSet) {
  if (FMenuOptions.Contains(TMenuOption::moExpand) && FDataSet && ADataSet) {
    FExpand.clear();
    FSortClass->Clear();
    const Integer levelLen = GetBGFuncs().GetBLevelLen(FBasicType);
    const size_t shown = size_t(std::max<Integer>(levelLen, 0)) * (size_t(FFenLevel) + 1);
    TField* key = ADataSet->FindField(FTreeKeyField);
    const TFieldsList sonField = GetBGFuncs().GetSonnumField(FBasicType);
    ADataSet->First();
    for (Integer rec = 0; !ADataSet->Eof(); ++rec, ADataSet->Next()) {
      const String id = key ? VariantToStr(key->Value()) : String();
      if (!id.empty() && FLocal && StringToInt(FLocal->GetBasicLocalValue(FBasicType, sonField, id)) > 0)
        FSortClass->Add(Variant(id), rec);
      FExpand.push_back(shown >= id.size());
    }
    ADataSet->First();
    FSortClass->Sort();
  }
  TvqCustomStdGrid::SetDataset(ADataSet);
}

void TRkBandGrid::DoFilterRecord(Integer ARecordIndex, bool& AAccept) {
  if (FTreeShown && FMenuOptions.Contains(TMenuOption::moExpand)) AAccept = IsExpanded(ARecordIndex);
}

// The filter reads the tree's open branches, no value.
bool TRkBandGrid::FilterRecordReads(TvqCustomDataField*) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  return Overrides<&TRkBandGrid::DoFilterRecord>(this);
#pragma GCC diagnostic pop
}

void TRkBandGrid::DoNodeClick(TgaColumn* AColumn, Integer ARowIndex) {
  TvqCustomStdGrid::DoNodeClick(AColumn, ARowIndex);
  if (!FTreeShown || !IsValidDataRowIndex(ARowIndex)) return;
  TvqCustomStdColumn* key = TreeKeyColumn();
  if (!key) return;
  const Integer a = RowIndexToBackIndex(ARowIndex);
  const String t = VariantToStr(GetBackCellValue(key, a));
  // An empty id names no class: it has no subtree to open or close.
  if (t.empty() || a < 0 || size_t(a) + 1 >= FExpand.size()) return;
  const bool state = !FExpand[size_t(a) + 1];
  for (size_t r = size_t(a) + 1; r < FExpand.size(); ++r) {
    const String id = VariantToStr(GetBackCellValue(key, Integer(r)));
    if (!KeyStartsWith(id, t) || id.size() <= t.size()) break;
    FExpand[r] = state;
  }
  DataController()->DataControllerInfo()->NoteFilterChanged();
  DataController()->FilterChanged();
  Invalidate();
}

Extended TRkBandGrid::GetBackCellExtended(TgaColumn* AColumn, Integer ARecordIndex) {
  const Variant v = GetBackCellValue(AColumn, ARecordIndex);
  if (v.IsNull() || v.IsEmpty()) return 0;
  if (v.IsNumeric()) return Extended(v.AsDouble());
  double d = 0;
  return TryStrToFloat(VariantToStr(v), d) ? Extended(d) : 0;
}

Extended TRkBandGrid::GetParentValue(TgaColumn* AColumn, const String& ATypeid) {
  // IndexOf answers the class record's number itself.
  const Integer record = FSortClass->IndexOf(Variant(ATypeid));
  if (record < 0) return 0;
  return GetBackCellExtended(AColumn, record);
}

String TRkBandGrid::TreeKeyOf(TgaColumn* AColumn, Integer ARecordIndex) {
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  if (e && isBsBase(*e)) return GetIDOfBSField(e->FieldsList, e->BasicTypeOther, BackIndexToRowIndex(ARecordIndex));
  TvqCustomStdColumn* key = TreeKeyColumn();
  return key ? VariantToStr(GetBackCellValue(key, ARecordIndex)) : String();
}

Integer TRkBandGrid::DoCompareRecord(Integer ARecord1, Integer ARecord2, TgaColumn* AColumn, TvqDataSortOrder AOrder) {
  if (!FMenuOptions.Contains(TMenuOption::moExpand)) return TvqCustomStdGrid::DoCompareRecord(ARecord1, ARecord2, AColumn, AOrder);
  const bool blank1 = RecordIsBlank(ARecord1);
  const bool blank2 = RecordIsBlank(ARecord2);
  if (blank1 || blank2) return blank1 == blank2 ? 0 : (blank1 ? 1 : -1);
  return DoCompareRecordInner(ARecord1, ARecord2, AColumn, AOrder);
}

Integer TRkBandGrid::DoCompareRecordInner(Integer ARecord1, Integer ARecord2, TgaColumn* AColumn,
                                          TvqDataSortOrder AOrder) {
  if (!FMenuOptions.Contains(TMenuOption::moExpand))
    return TvqCustomStdGrid::DoCompareRecord(ARecord1, ARecord2, AColumn, AOrder);
  const String k1 = TreeKeyOf(AColumn, ARecord1);
  const String k2 = TreeKeyOf(AColumn, ARecord2);
  if (k1 == k2) return 0;
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(AColumn));
  const bool number = e && GetBGFuncs().IsNumberField(e->FieldsList);
  const TBasicType kind = FBasicType;
  Integer len = FLocal ? FLocal->GetLevelLength(kind, 1) : GetBGFuncs().GetBLevelLen(kind);
  const size_t longest = std::max(k1.size(), k2.size());
  for (Integer level = 1;; ++level) {
    // A level length the host cannot give ends the walk at the whole keys.
    const bool whole = len <= 0 || size_t(len) >= longest;
    const String p1 = whole ? k1 : k1.substr(0, size_t(len));
    const String p2 = whole ? k2 : k2.substr(0, size_t(len));
    if (p1 != p2) {
      if (KeyStartsWith(p2, p1)) return -1;  // an ancestor sorts before its subtree
      if (KeyStartsWith(p1, p2)) return 1;
      if (number) {
        const Extended v1 = p1 == k1 ? GetBackCellExtended(AColumn, ARecord1) : GetParentValue(AColumn, p1);
        const Extended v2 = p2 == k2 ? GetBackCellExtended(AColumn, ARecord2) : GetParentValue(AColumn, p2);
        if (v1 != v2) {
          const bool less = v1 < v2;
          return AOrder == TvqDataSortOrder::soAscending ? (less ? -1 : 1) : (less ? 1 : -1);
        }
      }
      return p1 < p2 ? -1 : 1;
    }
    if (whole) return 0;
    const Integer step = FLocal ? FLocal->GetCurLevelLen(kind, level + 1) : GetBGFuncs().GetBLevelLen(kind);
    len = step > 0 ? len + step : 0;
  }
}

// ---- favourites -------------------------------------------------------------------------------

void TRkBandGrid::DoSelectFavorite() {
  if (!FFavoriteHander) return;
  FFavorites->SetModuleNo(FMoudleno);
  FFavorites->SetModuleNoTwo(FMoudlenoTwo);
  const Integer id = ShowFavSelector(FFavorites.get(), FFavoriteHander, OnRKFormShow());
  if (id < 0) return;
  TOneFavorite* fav = FFavorites->GetOneFavorite(id);
  if (!fav) return;
  if (fav->OperList->Count() == 0) {
    AssertCust(false, "由于新程序的列变动，请删除本条收藏记录，重新做分布表再收藏。");
    return;
  }
  FDoingFavorite = fav;
  // The replay ends with this command: nothing after it replays the rest
  // of the favourite, and a grid left replaying would never ask a level.
  auto done = Finally([this] {
    FDoingFavorite = nullptr;
    FIsDoingFav = false;
  });
  const TFavoriteRecord* first = fav->Records(0);
  const TFieldsList field = first->Field;
  const TFieldsList lookup = IsSectionField(field)
                                 ? field
                                 : GetBGFuncs().GetTypeidField(GetBGFuncs().GetBasicTypeByField(field));
  const Integer index = FColumnConfig->GetItemIndexByField(lookup);
  if (index < 0) {
    AssertCust(false, "由于新程序的列变动，请删除本条收藏记录，重新做分布表再收藏。");
    return;
  }
  if (FLimitData && !FLimitData->GetBasicLimit(field)) {
    AssertCust(false, "缺少基本信息权限,不能打开该条收藏");
    return;
  }
  // A favourite names a column by its typeid field; without the column
  // nothing can be replayed.
  if (!FColumnConfig->Item(index)->StdColumn) return;
  FIsDoingFav = true;
  DoFenBuZhuBiao(FColumnConfig->GridFieldType(index), FTag_FenBu, field == TFieldsList::flNDate ? first->Level : -1,
                 0);
}
