#include "grids/Units.h"

#include "grids/fuFilterControlDlg.h"

void GridsInitialize() { fuFilterControlDlgInitialize(); }

void GridsFinalize() {}
