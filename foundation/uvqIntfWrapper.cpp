/*
 * Ties an implementer to the owner objects made for it: an owner raises the wrapper's count when
 * built and lowers it when destroyed, and passes on to the wrapper the interface queries it cannot
 * answer itself.
 */
#include "foundation/uvqIntfWrapper.h"

ComPtr<IvqIntfOwner> TvqIntfWrapper::GetOwner() {
  return ComPtr<IvqIntfOwner>(Create<TvqInterfaceOwner>(this));
}

void TvqIntfWrapper::CheckOwner() {
  if (FOwnerCount <= 0) throw Exception("内部错误，接口实现者已释放！");
}

bool TvqIntfWrapper::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IvqIntfWrapper>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

TvqInterfaceOwner::TvqInterfaceOwner(IvqIntfWrapper* wrapper) : FIntfWrapper(wrapper) {
  if (FIntfWrapper) FIntfWrapper->CreateNotify();
}

TvqInterfaceOwner::~TvqInterfaceOwner() {
  // Runs before the member FIntfWrapper lets go of its reference, so the wrapper is still held
  // during the call.
  if (FIntfWrapper) FIntfWrapper->FreeNotify();
}

HRESULT TvqInterfaceOwner::QueryInterface(const TGUID& iid, void** obj) {
  *obj = nullptr;
  if (GetInterface(iid, obj)) return S_OK;
  return FIntfWrapper ? FIntfWrapper->QueryInterface(iid, obj) : E_NOINTERFACE;
}

bool TvqInterfaceOwner::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IvqIntfOwner>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}
