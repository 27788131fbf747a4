// TClientDataSet over the data packet codec.
#include "platform/db/ClientDataSet.h"

#include "platform/rtl/Format.h"

// ---- TClientField ---------------------------------------------------------

Variant TClientField::AsVariant() const { return FDataSet->CurrentValue(FIndex); }

bool TClientField::IsNull() const {
  Variant v = AsVariant();
  return v.IsNull() || v.IsEmpty();
}

String TClientField::AsString() const {
  Variant v = AsVariant();
  return v.IsNull() || v.IsEmpty() ? String() : v.AsString();
}

Integer TClientField::AsInteger() const {
  Variant v = AsVariant();
  return v.IsNull() || v.IsEmpty() ? 0 : v.AsInteger();
}

double TClientField::AsFloat() const {
  Variant v = AsVariant();
  return v.IsNull() || v.IsEmpty() ? 0 : v.AsDouble();
}

bool TClientField::AsBoolean() const {
  Variant v = AsVariant();
  return v.IsNull() || v.IsEmpty() ? false : v.AsBoolean();
}

// ---- TClientDataSet -------------------------------------------------------

TClientDataSet::~TClientDataSet() = default;

namespace {
[[noreturn]] void ClosedError() { throw Exception("Cannot perform this operation on a closed dataset"); }
}  // namespace

void TClientDataSet::CheckActive() const {
  if (!FActive) ClosedError();
}

Variant TClientDataSet::Data() const {
  if (!FActive) return Variant::Null();
  TDataPacket p;
  for (const auto& f : FFields) p.Fields.push_back({f->FieldName(), f->DataType(), uint32_t(f->Size())});
  p.Records = FRecords;
  return EncodeDataPacket(p);
}

void TClientDataSet::SetData(const Variant& data) {
  if (data.IsNull() || data.IsEmpty()) {
    Close();
    return;
  }
  // Decode first: a damaged packet leaves the dataset as it was.
  Load(DecodeDataPacket(data));
}

void TClientDataSet::Load(TDataPacket&& packet) {
  std::vector<TOwned<TClientField>> fields;
  for (size_t i = 0; i < packet.Fields.size(); ++i)
    fields.push_back(MakeOwned<TClientField>(this, Integer(i), packet.Fields[i]));
  FFields = std::move(fields);
  FRecords = std::move(packet.Records);
  FActive = true;
  First();
}

void TClientDataSet::SetActive(bool value) {
  if (value == FActive) return;
  if (value) throw Exception("Missing data provider or data packet");
  FActive = false;
  FFields.clear();
  FRecords.clear();
  FRecIndex = -1;
  FEof = FBof = true;
}

void TClientDataSet::First() {
  CheckActive();
  FRecIndex = FRecords.empty() ? -1 : 0;
  FBof = true;
  FEof = FRecords.empty();
}

void TClientDataSet::Last() {
  CheckActive();
  FRecIndex = Integer(FRecords.size()) - 1;
  FEof = true;
  FBof = FRecords.empty();
}

void TClientDataSet::Next() {
  CheckActive();
  if (FRecIndex + 1 < Integer(FRecords.size())) {
    ++FRecIndex;
    FBof = false;
  } else {
    FEof = true;
  }
}

void TClientDataSet::Prior() {
  CheckActive();
  if (FRecIndex > 0) {
    --FRecIndex;
    FEof = false;
  } else {
    FBof = true;
  }
}

bool TClientDataSet::Eof() const {
  CheckActive();
  return FEof;
}

bool TClientDataSet::Bof() const {
  CheckActive();
  return FBof;
}

bool TClientDataSet::IsEmpty() const {
  CheckActive();
  return FRecords.empty();
}

Integer TClientDataSet::RecordCount() const {
  CheckActive();
  return Integer(FRecords.size());
}

Integer TClientDataSet::RecNo() const {
  CheckActive();
  return FRecIndex + 1;
}

void TClientDataSet::SetRecNo(Integer recNo) {
  CheckActive();
  if (recNo < 1 || recNo > Integer(FRecords.size())) return;
  FRecIndex = recNo - 1;
  FEof = FBof = false;
}

TClientField* TClientDataSet::Fields(Integer index) const {
  if (index < 0 || index >= FieldCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FFields[size_t(index)].get();
}

TClientField* TClientDataSet::FindField(std::string_view fieldName) const {
  for (const auto& f : FFields)
    if (SameText(f->FieldName(), fieldName)) return f.get();
  return nullptr;
}

TClientField* TClientDataSet::FieldByName(std::string_view fieldName) const {
  if (TClientField* f = FindField(fieldName)) return f;
  throw Exception(Format("Field '%s' not found", {fieldName}));
}

Variant TClientDataSet::CurrentValue(Integer fieldIndex) const {
  CheckActive();
  if (FRecIndex < 0 || FRecIndex >= Integer(FRecords.size())) return Variant::Null();
  const auto& rec = FRecords[size_t(FRecIndex)];
  if (fieldIndex < 0 || fieldIndex >= Integer(rec.size())) return Variant::Null();
  return rec[size_t(fieldIndex)];
}
