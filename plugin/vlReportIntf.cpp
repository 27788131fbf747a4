#include "plugin/vlReportIntf.h"

#include "platform/os/Files.h"
#include "platform/os/Library.h"

void* HDll = nullptr;
// constinit: set up before any initialiser of the library runs.
constinit String FDllPath;

namespace {

// The logical name, used in every message, and the file that stands for it.
constexpr const char* kLibraryName = "Vellum.Dll";
constexpr const char* kLibraryFile = "libVellum.so";

String LibraryFolder() {
  if (!FDllPath.empty()) return FDllPath;
  return ExtractFilePath(GetModuleFileNameOf(reinterpret_cast<const void*>(&GetProc)));
}

}  // namespace

void RaiseErrorFmt(std::string_view fmt, std::initializer_list<TVarRec> args) { throw Exception(Format(fmt, args)); }

void* GetProc(const String& procName) {
  String name = FDllPath + kLibraryName;
  if (!HDll) {
    String file = LibraryFolder() + kLibraryFile;
    String why;
    HMODULE h = LoadLibraryFile(file, why);
    if (!h) RaiseErrorFmt("无法加载 %s，%s", {name, why});
    HDll = h;
  }
  void* proc = GetProcAddress(HDll, procName);
  if (!proc) RaiseErrorFmt("%s 无法获取 %s 方法入口", {name, procName});
  return proc;
}

void CreateReport(ComPtr<IvlReport>& report) {
  auto create = reinterpret_cast<TCreateReportProc>(GetProc("CreateReport"));
  create(report.ReleaseAndGetAddressOf());
}

void vlReportIntfFinalize() { String().swap(FDllPath); }
