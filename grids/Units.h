// The grid controls' unit initialisations, in unit order (after the grid
// data layer's).
#pragma once

void GridsInitialize();
void GridsFinalize();
