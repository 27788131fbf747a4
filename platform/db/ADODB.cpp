/*
 * Gives an open dataset a second, independent cursor over its shown records. Opening the dataset
 * builds a recordset with one field per stored column, and a field reads its value through the
 * recordset's position straight from the dataset's rows. The links back are raw pointers: closing
 * or destroying the dataset clears the recordset's, and destroying the recordset clears those of
 * its fields, so objects still held elsewhere raise instead of reaching freed memory.
 */
#include "platform/db/ADODB.h"

// ---- field -------------------------------------------------------------------

Field::Field(_Recordset* ARecordset, Integer AColumn, const String& AName, TFieldType AType)
    : FRecordset(ARecordset), FColumn(AColumn), FName(AName), FType(AType) {}

Variant Field::Value() const {
  if (!FRecordset) throw EOleException(ADOConsts::SObjectClosed);
  FRecordset->CheckOpen();
  const TCustomADODataSet* ds = FRecordset->FDataSet;
  // The shown count is asked afresh, since a filter or a delete may have left the position past
  // the end.
  if (FRecordset->FPos < 0 || FRecordset->FPos >= ds->ShownCount()) throw EOleException(ADOConsts::SNoCurrentRecord);
  return ds->ShownValue(FRecordset->FPos, FColumn);
}

// ---- fields ------------------------------------------------------------------

ComPtr<Field> Fields::Item(Integer AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EOleException(ADOConsts::SItemNotFound);
  return FItems[size_t(AIndex)];
}

ComPtr<Field> Fields::Item(std::string_view AName) const {
  ComPtr<Field> f = Find(AName);
  if (!f) throw EOleException(ADOConsts::SItemNotFound);
  return f;
}

ComPtr<Field> Fields::Find(std::string_view AName) const {
  for (const ComPtr<Field>& f : FItems)
    if (SameText(f->Name(), AName)) return f;
  return nullptr;
}

// ---- recordset ---------------------------------------------------------------

_Recordset::_Recordset(TCustomADODataSet* ADataSet) : FDataSet(ADataSet) {
  // A field's index is its column's place in this list, and Field::Value passes it on to
  // ShownValue, so the order must match.
  const auto& columns = ADataSet->StoredColumns();
  FFields.FItems.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    FFields.FItems.push_back(Create<Field>(this, Integer(i), columns[i].Name, columns[i].Type));
}

_Recordset::~_Recordset() {
  // Fields held elsewhere outlive their recordset: they only raise then.
  for (ComPtr<Field>& f : FFields.FItems) f->FRecordset = nullptr;
}

void _Recordset::CheckOpen() const {
  if (!FDataSet) throw EOleException(ADOConsts::SObjectClosed);
}

void _Recordset::Detach() { FDataSet = nullptr; }

void _Recordset::MoveFirst() {
  CheckOpen();
  FPos = 0;
}

void _Recordset::MoveNext() {
  CheckOpen();
  // Stepping off the last record is allowed, a step beyond is not: with 3 records the position
  // goes from 2 to 3, where Eof is true, and the next call raises.
  if (FPos >= FDataSet->ShownCount()) throw EOleException(ADOConsts::SNoCurrentRecord);
  ++FPos;
}

void _Recordset::MoveLast() {
  CheckOpen();
  FPos = FDataSet->ShownCount() - 1;
  // An empty set would give -1; at 0 both Eof and Bof are true.
  if (FPos < 0) FPos = 0;
}

bool _Recordset::Eof() const {
  CheckOpen();
  return FPos >= FDataSet->ShownCount();
}

bool _Recordset::Bof() const {
  CheckOpen();
  return FPos < 0 || FDataSet->ShownCount() == 0;
}

Integer _Recordset::RecordCount() const {
  CheckOpen();
  return FDataSet->ShownCount();
}

Variant _Recordset::Bookmark() const {
  CheckOpen();
  if (FPos < 0 || FPos >= FDataSet->ShownCount()) throw EOleException(ADOConsts::SNoCurrentRecord);
  return Variant(FDataSet->ShownBookmark(FPos));
}

void _Recordset::SetBookmark(const Variant& AValue) {
  CheckOpen();
  Integer pos = -1;
  // A value of another type, or a bookmark whose record is gone or filtered out, leaves pos at -1;
  // the call then raises and the cursor stays where it was.
  if (AValue.VType() == varInteger) pos = FDataSet->ShownPosition(AValue.AsInteger());
  if (pos < 0) throw EOleException(ADOConsts::SNoCurrentRecord);
  FPos = pos;
}

// ---- dataset -----------------------------------------------------------------

TCustomADODataSet::TCustomADODataSet(TComponent* owner) : TClientDataSet(owner) {}

// References to the recordset may outlive the dataset, so its pointer back is cleared here.
TCustomADODataSet::~TCustomADODataSet() { DetachRecordset(); }

void TCustomADODataSet::InternalOpen() {
  // The base class opens first; if it raises, no recordset is made.
  TClientDataSet::InternalOpen();
  DetachRecordset();
  FRecordset = Create<_Recordset>(this);
}

void TCustomADODataSet::InternalClose() {
  // Detached before the base class frees the records, so that no holder of the recordset can read
  // them afterwards.
  DetachRecordset();
  TClientDataSet::InternalClose();
}

void TCustomADODataSet::DetachRecordset() {
  // Dropping our reference alone would not do: another holder would keep a recordset that still
  // points here.
  if (FRecordset) FRecordset->Detach();
  FRecordset = nullptr;
}
