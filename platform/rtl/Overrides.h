// Whether an object's class replaces a virtual method.
//
// Fast paths (keyed sorts, footers summed straight from the storage) hold
// only while no subclass changes how values are compared or read; they ask
// this before taking the shortcut.
#pragma once

template <class TMethod>
struct TMethodClass;
template <class TResult, class TClass>
struct TMethodClass<TResult TClass::*> {
  using Type = TClass;
};

// GCC gives both as plain addresses: the member pointer constant the
// function it names, the member pointer bound to AObject the function a
// virtual call on AObject reaches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
template <auto AMethod, class TObjectClass>
bool Overrides(TObjectClass* AObject) {
  typename TMethodClass<decltype(AMethod)>::Type* object = AObject;
  return reinterpret_cast<void*>(object->*AMethod) != reinterpret_cast<void*>(AMethod);
}
#pragma GCC diagnostic pop
