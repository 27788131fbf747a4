// The grid data layer's unit initialisations, in unit order (after the
// foundation's).
#pragma once

void GriddataInitialize();
void GriddataFinalize();
