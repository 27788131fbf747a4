#include "bizgrid/Units.h"

#include "bizgrid/RkChart.h"
#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizgrid/rkTSele.h"
#include "bizgrid/rkgridsclass.h"

void BizgridInitialize() {
  RkSelectLevelUnitInitialize();
  RkFenBuUnitInitialize();
  rkgridsclassAssistInitialize();
  rkTSeleInitialize();
  RkSelfBasicTypeSelectorInitialize();
  RkChartInitialize();
}

// Hooks that later units set go with them.
void BizgridFinalize() {
  ShowGridGroupProc = nullptr;
  CreateGridAssistHandler = nullptr;
  RkSelfBasicTypeSelectorFinalize();
  rkTSeleFinalize();
}
