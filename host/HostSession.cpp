// Loading plug-in libraries with dlopen and running the host's start-up.
#include "host/HostSession.h"

#include <dlfcn.h>

#include "host/HostInsurance.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

// The order matters: the two factories, which take an out pointer, come first, and
// IsPluginEntryName skips them by index.
const char* const PluginExportNames[13] = {
    "CreatePlugInfo",    "CreateRetailPlug",       "SSYBRetailPtypeDZ",  "SSYBRetailSale", "SSYBRetailSaleCanle",
    "SSYBRetailSaleMx",  "SSYBRetailSaleTJ",       "SSYBJXCTJ",          "SSYBXFLXTJ",     "SSYBJXCLB",
    "SSDownPayinfoCondition", "SSDownPayinfoPrint", "SSRetailPrint"};

bool IsPluginEntryName(const std::string& name) {
  // Starts past the two factories, so indexes 2 to 12 give the eleven names that Call may invoke.
  for (size_t i = 2; i < 13; ++i)
    if (name == PluginExportNames[i]) return true;
  return false;
}

namespace {

String Gbk(const std::string& utf8) { return UTF8ToGBK(utf8); }

// A menu text without its final line break; inner breaks as " | ".
String MenuText(const String& text) {
  // Folding CR LF to LF first makes each break count once: "A\r\nB\r\n" becomes "A\nB\n", loses
  // its last break and ends as "A | B".
  String s = StringReplaceAll(text, "\r\n", "\n");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return StringReplaceAll(s, "\n", " | ");
}

}  // namespace

// ---- TPlugLibrary -------------------------------------------------------------------

TPlugLibrary::TPlugLibrary(const std::string& pathUtf8) : FPath(pathUtf8) {
  // Tested before the file check so that a folder is reported as plNotALibrary, not as a missing
  // file.
  if (DirectoryExists(Gbk(pathUtf8)))
    throw EPluginLoadError(TPluginLoadError::plNotALibrary,
                           "Not a plug-in library (it is a folder): " + Gbk(pathUtf8));
  if (!FileExists(Gbk(pathUtf8)))
    throw EPluginLoadError(TPluginLoadError::plMissingFile, "No such file: " + Gbk(pathUtf8));
  // A path without a slash would make dlopen search the library path.
  std::string path = pathUtf8.find('/') == std::string::npos ? "./" + pathUtf8 : pathUtf8;
  // Clears any older error, so the text read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call;
  // RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded later.
  FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) {
    // Read once into a variable, because dlerror clears its message when called and a second call
    // would return null.
    const char* why = dlerror();
    throw EPluginLoadError(TPluginLoadError::plNotALibrary,
                           "Not a plug-in library (it cannot be loaded): " + Gbk(pathUtf8) + ": " +
                               Gbk(why ? why : "unknown reason"));
  }
  // Gathers every absent name before raising, so one error lists them all, separated by commas.
  String missing;
  for (const char* name : PluginExportNames)
    if (!dlsym(FHandle, name)) missing += (missing.empty() ? "" : ", ") + String(name);
  if (!missing.empty()) {
    // The destructor does not run when the constructor throws, so the handle must be closed here.
    dlclose(FHandle);
    FHandle = nullptr;
    throw EPluginLoadError(TPluginLoadError::plMissingExports,
                           "Not a plug-in library (it lacks the plug-in exports " + missing + "): " + Gbk(pathUtf8));
  }
}

TPlugLibrary::~TPlugLibrary() {
  if (FHandle) dlclose(FHandle);
}

// Null when the name is not found, so a caller with a name from outside PluginExportNames has to
// check, as StartUp does.
void* TPlugLibrary::Proc(const std::string& name) const { return dlsym(FHandle, name.c_str()); }

// ---- THostSession ---------------------------------------------------------------------

THostSession::THostSession(const std::string& libraryPathUtf8, std::ostream& out)
    : FScreen(out), FLib(std::make_unique<TPlugLibrary>(libraryPathUtf8)) {
  // Reached only when the library has loaded, as a failed load throws from the initialiser list;
  // StartUp opens the database later.
  RegisterHostProcs(FDb);
}

THostSession::~THostSession() {
  // The plug-in's objects live in the library's code: drop them first, then
  // unload (the library releases the host interfaces it holds), and only
  // then the host's own objects.
  FPlug = nullptr;
  FInfo = nullptr;
  // Null when StartUp never ran or failed early. This must precede the unload, since releasing a
  // plug-in object runs code in the library.
  if (FExist) FExist->ReleasePluginObjects();
  FLib.reset();
  // FMain was given FExist's object in StartUp, so that link is cut before FExist is released.
  if (FMain) FMain->SetBasicDataLocal(nullptr);
  FExist = nullptr;
  FReport = nullptr;
  FMain = nullptr;
}

String THostSession::PosCode() const {
  const String dataFile = UTF8ToGBK(ExtractFileDir(FLib->Path())) + "/PlugData/tobr.DAT";
  String text;
  // A missing or unreadable file leaves the text empty, which skips the loop and ends in the
  // demo's code.
  try {
    if (FileExists(dataFile)) text = ReadFileText(dataFile);
  } catch (...) {
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == String::npos) end = text.size();
    const String line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    // The key is compared regardless of case; lines without "=" and other keys are passed over.
    if (eq == String::npos || !SameText(line.substr(0, eq), "PosCode")) continue;
    // Trim also removes the CR of a CR LF line end. The first PosCode line decides: "PosCode=12"
    // gives "12", and an empty value gives the demo's code without looking further.
    const String code = Trim(line.substr(eq + 1));
    return code.empty() ? String(HostDemoPosCode) : code;
  }
  return HostDemoPosCode;
}

std::vector<std::pair<String, String>> THostSession::Identity() {
  auto create = reinterpret_cast<TCreatePlugInfoProc>(FLib->Proc("CreatePlugInfo"));
  // Releases the object of an earlier call first, so Identity may be called again; PlugInfo then
  // returns the new one.
  create(FInfo.ReleaseAndGetAddressOf());
  if (!FInfo) throw EHostError("CreatePlugInfo handed out no identity object");
  IVmPlugInfo& i = *FInfo;
  // StartUp takes the factory name from the second pair by position, so keep GetPlugProcName
  // there.
  return {
      {"GetKeyName", WideToGBK(i.GetKeyName())},
      {"GetPlugProcName", WideToGBK(i.GetPlugProcName())},
      {"GetPlugName", WideToGBK(i.GetPlugName())},
      {"GetPlugType", IntToStr(Integer(i.GetPlugType()))},
      {"GetPlugText", WideToGBK(i.GetPlugText())},
      {"GetPlugDate", WideToGBK(i.GetPlugDate())},
      {"GetPlugVersion", WideToGBK(i.GetPlugVersion())},
      {"GetPlugIsAuto", TrueFalse(i.GetPlugIsAuto())},
      {"PlugAutoRun", IntToStr(i.PlugAutoRun().Byte())},
      {"GetPlugIsConfig", TrueFalse(i.GetPlugIsConfig())},
      {"GetUpdateSQLFilePath", WideToGBK(i.GetUpdateSQLFilePath())},
      {"PlunParentMenuInfo", MenuText(i.PlunParentMenuInfo())},
      {"PlunMenuInfo", MenuText(i.PlunMenuInfo())},
  };
}

void THostSession::StartUp(const THostStartUp& options) {
  FDb.Open(options.DbFile);
  FMain = ComPtr<THostMainIntf>(Create<THostMainIntf>(FDb, FScreen));
  FReport = ComPtr<THostReportIntf>(Create<THostReportIntf>(FScreen));
  // Needs FMain already made, as the login user comes from it.
  FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, WideToGBK(FMain->LoginUserID())));
  // FMain gets these two from FExist only now, because FExist is made after it; both are set
  // before the plug-in first sees FMain.
  FMain->SetBasicDataLocal(FExist->BasicDataLocal());
  FMain->SetBizControls(FExist->BizControls());

  auto identity = Identity();
  String factory = identity[1].second;  // GetPlugProcName
  // The identity texts are GBK while Proc looks up UTF-8 names, hence the conversion. The name is
  // the plug-in's own choice, so the constructor's export check does not cover it.
  auto create = reinterpret_cast<TCreateRetailPlugProc>(FLib->Proc(GBKToUTF8(factory)));
  if (!create) throw EHostError("The plug-in names the factory " + factory + ", which it does not export");
  create(FPlug.ReleaseAndGetAddressOf());
  if (!FPlug) throw EHostError(factory + " handed out no retail plug object");
  if (options.WithMain) FPlug->InitPlugin(FMain.Get());
  if (options.WithExistForm) FPlug->InitExistInterFace(FExist.Get());
  if (options.WithReport) FPlug->InitReportInterFace(FReport.Get());
}

void THostSession::Call(const std::string& exportName) {
  // The check keeps the cast below valid: a factory name would pass the lookup but be called with
  // the wrong signature. Names that pass were found when the library loaded, so the entry is not
  // null.
  if (!IsPluginEntryName(exportName)) throw EHostError("Not a plug-in entry: " + Gbk(exportName));
  auto entry = reinterpret_cast<TPlugEntryProc>(FLib->Proc(exportName));
  entry("");
}
