// rkIgridsclass: the grid property broadcaster. A business grid reports
// every change of its columns (widths, captions, visibility, order,
// alignment, formulas, menu commands, sorting) through one TGridProps,
// which hands it to the listeners that joined it, in the order they
// joined. Nothing in this system joins, so the broadcasts reach nobody;
// the broadcaster still keeps its contract for a listener that does.
#pragma once

#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

enum class etType : uint8_t { etNone, etStart, etStop };

// The listener interface; the slot order is the contract.
class IGridProp : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{BDC3BD8E-3211-4291-BD1E-D76F72BC5052}");
  virtual TObject* getObject() = 0;
  // One column-property change: a change code, a value describing it and
  // the column concerned.
  virtual bool PropMessage(Integer funcId, const Variant& msg, TObject* AObject) = 0;
  virtual bool PropExecute(etType varType, Integer funcId) = 0;

 protected:
  ~IGridProp() = default;
};

class TGridProps : public TInterfacedObject, public IGridProp {
 public:
  TGridProps() = default;
  // Lets the listeners go one by one, last first, before the object goes.
  void BeforeDestruction() override;

  TObject* getObject() override { return this; }
  // Hands the three values to every listener in list order; the answers
  // are not used.
  bool PropMessage(Integer funcId, const Variant& msg, TObject* AObject) override;
  bool PropExecute(etType, Integer) override { return false; }

  // A listener joins the end of the list.
  void AddProp(IInterface* AProp);
  // The first listener whose object is of the class (or derives from it);
  // null when none.
  template <class T>
  ComPtr<IGridProp> GetProp() const {
    for (const auto& p : FPropList) {
      ComPtr<IGridProp> prop = Supports<IGridProp>(p);
      if (prop && dynamic_cast<T*>(prop->getObject())) return prop;
    }
    return nullptr;
  }
  Integer PropCount() const { return Integer(FPropList.size()); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IGridProp>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }

 private:
  std::vector<ComPtr<IInterface>> FPropList;
};
