// Fuzz entry point: the host's tax-code rows listed and saved by the tax-code editor.
#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"
#include "taxexport/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), GridsInitialize(),
                       BizcontrolsInitialize(), PluginInitialize(), TaxexportInitialize(), true);
  (void)ready;
  FuzzTaxCodeRows(data, size);
  return 0;
}
