// Blob fields of the in-memory dataset: the per-record blob slots, their
// moves between stored records and record buffers, and the blob stream.
// A slot holds a handle into the dataset's side table (0: empty blob); an
// empty value never gets a handle.
#include <algorithm>
#include <cstdlib>

#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Format.h"

using enum TDataSetState;

// Null slots stand for a record that has no blob array yet and read as an empty blob, just like a
// zero handle.
String TvqCustomMemData::GetBlobData(const uint64_t* slots, Integer index) {
  if (!slots) return String();
  uint64_t h = LoadNative<uint64_t>(slots + index);
  return h ? Handles().Blob(h) : String();
}

String TvqCustomMemData::GetBlobData(TRecordBuffer buffer, TField* field) {
  return GetBlobData(BufferBlobSlots(buffer), field->Offset());
}

// The slot owns its handle, so the old one is freed before it is overwritten. Empty data stores 0
// instead of a new handle. The slots are written whatever the dataset's state; SetBlobData adds
// the checks.
void TvqCustomMemData::SetInternalBlobData(uint64_t* slots, Integer index, const String& data) {
  uint64_t old = LoadNative<uint64_t>(slots + index);
  Handles().Free(old);
  StoreNative<uint64_t>(slots + index, data.empty() ? 0 : Handles().NewBlob(data));
}

// Writes only to the blob slots of the active record buffer, and not in dsFilter; a call for other
// slots is silently ignored.
void TvqCustomMemData::SetBlobData(uint64_t* slots, Integer index, const String& data) {
  TRecordBuffer active = GetActiveRecBuf();
  if (!active || slots != BufferBlobSlots(active) || State() == dsFilter) return;
  SetInternalBlobData(slots, index, data);
}

void TvqCustomMemData::SetBlobData(TRecordBuffer buffer, TField* field, const String& data) {
  SetBlobData(BufferBlobSlots(buffer), field->Offset(), data);
}

// Overwrites the slots without freeing them, so it suits only memory that owns no handles yet.
// Slots in use go through FinalizeBlobData, or their blobs would leak.
void TvqCustomMemData::InitializeBlobData(uint64_t* slots) {
  for (Integer i = 0; i < BlobFieldCount(); ++i) StoreNative<uint64_t>(slots + i, 0);
}

void TvqCustomMemData::FinalizeBlobData(uint64_t* slots) {
  for (Integer i = 0; i < BlobFieldCount(); ++i) {
    Handles().Free(LoadNative<uint64_t>(slots + i));
    StoreNative<uint64_t>(slots + i, 0);
  }
}

// Each array owns its handles, so these are released before the array itself. Null entries are
// records that never stored a blob.
void TvqCustomMemData::ClearBlobList() {
  for (uint64_t* slots : FBlobList)
    if (slots) {
      FinalizeBlobData(slots);
      std::free(slots);
    }
  FBlobList.clear();
}

// The buffer gets clones, so editing it leaves the stored record untouched. Its slots must already
// hold valid handles or 0, because the old contents are freed first.
void TvqCustomMemData::CopyBlobsToBuffer(Integer record, TRecordBuffer buffer) {
  Integer n = BlobFieldCount();
  if (n == 0) return;
  uint64_t* dst = BufferBlobSlots(buffer);
  const uint64_t* src = FBlobList.empty() ? nullptr : FBlobList[size_t(record)];
  for (Integer i = 0; i < n; ++i) {
    Handles().Free(LoadNative<uint64_t>(dst + i));
    StoreNative<uint64_t>(dst + i, src ? Handles().Clone(src[i]) : 0);
  }
}

void TvqCustomMemData::StoreBlobs(TRecordBuffer buffer) {
  Integer n = BlobFieldCount();
  Integer count = FData->RecordCount();
  if (n == 0 || count == 0) return;
  // The list grows only when blobs are stored; records without any keep a null entry.
  if (Integer(FBlobList.size()) < count) FBlobList.resize(size_t(count), nullptr);
  // With 3 records, an FCurRec of -1 goes to record 0 and one of 5 to record 2.
  Integer rec = std::clamp(FCurRec, 0, count - 1);
  uint64_t*& slots = FBlobList[size_t(rec)];
  if (!slots) {
    // Zeroed memory matters here: the loop below frees each old slot value before replacing it.
    slots = static_cast<uint64_t*>(std::calloc(size_t(n), sizeof(uint64_t)));
    if (!slots) throw std::bad_alloc();
  }
  const uint64_t* src = BufferBlobSlots(buffer);
  for (Integer i = 0; i < n; ++i) {
    Handles().Free(slots[i]);
    slots[i] = Handles().Clone(LoadNative<uint64_t>(src + i));
  }
}

String TvqCustomMemData::GetActiveBlobData(TField* field) {
  Integer count = GetRecordCount();
  if (count == 0) return String();
  Integer pos = FIsFiltered ? FFilterCurRec : FCurRec;
  pos = std::clamp(pos, 0, count - 1);
  // The filter list holds 1-based record numbers: an entry of 7 reads FBlobList[6].
  Integer rec = FIsFiltered ? FFilterList[size_t(pos)] - 1 : pos;
  if (FBlobList.empty() || rec >= Integer(FBlobList.size())) return String();
  return GetBlobData(FBlobList[size_t(rec)], field->Offset());
}

// Drops the buffer's pending blob value: while editing, the stored record's blob comes back; in
// other states the field becomes empty.
void TvqCustomMemData::CloseBlob(TField* field) {
  TRecordBuffer buf = ActiveBuffer();
  if (!buf || !field->IsBlob()) return;
  uint64_t* slots = BufferBlobSlots(buf);
  if (State() == dsEdit && FCurRec >= 0 && FCurRec < FData->RecordCount())
    SetInternalBlobData(slots, field->Offset(), GetBlobData(FBlobList.empty() ? nullptr : FBlobList[size_t(FCurRec)],
                                                            field->Offset()));
  else
    SetInternalBlobData(slots, field->Offset(), String());
}

TStream* TvqCustomMemData::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  auto* blob = dynamic_cast<TBlobField*>(field);
  if (!blob) DatabaseError(Format(DBConsts::SFieldAccessError, {field->DisplayName(), "Blob"}), this);
  return Create<TMemBlobStream>(blob, mode);
}

// ---- the stream ----------------------------------------------------------------

TMemBlobStream::TMemBlobStream(TBlobField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(static_cast<TvqCustomMemData*>(field->DataSet())), FMode(mode) {}

// Without an active record buffer the stream stays unopened: reads and writes then return 0 and
// resizing does nothing.
void TMemBlobStream::AfterConstruction() {
  TStream::AfterConstruction();
  FBuffer = FDataSet->GetActiveRecBuf();
  if (!FBuffer) return;
  if (!FField->Modified() && FMode != TBlobStreamMode::bmRead) {
    if (FField->ReadOnly()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, FField->DisplayName(), FDataSet);
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) DatabaseError(DBConsts::SNotEditing, FDataSet);
    FCached = true;
  } else {
    // A cached stream works on the record buffer; otherwise CurrentBlob reads the stored record
    // and writes are refused.
    FCached = FBuffer == FDataSet->ActiveBuffer();
  }
  FOpened = true;
  // Must follow the setting of FCached and FOpened, since Truncate depends on both.
  if (FMode == TBlobStreamMode::bmWrite) Truncate();
}

// The change is announced once, here, however many writes came before. An exception from the
// handlers goes to the dataset and does not leave the destruction.
void TMemBlobStream::BeforeDestruction() {
  if (FModified && FOpened && FDataSet->Active()) {
    try {
      FField->SetModified(true);
      FDataSet->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(static_cast<TField*>(FField)));
    } catch (...) {
      FDataSet->InternalHandleException();
    }
  }
  TStream::BeforeDestruction();
}

String TMemBlobStream::CurrentBlob() {
  if (!FOpened) return String();
  if (FCached) return FDataSet->GetBlobData(FBuffer, FField);
  return FDataSet->GetActiveBlobData(FField);
}

Int64 TMemBlobStream::GetBlobSize() { return Int64(CurrentBlob().size()); }

Int64 TMemBlobStream::Read(void* buffer, Int64 count) {
  if (!FOpened || count <= 0) return 0;
  String blob = CurrentBlob();
  Int64 size = Int64(blob.size());
  // At position 8 of a 10-byte blob, a request for 5 bytes yields 2; a position past the end gives
  // a negative n and reads nothing.
  Int64 n = std::min(count, size - FPosition);
  if (n <= 0) return 0;
  std::memcpy(buffer, blob.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

// Rewrites the whole blob on each call. With 5 bytes stored and position 8, writing 2 bytes gives
// a 10-byte blob whose bytes 5 to 7 are zero.
Int64 TMemBlobStream::Write(const void* buffer, Int64 count) {
  if (!FOpened || !FCached || count <= 0) return 0;
  String blob = FDataSet->GetBlobData(FBuffer, FField);
  // A write past the end leaves zero bytes in the gap.
  if (Int64(blob.size()) < FPosition + count) blob.resize(size_t(FPosition + count), '\0');
  std::memcpy(blob.data() + FPosition, buffer, size_t(count));
  FDataSet->SetInternalBlobData(FDataSet->BufferBlobSlots(FBuffer), FField->Offset(), blob);
  FPosition += count;
  FModified = true;
  return count;
}

// Positions past the end are allowed and do not grow the blob until a write. A refused seek leaves
// FPosition as it was.
Int64 TMemBlobStream::Seek(Int64 offset, TSeekOrigin origin) {
  Int64 pos = FPosition;
  switch (origin) {
    case soBeginning: pos = offset; break;
    case soCurrent: pos = FPosition + offset; break;
    case soEnd: pos = GetBlobSize() + offset; break;
  }
  if (pos < 0) throw EStreamError("Invalid stream position");
  FPosition = pos;
  return FPosition;
}

// Cuts the blob or pads it with zero bytes. FPosition does not move, so after a cut it may lie
// past the end.
void TMemBlobStream::SetSize(Int64 newSize) {
  if (!FOpened || !FCached) return;
  if (newSize < 0) throw EStreamError("Invalid stream size");
  String blob = FDataSet->GetBlobData(FBuffer, FField);
  blob.resize(size_t(newSize), '\0');
  FDataSet->SetInternalBlobData(FDataSet->BufferBlobSlots(FBuffer), FField->Offset(), blob);
  FModified = true;
}

// Empties the whole blob, not just the part after FPosition, which stays where it is. Opening with
// bmWrite therefore counts as a change even if nothing is written.
void TMemBlobStream::Truncate() {
  if (!FOpened) return;
  if (FCached) FDataSet->SetInternalBlobData(FDataSet->BufferBlobSlots(FBuffer), FField->Offset(), String());
  FModified = true;
}
