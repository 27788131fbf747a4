// ADODB: the ADO dataset and its recordset, as far as the business grid's
// record-source path reads them.
//
// TCustomADODataSet is filled from a data packet like the client dataset
// (Data) and behaves as one through its record buffers. Beside them it
// offers the recordset the rows came in (Recordset): a reference-counted
// object with a cursor of its own over the very rows the buffers read (the
// dataset's filter applied), its Fields collection by index and by name
// (case-insensitive, first match), each Field with its Name and the Value
// of the recordset's current record; MoveFirst, MoveNext, MoveLast, EOF and BOF (as
// Eof and Bof: the C library owns the capital names), RecordCount and
// Bookmark (a value naming the current record, valid while
// the record is there).
//
// The recordset opens on the first record with the dataset. Moving the
// dataset does not move it, nor the other way round: a reader that walks
// the recordset puts it back itself. Reading a value with no current
// record, asking for a field that is not there, and any use of a recordset
// whose dataset closed or went raise EOleException with ADO's texts.
// Field objects and the recordset stay valid objects as long as a
// reference holds them; a closed dataset's ones only raise.
#pragma once

#include <vector>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Object.h"

KELO_EXCEPTION(EOleException, Exception);

namespace ADOConsts {
inline constexpr const char* SNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.";
inline constexpr const char* SItemNotFound =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
inline constexpr const char* SObjectClosed = "Operation is not allowed when the object is closed.";
}  // namespace ADOConsts

class TCustomADODataSet;
class _Recordset;

// One column of a recordset.
class Field : public TInterfacedObject {
 public:
  Field(_Recordset* ARecordset, Integer AColumn, const String& AName, TFieldType AType);
  const String& Name() const { return FName; }
  TFieldType Type() const { return FType; }
  // The column's value in the recordset's current record.
  Variant Value() const;

 private:
  friend class _Recordset;
  _Recordset* FRecordset;  // the recordset holds its fields; cleared when it goes
  Integer FColumn;
  String FName;
  TFieldType FType;
};

class Fields {
 public:
  Integer Count() const { return Integer(FItems.size()); }
  // By position from 0, or by name; raises when there is none.
  ComPtr<Field> Item(Integer AIndex) const;
  ComPtr<Field> Item(std::string_view AName) const;
  // By name; null when there is none.
  ComPtr<Field> Find(std::string_view AName) const;

 private:
  friend class _Recordset;
  std::vector<ComPtr<Field>> FItems;
};

class _Recordset : public TInterfacedObject {
 public:
  explicit _Recordset(TCustomADODataSet* ADataSet);
  ~_Recordset() override;

  ::Fields& Fields() { return FFields; }
  void MoveFirst();
  void MoveNext();
  void MoveLast();
  bool Eof() const;
  bool Bof() const;
  Integer RecordCount() const;
  // The current record's bookmark; setting one moves there (a bookmark of
  // a record no longer shown raises).
  Variant Bookmark() const;
  void SetBookmark(const Variant& AValue);
  bool Closed() const { return FDataSet == nullptr; }

 private:
  friend class TCustomADODataSet;
  friend class Field;
  void CheckOpen() const;
  void Detach();
  TCustomADODataSet* FDataSet;  // cleared when the dataset closes or goes
  ::Fields FFields;
  Integer FPos = 0;  // the current record among the shown ones; Count() is EOF
};

class TCustomADODataSet : public TClientDataSet {
 public:
  explicit TCustomADODataSet(TComponent* owner = nullptr);
  ~TCustomADODataSet() override;

  // Null while the dataset is closed.
  ComPtr<_Recordset> Recordset() const { return FRecordset; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;

 private:
  friend class _Recordset;
  friend class Field;
  void DetachRecordset();
  ComPtr<_Recordset> FRecordset;
};

class TADODataSet : public TCustomADODataSet {
 public:
  using TCustomADODataSet::TCustomADODataSet;
};
