// The KeloPlug library, the full edition: the framework and the plug-in
// linked into one shared object that exports the thirteen entry points and
// nothing else of ours (KeloPlug.map). Loading runs the unit
// initialisations in unit order (PlugUnits.h) from an ELF constructor;
// unloading runs the finalisations in reverse from an ELF destructor.
// Neither lets an exception escape into the loader.
#include "projects/PlugUnits.h"

namespace {

__attribute__((constructor)) void KeloPlugLoad() {
  try {
    PlugUnitsInitialize();
  } catch (...) {
    PlugReportLoadFailure("KeloPlug", "initialisation");
  }
}

__attribute__((destructor)) void KeloPlugUnload() {
  try {
    PlugUnitsFinalize();
  } catch (...) {
    PlugReportLoadFailure("KeloPlug", "finalisation");
  }
}

}  // namespace
