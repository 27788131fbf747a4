#include "bizcontrols/rkIgridsclass.h"

void TGridProps::BeforeDestruction() {
  while (!FPropList.empty()) FPropList.pop_back();
  TInterfacedObject::BeforeDestruction();
}

bool TGridProps::PropMessage(Integer funcId, const Variant& msg, TObject* AObject) {
  // A copy: a listener may join or leave while it is told.
  std::vector<ComPtr<IInterface>> props = FPropList;
  for (const auto& p : props)
    if (ComPtr<IGridProp> prop = Supports<IGridProp>(p)) prop->PropMessage(funcId, msg, AObject);
  return true;
}

void TGridProps::AddProp(IInterface* AProp) {
  if (!AProp) return;
  FPropList.emplace_back(AProp);
}
