#include "taxexport/Units.h"

#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/UYbParentForm.h"
#include "taxexport/fmInputBox_t.h"

void TaxexportInitialize() {
  BGFunctions_C_TovuInitialize();
  UYbParentFormInitialize();
  fmInputBox_tInitialize();
}

void TaxexportFinalize() { BGFunctions_C_TovuFinalize(); }
