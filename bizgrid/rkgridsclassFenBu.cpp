// The business grid's side of the distribution table: the flag of a grid
// that holds a distribution grouping.
#include "bizgrid/rkgridsclass.h"

void TRkBandGrid::SetIsFenBuBiao(bool AValue) {
  FIsFenBuGroup = AValue;
  FColumnConfig->SetIsFenBuGroup(AValue);
}
