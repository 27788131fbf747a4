#include "bizgrid/Units.h"

#include "bizgrid/RkSelectLevelUnit.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizgrid/rkDSFDesign.h"
#include "bizgrid/rkTSele.h"
#include "bizgrid/rkgridsclass.h"

void BizgridInitialize() {
  RkSelectLevelUnitInitialize();
  rkgridsclassAssistInitialize();
  rkgridsclassSourceInitialize();
  rkTSeleInitialize();
  rkDSFDesignInitialize();
  rkgridsclassDsfInitialize();
  RkSelfBasicTypeSelectorInitialize();
}

// Hooks that later units set go with them.
void BizgridFinalize() {
  ShowGridGroupProc = nullptr;
  CreateGridAssistHandler = nullptr;
  rkgridsclassSourceFinalize();
  rkgridsclassDsfFinalize();
  RkSelfBasicTypeSelectorFinalize();
  rkTSeleFinalize();
}
