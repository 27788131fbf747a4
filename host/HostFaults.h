// Planned failures of the host's calls.
#pragma once

#include <map>

#include "platform/rtl/SysUtils.h"

// Planned failures of the host's calls, for tests and scripts: the next N
// calls of a procedure (by name), of "ExecuteSQL" or of "OpenSql" fail
// before they run, or after their work is committed (the caller still
// sees the failure: -1, or False with Null data).
class THostFaults {
 public:
  enum class TWhen { Before, After };
  struct TPlan {
    TWhen When = TWhen::Before;
    Integer Remaining = 0;
  };
  void FailNext(const String& name, TWhen when, Integer count);
  void Clear() { FPlans.clear(); }
  // Counts one call of the name down; answers the plan that applies to it,
  // or none.
  bool Take(const String& name, TWhen& when);

 private:
  std::map<String, TPlan> FPlans;  // by upper-cased name
};

