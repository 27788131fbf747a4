// uvqIntfWrapper: owner counting for interfaces that one component hands to
// others. The implementer (TvqIntfWrapper) counts the owner objects made
// for it (GetOwner); when the last owner is gone, CheckOwner, which
// implementers call at the start of every method, raises
// "内部错误，接口实现者已释放！" instead of letting the call reach a freed
// implementer.
#pragma once

#include "platform/rtl/Object.h"

class IvqIntfOwner;

class IvqIntfWrapper : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{9B6E0F1D-3C2A-4E85-A7D4-51C0E8B2F613}");
  virtual void CreateNotify() = 0;
  virtual void FreeNotify() = 0;
  virtual ComPtr<IvqIntfOwner> GetOwner() = 0;
  virtual void CheckOwner() = 0;
  virtual bool HaveOwner() = 0;
};

class IvqIntfOwner : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{2E7A4C90-6D1B-4F3E-8A25-C9B04D7E1F58}");
  virtual ComPtr<IvqIntfWrapper> GetIntfWrapper() = 0;
};

class TvqIntfWrapper : public TInterfacedObject, public IvqIntfWrapper {
 public:
  void CreateNotify() override { ++FOwnerCount; }
  void FreeNotify() override { --FOwnerCount; }
  ComPtr<IvqIntfOwner> GetOwner() override;
  void CheckOwner() override;
  bool HaveOwner() override { return FOwnerCount > 0; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  Integer FOwnerCount = 0;
};

class TvqInterfaceOwner : public TInterfacedObject, public IvqIntfOwner {
 public:
  explicit TvqInterfaceOwner(IvqIntfWrapper* wrapper);
  ~TvqInterfaceOwner() override;
  ComPtr<IvqIntfWrapper> GetIntfWrapper() override { return FIntfWrapper; }
  // The owner's own interfaces first, then the wrapper's.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  ComPtr<IvqIntfWrapper> FIntfWrapper;
};
