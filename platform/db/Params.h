// TParam and TParams: named, typed parameter values for stored procedures,
// and their packing into the parameter packet (PackageParams/UnpackParams).
//
// Reproduced: setting a value gives the parameter the data type that
// follows from the variant; ParamByName raises "Parameter '%s' not found"
// and FindParam answers nil; names compare ignoring ASCII case; packing
// takes the parameters whose kind is in the given set, in order (empty names
// included); unpacking assigns each packed value to the parameter of the
// same name and leaves unmatched parameters alone. Left out: the collection
// machinery (TParams keeps its own items), parameter binding to SQL texts.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/Packets.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Set.h"

using TParamTypes = Set<TParamType, 8>;
// A function, not a global: the framework has no dynamic initialisers.
inline TParamTypes AllParamTypes() {
  return TParamTypes{TParamType::ptUnknown, TParamType::ptInput, TParamType::ptOutput, TParamType::ptInputOutput,
                     TParamType::ptResult};
}

class TParams;

class TParam : public TPersistent {
 public:
  TParam() = default;
  TParam(TParams* owner, TParamType paramType) : FParamType(paramType), FOwner(owner) {}

  const String& Name() const { return FName; }
  void SetName(const String& name) { FName = name; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t) { FDataType = t; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType t) { FParamType = t; }

  const Variant& Value() const { return FValue; }
  // Stores the value; the data type follows from the variant's type.
  void SetValue(const Variant& v);
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  void Clear() { FValue = Variant::Null(); }

  // Null reads as "", 0 and 0.
  String AsString() const;
  Integer AsInteger() const;
  double AsFloat() const;
  void SetAsString(const String& v) { SetValue(Variant(v)); }
  void SetAsInteger(Integer v) { SetValue(Variant(v)); }
  void SetAsFloat(double v) { SetValue(Variant(v)); }

  void Assign(TPersistent* source) override;
  TParams* Collection() const { return FOwner; }

 private:
  String FName;
  TFieldType FDataType = TFieldType::ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  Variant FValue;
  TParams* FOwner = nullptr;
};

// The data type a parameter takes from a value of this variant type.
TFieldType FieldTypeOfVariant(TVarType type);

class TParams : public TPersistent {
 public:
  ~TParams() override;

  Integer Count() const { return Integer(FItems.size()); }
  TParam* Items(Integer index) const;
  TParam* operator[](Integer index) const { return Items(index); }
  // A new parameter at the end, owned by the list.
  TParam* Add();
  TParam* CreateParam(TFieldType dataType, const String& name, TParamType paramType);
  void Clear();
  void Delete(Integer index);

  TParam* FindParam(std::string_view name) const;
  TParam* ParamByName(std::string_view name) const;
  // Copies the values of same-named parameters of source; others stay.
  void AssignValues(const TParams& source);
  void Assign(TPersistent* source) override;

 private:
  std::vector<TOwned<TParam>> FItems;
};

// Packs the parameters whose kind is in types, in order.
Variant PackageParams(const TParams& params, const TParamTypes& types = AllParamTypes());
// Assigns packed values to the parameters of dest with the same names.
// Null or Unassigned source: nothing. A damaged packet raises EPacketError
// before dest is touched.
void UnpackParams(const Variant& source, TParams& dest);
