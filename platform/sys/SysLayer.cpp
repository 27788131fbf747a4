#include "platform/sys/SysLayer.h"

#include <dlfcn.h>

#include <ctime>

namespace {

// The layer's state. Lives in the copy that created it.
struct SysState {
  double FrozenNow = 0;
  uint32_t NextHandle = 0;
};

SysState gState;
KeloSysTable gTable;
const KeloSysTable* gBound = nullptr;
bool gShared = false;

double RealNow() {
  // <chrono> cannot be used: its "µs" literal has no GBK form.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t us = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  std::time_t secs = std::time_t(us / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  // Local wall time as days since 1899-12-30.
  double localSecs = double(secs + local.tm_gmtoff) + double(us % 1000000) / 1e6;
  return 25569.0 + localSecs / 86400.0;
}

double TableNow() { return gState.FrozenNow != 0 ? gState.FrozenNow : RealNow(); }
void TableSetNow(double dt) { gState.FrozenNow = dt; }
uint32_t TableTickCount() { return uint32_t(int64_t(TableNow() * 86400000.0)); }
uint32_t TableAllocHandle() { return ++gState.NextHandle; }

const KeloSysTable* MakeTable() {
  gTable.Version = KeloSysVersion;
  gTable.Size = sizeof(KeloSysTable);
  gTable.Now = &TableNow;
  gTable.SetNow = &TableSetNow;
  gTable.TickCount = &TableTickCount;
  gTable.AllocHandle = &TableAllocHandle;
  return &gTable;
}

bool Compatible(const KeloSysTable* t) {
  return t && t->Version == KeloSysVersion && t->Size >= sizeof(KeloSysTable);
}

}  // namespace

const KeloSysTable* SysCreateOwned() {
  if (!gBound) {
    gBound = MakeTable();
    gShared = false;
  }
  return gBound;
}

void SysBind() {
  if (gBound) return;
  using Accessor = const KeloSysTable* (*)();
  if (auto acc = reinterpret_cast<Accessor>(dlsym(RTLD_DEFAULT, "KeloSysAccessor"))) {
    const KeloSysTable* t = acc();
    if (Compatible(t) && t != &gTable) {
      gBound = t;
      gShared = true;
      return;
    }
  }
  gBound = MakeTable();
  gShared = false;
}

const KeloSysTable& Sys() {
  if (!gBound) SysBind();
  return *gBound;
}

bool SysIsShared() { return gShared; }
