// The stand-in report library. Its report object prints nothing: it keeps
// what it is given (owner window, template name, master and detail data,
// data sets) and counts exports and prints, so that tests and the demo can
// read back through the same interface what the system handed over.
// ExportData without a template name fails with error code 1 and the text
// "no template", as a report without template cannot be produced.
//
// ExportData writes the detail data as a spreadsheet, "<template>.xlsx" in
// the folder KELO_EXPORT_DIR names (VellumExport.h); a file that cannot be
// written gives error code 2 and a text naming it.
#include "host/vellum/VellumExport.h"
#include "plugin/vlReportIntf.h"

namespace {

class TVellumReport : public TInterfacedObject, public IvlReport {
 public:
  void SetOwnerAppHandle(HWND handle) override { FOwner = handle; }
  TTemplateStoreType GetTemplateStoreType() override { return FStoreType; }
  void SetTemplateStoreType(TTemplateStoreType value) override { FStoreType = value; }
  String GetTemplateName() override { return FTemplateName; }
  void SetTemplateName(String& value) override { FTemplateName = value; }
  OleVariant GetMasterData() override { return FMaster; }
  void SetMasterData(const OleVariant& value) override { FMaster = value; }
  OleVariant GetDetailData() override { return FDetail; }
  void SetDetailData(const OleVariant& value) override { FDetail = value; }
  TDataSet* GetMasterDataSet() override { return FMasterSet; }
  void SetMasterDataSet(TDataSet* value) override { FMasterSet = value; }
  TDataSet* GetDetailDataSet() override { return FDetailSet; }
  void SetDetailDataSet(TDataSet* value) override { FDetailSet = value; }
  bool GetShowPrintDialog() override { return FShowPrintDialog; }
  void SetShowPrintDialog(bool value) override { FShowPrintDialog = value; }
  Integer GetPrintedPageCount() override { return FPrintTimes; }
  Integer GetLastErrorCode() override { return FLastError; }
  const char* GetLastErrorMessage() override { return FLastErrorMessage.c_str(); }
  ComPtr<IvlPrinterSetup> GetPrinterSetup() override { return nullptr; }
  void Print() override { Output(FPrintTimes); }
  void Preview() override {}
  void Design() override {}
  void Execute() override { Output(FPrintTimes); }
  void ShowAboutBox() override {}
  String VersionInfo() override { return "Vellum stand-in 1.0"; }
  Integer GetTemplateStyleIndex() override { return FStyleIndex; }
  void SetTemplateStyleIndex(Integer value) override { FStyleIndex = value; }
  const char* GetTemplateStyleNames() override { return ""; }
  ComPtr<IvlTemplateIntf> CreateTemplate() override { return nullptr; }
  void SaveTemplate(IvlTemplateIntf*) override {}
  void LoadMasterDataFile() override {}
  void LoadDetailDataFile() override {}
  String GetTemplateNameByNumber(Integer) override { return String(); }
  void ExportData() override {
    Output(FExportTimes);
    if (FLastError != 0) return;
    String error;
    if (!ExportDetailToXlsx(FTemplateName, FDetail, error)) {
      --FExportTimes;
      FLastError = 2;
      FLastErrorMessage = error;
    }
  }
  ComPtr<IvlTemplateIntf> GetTemplate() override { return nullptr; }
  ComPtr<IvlTemplateIntf> GetTemplate(const String&) override { return nullptr; }
  ComPtr<IvlContentIntf> CreateContentIntf() override { return nullptr; }
  void CheckContentPage() override {}
  void SaveContentPage() override {}
  void PreviewContent() override {}
  void PrintContent() override {}
  void CheckUpdateTemplates() override {}
  void LoadDetailFromURL(const char*, TRemoteDataFormat, bool) override {}
  TvlBeforeOutputEvent GetOnBeforeOutput() override { return FOnBeforeOutput; }
  void SetOnBeforeOutput(TvlBeforeOutputEvent value) override { FOnBeforeOutput = value; }
  void Init(const OleVariant&) override {}
  void LoadDataFromVelor3(const OleVariant&, Integer, bool) override {}
  void ExportDataForOcx() override { ExportData(); }
  void SetDataDirName(String&) override {}
  void AddNoExportDetailField(String&) override {}
  Integer GetPrintTimes() override { return FPrintTimes; }
  Integer GetExportTimes() override { return FExportTimes; }
  void SetPrintTimesLimit(Integer) override {}
  bool BeginBatchPrint() override { return true; }
  void EndBatchPrint() override {}
  void SetAllowExport(bool) override {}
  void Invoke(const String&, const String&) override {}
  void PrintWithoutDialog() override { Output(FPrintTimes); }
  void ExportDataByName(const String&) override { ExportData(); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IvlReport>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }

 private:
  void Output(Integer& counter) {
    if (FTemplateName.empty()) {
      FLastError = 1;
      FLastErrorMessage = "no template";
      return;
    }
    if (FOnBeforeOutput) FOnBeforeOutput(this);
    FLastError = 0;
    FLastErrorMessage.clear();
    ++counter;
  }

  HWND FOwner = 0;
  TTemplateStoreType FStoreType = TTemplateStoreType::tstMDB;
  String FTemplateName;
  OleVariant FMaster, FDetail;
  TDataSet* FMasterSet = nullptr;
  TDataSet* FDetailSet = nullptr;
  bool FShowPrintDialog = true;
  Integer FPrintTimes = 0, FExportTimes = 0, FStyleIndex = 0, FLastError = 0;
  String FLastErrorMessage;
  TvlBeforeOutputEvent FOnBeforeOutput;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void CreateReport(IvlReport** report) {
  if (!report) return;
  IvlReport* r = Create<TVellumReport>();
  r->AddRef();
  *report = r;
}
