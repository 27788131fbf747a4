// TPlugParams and its packing through the platform's parameter list.
#include "plugin/UPlugParams.h"

#include "platform/db/Params.h"

TPlugParams::~TPlugParams() {
  Clear();
  FParams.clear();
  FCount = 0;
}

void TPlugParams::Add(const String& name, const Variant& value) {
  for (TPParam& p : FParams)
    if (SameText(p.ParamName, name)) {
      p.ParamValue = value;
      return;
    }
  for (TPParam& p : FParams)
    if (p.ParamName.empty()) {
      p.ParamName = name;
      p.ParamValue = value;
      return;
    }
  FParams.push_back({name, value});
  FCount = Integer(FParams.size());
}

void TPlugParams::Clear() {
  for (TPParam& p : FParams) {
    p.ParamName.clear();
    p.ParamValue = Variant();
  }
}

void TPlugParams::SetCount(Integer value) {
  // The count and the array move together, so no entry is ever read past
  // the end of the array.
  if (value < 0) value = 0;
  FParams.resize(size_t(value));
  FCount = value;
}

void TPlugParams::SetParams(const std::vector<TPParam>& params) {
  if (params.empty() || &params == &FParams) return;
  for (const TPParam& p : params) Add(p.ParamName, p.ParamValue);
}

Variant TPlugParams::GetOleParams() const {
  if (FCount == 0) return Variant::Null();
  auto params = MakeOwned<TParams>();
  for (const TPParam& p : FParams) {
    TParam* param = params->Add();
    param->SetName(p.ParamName);
    param->SetValue(p.ParamValue);
  }
  return PackageParams(*params, AllParamTypes());
}

void UPlugParamsInitialize() {}
void UPlugParamsFinalize() {}
