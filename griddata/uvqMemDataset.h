// The in-memory dataset: a TDataSet whose records live in memory, one flat
// value buffer per record, kept in insertion order or in the order of one
// sorted field, with per-field indexes, filtering through OnFilterRecord
// or an owner-kept list of record numbers, bookmarks that follow their
// records, blob fields beside the value buffers, delimited text files and
// a versioned binary stream.
//
// Value buffer of a stored record (FValuesSize bytes, zero-initialised):
// per non-blob field in field order one has-value byte (1 = value, 0 =
// null) and DataSize bytes of the field's native value (FieldBytes.h).
// Wide-string values are handles into the dataset's side table; each
// stored record and each record buffer owns its own handles (copies clone
// them). A dataset record buffer is the value part, then TvqRecInfo
// (bookmark: 4 bytes, bookmark flag: 1 byte), then one 8-byte blob handle
// per blob field (0 = empty blob).
//
// Relies on platform/db (TDataSet, fields), the collation shim for every
// string comparison, platform/os for files.
#pragma once

#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/ComponentStream.h"
#include "platform/classes/Streams.h"
#include "platform/db/DB.h"

class TvqCustomMemData;
class TvqMemFields;
class TvqMemIndexes;
class TvqMemPersistent;

enum class TvqSortOption : uint8_t { soDesc, soCaseInsensitive };
using TvqSortOptions = Set<TvqSortOption, 8>;

enum class TvqMemPersistentOption : uint8_t { poNone, poActive, poLoad };

#pragma pack(push, 1)
struct TvqRecInfo {
  int32_t Bookmark;
  TBookmarkFlag BookmarkFlag;
};
#pragma pack(pop)
static_assert(sizeof(TvqRecInfo) == 5);

// Where one field lives in a record's value buffer.
class TvqMemField : public TObject {
 public:
  explicit TvqMemField(TvqMemFields* owner) : FOwner(owner) {}
  virtual void CreateField(TField* field);

  TField* Field() const { return FField; }
  TFieldType DataType() const { return FDataType; }
  Integer DataSize() const { return FDataSize; }
  Integer OffSet() const { return FOffSet; }
  Integer ValueOffSet() const { return FValueOffSet; }
  Integer Index() const { return FIndex; }
  bool IsRecId() const { return FIsRecId; }
  bool IsNeedAutoInc() const { return FIsNeedAutoInc; }
  bool IsWideString() const { return FIsWideString; }
  Integer MaxIncValue() const { return FMaxIncValue; }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  // The value bytes of record ARecord (0-based), nil when it is null.
  uint8_t* Values(Integer record) const;
  bool HasValues(Integer record) const;
  // Clearing the flag releases a wide-string value.
  void SetHasValues(Integer record, bool v);
  // Writes native bytes (nil: null) into the last record of the store.
  void AddValue(const void* value);

 private:
  friend class TvqMemFields;
  TField* FField = nullptr;
  TFieldType FDataType = TFieldType::ftUnknown;
  Integer FDataSize = 0;
  Integer FOffSet = 0;
  Integer FValueOffSet = 1;
  Integer FMaxIncValue = 0;
  TvqMemFields* FOwner;
  Integer FIndex = 0;
  bool FIsRecId = false;
  bool FIsNeedAutoInc = false;
  bool FIsWideString = false;
  bool FModified = false;
};

// The columns and the stored records.
class TvqMemFields : public TObject {
 public:
  explicit TvqMemFields(TvqCustomMemData* ds) : FDataSet(ds) {}
  ~TvqMemFields() override;

  TvqMemField* Add(TField* field);
  // Columns and records, with their wide strings.
  void Clear();
  void ClearRecords();
  void RemoveColumn(TvqMemField* column);
  Integer Count() const { return Integer(FItems.size()); }
  TvqMemField* Items(Integer i) const { return FItems[size_t(i)]; }
  TvqMemField* IndexOf(const TField* field) const;
  Integer RecordCount() const { return Integer(FValues.size()); }
  Integer ValuesSize() const { return FValuesSize; }
  std::vector<uint8_t*>& Values() { return FValues; }
  uint8_t* Record(Integer i) const { return FValues[size_t(i)]; }
  const std::vector<TField*>& CalcFields() const { return FCalcFields; }
  std::vector<TField*>& CalcFieldsList() { return FCalcFields; }
  const std::vector<TvqMemField*>& WideStringFields() const { return FWideStringFields; }
  TvqCustomMemData* DataSet() const { return FDataSet; }

  // A zeroed value buffer of a stored record; its release frees its wide
  // strings. Buffers are slots carved from shared blocks: a load
  // allocates once per thousands of records, a freed slot is reused, and
  // the blocks go with the last record.
  uint8_t* NewRecord();
  void FreeRecord(uint8_t* values);
  // Bytes the stored records take (slots and the record list).
  size_t BytesReserved() const;
  // Releases the wide strings of a value buffer and zeroes it.
  void ClearValues(uint8_t* values) const;
  // Copies a value part, cloning wide strings; what dst held is released.
  void CopyValues(uint8_t* dst, const uint8_t* src) const;

 private:
  friend class TvqMemField;
  std::vector<TvqMemField*> FItems;  // owned
  std::vector<TField*> FCalcFields;
  TvqCustomMemData* FDataSet;
  std::vector<uint8_t*> FValues;  // slots of FBlocks
  void ReleaseBlocks();
  std::vector<uint8_t*> FBlocks;  // owned (std::malloc)
  std::vector<uint8_t*> FFreeSlots;
  size_t FSlotSize = 0;
  size_t FBlockUsed = 0;
  size_t FBlockSlots = 0;
  size_t FSlotCapacity = 0;
  size_t FLiveSlots = 0;
  std::vector<TvqMemField*> FIsNeedAutoIncList;
  std::vector<TvqMemField*> FWideStringFields;
  Integer FValuesSize = 0;
};

// The heads of an index's sort keys in index order, kept while the index is
// clean so that its searches compare integers before they read a record:
// the first eight bytes of a text's collation sort key, or a number's whole
// key. Empty when the field's values have no sort keys.
struct TvqKeyHeads {
  std::vector<uint64_t> Heads;
  Integer NullCount = 0;  // nulls lead the order; their heads mean nothing
  bool Whole = false;     // a head is the whole key
};

// One per-field index: the records ordered by one field, rebuilt lazily.
class TvqMemIndex : public TCollectionItem {
 public:
  explicit TvqMemIndex(TCollection* collection);
  void Assign(TPersistent* source) override;

  const String& FieldName() const { return fFieldName; }
  void SetFieldName(const String& v);
  TvqSortOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TvqSortOptions v);
  TvqCustomMemData* MemData() const;
  TField* Field() const { return fField; }
  bool IsDirty() const { return fIsDirty; }
  void SetIsDirty(bool v);
  // Rebuilds when dirty; true when clean afterwards.
  bool Prepare();
  // Exact match of the native key: the record's store number.
  bool GotoNearest(const uint8_t* key, Integer& index);
  const std::vector<uint8_t*>& List() const { return fList; }
  const std::vector<Integer>& IndexList() const { return fIndexList; }

 private:
  friend class TvqMemIndexes;
  bool fIsDirty = true;
  TField* fField = nullptr;
  TvqSortOptions FSortOptions;
  String fLoadedFieldName;
  String fFieldName;
  std::vector<uint8_t*> fList;
  std::vector<Integer> fIndexList;
  TvqKeyHeads fKeyHeads;
};

class TvqMemIndexes : public TCollection {
 public:
  explicit TvqMemIndexes(TvqCustomMemData* ds);

  TvqMemIndex* Add() { return static_cast<TvqMemIndex*>(TCollection::Add()); }
  TvqMemIndex* Items(Integer i) const { return static_cast<TvqMemIndex*>(TCollection::Items(i)); }
  TvqCustomMemData* MemData() const { return fMemData; }

  void SetIsDirty();
  void DeleteRecord(uint8_t* record);
  void UpdateRecord(uint8_t* record);
  void RemoveField(TField* field);
  void CheckFields();
  void AfterMemdataLoaded();
  TvqMemIndex* GetIndexByField(TField* field) const;

 protected:
  TPersistent* GetOwner() override;

 private:
  std::vector<TvqMemIndex*> All() const {
    std::vector<TvqMemIndex*> r;
    for (Integer k = 0; k < Count(); ++k) r.push_back(Items(k));
    return r;
  }
  TvqCustomMemData* fMemData;
};

// The stored binary data of a dataset (the "Data" property of a form).
class TvqMemPersistent : public TPersistent {
 public:
  explicit TvqMemPersistent(TvqCustomMemData* ds);
  ~TvqMemPersistent() override;
  void Assign(TPersistent* source) override;

  TvqMemPersistentOption Option() const { return FOption; }
  void SetOption(TvqMemPersistentOption v) { FOption = v; }
  TvqCustomMemData* MemData() const { return FMemData; }
  bool HasData() const { return FStream->Size() > 0; }
  TMemoryStream& Stream() { return *FStream; }
  // Loads the stored stream into the dataset (not while such a load runs).
  void LoadData();
  bool IsLoadFromPersistent() const { return FIsLoadFromPersistent; }
  // The binary property "Data": stored only when HasData. The component
  // stream reader and writer call these with the property's bytes.
  void ReadData(TStream& stream);
  void WriteData(TStream& stream);
  // The holder's properties in a component image, named "<prefix>Data"
  // (binary) and "<prefix>Option" (an identifier, when not poActive).
  void DefineProperties(std::vector<TStreamProperty>& properties, const String& prefix);
  // Applies one property of an image ("Data" or "Option", without the
  // prefix); false for a name it does not know.
  bool ReadProperty(const String& name, const TStreamValue& value);

 private:
  TOwned<TMemoryStream> FStream;
  TvqMemPersistentOption FOption = TvqMemPersistentOption::poActive;
  TvqCustomMemData* FMemData;
  bool FIsLoadFromPersistent = false;
};

class TvqCustomMemData : public TDataSet {
 public:
  explicit TvqCustomMemData(TComponent* owner = nullptr);
  ~TvqCustomMemData() override;
  void BeforeDestruction() override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  Integer CurRec() const { return FCurRec; }
  TvqMemFields* Data() const { return FData.get(); }
  const std::vector<uint64_t*>& BlobList() const { return FBlobList; }
  std::vector<Integer>& FilterList() { return FFilterList; }
  const std::vector<int32_t>& BookMarks() const { return FBookMarks; }
  bool ProgrammedFilter() const { return FProgrammedFilter; }
  void SetProgrammedFilter(bool v) { FProgrammedFilter = v; }
  bool IsFiltered() const { return FIsFiltered; }
  TField* RecIdField() const { return FRecIdField; }
  bool IsLoading() const { return FLoadFlag; }
  AnsiChar DelimiterChar() const { return FDelimiterChar; }
  void SetDelimiterChar(AnsiChar c) { FDelimiterChar = c; }
  TvqMemIndexes* Indexes() const { return fIndexes.get(); }
  TvqMemPersistent* Persistent() const { return fPersistent.get(); }
  void SetPersistent(TvqMemPersistent* v) { fPersistent->Assign(v); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  TvqSortOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TvqSortOptions v);
  const String& SortedFieldName() const { return FSortedFieldName; }
  void SetSortedField(const String& name);
  TField* SortedField() const { return FSortedField; }
  bool SaveChanges() const { return FSaveChanges; }

  static bool SupportedFieldType(TFieldType t);

  // Navigation helpers of the sort, filter and stream units.
  void FillBookMarks();
  void MakeSort();
  virtual void UpdateFilters();
  virtual Integer GetRecNoByFieldValue(const Variant& value, const String& fieldName);
  // Nearest search on the sorted field: the key's native bytes (nil: null).
  bool GotoNearest(const uint8_t* key, TvqSortOptions options, Integer& index);

  bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override;
  bool BookmarkValid(const TBookmark& b) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  Variant GetStateFieldValue(TDataSetState state, TField* field) override;

  // Comparison of two native values of one column (nil = null).
  int InternalCompareValues(const uint8_t* p1, const uint8_t* p2, const TvqMemField* column, bool caseInsensitive) const;
  int CompareValues(const uint8_t* p1, const uint8_t* p2, const TvqMemField* column) const;
  // Record order of a sort: nulls first in both directions.
  int CompareNodes(const uint8_t* rec1, const uint8_t* rec2, const TvqMemField* column, TvqSortOptions options) const;
  // A stored value read as a variant (Null for null or an unknown kind).
  Variant GetVariantValue(const uint8_t* value, const TvqMemField* column) const;

  // Text files and the binary stream.
  void SaveToTextFile(const String& fileName);
  void LoadFromTextFile(const String& fileName);
  void LoadFromStream(TStream& stream);

  // Blob slots of a dataset record buffer and of a stored record.
  uint64_t* BufferBlobSlots(TRecordBuffer buffer) const;
  String GetBlobData(const uint64_t* slots, Integer index);
  String GetBlobData(TRecordBuffer buffer, TField* field);
  virtual void SetInternalBlobData(uint64_t* slots, Integer index, const String& data);
  void SetBlobData(uint64_t* slots, Integer index, const String& data);
  void SetBlobData(TRecordBuffer buffer, TField* field, const String& data);
  void InitializeBlobData(uint64_t* slots);
  void FinalizeBlobData(uint64_t* slots);
  String GetActiveBlobData(TField* field);
  TRecordBuffer GetActiveRecBuf();

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  Integer GetRecordSize() const override { return FRecInfoOfs; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FActive; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalInsert() override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  Integer GetRecNo() const override;
  void SetRecNoValue(Integer v) override;
  Integer GetRecordCount() const override;
  bool GetCanModify() const override { return !FReadOnly || FLoadFlag; }
  void SetFilteredValue(bool v) override;
  void SetOnFilterRecord(const TFilterRecordEvent& v) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void CloseBlob(TField* field) override;
  void DoAfterCancel() override;
  void DoAfterClose() override;
  void DoAfterInsert() override;
  void DoAfterOpen() override;
  void DoAfterPost() override;
  void DoBeforeClose() override;
  void DoBeforeInsert() override;
  void DoBeforeOpen() override;
  void DoBeforePost() override;
  void DoOnNewRecord() override;
  virtual void UpdateFilterRecord();

 private:
  friend class TMemBlobStream;
  using TDataSet::InternalHandleException;
  friend class TvqMemIndex;
  friend class TvqMemIndexes;

  TvqRecInfo* RecInfo(TRecordBuffer buffer) const {
    return reinterpret_cast<TvqRecInfo*>(buffer + FRecInfoOfs);
  }
  Integer IndexOfBookmark(int32_t bookmark) const;
  void ClearBlobList();
  void CopyBlobsToBuffer(Integer record, TRecordBuffer buffer);
  void StoreBlobs(TRecordBuffer buffer);
  void InsertStoredRecord(Integer pos, uint8_t* values, int32_t bookmark);
  void AfterPostUpdate(bool isNew, bool sortFlag);
  void MakeRecordSort();
  // The order a sort puts `list` in (element i: the list position of the
  // record that goes to i); `heads` receives the sort keys' heads.
  std::vector<Integer> SortOrder(const std::vector<uint8_t*>& list, const TvqMemField* column, TvqSortOptions options,
                                 TvqKeyHeads* heads = nullptr) const;
  // The head of a native value's sort key (see TvqKeyHeads); false when it
  // has none.
  bool KeyHead(const uint8_t* value, const TvqMemField* column, bool caseInsensitive, uint64_t& head) const;
  bool InternalGotoNearest(const std::vector<uint8_t*>& list, const TvqMemField* column, Integer& index,
                           TvqSortOptions options, const uint8_t* key) const;
  void MoveRecord(Integer from, Integer to);
  void RebuildFilterList();
  Integer InternalLocate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
  bool KeyMatches(const std::vector<uint8_t>* key, const uint8_t* value, const TvqMemField* column,
                  TLocateOptions options, bool forceCompare) const;
  bool ValueToKey(const Variant& v, const TvqMemField* column, std::vector<uint8_t>& key, bool& isNull);
  void FreeKey(std::vector<uint8_t>& key, const TvqMemField* column);
  String ValueText(const uint8_t* value, const TvqMemField* column) const;
  void AppendLoadedRecord(uint8_t* values, uint64_t* blobs);
  void EndLoad();

  bool FActive = false;
  TOwned<TvqMemFields> FData;
  Integer FRecBufSize = 0;
  Integer FRecInfoOfs = 0;
  Integer FCurRec = -1;
  Integer FFilterCurRec = -1;
  std::vector<int32_t> FBookMarks;
  std::vector<uint64_t*> FBlobList;
  std::vector<Integer> FFilterList;
  int32_t FLastBookmark = 0;
  bool FSaveChanges = false;
  bool FReadOnly = false;
  TField* FRecIdField = nullptr;
  TvqSortOptions FSortOptions;
  String FSortedFieldName;
  TField* FSortedField = nullptr;
  bool FLoadFlag = false;
  AnsiChar FDelimiterChar = '\t';
  bool FIsFiltered = false;
  Integer FGotoNearestMin = -1;
  Integer FGotoNearestMax = -1;
  bool FProgrammedFilter = false;
  TOwned<TvqMemIndexes> fIndexes;
  TOwned<TvqMemPersistent> fPersistent;
  TRecordBuffer FFilterBuffer = nullptr;
};

class TvqMemDataset : public TvqCustomMemData {
 public:
  explicit TvqMemDataset(TComponent* owner = nullptr) : TvqCustomMemData(owner) {}
  // Fields from FieldDefs (every existing field object is freed first),
  // then open.
  void CreateDataset();
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const String& v) { FIndexFieldNames = v; }

 private:
  String FIndexFieldNames;
};

// A stream over one blob field of the dataset's active record buffer.
class TMemBlobStream : public TStream {
 public:
  TMemBlobStream(TBlobField* field, TBlobStreamMode mode);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  // Negative positions are refused (EStreamError).
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  Int64 GetBlobSize();
  void Truncate();

 private:
  String CurrentBlob();
  TBlobField* FField;
  TvqCustomMemData* FDataSet;
  TRecordBuffer FBuffer = nullptr;
  TBlobStreamMode FMode;
  bool FOpened = false;
  bool FModified = false;
  Int64 FPosition = 0;
  bool FCached = false;
};
