// A recording host for the plug-in's unit tests: every call the plug-in
// makes on the main, report and document interfaces becomes one line in
// Calls; stored procedures answer from a table the test fills.
#pragma once

#include <map>
#include <vector>

#include "platform/db/Packets.h"
#include "plugin/uMainIntf.h"

// Stands in for the host so a test can run plug-in code and then compare what it asked for.
// Methods that matter to a test append one line to Calls in call order. The rest are silent stubs
// with fixed answers, so a missing line proves nothing about those. Data flows back through Procs
// and OutParamsToReturn, which the test fills before the call. The report fake keeps its own
// Calls, so order between the two lists is not recorded, and the document fake records nothing. No
// fake clears its list; lines pile up until the test clears them.
class TFakeMainIntf : public TInterfacedObject, public IVmMainintf {
 public:
  std::vector<String> Calls;
  Cardinal Handle = 4711;
  // Result sets by procedure name; a missing name answers Null data.
  std::map<String, TDataPacket> Procs;
  // The names and values of the last OpenProcByName with parameters.
  std::vector<String> LastParamNames;
  // Pairs by index with LastParamNames as the caller passed them. Both are overwritten at each
  // recorded open, and the overload without parameters leaves both empty.
  std::vector<OleVariant> LastParamValues;
  OleVariant OutParamsToReturn;

  void AddAction(IInterface*, const String&, Integer, TShortCut) override {}
  Cardinal AppHandle() override {
    Calls.push_back("AppHandle");
    return Handle;
  }
  // Parameter names and values are dropped here, unlike in OpenProcByName, so a test can check
  // only the procedure's name. The fixed 7 lets a test see that the return value was passed on.
  Integer ExecuteProcByName(const String& name, const std::vector<String>&, const std::vector<OleVariant>&,
                            OleVariant& out) override {
    Calls.push_back("ExecuteProcByName " + name);
    out = OutParamsToReturn;
    return 7;
  }
  // Leaves no line in Calls and does not touch the output argument.
  Integer ExecuteProcByName(const String&, OleVariant&) override { return 0; }
  bool ExecuteSQL(const WideString&) override {
    // The SQL text is not kept, so two different statements leave identical lines.
    Calls.push_back("ExecuteSQL");
    return true;
  }
  bool ExecuteSQL(const WideString&, const std::vector<TVarRec>&) override { return false; }
  String GetSettingControlNames() override { return String(); }
  // Grants every permission asked for, so paths for a refused user are not reached with this host.
  bool HasLimit(Cardinal) override { return true; }
  bool HasLimit(Cardinal, Byte) override { return true; }
  WideString LastError() override { return WideString(); }
  void LockScreen() override {}
  WideString LoginUserID() override { return u"00001"; }
  WideString LoginUserName() override { return u"admin"; }
  Integer LoginUserREC() override { return 1; }
  Integer LoginPublicPosID() override { return 1; }
  Integer MessageBox(const String&, const String&, Integer, Integer) override { return 0; }
  Integer OpenProcByName(const String&, const std::vector<String>&, const std::vector<OleVariant>&, OleVariant&,
                         OleVariant&) override {
    return 0;
  }
  Integer OpenProcByName(const String& name, const std::vector<String>& names, const std::vector<OleVariant>& values,
                         OleVariant& data) override {
    Calls.push_back("OpenProcByName " + name);
    LastParamNames = names;
    LastParamValues = values;
    // find, unlike operator[], does not add an empty packet for an unknown name. The packet is
    // encoded at each call, so a test may change Procs between calls.
    auto it = Procs.find(name);
    data = it == Procs.end() ? Variant::Null() : EncodeDataPacket(it->second);
    // Returns 0 whether or not the name was found; only Null data shows a missing entry.
    return 0;
  }
  // Forwards to the recording overload, so these calls also land in Calls and answer from Procs.
  Integer OpenProcByName(const String& name, OleVariant& data) override { return OpenProcByName(name, {}, {}, data); }
  Integer OpenProcByName(const String&, OleVariant&, OleVariant&) override { return 0; }
  bool OpenSQL(const WideString&, const std::vector<TVarRec>&, OleVariant&) override { return false; }
  // Every direct query is recorded and then fails with Null data.
  bool OpenSql(const WideString&, OleVariant& data) override {
    Calls.push_back("OpenSql");
    data = Variant::Null();
    return false;
  }
  bool Question(const String&, const String&) override { return true; }
  void RefIniPublicVar() override {}
  void RefMainCaption(const String&) override {}
  void RunPrintManage(const String&, TPrintItemList*, const OleVariant&, bool) override {}
  void RunPrintManage(const String&, TPrintItemList*, TRkBandGrid*, bool) override {}
  void RunPrintManage(const String&, TPrintItemList*, TRkBandGrid*, TRkBandGrid*) override {}
  bool SelectBaseic(TBasicType, const TSelectBasicParam&, TSelectBasicOptions, std::vector<TSelectBasicData>&,
                    Integer&, TParams*) override {
    return false;
  }
  void SetSettingControlNames(const String&) override {}
  Integer SetSubValue(const String&, const String&) override { return 0; }
  void SetSysSettingControl(const String&) override {}
  String SysCfgValue(const String&) override { return String(); }
  // ViewBill(151, 42, 1, true) becomes "ViewBill 151 42 1 modal"; a non-modal call has no suffix.
  void ViewBill(Integer type, Integer id, Integer erec, bool modal) override {
    Calls.push_back("ViewBill " + std::to_string(type) + " " + std::to_string(id) + " " + std::to_string(erec) +
                    (modal ? " modal" : ""));
  }
  // The title is written before the message, the reverse of the argument order.
  void ShowMsg(const String& msg, const String& title) override { Calls.push_back("ShowMsg " + title + " " + msg); }
  void ShowError(const String& msg, const String& title) override {
    Calls.push_back("ShowError " + title + " " + msg);
  }
  // Always confirms, and is recorded; Question also confirms but leaves no line.
  bool YesOrNo(const String& msg, const String& title) override {
    Calls.push_back("YesOrNo " + title + " " + msg);
    return true;
  }
  void InitGLabelBtnEdit(TComponent*) override {}
  void InitGLabelComBox(TComponent*) override {}
  void InitVchGridClass(TComponent*) override {}
  void InitBandGrid(TComponent*) override {}
  void InitGBitbtn(TComponent*) override {}
  void InitrkPanel(TComponent*) override {}
  void InitLabelEdit(TComponent*) override {}
  void UpdataSQLFromFile(const String&) override {}
  WideString GetBasicLocalValue(TFieldsList, const String&) override { return WideString(); }
  void OpenYBRetail() override { Calls.push_back("OpenYBRetail"); }
  void OpenYBRetailBack() override {}
  void OpenCanleRetail() override { Calls.push_back("OpenCanleRetail"); }
  bool SelectBilltypeList(Integer, String&, String&, const String&) override { return false; }
  String GetBillTypeList(Integer, const String&) override { return String(); }
};

class TFakeReportIntf : public TInterfacedObject, public IssReportIntf {
 public:
  std::vector<String> Calls;
  void OpenssReport(Integer no) override { Calls.push_back("OpenssReport " + std::to_string(no)); }
  void AddIntParam(const String& name, Integer v) override { Calls.push_back(name + "=" + std::to_string(v)); }
  // std::to_string prints six decimals, so 12.5 under qty is recorded as "qty=12.500000" and
  // expected lines must be written that way.
  void AddFloatParam(const String& name, double v) override { Calls.push_back(name + "=" + std::to_string(v)); }
  void AddStringParam(const String& name, const String& v) override { Calls.push_back(name + "=" + v); }
};

class TFakeDocument : public TInterfacedObject, public IVmMainBillTransRetail {
 public:
  TRkBandGrid* GetPrintGrid() override { return nullptr; }
  void BillPrint() override {}
  void AddPrintInfo(const String&, OleVariant&) override {}
  void AddPayInfo(Integer, double) override {}
  void AddPopMenu(TAction*) override {}
  void ClearData(Integer) override {}
  bool DeleteRow(Integer, bool) override { return false; }
  Integer GetBillStatus() override { return 0; }
  double GetTotal(Integer) override { return 0; }
  bool SaveAndAudit() override { return false; }
  bool SaveDraft() override { return false; }
  // The insurance tests' SQL uses 151 for sale bills and 152 for their returns.
  Integer BillType() override { return 151; }
  String GetBillCode() override { return "LS-001"; }
  TVmRkBandGrid* BandGrid() override { return nullptr; }
  OleVariant GetIndexData() override { return Variant::Null(); }
  OleVariant GetDetailData() override { return Variant::Null(); }
  bool ShowAcctount(const OleVariant&) override { return true; }
  Integer GetBillID() override { return 1; }
};
