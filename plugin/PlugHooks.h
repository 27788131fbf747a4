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
// - CardShow: the insurance card's display form, showing the held card
//   (YBCard); without it ShowSBCard shows nothing.
// - showSelrebackSettleFrm: the settled-bill look-up of a reversal. On
//   confirmation it fills the chosen bill id, settlement id, transaction
//   serial number (xflh), centre, payment kind, personal number and
//   settlement number, replaces the payment list's entries with the bill's
//   payments (name: the account record in decimal, value: the amount) and
//   answers true; closed, it answers false. Without it CanelBalance
//   answers false.
#pragma once

#include "platform/rtl/Object.h"

class TrkBasicGFunctions;
class TPlugParams;

extern TrkBasicGFunctions* (*CreateBGFuncs)();
extern void (*ShowPtypeDZ)();
extern void (*ShowDownPayinfo)(const String& BillType);
extern void (*ShowRetailBillPrint)(String& BillCode);

extern void (*CardShow)();
extern bool (*showSelrebackSettleFrm)(Integer& nbillnumberid, Integer& sSSID, String& xflh, String& centno,
                                      String& zftype, String& grcode, String& sSettle, TPlugParams* PayParam);
