// Seams between the plug-in shell and the subsystems that land after it.
//
// The shell sits below the forms it opens and the field catalogue it
// creates, so those reach it through hooks that their own units set when
// they initialise; until then each hook is null and the shell does the
// least that keeps its contract:
// - CreateBGFuncs: the product field catalogue (TBGFuncs, tax export); the
//   retail plug object stores what it returns in the business controls'
//   BGFuncs (rkGFunc), which stays nil without it.
// - ShowPtypeDZ: the tax-invoice export form; without it SSYBRetailPtypeDZ
//   does nothing.
// - ShowDownPayinfo: the settlement-list form; without it the two exports
//   that open it do nothing.
// - ShowRetailBillPrint: the retail bill number prompt; without it the
//   number is empty.
#pragma once

#include "platform/rtl/Object.h"

class TrkBasicGFunctions;

extern TrkBasicGFunctions* (*CreateBGFuncs)();
extern void (*ShowPtypeDZ)();
extern void (*ShowDownPayinfo)(const String& BillType);
extern void (*ShowRetailBillPrint)(String& BillCode);

