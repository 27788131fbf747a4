// Planned failures of the host's calls.
#pragma once

#include <map>

#include "platform/rtl/SysUtils.h"

// Planned failures of the host's calls, for tests and scripts: the next N
// calls of a procedure (by name), of "ExecuteSQL" or of "OpenSql" fail
// before they run, or after their work is committed (the caller still
// sees the failure: -1, or False with Null data); or the Nth call from now
// ends the process with SIGKILL right after its work is committed (a
// crash amid a run of calls, for the crash tests of the scripts).
class THostFaults {
 public:
  enum class TWhen { Before, After, Kill };
  struct TPlan {
    TWhen When = TWhen::Before;
    Integer Remaining = 0;
  };
  void FailNext(const String& name, TWhen when, Integer count);
  void Clear() { FPlans.clear(); }
  // Counts one call of the name down; answers the plan that applies to it,
  // or none.
  bool Take(const String& name, TWhen& when);
  // What a planned Kill does once the call's work is committed: flushes
  // what was printed and kills the process.
  [[noreturn]] static void Crash();

 private:
  std::map<String, TPlan> FPlans;  // by upper-cased name
};

