// The library's thirteen entry points. The host knows the plug-in only
// through them: two factories that hand out the identity object and the
// retail plug object, and eleven menu, report and form entries that take an
// ErrorMsg text they never read.
//
// A factory stores its object into the caller's variable, releasing what
// the variable held and adding a reference; it creates the object only
// while its global is empty. No entry lets an exception cross into the host
// (see BoundaryCall).
#pragma once

#include "plugin/uPlugClentIntf.h"

#define KELO_EXPORT __attribute__((visibility("default")))

extern "C" {
KELO_EXPORT void CreatePlugInfo(IVmPlugInfo** PlugInfo);
KELO_EXPORT void CreateRetailPlug(IRetailPlugin** RetailPlugin);
KELO_EXPORT void SSYBRetailPtypeDZ(const char* ErrorMsg);
KELO_EXPORT void SSYBRetailSale(const char* ErrorMsg);
KELO_EXPORT void SSYBRetailSaleCanle(const char* ErrorMsg);
KELO_EXPORT void SSYBRetailSaleMx(const char* ErrorMsg);
KELO_EXPORT void SSYBRetailSaleTJ(const char* ErrorMsg);
KELO_EXPORT void SSYBJXCTJ(const char* ErrorMsg);
KELO_EXPORT void SSYBXFLXTJ(const char* ErrorMsg);
KELO_EXPORT void SSYBJXCLB(const char* ErrorMsg);
KELO_EXPORT void SSDownPayinfoCondition(const char* ErrorMsg);
KELO_EXPORT void SSDownPayinfoPrint(const char* ErrorMsg);
KELO_EXPORT void SSRetailPrint(const char* ErrorMsg);
}

// The C types of the entries, for a host that resolves them by name.
using TCreatePlugInfoProc = void (*)(IVmPlugInfo**);
using TCreateRetailPlugProc = void (*)(IRetailPlugin**);
using TPlugEntryProc = void (*)(const char*);
