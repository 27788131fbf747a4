/*
 * Flattens the printed columns and cell texts of one or more grids into a client dataset of string
 * fields. Each grid's list holds caption, field name and size in step; InitFieldNames merges these
 * lists, and a position in the merged result is the field index under which cells are stored. The
 * order is: append grids and fill their lists, merge, then repoint the columns and store cells
 * grid by grid, set the record count and save. Merging must precede storing, since it resets the
 * widths that stored texts have raised.
 */
#include "griddata/uvqGridPrint.h"

#include <algorithm>

#include "foundation/ugdSystem.h"
#include "platform/classes/Collection.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {

TStrings* NewCaseInsensitiveList() { return Create<TgdD7StringList>(); }

}  // namespace

// ---- splitting ---------------------------------------------------------------------------------

void TgaStringSpliter::SetText(const String& AText) {
  FText = AText;
  P = 0;
  P1 = 0;
}

// P scans ahead while P1 marks where the current token starts. For "a,," the tokens are "a" and
// ""; P then equals the size, so the next call returns false.
bool TgaStringSpliter::NextToken(String& AToken) {
  if (P >= FText.size()) return false;
  // Whole characters: a trail byte may equal the delimiter.
  while (P < FText.size() && FText[P] != FDelimeter) P += GBKCharLength(FText, P);
  // A double-byte lead at the very end of the text can carry P past the size; clamping keeps the
  // token length right and ends the scan.
  if (P > FText.size()) P = FText.size();
  AToken = FText.substr(P1, P - P1);
  if (P < FText.size()) ++P;
  P1 = P;
  return true;
}

// ---- unique names ------------------------------------------------------------------------------

Integer TgaTakenNumbers::FirstToTry(const String& AName, Integer ANumber) const {
  auto it = FRuns.find(UpperCase(AName));
  if (it == FRuns.end()) return ANumber;
  const TRun& run = it->second;
  // The run is half-open: with numbers 0 to 2 taken it is {0, 3}, so a search from 0 starts at 3,
  // while one from 7 lies outside and stays at 7.
  return ANumber >= run.Start && ANumber < run.Next ? run.Next : ANumber;
}

void TgaTakenNumbers::Took(const String& AName, Integer ANumber, Integer AFound) {
  // A new name gets the empty run {ANumber, ANumber}, which the test below accepts as its own
  // start and extends to AFound + 1.
  TRun& run = FRuns.try_emplace(UpperCase(AName), TRun{ANumber, ANumber}).first->second;
  // Extend the known run when this search started inside it, else start
  // a new one (the old run may lie elsewhere; one run per name is enough).
  if (ANumber >= run.Start && ANumber <= run.Next) run.Next = std::max(run.Next, AFound + 1);
  else run = TRun{ANumber, AFound + 1};
}

bool AddFieldDef(TStrings* AList, const String& AName, TObject* AColumn, Integer ANumber, TgaTakenNumbers& ATaken) {
  String name = AName;
  if (name.empty()) {
    auto* item = dynamic_cast<TCollectionItem*>(AColumn);
    // An empty name also fails when the column is not a collection item, as there is no index to
    // build a name from.
    if (!item) return false;
    name = "列" + IntToStr(item->Index());
  }
  for (Integer number = ATaken.FirstToTry(name, ANumber);; ++number) {
    // Dataset field names stay under 32 bytes, the number included.
    const String digits = number < 1 ? String() : IntToStr(number);
    // Number 12 leaves 29 bytes for the name, 31 in total; without a number the name may fill all
    // 31.
    const Integer room = 31 - Length(digits);
    const String candidate = (Length(name) > room ? LeftStrEx(name, room, 0) : name) + digits;
    // The list has the final say, the remembered run only saves attempts: two long names with the
    // same first 31 bytes have separate runs yet collide here.
    if (AList->IndexOf(candidate) >= 0) continue;
    AList->AddObject(candidate, AColumn);
    ATaken.Took(name, ANumber, number);
    return true;
  }
}

bool AddFieldDef(TStrings* AList, const String& AName, TObject* AColumn, Integer ANumber) {
  TgaTakenNumbers taken;
  return AddFieldDef(AList, AName, AColumn, ANumber, taken);
}

// ---- a grid's field list -----------------------------------------------------------------------

TgaGridPrintFieldList::TgaGridPrintFieldList(TgaPrintData* APrintData, TgaPrintGrid* AGrid)
    : FFieldDefs(NewCaseInsensitiveList()), FFieldNames(NewCaseInsensitiveList()), FGrid(AGrid),
      FPrintData(APrintData) {}

TgaGridPrintFieldList::~TgaGridPrintFieldList() {
  FreeObject(FFieldDefs);
  FreeObject(FFieldNames);
}

// The caption goes in as given, since InitFieldNames makes it unique later. AddFieldName alone
// adds neither caption nor size, so entries stay aligned only when added through here.
void TgaGridPrintFieldList::AddField(const String& ACaption, const String& AFieldName, TObject* AColumn,
                                     Integer ASize) {
  FFieldDefs->AddObject(ACaption, AColumn);
  AddFieldName(AFieldName, AColumn, 0);
  FFieldDefsSize.push_back(ASize);
}

// Unlike AddFieldDef, this does not cut the name: it serves as the merge key, not as the dataset's
// field name.
void TgaGridPrintFieldList::AddFieldName(const String& AName, TObject* AColumn, Integer ANumber) {
  for (Integer number = FTakenNames.FirstToTry(AName, ANumber);; ++number) {
    const String candidate = number < 1 ? AName : AName + IntToStr(number);
    if (FFieldNames->IndexOf(candidate) >= 0) continue;
    FFieldNames->AddObject(candidate, AColumn);
    FTakenNames.Took(AName, ANumber, number);
    return;
  }
}

void TgaGridPrintFieldList::Clear() {
  FFieldDefs->Clear();
  FFieldNames->Clear();
  // A run kept past the list would give the first "X" of the refilled list a number although "X"
  // is free.
  FTakenNames.Clear();
  FFieldDefsSize.clear();
}

// ---- print data --------------------------------------------------------------------------------

TgaPrintData::TgaPrintData(TgaPrintGrid* AGrid)
    : FFieldDefs(NewCaseInsensitiveList()), FFieldNames(NewCaseInsensitiveList()) {
  AppendGrid(AGrid);
}

TgaPrintData::~TgaPrintData() {
  for (TgaGridPrintFieldList* l : FGridPrintFieldLists) FreeObject(l);
  FreeObject(FFieldDefs);
  FreeObject(FFieldNames);
}

TgaGridPrintFieldList* TgaPrintData::AppendGrid(TgaPrintGrid* AGrid) {
  // Room is reserved first so that push_back cannot fail on allocation once the new list exists,
  // which would leak it.
  FGridPrintFieldLists.reserve(FGridPrintFieldLists.size() + 1);
  FGridPrintFieldLists.push_back(Create<TgaGridPrintFieldList>(this, AGrid));
  return FGridPrintFieldLists.back();
}

void TgaPrintData::InitFieldNames() {
  FFieldDefs->Clear();
  FFieldNames->Clear();
  FFieldDefsSize.clear();
  TgaTakenNumbers taken;
  for (TgaGridPrintFieldList* list : FGridPrintFieldLists) {
    for (Integer i = 0; i < list->FieldNames()->Count(); ++i) {
      const String name = list->FieldNames()->Get(i);
      // The first grid with a field name decides its caption and starting size: lists A, B and B,
      // C merge to A, B, C with B taken from the first.
      if (FFieldNames->IndexOf(name) >= 0) continue;
      // An entry that makes no field records no name and no size, so the
      // later fields keep their own.
      if (!AddFieldDef(FFieldDefs, list->FieldDefs()->Get(i), list->FieldDefs()->GetObject(i), 0, taken)) continue;
      FFieldNames->Add(name);
      FFieldDefsSize.push_back(list->FieldDefsSize(i));
    }
  }
}

void TgaPrintData::UpdateFieldColumns(TgaGridPrintFieldList* AList) {
  for (Integer i = 0; i < FFieldNames->Count(); ++i) {
    const Integer j = AList->FieldNames()->IndexOf(FFieldNames->Get(i));
    TObject* column = j >= 0 ? AList->FieldNames()->GetObject(j) : nullptr;
    FFieldDefs->PutObject(i, column);
    FFieldNames->PutObject(i, column);
  }
}

void TgaPrintData::SetCellsPrintText(Integer AFieldIndex, Integer ARecordNo, const String& AText) {
  if (AText.empty()) return;
  // The checked access throws for an index outside the merged fields before any cell is touched.
  Integer& size = FFieldDefsSize.at(size_t(AFieldIndex));
  if (FPrintData.size() <= size_t(AFieldIndex)) FPrintData.resize(size_t(AFieldIndex) + 1);
  TCellColumn& cells = FPrintData[size_t(AFieldIndex)];
  if (cells.empty() || cells.back().first < ARecordNo) {
    cells.emplace_back(ARecordNo, AText);
  } else {
    // Records arriving out of order are inserted in place, and a second text for the same record
    // replaces the first; lookups and SaveToCds rely on this order.
    auto at = std::lower_bound(cells.begin(), cells.end(), ARecordNo,
                               [](const std::pair<Integer, String>& c, Integer r) { return c.first < r; });
    if (at != cells.end() && at->first == ARecordNo) at->second = AText;
    else cells.emplace(at, ARecordNo, AText);
  }
  // A 300-byte text needs 301, a short one gives 255; the width never shrinks, even when a longer
  // text is replaced.
  size = std::max(size, std::max<Integer>(255, Length(AText) + 1));
}

String TgaPrintData::GetCellsPrintText(Integer AFieldIndex, Integer ARecordNo) {
  if (AFieldIndex < 0 || size_t(AFieldIndex) >= FPrintData.size()) return String();
  const TCellColumn& cells = FPrintData[size_t(AFieldIndex)];
  auto at = std::lower_bound(cells.begin(), cells.end(), ARecordNo,
                             [](const std::pair<Integer, String>& c, Integer r) { return c.first < r; });
  return at != cells.end() && at->first == ARecordNo ? at->second : String();
}

// Field widths and the record count stay as they were.
void TgaPrintData::ClearCells() { FPrintData.clear(); }

void TgaPrintData::SaveToCds(TClientDataSet* ADataSet) {
  const Integer fieldCount = FFieldDefs->Count();
  if (fieldCount == 0) return;
  for (Integer i = 0; i < fieldCount; ++i)
    ADataSet->FieldDefs().Add(FFieldDefs->Get(i), TFieldType::ftString, std::max<Integer>(FFieldDefsSize[size_t(i)], 1));
  ADataSet->CreateDataSet();
  // Storage reaches only to the highest field that received a cell, but the loop below indexes
  // every field.
  FPrintData.resize(std::max(FPrintData.size(), size_t(fieldCount)));
  // Per field the next stored cell: the records are written in order.
  std::vector<size_t> next(size_t(fieldCount), 0);
  // FRecordCount alone sets the number of rows; cells stored at or beyond it are not written.
  for (Integer r = 0; r < FRecordCount; ++r) {
    ADataSet->Append();
    for (Integer f = 0; f < fieldCount; ++f) {
      const TCellColumn& cells = FPrintData[size_t(f)];
      // The position is kept between records, so each column is passed once: with cells at 0 and
      // 3, it waits on the second through records 1 and 2.
      size_t& k = next[size_t(f)];
      while (k < cells.size() && cells[k].first < r) ++k;
      if (k < cells.size() && cells[k].first == r) ADataSet->Fields(f)->SetAsString(cells[k].second);
    }
    // Posted even without a cell: appending the next record would cancel
    // an unmodified one, and a printed blank row would be lost.
    ADataSet->Post();
  }
}
