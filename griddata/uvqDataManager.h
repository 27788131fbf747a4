// uvqDataManager, record storage part: the typed record store below every
// data controller.
//
// Value types are class-level strategies: a column's type is a reference
// to one constant instance per class (TvqValueTypeClass), never a value of
// its own; every per-type decision (cell size, comparison, display text,
// conversion from and to variants, stream form) is a virtual of it.
//
// A record is one lazily allocated, zeroed block of RecordSize bytes:
//   0        1 byte   record flags (bit 1: internal record in use)
//   1        4 bytes  record ID, only while UseRecordID is on
//   offset   the columns' areas in definition order
// A stored column's area:
//   0               1 byte   value flag: 0 null, 1 value
//   1               4 bytes  value stamp (the column's value counter)
//   5               8 bytes  tag (an owner's object, released through the
//                            column's OnFreeTagEvent)
//   13              DataSize the value cell
//   13 + DataSize   8 bytes  text-stored only: held stored display text
//   21 + DataSize   8 bytes  text-stored only: held formatted display text
//   29 + DataSize   4 bytes  text-stored only: display stamp (0 = none);
//                            bit 31: the stored text is the value's own
//                            text, not made yet (a load from a field whose
//                            text is that of its value makes it when asked)
// Cells of the string, wide-string and variant types, and the text slots,
// hold a pointer to a value the storage owns; they are released only
// through FreeBuffer/FreeTextBuffer, never copied byte-wise (moving whole
// areas when columns come and go moves the ownership with them).
//
// Relies on foundation's uvqVariant (VarCompare, the tagged variant
// stream and the fixed-width helpers) and the platform's collation.
#pragma once

#include <vector>

#include "platform/classes/Streams.h"
#include "platform/db/FieldBytes.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

class TvqValueDef;
class TvqValueDefs;
class TvqDataStorage;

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
  void SetTextStored(bool v);
  bool StreamStored() const { return FStreamStored; }
  void SetStreamStored(bool v) { FStreamStored = v; }
  TvqValueSourceType ValueSourceType() const { return FValueSourceType; }
  void SetValueSourceType(TvqValueSourceType v) { FValueSourceType = v; }
  TvqValueTypeClass ValueTypeClass() const { return FValueTypeClass; }
  bool IsNeedConversion() const { return FValueTypeClass->IsString(); }
  Integer BufferSize() const { return FBufferSize; }
  Integer DataSize() const { return FDataSize; }
  Integer Offset() const { return FOffset; }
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
  Integer FDataSize = 0;
  Cardinal FValueCounter = 0;
  Cardinal FDisplayCounter = 0;
  bool FStored = true;
  Integer FOffset = 0;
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
  // does. The cell's layout is the value type's (GetDataValue's source).
  const uint8_t* ValueCell(Integer index, TvqValueDef* valueDef);
  // The same for a record (index >= 0) of a stored column of the external
  // list with normal (not custom) values, which needs no refresh: inline,
  // for passes over every record.
  const uint8_t* NormalValueCell(Integer index, const TvqValueDef* valueDef) const {
    const uint8_t* b = FRecordBuffers[size_t(index)];
    if (!b) return nullptr;
    const uint8_t* area = b + valueDef->Offset();
    return area[0] ? area + 13 : nullptr;  // value flag, then the cell (layout above)
  }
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
  void RemoveValueDef(TvqValueDefs* defs, TvqValueDef* valueDef);
  void CheckValue(Integer index, TvqValueDef* def);
  void StoreValue(uint8_t* record, TvqValueDef* def, const Variant& value);
  void StoreText(uint8_t* record, TvqValueDef* def, const String& text);
  // The stored text a load left to the cell's value, and making it.
  String ValueText(uint8_t* area, TvqValueDef* def);
  void MakeValueText(uint8_t* area, TvqValueDef* def);
  Variant ReadValue(const uint8_t* record, TvqValueDef* def) const;
  void GiveID(Integer index);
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
