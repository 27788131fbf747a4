// TList and TPersistent of the original's Classes unit.
//
// TList keeps untyped pointers with the original's index checks ("List index
// out of bounds (%d)"). TPersistent.Assign hands an unknown source to
// AssignTo, which refuses it with "Cannot assign a %s to a %s".
#pragma once

#include <vector>

#include "platform/rtl/Object.h"

// Text alignment of controls and fields.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// The application's exception handler, which the forms unit installs: the
// layers below the forms (datasets) report through it without knowing the
// application. Unassigned, they let the exception pass.
extern TNotifyEvent ApplicationHandleException;

class TList : public TObject {
 public:
  Integer Count() const { return Integer(FItems.size()); }
  void* Get(Integer index) const;
  void Put(Integer index, void* item);
  void* operator[](Integer index) const { return Get(index); }
  Integer Add(void* item);
  void Insert(Integer index, void* item);
  void Delete(Integer index);
  Integer Remove(void* item);
  Integer IndexOf(const void* item) const;
  void Exchange(Integer a, Integer b);
  void Move(Integer from, Integer to);
  void Clear() { FItems.clear(); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  // Sorts with the comparison (negative, 0, positive).
  void Sort(int (*compare)(void*, void*));
  std::vector<void*>& List() { return FItems; }

 private:
  [[noreturn]] void Error(Integer index) const;
  std::vector<void*> FItems;
};

class TPersistent : public TObject {
 public:
  virtual void Assign(TPersistent* source);

 protected:
  virtual void AssignTo(TPersistent* dest);
  virtual TPersistent* GetOwner() { return nullptr; }
  [[noreturn]] void AssignError(TPersistent* source);
};

// A persistent object that implements interfaces without being freed by
// their reference count: its owner frees it (AddRef and Release answer -1).
class TInterfacedPersistent : public TPersistent, public virtual IInterface {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    *obj = nullptr;
    return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
  }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

 protected:
  // Fills obj with an added reference when this object implements iid;
  // descendants add their interfaces and call the inherited one.
  virtual bool GetInterface(const TGUID& iid, void** obj) {
    if (!(iid == IInterface::IID)) return false;
    *obj = static_cast<IInterface*>(this);
    return true;
  }
};
