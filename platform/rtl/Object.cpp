/*
 * Names objects and ends their lives: the last Release calls Free, whose BeforeDestruction can
 * still stop the delete.
 */
#include "platform/rtl/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

void TObject::Free() {
  BeforeDestruction();
  delete this;
}

String TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  String r = status == 0 && name ? name : mangled;
  std::free(name);
  // Drops any qualifier: "a::B" gives "B".
  size_t p = r.rfind("::");
  return p == String::npos ? r : r.substr(p + 2);
}

// Not Release, which would free the new object at 0; the first AddRef makes it 1.
void TInterfacedObject::AfterConstruction() { --FRefCount; }

void TInterfacedObject::BeforeDestruction() {
  // Thrown before the delete, so a still referenced object survives Free.
  if (FRefCount != 0) throw EInvalidPointer("Invalid pointer operation");
}

HRESULT TInterfacedObject::QueryInterface(const TGUID& iid, void** obj) {
  *obj = nullptr;
  return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
}

bool TInterfacedObject::GetInterface(const TGUID& iid, void** obj) { return Offer<IInterface>(this, iid, obj); }

int32_t TInterfacedObject::AddRef() { return ++FRefCount; }

int32_t TInterfacedObject::Release() {
  int32_t r = --FRefCount;
  if (r == 0) Free();
  // Uses the local copy because Free may have deleted the object.
  return r;
}
