// The plug-in's interfaces as the host sees them: the identity object
// (IVmPlugInfo) and the retail plug object's chain IVmPlugin ->
// IVmTransPlugin -> IRetailBillPlugin -> IRetailPlugin, every slot in the
// host's order, with the interfaces declared beside them that no class of
// the plug-in implements.
//
// Host and plug-in are built with one compiler and one ABI, so a slot is a
// virtual function in declaration order; the original's stdcall and its
// managed-result convention become ordinary C++ results, except where an
// answer may leave the caller's result variable as it was (DownURL): there
// the variable is passed by reference. Interfaces derive
// from IInterface through a virtual edge so that one object implementing
// several of them has one count. An interface for which the host gave no
// IID carries a zero GUID, which no interface table offers.
#pragma once

#include "platform/rtl/Object.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Variant.h"

class TRkBandGrid;
class IVmMainintf;
class IVmMainTransinfo;
class IExistForm;
class IssReportIntf;

// The kind of plug-in (one byte).
enum class TPlugTransType : uint8_t { pttSystem, pttRetail, pttRetailBill, pttBill, pptReport, pptOther };

// When the host runs the plug-in (one byte); the set is one byte, bit n for ordinal n.
enum class TPlugAutoRunType : uint8_t { ptrNone, prtPublic, prtLocalBasic, prtMenu, prtFaceAction };
using TPlugAutoRunTypeSet = Set<TPlugAutoRunType, 8>;

// No IID of its own: reached only through a descendant.
constexpr TGUID NoIID{};

class IVmPlugInfo : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}");
  virtual WideString GetKeyName() = 0;
  virtual void Reserved1() = 0;
  virtual WideString GetPlugProcName() = 0;
  virtual WideString GetPlugName() = 0;
  virtual TPlugTransType GetPlugType() = 0;
  virtual WideString GetPlugText() = 0;
  virtual WideString GetPlugDate() = 0;
  virtual WideString GetPlugVersion() = 0;
  virtual bool GetPlugIsAuto() = 0;
  virtual TPlugAutoRunTypeSet PlugAutoRun() = 0;
  virtual bool GetPlugIsConfig() = 0;
  virtual bool PlugConfig() = 0;
  virtual void Reserved2() = 0;
  virtual WideString GetUpdateSQLFilePath() = 0;
  virtual void Reserved3() = 0;
  // 8-bit (GBK) texts, not wide ones: one menu line each, ending in CR LF.
  virtual String PlunParentMenuInfo() = 0;
  virtual String PlunMenuInfo() = 0;

 protected:
  ~IVmPlugInfo() = default;
};

class IVmPlugin : public virtual IInterface {
 public:
  static constexpr TGUID IID = NoIID;
  virtual void About() = 0;
  virtual bool CheckVersion(const String& Version) = 0;
  // Result is the caller's variable; an implementation that has no URL
  // leaves it as it was.
  virtual void DownURL(String& Result) = 0;
  virtual void ExecuteAction(Integer ActionID) = 0;
  virtual String GetLastError() = 0;
  virtual Integer GetLastErrorID() = 0;
  virtual void InitPlugin(IVmMainintf* MainIntf) = 0;
  virtual void InitTransPlugin(IVmMainTransinfo* TransInfo) = 0;
  virtual void InitExistInterFace(IExistForm* ExistForm) = 0;
  virtual void InitReportInterFace(IssReportIntf* ReportIntf) = 0;
  virtual void ClearPlugInfo() = 0;

 protected:
  ~IVmPlugin() = default;
};

class IVmTransPlugin : public IVmPlugin {
 public:
  static constexpr TGUID IID = NoIID;
  virtual bool BeforeSave(OleVariant& Data) = 0;
  virtual bool AfterSave(OleVariant& Data) = 0;
  virtual bool BeforePrint(OleVariant& Master, OleVariant& Detail) = 0;
  virtual bool CheckData(OleVariant& Data) = 0;
  virtual bool CheckGridRow(Integer Row, OleVariant& Data) = 0;
  virtual void IniGridFields(TRkBandGrid* Grid) = 0;

 protected:
  ~IVmTransPlugin() = default;
};

class IRetailBillPlugin : public IVmTransPlugin {
 public:
  static constexpr TGUID IID = NoIID;
  virtual bool BeforeVipCard(OleVariant& Data) = 0;
  virtual bool AfterVipCard(OleVariant& Data) = 0;
  virtual bool BeforePtyeInsert(OleVariant& Data) = 0;
  virtual bool AfterPtyeInsert(Integer Row, OleVariant& Data) = 0;
  virtual bool BeforeAcct(OleVariant& Data) = 0;
  virtual bool AfterAcct(OleVariant& Data) = 0;

 protected:
  ~IRetailBillPlugin() = default;
};

class IRetailPlugin : public IRetailBillPlugin {
 public:
  static constexpr TGUID IID = MakeGUID("{8F4EC49D-172D-4E1A-9D6A-3C5123933F5F}");
  virtual bool GetSBCard(OleVariant& CardInfo) = 0;
  virtual void ShowSBCard() = 0;
  virtual bool ClearCardInfo() = 0;
  virtual bool ssEvaluateBalance() = 0;
  virtual bool ssBalance() = 0;
  virtual bool ssClearEvaluateBalance() = 0;
  virtual bool ssClearCloseMulAccount() = 0;
  virtual bool CanelBalance() = 0;
  virtual bool CheckCanUseSS() = 0;
  virtual bool ssNeedEvaluateBalance() = 0;
  virtual bool IsNeedReadCard() = 0;
  virtual bool IsNeedPtypDZ() = 0;
  virtual void ssPtypeDz() = 0;
  virtual OleVariant ssPrintItems() = 0;
  virtual bool IsNeedRetailBack() = 0;
  virtual void ssBalaInfo(OleVariant& BalaInfo) = 0;
  virtual bool ssInit() = 0;
  virtual bool ssFree() = 0;
  virtual bool ssConfig() = 0;
  virtual String GetConfigPostCode() = 0;

 protected:
  ~IRetailPlugin() = default;
};

// Declared beside the others; no class of the plug-in implements them.
class IBillPlugin : public IVmTransPlugin {
 public:
  static constexpr TGUID IID = NoIID;
  virtual void SetBillType(Integer BillType) = 0;

 protected:
  ~IBillPlugin() = default;
};

class IReportPlugin : public IVmPlugin {
 public:
  static constexpr TGUID IID = NoIID;
  virtual Integer GetModuleNo() = 0;

 protected:
  ~IReportPlugin() = default;
};

class ISysPlugin : public IVmPlugin {
 public:
  static constexpr TGUID IID = NoIID;

 protected:
  ~ISysPlugin() = default;
};

class IOtherPlugin : public IVmPlugin {
 public:
  static constexpr TGUID IID = NoIID;

 protected:
  ~IOtherPlugin() = default;
};
