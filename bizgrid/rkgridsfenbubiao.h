// rkgridsfenbubiao: TFenbubiaoGrid, the distribution table of another
// business grid's rows. For one column of the source grid (a master-data
// column cut at a tree level, the date column by date sections, or the
// bill-type column by bill-type sections) it shows one band of number
// columns per category, a total band last, and one row per combination of
// the other descriptive columns; it pages the categories (50 a page), can
// be grouped and merged with the business grid's own commands, and saves
// itself as a favourite. In its own grouping mode (dpFenZhuBiao) it shows
// instead every source field as a column and a subtotal row after each
// group of one record's lines; the number footers halve their sums, as
// each subtotal row holds its lines' values once more.
//
// What stays fixed for the life of a table: the level the distribution's
// ids are cut at and the date and bill-type sections it files rows under
// are taken when the window opens and handed to the engine at every run,
// whatever a grouping or merge of the table sets on the grid since; so
// page 2 is filed exactly as a fresh run of page 2 would be.
//
// A page change rebuilds columns and rows; a grouping or merge shown on
// the table comes back without asking anything: the same level, the same
// tree choice, its column found again by field, and no second operation
// on the favourite stack.
//
// Cost: one engine run per page, reading each source cell once; the table
// binds a fresh result per run.
#pragma once

#include <vector>

#include "bizgrid/rkgridsclass.h"

class TvqMemDataset;

// (Sender, source column, row from 1, the value): one cell of the source
// grid.
using TLoadSourceByColumnEvent =
    Delegate<void(TObject* Sender, TvqCustomStdColumn* AColumn, Integer ARow, Variant& AValue)>;

class TFenbubiaoGrid : public TRkBandGrid {
 public:
  explicit TFenbubiaoGrid(TComponent* AOwner);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  ~TFenbubiaoGrid() override;

  // ---- source fields ----
  using TRkBandGrid::AddField;
  // Records one source field; makes no column.
  void AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                const String& ADisplayCaption, Integer ADisplayColWidth, bool AUserVisible,
                TvqCustomStdColumn* AStdColumn, const String& AFenbuValueExpress);
  void ClearAllField() override;
  Integer SourceFieldCount() const { return Integer(FVchFieldList.size()); }
  const TGridFieldType& SourceField(Integer AIndex) const { return *FVchFieldList.at(size_t(AIndex)); }

  // ---- the table ----
  void InitGridData() override;
  // The last InitGridData made a table (a source and a distribution column
  // the source holds).
  bool Built() const { return FBuilt; }
  TDataSetPlus* DataSetPlus() const { return FDataSetPlus; }
  TvqMemDataset* DataSetDest() const { return FDataSetDest; }
  TStringList* FenBuTypeidLists() const { return FFenBuTypeidLists.get(); }
  void SetDataSourceMode(TDataSourceMode AValue);
  TDataSourceMode DataSourceMode() const { return FDataSourceMode; }
  Integer SourceDataCount() const;
  void SetSourceDataCount(Integer AValue);
  TStringList* FieldsNumber() const;
  Integer PageCount() const;
  Integer PageIndex() const;
  // Shows page AValue of the categories; a page outside 1..PageCount, or
  // any page of a single-page table, changes nothing; the current page
  // other than 1 changes nothing either.
  void SetPageIndex(Integer AValue);
  // The caption of the band at position APosition of FenBuTypeidLists.
  String BandCaption(Integer APosition);
  // The engine index of the category at APosition (the suffix of its
  // fields).
  Integer CategoryIndex(Integer APosition) const;

  void SetDateSectionData(TDateSectionData* AValue);
  void SetVchtypeSectionData(TIntSectionData* AValue);
  // The grid's grouping level only: the distribution's own level is
  // SetFenBuLevel's.
  void SetFenLevel(TFenLevel AValue) override;
  void SetFenBuLevel(TFenLevel AValue) { FFenBuLevel = AValue; }
  TFenLevel FenBuLevel() const { return FFenBuLevel; }
  void SetDataSetPlusMode(TFenBuZhuMode AValue) { FenbuMode = AValue; }
  void SetModuleNo(Integer AValue);
  void SetModuleNoTwo(Integer AValue);

  // ---- grouping of the table ----
  void DoLocalFenZhu(bool AIsFenZhu, const TGridFieldType& AGridFieldType, TDateSectionData* ADateSection,
                     TIntSectionData* AVchtypeSection, bool AAskLevel, Integer AMergeMode) override;

  // Express with its first "/" replaced by "a" + AIndex + "/", then AIndex.
  static String GetFenbuExpress(const String& AExpress, Integer AIndex);
  void PushFenBuOperate(TFieldsList AField, Integer ALevel);

  // ---- favourites ----
  void SaveCurFavorite() override;
  String GetFavoriteName();
  bool FavNameExist(const String& AName);
  void SetFavoriteCaptionNumberStr(TOneFavorite* AFavorite);
  void SetFavoriteLocalStr(TOneFavorite* AFavorite);
  void DoFavRestore();
  void RestoreBasicFieldName();

  // ---- the engine's readers ----
  void DoLoadSource(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue);
  void DoLoadBSSource(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue);

  TBasicType FenBuBasicType = TBasicType::btNo;
  TDataSet* DataSetSource = nullptr;
  TFenBuZhuMode FenbuMode = TFenBuZhuMode::dpFenBuBiao;
  TLoadSourceByColumnEvent OnLoadSource;
  TFenFieldType FenFieldType = TFenFieldType::ftBasic;
  String FenBuFieldBaseName;

 private:
  void DoDataSetPlus();
  void MakeColumns();
  // The columns of the grouping mode: one per source field, then the
  // hidden colour column.
  void MakeGroupingColumns();
  void NewDest();
  // Applies again a grouping or merge that a rebuild dropped.
  void ReapplyView(bool AGrouped, bool AMerged, bool ATree);

  TOwned<TStringList> FFenBuTypeidLists;
  std::vector<std::unique_ptr<TGridFieldType>> FVchFieldList;
  TDataSetPlus* FDataSetPlus = nullptr;  // owned (component)
  TvqMemDataset* FDataSetDest = nullptr;  // owned (component)
  TDataSourceMode FDataSourceMode = TDataSourceMode::smDataSet;
  std::vector<TvqCustomStdColumn*> FBasicColumnFB;
  std::vector<TvqCustomStdColumn*> FNumberColumn;
  TDateSectionData* FDistDateSection = nullptr;  // owned (component): the sections fixed at opening
  TOwned<TIntSectionData> FDistVchSection;
  bool FHasVchSection = false;
  TFenLevel FFenBuLevel = TFenLevel::flAllYeZi;
  TGridFieldType FFenZhuHingGridType;
  bool FBuilt = false;
};
