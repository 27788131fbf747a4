#include "plugin/uItemsObject.h"

TItemsObject::TItemsObject() : FList(MakeOwned<TList>()) {}

TItemsObject::~TItemsObject() = default;

void TItemsObject::BeforeDestruction() {
  // The final class's Clear releases its items while the object is whole.
  Clear();
  TObject::BeforeDestruction();
}

void TItemsObject::Clear() { FList->Clear(); }
