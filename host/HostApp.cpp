// The kelohost subcommands over THostSession.
#include "host/HostApp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fstream>
#include <iostream>
#include <sstream>

#include "host/HostDemo.h"
#include "host/HostScript.h"
#include "host/InsuranceRenders.h"
#include "host/HostSession.h"
#include "host/RenderForms.h"
#include "platform/os/Files.h"
#include "platform/db/Packets.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "plugin/vlReportIntf.h"

namespace {

const char* const Usage =
    "usage: kelohost info LIBRARY\n"
    "       kelohost call LIBRARY EXPORT [--db FILE]\n"
    "       kelohost run LIBRARY EXPORT|- SCRIPT [--db FILE]\n"
    "       kelohost fork LIBRARY\n"
    "       kelohost sql --db FILE [--hold SECONDS] TEXT\n"
    "       kelohost demo [--db FILE]\n"
    "       kelohost report [DIR]\n"
    "       kelohost render NAME OUT.png [--size WxH]\n"
    "       kelohost invoicer IMPORT RESULTS [--result-encoding gbk|utf-8|utf-8-bom|utf-16]\n"
    "script steps (one a line; # comments):\n"
    "  click NAME | click title GRID FIELD | cell GRID ROW FIELD | dblclick NAME |\n"
    "  dblclick cell GRID ROW FIELD |\n"
    "  type TEXT | key KEY (Enter, Escape, Space, Tab, arrows,\n"
    "  F1..F12, Ctrl+X, ...) | answer box OK|Cancel|Yes|No|Abort|Retry|Ignore | answer folder PATH |\n"
    "  cancel folder | answer file PATH | cancel file | expect box TEXT | render FILE.png | close |\n"
    "  wait MS | wait closed | sale BILLCODE|new | plug METHOD | centre COMMAND |\n"
    "  host fail NAME before|after|kill N | account yes|no | call ENTRY\n";

// Splits off "--db FILE"; false when it is malformed.
bool TakeDbOption(std::vector<std::string>& args, std::string& db) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--db") continue;
    if (i + 1 >= args.size()) return false;
    db = args[i + 1];
    args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    return true;
  }
  return true;
}

void PrintIdentity(THostSession& session, std::ostream& out) {
  for (const auto& [name, value] : session.Identity()) out << name << ": " << GBKToUTF8(value) << '\n';
  // The answer before start-up is the plug-in's answer without a retail plug
  // object, which may differ from the one the host gets later.
  out << "PlugConfig: " << TrueFalse(session.PlugInfo()->PlugConfig())
      << (session.RetailPlug() ? "" : " (no retail plug object yet)") << '\n';
}

void CallEntry(const std::string& library, const std::string& entry, const std::string& db, std::ostream& out) {
  THostSession session(library, out);
  THostStartUp options;
  options.DbFile = db;
  session.StartUp(options);
  THostBoxPrinter boxes(session.Screen());
  session.Call(entry);
}

// The plug-in built beside kelohost in the build tree.
std::string FindDemoPlugin(const std::string& exeDir) {
  for (const std::string& candidate : {exeDir + "/libKeloPlug.so", exeDir + "/../projects/libKeloPlug.so"}) {
    if (!FileExists(UTF8ToGBK(candidate))) continue;
    char resolved[PATH_MAX];
    return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
  }
  throw EPluginLoadError(TPluginLoadError::plMissingFile,
                         "No libKeloPlug.so beside kelohost (looked in " + UTF8ToGBK(exeDir) + " and " +
                             UTF8ToGBK(exeDir) + "/../projects)");
}

// A data file with a demo point-of-sale code, unless the plug-in has one.
void EnsureDemoDataFile(const std::string& library, std::ostream& out) {
  String dataDir = UTF8ToGBK(ExtractFileDir(library)) + "/PlugData";
  String dataFile = dataDir + "/tobr.DAT";
  if (FileExists(dataFile)) return;
  if (!ForceDirectories(dataDir)) {
    int e = errno;
    throw EHostError("Cannot create the folder " + dataDir + ": " + SysErrorMessage(e));
  }
  WriteFileText(dataFile, "YBLog=1\r\nPosCode=0001\r\n");
  out << "Wrote " << GBKToUTF8(dataFile) << " with PosCode=0001\n";
}

// The report library (Vellum.Dll) driven as the business grid's export
// drives it: from DIR, or from beside the plug-in library of the build.
void RunReportExport(const std::string& dir, const std::string& exeDir, std::ostream& out) {
  FDllPath = IncludeTrailingPathDelimiter(UTF8ToGBK(dir.empty() ? ExtractFileDir(FindDemoPlugin(exeDir)) : dir));
  ComPtr<IvlReport> report;
  CreateReport(report);
  String templ = "零售小票.qzv";
  report->SetOwnerAppHandle(0);
  report->SetTemplateName(templ);
  report->SetMasterData(VarArrayOf({Variant("@PosCode"), Variant("0001")}));
  TDataPacket detail;
  detail.Fields = {{"商品", TFieldType::ftString, 40}, {"数量", TFieldType::ftFloat, 0}};
  detail.Records = {{Variant("阿莫西林胶囊"), Variant(2.0)}};
  report->SetDetailData(EncodeDataPacket(detail));
  report->ExportData();
  out << "Report library: template " << GBKToUTF8(report->GetTemplateName()) << ", exported "
      << report->GetExportTimes() << " time(s), last error " << report->GetLastErrorCode();
  if (report->GetLastErrorCode() != 0) out << " (" << GBKToUTF8(report->GetLastErrorMessage()) << ")";
  out << '\n';
}

std::string ReadScriptFile(const std::string& fileUtf8) {
  if (!FileExists(UTF8ToGBK(fileUtf8)))
    throw EPluginLoadError(TPluginLoadError::plMissingFile, "No such script: " + UTF8ToGBK(fileUtf8));
  std::ifstream in(fileUtf8, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw EHostError("Cannot read the script " + UTF8ToGBK(fileUtf8));
  return text.str();
}

// One cell of kelohost sql: NULL as such, breaks and tabs escaped so that a
// row stays one line.
std::string CellText(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return "NULL";
  std::string s = GBKToUTF8(VarToStr(v)), r;
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\t') r += "\\t";
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r;
}

// kelohost sql: the rows of one statement, a header of column names first,
// tab-separated. The database is read as it is (its schema not stepped).
void PrintQuery(const std::string& dbFile, const std::string& sqlUtf8, std::ostream& out) {
  if (!FileExists(UTF8ToGBK(dbFile)))
    throw EPluginLoadError(TPluginLoadError::plMissingFile, "No such database: " + UTF8ToGBK(dbFile));
  THostDatabase db;
  db.OpenUnstepped(dbFile);
  TDataPacket rows = db.Query(UTF8ToGBK(sqlUtf8));
  if (rows.Fields.empty()) return;
  for (size_t c = 0; c < rows.Fields.size(); ++c) out << (c ? "\t" : "") << GBKToUTF8(rows.Fields[c].Name);
  out << '\n';
  for (const auto& rec : rows.Records) {
    for (size_t c = 0; c < rec.size(); ++c) out << (c ? "\t" : "") << CellText(rec[c]);
    out << '\n';
  }
}

// kelohost sql --hold: the statements run in one transaction that holds
// the database's write lock for a set time before it commits, as another
// program writing to the host's database would. "held" is printed once
// the lock is taken, so a caller can start what must meet it.
void HoldDatabase(const std::string& dbFile, const std::string& sqlUtf8, unsigned seconds, std::ostream& out) {
  if (!FileExists(UTF8ToGBK(dbFile)))
    throw EPluginLoadError(TPluginLoadError::plMissingFile, "No such database: " + UTF8ToGBK(dbFile));
  THostDatabase db;
  db.OpenUnstepped(dbFile);
  db.InTransaction([&] {
    db.Execute(UTF8ToGBK(sqlUtf8));
    out << "held" << std::endl;
    for (unsigned left = seconds; left > 0;) left = ::sleep(left);
  });
}

int Run(std::vector<std::string> args, const std::string& exePath, std::ostream& out, std::ostream& err);

// A whole line of the control input, read without stdio: a till forked
// from here must not find the server's input in its own stdin buffer.
bool ReadControlLine(std::string& buffer, std::string& line) {
  for (;;) {
    if (size_t nl = buffer.find('\n'); nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    char chunk[4096];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
  }
}

void WriteControl(const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// kelohost fork LIBRARY: starts tills of one plug-in folder for a program
// that starts thousands of them (the tills simulation). Start-up cost is
// mostly loading libraries, so the plug-in is loaded once here and every till is a fork that then runs exactly as
// "kelohost run LIBRARY - - --db DB" under KELO_YBCENTRE_DB=CENTRE.
// Requests, one a line, tab-separated: "run\tIN\tOUT\tDB\tCENTRE" (IN and
// OUT named pipes the till reads its steps from and prints to); answers
// "pid N", and "exit N STATUS" (the wait status) when a till has ended.
// In the till, returns the till's exit code; in the server, ExitOk when
// its input ends.
int ForkTills(const std::string& library, const std::string& exePath, std::ostream& out, std::ostream& err) {
  const std::string path = library.find('/') == std::string::npos ? "./" + library : library;
  // Loaded under the very name the till's session uses, so the till's own
  // dlopen finds it loaded; its folder stays the till's plug-in folder.
  // Libraries the plug-in loads and unloads itself (the centre's) are left
  // alone: held open here, their state would outlive their unloading.
  void* const loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!loaded) {
    const char* why = dlerror();
    throw EPluginLoadError(TPluginLoadError::plNotALibrary,
                           "Not a plug-in library (it cannot be loaded): " + UTF8ToGBK(library) + ": " +
                               (why ? why : "unknown reason"));
  }
  sigset_t child, old;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, &old);
  const int ended = ::signalfd(-1, &child, SFD_CLOEXEC);
  if (ended < 0) throw EHostError("Cannot watch the tills: " + SysErrorMessage(errno));
  std::string buffer, line;
  for (;;) {
    pollfd watch[2] = {{0, POLLIN, 0}, {ended, POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw EHostError("Cannot watch the tills: " + SysErrorMessage(errno));
    }
    if (watch[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (::read(ended, &info, sizeof info) < 0 && errno == EINTR) {
      }
      int status = 0;
      for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;)
        WriteControl("exit " + std::to_string(pid) + " " + std::to_string(status) + "\n");
    }
    if (!(watch[0].revents & (POLLIN | POLLHUP))) continue;
    if (!ReadControlLine(buffer, line)) break;
    std::vector<std::string> f;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (f.size() != 5 || f[0] != "run") {
      WriteControl("error " + line + "\n");
      continue;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      WriteControl("error fork: " + std::to_string(errno) + "\n");
      continue;
    }
    if (pid == 0) {
      ::close(ended);
      sigprocmask(SIG_SETMASK, &old, nullptr);
      const int in = ::open(f[1].c_str(), O_RDONLY);
      const int to = ::open(f[2].c_str(), O_WRONLY);
      if (in < 0 || to < 0) ::_exit(ExitMissingFile);
      ::dup2(in, 0);
      ::dup2(to, 1);
      ::dup2(to, 2);
      ::close(in);
      ::close(to);
      ::setenv("KELO_YBCENTRE_DB", f[4].c_str(), 1);
      // The server's hold is let go once the till's session has closed the
      // plug-in: it unloads then, as in a till of its own, and its
      // finalization runs before the libraries it loaded itself are gone.
      struct TLetGo {
        void* Handle;
        ~TLetGo() { dlclose(Handle); }
      } letGo{loaded};
      return Run({"run", library, "-", "-", "--db", f[3]}, exePath, out, err);
    }
    WriteControl("pid " + std::to_string(pid) + "\n");
  }
  ::close(ended);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ExitOk;
}

// Paths here are UTF-8; ExtractFileDir splits at the last '/', which no
// UTF-8 sequence contains, so it serves them as it serves GBK ones.
int Run(std::vector<std::string> args, const std::string& exePath, std::ostream& out, std::ostream& err) {
  std::string db = ExtractFileDir(exePath) + "/kelohost.db";
  const bool dbGiven = std::find(args.begin(), args.end(), "--db") != args.end();
  if (!TakeDbOption(args, db) || args.empty()) return ExitUsage;
  const std::string command = args[0];

  if (command == "info" && args.size() == 2) {
    THostSession session(args[1], out);
    PrintIdentity(session, out);
    return ExitOk;
  }
  if (command == "call" && args.size() == 3) {
    if (!IsPluginEntryName(args[2])) throw EHostError("Not a plug-in entry: " + UTF8ToGBK(args[2]));
    CallEntry(args[1], args[2], db, out);
    return ExitOk;
  }
  if (command == "run" && args.size() == 4) {
    // "-": no entry; the script's steps call the plug-in themselves.
    if (args[2] != "-" && !IsPluginEntryName(args[2]))
      throw EHostError("Not a plug-in entry: " + UTF8ToGBK(args[2]));
    // kelohost's insurance centre keeps its state beside kelohost, as
    // its database does, unless the caller names another.
    ::setenv("KELO_YBCENTRE_DB", (ExtractFileDir(exePath) + "/ybcentre.db").c_str(), 0);
    if (args[3] == "-") {
      // Steps from standard input, one line at a time, each asked for with
      // "kelohost ready" (and the form waiting for input): whoever drives
      // the till decides the next step from what the last one printed.
      auto more = [&](const std::string& shown, THostStep& next) {
        for (;;) {
          out << "kelohost ready" << (shown.empty() ? std::string() : " " + shown) << '\n' << std::flush;
          std::string line;
          if (!std::getline(std::cin, line)) return false;
          try {
            std::vector<THostStep> one = ParseHostScript(line);
            if (one.empty()) continue;
            next = one.front();
            return true;
          } catch (const EHostScriptError& e) {
            out << "kelohost: -: " << GBKToUTF8(e.Message()) << '\n';
          }
        }
      };
      return RunScript(args[1], args[2], {}, db, out, err, "-", nullptr, more) ? ExitOk : ExitFailure;
    }
    std::vector<THostStep> steps;
    try {
      steps = ParseHostScript(ReadScriptFile(args[3]));
    } catch (const EHostScriptError& e) {
      err << "kelohost: " << args[3] << ": " << GBKToUTF8(e.Message()) << '\n';
      return ExitBadScript;
    }
    return RunScript(args[1], args[2], steps, db, out, err, args[3]) ? ExitOk : ExitFailure;
  }
  if (command == "fork" && args.size() == 2) return ForkTills(args[1], exePath, out, err);
  if (command == "sql" && args.size() == 2) {
    if (!dbGiven) return ExitUsage;
    PrintQuery(db, args[1], out);
    return ExitOk;
  }
  if (command == "sql" && args.size() == 4 && args[1] == "--hold") {
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(args[2].c_str(), &end, 10);
    if (!dbGiven || args[2].empty() || *end != '\0' || seconds > 3600) return ExitUsage;
    HoldDatabase(db, args[3], unsigned(seconds), out);
    return ExitOk;
  }
  if (command == "report" && args.size() <= 2) {
    RunReportExport(args.size() == 2 ? args[1] : std::string(), ExtractFileDir(exePath), out);
    return ExitOk;
  }
  if (command == "render" && args.size() == 3 && IsInsuranceRender(args[1])) {
    // The plug-in's own forms, shown by the plug-in under a built-in script.
    const std::string library = FindDemoPlugin(ExtractFileDir(exePath));
    if (!RenderInsuranceForm(args[1], args[2], library, out, err)) return ExitFailure;
    out << "Rendered " << args[1] << " to " << args[2] << '\n';
    return ExitOk;
  }
  if (command == "render" && args.size() == 5 && args[3] == "--size" && IsInsuranceRender(args[1]))
    throw EHostError("The form " + UTF8ToGBK(args[1]) +
                     " takes no size: the plug-in shows it at its own; render it without --size");
  if (command == "render" && (args.size() == 3 || (args.size() == 5 && args[3] == "--size"))) {
    RenderNamedForm(args[1], args[2], args.size() == 5 ? args[4] : std::string());
    out << "Rendered " << args[1] << " to " << args[2] << '\n';
    return ExitOk;
  }
  if (command == "demo" && args.size() == 1) {
    std::string library = FindDemoPlugin(ExtractFileDir(exePath));
    EnsureDemoDataFile(library, out);
    return RunDemo(library, ExtractFileDir(exePath) + "/demo", dbGiven ? db : std::string(), out, err);
  }
  return ExitUsage;
}

}  // namespace

int KeloHostMain(const std::vector<std::string>& args, const std::string& exePath, std::ostream& out,
                 std::ostream& err) {
  // The report library writes its exports to KELO_EXPORT_DIR; kelohost's
  // own folder is "export" beside the program, for this run only.
  struct TExportDir {
    bool Own = false;
    explicit TExportDir(const std::string& AExePath) {
      if (std::getenv("KELO_EXPORT_DIR")) return;
      const std::string exportDir = ExtractFileDir(AExePath) + "/export";
      mkdir(exportDir.c_str(), 0755);
      Own = setenv("KELO_EXPORT_DIR", exportDir.c_str(), 1) == 0;
    }
    ~TExportDir() {
      if (Own) unsetenv("KELO_EXPORT_DIR");
    }
  } exportDir(exePath);
  try {
    int rc = Run(args, exePath, out, err);
    if (rc == ExitUsage) err << Usage;
    return rc;
  } catch (const EPluginLoadError& e) {
    err << "kelohost: " << GBKToUTF8(e.Message()) << '\n';
    switch (e.Kind()) {
      case TPluginLoadError::plMissingFile: return ExitMissingFile;
      case TPluginLoadError::plNotALibrary: return ExitNotALibrary;
      case TPluginLoadError::plMissingExports: return ExitMissingExports;
    }
    return ExitFailure;
  } catch (const Exception& e) {
    err << "kelohost: " << GBKToUTF8(e.Message()) << '\n';
    return ExitFailure;
  } catch (const std::exception& e) {
    err << "kelohost: " << e.what() << '\n';
    return ExitFailure;
  }
}
