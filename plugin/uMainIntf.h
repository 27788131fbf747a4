// The host's interfaces as the plug-in holds them: the main interface
// IVmMainintf (every slot in the host's order), the service-object getters
// IExistForm, the report interface IssReportIntf and the document
// interfaces of a retail bill.
//
// Slots are virtual functions in declaration order (one compiler, one ABI
// on both sides; the original's stdcall and register conventions have no
// counterpart here). Open arrays become vectors, var arguments references,
// managed results ordinary results. Datasets travel as data packets and
// parameter lists as parameter packets (platform/db/Packets.h) in the
// OleVariant arguments. The classes of the objects that cross (grids, print
// item lists, the host's service objects) are only named here; their
// declarations are shared with the host and come with their subsystems.
// None of these interfaces has an IID: the host hands them in directly.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/db/Params.h"
#include "platform/rtl/Format.h"
#include "plugin/uPlugClentIntf.h"

// Classes of the shared framework that cross the boundary.
class TRkBandGrid;
class TVmRkBandGrid;
class TVmVchGridClass;
class TPrintItemList;
class TAction;
// The host's service objects behind IExistForm (owned by the host).
class TBasicFieldConfigClass;
class TGBasicDataLocalClass;
class TBasicRecordAll_C;
class TRKConfigFile;
class TGGridFieldConfigClass;
class TSelectCostModeClass;
class TSelectVchtypeClass;
class TLimitData;
class TRkImageManClass;
class TRkColorManiData;
class TVchCalcClass;
class TFavoriteStockHandler;
class TRkSelfBasicTypeAccess;
class TRkLayoutAccess;
class TrkMenuDBHelpher;
class TrkFuncHandler;
class TrkFuncRelateHandler;
class TRkMsgAccess;
class TrkGridToolsPanelHelper;
class TrkAssitDataHelper;
class TRKDateSubsecDBHelper;
// Master-data vocabulary of the business controls.
enum class TBasicType : uint8_t;
enum class TFieldsList : uint16_t;
enum class TSelectBasicOption : uint8_t;
using TSelectBasicOptions = Set<TSelectBasicOption>;
struct TSelectBasicParam;
struct TSelectBasicData;
struct TrkChangeLog;

using TShortCut = uint16_t;

// The host's change-log events handed out by IExistForm; the business
// controls that call them fix their arguments.
using TOnLogLoad = Delegate<void(TObject* Sender)>;
using TOnLogAdd = Delegate<void(TObject* Sender, TrkChangeLog& Log)>;

class IVmMainintf : public virtual IInterface {
 public:
  static constexpr TGUID IID = NoIID;
  virtual void AddAction(IInterface* Action, const String& Caption, Integer ImageIndex, TShortCut ShortCut) = 0;
  virtual Cardinal AppHandle() = 0;
  // Output parameters come back as a parameter packet in OutParams.
  virtual Integer ExecuteProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                    const std::vector<OleVariant>& ParamValues, OleVariant& OutParams) = 0;
  virtual Integer ExecuteProcByName(const String& ProcName, OleVariant& OutParams) = 0;
  virtual bool ExecuteSQL(const WideString& SQL) = 0;
  virtual bool ExecuteSQL(const WideString& SQL, const std::vector<TVarRec>& Args) = 0;
  virtual String GetSettingControlNames() = 0;
  virtual bool HasLimit(Cardinal LimitNo) = 0;
  virtual bool HasLimit(Cardinal LimitNo, Byte LimitKind) = 0;
  virtual WideString LastError() = 0;
  virtual void LockScreen() = 0;
  virtual WideString LoginUserID() = 0;
  virtual WideString LoginUserName() = 0;
  virtual Integer LoginUserREC() = 0;
  virtual Integer LoginPublicPosID() = 0;
  virtual Integer MessageBox(const String& Text, const String& Caption, Integer Flags, Integer DefaultButton) = 0;
  virtual Integer OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                 const std::vector<OleVariant>& ParamValues, OleVariant& Data,
                                 OleVariant& OutParams) = 0;
  // The result set comes back as a data packet in Data.
  virtual Integer OpenProcByName(const String& ProcName, const std::vector<String>& ParamNames,
                                 const std::vector<OleVariant>& ParamValues, OleVariant& Data) = 0;
  virtual Integer OpenProcByName(const String& ProcName, OleVariant& Data) = 0;
  virtual Integer OpenProcByName(const String& ProcName, OleVariant& Data, OleVariant& OutParams) = 0;
  virtual bool OpenSQL(const WideString& SQL, const std::vector<TVarRec>& Args, OleVariant& Data) = 0;
  virtual bool OpenSql(const WideString& SQL, OleVariant& Data) = 0;
  virtual bool Question(const String& Text, const String& Caption) = 0;
  virtual void RefIniPublicVar() = 0;
  virtual void RefMainCaption(const String& Caption) = 0;
  virtual void RunPrintManage(const String& TemplateName, TPrintItemList* Items, const OleVariant& Data,
                              bool Preview) = 0;
  virtual void RunPrintManage(const String& TemplateName, TPrintItemList* Items, TRkBandGrid* Grid,
                              bool Preview) = 0;
  virtual void RunPrintManage(const String& TemplateName, TPrintItemList* Items, TRkBandGrid* Master,
                              TRkBandGrid* Detail) = 0;
  virtual bool SelectBaseic(TBasicType BasicType, const TSelectBasicParam& Param, TSelectBasicOptions Options,
                            std::vector<TSelectBasicData>& Selected, Integer& SelectedCount, TParams* Params) = 0;
  virtual void SetSettingControlNames(const String& Names) = 0;
  virtual Integer SetSubValue(const String& Name, const String& Value) = 0;
  virtual void SetSysSettingControl(const String& Names) = 0;
  virtual String SysCfgValue(const String& Name) = 0;
  virtual void ViewBill(Integer BillType, Integer BillID, Integer BillERec, bool ShowModal) = 0;
  // Message boxes take the text first and the caption second.
  virtual void ShowMsg(const String& Msg, const String& Title) = 0;
  virtual void ShowError(const String& Msg, const String& Title) = 0;
  virtual bool YesOrNo(const String& Msg, const String& Title) = 0;
  virtual void InitGLabelBtnEdit(TComponent* Control) = 0;
  virtual void InitGLabelComBox(TComponent* Control) = 0;
  virtual void InitVchGridClass(TComponent* Control) = 0;
  virtual void InitBandGrid(TComponent* Control) = 0;
  virtual void InitGBitbtn(TComponent* Control) = 0;
  virtual void InitrkPanel(TComponent* Control) = 0;
  virtual void InitLabelEdit(TComponent* Control) = 0;
  virtual void UpdataSQLFromFile(const String& FileName) = 0;
  virtual WideString GetBasicLocalValue(TFieldsList Field, const String& TypeID) = 0;
  virtual void OpenYBRetail() = 0;
  virtual void OpenYBRetailBack() = 0;
  virtual void OpenCanleRetail() = 0;
  virtual bool SelectBilltypeList(Integer Kind, String& BillTypes, String& BillNames, const String& Default) = 0;
  virtual String GetBillTypeList(Integer Kind, const String& Default) = 0;

  // The property SettingControlNames.
  String SettingControlNames() { return GetSettingControlNames(); }

 protected:
  ~IVmMainintf() = default;
};

class IExistForm : public virtual IInterface {
 public:
  static constexpr TGUID IID = NoIID;
  virtual TBasicFieldConfigClass* GetBasicFieldConfigClass1() = 0;
  virtual TGBasicDataLocalClass* GetGBasicDataLocalClass1() = 0;
  virtual TBasicRecordAll_C* GetBasicRecordAll_C1() = 0;
  virtual TRKConfigFile* GetrkConfigFile1() = 0;
  virtual TGGridFieldConfigClass* GetGGridFieldConfigClass1() = 0;
  virtual TSelectCostModeClass* GetSelectCostModeClass3() = 0;
  virtual TSelectVchtypeClass* GetSelectVchtypeClass1() = 0;
  virtual TLimitData* GetLimitData1() = 0;
  virtual TRkImageManClass* GetRkImageManClass1() = 0;
  virtual TRkColorManiData* GetRkColorManiData1() = 0;
  virtual TVchCalcClass* GetVchCalcClass1() = 0;
  virtual TFavoriteStockHandler* GetFavoriteStockHandler1() = 0;
  virtual TRkSelfBasicTypeAccess* GetRkSelfBasicTypeAccess1() = 0;
  virtual TRkLayoutAccess* GetRkLayoutAccess1() = 0;
  virtual TrkMenuDBHelpher* GetrkMenuDBHelpher1() = 0;
  virtual TrkFuncHandler* GetrkFuncHandler1() = 0;
  virtual TrkFuncRelateHandler* GetrkFuncRelateHandler1() = 0;
  virtual TRkMsgAccess* GetRkMsgAccess1() = 0;
  virtual TrkGridToolsPanelHelper* GetrkGridToolsPanelHelper1() = 0;
  virtual TrkAssitDataHelper* GetrkAssitDataHelper1() = 0;
  virtual TOnLogLoad GetRkLogLoad() = 0;
  virtual TOnLogAdd GetRkLogAdd() = 0;
  virtual TRKDateSubsecDBHelper* GetFDateDBHelper() = 0;

 protected:
  ~IExistForm() = default;
};

// Host reports: parameters are added by name first, then the report is
// opened by number.
class IssReportIntf : public virtual IInterface {
 public:
  static constexpr TGUID IID = NoIID;
  virtual void OpenssReport(Integer ReportNo) = 0;
  virtual void AddIntParam(const String& Name, Integer Value) = 0;
  virtual void AddFloatParam(const String& Name, double Value) = 0;
  virtual void AddStringParam(const String& Name, const String& Value) = 0;

 protected:
  ~IssReportIntf() = default;
};

class IVmMainTransinfo : public virtual IInterface {
 public:
  static constexpr TGUID IID = NoIID;
  virtual TRkBandGrid* GetPrintGrid() = 0;
  virtual void BillPrint() = 0;
  virtual void AddPrintInfo(const String& Name, OleVariant& Value) = 0;

 protected:
  ~IVmMainTransinfo() = default;
};

class IVmMainTrnas : public IVmMainTransinfo {
 public:
  static constexpr TGUID IID = NoIID;
  virtual void AddPayInfo(Integer PayType, double Amount) = 0;
  virtual void AddPopMenu(TAction* Action) = 0;
  virtual void ClearData(Integer Kind) = 0;
  virtual bool DeleteRow(Integer Row, bool Ask) = 0;
  virtual Integer GetBillStatus() = 0;
  virtual double GetTotal(Integer Kind) = 0;
  virtual bool SaveAndAudit() = 0;
  virtual bool SaveDraft() = 0;
  virtual Integer BillType() = 0;

 protected:
  ~IVmMainTrnas() = default;
};

class IVmMainTransBill : public IVmMainTrnas {
 public:
  static constexpr TGUID IID = NoIID;
  virtual TVmVchGridClass* VchGrid() = 0;

 protected:
  ~IVmMainTransBill() = default;
};

// The retail document. InitTransPlugin receives it as IVmMainTransinfo;
// the host guarantees that the object it hands in is one of these.
class IVmMainBillTransRetail : public IVmMainTrnas {
 public:
  static constexpr TGUID IID = NoIID;
  virtual String GetBillCode() = 0;
  virtual TVmRkBandGrid* BandGrid() = 0;
  virtual OleVariant GetIndexData() = 0;
  virtual OleVariant GetDetailData() = 0;
  virtual bool ShowAcctount(const OleVariant& PayInfo) = 0;
  virtual Integer GetBillID() = 0;

 protected:
  ~IVmMainBillTransRetail() = default;
};
