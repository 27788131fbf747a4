// The entry points. Each runs behind the boundary guard; the report
// shortcuts do nothing while the host has handed in no report interface,
// the entries that open forms over the host's data nothing while it has
// handed in no main interface.
#include "plugin/PlugExports.h"

#include "plugin/PlugHooks.h"
#include "plugin/UConfigSet.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPlugInfo.h"
#include "plugin/uPlugTrans.h"

namespace {

template <class I>
void StoreInto(I** target, I* object) {
  if (!target) return;
  if (object) object->AddRef();
  if (I* old = *target) old->Release();
  *target = object;
}

void OpenReportShortcut(Integer reportNo) {
  if (!VmReportIntf) return;
  String posCode = GetConfigValue("PosCode");
  VmReportIntf->AddStringParam("@PosCode", posCode);
  VmReportIntf->OpenssReport(reportNo);
}

}  // namespace

extern "C" {

void CreatePlugInfo(IVmPlugInfo** PlugInfo) {
  BoundaryCall("CreatePlugInfo", [&] {
    if (!VmPlugInfo) VmPlugInfo = ComPtr<IVmPlugInfo>(Create<TVmPlugInfo>());
    StoreInto(PlugInfo, VmPlugInfo.Get());
  });
}

void CreateRetailPlug(IRetailPlugin** RetailPlugin) {
  BoundaryCall("CreateRetailPlug", [&] {
    // The global remembers the object without counting it: the host's
    // reference keeps it alive.
    if (!VmPlugTrans) VmPlugTrans = Create<TVmPlugTrans>();
    StoreInto<IRetailPlugin>(RetailPlugin, VmPlugTrans);
  });
}

// The export form and the settlement lists work on the host's data from
// their first moment: before InitPlugin they are not opened, as the host's
// own retail forms are not.
void SSYBRetailPtypeDZ(const char*) {
  BoundaryCall("SSYBRetailPtypeDZ", [] {
    if (VmMainintf && ShowPtypeDZ) ShowPtypeDZ();
  });
}

void SSYBRetailSale(const char*) {
  BoundaryCall("SSYBRetailSale", [] {
    if (VmMainintf) VmMainintf->OpenYBRetail();
  });
}

void SSYBRetailSaleCanle(const char*) {
  BoundaryCall("SSYBRetailSaleCanle", [] {
    if (VmMainintf) VmMainintf->OpenCanleRetail();
  });
}

void SSYBRetailSaleMx(const char*) {
  BoundaryCall("SSYBRetailSaleMx", [] { OpenReportShortcut(9521); });
}

void SSYBRetailSaleTJ(const char*) {
  BoundaryCall("SSYBRetailSaleTJ", [] { OpenReportShortcut(9522); });
}

void SSYBJXCTJ(const char*) {
  BoundaryCall("SSYBJXCTJ", [] { OpenReportShortcut(9523); });
}

void SSYBXFLXTJ(const char*) {
  BoundaryCall("SSYBXFLXTJ", [] { OpenReportShortcut(9524); });
}

void SSYBJXCLB(const char*) {
  BoundaryCall("SSYBJXCLB", [] { OpenReportShortcut(9525); });
}

void SSDownPayinfoCondition(const char*) {
  BoundaryCall("SSDownPayinfoCondition", [] {
    if (VmMainintf && ShowDownPayinfo) ShowDownPayinfo("46");
  });
}

void SSDownPayinfoPrint(const char*) {
  BoundaryCall("SSDownPayinfoPrint", [] {
    if (VmMainintf && ShowDownPayinfo) ShowDownPayinfo("Q99A");
  });
}

void SSRetailPrint(const char*) {
  BoundaryCall("SSRetailPrint", [] {
    // The number the form holds when it closes, however it was closed; the
    // prompt opens before the host has handed in any interface.
    String billCode;
    if (ShowRetailBillPrint) ShowRetailBillPrint(billCode);
    if (!VmReportIntf) return;
    GetPrintBillInfo(billCode);
    VmReportIntf->AddStringParam("@BillCode", billCode);
    VmReportIntf->OpenssReport(9526);
  });
}

}  // extern "C"
