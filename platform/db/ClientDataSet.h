// TClientDataSet: a dataset filled from a data packet (Packets.h), as the
// plug-in receives the host's query results.
//
// Reproduced: Data as the packet (setting it opens the dataset on the first
// record; Null or Unassigned closes it; reading it packs fields and records
// again, Null while closed), the cursor (First, Next, Prior, Last, Eof, Bof,
// RecNo, RecordCount, IsEmpty), fields by index and by name ignoring ASCII
// case (FieldByName raises "Field '%s' not found", FindField answers nil),
// field values read from the current record (Null reads as "", 0, 0, False),
// "Cannot perform this operation on a closed dataset" for field and cursor
// access while closed, Close discarding the records (there is no provider
// to fetch them again), and Open without data "Missing data provider or
// data packet". A damaged packet raises EPacketError and leaves the dataset as it
// was.
//
// This is a small standalone class for now: editing, filtering, indexes and
// data links belong to the TDataSet family (DB.h), onto which it is to be
// rebased; its member names are the original's for that reason.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/db/Packets.h"

class TClientDataSet;

// One column of a TClientDataSet; reads the dataset's current record.
class TClientField : public TObject {
 public:
  TClientField(TClientDataSet* dataSet, Integer index, const TPacketField& def)
      : FDataSet(dataSet), FIndex(index), FFieldName(def.Name), FDataType(def.DataType), FSize(def.Size) {}

  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  Integer Size() const { return Integer(FSize); }
  Integer Index() const { return FIndex; }
  TClientDataSet* DataSet() const { return FDataSet; }

  // The current record's value; Null when there is none.
  Variant AsVariant() const;
  Variant Value() const { return AsVariant(); }
  bool IsNull() const;
  String AsString() const;
  Integer AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;

 private:
  TClientDataSet* FDataSet;
  Integer FIndex;
  String FFieldName;
  TFieldType FDataType;
  uint32_t FSize;
};

class TClientDataSet : public TComponent {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TClientDataSet() override;

  Variant Data() const;
  void SetData(const Variant& data);

  bool Active() const { return FActive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  Integer RecordCount() const;
  // 1-based; 0 for an empty dataset.
  Integer RecNo() const;
  void SetRecNo(Integer recNo);

  Integer FieldCount() const { return Integer(FFields.size()); }
  TClientField* Fields(Integer index) const;
  TClientField* FindField(std::string_view fieldName) const;
  TClientField* FieldByName(std::string_view fieldName) const;

  // The value of field index in the current record (Null without one).
  Variant CurrentValue(Integer fieldIndex) const;

 private:
  void CheckActive() const;
  void Load(TDataPacket&& packet);

  std::vector<TOwned<TClientField>> FFields;
  std::vector<std::vector<Variant>> FRecords;
  Integer FRecIndex = -1;
  bool FActive = false;
  bool FEof = true;
  bool FBof = true;
};
