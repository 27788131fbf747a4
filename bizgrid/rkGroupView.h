// rkGroupView: the group summary's result window TfrmrkGroupView ("汇总数据")
// and its computation TGroupHelper, one TGroupRowClass per group.
//
// The summary reads what the source grid shows: for every plain data row
// (grouping rows and subtotal rows are not data and would count twice) the
// displayed texts of the group-by columns and the numbers of the summed
// columns. Rows fall into groups by exact equality of their texts; the
// groups are ordered by their texts joined with "|" under the locale's
// case-insensitive order, ties by the texts' bytes column by column, so
// equal rows always meet and texts holding "|" never merge.
//
// Numbers: every value and every partial sum is rounded to the 15
// significant digits of its shortest decimal text (GroupTextRound), which
// is what a sum carried from row to row as text gives; sums are held as
// Extended numbers per group and field.
//
// Result fields are unique ignoring case (as field look-up compares): a
// name over 30 bytes, one equal to an earlier one or one holding a
// character a column key may not hold becomes "_" + k + "_" + j; a short
// name already taken gets "_" + n. Result columns are declared under keys
// the column model accepts; what the user reads is in their titles.
//
// Cost: one pass over the grid's rows with the group found by hashing its
// texts, then one sort of the groups (not of the rows) by a precomputed
// collation key.
#pragma once

#include <memory>
#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/ui/Forms.h"

class TVmRkBandGrid;
class TgaColumn;
class TDataSet;
class TClientDataSet;
class TField;
class TRkPanel;
class TRKBitbtn;
class TVmRkPanel;
class TGroupHelper;
class TfrmrkGroupView;

// The number that the 15-digit text of AValue reads back as.
Extended GroupTextRound(Extended AValue);

// A column of the summary: the source grid's field name, its caption and
// its catalogue field. Master-data columns of several kinds may share a
// field name: such a column is found by its catalogue field.
struct TGroupColumnItem {
  String FieldName;
  String Caption;
  TFieldsList FieldId = TFieldsList::flNull;
};
using TGroupColumnList = std::vector<TGroupColumnItem>;
// The source grid's column of a summary column; null when it has none.
TgaColumn* GroupSourceColumn(TVmRkBandGrid* AGrid, const TGroupColumnItem& AItem);

// One group: its texts (in the order of the helper's group-by names), its
// sums (in the order of the helper's sum slots; a slot no row reached has
// no value) and its row count.
class TGroupRowClass : public TObject {
 public:
  TGroupRowClass() = default;
  void Assign(const TGroupRowClass& AOther);
  // Adds the other's sums slot by slot and its count.
  void AddTotal(const TGroupRowClass& AOther);

  std::vector<String> RowList;
  std::vector<Extended> TotalList;
  std::vector<uint8_t> HasTotal;
  Integer Count = 1;
};

class TGroupHelper : public TObject {
 public:
  TGroupHelper(TVmRkBandGrid* AGrid, const String& ACrossField, const TGroupColumnList& AGridList,
               const TGroupColumnList& AGroupList, TClientDataSet* ACdsData, TfrmrkGroupView* AForm);
  ~TGroupHelper() override;

  // The group-by names used: those other than the cross column that the
  // grid has a column for and the result a field for.
  void init();
  // Adds source row ARow to the group of its texts.
  void AddRow(Integer ARow);
  // Orders the groups.
  void SortGroup();
  // The whole computation: every plain row, the order, one record a group.
  void AddData();
  TClientDataSet* CdsData() const { return FCdsData; }
  Integer GroupCount() const { return Integer(FGroups.size()); }

 private:
  struct TGroupIndex;
  TVmRkBandGrid* FGrid;
  TGroupColumnList FGroupList;
  TGroupColumnList FGridList;
  std::vector<String> FGridTypeList;
  String FGroupfiledname;
  TClientDataSet* FCdsData;
  TfrmrkGroupView* FGroupViewForm;
  bool Fhavehj;
  bool Fhaveavg;
  std::vector<std::unique_ptr<TGroupRowClass>> FGroups;
  std::vector<Integer> FOrder;
  std::unique_ptr<TGroupIndex> FIndex;
};

// The result window. Prepare computes everything a shown window shows;
// ShowGroupView prepares and shows it.
class TfrmrkGroupView : public TForm {
 public:
  explicit TfrmrkGroupView(TComponent* AOwner);
  void BeforeDestruction() override;
  static void Build(TReader& AReader, TComponent* ARoot);

  TRkPanel* RkPanel1 = nullptr;
  TRKBitbtn* btnAll = nullptr;
  TRKBitbtn* RKBitbtn1 = nullptr;
  TVmRkBandGrid* BandGrid = nullptr;
  TVmRkPanel* VmRkPanel1 = nullptr;

  // Cross values, columns, result fields and data. Aborts (after its box)
  // when the result would have more than 2000 columns.
  void Prepare();

  TClientDataSet* CdsData() const { return FCdsData; }
  const std::vector<String>& GroupFilterValue() const { return FGroupFilterValue; }
  const String& FilterFieldNames() const { return FiterFieldNames; }
  // The result field of a sum: cross value j (-1: the "_gruoptotal"
  // total) of summed column k; without a cross column j 0 is the plain or
  // "atotal" field and 1 the "aavg" field.
  String GetRealFieldName(Integer AK, Integer AJ) const;
  const String& CountFieldName() const { return FCountName; }
  // The result field of group-by column i (its field name, numbered when
  // an earlier one took it), and the group-by column that is the cross
  // column (-1: none).
  const String& GroupByFieldName(Integer AIndex) const { return FGroupByNames[size_t(AIndex)]; }
  Integer CrossIndex() const { return FCrossIndex; }
  // The long names that were replaced, and their replacements.
  const std::vector<String>& FieldNames() const { return FFieldNames; }
  const std::vector<String>& RealFieldNames() const { return FrealFieldNames; }


 private:
  friend bool ShowGroupView(TVmRkBandGrid*, TDataSet*, const TGroupColumnList&, const TGroupColumnList&, TNotifyEvent,
                            bool, bool, const String&, const String&);
  friend TfrmrkGroupView* PrepareGroupView(TVmRkBandGrid*, TDataSet*, const TGroupColumnList&,
                                           const TGroupColumnList&, TNotifyEvent, bool, bool, const String&,
                                           const String&);
  void AddGroupFilterValues();
  void PlanFieldNames();
  void CreateGridColumn();
  void CreateCdsData();
  void FormShow(TObject* Sender);
  void btnAllClick(TObject* Sender);
  void RKBitbtn1Click(TObject* Sender);

  String FiterFieldNames;
  TClientDataSet* FCdsData = nullptr;  // owned (component)
  TDataSet* Fsourcecds = nullptr;
  TGroupColumnList FGridList;
  TGroupColumnList FGroupList;
  TVmRkBandGrid* FGrid = nullptr;
  TNotifyEvent FOnRKShow;
  bool Fhavehj = true;
  bool Fhaveavg = false;
  String FGroupfiledname;
  String FGroupFieldCaption;
  std::vector<String> FGroupFilterValue;
  std::vector<String> FFieldNames;
  std::vector<String> FrealFieldNames;
  // Result field names by summed column: per cross value, the total; or
  // the plain / "atotal" and the "aavg" names.
  std::vector<std::vector<String>> FCrossNames;
  std::vector<String> FTotalNames;
  std::vector<String> FPlainNames;
  std::vector<String> FAvgNames;
  String FCountName;
  std::vector<String> FGroupByNames;
  Integer FCrossIndex = -1;
  // Byte length of the longest text per group-by column.
  std::vector<Integer> FTextSizes;
};

// Prepares the result window without showing it (the caller owns it);
// null when there is nothing to show. Aborts after the column-count box.
TfrmrkGroupView* PrepareGroupView(TVmRkBandGrid* AGrid, TDataSet* ASourceData, const TGroupColumnList& AGridList,
                                  const TGroupColumnList& AGroupList, TNotifyEvent AOnShow, bool AHaveTotal,
                                  bool AHaveAverage, const String& ACrossField, const String& ACrossCaption);
// The result window, modal; freed when closed.
bool ShowGroupView(TVmRkBandGrid* AGrid, TDataSet* ASourceData, const TGroupColumnList& AGridList,
                   const TGroupColumnList& AGroupList, TNotifyEvent AOnShow, bool AHaveTotal, bool AHaveAverage,
                   const String& ACrossField, const String& ACrossCaption);

// The source grid's plain data rows: neither a controller group row nor a
// subtotal row of a grouping.
bool IsGroupSourceRow(TVmRkBandGrid* AGrid, Integer ARow);

void rkGroupViewInitialize();
