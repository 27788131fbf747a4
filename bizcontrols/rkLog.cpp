#include "bizcontrols/rkLog.h"

#include "foundation/rkConst.h"

// The developer build's file was a fixed drive path; on this system such a
// name would be a relative file in whatever folder the host runs in, so
// the writing is not carried over at all.
static_assert(!VERSION_OF_DEV, "the developer timing log has no file in this build");

void PerformLog(const String&, TDateTime, TDateTime) {}
