// rkdatasetplus: the in-memory pivot engine behind the business grid's
// grouping, merging and distribution commands. One DoPlus is one run in the
// mode DataSetPlusMode selects; rows come from a dataset (any TDataSet with
// fields by name) or, in grid mode, from OnLoadFBSource; the result goes
// into DataSetDest, whose fields the run defines.
//
// How the work is kept in bounds (a million grid rows cost about what
// SQLite's GROUP BY over them costs):
// - every source cell a run needs is read once, into column stores; a
//   basic value is interned per column, so level cuts, section captions
//   and category look-ups are made once per distinct value;
// - row keys are tuples of interned values (unambiguous: ("A*","B") and
//   ("A","*B") differ) kept in hash tables; keys and categories compare
//   bytes, never folded;
// - sums live in memory; each result record is written once, as a whole
//   value buffer, after the fields are sized to the longest value written.
//
// Runs that cannot start (no source or result, a distribution field or
// grouping field naming no basic, grid mode without a reader, a page out of
// range, a negative row count) leave the result as it was: the checks come
// before anything is defined. See the .cpp for the rules of each mode.
#pragma once

#include <memory>

#include "bizcontrols/rkGTypeDefine.h"
#include "bizcontrols/rkHelper.h"
#include "foundation/rkTypeDefine.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TvqMemDataset;
class TDateSectionData;
class TIntSectionData;
class TGBasicDataLocalClass;

enum class TFenFieldType : uint8_t { ftBasic, ftDate, ftVchtype };

// (Sender, column index, row from 1, basic value asked, row colour asked,
// the value). The engine asks (basic index, row, true, false), (number
// index, row, false, false) or (0, row, false, true); Null: no value.
using TLoadFBSourceEvent =
    Delegate<void(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue)>;

// The first 5 x (ordinal + 1) characters of AId (flOne 5 .. flNine 45);
// flAllYeZi keeps the whole id.
String GetFenLevelId(const String& AId, TFenLevel ALevel);

// Raised for a run the engine refuses before it touches the result (a page
// out of range, a negative row count).
class EDataSetPlusError : public Exception {
 public:
  using Exception::Exception;
};

class TDataSetPlus : public TComponent {
 public:
  explicit TDataSetPlus(TComponent* AOwner = nullptr);
  ~TDataSetPlus() override;

  // One run in DataSetPlusMode.
  void DoPlus();

  // The distribution categories of the last run in column order, the last
  // entry "TOTAL".
  TStringList* FenBuTypeidLists() const { return FFenBuTypeidLists.get(); }
  TOwned<TStringList> FieldsBasic;
  TOwned<TStringList> FieldsNumber;
  TOwned<TStringList> FieldsSum;
  TOwned<TStringList> ShowTypeIDList;
  // Category keys; a key's position is its index, the suffix of its
  // distribution fields. Never cleared during the engine's life.
  TStringList* TypeIDToRec() const { return FTypeIDToRec.get(); }

  TFenBuZhuMode DataSetPlusMode = TFenBuZhuMode::dpFenBuBiao;
  TDataSet* DataSetSource = nullptr;
  TvqMemDataset* DataSetDest = nullptr;
  String FenBuField;
  String FenZhuField;
  TDataSourceMode DataSourceMode = TDataSourceMode::smDataSet;
  Integer SourceDataCount = 0;
  TLoadFBSourceEvent OnLoadFBSource;
  TFenFieldType FenFieldType() const { return FFenFieldType; }
  void SetFenFieldType(TFenFieldType AValue) { FFenFieldType = AValue; }
  TDateSectionData* DateSectionData = nullptr;
  TFenLevel FenLevel = TFenLevel::flAllYeZi;

  // Paging of the distribution: 0 a single page (or collect afresh); p > 0
  // shows page p of the categories already collected.
  Integer PageIndex() const { return FPageIndex; }
  void SetPageIndex(Integer AValue) { FPageIndex = AValue; }
  Integer PageCount() const { return FPageCount; }
  Integer PageBegin() const { return FPageBegin; }
  Integer PageEnd() const { return FPageEnd; }
  // The index in TypeIDToRec of the category at APosition of
  // FenBuTypeidLists (the last position is the total band); -1 outside.
  Integer CategoryIndex(Integer APosition) const;

  TIntSectionData* VchtypeSectionData = nullptr;
  TBasicType BasicType = TBasicType::btNo;
  TGBasicDataLocalClass* BasicDataLocal = nullptr;
  TBSRecord FBS;
  bool UseTreeCoalition = false;

  // Position of the distribution and grouping fields in the current run's
  // basic list (-1: absent).
  Integer FenBuFieldIndex() const { return FFenBuFieldIndex; }
  Integer FenZhuFieldIndex() const { return FFenZhuFieldIndex; }

  // Row readers (rows from 1). Dataset mode reads the source's current
  // record by field name; grid mode asks OnLoadFBSource.
  String GetSourceBasicValue(Integer AIndex, Integer ARow, TStrings* AList, TDataSet* ADataSet,
                             TDataSourceMode AMode);
  // A numeric cell counts as its number; text that is no number (or
  // overflows) counts 0; Null 0.
  Extended GetSourceNumberValue(Integer AIndex, Integer ARow, TStrings* AList, TDataSet* ADataSet,
                                TDataSourceMode AMode);
  String GetColorTagValue(Integer ARow, TDataSet* ADataSet, TDataSourceMode AMode);

  // Positions of FenBuField and FenZhuField in AList (case-insensitive, the
  // later of two); fills FBS.Index when FBS names a field.
  void ReadyData(TStrings* AList);

  // AId itself when ShowTypeIDList is empty, else the first entry AId
  // begins with; "" when none.
  String GetFenShowTypeID(const String& AId) const;

  // The modes, as DoPlus calls them.
  void DoFenBuBiao(TDataSet* ASource, TvqMemDataset* ADest);
  void DoFenZhuBiao(TDataSet* ASource, TvqMemDataset* ADest, TStrings* ANumbers, TStrings* ABasics, TStrings* ASums,
                    TDataSourceMode AMode);
  void DoCoalitionTreeBiao(TDataSet* ASource, TvqMemDataset* ADest, TStrings* ANumbers, TStrings* ABasics,
                           TStrings* ASums, TDataSourceMode AMode);
  void DoFenBuZhuBiao();
  void DoCreateNodeValue(TDataSet* ADataSet);

 private:
  struct TRun;
  friend struct TRun;

  TOwned<TStringList> FFenBuTypeidLists;
  TOwned<TStringList> FTypeIDToRec;
  TFenFieldType FFenFieldType = TFenFieldType::ftBasic;
  Integer FFenBuFieldIndex = -1;
  Integer FFenZhuFieldIndex = -1;
  Integer FPageIndex = 0;
  static constexpr Integer FPageRecords = 50;
  Integer FPageCount = 0;
  Integer FPageBegin = 0;
  Integer FPageEnd = 0;

  // The hash tables behind TypeIDToRec and the page (PageHash); private so
  // the header stays the contract.
  struct TIndexes;
  std::unique_ptr<TIndexes> FIndexes;
};
