// Globals, folders, log, host wrappers and the boundary guard of the
// plug-in. File access goes through platform/os (GBK names in, UTF-8 on
// disk); the host is reached only through the held IVmMainintf and
// IssReportIntf.
#include "plugin/VmSSCOMM.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "plugin/UFileErrors.h"

constinit ComPtr<IVmMainintf> VmMainintf;
constinit ComPtr<IVmMainTransinfo> VmMainTransinfo;
constinit ComPtr<IExistForm> VmExistForm;
constinit ComPtr<IssReportIntf> VmReportIntf;
constinit ComPtr<IVmPlugInfo> VmPlugInfo;
TVmPlugTrans* VmPlugTrans = nullptr;
Integer LastErrorCode = 0;
constinit String LastErrorMsg;
bool ShowLog = false;
TStringList* LogList = nullptr;

namespace {

// How many lines of LogList are in the log file: the lines after them were
// added by other code and have not reached the file yet.
Integer gLogSavedCount = 0;
// Whether the user has been told the log cannot be written (once, until a
// line reaches it again).
bool gLogFailureTold = false;

const char* const LogFileName = "peltPross.log";

IVmMainintf& Host() {
  if (!VmMainintf) throw Exception("The host main interface is not held: InitPlugin has not run");
  return *VmMainintf;
}

}  // namespace

// ---- folders ----------------------------------------------------------------

String GetModuleFullFileName() {
  // An address inside this module names the library, not the host program.
  return GetModuleFileNameOf(reinterpret_cast<const void*>(&GetModuleFullFileName));
}

namespace {

// The folder functions create what is missing and never raise: a folder
// that cannot be made shows at the file access that needs it (RequireFolder),
// so the plug-in stays usable where it needs no file.
void MakeFolder(const String& dir) { ForceDirectories(dir); }

// Why ForceDirectories failed, from its errno, in the user's words.
String FolderFailure(const String& dir, int error) {
  if (error == ENOTDIR && FileExists(dir)) return "A file of that name is in its place.";
  return error != 0 ? SysErrorMessage(error) : String("It is not a folder.");
}

// Raises a text that names the folder and why it cannot be made.
void RequireFolder(const String& dir) {
  errno = 0;
  if (ForceDirectories(dir)) return;
  int e = errno ? errno : ENOTDIR;
  throw EFileOperationError(Format("Cannot create the folder \"%s\". %s", {dir, FolderFailure(dir, errno)}), e,
                            ExtractFilePath(dir), ExtractFileName(dir));
}

[[noreturn]] void LogFileFailure(const char* what, const String& fileName, int error) {
  throw EFileOperationError(Format("%s \"%s\". %s", {what, fileName, SysErrorMessage(error)}), error,
                            ExtractFilePath(fileName), ExtractFileName(fileName));
}

// The log's text, or empty when there is none (errno-carrying failures).
String ReadLogFile(const String& fileName) {
  int fd = open(OsFileName(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) LogFileFailure("Cannot open file", fileName, errno);
  String text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      LogFileFailure("Cannot read file", fileName, e);
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  close(fd);
  return text;
}

void AppendLogFile(const String& fileName, const String& text) {
  if (int e = NativeAppendFile(OsFileName(fileName), text))
    LogFileFailure(e == ENOSPC || e == EIO ? "Cannot write file" : "Cannot open file", fileName, e);
}

}  // namespace

void CheckDir(String& dir) {
  MakeFolder(dir);
  dir = IncludeTrailingPathDelimiter(dir);
}

String AppPath() {
  String path = ExtractFilePath(GetModuleFullFileName());
  CheckDir(path);
  return path;
}

String DataPath() {
  String path = AppPath() + "PlugData";
  MakeFolder(path);
  return path;
}

String AddBackSlash(const String& path) {
  // Unlike IncludeTrailingPathDelimiter, an empty text stays empty.
  return path.empty() ? path : IncludeTrailingPathDelimiter(path);
}

String iif(bool condition, const String& a, const String& b) { return condition ? a : b; }
Integer iif(bool condition, Integer a, Integer b) { return condition ? a : b; }

String Format_Date(TDateTime date) { return FormatDateTime("YYYY-MM-DD", date); }

// The second "MM" follows the hour, so it is the minute.
String Format_DateTime(TDateTime dateTime) { return FormatDateTime("YYYY-MM-DD HH:MM:SS", dateTime); }

// ---- log --------------------------------------------------------------------

void AddLog(const String& msg) {
  if (!ShowLog) return;
  String dir = DataPath();
  RequireFolder(dir);
  String fileName = dir + PathDelim + LogFileName;
  if (!LogList) LogList = Create<TStringList>();

  // The file may have changed since the last save, so it is read again; the
  // lines other code appended to the buffer meanwhile are carried over
  // instead of being dropped by the reload.
  auto added = MakeOwned<TStringList>();
  for (Integer i = std::min(gLogSavedCount, LogList->Count()); i < LogList->Count(); ++i)
    added->Add(LogList->Get(i));
  added->Add(msg);

  auto lines = MakeOwned<TStringList>();
  String text;
  if (FileExists(fileName)) {
    String old = ReadLogFile(fileName);
    lines->SetText(old);
    // The user's file is appended to in place, never replaced: it keeps its
    // owner and mode, and a log the plug-in may not write raises here.
    if (!old.empty() && old.back() != '\n' && old.back() != '\r') text = "\r\n";
  } else {
    added->Insert(0, "记录的日志文件,当文件过大的时候可以删除这个文件");
    added->Insert(1, String(30, '-'));
  }
  text += added->Text();
  AppendLogFile(fileName, text);

  // On failure above, the buffer keeps its pending lines for the next call.
  lines->AddStrings(*added);
  LogList->Clear();
  LogList->AddStrings(*lines);
  gLogSavedCount = LogList->Count();
  gLogFailureTold = false;
}

void AddLogSafely(const String& msg) {
  String why;
  try {
    AddLog(msg);
    return;
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    if (gLogFailureTold) return;
    why = FileFailureText("日志文件", DataPath() + PathDelim + LogFileName, "无法写入", e);
  }
  gLogFailureTold = true;
  const String text = why + "在此之前日志不再记录，其他操作照常进行。";
  try {
    if (VmMainintf) {
      VmMainintf->ShowMsg(text, "提示");
      return;
    }
  } catch (...) {
  }
  std::fprintf(stderr, "KeloPlug: %s\n", GBKToUTF8(text).c_str());
}

// ---- host wrappers ------------------------------------------------------------

void ShowMsg(const String& Msg, const String& ATitle) { Host().ShowMsg(Msg, ATitle); }

void ShowError(const String& Msg, const String& ATitle) { Host().ShowError(Msg, ATitle); }

bool YesOrNo(const String& Msg, const String& ATitle) { return Host().YesOrNo(Msg, ATitle); }

bool OpenSQL(const WideString& szSQL, TClientDataSet* ResultDataSet) {
  OleVariant data;
  bool result = Host().OpenSql(szSQL, data);
  ResultDataSet->SetData(data);
  return result;
}

Integer OpenProcByName(const String& szProcedureName, TClientDataSet* ResultDataSet) {
  OleVariant data;
  Integer result = Host().OpenProcByName(szProcedureName, data);
  ResultDataSet->SetData(data);
  return result;
}

Integer OpenProcByName(const String& szProcedureName, const std::vector<String>& AParamName,
                       const std::vector<OleVariant>& AParamValue, TClientDataSet* ResultDataSet) {
  OleVariant data;
  Integer result = Host().OpenProcByName(szProcedureName, AParamName, AParamValue, data);
  ResultDataSet->SetData(data);
  return result;
}

bool ExecuteSQL(const WideString& szSQL) { return Host().ExecuteSQL(szSQL); }

Integer ExecuteProcByName(const String& szProcedureName, const std::vector<String>& AParamName,
                          const std::vector<OleVariant>& AParamValue, TParams* OutputParams) {
  OleVariant outParams;
  Integer result = Host().ExecuteProcByName(szProcedureName, AParamName, AParamValue, outParams);
  if (OutputParams) UnpackParams(outParams, *OutputParams);
  return result;
}

namespace {

[[noreturn]] void RaiseHostCall(const String& procName) {
  String why = WideToGBK(Host().LastError());
  if (Trim(why).empty()) why = Format("The host could not run the stored procedure %s.", {procName});
  throw EHostCallError(why);
}

}  // namespace

Integer OpenProcByNameRaise(const String& szProcedureName, const std::vector<String>& AParamName,
                            const std::vector<OleVariant>& AParamValue, TClientDataSet* ResultDataSet) {
  OleVariant data;
  Integer result = Host().OpenProcByName(szProcedureName, AParamName, AParamValue, data);
  if (result == -1) RaiseHostCall(szProcedureName);
  ResultDataSet->SetData(data);
  return result;
}

Integer ExecuteProcByNameRaise(const String& szProcedureName, const std::vector<String>& AParamName,
                               const std::vector<OleVariant>& AParamValue, TParams* OutputParams) {
  OleVariant outParams;
  Integer result = Host().ExecuteProcByName(szProcedureName, AParamName, AParamValue, outParams);
  if (result == -1) RaiseHostCall(szProcedureName);
  if (OutputParams) UnpackParams(outParams, *OutputParams);
  return result;
}

void ViewBill(Integer ABillType, Integer ABillID, Integer ABillERec, bool AShowModal) {
  Host().ViewBill(ABillType, ABillID, ABillERec, AShowModal);
}

void GetPrintBillInfo(const String& ACode) {
  auto ds = MakeOwned<TClientDataSet>();
  OpenProcByName("VQ_SSRetailPrintInfo", {"@BillCode"}, {Variant(ACode).ToOleVariant()}, ds.get());
  if (!ds->Active() || ds->RecordCount() == 0) return;
  if (!VmReportIntf) throw Exception("The host report interface is not held: InitReportInterFace has not run");
  for (Integer i = 0; i < ds->FieldCount(); ++i) {
    TClientField* f = ds->Fields(i);
    VmReportIntf->AddStringParam(f->FieldName(), f->AsString());
  }
}

// ---- XML helpers --------------------------------------------------------------

ComPtr<IXMLDocument> GetXMLDocument() {
  ComPtr<IXMLDocument> doc = NewXMLDocument();
  doc->ClearXML();
  doc->SetActive(true);
  doc->SetEncoding("GBK");
  doc->SetVersion("1.0");
  return doc;
}

void CreateValueToXML(IXMLNode* ANode, const String& ANodeName, const String& ANodeValue) {
  ANode->AddChild(ANodeName)->SetText(ANodeValue);
}

namespace {

// The answer read last: callers read many elements of one answer in a row.
TYBAnswer* gLastAnswer = nullptr;
constinit String gLastAnswerText;

}  // namespace

const TYBAnswer& ReadAnswer(const String& AOutPutXML) {
  if (!gLastAnswer) gLastAnswer = new TYBAnswer();
  if (gLastAnswerText.size() != AOutPutXML.size() || gLastAnswerText != AOutPutXML) {
    gLastAnswerText.clear();
    try {
      gLastAnswer->Parse(AOutPutXML);
    } catch (...) {
      gLastAnswer->Parse(String());
      throw;
    }
    gLastAnswerText = AOutPutXML;
  }
  return *gLastAnswer;
}

void ForgetLastAnswer() {
  delete gLastAnswer;
  gLastAnswer = nullptr;
  gLastAnswerText.clear();
}

String GetOutPutXMLValue(const String& AOutPutXML, const String& ANodeName) {
  try {
    return ReadAnswer(AOutPutXML).Value(ANodeName);
  } catch (...) {
    ForgetLastAnswer();
    // An empty, malformed or foreign answer reads as empty text.
    return String();
  }
}

// ---- the boundary ---------------------------------------------------------------

void ReportBoundaryException(const char* where) noexcept {
  String msg;
  try {
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const Exception& e) {
    msg = e.Message();
  } catch (const std::exception& e) {
    msg = e.what();
  } catch (...) {
    msg = "Unknown exception";
  }
  // The log and the error box are best effort: a failure in either must
  // not escape either.
  try {
    AddLog(Format("%s: %s", {where, msg}));
  } catch (...) {
  }
  try {
    if (VmMainintf) {
      VmMainintf->ShowError(msg, "错误");
      return;
    }
  } catch (...) {
  }
  try {
    std::fprintf(stderr, "KeloPlug %s: %s\n", where, GBKToUTF8(msg).c_str());
  } catch (...) {
  }
}

// ---- unit ---------------------------------------------------------------------------

void VmSSCOMMInitialize() {
  if (!LogList) LogList = Create<TStringList>();
  gLogSavedCount = 0;
  gLogFailureTold = false;
}

void VmSSCOMMFinalize() {
  YbTransportFinalize();
  delete gLastAnswer;
  gLastAnswer = nullptr;
  String().swap(gLastAnswerText);
  VmPlugTrans = nullptr;
  VmPlugInfo = nullptr;
  VmReportIntf = nullptr;
  String().swap(LastErrorMsg);
  VmExistForm = nullptr;
  VmMainTransinfo = nullptr;
  VmMainintf = nullptr;
  // Nothing can reach the buffer once the library is gone.
  FreeAndNil(LogList);
  gLogSavedCount = 0;
  gLogFailureTold = false;
}
