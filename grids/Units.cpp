#include "grids/Units.h"

#include "grids/fuvqGridGoto.h"
#include "grids/fuvqGridLocate.h"

void GridsInitialize() {
  fuvqGridLocateInitialize();
  fuvqGridGotoInitialize();
}

void GridsFinalize() {}
