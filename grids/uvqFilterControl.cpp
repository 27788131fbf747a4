// The filter builder (see uvqFilterControl.h).
#include "grids/uvqFilterControl.h"
