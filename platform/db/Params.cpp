// TParam, TParams and their parameter packet (layout in Packets.h).
#include "platform/db/Params.h"

#include "platform/rtl/Format.h"

// The narrow types widen to ftSmallint, and varLongWord shares ftInteger with varInteger. Null,
// Unassigned and codes without a case give ftUnknown.
TFieldType FieldTypeOfVariant(TVarType type) {
  switch (type) {
    case varShortInt: case varByte: case varSmallint: return TFieldType::ftSmallint;
    case varWord: return TFieldType::ftWord;
    case varInteger: case varLongWord: return TFieldType::ftInteger;
    case varInt64: return TFieldType::ftLargeint;
    case varSingle: case varDouble: return TFieldType::ftFloat;
    case varCurrency: return TFieldType::ftCurrency;
    case varDate: return TFieldType::ftDateTime;
    case varBoolean: return TFieldType::ftBoolean;
    case varString: return TFieldType::ftString;
    case varOleStr: return TFieldType::ftWideString;
    case varFMTBcd: return TFieldType::ftFMTBcd;
    case varSQLTimeStamp: return TFieldType::ftTimeStamp;
    // Array flag and element type form one code, so only byte arrays become ftBlob; an array of
    // another element type falls to the default.
    case varArray | varByte: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

// ---- TParam ---------------------------------------------------------------

void TParam::SetValue(const Variant& v) {
  // Null and Unassigned carry no type: the parameter keeps the one it had.
  if (!v.IsNull() && !v.IsEmpty()) FDataType = FieldTypeOfVariant(v.VType());
  // A null still replaces the value: an ftInteger parameter set to Null keeps ftInteger but
  // answers true to IsNull.
  FValue = v;
}

String TParam::AsString() const { return IsNull() ? String() : FValue.AsString(); }
Integer TParam::AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
double TParam::AsFloat() const { return IsNull() ? 0 : FValue.AsDouble(); }

// Copies the data type directly instead of through SetValue, so a type set by hand survives.
// FOwner is left alone, because the copy stays in its own list. A null source or one of another
// class goes to the base class.
void TParam::Assign(TPersistent* source) {
  auto* p = dynamic_cast<TParam*>(source);
  if (!p) return TPersistent::Assign(source);
  FName = p->FName;
  FDataType = p->FDataType;
  FParamType = p->FParamType;
  FValue = p->FValue;
}

// ---- TParams --------------------------------------------------------------

TParams::~TParams() = default;

// The signed check comes before the cast to size_t, which would turn -1 into a huge index. The
// list keeps ownership of what it returns.
TParam* TParams::Items(Integer index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FItems[size_t(index)].get();
}

TParam* TParams::Add() {
  FItems.push_back(MakeOwned<TParam>(this, TParamType::ptUnknown));
  return FItems.back().get();
}

// Names are not checked for duplicates; a second parameter of the same name can be reached by
// index, while FindParam stops at the first.
TParam* TParams::CreateParam(TFieldType dataType, const String& name, TParamType paramType) {
  TParam* p = Add();
  p->SetName(name);
  p->SetDataType(dataType);
  p->SetParamType(paramType);
  return p;
}

void TParams::Clear() { FItems.clear(); }

void TParams::Delete(Integer index) {
  // Called only for its exception: erasing at an iterator outside the list would be undefined
  // behaviour.
  Items(index);  // range check
  FItems.erase(FItems.begin() + index);
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : FItems)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  if (TParam* p = FindParam(name)) return p;
  throw Exception(Format("Parameter '%s' not found", {name}));
}

namespace {
// A value from elsewhere keeps the data type it was given there, when it
// has one, over the type its variant would suggest.
void AssignTyped(TParam& dest, const Variant& value, TFieldType dataType) {
  // The order matters, since SetValue overwrites the data type. A varDate value sent as ftDate
  // first makes the parameter ftDateTime, then the second line restores ftDate. With ftUnknown the
  // derived type stands, or for a null value the type the parameter had.
  dest.SetValue(value);
  if (dataType != TFieldType::ftUnknown) dest.SetDataType(dataType);
}
}  // namespace

void TParams::AssignValues(const TParams& source) {
  for (const auto& s : source.FItems)
    if (TParam* d = FindParam(s->Name())) AssignTyped(*d, s->Value(), s->DataType());
}

void TParams::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TParams*>(source);
  if (!src) return TPersistent::Assign(source);
  // Without this check Clear would destroy the very items the loop is about to copy.
  if (src == this) return;
  // Pointers obtained earlier from Items, Add or FindParam are invalid from here on.
  Clear();
  for (const auto& s : src->FItems) Add()->Assign(s.get());
}

// ---- packing --------------------------------------------------------------

Variant PackageParams(const TParams& params, const TParamTypes& types) {
  std::vector<TPacketParam> packed;
  for (Integer i = 0; i < params.Count(); ++i) {
    const TParam* p = params.Items(i);
    if (!types.Contains(p->ParamType())) continue;
    packed.push_back({p->Name(), p->DataType(), p->ParamType(), p->Value()});
  }
  return EncodeParamPacket(packed);
}

void UnpackParams(const Variant& source, TParams& dest) {
  if (source.IsNull() || source.IsEmpty()) return;
  // If the packet repeats a name, each value goes to the same first match in dest, so the last one
  // stays.
  std::vector<TPacketParam> packed = DecodeParamPacket(source);
  for (const TPacketParam& s : packed)
    if (TParam* d = dest.FindParam(s.Name)) AssignTyped(*d, s.Value, s.DataType);
}
