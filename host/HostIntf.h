// The host stand-in's side of the host interfaces: the main interface over
// the host database, the report interface, the service-object getters and
// a retail document.
//
// What the real host showed on screen is one line of UTF-8 on the output
// stream here: message and error boxes, questions, reports with their
// parameters, bill views and the host's retail forms. The boxes and
// questions are also the system layer's message boxes, so a script answers
// them (a question's default is Yes) and finds them recorded. SQL and
// stored-procedure failures are the host's own: they print an error line,
// are kept for LastError, and answer False / -1 with Null data.
#pragma once

#include <ostream>
#include <utility>

#include "host/HostDatabase.h"
#include "host/HostFaults.h"
#include "platform/sys/SysLayer.h"
#include "plugin/uMainIntf.h"

class THostBasicDataLocal;
class THostBizControls;

// "True" or "False", as the host's screen shows a Boolean.
inline const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// Writes one line of the host's screen, GBK text converted to UTF-8.
class THostScreen {
 public:
  explicit THostScreen(std::ostream& out) : FOut(out) {}
  void Line(const String& gbkText);

  // A box the host's interface shows prints its own line; while it is
  // shown the box printer leaves it alone.
  void BeginHostBox() { ++FHostBoxes; }
  void EndHostBox() { --FHostBoxes; }
  bool InHostBox() const { return FHostBoxes > 0; }

 private:
  std::ostream& FOut;
  Integer FHostBoxes = 0;
};

// Prints the boxes that reach the system layer past the host's interface
// (the platform's own: an exception's error box, a box of the framework's
// Application) on the screen as the host's boxes print: "ErrorBox
// [CAPTION] TEXT" for an error or stop icon, "Question [CAPTION] TEXT ->
// ANSWER" for a box of more than one button, else "MessageBox [CAPTION]
// TEXT". It wraps the message-box answerer in place when it is made (the
// script's answers still decide) and puts it back when it goes: make it
// after whatever installs that answerer, free it before.
class THostBoxPrinter {
 public:
  explicit THostBoxPrinter(THostScreen& screen);
  ~THostBoxPrinter();
  THostBoxPrinter(const THostBoxPrinter&) = delete;
  THostBoxPrinter& operator=(const THostBoxPrinter&) = delete;

 private:
  static int32_t Answer(void* data, const KeloMsgBoxRecord* box);
  THostScreen& FScreen;
  KeloMsgBoxAnswerFn FOld = nullptr;
  void* FOldData = nullptr;
};

class THostMainIntf : public TInterfacedObject, public IVmMainintf {
 public:
  THostMainIntf(THostDatabase& db, THostScreen& screen);

  void AddAction(IInterface* Action, const String& Caption, Integer ImageIndex, TShortCut ShortCut) override;
  Cardinal AppHandle() override { return FAppHandle; }
  Integer ExecuteProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                            const std::vector<OleVariant>& ParamValues, OleVariant& OutParams) override;
  Integer ExecuteProcByName(const String& ProcName, OleVariant& OutParams) override;
  bool ExecuteSQL(const WideString& SQL) override;
  bool ExecuteSQL(const WideString& SQL, const std::vector<TVarRec>& Args) override;
  String GetSettingControlNames() override { return FSettingControlNames; }
  bool HasLimit(Cardinal) override { return true; }
  bool HasLimit(Cardinal, Byte) override { return true; }
  WideString LastError() override;
  void LockScreen() override {}
  WideString LoginUserID() override { return u"00001"; }
  WideString LoginUserName() override;
  Integer LoginUserREC() override { return 1; }
  Integer LoginPublicPosID() override { return 1; }
  Integer MessageBox(const String& Text, const String& Caption, Integer Flags, Integer DefaultButton) override;
  Integer OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                         const std::vector<OleVariant>& ParamValues, OleVariant& Data,
                         OleVariant& OutParams) override;
  Integer OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                         const std::vector<OleVariant>& ParamValues, OleVariant& Data) override;
  Integer OpenProcByName(const String& ProcName, OleVariant& Data) override;
  Integer OpenProcByName(const String& ProcName, OleVariant& Data, OleVariant& OutParams) override;
  bool OpenSQL(const WideString& SQL, const std::vector<TVarRec>& Args, OleVariant& Data) override;
  bool OpenSql(const WideString& SQL, OleVariant& Data) override;
  bool Question(const String& Text, const String& Caption) override;
  void RefIniPublicVar() override {}
  void RefMainCaption(const String& Caption) override;
  void RunPrintManage(const String& TemplateName, TPrintItemList* Items, const OleVariant& Data,
                      bool Preview) override;
  void RunPrintManage(const String& TemplateName, TPrintItemList* Items, TRkBandGrid* Grid, bool Preview) override;
  void RunPrintManage(const String& TemplateName, TPrintItemList* Items, TRkBandGrid* Master,
                      TRkBandGrid* Detail) override;
  bool SelectBaseic(TBasicType BasicType, const TSelectBasicParam& Param, TSelectBasicOptions Options,
                    std::vector<TSelectBasicData>& Selected, Integer& SelectedCount, TParams* Params) override;
  void SetSettingControlNames(const String& Names) override { FSettingControlNames = Names; }
  Integer SetSubValue(const String&, const String&) override { return 0; }
  void SetSysSettingControl(const String&) override {}
  String SysCfgValue(const String&) override { return String(); }
  void ViewBill(Integer BillType, Integer BillID, Integer BillERec, bool ShowModal) override;
  void ShowMsg(const String& Msg, const String& Title) override;
  void ShowError(const String& Msg, const String& Title) override;
  bool YesOrNo(const String& Msg, const String& Title) override;
  // The business controls are set up by the session's THostBizControls
  // (nothing without one).
  void InitGLabelBtnEdit(TComponent* c) override;
  void InitGLabelComBox(TComponent* c) override;
  void InitVchGridClass(TComponent*) override {}
  void InitBandGrid(TComponent*) override {}
  void InitGBitbtn(TComponent* c) override;
  void InitrkPanel(TComponent* c) override;
  void InitLabelEdit(TComponent* c) override;
  void SetBizControls(THostBizControls* AControls) { FBizControls = AControls; }
  void UpdataSQLFromFile(const String& FileName) override;
  // The text of a field of a master-data record, from the session's
  // master-data cache; "" without one.
  WideString GetBasicLocalValue(TFieldsList Field, const String& TypeID) override;
  void SetBasicDataLocal(THostBasicDataLocal* ACache) { FBasicDataLocal = ACache; }
  // Planned failures of procedures, "ExecuteSQL" and "OpenSql".
  THostFaults& Faults() { return FFaults; }
  void OpenYBRetail() override;
  void OpenYBRetailBack() override;
  void OpenCanleRetail() override;
  bool SelectBilltypeList(Integer, String&, String&, const String&) override { return false; }
  String GetBillTypeList(Integer, const String&) override { return String(); }

 private:
  // Runs a procedure; failures become the host's error line and -1.
  Integer RunProc(const String& ProcName, const std::vector<String>& ParamNames,
                  const std::vector<OleVariant>& ParamValues, OleVariant* Data, OleVariant* OutParams);
  bool RunQuery(const String& sql, OleVariant& Data);
  void HostError(const String& text);

  THostDatabase& FDb;
  THostScreen& FScreen;
  Cardinal FAppHandle;
  String FLastError;
  String FSettingControlNames;
  THostBasicDataLocal* FBasicDataLocal = nullptr;
  THostBizControls* FBizControls = nullptr;
  THostFaults FFaults;
};

class THostReportIntf : public TInterfacedObject, public IssReportIntf {
 public:
  explicit THostReportIntf(THostScreen& screen) : FScreen(screen) {}
  // One line: the report number and the parameters added since the last
  // report, in order.
  void OpenssReport(Integer ReportNo) override;
  void AddIntParam(const String& Name, Integer Value) override;
  void AddFloatParam(const String& Name, double Value) override;
  void AddStringParam(const String& Name, const String& Value) override;

 private:
  THostScreen& FScreen;
  std::vector<std::pair<String, String>> FParams;
};

class THostBasicRecordAll;
class THostFuncHandler;
class THostMenuDBHelpher;
class THostSelectVchtypeClass;
class THostServiceEvents;
class THostDateFavorites;
class THostAssist;

// The host's shared service objects of one session, made once over the
// session's database for the login user and owned here (the plug-in never
// frees them). The session frees this object only after the plug-in is
// unloaded. Getters of services the stand-in does not have answer null.
class THostExistForm : public TInterfacedObject, public IExistForm {
 public:
  THostExistForm(THostDatabase& db, THostScreen& screen, const String& loginEtypeID);
  ~THostExistForm() override;

  TBasicFieldConfigClass* GetBasicFieldConfigClass1() override { return FFieldConfig; }
  TGBasicDataLocalClass* GetGBasicDataLocalClass1() override;
  TBasicRecordAll_C* GetBasicRecordAll_C1() override;
  TRKConfigFile* GetrkConfigFile1() override { return nullptr; }
  TGGridFieldConfigClass* GetGGridFieldConfigClass1() override { return FGridConfig; }
  TSelectCostModeClass* GetSelectCostModeClass3() override { return nullptr; }
  TSelectVchtypeClass* GetSelectVchtypeClass1() override;
  TLimitData* GetLimitData1() override { return FLimit; }
  TRkImageManClass* GetRkImageManClass1() override { return nullptr; }
  TRkColorManiData* GetRkColorManiData1() override { return nullptr; }
  TVchCalcClass* GetVchCalcClass1() override { return nullptr; }
  TFavoriteStockHandler* GetFavoriteStockHandler1() override { return FFavorites; }
  TRkSelfBasicTypeAccess* GetRkSelfBasicTypeAccess1() override { return FSelfTypes; }
  TRkLayoutAccess* GetRkLayoutAccess1() override { return FLayout; }
  TrkMenuDBHelpher* GetrkMenuDBHelpher1() override;
  TrkFuncHandler* GetrkFuncHandler1() override;
  TrkFuncRelateHandler* GetrkFuncRelateHandler1() override { return FRelate; }
  TRkMsgAccess* GetRkMsgAccess1() override { return nullptr; }
  TrkGridToolsPanelHelper* GetrkGridToolsPanelHelper1() override { return nullptr; }
  TrkAssitDataHelper* GetrkAssitDataHelper1() override { return FAssistHelper; }
  TOnLogLoad GetRkLogLoad() override { return TOnLogLoad(); }
  TOnLogAdd GetRkLogAdd() override;
  TRKDateSubsecDBHelper* GetFDateDBHelper() override { return FDateGroups; }

  // Frees what a plug-in's framework copy made inside these objects (with
  // its own classes), while the plug-in's code is still loaded; called
  // just before the plug-in is unloaded.
  void ReleasePluginObjects();

  // The same objects with their host classes.
  THostBasicDataLocal* BasicDataLocal() const { return FCache; }
  THostBasicRecordAll* BasicRecordAll() const { return FFields; }
  THostFuncHandler* Functions() const { return FFunctions; }
  THostMenuDBHelpher* Menus() const { return FMenus; }
  const String& LoginEtypeID() const { return FLoginEtypeID; }
  THostBizControls* BizControls() const { return FBizControls.get(); }

 private:
  String FLoginEtypeID;
  TOwned<THostServiceEvents> FEvents;
  TOwned<THostDateFavorites> FDateFav;
  TOwned<THostAssist> FAssist;
  TOwned<TComponent> FOwner;  // owns every object below
  THostBasicRecordAll* FFields = nullptr;
  TBasicFieldConfigClass* FFieldConfig = nullptr;
  TGGridFieldConfigClass* FGridConfig = nullptr;
  THostBasicDataLocal* FCache = nullptr;
  TRkLayoutAccess* FLayout = nullptr;
  TRkSelfBasicTypeAccess* FSelfTypes = nullptr;
  TLimitData* FLimit = nullptr;
  THostFuncHandler* FFunctions = nullptr;
  THostMenuDBHelpher* FMenus = nullptr;
  TrkFuncRelateHandler* FRelate = nullptr;
  THostSelectVchtypeClass* FVchType = nullptr;
  TOwned<THostBizControls> FBizControls;
  TRKDateSubsecDBHelper* FDateGroups = nullptr;
  TFavoriteStockHandler* FFavorites = nullptr;
  TrkAssitDataHelper* FAssistHelper = nullptr;
};
