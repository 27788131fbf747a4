// TObject, interfaces and events: the object model of the original's
// runtime, as far as the system's code relies on it.
//
// - Framework objects are made by Create<T>(args): construct, then the
//   virtual AfterConstruction (C++ would run a base's override from inside
//   a constructor; the original ran the final class's). Free() runs
//   BeforeDestruction and deletes. A constructor or AfterConstruction that
//   raises frees the half-made object, as the original did.
// - Interfaces derive from IInterface (the root edge virtual, so an object
//   implementing several interfaces has one IInterface and one count) and
//   carry their IID as a static member; QueryInterface goes through the implementing object's
//   GetInterface. ComPtr<T> is the one smart pointer for interface
//   references.
// - TInterfacedObject counts from construction: the count is 1 while
//   constructors and AfterConstruction run, so handing out `this` inside
//   them cannot free the object.
// - Events are delegates: an object and a member function, comparable like
//   the original's method pointers, called only when assigned.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}
  // Runs BeforeDestruction, then deletes. Use ::FreeAndNil or TOwned for
  // pointers that may be null.
  void Free();

  // The class name as the original's ClassName ("TPtypeDz").
  String ClassName() const;
};

template <class T, class... Args>
T* Create(Args&&... args) {
  T* obj = new T(std::forward<Args>(args)...);
  try {
    obj->AfterConstruction();
  } catch (...) {
    delete obj;
    throw;
  }
  return obj;
}

inline void FreeObject(TObject* obj) {
  if (obj) obj->Free();
}

template <class T>
void FreeAndNil(T*& obj) {
  T* o = obj;
  obj = nullptr;
  FreeObject(o);
}

struct TObjectDeleter {
  void operator()(TObject* obj) const { FreeObject(obj); }
};
// The one owner of a framework object that has no owner component.
template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... args) {
  return TOwned<T>(Create<T>(std::forward<Args>(args)...));
}

// ---- interfaces ---------------------------------------------------------

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);

class IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~IInterface() = default;
};

// Reference to an interface; adds a reference on copy, releases on reset.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : FPtr(p) {
    if (FPtr) FPtr->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.FPtr) {}
  ComPtr(ComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  void Reset() {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  void Swap(ComPtr& o) noexcept { std::swap(FPtr, o.FPtr); }
  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.FPtr == b.FPtr; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.FPtr == nullptr; }

  // Takes a reference that the caller already added (a factory's result).
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.FPtr = p;
    return r;
  }
  T* Detach() { return std::exchange(FPtr, nullptr); }
  // The address of the variable, for factories that fill one (T** out).
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &FPtr;
  }

 private:
  T* FPtr = nullptr;
};

// QueryInterface by T's IID; an empty reference when the object lacks it.
template <class T, class U>
ComPtr<T> Supports(U* obj) {
  void* out = nullptr;
  if (obj && obj->QueryInterface(T::IID, &out) == S_OK) return ComPtr<T>::Attach(static_cast<T*>(out));
  return ComPtr<T>();
}
template <class T, class U>
ComPtr<T> Supports(const ComPtr<U>& obj) {
  return Supports<T>(obj.Get());
}

// Base of reference-counted objects. Implementers override GetInterface to
// list their interfaces (their interface table) and call the inherited one.
class TInterfacedObject : public TObject, public virtual IInterface {
 public:
  TInterfacedObject() = default;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override;
  int32_t Release() override;
  int32_t RefCount() const { return FRefCount; }

 protected:
  // Fills obj with an added reference when this object implements iid.
  virtual bool GetInterface(const TGUID& iid, void** obj);
  // One entry of an interface table: `return Offer<IFoo>(this, iid, obj) ||
  // Base::GetInterface(iid, obj);`
  template <class I, class Self>
  static bool Offer(Self* self, const TGUID& iid, void** obj) {
    if (!(iid == I::IID)) return false;
    I* p = static_cast<I*>(self);
    p->AddRef();
    *obj = p;
    return true;
  }

 private:
  int32_t FRefCount = 1;  // counted while constructing; AfterConstruction drops it
};

// ---- events -------------------------------------------------------------

template <class Sig>
class Delegate;

// An object and one of its member functions. Two delegates are equal when
// both the object and the method are the same, as the original's method
// pointers compare.
template <class R, class... Args>
class Delegate<R(Args...)> {
 public:
  Delegate() = default;
  Delegate(std::nullptr_t) {}
  template <class C, class M>
  Delegate(C* obj, M method) : FData(obj), FThunk(&Thunk<C, M>) {
    static_assert(sizeof(M) <= sizeof(FMethod), "member pointer too large");
    std::memcpy(FMethod, &method, sizeof(M));
  }

  explicit operator bool() const { return FThunk != nullptr; }
  bool Assigned() const { return FThunk != nullptr; }
  R operator()(Args... args) const { return FThunk(FData, FMethod, std::forward<Args>(args)...); }
  void* Data() const { return FData; }

  friend bool operator==(const Delegate& a, const Delegate& b) {
    return a.FData == b.FData && a.FThunk == b.FThunk && std::memcmp(a.FMethod, b.FMethod, sizeof a.FMethod) == 0;
  }

 private:
  using ThunkFn = R (*)(void*, const unsigned char*, Args&&...);
  template <class C, class M>
  static R Thunk(void* data, const unsigned char* method, Args&&... args) {
    M m;
    std::memcpy(&m, method, sizeof(M));
    return (static_cast<C*>(data)->*m)(std::forward<Args>(args)...);
  }

  void* FData = nullptr;
  ThunkFn FThunk = nullptr;
  alignas(void*) unsigned char FMethod[2 * sizeof(void*)] = {};
};

using TNotifyEvent = Delegate<void(TObject* Sender)>;
