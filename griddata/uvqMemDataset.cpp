// The in-memory dataset's record store, cursor, buffers, bookmarks,
// editing and filtering. Sorting, indexes and locate are in
// uvqMemDatasetSort.cpp; blobs in uvqMemDatasetBlob.cpp; text files and
// the binary stream in uvqMemDatasetFiles.cpp.
#include "griddata/uvqMemDataset.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"

using enum TFieldType;
using enum TDataSetState;

namespace {

// Rounds up to the next multiple of 8 so that the 64-bit blob slots behind the record info lie
// aligned in a buffer: 41 gives 48, and 48 stays 48.
Integer BlobSlotsOffset(Integer recBufSize) { return (recBufSize + 7) & ~7; }

}  // namespace

// ---- columns -----------------------------------------------------------------

void TvqMemField::CreateField(TField* field) {
  FField = field;
  FDataType = field->DataType();
  FDataSize = field->DataSize();
  String upper = UpperCase(field->FieldName());
  FIsRecId = upper == "RECID";
  FIsNeedAutoInc = FIsRecId || FDataType == ftAutoInc;
  FIsWideString = FDataType == ftWideString;
  if (FIsWideString) FOwner->FWideStringFields.push_back(this);
  if (FIsNeedAutoInc) FOwner->FIsNeedAutoIncList.push_back(this);
  // Add pushes the column after this call, so Count() is the new column's own position and
  // FItems.back() below is still the column before it.
  FIndex = FOwner->Count();
  if (FIndex == 0) {
    FOffSet = 0;
  } else {
    TvqMemField* prev = FOwner->FItems.back();
    // A column takes one has-value byte and then its data. After a 4-byte column at offset 0 (flag
    // at 0, value at 1 to 4) the next flag lies at 5 and its value starts at 6.
    FOffSet = prev->FOffSet + prev->FDataSize + 1;
  }
  FValueOffSet = FOffSet + 1;
  FOwner->FValuesSize += FDataSize + 1;
}

// Answers a pointer into the record itself, or nullptr when the record or the value is null. It is
// good only until the record is freed, the value is replaced or a column is removed.
uint8_t* TvqMemField::Values(Integer record) const {
  uint8_t* r = FOwner->FValues[size_t(record)];
  if (!r || r[FOffSet] == 0) return nullptr;
  return r + FValueOffSet;
}

bool TvqMemField::HasValues(Integer record) const {
  uint8_t* r = FOwner->FValues[size_t(record)];
  return r && r[FOffSet] != 0;
}

// Clearing a wide string frees its handle and zeroes it, so a later clear cannot free it twice.
// Setting the flag leaves the value bytes alone: the caller must have written them.
void TvqMemField::SetHasValues(Integer record, bool v) {
  uint8_t* r = FOwner->FValues[size_t(record)];
  if (!r) return;
  if (!v && r[FOffSet] && FIsWideString) {
    FOwner->FDataSet->Handles().Free(LoadNative<uint64_t>(r + FValueOffSet));
    StoreNative<uint64_t>(r + FValueOffSet, 0);
  }
  r[FOffSet] = v ? 1 : 0;
}

// Writes to the last record of the store, so the caller appends the record first and then adds its
// values column by column. A null value leaves zeroed bytes behind a cleared flag.
void TvqMemField::AddValue(const void* value) {
  if (FOwner->FValues.empty()) return;
  uint8_t* r = FOwner->FValues.back();
  // Goes before the write because it releases a wide string handle the column may already hold;
  // the new handle would overwrite it.
  SetHasValues(FOwner->RecordCount() - 1, false);
  if (!value) {
    std::memset(r + FValueOffSet, 0, size_t(FDataSize));
    return;
  }
  if (FIsWideString)
    StoreNative<uint64_t>(r + FValueOffSet, FOwner->FDataSet->Handles().NewWide(*static_cast<const WideString*>(value)));
  else
    std::memcpy(r + FValueOffSet, value, size_t(FDataSize));
  r[FOffSet] = 1;
  // The highest number seen is kept for record-id and auto-increment columns, and only for 4-byte
  // ones, since the value is read as a 32-bit integer.
  if (FIsNeedAutoInc && FDataSize == 4) FMaxIncValue = std::max(FMaxIncValue, LoadNative<int32_t>(value));
}

TvqMemFields::~TvqMemFields() { Clear(); }

TvqMemField* TvqMemFields::Add(TField* field) {
  auto* f = Create<TvqMemField>(this);
  f->CreateField(field);
  FItems.push_back(f);
  return f;
}

void TvqMemFields::ClearRecords() {
  for (uint8_t* r : FValues) FreeRecord(r);
  FValues.clear();
  ReleaseBlocks();
}

void TvqMemFields::Clear() {
  // Records go before columns: freeing a record walks FWideStringFields and the column offsets to
  // find the string handles it owns.
  ClearRecords();
  for (TvqMemField* f : FItems) f->Free();
  FItems.clear();
  FCalcFields.clear();
  FIsNeedAutoIncList.clear();
  FWideStringFields.clear();
  FValuesSize = 0;
}

void TvqMemFields::RemoveColumn(TvqMemField* column) {
  // The column's bytes leave every record: release, then close the gap.
  Integer size = column->FDataSize + 1;
  // Runs while the column's offsets still describe the records. With column sizes 5, 9 and 3
  // (flags included, 17 in all), removing the middle one moves 17 - 5 - 9 = 3 bytes from offset 14
  // down to 5.
  for (size_t i = 0; i < FValues.size(); ++i) {
    column->SetHasValues(Integer(i), false);
    uint8_t* r = FValues[i];
    std::memmove(r + column->FOffSet, r + column->FOffSet + size, size_t(FValuesSize - column->FOffSet - size));
  }
  FItems.erase(std::find(FItems.begin(), FItems.end(), column));
  // The column must be out of the helper lists before it is freed below, or the next record copied
  // or freed would follow a dangling pointer.
  FWideStringFields.erase(std::remove(FWideStringFields.begin(), FWideStringFields.end(), column),
                          FWideStringFields.end());
  FIsNeedAutoIncList.erase(std::remove(FIsNeedAutoIncList.begin(), FIsNeedAutoIncList.end(), column),
                           FIsNeedAutoIncList.end());
  // Only columns behind the gap move. In the example of sizes 5, 9 and 3, the last column goes
  // from offset 14 to 5, which matches the bytes just moved.
  for (TvqMemField* f : FItems)
    if (f->FOffSet > column->FOffSet) {
      f->FOffSet -= size;
      f->FValueOffSet -= size;
    }
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = Integer(i);
  FValuesSize -= size;
  column->Free();
}

TvqMemField* TvqMemFields::IndexOf(const TField* field) const {
  // Without blob fields before it, a data field's column is at its field
  // number: every value read asks, so that guess comes first.
  const size_t guess = size_t(field->FieldNo() - 1);
  // The pointer comparison makes a wrong guess harmless. A field number of 0 wraps to a huge
  // index, fails the range test and falls through to the scan.
  if (guess < FItems.size() && FItems[guess]->FField == field) return FItems[guess];
  for (TvqMemField* f : FItems)
    if (f->FField == field) return f;
  return nullptr;
}

namespace {
// Values lie unaligned in a record (each behind its has-value byte) and
// are read byte-wise, so slots are packed; blocks hold from 16 to 4096
// slots, growing with the records held.
constexpr size_t kMemMinBlockSlots = 16;
constexpr size_t kMemMaxBlockSlots = 4096;
}  // namespace

// Hands out a zeroed slot, from the free list first and otherwise from the newest block. The
// caller owns it until it is put in the value list or given to FreeRecord.
uint8_t* TvqMemFields::NewRecord() {
  // The extra byte keeps the size above zero even without columns, so an FSlotSize of 0 can mean
  // "not chosen yet".
  const size_t need = size_t(FValuesSize) + 1;
  // With no live record nothing points into the blocks, so they can be dropped and slots of the
  // new length made.
  if (FLiveSlots == 0 && FSlotSize != need) ReleaseBlocks();
  // Columns only leave while records live (their bytes close up): a
  // record never needs more than the slots were made for.
  if (FSlotSize == 0) FSlotSize = need;
  if (need > FSlotSize) throw EInvalidOperation("内存数据集的记录长度在有记录时变大，不能再添加记录。");
  uint8_t* r;
  if (!FFreeSlots.empty()) {
    r = FFreeSlots.back();
    FFreeSlots.pop_back();
  } else {
    if (FBlockUsed == FBlockSlots) {
      // Each new block is as large as all slots so far, within the limits: blocks of 16, 16, 32,
      // 64 and so on, which doubles the capacity each time until blocks stay at 4096 slots.
      const size_t slots = std::clamp(FSlotCapacity, kMemMinBlockSlots, kMemMaxBlockSlots);
      // Room for the pointer is made before the block is allocated, so push_back cannot throw and
      // lose the block.
      FBlocks.reserve(FBlocks.size() + 1);
      auto* block = static_cast<uint8_t*>(std::malloc(slots * FSlotSize));
      if (!block) throw std::bad_alloc();
      FBlocks.push_back(block);
      FBlockUsed = 0;
      FBlockSlots = slots;
      FSlotCapacity += slots;
    }
    r = FBlocks.back() + (FBlockUsed++) * FSlotSize;
  }
  // A reused slot still holds the old record's flags and handles. Zeroing makes all columns null;
  // otherwise CopyValues into the slot would free handles that are already gone.
  std::memset(r, 0, FSlotSize);
  ++FLiveSlots;
  return r;
}

// Makes all slot pointers invalid at once and frees no string handles, so callers release those
// beforehand. A slot size of 0 lets the next NewRecord choose the length anew.
void TvqMemFields::ReleaseBlocks() {
  for (uint8_t* b : FBlocks) std::free(b);
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FFreeSlots.clear();
  FFreeSlots.shrink_to_fit();
  FSlotSize = 0;
  FBlockUsed = 0;
  FBlockSlots = 0;
  FSlotCapacity = 0;
  FLiveSlots = 0;
}

size_t TvqMemFields::BytesReserved() const {
  // Counts reserved slots whether they are in use or free, plus the list of record pointers. Text
  // behind wide string handles and blob contents are not included.
  return FSlotCapacity * FSlotSize + FValues.capacity() * sizeof(uint8_t*);
}

// Works on stored records and on record buffers, as both begin with the same column layout. The
// bytes must be zeroed or filled beforehand, because the flags decide which handles are freed.
void TvqMemFields::ClearValues(uint8_t* values) const {
  for (TvqMemField* f : FWideStringFields)
    if (values[f->FOffSet]) FDataSet->Handles().Free(LoadNative<uint64_t>(values + f->FValueOffSet));
  std::memset(values, 0, size_t(FValuesSize));
}

// Does not touch the value list: the caller must remove the pointer there. The handles are read
// before the slot is given up, because the last live record takes all blocks with it.
void TvqMemFields::FreeRecord(uint8_t* values) {
  if (!values) return;
  for (TvqMemField* f : FWideStringFields)
    if (values[f->FOffSet]) FDataSet->Handles().Free(LoadNative<uint64_t>(values + f->FValueOffSet));
  if (--FLiveSlots == 0)
    ReleaseBlocks();
  else
    FFreeSlots.push_back(values);
}

// Makes a deep copy. The destination must hold a valid or zeroed record, because the strings it
// already owns are freed first.
void TvqMemFields::CopyValues(uint8_t* dst, const uint8_t* src) const {
  // Copying a record onto itself would free its strings first and then clone the freed handles.
  if (dst == src) return;
  for (TvqMemField* f : FWideStringFields)
    if (dst[f->FOffSet]) FDataSet->Handles().Free(LoadNative<uint64_t>(dst + f->FValueOffSet));
  std::memcpy(dst, src, size_t(FValuesSize));
  // After the byte copy both sides hold the same handle. Cloning gives the destination its own, so
  // that either record can be freed or changed without harm to the other.
  for (TvqMemField* f : FWideStringFields)
    if (dst[f->FOffSet])
      StoreNative<uint64_t>(dst + f->FValueOffSet,
                            FDataSet->Handles().Clone(LoadNative<uint64_t>(dst + f->FValueOffSet)));
}

// ---- dataset -------------------------------------------------------------------

TvqCustomMemData::TvqCustomMemData(TComponent* owner) : TDataSet(owner) {
  FData.reset(Create<TvqMemFields>(this));
  fIndexes.reset(Create<TvqMemIndexes>(this));
  fPersistent.reset(Create<TvqMemPersistent>(this));
}

TvqCustomMemData::~TvqCustomMemData() = default;

void TvqCustomMemData::BeforeDestruction() {
  TDataSet::BeforeDestruction();
  // Closing was skipped while destroying: free the store here, while the
  // handle table still exists.
  ClearBlobList();
  FData->Clear();
  FBookMarks.clear();
  FFilterList.clear();
  fIndexes->Clear();
}

bool TvqCustomMemData::SupportedFieldType(TFieldType t) {
  // The ranges test enum ordinals, so they depend on the order in which TFieldType declares its
  // members; reordering it would change which fields may be opened.
  int n = int(t);
  return (n >= 1 && n <= 11) || (n >= 14 && n <= 21) || t == ftWideString || t == ftLargeint || t == ftFMTBcd;
}

void TvqCustomMemData::Loaded() {
  TDataSet::Loaded();
  fIndexes->AfterMemdataLoaded();
  // Applies when the dataset was already open by the end of streaming; the indexes are set up
  // first.
  if (Active() && fPersistent->Option() == TvqMemPersistentOption::poLoad) fPersistent->LoadData();
}

void TvqCustomMemData::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  // While loading, closed or being destroyed, the columns are left alone. Otherwise a field
  // removed from the open dataset takes its column and its use in the indexes with it.
  if (operation != TOperation::opRemove || !FActive || FLoadFlag || IsDestroying()) return;
  auto* field = dynamic_cast<TField*>(component);
  if (!field || field->DataSet() != this) return;
  if (FRecIdField == field) FRecIdField = nullptr;
  if (TvqMemField* col = FData->IndexOf(field)) FData->RemoveColumn(col);
  fIndexes->RemoveField(field);
}

void TvqCustomMemData::FillBookMarks() {
  FBookMarks.resize(FData->Values().size());
  // Bookmarks are numbers from 1, not positions. Three records get 1, 2 and 3, and FLastBookmark
  // becomes 3, so the next record added takes 4. Deleting a record does not free its number.
  for (size_t i = 0; i < FBookMarks.size(); ++i) FBookMarks[i] = int32_t(i + 1);
  FLastBookmark = int32_t(FBookMarks.size());
}

void TvqCustomMemData::InternalInitFieldDefs() {
  FieldDefs().Clear();
  FData->CalcFieldsList().clear();
  for (TField* f : Fields().Items()) {
    if (f->FieldKind() == TFieldKind::fkCalculated) FData->CalcFieldsList().push_back(f);
    // Calculated and lookup fields get no definition, though InternalOpen still gives them a
    // column like any other non-blob field.
    if (f->FieldKind() == TFieldKind::fkCalculated || f->FieldKind() == TFieldKind::fkLookup) continue;
    TFieldDef* d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    if (auto* b = dynamic_cast<TBCDField*>(f)) d->SetPrecision(b->Precision());
  }
}

void TvqCustomMemData::InternalOpen() {
  // A nested-dataset field keeps no bytes of its own: it may ride along as
  // a calculated field (its dataset is handed to it, not stored here).
  for (TField* f : Fields().Items())
    if (!SupportedFieldType(f->DataType()) &&
        !(f->DataType() == ftDataSet && f->FieldKind() == TFieldKind::fkCalculated))
      DatabaseError("Unsupported field type: " + f->FieldName());
  FillBookMarks();
  FCurRec = -1;
  FFilterCurRec = -1;
  SetBookmarkSize(4);
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  // Also empties the list of calculated fields, which is why that list is filled again further
  // down.
  FData->Clear();
  FRecInfoOfs = 0;
  for (TField* f : Fields().Items())
    if (!f->IsBlob()) {
      // Blob fields get no column; a buffer keeps their handles in the slots behind the record
      // info.
      FData->Add(f);
      // Adds up to the same total as the store's ValuesSize, so CopyValues can move a record
      // between store and buffer in one copy.
      FRecInfoOfs += f->DataSize() + 1;
    }
  // A buffer holds the column values, then the record info, then padding to a multiple of 8, then
  // one 8-byte slot per blob field.
  FRecBufSize = FRecInfoOfs + Integer(sizeof(TvqRecInfo));
  // Rebuilt from the fields above, so every field finds its definition.
  for (TField* f : Fields().Items())
    if (f->FieldKind() == TFieldKind::fkCalculated &&
        std::find(FData->CalcFields().begin(), FData->CalcFields().end(), f) == FData->CalcFields().end())
      FData->CalcFieldsList().push_back(f);
  BindFields(true);
  FActive = true;
  // The store opens empty; a handler and Filtered left set keep filtering
  // on, so that each record posted from now on is judged as it comes.
  FFilterList.clear();
  FIsFiltered = InternalIsFiltering();
  MakeSort();
  fIndexes->CheckFields();
}

void TvqCustomMemData::InternalClose() {
  if (IsDestroying()) return;
  // The columns point to the fields, so the store is emptied before DestroyFields may free them.
  FData->Clear();
  FBookMarks.clear();
  FFilterList.clear();
  ClearBlobList();
  FSortedField = nullptr;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FLastBookmark = 0;
  FCurRec = -1;
  FFilterCurRec = -1;
  FActive = false;
  FIsFiltered = false;
}

// ---- record buffers ---------------------------------------------------------------

TRecordBuffer TvqCustomMemData::AllocRecordBuffer() {
  size_t size = size_t(BlobSlotsOffset(FRecBufSize)) + size_t(BlobFieldCount()) * 8;
  // Zeroed memory is a valid empty record: no has-value flag is set and no handle is held, so the
  // first CopyValues into it frees nothing.
  auto* b = static_cast<TRecordBuffer>(std::calloc(size + 1, 1));
  if (!b) throw std::bad_alloc();
  return b;
}

void TvqCustomMemData::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (!buffer) return;
  // The column offsets describe this buffer only while their total equals the size fixed at
  // opening. After the store is cleared or a column removed, they no longer fit its bytes.
  if (FData->ValuesSize() == FRecInfoOfs) FData->ClearValues(buffer);
  FinalizeBlobData(BufferBlobSlots(buffer));
  std::free(buffer);
  buffer = nullptr;
}

uint64_t* TvqCustomMemData::BufferBlobSlots(TRecordBuffer buffer) const {
  return reinterpret_cast<uint64_t*>(buffer + BlobSlotsOffset(FRecBufSize));
}

void TvqCustomMemData::InternalInitRecord(TRecordBuffer buffer) {
  // The buffer is reused from record to record, so the strings and blobs it owns are released
  // before it starts as a blank one.
  FData->ClearValues(buffer);
  FinalizeBlobData(BufferBlobSlots(buffer));
  InitializeBlobData(BufferBlobSlots(buffer));
}

TGetResult TvqCustomMemData::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  if (!FActive) return TGetResult::grError;
  Integer count = GetRecordCount();
  // With a filter the step is made in the filter list, otherwise in the store itself. FCurRec then
  // follows from the list, so both cursors name the same record.
  TGetResult result = StepCursor(FIsFiltered ? FFilterCurRec : FCurRec, count, mode);
  if (FIsFiltered && count > 0)
    FCurRec = result == TGetResult::grOK ? FFilterList[size_t(FFilterCurRec)] - 1 : -1;
  if (result == TGetResult::grOK) {
    FData->CopyValues(buffer, FData->Record(FCurRec));
    TvqRecInfo* info = RecInfo(buffer);
    info->BookmarkFlag = TBookmarkFlag::bfCurrent;
    // The bookmark travels with the buffer, so InternalSetToRecord can find the record again after
    // the cursor has moved on or records have been inserted before it.
    info->Bookmark = FBookMarks[size_t(FCurRec)];
    CopyBlobsToBuffer(FCurRec, buffer);
  } else if (result == TGetResult::grError && doCheck) {
    DatabaseError(DBConsts::SNoRecords, this);
  }
  return result;
}

Integer TvqCustomMemData::GetRecordCount() const {
  if (!FActive) return 0;
  return FIsFiltered ? Integer(FFilterList.size()) : FData->RecordCount();
}

Integer TvqCustomMemData::GetRecNo() const {
  auto* self = const_cast<TvqCustomMemData*>(this);
  self->UpdateCursorPos();
  // A cursor standing before the first record still answers 1 when there are records to show.
  if (FCurRec == -1 && GetRecordCount() > 0) return 1;
  return FIsFiltered ? FFilterCurRec + 1 : FCurRec + 1;
}

void TvqCustomMemData::SetRecNoValue(Integer v) {
  CheckBrowseMode();
  // A number out of range is ignored without an error. With a filter, the range is that of the
  // accepted records.
  if (v < 1 || v > GetRecordCount()) return;
  UpdateCursorPos();
  Integer target;
  if (FIsFiltered) {
    FFilterCurRec = v - 1;
    target = FFilterList[size_t(v - 1)] - 1;
  } else {
    target = v - 1;
  }
  // Compares positions in the store, so a move to the current record causes neither a resync nor
  // scroll events.
  if (target != FCurRec) {
    DoBeforeScroll();
    FCurRec = target;
    Resync({TResyncModeItem::rmCenter});
    DoAfterScroll();
  }
}

void TvqCustomMemData::InternalFirst() {
  // Parks the cursor before the first record, not on it; InternalLast likewise parks it one past
  // the end. The next GetRecord steps from there.
  FCurRec = -1;
  FFilterCurRec = -1;
}

void TvqCustomMemData::InternalLast() {
  FCurRec = FData->RecordCount();
  if (FIsFiltered) FFilterCurRec = Integer(FFilterList.size());
}

// ---- bookmarks --------------------------------------------------------------------------

Integer TvqCustomMemData::IndexOfBookmark(int32_t bookmark) const {
  // The buffer window's records lie around the cursor: look there first.
  Integer n = Integer(FBookMarks.size());
  // The cursor may stand at -1 or one past the end, so it is brought into range first. For an
  // empty list this gives 0 and neither loop runs.
  Integer from = std::clamp(FCurRec, 0, std::max(n - 1, 0));
  // Looks outward in both directions up to 63 records away, then falls back to a full scan. A
  // cursor at 100 is tried as 100, 101, 99, 102, 98 and so on.
  for (Integer d = 0; d < 64 && d < n; ++d) {
    if (from + d < n && FBookMarks[size_t(from + d)] == bookmark) return from + d;
    if (from - d >= 0 && FBookMarks[size_t(from - d)] == bookmark) return from - d;
  }
  for (Integer i = 0; i < n; ++i)
    if (FBookMarks[size_t(i)] == bookmark) return i;
  return -1;
}

void TvqCustomMemData::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, &RecInfo(buffer)->Bookmark, 4);
}

void TvqCustomMemData::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  // Without data the bookmark becomes 0, a number that is not given out here, as numbering starts
  // at 1.
  int32_t b = 0;
  if (data) std::memcpy(&b, data, 4);
  RecInfo(buffer)->Bookmark = b;
}

TBookmarkFlag TvqCustomMemData::GetBookmarkFlag(TRecordBuffer buffer) { return RecInfo(buffer)->BookmarkFlag; }

void TvqCustomMemData::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  RecInfo(buffer)->BookmarkFlag = flag;
}

void TvqCustomMemData::InternalGotoBookmark(const void* bookmark) {
  int32_t b = LoadNative<int32_t>(bookmark);
  Integer i = IndexOfBookmark(b);
  if (i < 0) DatabaseError(DBConsts::SBookmarkNotFound, this);
  if (FIsFiltered) {
    auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), i + 1);
    // The record exists but the filter hides it: both cursors stay where they were and no error is
    // raised. The binary search needs the filter list in ascending order.
    if (it == FFilterList.end() || *it != i + 1) return;
    FFilterCurRec = Integer(it - FFilterList.begin());
  }
  FCurRec = i;
}

void TvqCustomMemData::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(&RecInfo(buffer)->Bookmark);
}

bool TvqCustomMemData::BookmarkValid(const TBookmark& b) {
  if (b.size() < 4 || !FActive) return false;
  Integer i = IndexOfBookmark(LoadNative<int32_t>(b.data()));
  if (i < 0) return false;
  // A record hidden by the filter has no valid bookmark, even though it is still in the store.
  if (FIsFiltered) return std::binary_search(FFilterList.begin(), FFilterList.end(), i + 1);
  return true;
}

int TvqCustomMemData::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  // An empty bookmark ranks behind any other, and two empty ones are equal.
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  int32_t x = LoadNative<int32_t>(a.data()), y = LoadNative<int32_t>(b.data());
  if (x == y) return 0;
  // Sorting moves records away from the order of their numbers, so the positions have to be looked
  // up and compared.
  if (FSortedField) return IndexOfBookmark(x) > IndexOfBookmark(y) ? 1 : -1;
  return x > y ? 1 : -1;
}

// ---- field access ----------------------------------------------------------------------

TRecordBuffer TvqCustomMemData::GetActiveRecBuf() {
  // Chooses the buffer that field reads and writes work on. In the filter state this is the
  // private buffer filled by RebuildFilterList, so a handler sees the record being judged and not
  // the current one. In other states there is none, and GetFieldData then reports null.
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

bool TvqCustomMemData::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec) return false;
  if (field->IsBlob()) {
    uint64_t h = LoadNative<uint64_t>(BufferBlobSlots(rec) + field->Offset());
    // An empty blob reads as null, just like one without a handle.
    return h != 0 && !Handles().Blob(h).empty();
  }
  TvqMemField* col = FData->IndexOf(field);
  if (!col) return false;
  bool has = rec[col->OffSet()] != 0;
  // Without a buffer the caller only asks whether there is a value. For a null value a wide string
  // is set to empty, while the bytes of other types are left as they were.
  if (buffer) {
    if (col->IsWideString())
      *static_cast<WideString*>(buffer) = has ? Handles().Wide(LoadNative<uint64_t>(rec + col->ValueOffSet())) : WideString();
    else if (has)
      std::memcpy(buffer, rec + col->ValueOffSet(), size_t(col->DataSize()));
  }
  return has;
}

void TvqCustomMemData::SetFieldData(TField* field, const void* buffer) {
  TDataSetState s = State();
  // The range test relies on the order of the states in TDataSetState.
  if (!((s >= dsEdit && s <= dsNewValue) || s == dsInternalCalc)) DatabaseError(DBConsts::SNotEditing, this);
  // Runs before any byte changes, so a validation that raises an error leaves the old value in
  // place.
  field->Validate(buffer);
  TRecordBuffer rec = GetActiveRecBuf();
  if (rec && field->IsBlob() && !buffer && s != dsFilter) {
    // Clearing a blob or memo: the buffer's bytes go, and the field is null
    // (posted, the record's blob too).
    SetInternalBlobData(BufferBlobSlots(rec), field->Offset(), String());
    if (auto* b = dynamic_cast<TBlobField*>(field)) b->SetModified(true);
  }
  TvqMemField* col = FData->IndexOf(field);
  // A calculated field written in the calculation state is not stored. InternalRefresh runs the
  // handler in edit state instead, where the value goes into the record.
  if (rec && col && !(field->FieldKind() == TFieldKind::fkCalculated && s == dsCalcFields)) {
    // The old string handle is released here because both branches below overwrite its bytes.
    if (col->IsWideString() && rec[col->OffSet()]) Handles().Free(LoadNative<uint64_t>(rec + col->ValueOffSet()));
    if (buffer) {
      if (col->IsWideString()) {
        StoreNative<uint64_t>(rec + col->ValueOffSet(), Handles().NewWide(*static_cast<const WideString*>(buffer)));
      } else {
        std::memcpy(rec + col->ValueOffSet(), buffer, size_t(col->DataSize()));
        // A string value always keeps its terminating zero.
        if (col->DataType() == ftString || col->DataType() == ftFixedChar)
          rec[col->ValueOffSet() + col->DataSize() - 1] = 0;
      }
      rec[col->OffSet()] = 1;
    } else {
      std::memset(rec + col->ValueOffSet(), 0, size_t(col->DataSize()));
      rec[col->OffSet()] = 0;
    }
    col->SetModified(true);
  }
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue) DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

bool TvqCustomMemData::GetCurrentRecord(TRecordBuffer buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (!rec || IsEmpty()) return false;
  // A plain byte copy, unlike CopyValues: wide strings arrive as the same handles, which still
  // belong to the active buffer. The caller must not free them. Record info and blobs are not
  // copied.
  std::memcpy(buffer, rec, size_t(FRecInfoOfs));
  return true;
}

Variant TvqCustomMemData::GetStateFieldValue(TDataSetState state, TField* field) {
  // Until the edit is posted the store still holds the record as it was, so the old value is read
  // from there and not from the buffer.
  if (state == dsOldValue && State() == dsEdit && Modified() && FCurRec >= 0 && FCurRec < FData->RecordCount()) {
    TvqMemField* col = FData->IndexOf(field);
    if (!col) return Variant::Null();
    return GetVariantValue(col->Values(FCurRec), col);
  }
  return TDataSet::GetStateFieldValue(state, field);
}

Variant TvqCustomMemData::GetVariantValue(const uint8_t* p, const TvqMemField* col) const {
  if (!p) return Variant::Null();
  switch (col->DataType()) {
    case ftString: case ftFixedChar:
      // The length is limited to the column's size, so a value that fills it without a terminating
      // zero is not read beyond its end.
      return Variant(String(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size_t(col->DataSize()))));
    case ftWideString:
      return Variant(const_cast<TvqCustomMemData*>(this)->Handles().Wide(LoadNative<uint64_t>(p)));
    case ftSmallint: return Variant(Integer(LoadNative<int16_t>(p)));
    case ftWord: return Variant(Integer(LoadNative<uint16_t>(p)));
    case ftInteger: case ftAutoInc: return Variant(LoadNative<int32_t>(p));
    case ftFloat: case ftCurrency: return Variant(LoadNative<double>(p));
    case ftBCD: {
      // A currency where one holds the value; a decimal beyond that range
      // (a host may send one) is answered as the decimal itself.
      const TBcd b = LoadNative<TBcd>(p);
      Int64 raw;
      return TryBcdToCurrencyRaw(b, raw) ? Variant::FromCurrencyRaw(raw) : Variant::FromFMTBcd(BcdToStr(b));
    }
    case ftFMTBcd: return Variant::FromFMTBcd(BcdToStr(LoadNative<TBcd>(p)));
    case ftDate: return Variant::FromDate(NativeDateToDateTime(LoadNative<int32_t>(p)));
    case ftTime: return Variant::FromDate(NativeTimeToDateTime(LoadNative<int32_t>(p)));
    case ftDateTime: return Variant::FromDate(NativeDateTimeToDateTime(LoadNative<double>(p)));
    case ftBoolean: return Variant(p[0] != 0);
    case ftLargeint: return Variant(LoadNative<int64_t>(p));
    default: return Variant::Null();
  }
}

void TvqCustomMemData::ClearCalcFields(TRecordBuffer buffer) {
  // In the calculation state the values are kept. Otherwise each calculated column becomes null,
  // with its string handle freed before the bytes are wiped.
  if (State() == dsCalcFields) return;
  for (TField* f : FData->CalcFields()) {
    TvqMemField* col = FData->IndexOf(f);
    if (!col) continue;
    if (col->IsWideString() && buffer[col->OffSet()]) Handles().Free(LoadNative<uint64_t>(buffer + col->ValueOffSet()));
    buffer[col->OffSet()] = 0;
    std::memset(buffer + col->ValueOffSet(), 0, size_t(col->DataSize()));
  }
}

// ---- editing -------------------------------------------------------------------------

void TvqCustomMemData::InternalInsert() {
  for (Integer i = 0; i < FData->Count(); ++i) FData->Items(i)->SetModified(false);
}

// Puts the record in the store, which then owns the values. Records, bookmarks and blob slots are
// parallel lists, so all of them must grow at the same position.
void TvqCustomMemData::InsertStoredRecord(Integer pos, uint8_t* values, int32_t bookmark) {
  auto& list = FData->Values();
  if (pos < 0) pos = 0;
  if (pos > Integer(list.size())) pos = Integer(list.size());
  list.insert(list.begin() + pos, values);
  FBookMarks.insert(FBookMarks.begin() + pos, bookmark);
  // A placeholder keeps the blob list in step; StoreBlobs is called after this to supply the
  // contents.
  if (BlobFieldCount() > 0) FBlobList.insert(FBlobList.begin() + pos, nullptr);
  // Records behind the new one move up by one in the filter list too.
  if (FIsFiltered) {
    // With the filter list {1, 3, 4} and a record inserted at position 2, the number is 3: the
    // list becomes {1, 4, 5}, then {1, 3, 4, 5}, and the filter cursor is 1. The entry is
    // provisional, as UpdateFilterRecord removes it if the handler refuses the record.
    Integer number = pos + 1;
    for (Integer& e : FFilterList)
      if (e >= number) ++e;
    auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), number);
    FFilterCurRec = Integer(it - FFilterList.begin());
    FFilterList.insert(it, number);
  }
  FCurRec = pos;
}

void TvqCustomMemData::InternalPost() {
  FSaveChanges = true;
  TRecordBuffer buf = ActiveBuffer();
  if (State() == dsInsert) {
    uint8_t* values = FData->NewRecord();
    FData->CopyValues(values, buf);
    // A new record goes in before the current one; with no current record it goes to the front.
    Integer pos = FCurRec < 0 ? 0 : FCurRec;
    InsertStoredRecord(pos, values, ++FLastBookmark);
    StoreBlobs(buf);
    AfterPostUpdate(true, FSortedField != nullptr);
  } else {
    bool sortFlag = false;
    if (FSortedField) {
      if (TvqMemField* col = FData->IndexOf(FSortedField)) {
        // The comparison must precede the copy below, which overwrites the old key in the store.
        // If the key is unchanged, the record stays in place and no sorting is done.
        const uint8_t* newValue = buf[col->OffSet()] ? buf + col->ValueOffSet() : nullptr;
        // A key that became null moves too: nulls lead the order.
        sortFlag = CompareValues(newValue, col->Values(FCurRec), col) != 0;
      }
    }
    FData->CopyValues(FData->Record(FCurRec), buf);
    StoreBlobs(buf);
    AfterPostUpdate(false, sortFlag);
  }
}

void TvqCustomMemData::InternalAddRecord(TRecordBuffer buffer, bool) {
  FSaveChanges = true;
  uint8_t* values = FData->NewRecord();
  FData->CopyValues(values, buffer);
  // Unlike a posted insert, this appends at the end. If the dataset is sorted, AfterPostUpdate
  // then moves the record to its place.
  InsertStoredRecord(FData->RecordCount(), values, ++FLastBookmark);
  StoreBlobs(buffer);
  AfterPostUpdate(true, true);
}

void TvqCustomMemData::AfterPostUpdate(bool isNew, bool sortFlag) {
  // Fetched before sorting, because FCurRec may name another position afterwards.
  uint8_t* rec = FData->Record(FCurRec);
  Integer before = FCurRec;
  if (FSortedField && sortFlag) MakeRecordSort();
  UpdateFilterRecord();
  // A new or moved record shifts the positions of others, so the indexes are marked dirty as a
  // whole. A record changed in place needs just its own entry updated.
  if (isNew || FCurRec != before)
    fIndexes->SetIsDirty();
  else
    fIndexes->UpdateRecord(rec);
}

void TvqCustomMemData::UpdateFilterRecord() {
  if (!InternalIsFiltering()) return;
  bool accept = true;
  // The handler judges the current record in the present state, without the private buffer and
  // filter state that RebuildFilterList uses.
  FOnFilterRecord(this, accept);
  if (accept) return;
  auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), FCurRec + 1);
  // The record leaves the filter list but stays in the store, so the numbers of the other records
  // do not change.
  if (it != FFilterList.end() && *it == FCurRec + 1) FFilterList.erase(it);
  FIsFiltered = true;
  // If the refused record was the last in the list, the cursor moves to the one before it, or to
  // -1 when nothing is left.
  if (FFilterCurRec >= Integer(FFilterList.size())) FFilterCurRec = Integer(FFilterList.size()) - 1;
}

void TvqCustomMemData::InternalDelete() {
  // Edit, Insert and Append are refused by the dataset before they start;
  // deletion reaches here without that check.
  if (!CanModify()) DatabaseError(DBConsts::SDataSetReadOnly, this);
  FSaveChanges = true;
  if (FCurRec < 0 || FCurRec >= FData->RecordCount()) return;
  uint8_t* rec = FData->Record(FCurRec);
  // The index entry goes first, while the record's values can still be read.
  fIndexes->DeleteRecord(rec);
  FData->FreeRecord(rec);
  FData->Values().erase(FData->Values().begin() + FCurRec);
  FBookMarks.erase(FBookMarks.begin() + FCurRec);
  // Without blob fields this list has no entries, so it must not be indexed.
  if (!FBlobList.empty()) {
    if (uint64_t* slots = FBlobList[size_t(FCurRec)]) {
      FinalizeBlobData(slots);
      std::free(slots);
    }
    FBlobList.erase(FBlobList.begin() + FCurRec);
  }
  if (!FIsFiltered) {
    // After deleting the last record the cursor moves to the new last one; an emptied store gives
    // -1.
    if (FCurRec >= FData->RecordCount()) FCurRec = FData->RecordCount() - 1;
  } else {
    // With the filter list {2, 4, 5} and record 4 deleted, the entry goes, giving {2, 5}, and
    // later numbers drop by one, giving {2, 4}. The filter cursor stays at 1, so FCurRec becomes
    // 3, the record that followed.
    Integer number = FCurRec + 1;
    auto it = std::lower_bound(FFilterList.begin(), FFilterList.end(), number);
    if (it != FFilterList.end() && *it == number) it = FFilterList.erase(it);
    for (Integer& e : FFilterList)
      if (e > number) --e;
    if (FFilterCurRec >= Integer(FFilterList.size())) FFilterCurRec = Integer(FFilterList.size()) - 1;
    FCurRec = FFilterCurRec >= 0 ? FFilterList[size_t(FFilterCurRec)] - 1 : -1;
  }
}

// ---- filtering ----------------------------------------------------------------------

void TvqCustomMemData::SetFilteredValue(bool v) {
  if (v == Filtered()) return;
  // A pending edit is settled first, because UpdateFilters clears the buffers and moves the
  // cursor.
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilteredValue(v);
  UpdateFilters();
}

void TvqCustomMemData::SetOnFilterRecord(const TFilterRecordEvent& v) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetOnFilterRecord(v);
  UpdateFilters();
}

void TvqCustomMemData::RebuildFilterList() {
  FFilterList.clear();
  if (!InternalIsFiltering()) return;
  // Each record is shown to the handler in a buffer of its own, in the
  // filter state: no scrolling, no scroll events.
  FFilterBuffer = AllocRecordBuffer();
  TDataSetState save = SetTempState(dsFilter);
  // The handler may raise an error. The state and the buffer are restored in that case too, so the
  // dataset is not left in the filter state.
  Finally restore{[&] {
    RestoreState(save);
    FreeRecordBuffer(FFilterBuffer);
    FFilterBuffer = nullptr;
  }};
  for (Integer i = 0; i < FData->RecordCount(); ++i) {
    // The one buffer serves all records: the copy releases the strings of the record before it.
    FData->CopyValues(FFilterBuffer, FData->Record(i));
    RecInfo(FFilterBuffer)->Bookmark = FBookMarks[size_t(i)];
    RecInfo(FFilterBuffer)->BookmarkFlag = TBookmarkFlag::bfCurrent;
    CopyBlobsToBuffer(i, FFilterBuffer);
    bool accept = true;
    FOnFilterRecord(this, accept);
    // Numbers are added in ascending order, which the binary searches in bookmarks, posting and
    // deletion depend on.
    if (accept) FFilterList.push_back(i + 1);
  }
}

void TvqCustomMemData::UpdateFilters() {
  if (!FActive) return;
  if (BufferCount() == 0 || State() == dsInactive || State() == dsOpening) {
    // Still opening: no window to move yet.
    if (!FProgrammedFilter) RebuildFilterList();
    FIsFiltered = FProgrammedFilter ||
                  (!FFilterList.empty() && Integer(FFilterList.size()) != FData->RecordCount()) ||
                  InternalIsFiltering();
    FFilterCurRec = -1;
    FCurRec = -1;
    return;
  }
  // Controls are enabled again only if they were disabled here, so a caller's own DisableControls
  // stays in force.
  bool disable = !ControlsDisabled();
  if (disable) DisableControls();
  Finally enable{[&] {
    if (disable) EnableControls();
  }};
  if (!FProgrammedFilter) RebuildFilterList();
  ClearBuffers();
  // The handler test counts even when the list is empty: a handler that refuses all records must
  // show none, while an empty list without a handler or programmed filter shows the whole store.
  FIsFiltered = FProgrammedFilter ||
                (!FFilterList.empty() && Integer(FFilterList.size()) != FData->RecordCount()) ||
                InternalIsFiltering();
  if (FIsFiltered) {
    if (!FFilterList.empty()) {
      // The cursor starts on the first accepted record. Its old position may no longer be in the
      // list.
      FFilterCurRec = 0;
      FCurRec = FFilterList[0] - 1;
    } else {
      FFilterCurRec = -1;
      FCurRec = -1;
    }
    Resync({});
  } else {
    First();
  }
}

// ---- refresh of calculated and lookup fields -------------------------------------------

void TvqCustomMemData::InternalRefresh() {
  bool lookups = false;
  for (TField* f : Fields().Items())
    if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet() && f->LookupDataSet()->Active()) lookups = true;
  // There must be room for calculated values, at least one visible record, and either a handler or
  // an open lookup dataset; otherwise there is nothing to compute.
  if (CalcFieldsSize() == 0 || GetRecordCount() == 0 || !(OnCalcFields || lookups)) return;
  Integer recNo = GetRecNo();
  bool oldLoad = FLoadFlag;
  // Silences the insert, post and similar events for the posts below, which are internal. The
  // earlier value is put back, so a refresh during a load does not end the silence early.
  FLoadFlag = true;
  DisableControls();
  Finally done{[&] {
    FLoadFlag = oldLoad;
    EnableControls();
  }};
  for (Integer i = 1; i <= GetRecordCount(); ++i) {
    SetRecNoValue(i);
    // The values are written in edit state and posted, because that is how SetFieldData accepts
    // calculated fields and gets them into the store.
    Edit();
    if (OnCalcFields) OnCalcFields(this);
    for (TField* f : Fields().Items()) {
      if (f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet() || !f->LookupDataSet()->Active()) continue;
      std::vector<TField*> keys;
      GetFieldList(keys, f->KeyFields());
      Variant key;
      if (keys.size() == 1) {
        key = keys[0]->AsVariant();
      } else {
        // Several key fields are passed as an array in the order of KeyFields, which has to match
        // the order of LookupKeyFields; a single key is passed as a plain value.
        key = VarArrayCreate(0, Integer(keys.size()) - 1, varVariant);
        for (size_t k = 0; k < keys.size(); ++k) key.ArrayPut(Integer(k), keys[k]->AsVariant());
      }
      f->SetAsVariant(f->LookupDataSet()->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
    }
    Post();
  }
  SetRecNoValue(recNo);
  Resync({});
}

// ---- events: silent while loading -------------------------------------------------------

void TvqCustomMemData::DoAfterCancel() { if (!FLoadFlag) TDataSet::DoAfterCancel(); }
void TvqCustomMemData::DoAfterClose() { if (!FLoadFlag) TDataSet::DoAfterClose(); }
void TvqCustomMemData::DoAfterInsert() { if (!FLoadFlag) TDataSet::DoAfterInsert(); }
void TvqCustomMemData::DoAfterPost() { if (!FLoadFlag) TDataSet::DoAfterPost(); }
void TvqCustomMemData::DoBeforeClose() { if (!FLoadFlag) TDataSet::DoBeforeClose(); }
void TvqCustomMemData::DoBeforeInsert() { if (!FLoadFlag) TDataSet::DoBeforeInsert(); }
void TvqCustomMemData::DoBeforeOpen() { if (!FLoadFlag) TDataSet::DoBeforeOpen(); }
void TvqCustomMemData::DoBeforePost() { if (!FLoadFlag) TDataSet::DoBeforePost(); }
void TvqCustomMemData::DoOnNewRecord() { if (!FLoadFlag) TDataSet::DoOnNewRecord(); }

void TvqCustomMemData::DoAfterOpen() {
  // A load reopens the dataset itself: it must not load the stored data.
  if (!FLoadFlag && fPersistent->Option() == TvqMemPersistentOption::poActive && fPersistent->HasData())
    fPersistent->LoadData();
  // Comes after the stored data is loaded, so a handler for the opening already finds the records.
  if (!FLoadFlag) TDataSet::DoAfterOpen();
}

// ---- TvqMemDataset ---------------------------------------------------------------------

void TvqMemDataset::CreateDataset() {
  // Freeing the fields of an open dataset would leave its columns behind.
  Close();
  Fields().Clear();
  Data()->Clear();
  // The old fields and columns are gone by now. Opening then builds one column for each new
  // non-blob field, and the store starts empty.
  CreateFields();
  Open();
}
