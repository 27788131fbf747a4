// Small in-memory data the render demos show.
#pragma once

#include "griddata/uvqMemDataset.h"

// ID (1..ACount), Name (fruit names, repeating after ten) and Amount
// (0, 1.5, 3, ...), positioned on the first record.
TvqMemDataset* MakeFruitData(TComponent* AOwner, Integer ACount);
