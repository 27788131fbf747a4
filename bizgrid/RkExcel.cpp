/*
 * Hands a template name and two data packets to the report library and returns its error code; the
 * inputs are set before ExportData, and the code and text are read after it.
 */
#include "bizgrid/RkExcel.h"

#include "platform/ui/Forms.h"
#include "plugin/vlReportIntf.h"

Integer ExportDataToExcel(const String& ATemplateName, const Variant& AMasterData, const Variant& ADetailData,
                          String* AMessage) {
  ComPtr<IvlReport> report;
  CreateReport(report);
  String name = ATemplateName;
  report->SetOwnerAppHandle(Application ? Application->Handle() : 0);
  report->SetTemplateName(name);
  report->SetMasterData(AMasterData);
  report->SetDetailData(ADetailData);
  report->ExportData();
  const Integer code = report->GetLastErrorCode();
  if (AMessage) {
    const char* text = report->GetLastErrorMessage();
    *AMessage = text ? String(text) : String();
  }
  return code;
}
