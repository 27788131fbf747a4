// The business grid's export ("转成Excel(&E)"): what the grid shows, or
// the detail a form supplies, handed to the report library under the
// grid's title.
//
// The library answers with an error code; a code other than 0 is shown
// with the library's own text in an error box, because a failed export
// that says nothing looks done. The title becomes a template name the
// library accepts: the nine characters a file name cannot hold become
// blanks, the result is cut to the 255 bytes of the library's short
// string without splitting a character, and a blank title gives "表格".
#include "bizgrid/RkExcel.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkbasicfun.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Encoding.h"

String TRkBandGrid::ExcelTemplateName() const {
  String name = ReplaceSpecialWithSpace(FTitle);
  name.resize(GBKCutLength(name, 255));
  if (StringEmpty(name)) name = "表格";
  return name;
}

void TRkBandGrid::DoExcel() {
  TClientDataSet* empty = Create<TClientDataSet>(this);
  Variant data = Variant::Null();
  Integer code = 0;
  String message;
  try {
    if (OnGetExcelData) OnGetExcelData(data);
    const String name = ExcelTemplateName();
    if (!data.IsNull()) {
      code = ExportDataToExcel(name, empty->Data(), data, &message);
    } else {
      TOwned<TClientDataSet> print(GetPrintData(this, true, false));
      code = ExportDataToExcel(name, empty->Data(), print->Data(), &message);
    }
  } catch (...) {
    try {
      empty->Free();
    } catch (...) {
    }
    throw;
  }
  try {
    empty->Free();
  } catch (...) {
  }
  if (code != 0) SelfMessage(message.empty() ? "导出失败，错误代码：" + IntToStr(code) : message, "错误", sError);
}
