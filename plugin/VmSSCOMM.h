// What every part of the plug-in shares about its surroundings: the host's
// interfaces as handed in, the plug-in's folders (the library's own folder
// and its data folder PlugData beside it), its log file, thin wrappers over
// the host's message boxes, SQL, stored procedures and bill viewer, the
// print fields of a retail bill, the small XML helpers and the guard that
// keeps exceptions from crossing into the host.
//
// The globals hold the first main, service and report interfaces the host
// hands in until the library unloads (VmSSCOMMFinalize releases them);
// VmPlugTrans only remembers the retail plug object without counting it.
// Paths use '/'; "backslash" helpers add the path delimiter.
#pragma once

#include <vector>

#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/xml/XMLDoc.h"
#include "plugin/uMainIntf.h"
#include "plugin/uPlugClentIntf.h"

class TVmPlugTrans;

extern ComPtr<IVmMainintf> VmMainintf;
extern ComPtr<IVmMainTransinfo> VmMainTransinfo;
extern ComPtr<IExistForm> VmExistForm;
extern ComPtr<IssReportIntf> VmReportIntf;
extern ComPtr<IVmPlugInfo> VmPlugInfo;
// The retail plug object, remembered without a reference count.
extern TVmPlugTrans* VmPlugTrans;
extern Integer LastErrorCode;
extern String LastErrorMsg;
// The log switch, set by the retail plug object's constructor.
extern bool ShowLog;
// The in-memory copy of the log file; exists from library load, so other
// parts may append to it directly.
extern TStringList* LogList;

// ---- folders ----------------------------------------------------------------

// The full file name of the plug-in library itself (not of the host).
String GetModuleFullFileName();
// The folder functions create missing folders and raise nothing: a folder
// that cannot be created shows at the later file access (AddLog raises
// EInOutError naming it; a data file in it reads as missing).
//
// The library's folder, created when missing, ending in the delimiter.
String AppPath();
// AppPath + "PlugData", created with missing parents on every call, without
// a trailing delimiter.
String DataPath();
// Creates the folder (with parents) when missing, then makes the text end
// in the delimiter.
void CheckDir(String& dir);
// The text with the delimiter appended unless empty or already there.
String AddBackSlash(const String& path);

String iif(bool condition, const String& a, const String& b);
Integer iif(bool condition, Integer a, Integer b);

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" (24-hour clock).
String Format_Date(TDateTime date);
String Format_DateTime(TDateTime dateTime);

// Appends one line to DataPath/peltPross.log while ShowLog is on. Lines that
// other code added to LogList since the last save are kept: they reach the
// file before the message. An existing log is appended to in place; file
// errors (a read-only or locked log, a full disk, a data folder that
// cannot be made) pass to the caller as EFileOperationError.
void AddLog(const String& msg);
// AddLog for callers whose work is not the log (opening a form, a
// settlement): a log that cannot be written never stops them. The first
// failure is told to the user, in Chinese, with its reason and what to do;
// later ones are silent until a line reaches the log again.
void AddLogSafely(const String& msg);

// ---- host wrappers (InitPlugin must have run) -------------------------------

void ShowMsg(const String& Msg, const String& ATitle);
void ShowError(const String& Msg, const String& ATitle);
bool YesOrNo(const String& Msg, const String& ATitle);
bool OpenSQL(const WideString& szSQL, TClientDataSet* ResultDataSet);
Integer OpenProcByName(const String& szProcedureName, TClientDataSet* ResultDataSet);
Integer OpenProcByName(const String& szProcedureName, const std::vector<String>& AParamName,
                       const std::vector<OleVariant>& AParamValue, TClientDataSet* ResultDataSet);
bool ExecuteSQL(const WideString& szSQL);
Integer ExecuteProcByName(const String& szProcedureName, const std::vector<String>& AParamName,
                          const std::vector<OleVariant>& AParamValue, TParams* OutputParams);
void ViewBill(Integer ABillType, Integer ABillID, Integer ABillERec, bool AShowModal);

// The same procedure calls for callers that must know a failure: the host
// answers a failed call with -1 (and Null data) instead of raising, so
// these raise EHostCallError with the host's LastError (or, when that is
// empty, a text naming the procedure). A dataset keeps what it held when
// the call fails.
KELO_EXCEPTION(EHostCallError, Exception);
Integer OpenProcByNameRaise(const String& szProcedureName, const std::vector<String>& AParamName,
                            const std::vector<OleVariant>& AParamValue, TClientDataSet* ResultDataSet);
Integer ExecuteProcByNameRaise(const String& szProcedureName, const std::vector<String>& AParamName,
                               const std::vector<OleVariant>& AParamValue, TParams* OutputParams);

// Every field of the first row of VQ_SSRetailPrintInfo (@BillCode = ACode)
// as a string parameter of the host report; nothing for no row.
void GetPrintBillInfo(const String& ACode);

// ---- XML helpers --------------------------------------------------------------

// A new active document with encoding "GBK" and version "1.0".
ComPtr<IXMLDocument> GetXMLDocument();
// Appends a child element with that text.
void CreateValueToXML(IXMLNode* ANode, const String& ANodeName, const String& ANodeValue);
// The text of the element directly below the root; empty for an empty or
// malformed document, a missing element or one without text. Never raises.
String GetOutPutXMLValue(const String& AOutPutXML, const String& ANodeName);

// ---- insurance answers ---------------------------------------------------------

// A centre answer read once: the text of each element directly below the
// root (the first of a repeated name; an element holding elements reads
// empty). Nothing is fetched, no DTD accepted and no entity expanded: an
// answer with a document type, or one that is empty or no XML, reads as
// empty. Texts are GBK; a character GBK cannot carry reads "?".
class TYBAnswer {
 public:
  TYBAnswer() = default;
  explicit TYBAnswer(const String& xml) { Parse(xml); }
  // False (and empty) for an answer that cannot be read.
  bool Parse(const String& xml);
  String Value(const String& name) const;
  bool Has(const String& name) const;
  // The first element name given more than once, or "".
  String Repeated() const;
  // The value as a number: 0 for no number, "nan", "inf" or a value beyond
  // the double range.
  Extended Number(const String& name) const;

 private:
  std::vector<std::pair<String, String>> FValues;  // sorted by name
};

// The answer of that text, read once: the last text read is kept, so the
// many elements a caller reads of one answer cost one parse. Valid until
// the next call.
const TYBAnswer& ReadAnswer(const String& AOutPutXML);
// Forgets the answer ReadAnswer keeps, as before the first read: for a
// caller (a fuzz entry point) whose runs must not depend on the one before.
void ForgetLastAnswer();

// A text as an answer's number is read: 0 for no number, "nan", "inf" or a
// value beyond the range.
Extended AnswerNumber(const String& text);

// ---- insurance transport ----------------------------------------------------------

// The centre's client library: empty means libYbCentre.so in the plug-in's
// own folder (tests name another file).
extern String YbCentreLibrary;
// The transaction the centre started last (a pre-settlement or a
// cancellation) and not yet confirmed or cancelled: its settlement number
// and check code. The held card gets copies; the transport confirms and
// cancels this one.
extern String YbPendingSerial;
extern String YbPendingCheck;
// Whether YBInit opened the interface and YBClose has not closed it.
bool YbInterfaceIsOpen();

// One business code. Sets all five outputs; aint_appcode 0 or more is
// success. With the interface closed it is opened first (a failure to open
// is the call's failure). A library that cannot load, or lacks an entry,
// answers negative with the reason.
void yh_interface_call(const String& code, const String& XMLDataIn, String& BillCode, String& astr_jyyzm,
                       String& XMLDataOut, Integer& aint_appcode, String& astr_appmsg);
// Confirms the pending transaction; a refused confirm is tried once more
// (confirming a confirmed transaction succeeds). False with the centre's
// message.
bool yh_interface_confirm(String& msg);
// Cancels the pending transaction. False with the message.
bool yh_interface_cancel(String& msg);
// Opens and closes the interface; 0 on success, negative with the reason.
Integer YBInit(String& err);
Integer YBClose(String& err);
bool YBReadCard(String& XMLDataOut, String& msg);
bool YBYJS(const String& XMLDataIn, String& XMLDataOut, String& msg);
bool SSRetailBack(const String& BillCode, const String& XMLDataIn, String& XMLDataOut, String& msg);
bool YBCZ(const String& xflh, const String& centno, const String& zftype, const String& grcode,
          const String& SettleID, String& msg);
bool DownPayInfo(const String& code, const String& XMLDataIn, String& XMLDataOut, String& msg);
// What the centre holds of one settlement ("Q48"), asked when a confirm or
// a cancellation got no answer.
enum class TYBSettleState { ysUnknown, ysSettled, ysCancelled, ysPending, ysNone };
// ysUnknown (with the reason in msg) when the centre does not answer or
// answers no state it knows.
TYBSettleState YBQuerySettle(const String& SettleID, String& msg);
// The cancellation document YBCZ sends.
String YBCZInputXML(const String& xflh, const String& centno, const String& zftype, const String& grcode,
                    const String& SettleID);

// ---- the boundary --------------------------------------------------------------

// Called from a catch block at an entry the host calls: reports the current
// exception the way the host would have shown it (the host's error box when
// its main interface is held, else standard error; EAbort stays silent).
// Never raises.
void ReportBoundaryException(const char* where) noexcept;

// Runs f; an exception is reported and the fallback answered, so no C++
// exception crosses into the host.
template <class R, class F>
R BoundaryCall(const char* where, R fallback, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    ReportBoundaryException(where);
    return fallback;
  }
}

template <class F>
void BoundaryCall(const char* where, F&& f) noexcept {
  try {
    f();
  } catch (...) {
    ReportBoundaryException(where);
  }
}

void VmSSCOMMInitialize();
void VmSSCOMMFinalize();
// Forgets the pending transaction and unloads the centre's library.
void YbTransportFinalize();
