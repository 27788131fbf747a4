/*
 * Runs three dialog units' initialisers in a fixed order; finalising does nothing.
 */
#include "grids/Units.h"

#include "grids/fuFilterControlDlg.h"
#include "grids/fuvqGridGoto.h"
#include "grids/fuvqGridLocate.h"

void GridsInitialize() {
  fuFilterControlDlgInitialize();
  fuvqGridLocateInitialize();
  fuvqGridGotoInitialize();
}

void GridsFinalize() {}
