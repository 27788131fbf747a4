// uItemsObject: TItemsObject, a list of heap items owned by the object
// (the base of the print-item list handed to the host's print manager).
//
// The host receives such objects themselves, so the layout is fixed: the
// list field first. Clear is the first virtual operation of the class;
// descendants that own typed items release them in their Clear before
// calling this one. Free clears (through the final class's Clear) and then
// frees the list.
#pragma once

#include "platform/classes/Classes.h"

class TItemsObject : public TObject {
 public:
  TItemsObject();
  ~TItemsObject() override;
  void BeforeDestruction() override;

  TList* List() const { return FList.get(); }
  // Takes the list over; the one it held before is freed.
  void SetList(TList* list) { FList.reset(list); }
  virtual void Clear();
  Integer Count() const { return FList->Count(); }

 protected:
  TOwned<TList> FList;
};
