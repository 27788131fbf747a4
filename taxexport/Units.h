// The tax-invoice export's unit initialisations, in unit order (after the
// plug-in shell's, whose hooks they set).
#pragma once

void TaxexportInitialize();
void TaxexportFinalize();
