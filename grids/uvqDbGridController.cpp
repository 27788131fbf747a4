// The grid controller (see uvqDbGridController.h).
#include "grids/uvqDbGridController.h"

#include "grids/uvqFilterControl.h"
