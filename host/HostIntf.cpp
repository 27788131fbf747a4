// The host interfaces of the stand-in. Texts from the plug-in are GBK; the
// screen is UTF-8.
#include "host/HostIntf.h"

#include "host/HostBasicDataLocal.h"
#include "host/HostBills.h"
#include "host/HostBizControls.h"
#include "host/HostInsurance.h"
#include "plugin/uPrintItem.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

// Carries out the calls a plug-in makes on the host: procedures and SQL go to the database, boxes
// to the system layer, and much of the rest ends as a printed line on the screen. Procedure calls
// funnel into RunProc and plain queries into RunQuery; these and ExecuteSQL ask FFaults for a
// planned failure first, and turn an Exception into HostError plus a failure value.
// THostBoxPrinter hooks the message-box answerer to print boxes, while THostBoxScope marks the
// host's own boxes so that they are not printed twice. Report parameters gather in FParams until
// OpenssReport prints and drops them.
void THostScreen::Line(const String& gbkText) { FOut << GBKToUTF8(gbkText) << '\n' << std::flush; }

namespace {

const char* HostBoxButtonName(int32_t id) {
  static const char* const names[] = {"?", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  // The "?" in slot 0 lets button ids index the table directly: 6 gives "Yes". The range check
  // keeps 0, 8 or a negative id from reading outside the array.
  return id >= 1 && id <= 7 ? names[id] : "?";
}

// The host's box calls: the box is the host's, whose line it prints itself.
class THostBoxScope {
 public:
  // The mark is set on construction and lifted in the destructor, so it also ends when the box
  // call throws.
  explicit THostBoxScope(THostScreen& screen) : FScreen(screen) { FScreen.BeginHostBox(); }
  ~THostBoxScope() { FScreen.EndHostBox(); }
  // A copy would call EndHostBox a second time for one BeginHostBox.
  THostBoxScope(const THostBoxScope&) = delete;
  THostBoxScope& operator=(const THostBoxScope&) = delete;

 private:
  THostScreen& FScreen;
};

}  // namespace

// Registers this object's address and keeps the answerer it displaces in FOld and FOldData. The
// object must therefore live until its destructor puts that one back, and nested printers must go
// in reverse order, or an outdated answerer is restored.
THostBoxPrinter::THostBoxPrinter(THostScreen& screen) : FScreen(screen) {
  Sys().SetMessageBoxAnswerer(&THostBoxPrinter::Answer, this, &FOld, &FOldData);
}

THostBoxPrinter::~THostBoxPrinter() { Sys().SetMessageBoxAnswerer(FOld, FOldData, nullptr, nullptr); }

// Asks the displaced answerer first and returns its answer unchanged, so printing has no influence
// on what the box answers; 0 means nobody answered.
int32_t THostBoxPrinter::Answer(void* data, const KeloMsgBoxRecord* box) {
  auto* self = static_cast<THostBoxPrinter*>(data);
  const int32_t answer = self->FOld ? self->FOld(self->FOldData, box) : 0;
  // The host's own box methods print their line themselves; a second one here would double it.
  if (self->FScreen.InHostBox()) return answer;
  const String caption = box->Caption ? box->Caption : "", text = box->Text ? box->Text : "";
  const uint32_t buttons = box->Flags & MB_TYPEMASK;
  // The error icon is tested before the buttons, so an error box with Yes and No prints as
  // ErrorBox, without an answer.
  if ((box->Flags & MB_ICONMASK) == MB_ICONERROR) {
    self->FScreen.Line("ErrorBox [" + caption + "] " + text);
  } else if (buttons != MB_OK) {
    // With no answer the line shows the default button, but the 0 itself is still returned, which
    // leaves the choice to the system layer.
    const int32_t shown = answer != 0 ? answer : MessageBoxDefaultButton(box->Flags);
    self->FScreen.Line("Question [" + caption + "] " + text + " -> " + HostBoxButtonName(shown));
  } else {
    self->FScreen.Line("MessageBox [" + caption + "] " + text);
  }
  return answer;
}

THostMainIntf::THostMainIntf(THostDatabase& db, THostScreen& screen)
    : FDb(db), FScreen(screen), FAppHandle(Sys().AllocHandle()) {}

// Keeps the text for LastError as well as printing it. The calls here do not clear it when they
// succeed, so it tells something only after a call that reported failure.
void THostMainIntf::HostError(const String& text) {
  FLastError = text;
  FScreen.Line("HostError: " + text);
}

void THostMainIntf::AddAction(IInterface*, const String& Caption, Integer, TShortCut) {
  FScreen.Line("AddAction " + Caption);
}

// The one path behind the ExecuteProcByName and OpenProcByName overloads. A null Data or OutParams
// means the caller does not want that part. The procedure's own result is passed through; -1 also
// stands for an exception or a planned failure.
Integer THostMainIntf::RunProc(const String& ProcName, const std::vector<String>& ParamNames,
                               const std::vector<OleVariant>& ParamValues, OleVariant* Data,
                               OleVariant* OutParams) {
  // Both outputs are emptied before anything can fail, so a -1 return does not leave a packet from
  // an earlier call in the caller's variable.
  if (Data) *Data = Variant::Null();
  if (OutParams) *OutParams = Variant::Null();
  THostFaults::TWhen when{};
  // Taken once per call, before the work; the moment in when then decides which of the checks
  // below acts.
  bool planned = FFaults.Take(ProcName, when);
  if (planned && when == THostFaults::TWhen::Before) {
    HostError("Planned failure of " + ProcName + " before its work");
    return -1;
  }
  try {
    TProcCall call;
    call.ParamNames = ParamNames;
    call.ParamValues = ParamValues;
    // Rows cross to the plug-in as a data packet, written as the query
    // steps through them.
    TDataPacketWriter rows;
    // The row writer is offered only when rows are wanted; call.Streamed tells afterwards whether
    // it was used.
    if (Data) call.Rows = &rows;
    Integer result = FDb.RunProc(ProcName, call);
    // Strikes after the database work but before the caller learns the result, the case where both
    // sides may disagree on what was done.
    if (planned && when == THostFaults::TWhen::Kill) THostFaults::Crash();
    // The work has been done, yet the caller sees -1 and Null outputs, so a caller that retries
    // runs the procedure again.
    if (planned) {
      HostError("Planned failure of " + ProcName + " after its work");
      return -1;
    }
    // Streamed rows are closed into a packet; otherwise a collected result is encoded. The test is
    // on fields, not records, so a result with columns and no rows still gives a packet, while a
    // procedure without a result set leaves Null.
    if (Data && call.Streamed) *Data = rows.Finish();
    else if (Data && !call.Result.Fields.empty()) *Data = EncodeDataPacket(call.Result);
    if (OutParams) *OutParams = EncodeParamPacket(call.Output);
    return result;
  } catch (const Exception& e) {
    HostError(e.Message());
    return -1;
  }
}

// Follows the same fault steps as RunProc, under the fixed name "OpenSql" rather than a procedure
// name.
bool THostMainIntf::RunQuery(const String& sql, OleVariant& Data) {
  Data = Variant::Null();
  THostFaults::TWhen when{};
  bool planned = FFaults.Take("OpenSql", when);
  if (planned && when == THostFaults::TWhen::Before) {
    HostError("Planned failure of OpenSql before its work");
    return false;
  }
  try {
    TDataPacketWriter rows;
    FDb.QueryInto(sql, {}, rows);
    if (planned && when == THostFaults::TWhen::Kill) THostFaults::Crash();
    if (planned) {
      HostError("Planned failure of OpenSql after its work");
      return false;
    }
    // Data is filled only once the whole query has run and no failure was planned, so a query that
    // breaks off halfway hands over Null, not part of its rows.
    Data = rows.Finish();
    return true;
  } catch (const Exception& e) {
    HostError(e.Message());
    return false;
  }
}

Integer THostMainIntf::ExecuteProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                         const std::vector<OleVariant>& ParamValues, OleVariant& OutParams) {
  return RunProc(ProcName, ParamNames, ParamValues, nullptr, &OutParams);
}

Integer THostMainIntf::ExecuteProcByName(const String& ProcName, OleVariant& OutParams) {
  return RunProc(ProcName, {}, {}, nullptr, &OutParams);
}

bool THostMainIntf::ExecuteSQL(const WideString& SQL) {
  THostFaults::TWhen when{};
  bool planned = FFaults.Take("ExecuteSQL", when);
  if (planned && when == THostFaults::TWhen::Before) {
    HostError("Planned failure of ExecuteSQL before its work");
    return false;
  }
  try {
    String sql = WideToGBK(SQL);
    // ExecuteTypeCompareTaxSQL gets the statement first; only when it answers false does the text
    // go to the database as it stands.
    if (!ExecuteTypeCompareTaxSQL(FDb, sql)) FDb.Execute(sql);
    if (planned && when == THostFaults::TWhen::Kill) THostFaults::Crash();
    if (planned) {
      HostError("Planned failure of ExecuteSQL after its work");
      return false;
    }
    return true;
  } catch (const Exception& e) {
    HostError(e.Message());
    return false;
  }
}

// Refuses the call instead of running the text without its arguments; the reason is left for
// LastError.
bool THostMainIntf::ExecuteSQL(const WideString&, const std::vector<TVarRec>&) {
  HostError("ExecuteSQL with arguments is not supported by the host stand-in");
  return false;
}

WideString THostMainIntf::LastError() { return GBKToWide(FLastError); }

WideString THostMainIntf::LoginUserName() { return GBKToWide("管理员"); }

// The host's boxes are the system's message boxes: recorded and answered
// by the layer's answerer (a script), else by their default button.
Integer THostMainIntf::MessageBox(const String& Text, const String& Caption, Integer Flags, Integer) {
  // Printed before the box opens, so the line is already there while the box waits; the answer is
  // not part of it.
  FScreen.Line("MessageBox [" + Caption + "] " + Text);
  THostBoxScope own(FScreen);
  return Sys().MessageBox(FAppHandle, Text.c_str(), Caption.c_str(), uint32_t(Flags));
}

Integer THostMainIntf::OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                      const std::vector<OleVariant>& ParamValues, OleVariant& Data,
                                      OleVariant& OutParams) {
  return RunProc(ProcName, ParamNames, ParamValues, &Data, &OutParams);
}

Integer THostMainIntf::OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                      const std::vector<OleVariant>& ParamValues, OleVariant& Data) {
  return RunProc(ProcName, ParamNames, ParamValues, &Data, nullptr);
}

Integer THostMainIntf::OpenProcByName(const String& ProcName, OleVariant& Data) {
  return RunProc(ProcName, {}, {}, &Data, nullptr);
}

Integer THostMainIntf::OpenProcByName(const String& ProcName, OleVariant& Data, OleVariant& OutParams) {
  return RunProc(ProcName, {}, {}, &Data, &OutParams);
}

bool THostMainIntf::OpenSQL(const WideString&, const std::vector<TVarRec>&, OleVariant& Data) {
  Data = Variant::Null();
  HostError("OpenSQL with arguments is not supported by the host stand-in");
  return false;
}

bool THostMainIntf::OpenSql(const WideString& SQL, OleVariant& Data) { return RunQuery(WideToGBK(SQL), Data); }

bool THostMainIntf::Question(const String& Text, const String& Caption) {
  THostBoxScope own(FScreen);
  // Anything but IDYES counts as No. The line is printed afterwards because it includes the
  // answer.
  bool yes = Sys().MessageBox(FAppHandle, Text.c_str(), Caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  FScreen.Line("Question [" + Caption + "] " + Text + (yes ? " -> Yes" : " -> No"));
  return yes;
}

void THostMainIntf::RefMainCaption(const String& Caption) { FScreen.Line("MainCaption " + Caption); }

// The print manager's page: the template, each item as name=value, and
// how many rows the data holds.
void THostMainIntf::RunPrintManage(const String& TemplateName, TPrintItemList* Items, const OleVariant& Data,
                                   bool) {
  FScreen.Line("PrintManage " + TemplateName);
  // Items may be null; the page then has no item lines but still its row count.
  if (Items)
    for (Integer i = 0; i < Items->Count(); ++i)
      FScreen.Line("  " + Items->Items(i)->Name + "=" + VarToStr(Items->Items(i)->Value));
  Integer rows = 0;
  try {
    // Data that is no packet counts as 0 rows. One that fails to decode also gives 0, with a
    // HostError line ahead of the count.
    if (IsDataPacket(Data)) rows = Integer(DecodeDataPacket(Data).Records.size());
  } catch (const Exception& e) {
    HostError(e.Message());
  }
  FScreen.Line("  rows=" + IntToStr(rows));
}

// The grid overloads print the template name only; neither items nor grid rows are read.
void THostMainIntf::RunPrintManage(const String& TemplateName, TPrintItemList*, TRkBandGrid*, bool) {
  FScreen.Line("PrintManage " + TemplateName);
}

void THostMainIntf::RunPrintManage(const String& TemplateName, TPrintItemList*, TRkBandGrid*, TRkBandGrid*) {
  FScreen.Line("PrintManage " + TemplateName);
}

bool THostMainIntf::SelectBaseic(TBasicType, const TSelectBasicParam&, TSelectBasicOptions,
                                 std::vector<TSelectBasicData>&, Integer& SelectedCount, TParams*) {
  // Answers like a selection in which nothing was picked: count 0, false, and the caller's list
  // untouched.
  SelectedCount = 0;
  return false;
}

void THostMainIntf::ViewBill(Integer BillType, Integer BillID, Integer BillERec, bool ShowModal) {
  FScreen.Line("ViewBill BillType=" + IntToStr(BillType) + " BillID=" + IntToStr(BillID) +
               " BillERec=" + IntToStr(BillERec) + " Modal=" + TrueFalse(ShowModal));
}

void THostMainIntf::ShowMsg(const String& Msg, const String& Title) {
  FScreen.Line("MessageBox [" + Title + "] " + Msg);
  THostBoxScope own(FScreen);
  Sys().MessageBox(FAppHandle, Msg.c_str(), Title.c_str(), MB_OK | MB_ICONINFORMATION);
}

void THostMainIntf::InitGLabelBtnEdit(TComponent* c) {
  // Without FBizControls the control stays as it is. This and the four Init methods below share
  // the pattern: an Exception becomes a HostError line and does not unwind into the plug-in.
  if (!FBizControls) return;
  try {
    FBizControls->InitGLabelBtnEdit(c);
  } catch (const Exception& e) {
    HostError(e.Message());
  }
}

void THostMainIntf::InitGLabelComBox(TComponent* c) {
  if (!FBizControls) return;
  try {
    FBizControls->InitGLabelComBox(c);
  } catch (const Exception& e) {
    HostError(e.Message());
  }
}

void THostMainIntf::InitGBitbtn(TComponent* c) {
  if (!FBizControls) return;
  try {
    FBizControls->InitGBitbtn(c);
  } catch (const Exception& e) {
    HostError(e.Message());
  }
}

void THostMainIntf::InitrkPanel(TComponent* c) {
  if (!FBizControls) return;
  try {
    FBizControls->InitrkPanel(c);
  } catch (const Exception& e) {
    HostError(e.Message());
  }
}

void THostMainIntf::InitLabelEdit(TComponent* c) {
  if (!FBizControls) return;
  try {
    FBizControls->InitLabelEdit(c);
  } catch (const Exception& e) {
    HostError(e.Message());
  }
}

void THostMainIntf::ShowError(const String& Msg, const String& Title) {
  FScreen.Line("ErrorBox [" + Title + "] " + Msg);
  // THostBoxPrinter would print the same ErrorBox line for the error icon; the scope keeps it to
  // one.
  THostBoxScope own(FScreen);
  Sys().MessageBox(FAppHandle, Msg.c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
}

bool THostMainIntf::YesOrNo(const String& Msg, const String& Title) { return Question(Msg, Title); }

void THostMainIntf::UpdataSQLFromFile(const String& FileName) { FScreen.Line("UpdataSQLFromFile " + FileName); }

WideString THostMainIntf::GetBasicLocalValue(TFieldsList Field, const String& TypeID) {
  // Without a session's cache the product fields come from ptype itself.
  if (!FBasicDataLocal) return GBKToWide(PtypeValue(FDb, Field, TypeID));
  try {
    return GBKToWide(FBasicDataLocal->GetBasicLocalValue(Field, TypeID));
  } catch (const Exception& e) {
    HostError(e.Message());
    // An empty text is also what a failed lookup gives; only LastError and the printed line tell
    // of the failure.
    return WideString();
  }
}

void THostMainIntf::OpenYBRetail() { FScreen.Line("RetailForm OpenYBRetail"); }

void THostMainIntf::OpenYBRetailBack() { FScreen.Line("RetailForm OpenYBRetailBack"); }

void THostMainIntf::OpenCanleRetail() { FScreen.Line("RetailForm OpenCanleRetail"); }

// ---- reports ----------------------------------------------------------------------

void THostReportIntf::OpenssReport(Integer ReportNo) {
  String line = "Report " + IntToStr(ReportNo) + ":";
  // The separator depends on the position: report 5 with A=1 and B=2 prints "Report 5: A=1, B=2".
  for (size_t i = 0; i < FParams.size(); ++i)
    line += (i ? ", " : " ") + FParams[i].first + "=" + FParams[i].second;
  // Parameters serve one report only, so they must be added before each OpenssReport; without this
  // the next report would repeat them.
  FParams.clear();
  FScreen.Line(line);
}

// Values are turned into text at once and kept in the order added. A name added twice appears
// twice, as nothing is replaced.
void THostReportIntf::AddIntParam(const String& Name, Integer Value) { FParams.emplace_back(Name, IntToStr(Value)); }

void THostReportIntf::AddFloatParam(const String& Name, double Value) {
  FParams.emplace_back(Name, FloatToStr(Value));
}

void THostReportIntf::AddStringParam(const String& Name, const String& Value) { FParams.emplace_back(Name, Value); }
