// TClientDataSet: a dataset of the TDataSet family filled from a data
// packet (Packets.h), as the plug-in receives the host's query results, or
// made empty from its field definitions (CreateDataSet) and filled by
// appending.
//
// Reproduced: Data as the packet (setting it opens the dataset on the
// first record; Null or Unassigned closes it; reading it packs the fields
// and every stored record again, Null while closed); Close discarding the
// records (there is no provider to fetch them again) and Open without data
// "Missing data provider or data packet"; a damaged packet (EPacketError)
// or a value its field cannot hold leaves the dataset as it was; the whole
// TDataSet behaviour (buffer window, editing, bookmarks, data links);
// a read-only dataset refuses every change and a read-only field every
// value ("Field '%s' cannot be modified"); CreateDataSet's definitions
// keep their Required flag; InsertRecord adds before the current record;
// Locate and Lookup by scanning; filtering through OnFilterRecord and
// through Filter, the original's small expressions:
//   expr   := term { OR term }         term := factor { AND factor }
//   factor := NOT factor | "(" expr ")" | operand op operand
//           | operand [NOT] LIKE operand
//           | operand [NOT] BETWEEN operand AND operand
//           | operand [NOT] IN "(" operand { "," operand } ")"
//           | operand IS [NOT] NULL
//   op     := = <> < > <= >=
//   operand := field name (any case, or [bracketed]) | 'quoted string'
//              ('' is a quote) | number | NULL | TRUE | FALSE | INF | NAN
//   number  := as FloatToStr writes it: [sign] digits [. digits]
//              [E [sign] digits], or [sign] INF
// These are every form a filter criteria writes as filter text. A null
// value satisfies no comparison (NOT LIKE, NOT BETWEEN and NOT IN
// included); "= NULL" and "<> NULL" (or IS [NOT] NULL) test for null.
// LIKE takes "%" for any run, "_" for one character (a double-byte
// character is one), "\" before a literal one. Texts compare through the
// collation, case-insensitively with foCaseInsensitive; a memo compares
// as its text; NaN differs from every value and is ordered with none. A
// malformed expression raises EDatabaseError when filtering starts.
//
// Record buffers (the buffer window, the filter buffer): per non-blob
// column one has-value byte and its native bytes (FieldBytes.h; wide
// strings are handles), then one 8-byte blob handle per blob column, then
// the record information (bookmark: 4 bytes, bookmark flag: 1 byte).
//
// Stored records are compact and live in slabs (RecordStore.h): the
// has-value bits of the columns, then one slot per column: a text's 8-byte
// stored-text slot (its bytes in the dataset's text arena), an integer as
// 8 bytes, a currency amount as its 8-byte count of ten-thousandths (a
// buffer shows it as a double, which holds only 53 bits of it), a wide
// string's or blob's 8-byte handle, other numbers in their native bytes. A record costs what its values cost, however wide its
// text columns are declared; a record enters a buffer only when the
// window or a filter handler shows it.
//
// Text sizes: a size the packet or the program declares is the platform's
// (a longer edit is cut to it); a packet's texts may still widen it. A text
// size a packet leaves out (0) or declares beyond reason (above 8,192) is
// measured from the texts instead, and then grows with every text stored,
// by an edit or an append too, up to the size the packet declared: a text
// is never cut to the longest one loaded. Data() writes such a column's
// declared size, or, when it had none, its measured size marked as
// measured: saved and loaded again, it still grows.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/Packets.h"
#include "platform/db/RecordStore.h"

// The fields of a client dataset are ordinary fields.
using TClientField = TField;

class TClientDataSet : public TDataSet {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr);
  ~TClientDataSet() override;

  Variant Data() const;
  void SetData(const Variant& data);
  // Empty records of the field definitions (or of the fields when there
  // are no definitions), then open.
  void CreateDataSet();
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }

  // Fills the dataset anew from rows that produce hands to the fill, as
  // SetData does from a packet: the fields and records are built whole
  // and replace what the dataset held only when produce and the checks
  // succeed (a failure leaves the dataset as it was); the dataset then
  // stands open on its first record. Text sizes: as declared, widened to
  // the longest text (a declared size beyond reason counts as none).
  void Fill(const std::function<void(TRowFill& fill)>& produce);
  // The fields and every stored record of source, as
  // SetData(source.Data()) would make them, without the packet.
  void CopyDataFrom(const TClientDataSet& source);

  // Adds records at the end in one step, as many Append and Post calls
  // would but without their per-record work: nextRow fills the texts of the
  // next record's leading fields (the rest stay null) and answers false when
  // there is none. The dataset then stands on its first record.
  void AppendTextRecords(const std::function<bool(std::vector<String>& texts)>& nextRow);

  // The value of field index in the current record (Null without one).
  Variant CurrentValue(Integer fieldIndex) const;

  bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) override;
  bool BookmarkValid(const TBookmark& b) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  void MakeRoomForText(TField* field, size_t bytes) override;
  void SetFilterText(const String& v) override;
  void SetFilterOptions(TFilterOptions v) override;
  bool RecNoPositions() const override { return true; }
  bool EvaluatesFilterText() const override { return true; }

  struct TFilterNode;
  struct TColumn {
    String Name;
    TFieldType Type = TFieldType::ftUnknown;
    Integer Size = 0;
    Integer DataSize = 0;
    Integer Offset = 0;     // buffer: has-value byte; value at Offset + 1
    Integer BlobSlot = -1;  // blob columns: slot number
    bool Required = false;  // from the definitions of CreateDataSet
    Integer Index = 0;      // stored record: the has-value bit
    Integer Slot = 0;       // stored record: the value's slot
    // A text column whose size comes from its data (the packet declared
    // none, or one beyond reason): Size grows with what is stored, edits
    // and appended texts included, up to Declared (the packet's size when
    // it gave one; none when 0).
    bool FromData = false;
    Integer Declared = 0;
  };

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  Integer GetRecordSize() const override { return FValueSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursorOpen; }
  void InternalFirst() override { FCur = -1; }
  void InternalLast() override { FCur = VisibleCount(); }
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  Integer GetRecNo() const override;
  void SetRecNoValue(Integer v) override;
  Integer GetRecordCount() const override;
  bool GetCanModify() const override { return !FReadOnly; }
  void SetFilteredValue(bool v) override;
  void SetOnFilterRecord(const TFilterRecordEvent& v) override;

  // The records as the dataset shows them (its filter applied), for a
  // reader with a cursor of its own over the same rows. Positions from 0;
  // the caller keeps within ShownCount and the columns.
  Integer ShownCount() const { return FCursorOpen ? VisibleCount() : 0; }
  Variant ShownValue(Integer pos, Integer column) const;
  int32_t ShownBookmark(Integer pos) const { return FStore.Bookmarks[size_t(StoreIndex(pos))]; }
  // -1 when the record is gone or not shown.
  Integer ShownPosition(int32_t bookmark) const;
  const std::vector<TColumn>& StoredColumns() const { return FStore.Columns; }

 private:
  friend class TClientBlobStream;
  friend class TClientFill;
  // Columns and records, built whole before they replace the dataset's.
  struct TStore {
    std::vector<TColumn> Columns;
    std::vector<uint8_t*> Records;  // stored records, blocks of Slabs
    std::vector<int32_t> Bookmarks;
    // Buffer layout.
    Integer ValueSize = 0;
    Integer BlobOffset = 0;
    Integer BlobCount = 0;
    Integer RecordSize = 0;
    // Stored layout.
    Integer StoredSize = 0;
    int32_t LastBookmark = 0;
    TSlabPool Slabs;
    TTextArena Texts;
  };
  void Layout(TStore& s) const;
  void LayoutStored(TStore& s) const;
  void FreeStore(TStore& s);
  // Buffers.
  void ReleaseBlock(uint8_t* block, const TStore& s);
  // Stored records.
  uint8_t* NewStored(TStore& s);
  void ReleaseStored(uint8_t* rec, TStore& s);
  void FreeStored(uint8_t* rec, TStore& s);
  void StoredToBuffer(uint8_t* buffer, const uint8_t* rec);
  void BufferToStored(uint8_t* rec, const uint8_t* buffer);
  Variant ColumnValue(const uint8_t* rec, const TColumn& c) const;
  void StoreColumnValue(uint8_t* rec, const TColumn& c, const Variant& v, TStore& s);
  void Adopt(TStore&& s);
  // Widens a column whose size comes from its data to hold a text of
  // bytes (at most its room): the open window's buffers and the field
  // take the new layout, their values kept.
  void WidenText(TColumn& c, size_t bytes);
  const TColumn* ColumnOf(const TField* field) const;
  TRecordBuffer ActiveRecBuf();
  Integer VisibleCount() const { return FFiltering ? Integer(FVisible.size()) : Integer(FStore.Records.size()); }
  Integer StoreIndex(Integer pos) const { return FFiltering ? FVisible[size_t(pos)] : pos; }
  Integer StoreIndexOfBookmark(int32_t b) const;
  void RebuildVisible(Integer keepStoreIndex);
  void ParseFilter();
  bool Accepts(Integer storeIndex);
  bool EvalNode(const TFilterNode& n, const uint8_t* block) const;
  void Refilter();
  Integer FindRecord(const String& keyFields, const Variant& keyValues, TLocateOptions options);

  TStore FStore;
  // Has-value bits of a stored record.
  static bool Has(const uint8_t* rec, size_t col) { return (rec[col >> 3] >> (col & 7)) & 1; }
  static void SetHas(uint8_t* rec, size_t col) { rec[col >> 3] |= uint8_t(1u << (col & 7)); }
  bool FHasStore = false;
  bool FCursorOpen = false;
  bool FOwnFields = false;
  bool FReadOnly = false;
  Integer FValueSize = 0;
  Integer FCur = -1;
  bool FFiltering = false;
  std::vector<Integer> FVisible;
  std::shared_ptr<TFilterNode> FFilterTree;
  TRecordBuffer FFilterBuffer = nullptr;
};
