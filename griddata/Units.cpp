/*
 * Both hooks have empty bodies, so calling them changes no state.
 */
#include "griddata/Units.h"

void GriddataInitialize() {}

void GriddataFinalize() {}
