#include "taxexport/Units.h"

#include "taxexport/BGFunctions_C_Tovu.h"

void TaxexportInitialize() { BGFunctions_C_TovuInitialize(); }

void TaxexportFinalize() { BGFunctions_C_TovuFinalize(); }
