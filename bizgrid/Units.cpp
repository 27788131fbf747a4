#include "bizgrid/Units.h"

#include "bizgrid/RkSelectLevelUnit.h"
#include "bizgrid/rkgridsclass.h"

void BizgridInitialize() {
  RkSelectLevelUnitInitialize();
  rkgridsclassAssistInitialize();
}

// Hooks that later units set go with them.
void BizgridFinalize() {
  ShowGridGroupProc = nullptr;
  CreateGridAssistHandler = nullptr;
}
