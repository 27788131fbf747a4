// The grid controls' unit initialisations, in unit order (after the grid
// data layer's): the classes and form builders of the grid dialogs.
#pragma once

void GridsInitialize();
void GridsFinalize();
