// RkBasicFilterUnit: GetBasicFilter, one run of the class filter dialog.
#pragma once

#include "bizgrid/RkBasicFilter.h"

class TRkBandGrid;

// Shows the dialog captioned ACaption over ATypeidListAll (the grid's class
// typeids with their tick marks). Afterwards AIsOK tells whether the user
// confirmed, ATypeidListAll holds the listed classes with the user's ticks
// and AFilterData one condition per ticked class; the result is the number
// of ticked classes.
Integer GetBasicFilter(const String& ACaption, TRkBandGrid* AGrid, TBasicType ABasicType, TStringList* ATypeidListAll,
                       TBasicFilterDataArry& AFilterData, bool& AIsOK, TNotifyEvent AOnShow);
