// uvqDataManager, record storage part: the typed record store below every
// data controller.
//
// Value types are class-level strategies: a column's type is a reference
// to one constant instance per class (TvqValueTypeClass), never a value of
// its own; every per-type decision (cell size, comparison, display text,
// conversion from and to variants, stream form) is a virtual of it.
//
// A record is one zeroed slot of RecordSize bytes, carved from blocks the
// storage shares among its records (internal records: one block each):
//   0        1 byte   record flags (bit 1: internal record in use; bit 2:
//                     a cell of the record holds a tag)
//   1        4 bytes  record ID, only while UseRecordID is on, and never in
//                     an internal record (its areas always start at 1)
//   offset   the columns' areas in definition order
// A stored column's area:
//   0               1 byte   value flag: 0 null, 1 value
//   1               4 bytes  columns of custom values only: the value stamp
//                            (the column's value counter when the value was
//                            last computed)
//   CellOffset      DataSize the value cell (CellOffset: 5 with a stamp, else 1)
//   CellOffset + DataSize    4 bytes  text-stored only: the display word
// A column is given its stamp when it first takes custom values (every
// record opens the 4 bytes then) and keeps it: most columns never compute
// a value, and the bytes of a stamp in each of their cells were a
// quarter of a business grid's records.
// A text-stored column's display state is a stored display text, a
// formatted display text and a display stamp (0 = none; bit 31: the
// stored text is the value's own text, not made yet, as a load from a
// field whose text is that of its value leaves it, made when asked).
// Most cells never get a text of their own, so the display word holds
// the state itself when both texts are empty and the stamp is 0 or bit 31
// alone (the word is the stamp); otherwise it is the 1-based index of an
// entry of the storage's display table holding all three.
// Texts (string values and both display texts) live out of line in the
// storage's text arena: their slot holds the text's 4-byte handle (0: the
// empty text), so a string cell is 4 bytes and no text costs a heap
// allocation of its own. Cells of the wide-string and variant types hold
// a pointer to a value the storage owns. Tags (rare) are kept beside the
// records, keyed by the record's slot. Nothing a cell owns is copied
// byte-wise: moving whole areas when columns come and go moves the
// ownership with them.
//
// Relies on foundation's uvqVariant (VarCompare, the tagged variant
// stream and the fixed-width helpers) and the platform's collation.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/db/FieldBytes.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

class TvqValueDef;
class TvqValueDefs;
class TvqDataStorage;

// Texts of one storage, out of line: a handle is 4 bytes, 0 the empty
// text. Short texts are carved from chunks the arena allocates (growing
// to 1 MB each), freed texts are reused by size, and every chunk goes when
// the last text does; long texts are held one by one.
class TvqTextArena {
 public:
  TvqTextArena() = default;
  TvqTextArena(const TvqTextArena&) = delete;
  TvqTextArena& operator=(const TvqTextArena&) = delete;
  ~TvqTextArena() { Clear(); }

  std::string_view Text(uint32_t AHandle) const {
    if (AHandle == 0) return {};
    if (AHandle & kLarge) return FLarge[AHandle & ~kLarge];
    const char* p = FChunks[AHandle >> kUnitBits] + size_t(AHandle & kUnitMask) * 8;
    uint32_t n;
    std::memcpy(&n, p, 4);
    return {p + 4, n};
  }
  // Replaces the text AHandle holds (in place when it fits its room).
  void Assign(uint32_t& AHandle, std::string_view AText);
  void Free(uint32_t& AHandle);
  void Clear();
  Integer TextCount() const { return FLive; }
  // Bytes the arena has taken from the heap.
  size_t BytesReserved() const;

 private:
  static constexpr uint32_t kLarge = 0x80000000u;
  static constexpr uint32_t kUnitBits = 17;  // 8-byte units of a 1 MB chunk
  static constexpr uint32_t kUnitMask = (1u << kUnitBits) - 1;
  static constexpr uint32_t kMaxUnits = 64;  // longer texts are held alone
  static uint32_t UnitsOf(size_t ALength) { return uint32_t((ALength + 4 + 7) / 8); }
  char* At(uint32_t AHandle) const { return FChunks[AHandle >> kUnitBits] + size_t(AHandle & kUnitMask) * 8; }
  uint32_t Allocate(uint32_t AUnits);
  std::vector<char*> FChunks;  // owned
  std::vector<uint32_t> FChunkUnits;
  uint32_t FUsedUnits = 0;     // of the last chunk
  uint32_t FFree[kMaxUnits + 1] = {};
  std::vector<String> FLarge;
  std::vector<uint32_t> FLargeFree;
  Integer FLive = 0;
};

// The display states of the cells that have a display text of their own,
// apart from the records (see the display word above). An entry is 1-based
// and reused once freed; entries live in fixed blocks, so the table never
// copies what it holds as it grows.
struct TvqDisplayTexts {
  uint32_t Stored = 0;     // text handles of the storage's arena
  uint32_t Formatted = 0;
  uint32_t Stamp = 0;
};

class TvqDisplayTable {
 public:
  TvqDisplayTable() = default;
  TvqDisplayTable(const TvqDisplayTable&) = delete;
  TvqDisplayTable& operator=(const TvqDisplayTable&) = delete;

  TvqDisplayTexts& At(uint32_t AEntry) { return FBlocks[(AEntry - 1) >> kBlockBits][(AEntry - 1) & kBlockMask]; }
  const TvqDisplayTexts& At(uint32_t AEntry) const {
    return FBlocks[(AEntry - 1) >> kBlockBits][(AEntry - 1) & kBlockMask];
  }
  uint32_t Add(const TvqDisplayTexts& ATexts);
  void Remove(uint32_t AEntry);
  void Clear();
  Integer Count() const { return FLive; }
  size_t BytesReserved() const { return FBlocks.size() * sizeof(TvqDisplayTexts) * (size_t(1) << kBlockBits); }

 private:
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlockMask = (1u << kBlockBits) - 1;
  std::vector<std::unique_ptr<TvqDisplayTexts[]>> FBlocks;
  std::vector<uint32_t> FFree;
  uint32_t FUsed = 0;  // entries handed out of the blocks so far
  Integer FLive = 0;
};

// ---- value types -----------------------------------------------------------

class TvqValueType {
 public:
  constexpr TvqValueType() = default;
  virtual int Compare(const void* P1, const void* P2) const;
  virtual void FreeBuffer(void* P) const;
  virtual void FreeTextBuffer(void* P) const;
  virtual Integer GetDataSize() const { return 0; }
  virtual void GetDataValue(const void* P, Variant& V) const;
  virtual String GetDefaultDisplayText(const void* P) const;
  virtual String GetDisplayText(const void* P) const;
  virtual void ReadDataValue(void* P, TStream& Stream) const;
  virtual void ReadDisplayText(void* P, TStream& Stream) const;
  virtual void SetDataValue(void* P, const Variant& V) const;
  virtual void SetDisplayText(void* P, const String& Text) const;
  virtual void WriteDataValue(const void* P, TStream& Stream) const;
  virtual void WriteDisplayText(const void* P, TStream& Stream) const;
  // The class name without a leading "Tvq" and its first "ValueType".
  String Caption() const;
  virtual int CompareValues(const void* P1, const void* P2) const;
  virtual Variant GetValue(const void* P) const;
  virtual TVarType GetVarType() const { return varVariant; }
  virtual bool IsValueValid(Variant& V) const;
  virtual bool IsString() const { return false; }
  virtual void PrepareValueBuffer(const void*& P) const { (void)P; }
  virtual const char* ClassName() const { return "TvqValueType"; }

  static const TvqValueType* ClassRef();

 protected:
  ~TvqValueType() = default;
};
using TvqValueTypeClass = const TvqValueType*;

#define KELO_VALUE_TYPE_CLASS(Name) \
  const char* ClassName() const override { return #Name; } \
  static const Name* ClassRef()

// Cells holding a pointer to an owned value.
class TvqStringValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqStringValueType);
  int Compare(const void* P1, const void* P2) const override;
  void FreeBuffer(void* P) const override;
  Integer GetDataSize() const override { return Integer(sizeof(void*)); }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  Variant GetValue(const void* P) const override;
  TVarType GetVarType() const override { return varString; }
  bool IsString() const override { return true; }
  void PrepareValueBuffer(const void*& P) const override;
};

class TvqWideStringValueType : public TvqStringValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqWideStringValueType);
  void FreeBuffer(void* P) const override;
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  Variant GetValue(const void* P) const override;
  TVarType GetVarType() const override { return varOleStr; }
};

class TvqSmallintValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqSmallintValueType);
  Integer GetDataSize() const override { return 2; }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varSmallint; }
};

class TvqIntegerValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqIntegerValueType);
  Integer GetDataSize() const override { return 4; }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varInteger; }
};

class TvqWordValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqWordValueType);
  Integer GetDataSize() const override { return 2; }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varWord; }
};

class TvqBooleanValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqBooleanValueType);
  Integer GetDataSize() const override { return 1; }
  void GetDataValue(const void* P, Variant& V) const override;
  String GetDefaultDisplayText(const void* P) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varBoolean; }
};

class TvqFloatValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqFloatValueType);
  Integer GetDataSize() const override { return 8; }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varDouble; }
};

class TvqDateTimeValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqDateTimeValueType);
  Integer GetDataSize() const override { return 8; }
  void GetDataValue(const void* P, Variant& V) const override;
  String GetDefaultDisplayText(const void* P) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varDate; }
};

class TvqLargeIntValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqLargeIntValueType);
  Integer GetDataSize() const override { return 8; }
  void GetDataValue(const void* P, Variant& V) const override;
  void ReadDataValue(void* P, TStream& Stream) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  void WriteDataValue(const void* P, TStream& Stream) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varInt64; }
};

class TvqFMTBcdValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqFMTBcdValueType);
  Integer GetDataSize() const override { return Integer(sizeof(TBcd)); }
  void GetDataValue(const void* P, Variant& V) const override;
  String GetDefaultDisplayText(const void* P) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  TVarType GetVarType() const override { return varFMTBcd; }
};

class TvqVariantValueType : public TvqValueType {
 public:
  KELO_VALUE_TYPE_CLASS(TvqVariantValueType);
  int Compare(const void* P1, const void* P2) const override;
  void FreeBuffer(void* P) const override;
  Integer GetDataSize() const override { return Integer(sizeof(void*)); }
  void GetDataValue(const void* P, Variant& V) const override;
  void SetDataValue(void* P, const Variant& V) const override;
  int CompareValues(const void* P1, const void* P2) const override;
  Variant GetValue(const void* P) const override;
  void PrepareValueBuffer(const void*& P) const override;
};

// ---- definitions -------------------------------------------------------------

enum class TvqValueSourceType : uint8_t { vstNormal, vstCustom };

using TvqFreeTagEvent = Delegate<void(TvqValueDef* Sender, void* ATag)>;
using TvqGetDisplayTextEvent = Delegate<void(TvqValueDef* Sender, Integer ARecordIndex, String& AText)>;
using TvqGetValueEvent = Delegate<void(TvqValueDef* Sender, Integer ARecordIndex, Variant& AValue)>;

class TvqValueDef : public TObject {
 public:
  TvqValueDef(TvqValueDefs* valueDefs, TvqValueTypeClass valueTypeClass);
  void BeforeDestruction() override;

  virtual TObject* GetLinkObject() const { return FLinkObject; }
  virtual bool GetStored() const;
  virtual void SetLinkObject(TObject* v) { FLinkObject = v; }
  virtual void Assign(TvqValueDef* source);

  void InvalidateValue();
  void InvalidateDisplayText();
  TObject* LinkObject() const { return GetLinkObject(); }
  bool Stored() const { return GetStored(); }
  void SetStored(bool v);
  bool TextStored() const { return Stored() && FTextStored; }
  // Whether the records hold an area of the column, and its texts: what
  // Stored and TextStored answered when the columns were laid out (the
  // storage's passes ask this instead of the virtual).
  bool HasArea() const { return FBufferSize != 0; }
  bool HasTextArea() const { return FHasTextArea; }
  void SetTextStored(bool v);
  bool StreamStored() const { return FStreamStored; }
  void SetStreamStored(bool v) { FStreamStored = v; }
  TvqValueSourceType ValueSourceType() const { return FValueSourceType; }
  // Custom values give the column its value stamp (see the layout above).
  void SetValueSourceType(TvqValueSourceType v);
  TvqValueTypeClass ValueTypeClass() const { return FValueTypeClass; }
  bool IsNeedConversion() const { return FValueTypeClass->IsString(); }
  Integer BufferSize() const { return FBufferSize; }
  Integer DataSize() const { return FDataSize; }
  Integer Offset() const { return FOffset; }
  // Where the value cell starts within the column's area.
  Integer CellOffset() const { return FCellOffset; }
  Cardinal ValueCounter() const { return FValueCounter; }
  Cardinal DisplayCounter() const { return FDisplayCounter; }
  TvqValueDefs* ValueDefs() const { return FValueDefs; }

  TvqFreeTagEvent OnFreeTagEvent;
  TvqGetDisplayTextEvent OnGetDisplayTextEvent;
  TvqGetValueEvent OnGetValueEvent;

 protected:
  TObject* FLinkObject = nullptr;

 private:
  friend class TvqValueDefs;
  friend class TvqDataStorage;
  // Releases what a record's area holds (value, texts, tag).
  void FreeBuffer(uint8_t* record);
  void Prepare(Integer offset);

  Integer FBufferSize = 0;
  bool FHasTextArea = false;
  Integer FDataSize = 0;
  Cardinal FValueCounter = 0;
  Cardinal FDisplayCounter = 0;
  bool FStored = true;
  Integer FOffset = 0;
  Integer FCellOffset = 1;
  bool FHasStamp = false;
  bool FStreamStored = true;
  bool FTextStored = false;
  TvqValueDefs* FValueDefs;
  TvqValueSourceType FValueSourceType = TvqValueSourceType::vstNormal;
  TvqValueTypeClass FValueTypeClass;
};

class TvqInternalValueDef : public TvqValueDef {
 public:
  using TvqValueDef::TvqValueDef;
  TObject* GetLinkObject() const override;
  bool GetStored() const override { return true; }
  TvqValueDef* GetValueDef() const { return static_cast<TvqValueDef*>(FLinkObject); }
};

class TvqValueDefs : public TObject {
 public:
  explicit TvqValueDefs(TvqDataStorage* storage);
  ~TvqValueDefs() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  virtual void Changed(TvqValueDef* valueDef, bool resyncNeeded);
  virtual bool IsInternal() const { return false; }
  virtual void Prepare(Integer recordOffset);

  TvqValueDef* Add(TvqValueTypeClass valueTypeClass, bool stored, bool textStored, TObject* linkObject);
  void Clear();
  Integer Count() const { return Integer(FItems.size()); }
  TvqValueDef* Items(Integer i) const { return FItems[size_t(i)]; }
  Integer IndexOf(const TvqValueDef* d) const;
  Integer StoredCount() const;
  Integer RecordSize() const { return FRecordSize; }
  Integer RecordOffset() const { return FRecordOffset; }
  TvqDataStorage* DataStorage() const { return FDataStorage; }

 protected:
  virtual TvqValueDef* NewValueDef(TvqValueTypeClass valueTypeClass);

 private:
  friend class TvqValueDef;
  friend class TvqDataStorage;
  void Remove(TvqValueDef* d);
  TvqDataStorage* FDataStorage;
  std::vector<TvqValueDef*> FItems;  // owned
  Integer FRecordOffset = 0;
  Integer FRecordSize = 0;
};

class TvqInternalValueDefs : public TvqValueDefs {
 public:
  using TvqValueDefs::TvqValueDefs;
  bool IsInternal() const override { return true; }
  TvqValueDef* FindByLinkObject(TObject* object) const;
  void RemoveByLinkObject(TObject* object);

 protected:
  TvqValueDef* NewValueDef(TvqValueTypeClass valueTypeClass) override;
};

// The source ReadRecord fills a record from.
class TvqValueDefReader : public TObject {
 public:
  virtual String GetDisplayText(TvqValueDef* valueDef);
  // True when the column's display text is what its value shows by
  // itself: the record then keeps no text until one is asked for.
  virtual bool IsTextOfValue(TvqValueDef* /*valueDef*/) { return false; }
  virtual Variant GetValue(TvqValueDef* valueDef);
  virtual bool IsInternal(TvqValueDef* valueDef);
};

// ---- the storage ----------------------------------------------------------------

enum class TvqCellNumberKind : uint8_t { cnNone, cnSmallint, cnInteger, cnWord, cnLargeInt, cnFloat, cnDateTime, cnBoolean };

class TvqDataStorage : public TObject {
 public:
  TvqDataStorage();
  ~TvqDataStorage() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  virtual void InitStructure(TvqValueDefs* valueDefs);
  virtual void ValueDefsChanged(TvqValueDef* valueDef, bool resyncNeeded);
  virtual TvqValueDefs* ValueDefsByRecordIndex(Integer index) const;

  Integer RecordCount() const { return Integer(FRecordBuffers.size()); }
  void SetRecordCount(Integer v);
  Integer AppendRecord();
  void InsertRecord(Integer index);
  void DeleteRecord(Integer index);
  Integer AddInternalRecord();
  void Clear(bool withoutInternal);
  void ClearInternalRecords();
  void ClearRecords(bool clearList);

  Variant GetValue(Integer index, TvqValueDef* valueDef);
  Variant GetStoredValue(Integer index, TvqValueDef* valueDef);
  void SetValue(Integer index, TvqValueDef* valueDef, const Variant& value);
  String GetDisplayText(Integer index, TvqValueDef* valueDef);
  String GetStoredDisplayText(Integer index, TvqValueDef* valueDef);
  void SetDisplayText(Integer index, TvqValueDef* valueDef, const String& text);
  // SetValue where the value differs, then SetDisplayText where the stored
  // display text differs, in one step (a value set on many records at
  // once); true when either changed. The text a value set keeps is not
  // made when the new text replaces it.
  // AMemo keeps the texts of integer values made for the comparison
  // across the records of one pass.
  struct TIntTextMemo {
    int32_t Values[2] = {0, 0};
    String Texts[2];
    Integer Count = 0;
  };
  bool SetValueAndText(Integer index, TvqValueDef* valueDef, const Variant& value, const String& text,
                       TIntTextMemo* AMemo = nullptr);
  void* GetTag(Integer index, TvqValueDef* valueDef);
  // Hands a cell an owner's object: the storage keeps it from then on and
  // releases it through the column's OnFreeTagEvent when another tag
  // replaces it or its record or column goes. A column without that hook,
  // a column that is not stored or a record that does not exist refuse it
  // (EInvalidOperation), and the caller keeps it.
  void SetTag(Integer index, TvqValueDef* valueDef, void* tag);
  // The cell of a record's value, for passes that know the column's value
  // type and read it natively (the data controller's filtering and
  // sorting): nil when the value is null, the record has no buffer or the
  // column is not stored. A custom value is refreshed first, as GetValue
  // does. The cell's layout is the value type's (GetDataValue's source),
  // except the string type's: a text handle, read with CellText.
  const uint8_t* ValueCell(Integer index, TvqValueDef* valueDef);
  // The same for a record (index >= 0) of a stored column of the external
  // list with normal (not custom) values, which needs no refresh: inline,
  // for passes over every record.
  const uint8_t* NormalValueCell(Integer index, const TvqValueDef* valueDef) const {
    const uint8_t* b = FRecordBuffers[size_t(index)];
    if (!b) return nullptr;
    const uint8_t* area = b + valueDef->Offset();
    return area[0] ? area + valueDef->CellOffset() : nullptr;  // the value flag, then the cell (layout above)
  }
  // The text of a string column's cell (ValueCell, NormalValueCell).
  std::string_view CellText(const TvqValueDef* valueDef, const uint8_t* cell) const { return SlotText(valueDef, cell); }
  // True for the value type whose cells hold a text handle.
  static bool IsTextCell(TvqValueTypeClass t) { return t == TvqStringValueType::ClassRef(); }

  // How a column's values lie in its cells as numbers, for passes that
  // combine many records (footer and group sums): cnNone when they do not
  // (a column not stored, of custom values or of the internal list, a
  // text, decimal or variant type); such a column is read value by value.
  TvqCellNumberKind CellNumberKind(const TvqValueDef* AValueDef) const;
  // The numbers of a column whose CellNumberKind is not cnNone, read from
  // the cells without a variant, in the order of ARecords[0..ACount-1]
  // (external record indexes within range; ARecords nil: the records 0 to
  // ACount-1): AValues[i] receives the value as a double (a date-time its
  // day number, a boolean -1 or 0 as a variant converts it), ANulls[i] (when ANulls is given) 1
  // where the record reads Null, and then AValues[i] is 0. Answers how
  // many read Null; -1, with nothing written, for a column without cell
  // numbers.
  Integer ReadNumbers(const TvqValueDef* AValueDef, const Integer* ARecords, Integer ACount, double* AValues,
                      uint8_t* ANulls) const;
  // The same as 64-bit integers for the integer kinds (smallint, integer,
  // word, large integer, boolean): exact where doubles are not. -1 for
  // other columns.
  Integer ReadIntegers(const TvqValueDef* AValueDef, const Integer* ARecords, Integer ACount, int64_t* AValues,
                       uint8_t* ANulls) const;
  // One record's number (external index within range) of such a column:
  // false when it reads Null.
  bool ReadNumber(Integer ARecord, const TvqValueDef* AValueDef, TvqCellNumberKind AKind, double& AValue) const {
    const uint8_t* cell = NormalValueCell(ARecord, AValueDef);
    if (!cell) return false;
    AValue = CellNumber(cell, AKind);
    return true;
  }
  static double CellNumber(const uint8_t* cell, TvqCellNumberKind AKind) {
    switch (AKind) {
      case TvqCellNumberKind::cnSmallint: return LoadNative<int16_t>(cell);
      case TvqCellNumberKind::cnInteger: return LoadNative<int32_t>(cell);
      case TvqCellNumberKind::cnWord: return LoadNative<uint16_t>(cell);
      case TvqCellNumberKind::cnLargeInt: return double(LoadNative<int64_t>(cell));
      case TvqCellNumberKind::cnBoolean: return cell[0] ? -1.0 : 0.0;
      case TvqCellNumberKind::cnFloat:
      case TvqCellNumberKind::cnDateTime: return LoadNative<double>(cell);
      default: return 0;
    }
  }
  // Bytes the records' slots, the internal records and the texts take
  // (the record list and values held by pointer are not counted).
  size_t BytesReserved() const;
  int CompareRecords(Integer index1, Integer index2, TvqValueDef* valueDef);
  void ReadRecord(Integer index, TvqValueDefReader* reader);
  Integer GetRecordID(Integer index);
  void SetRecordID(Integer index, Integer id);
  uint8_t* RecordBuffers(Integer index) const;
  void BeginLoad() {}
  void EndLoad() {}

  bool StoredValuesOnly() const { return FStoredValuesOnly; }
  void SetStoredValuesOnly(bool v);
  bool UseRecordID() const { return FUseRecordID; }
  void SetUseRecordID(bool v);
  TvqValueDefs* ValueDefs() const { return FValueDefs.get(); }
  TvqInternalValueDefs* InternalValueDefs() const { return FInternalValueDefs.get(); }
  Integer InternalRecordCount() const { return Integer(FInternalRecordBuffers.size()); }

  TNotifyEvent OnClearInternalRecords;

 private:
  friend class TvqValueDefs;
  friend class TvqValueDef;
  std::vector<uint8_t*>& ListOf(const TvqValueDefs* defs);
  uint8_t*& Slot(Integer index);
  uint8_t* CheckRecordBuffer(Integer index);
  void FreeAndNilRecordBuffer(Integer index);
  // The definition of the record's list; nil when it has none.
  TvqValueDef* Resolve(Integer index, TvqValueDef* valueDef) const;
  void InsertValueDef(TvqValueDefs* defs, Integer position, TvqValueDef* valueDef);
  // Opens AGrow zero bytes at offset AAt of every record of the list.
  void OpenRecordBytes(TvqValueDefs* defs, Integer AAt, Integer AGrow);
  // Gives a column's areas their value stamp and lays the list out again.
  void AddStamp(TvqValueDef* valueDef);
  void RemoveValueDef(TvqValueDefs* defs, TvqValueDef* valueDef);
  void CheckValue(Integer index, TvqValueDef* def);
  // Whether the text of the cell's value once stored is VarToStr(v).
  static bool ValueTextIsVarText(const TvqValueDef* def, const Variant& v);
  // Tags of a record's cells (the record's flag bit 2 says it has any).
  void*& TagOf(uint8_t* record, TvqValueDef* def);
  void* FindTag(const uint8_t* record, const TvqValueDef* def) const;
  void ReleaseTag(uint8_t* record, TvqValueDef* def);
  void MoveTags(uint8_t* from, uint8_t* to);
  String CellValueText(const uint8_t* area, const TvqValueDef* def) const;
  // A text slot (a string cell or a display text) of a column: its
  // handle's text. Internal records keep their texts apart, so that the
  // records of the data can go all at once.
  TvqTextArena& TextsOf(const TvqValueDef* def) {
    return def->ValueDefs() == FValueDefs.get() ? FTexts : FInternalTexts;
  }
  const TvqTextArena& TextsOf(const TvqValueDef* def) const {
    return def->ValueDefs() == FValueDefs.get() ? FTexts : FInternalTexts;
  }
  std::string_view SlotText(const TvqValueDef* def, const uint8_t* slot) const {
    return TextsOf(def).Text(LoadNative<uint32_t>(slot));
  }
  void SetSlotText(const TvqValueDef* def, uint8_t* slot, std::string_view text) {
    uint32_t h = LoadNative<uint32_t>(slot);
    TextsOf(def).Assign(h, text);
    StoreNative<uint32_t>(slot, h);
  }
  void FreeText(const TvqValueDef* def, uint8_t* slot) {
    uint32_t h = LoadNative<uint32_t>(slot);
    TextsOf(def).Free(h);
    StoreNative<uint32_t>(slot, h);
  }
  // The display state of a text-stored column's area, and setting it.
  TvqDisplayTable& DisplaysOf(const TvqValueDef* def) {
    return def->ValueDefs() == FValueDefs.get() ? FDisplays : FInternalDisplays;
  }
  TvqDisplayTexts LoadDisplay(const TvqValueDef* def, const uint8_t* area) const;
  void SaveDisplay(const TvqValueDef* def, uint8_t* area, const TvqDisplayTexts& texts);
  // Frees both display texts; the stamp says the text is the value's own.
  void SetTextOfValue(const TvqValueDef* def, uint8_t* area);
  void FreeDisplay(const TvqValueDef* def, uint8_t* area);
  void StoreValue(uint8_t* record, TvqValueDef* def, const Variant& value);
  void StoreText(uint8_t* record, TvqValueDef* def, const String& text);
  // The stored text a load left to the cell's value, and making it.
  String ValueText(uint8_t* area, TvqValueDef* def);
  void MakeValueText(uint8_t* area, TvqValueDef* def);
  Variant ReadValue(const uint8_t* record, TvqValueDef* def) const;
  void GiveID(Integer index);
  void GiveIDs();
  void EmptyRecordsForLayout();
  // Records of the external list are slots carved from shared blocks, so
  // a load allocates once per thousands of records and a pass over the
  // records in storage order reads memory in order. Every slot is
  // zeroed when handed out; a freed slot is reused; the blocks go when
  // the last record does.
  uint8_t* AllocateRecord();
  void ReleaseRecord(uint8_t* buffer);
  void ReleaseBlocks();
  // Moves every external record into slots of ASlotSize bytes, opening
  // AGrow zero bytes at offset AAt of each.
  void MoveRecords(size_t ASlotSize, Integer AAt, Integer AGrow);

  TvqTextArena FTexts;          // of the records of the data
  TvqTextArena FInternalTexts;  // of the internal records
  TvqDisplayTable FDisplays;    // of the records of the data
  TvqDisplayTable FInternalDisplays;
  std::unordered_map<const uint8_t*, std::vector<std::pair<TvqValueDef*, void*>>> FTags;
  std::vector<uint8_t*> FBlocks;     // owned (std::calloc)
  std::vector<uint8_t*> FFreeSlots;  // slots of FBlocks no record holds
  size_t FSlotSize = 0;
  size_t FBlockUsed = 0;             // slots of the last block handed out so far
  size_t FBlockSlots = 0;            // slots of the last block
  size_t FSlotCapacity = 0;          // slots of all blocks
  Integer FLiveRecords = 0;
  bool FDestroying = false;
  std::vector<uint8_t*> FInternalRecordBuffers;
  TOwned<TvqInternalValueDefs> FInternalValueDefs;
  bool FStoredValuesOnly = false;
  std::vector<uint8_t*> FRecordBuffers;
  Integer FRecordIDCounter = 1;
  bool FUseRecordID = false;
  TOwned<TvqValueDefs> FValueDefs;
};
