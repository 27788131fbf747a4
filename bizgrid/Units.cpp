/*
 * Starts the folder's units in one fixed sequence and, at shutdown, clears two hook pointers
 * before calling four finalizers. The benchmarks' TBizgridBenchUnits calls the pair inside the
 * start and stop of grids and bizcontrols.
 */
#include "bizgrid/Units.h"

#include "bizgrid/RkBasicFilter.h"
#include "bizgrid/RkChart.h"
#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizgrid/rkGridGroup.h"
#include "bizgrid/rkGroupView.h"
#include "bizgrid/rkDSFDesign.h"
#include "bizgrid/rkTSele.h"
#include "bizgrid/rkgridsclass.h"

void BizgridInitialize() {
  RkSelectLevelUnitInitialize();
  RkBasicFilterInitialize();
  RkFenBuUnitInitialize();
  rkgridsclassAssistInitialize();
  rkgridsclassSourceInitialize();
  rkTSeleInitialize();
  rkDSFDesignInitialize();
  rkgridsclassDsfInitialize();
  RkSelfBasicTypeSelectorInitialize();
  rkGroupViewInitialize();
  rkGridGroupInitialize();
  RkChartInitialize();
}

// Hooks that later units set go with them.
void BizgridFinalize() {
  // Nulled first, so code testing either pointer during the finalizers below finds it unset.
  ShowGridGroupProc = nullptr;
  CreateGridAssistHandler = nullptr;
  // Not a mirror of start-up: source precedes dsf in both directions.
  rkgridsclassSourceFinalize();
  rkgridsclassDsfFinalize();
  RkSelfBasicTypeSelectorFinalize();
  rkTSeleFinalize();
}
