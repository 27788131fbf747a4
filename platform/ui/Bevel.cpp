/*
 * Stores bevels in a map keyed by control, created by the first real change. A control without an
 * entry reads as bkNone with width 1. The setters copy the current bevel, change one field and
 * hand it to Apply, which stores it and refreshes the control.
 */
#include "platform/ui/Bevel.h"

#include <map>

namespace {

struct TBevel {
  TBevelKind Kind = TBevelKind::bkNone;
  Integer Width = 1;
};

// Only controls that were given a bevel have an entry.
constinit std::map<const TWinControl*, TBevel>* gBevels = nullptr;

TBevel BevelOf(const TWinControl* c) {
  if (!gBevels) return TBevel{};
  auto it = gBevels->find(c);
  return it == gBevels->end() ? TBevel{} : it->second;
}

// The client size is recomputed before repainting, since the bevel takes its space from the client
// area.
void Apply(TWinControl* c, TBevel b) {
  if (!gBevels) gBevels = new std::map<const TWinControl*, TBevel>;
  (*gBevels)[c] = b;
  c->UpdateClientSize();
  c->Invalidate();
  if (c->Parent()) c->Parent()->Invalidate();
}

}  // namespace

TBevelKind BevelKindOf(const TWinControl* AControl) { return BevelOf(AControl).Kind; }

void SetBevelKindOf(TWinControl* AControl, TBevelKind AKind) {
  TBevel b = BevelOf(AControl);
  if (b.Kind == AKind) return;
  b.Kind = AKind;
  Apply(AControl, b);
}

Integer BevelWidthOf(const TWinControl* AControl) { return BevelOf(AControl).Width; }

// The width is kept even while the kind is bkNone, and takes effect once a kind is set.
void SetBevelWidthOf(TWinControl* AControl, Integer AWidth) {
  TBevel b = BevelOf(AControl);
  if (AWidth < 1) AWidth = 1;
  if (b.Width == AWidth) return;
  b.Width = AWidth;
  Apply(AControl, b);
}

// Two edges of Width each: a width of 3 gives 6.
Integer BevelEdgeSize(const TWinControl* AControl) {
  if (!gBevels) return 0;
  TBevel b = BevelOf(AControl);
  return b.Kind == TBevelKind::bkNone ? 0 : 2 * b.Width;
}

void ForgetBevel(const TWinControl* AControl) {
  if (gBevels) gBevels->erase(AControl);
}

void BevelFinalize() {
  delete gBevels;
  gBevels = nullptr;
}
