// vlReportIntf: the loader of the report-printing library and the
// declarations of its interfaces.
//
// The library keeps its logical name "Vellum.Dll" (in every message); on
// this system it is the shared library libVellum.so, loaded at run time with
// dlopen from FDllPath, or, while FDllPath is empty, from the folder of the
// module holding this code (the plug-in library). A library that does not
// load raises "无法加载 %s，%s" with the system's reason and stays unloaded,
// so the next call tries again; a missing procedure raises
// "%s 无法获取 %s 方法入口". Once loaded, the library stays loaded until the
// process ends.
//
// IvlReport lists the report object's methods in the library's slot order.
// The library's other interfaces are declared without methods: nothing in
// the system calls them.
#pragma once

#include <initializer_list>

#include "platform/rtl/Format.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

class TDataSet;

enum class TTemplateStoreType : uint8_t { tstMDB, tstDBF };
enum class TRemoteDataFormat : uint8_t { rdfXML, rdfZip };

class IvlPrinterSetup : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F01}");
};
class IvlModelIntf : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F02}");
};
class IvlTemplateIntf : public IvlModelIntf {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F03}");
};
class IvlContentIntf : public IvlModelIntf {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F04}");
};
class IvlLineIntf : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F05}");
};
class IvlCellIntf : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F06}");
};

class IvlReport;
using TvlBeforeOutputEvent = Delegate<void(IvlReport* Report)>;

class IvlReport : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C1A4F6E2-0B7D-4E19-9A53-7E2D4B8C6F10}");
  virtual void SetOwnerAppHandle(HWND handle) = 0;
  virtual TTemplateStoreType GetTemplateStoreType() = 0;
  virtual void SetTemplateStoreType(TTemplateStoreType value) = 0;
  virtual String GetTemplateName() = 0;
  virtual void SetTemplateName(String& value) = 0;
  virtual OleVariant GetMasterData() = 0;
  virtual void SetMasterData(const OleVariant& value) = 0;
  virtual OleVariant GetDetailData() = 0;
  virtual void SetDetailData(const OleVariant& value) = 0;
  virtual TDataSet* GetMasterDataSet() = 0;
  virtual void SetMasterDataSet(TDataSet* value) = 0;
  virtual TDataSet* GetDetailDataSet() = 0;
  virtual void SetDetailDataSet(TDataSet* value) = 0;
  virtual bool GetShowPrintDialog() = 0;
  virtual void SetShowPrintDialog(bool value) = 0;
  virtual Integer GetPrintedPageCount() = 0;
  virtual Integer GetLastErrorCode() = 0;
  virtual const char* GetLastErrorMessage() = 0;
  virtual ComPtr<IvlPrinterSetup> GetPrinterSetup() = 0;
  virtual void Print() = 0;
  virtual void Preview() = 0;
  virtual void Design() = 0;
  virtual void Execute() = 0;
  virtual void ShowAboutBox() = 0;
  virtual String VersionInfo() = 0;
  virtual Integer GetTemplateStyleIndex() = 0;
  virtual void SetTemplateStyleIndex(Integer value) = 0;
  virtual const char* GetTemplateStyleNames() = 0;
  virtual ComPtr<IvlTemplateIntf> CreateTemplate() = 0;
  virtual void SaveTemplate(IvlTemplateIntf* value) = 0;
  virtual void LoadMasterDataFile() = 0;
  virtual void LoadDetailDataFile() = 0;
  virtual String GetTemplateNameByNumber(Integer number) = 0;
  virtual void ExportData() = 0;
  virtual ComPtr<IvlTemplateIntf> GetTemplate() = 0;
  virtual ComPtr<IvlTemplateIntf> GetTemplate(const String& name) = 0;
  virtual ComPtr<IvlContentIntf> CreateContentIntf() = 0;
  virtual void CheckContentPage() = 0;
  virtual void SaveContentPage() = 0;
  virtual void PreviewContent() = 0;
  virtual void PrintContent() = 0;
  virtual void CheckUpdateTemplates() = 0;
  virtual void LoadDetailFromURL(const char* url, TRemoteDataFormat format, bool flag) = 0;
  virtual TvlBeforeOutputEvent GetOnBeforeOutput() = 0;
  virtual void SetOnBeforeOutput(TvlBeforeOutputEvent value) = 0;
  virtual void Init(const OleVariant& value) = 0;
  virtual void LoadDataFromVelor3(const OleVariant& data, Integer kind, bool flag) = 0;
  virtual void ExportDataForOcx() = 0;
  virtual void SetDataDirName(String& value) = 0;
  virtual void AddNoExportDetailField(String& value) = 0;
  virtual Integer GetPrintTimes() = 0;
  virtual Integer GetExportTimes() = 0;
  virtual void SetPrintTimesLimit(Integer value) = 0;
  virtual bool BeginBatchPrint() = 0;
  virtual void EndBatchPrint() = 0;
  virtual void SetAllowExport(bool value) = 0;
  virtual void Invoke(const String& name, const String& args) = 0;
  virtual void PrintWithoutDialog() = 0;
  virtual void ExportDataByName(const String& name) = 0;
};

// The library's factory: fills *report with a new report object (one
// reference added for the caller).
using TCreateReportProc = void (*)(IvlReport** report);

// The module of the print library (nullptr until loaded) and the folder
// put in front of its file name (never assigned by the system).
extern void* HDll;
extern String FDllPath;

void* GetProc(const String& procName);
// Fills report with a new report object of the print library.
void CreateReport(ComPtr<IvlReport>& report);
[[noreturn]] void RaiseErrorFmt(std::string_view fmt, std::initializer_list<TVarRec> args);

void vlReportIntfFinalize();
