/*
 * Starts the export's units with the catalogue hook and base form ahead of the dialogs, and
 * finalises two of them in reverse order.
 */
#include "taxexport/Units.h"

#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/UYbParentForm.h"
#include "taxexport/fmInputBox_t.h"
#include "taxexport/uPtypeDz.h"
#include "taxexport/uTypeDzTaxCode.h"

void TaxexportInitialize() {
  BGFunctions_C_TovuInitialize();
  UYbParentFormInitialize();
  fmInputBox_tInitialize();
  uTypeDzTaxCodeInitialize();
  uPtypeDzInitialize();
}

void TaxexportFinalize() {
  uPtypeDzFinalize();
  BGFunctions_C_TovuFinalize();
}
