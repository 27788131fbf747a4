// rkLog: the developer timing log of the distribution grid. It writes
// only in a developer build, and this library is never one: the routine
// takes its arguments and writes nothing, so no file appears anywhere,
// whatever the current folder.
#pragma once

#include "platform/rtl/System.h"

void PerformLog(const String& AMsg, TDateTime AStart, TDateTime AEnd);
