// The one system layer of the process: what the operating system was to the
// original (handle space, message queue, timers, clock, focus, modal driver,
// message-box recorder). There is exactly one per process although the host
// stand-in and each plug-in carry their own copy of the framework:
//
// - The owner (the host stand-in) creates it with SysCreateOwned() and
//   publishes it through the C-linkage accessor KeloSysAccessor, exported
//   from its executable.
// - Every framework copy binds in PlatformInitialize(): it looks the
//   accessor up with dlsym(RTLD_DEFAULT) and keeps the table; when there is
//   none (unit tests), it creates a private one.
//
// The table is plain C and versioned: a copy accepts a table whose version
// is its own and whose size is at least what it knows. Fields are only ever
// appended.
#pragma once

#include <cstdint>

extern "C" {

struct KeloSysTable {
  uint32_t Version;
  uint32_t Size;  // sizeof(KeloSysTable) of the creator

  // Clock: one time source for Now, Date, tick counts, message times and
  // timers. Days since 1899-12-30 (TDateTime).
  double (*Now)(void);
  // Tests and drivers move the clock; a non-zero value freezes it there.
  void (*SetNow)(double dateTime);
  uint32_t (*TickCount)(void);

  // Handles: 32-bit, positive, never reused within a run.
  uint32_t (*AllocHandle)(void);
};

// Exported by the owner's executable only.
const KeloSysTable* KeloSysAccessor(void);
}

constexpr uint32_t KeloSysVersion = 1;

// The table this framework copy is bound to (binds on first use).
const KeloSysTable& Sys();
// Binds this copy: to the published owner when there is one, else to a
// private layer. Idempotent.
void SysBind();
// Creates the owned layer (host stand-in); the accessor then returns it.
const KeloSysTable* SysCreateOwned();
// True when this copy runs on a layer owned by another copy.
bool SysIsShared();
