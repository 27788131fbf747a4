// Loading a plug-in library and driving it as the host does: the identity
// queries, the start-up sequence and the calls of its entries.
//
// TPlugLibrary tells the three ways a file can fail to be a plug-in apart
// (missing, not a loadable library, a library without the thirteen
// entries) by the kind of its EPluginLoadError. THostSession owns the host
// side (database, screen, host interfaces) and the plug-in's objects; it
// lets go of the plug-in's objects before it unloads the library, and of
// its own host objects only after, so neither side calls into freed code.
#pragma once

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "plugin/PlugExports.h"

enum class TPluginLoadError { plMissingFile, plNotALibrary, plMissingExports };

class EPluginLoadError : public Exception {
 public:
  EPluginLoadError(TPluginLoadError kind, String message) : Exception(std::move(message)), FKind(kind) {}
  const char* ClassName() const override { return "EPluginLoadError"; }
  TPluginLoadError Kind() const { return FKind; }

 private:
  TPluginLoadError FKind;
};

KELO_EXCEPTION(EHostError, Exception);

// The thirteen entry points every plug-in library exports.
extern const char* const PluginExportNames[13];
// The eleven of them that take the ErrorMsg text.
bool IsPluginEntryName(const std::string& name);

class TPlugLibrary {
 public:
  // Loads the library at that path (UTF-8); raises EPluginLoadError.
  explicit TPlugLibrary(const std::string& pathUtf8);
  ~TPlugLibrary();
  TPlugLibrary(const TPlugLibrary&) = delete;
  TPlugLibrary& operator=(const TPlugLibrary&) = delete;

  void* Proc(const std::string& name) const;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  void* FHandle = nullptr;
};

struct THostStartUp {
  std::string DbFile = ":memory:";  // UTF-8 path of the host database
  bool WithMain = true;  // InitPlugin
  bool WithExistForm = true;
  bool WithReport = true;
};

class THostSession {
 public:
  THostSession(const std::string& libraryPathUtf8, std::ostream& out);
  ~THostSession();

  // CreatePlugInfo and every identity answer, as "Name: value" texts (GBK).
  std::vector<std::pair<String, String>> Identity();
  // The host's start-up sequence: CreatePlugInfo, the identity getters,
  // the factory GetPlugProcName names, InitPlugin, InitExistInterFace,
  // InitReportInterFace (each as the options say).
  void StartUp(const THostStartUp& options);
  // Calls one of the eleven entries with an empty ErrorMsg; raises
  // EHostError for any other name.
  void Call(const std::string& exportName);

  IVmPlugInfo* PlugInfo() const { return FInfo.Get(); }
  IRetailPlugin* RetailPlug() const { return FPlug.Get(); }
  THostDatabase& Database() { return FDb; }
  // The host's main interface (null before StartUp) and the library's path.
  THostMainIntf* Main() const { return FMain.Get(); }
  const std::string& LibraryPath() const { return FLib->Path(); }
  THostScreen& Screen() { return FScreen; }
  // This till's point-of-sale code, which the host writes on the bills the
  // till saves. A till's host and plug-in are set up with one code; the
  // stand-in keeps it where the plug-in's set-up holds it (PosCode of the
  // data file beside the library, read at each call), the demo's code
  // where that holds none.
  String PosCode() const;

 private:
  THostDatabase FDb;
  THostScreen FScreen;
  ComPtr<THostMainIntf> FMain;
  ComPtr<THostReportIntf> FReport;
  ComPtr<THostExistForm> FExist;
  std::unique_ptr<TPlugLibrary> FLib;
  ComPtr<IVmPlugInfo> FInfo;
  ComPtr<IRetailPlugin> FPlug;
};
