// rkGTypeDefine: the vocabulary in which the business controls and grids
// speak about master data: the kinds (TBasicType), the field ordinals
// (TFieldsList), the small enumerations of selections, columns and grid
// kinds, the selection records exchanged with the host, the column
// definition TGridFieldType and the choice lists.
//
// TFieldsList ordinals cross to the host (its field table and stored grid
// layouts are keyed by them), so no name may move: the static_asserts
// below pin every block's first and last ordinal. The blocks run one per
// kind, each opening with the kind's typeid field; a block's last name
// (flA_P, flP_B, ...) only separates it from the next. Which ordinals play
// which role is the product catalogue's business (BGFunctions_C_Tovu),
// never read from this order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/rkTypeDefine.h"
#include "platform/classes/Classes.h"
#include "platform/classes/Component.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/System.h"

class TvqCustomStdColumn;

enum class TBasicType : uint8_t {
  btNo, btAtype, btPtype, btBtype, btEtype, btKtype, btGtype, btDtype, btRtype, btVchType, btMtype, btNType,
  btCSType, btLBType, btAll
};
using TBasicTypes = Set<TBasicType>;
constexpr int BasicTypeCount = 15;

enum class TFieldsList : uint16_t {
  // Ahead of the blocks.
  flNull = 0, flBegin,
  // 2..15: btAtype.
  flATypeid, flASonnum, flARec, flASoncount, flAParid, flAFullName, flAUserCode, flAName, flANamePy, flAMemo,
  flAPYZJM, flAWBZJM, flAComment, flA_P,
  // 16..131: btPtype.
  flPTypeid, flPSonnum, flPRec, flPSoncount, flPParid, flPFullName, flPUserCode, flPPYZJM, flPName,
  flPNamePY, flPUnit1, flPUnit2, flPStandard, flPType, flPArea, flPMemo, flPWBZJM, flPComment, flPBarCode,
  flPPermit, flPTrademark, flPPreprice1, flPPreprice2, flPPreprice3, flPPreprice4, flPPreprice5,
  flPPreprice6, flPPreprice7, flPPreprice8, flPPreprice9, flPPreprice10, flPPreprice11, flPPreprice12,
  flPPreprice13, flPPreprice14, flPPreprice15, flPRetailPrice, flPRecPrice, flPStdBatchPrice,
  flPStdRetailPrice, flPltax, flPUsefulLifeday, flPUsefulLifeMonth, flPUnitRate1, flPMinPrice, flPMaxPrice,
  flPValidCheck, flPKindOfQlyCheck, flPE_Name, flPRx, flPOTC, flPIsRx, flPLowCostPrice, flPIsMedicare,
  flPCostType, flPD_Std, flPif_tiny, flPTinyUnit, flPTInyRate, flPTinyPrice, flPStorageCnd, flPChymistryName,
  flPChymistryPy, flPszClassify, flPConserve, flPVipPrice, flPIfVip, flPProArea, flPClassId, flPTypeStatus,
  flPIsDis, flPGMP, flPTCWay, flPifhyjf, flPStopSale, flPsafestockdays, flPAddDate, flPEditDate,
  flPValDateType, flPPermitNoPeriod, flPUseWay, flPUseNum, flPFlags, flPCustom1, flPCustom2, flPCustom3,
  flPCustom4, flPCustom5, flPCustom6, flPCustom7, flPCustom8, flPCustom9, flPCustom10, flPCommRetailPrice,
  flPCommRetailPriceLimit, flPGMPCode, flPGMPPeriod, flPBaseMedication, flphaveright, flpOutStockLaw,
  flPValidityDays, flPunit3, flPUnitRate2, flPMZSFtype, flPDefaultSupRec, flPCustom11, flPCustom12,
  flPCustom13, flPCustom14, flPCustom15, flPCustom16, flPCustom17, flPCustom18, flPCustom19, flPCustom20,
  flP_B,
  // 132..210: btBtype.
  flBtypeid, flBSonnum, flBRec, flBSoncount, flBParid, flBFullName, flBUserCode, flBPYZJM, flBName,
  flBNamePy, flBAddress, flBPhone, flBFax, flBEmail, flBPostCode, flBBank, flBBankAccounts, flBPerson,
  flBTaxNumber, flBMemo, flBWBZJM, flBComment, flBArea, flBArTotal, flBApTotal, flBArTotal00, flBApTotal00,
  flBPriceMode, flBCredit, flBValidCheck, flBfirstCheck, flBCreditDays, flBtypeFlags, flBUnitType,
  flBID_Card, flBCorporation, flBProjectType, flBCharter, flBLicense, flBscope, flBSendWay, flBEtypeId,
  flBStopSale, flBGSPValidityPeriod, flBBusinessLicenceNO, flBAdmitLicenceName, flBAdmitLicenceNO,
  flBAddDate, flBEditDate, flBCustom1, flBCustom2, flBCustom3, flBCustom4, flBCustom5, flBCustom6,
  flBCustom7, flBCustom8, flBCustom9, flBCustom10, flBGMPGSPCode, flBHaveRight, flBYfQuota, flBYSTotal,
  flBYFTotal, flBYsTotal00, flBYFTotal00, flBckdz, flBJSBRec, flBCustom11, flBCustom12, flBCustom13,
  flBCustom14, flBCustom15, flBCustom16, flBCustom17, flBCustom18, flBCustom19, flBCustom20, flB_E,
  // 211..257: btEtype.
  flEtypeid, flESonnum, flERec, flESoncount, flEParid, flEFullName, flEUserCode, flEPYZJM, flENamePy,
  flEBirthday, flEDepartment, flEMemo, flEAddr, flETel, flECredit, flEPosId, flESex, flEdu_Level,
  flESpecialty, flESchool, flEGraduate_Date, flEDuty, flETechnic_Level, flEStation, flEWorkTime,
  flEWorkCompetency, flECertificate, flECertificate_Dept, flETrain_Dept, flEWork_No, flEArchives_No,
  flEIsAllow, flEIsContactMedical, flEType, flESaleDiscount, flEIfConLowPrice, flELowPriceSelBL,
  flEBenefitScope, flECustom1, flECustom2, flECustom3, flECustom4, flECustom5, flEDoctorNo, flEDoctorDate,
  flEDoctorCode, flE_K,
  // 258..275: btKtype.
  flKtypeid, flKSonnum, flKRec, flKSoncount, flKParid, flKFullName, flKUserCode, flKPYZJM, flKName,
  flKNamePy, flKMemo, flKWBZJM, flKComment, flKType, flKUse, flKGoodsManage, flKHaveRight, flK_D,
  // 276..289: btDtype.
  flDTypeid, flDSonnum, flDRec, flDSoncount, flDParid, flDFullName, flDUserCode, flDName, flDNamePy, flDMemo,
  flDWBZJM, flDComment, flDFlags, flD_V,
  // 290..296: btVchType.
  flVTypeid, flVSonnum, flVFullname, flVNumberHead, flVVchtype, flVVersion, flV_R,
  // 297..308: btRtype.
  flRTypeid, flRSonnum, flRRec, flRSoncount, flRParid, flRFullName, flRUserCode, flRNamePy, flRMemo,
  flRWBZJM, flRComment, flR_M,
  // 309..332: btMtype.
  flMTypeId, flMPosid, flMSonnum, flMRec, flMFullName, flMUserCode, flMMemo, flMPYZJM, flMWBZJM, flMComment,
  flMName, flMBtypeId, flMStockId, flMBackGoods, flMPosType, flMPriceMode, flMConnectType, flMPtoBID,
  flMSendWay, flMCreditdays, flMManageRec, flMFlags, flMCostRate, flM_G,
  // 333..349: btGtype.
  flGTypeid, flGRec, flGSonnum, flGFullName, flGUserCode, flGMemo, flGPYZJM, flGWBZJM, flGComment,
  flGCheckIng, flGKtypeId, flGAcreage, flGCubage, flGDuty, flGLtype, flGStorage, flG_CS,
  // 350..369: btCSType.
  flCSTypeid, flCSRec, flCSParid, flCSSonCount, flCSSonnum, flCSUserCode, flCSFullName, flCSPYCode, flCSName,
  flCSEMail, flCSFaxNo, flCSTel, flCSAddDate, flCSAdress, flCSPostCode, flCSContact, flCSComment,
  flCSBusinessNO, flCSAdmitLicenceNO, flCS_LB,
  // 370..379: btLBType.
  flLBTypeid, flLBRec, flLBParid, flLBSonCount, flLBSonnum, flLBFullName, flLBUserCode, flLBUnit,
  flLBComment, flR_N,
  // 380..414: fields that are no master data.
  flNQty, flNPrice, flNHanTaxPrice, flNTotal, flNDiscount, flNTaxRate, flNMemo, flNInt, flNDate, flNVchtype,
  flVSF1, flVSF2, flVSF3, flVSF4, flVSF5, flVSF6, flVSF7, flVSF8, flVSF9, flVSF10, flDSF1, flDSF2, flDSF3,
  flDSF4, flDSF5, flDSF6, flDSF7, flDSF8, flDSF9, flDSF10, flSelfFullName, flSelfAddtion, flDisplayField,
  flAssist, flEnd,
};
constexpr int FieldsListCount = 415;

static_assert(int(TFieldsList::flBegin) == 1 && int(TFieldsList::flATypeid) == 2);
static_assert(int(TFieldsList::flA_P) == 15 && int(TFieldsList::flPTypeid) == 16);
static_assert(int(TFieldsList::flP_B) == 131 && int(TFieldsList::flBtypeid) == 132);
static_assert(int(TFieldsList::flB_E) == 210 && int(TFieldsList::flEtypeid) == 211);
static_assert(int(TFieldsList::flE_K) == 257 && int(TFieldsList::flKtypeid) == 258);
static_assert(int(TFieldsList::flK_D) == 275 && int(TFieldsList::flDTypeid) == 276);
static_assert(int(TFieldsList::flD_V) == 289 && int(TFieldsList::flVTypeid) == 290);
static_assert(int(TFieldsList::flV_R) == 296 && int(TFieldsList::flRTypeid) == 297);
static_assert(int(TFieldsList::flR_M) == 308 && int(TFieldsList::flMTypeId) == 309);
static_assert(int(TFieldsList::flM_G) == 332 && int(TFieldsList::flGTypeid) == 333);
static_assert(int(TFieldsList::flG_CS) == 349 && int(TFieldsList::flCSTypeid) == 350);
static_assert(int(TFieldsList::flCS_LB) == 369 && int(TFieldsList::flLBTypeid) == 370);
static_assert(int(TFieldsList::flR_N) == 379 && int(TFieldsList::flNQty) == 380);
static_assert(int(TFieldsList::flNDate) == 388 && int(TFieldsList::flVSF1) == 390 && int(TFieldsList::flDSF1) == 400);
static_assert(int(TFieldsList::flSelfAddtion) == 411 && int(TFieldsList::flDisplayField) == 412);
static_assert(int(TFieldsList::flEnd) == FieldsListCount - 1);

// ------------------------------------------------------ small enumerations

// The tree level at which ids are cut when rows are grouped: level k keeps
// the first 5 x (k + 1) characters of a typeid, flAllYeZi the whole id.
enum class TFenLevel : uint8_t { flOne, flTwo, flThree, flFour, flFive, flSix, flSeven, flEight, flNine, flAllYeZi };
// The number display style of a column (GetDFString2).
enum class TDisplayFormat : uint8_t { dfNormal, dfAccount, dfEnd00, dfBig, dfSemicolon, dfEnd00ZeroEmpty, dfAccount0 };
// What started a master-data selection.
enum class TSelectBasicMode : uint8_t { sbtDblClick, sbtKeyDown, sbtBtnClick };
// How a selector loads rows: one tree level under a parent id, a flat list,
// or search hits.
enum class TTreeListMode : uint8_t { tlTree, tlList, tlSearch };
// Whether a bound control reports its value as rec number or as typeid.
enum class TBaseInfoValueType : uint8_t { biRec, biTypeID };
enum class TBtnType : uint8_t { btNone, btPrint, btClose, btHelp, btAdd, btDelete, btModify, btOK, btCancel };
// How a button reacts when the user lacks its right.
enum class TBtnLimitType : uint8_t { ltNone, ltTip, ltNoVisible, ltSetGray };
enum class TSelectBasicOption : uint8_t {
  opInsert, opModify, opDelete, opDisplayQty, opRemember, opSelectClass, opAllSelect, opAllStrock, opMultiSelect,
  opGoodsType, opSubject, opFactGoods, opCommission, opSendCommission, opRecommission, opZeroGoods,
  opInsertVisible, opModifyVisible, opDeleteVisible, opSelectClassVisible, opAllSelectVisible, opSearch, opNoPath,
  opReplacer
};
using TSelectBasicOptions = Set<TSelectBasicOption>;
// Grid commands withdrawn from one column.
enum class TGMHaveNoRight : uint8_t {
  moNoFenBu, moNoFenZhu, moNoAlign, moNoDelete, moNoFilter, moNoHeBing, moNoLocate, moNoBasicFilter
};
using TGMHaveNoRights = Set<TGMHaveNoRight>;
enum class TCostumeGridType : uint8_t { cgDetail, cgStandard, cgMergeDetail, cgTotal, cgDev1, cgDev2, cgNone };
enum class TCostumeColTag : uint8_t { ctBasic, ctColor, ctSize, ctSizeQty, ctSizeTitle, ctQty, ctExpressCreate, ctOther };

// ------------------------------------------------------------- records

// A fixed string of at most N bytes with its length byte in front, as the
// selection records carry them across to the host. Assigning a longer text
// keeps the longest start that ends between GBK characters, so a cut never
// leaves half a character behind.
template <size_t N>
struct TShortString {
  static_assert(N <= 255);
  uint8_t Len = 0;
  char Data[N] = {};

  TShortString() = default;
  // Implicit, as the original assigned texts to short strings.
  TShortString(std::string_view s) { Assign(s); }
  TShortString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  String Str() const { return String(Data, Len); }
  bool operator==(std::string_view s) const { return std::string_view(Data, Len) == s; }

 private:
  void Assign(std::string_view s) {
    Len = uint8_t(GBKCutLength(s, N));
    std::memcpy(Data, s.data(), Len);
  }
};

// A request for a master-data selection, handed to the host's selection
// handler: field order and types are binding.
struct TSelectBasicParam {
  TSelectBasicMode SelectBasicMode = TSelectBasicMode::sbtDblClick;
  Integer SearchType = 0;
  String SearchString;
  String KTypeID;
  String Assistant1;
  String Assistant2;
  String Assistant3;
  String Assistant4;
  String Assistant5;
  TSubjectType SubjectType = TSubjectType::stAll;
  Integer BaseUnit = 0;
  Integer DisplayStop = 0;
  TFieldsList SourceFieldsList = TFieldsList::flNull;
};

// One selected master-data record (a selection answers a list of them);
// field order and types are binding.
struct TSelectBasicData {
  String TypeId;
  Integer Rec = 0;
  String FullName;
  Integer Sonnum = 0;
  Extended CostPrice = 0;
  Extended Price = 0;
  TShortString<50> szTypeid;
  TShortString<50> szOtherTypeid;
  Integer nUnit = 0;
  TShortString<10> szUnit;
  Extended dUnitRate = 0;
  Extended dPrePrice1 = 0;
  Extended dPrePrice2 = 0;
  Extended dPrePrice3 = 0;
  Extended dPrePrice4 = 0;
  Integer nCostMode = 0;
  Extended dCostPrice = 0;
  Extended dLatestBuyPrice = 0;
  Extended dLatestBeforeDisBuyPrice = 0;
  TShortString<50> szBarCode;
  Integer nSalePrice = 0;
  Extended dArTotal = 0;
  Extended dApTotal = 0;
  Extended dArTotal00 = 0;
  Extended dApTotal00 = 0;
  Integer nBarcodeMatch = 0;
  String Prodate;
  String BlockNo;
  String sUDef1;
  String sUDef2;
  String sUDef3;
  String sUDef4;
  String sUDef5;
  String sUDef6;
  String sUDef7;
  String sUDef8;
  String sUDef9;
  String sUDef10;
  String sSenderClass;
};

// One change of a field that may be edited on a posted bill, as the
// host's change log keeps it.
struct TrkChangeLog {
  String Etypeid;
  Integer VchCode = 0;
  Integer GroupID = 0;
  String ControlName;
  String BeforeEdit;
  String AfterEdit;
};

// The definition of one grid column, as the column model and the host's
// field table hold it. A default-made definition is a reset one: no
// position (ACol -1) and the tag ctOther. StdColumn and SelectData only
// point at objects their grid and the host own.
struct TGridFieldType {
  TFieldsList FieldsList = TFieldsList::flNull;
  Integer ACol = -1;
  String Caption;
  String DisplayCaption;
  Integer DisplayColWidth = 0;
  String DatabaseName;
  bool UserVisible = false;
  bool ExpressVisible = false;
  TvqCustomStdColumn* StdColumn = nullptr;
  TDisplayFormat DisplayFormat = TDisplayFormat::dfNormal;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TSelectDataClass* SelectData = nullptr;
  TBasicType BasicTypeOther = TBasicType::btNo;
  bool DesgnSetMinMaxValue = false;
  Extended MinValue = 0;
  Extended MaxValue = 0;
  bool CanInput = false;
  TVchNumField VchNumField = TVchNumField::vcfNull;
  bool CanNotDelete = false;
  bool CanNotAutoClear = false;
  String LimitCaption;
  String LimitDBName;
  bool CanNotPrint = false;
  String FenbuValueExpress;
  bool BasicNotShow = false;
  bool CanNotGroup = false;
  TCostumeColTag nCostumeTag = TCostumeColTag::ctOther;
  bool bIsSizeQtyCol = false;
  Integer nSizeQtyColIndex = 0;
  String QtyName;
  String QtyDisplay;
  bool bNeedHide = false;
  bool isCanOnlyInputInt = false;
  String Express;
  bool CreateByCoustom = false;
  bool CustCanModifyExpress = false;
  String CellHideStr;
  bool NeedCheckCellsText = false;
  bool CanSetPassiveExpr = false;
  String NotInPassiveCol;
  String PassiveCalcExpr;
  TGMHaveNoRights HaveNoRightOf;
  bool DefaultNotShow = false;
  TBasicType ForBasicSelect = TBasicType::btNo;
};

// ------------------------------------------------------------- classes

// One parameter of a business-data (assist) kind.
class TBusinessParamDefine : public TComponent {
 public:
  using TComponent::TComponent;

  Integer IsGrid() const { return FIsGrid; }
  void SetIsGrid(Integer v) { FIsGrid = v; }
  // Copies every value of this definition into ATarget.
  void doClone(TBusinessParamDefine* ATarget) const;

  Integer _ID = 0;
  Integer BasicType = 0;
  Integer IsNumeric = 0;
  Integer DateType = 0;
  Integer IsOutputPara = 0;
  Integer GroupID = 0;
  String ParamName;
  String ParamComment;
  String ParamCaption;
  String MatchControl;
  String ControlName;
  String Value;

 private:
  Integer FIsGrid = 0;
};

// The choice lists of the column editors and grid menus: each adds its rows
// after the inherited InitData, in the order the editors show them.
class TSelectDisplayFormatClass : public TSelectDataClass {
 public:
  using TSelectDataClass::TSelectDataClass;

 protected:
  void InitData() override;
};

class TSelectAlignmentClass : public TSelectDataClass {
 public:
  using TSelectDataClass::TSelectDataClass;

 protected:
  void InitData() override;
};

// Values are TFieldsList ordinals of the generic number fields.
class TSelectNumberTypeClass : public TSelectDataClass {
 public:
  using TSelectDataClass::TSelectDataClass;

 protected:
  void InitData() override;
};

// Values are TCostumeGridType ordinals.
class TFZGridTypeClass : public TSelectDataClass {
 public:
  using TSelectDataClass::TSelectDataClass;

 protected:
  void InitData() override;
};

// The bill types; the host makes and fills it, the plug-in only hands it on
// to its grids.
class TSelectVchtypeClass : public TSelectDataClass {
 public:
  using TSelectDataClass::TSelectDataClass;
};

// The one way from a stored ordinal to a kind or a field: an ordinal
// outside the enumeration raises ERangeError, as the original's range
// checks did.
TBasicType BasicTypeOf(Integer ordinal);
TFieldsList FieldsListOf(Integer ordinal);
