// Fuzz entry point: an assist column's configuration on a shown business grid.
#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "bizgrid/fuzz/FuzzTargets.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static local is initialised once, so the units start on the first input and stay up for the
  // whole campaign. The comma operator runs them left to right, platform first.
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), GridsInitialize(),
                       BizcontrolsInitialize(), BizgridInitialize(), PluginInitialize(), TaxexportInitialize(), true);
  (void)ready;
  FuzzAssistColumn(data, size);
  return 0;
}
