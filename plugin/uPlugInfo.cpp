// The identity answers. Texts are GBK literals; wide answers are converted.
#include "plugin/uPlugInfo.h"

#include "platform/classes/StringList.h"
#include "platform/rtl/Encoding.h"
#include "plugin/PlugIdentity.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPlugTrans.h"

// The full edition's texts; another edition's library replaces them.
extern __attribute__((weak)) constinit const TPlugIdentityTexts PlugIdentityTexts = {
    "澄星开票导出接口", "10001=澄星开票导出接口,SSYBRetailPtypeDZ"};

namespace {

// The text of a one-line string list: the line followed by CR LF.
String OneLineList(const String& line) {
  auto list = MakeOwned<TStringList>();
  list->Add(line);
  return list->Text();
}

}  // namespace

bool TVmPlugInfo::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IVmPlugInfo>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

WideString TVmPlugInfo::GetKeyName() { return u"Retail"; }

WideString TVmPlugInfo::GetPlugProcName() { return u"CreateRetailPlug"; }

WideString TVmPlugInfo::GetPlugName() {
  return BoundaryCall("GetPlugName", WideString(), [] { return GBKToWide(PlugIdentityTexts.PlugName); });
}

TPlugTransType TVmPlugInfo::GetPlugType() { return TPlugTransType::pttRetail; }

WideString TVmPlugInfo::GetPlugText() {
  return BoundaryCall("GetPlugText", WideString(), [] { return GBKToWide("开票软件接口插件"); });
}

WideString TVmPlugInfo::GetPlugDate() { return u"2017-06-28"; }

WideString TVmPlugInfo::GetPlugVersion() { return u"1.2"; }

bool TVmPlugInfo::GetPlugIsAuto() { return true; }

TPlugAutoRunTypeSet TVmPlugInfo::PlugAutoRun() { return TPlugAutoRunTypeSet{TPlugAutoRunType::prtMenu}; }

bool TVmPlugInfo::GetPlugIsConfig() { return false; }

bool TVmPlugInfo::PlugConfig() {
  // Before the retail plug object exists there is nobody to ask and
  // nothing to show.
  return BoundaryCall("PlugConfig", true, [] { return VmPlugTrans ? VmPlugTrans->ssConfig() : true; });
}

WideString TVmPlugInfo::GetUpdateSQLFilePath() {
  return BoundaryCall("GetUpdateSQLFilePath", WideString(),
                      [] { return GBKToWide(AddBackSlash(DataPath()) + "PeltPlug.SQL"); });
}

String TVmPlugInfo::PlunParentMenuInfo() {
  return BoundaryCall("PlunParentMenuInfo", String(), [] { return OneLineList("10001=972,1,开票软件接口"); });
}

String TVmPlugInfo::PlunMenuInfo() {
  return BoundaryCall("PlunMenuInfo", String(),
                      [] { return OneLineList(PlugIdentityTexts.MenuLine); });
}

void uPlugInfoInitialize() {}
void uPlugInfoFinalize() {}
