// The hooks start null; the units that provide them set them.
#include "plugin/PlugHooks.h"

TrkBasicGFunctions* (*CreateBGFuncs)() = nullptr;
void (*ShowPtypeDZ)() = nullptr;
void (*ShowDownPayinfo)(const String& BillType) = nullptr;
void (*ShowRetailBillPrint)(String& BillCode) = nullptr;
void (*CardShow)() = nullptr;
bool (*showSelrebackSettleFrm)(Integer& nbillnumberid, Integer& sSSID, String& xflh, String& centno,
                               String& zftype, String& grcode, String& sSettle, TPlugParams* PayParam) = nullptr;
