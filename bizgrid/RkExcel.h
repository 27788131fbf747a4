// RkExcel: the export of a master and a detail data packet through the
// report library (vlReportIntf) under a template name; what the export
// produces, and where, is the library's.
#pragma once

#include "platform/rtl/Variant.h"

// The library's last error code after the export (0: done); AMessage, when
// given, receives the library's text for it.
Integer ExportDataToExcel(const String& ATemplateName, const Variant& AMasterData, const Variant& ADetailData,
                          String* AMessage = nullptr);
