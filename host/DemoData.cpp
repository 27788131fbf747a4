/*
 * Builds the made-up data that demo forms and services run on: small in-memory datasets and rows
 * for the tables of THostDatabase. DemoFieldTable derives a description of each catalogue field
 * from its name and from TBGFuncs, and AddFieldTable writes the result to BasicFieldInfo.
 * AddDemoServiceData fills the general tables; AddDemoSalesData has to run after it, since it
 * updates BasicFieldInfo rows and takes ids that follow on from the ones already used.
 * MakeDemoSalesRows builds fact rows whose ids come from the same DemoSales...ID functions as the
 * master rows, so the two sides join. Tree ids are chains of five-digit levels, a parent's id
 * being the child's without the last five digits.
 */
#include "host/DemoData.h"

#include "bizcontrols/rkGTypeDefine.h"
#include "foundation/rkbasicfun.h"
#include "host/HostDatabase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "taxexport/BGFunctions_C_Tovu.h"

// The dataset is created with AOwner as its owner, so the caller does not free it. ACount may be
// larger than the list of names; a count of zero gives an open dataset without rows.
TvqMemDataset* MakeFruitData(TComponent* AOwner, Integer ACount) {
  auto* ds = Create<TvqMemDataset>(AOwner);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  // The field definitions have to be complete before this call, because the rows below are written
  // by field position: 0 is ID, 1 is Name, 2 is Amount.
  ds->CreateDataset();
  const char* names[] = {"苹果", "香蕉", "橙子", "葡萄", "西瓜", "桃子", "梨", "樱桃", "芒果", "柠檬"};
  for (Integer i = 0; i < ACount; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    // The ten names repeat, so row 10 is called the same as row 0 while its ID, 11, stays unique.
    // The 10 must match the length of the list above.
    ds->Fields().Fields(1)->SetAsString(names[i % 10]);
    // Amounts climb in steps of 1.5 from zero: row 4 gets 6.0 and row 6 gets 9.0. The colour
    // demo's limit of "over 6" therefore first applies to row 5, with 7.5.
    ds->Fields().Fields(2)->SetAsFloat(i * 1.5);
    ds->Post();
  }
  // Appending leaves the cursor on the last row; callers get the dataset standing on the first.
  ds->First();
  return ds;
}

// ---- the field table ----------------------------------------------------------------

namespace {

// The catalogue's names of the fields, by ordinal.
const char* const FieldNames[FieldsListCount] = {
    "flNull", "flBegin", "flATypeid", "flASonnum", "flARec", "flASoncount", "flAParid", "flAFullName",
    "flAUserCode", "flAName", "flANamePy", "flAMemo", "flAPYZJM", "flAWBZJM", "flAComment", "flA_P",
    "flPTypeid", "flPSonnum", "flPRec", "flPSoncount", "flPParid", "flPFullName", "flPUserCode", "flPPYZJM",
    "flPName", "flPNamePY", "flPUnit1", "flPUnit2", "flPStandard", "flPType", "flPArea", "flPMemo",
    "flPWBZJM", "flPComment", "flPBarCode", "flPPermit", "flPTrademark", "flPPreprice1", "flPPreprice2",
    "flPPreprice3", "flPPreprice4", "flPPreprice5", "flPPreprice6", "flPPreprice7", "flPPreprice8",
    "flPPreprice9", "flPPreprice10", "flPPreprice11", "flPPreprice12", "flPPreprice13", "flPPreprice14",
    "flPPreprice15", "flPRetailPrice", "flPRecPrice", "flPStdBatchPrice", "flPStdRetailPrice", "flPltax",
    "flPUsefulLifeday", "flPUsefulLifeMonth", "flPUnitRate1", "flPMinPrice", "flPMaxPrice", "flPValidCheck",
    "flPKindOfQlyCheck", "flPE_Name", "flPRx", "flPOTC", "flPIsRx", "flPLowCostPrice", "flPIsMedicare",
    "flPCostType", "flPD_Std", "flPif_tiny", "flPTinyUnit", "flPTInyRate", "flPTinyPrice", "flPStorageCnd",
    "flPChymistryName", "flPChymistryPy", "flPszClassify", "flPConserve", "flPVipPrice", "flPIfVip",
    "flPProArea", "flPClassId", "flPTypeStatus", "flPIsDis", "flPGMP", "flPTCWay", "flPifhyjf", "flPStopSale",
    "flPsafestockdays", "flPAddDate", "flPEditDate", "flPValDateType", "flPPermitNoPeriod", "flPUseWay",
    "flPUseNum", "flPFlags", "flPCustom1", "flPCustom2", "flPCustom3", "flPCustom4", "flPCustom5",
    "flPCustom6", "flPCustom7", "flPCustom8", "flPCustom9", "flPCustom10", "flPCommRetailPrice",
    "flPCommRetailPriceLimit", "flPGMPCode", "flPGMPPeriod", "flPBaseMedication", "flphaveright",
    "flpOutStockLaw", "flPValidityDays", "flPunit3", "flPUnitRate2", "flPMZSFtype", "flPDefaultSupRec",
    "flPCustom11", "flPCustom12", "flPCustom13", "flPCustom14", "flPCustom15", "flPCustom16", "flPCustom17",
    "flPCustom18", "flPCustom19", "flPCustom20", "flP_B", "flBtypeid", "flBSonnum", "flBRec", "flBSoncount",
    "flBParid", "flBFullName", "flBUserCode", "flBPYZJM", "flBName", "flBNamePy", "flBAddress", "flBPhone",
    "flBFax", "flBEmail", "flBPostCode", "flBBank", "flBBankAccounts", "flBPerson", "flBTaxNumber", "flBMemo",
    "flBWBZJM", "flBComment", "flBArea", "flBArTotal", "flBApTotal", "flBArTotal00", "flBApTotal00",
    "flBPriceMode", "flBCredit", "flBValidCheck", "flBfirstCheck", "flBCreditDays", "flBtypeFlags",
    "flBUnitType", "flBID_Card", "flBCorporation", "flBProjectType", "flBCharter", "flBLicense", "flBscope",
    "flBSendWay", "flBEtypeId", "flBStopSale", "flBGSPValidityPeriod", "flBBusinessLicenceNO",
    "flBAdmitLicenceName", "flBAdmitLicenceNO", "flBAddDate", "flBEditDate", "flBCustom1", "flBCustom2",
    "flBCustom3", "flBCustom4", "flBCustom5", "flBCustom6", "flBCustom7", "flBCustom8", "flBCustom9",
    "flBCustom10", "flBGMPGSPCode", "flBHaveRight", "flBYfQuota", "flBYSTotal", "flBYFTotal", "flBYsTotal00",
    "flBYFTotal00", "flBckdz", "flBJSBRec", "flBCustom11", "flBCustom12", "flBCustom13", "flBCustom14",
    "flBCustom15", "flBCustom16", "flBCustom17", "flBCustom18", "flBCustom19", "flBCustom20", "flB_E",
    "flEtypeid", "flESonnum", "flERec", "flESoncount", "flEParid", "flEFullName", "flEUserCode", "flEPYZJM",
    "flENamePy", "flEBirthday", "flEDepartment", "flEMemo", "flEAddr", "flETel", "flECredit", "flEPosId",
    "flESex", "flEdu_Level", "flESpecialty", "flESchool", "flEGraduate_Date", "flEDuty", "flETechnic_Level",
    "flEStation", "flEWorkTime", "flEWorkCompetency", "flECertificate", "flECertificate_Dept",
    "flETrain_Dept", "flEWork_No", "flEArchives_No", "flEIsAllow", "flEIsContactMedical", "flEType",
    "flESaleDiscount", "flEIfConLowPrice", "flELowPriceSelBL", "flEBenefitScope", "flECustom1", "flECustom2",
    "flECustom3", "flECustom4", "flECustom5", "flEDoctorNo", "flEDoctorDate", "flEDoctorCode", "flE_K",
    "flKtypeid", "flKSonnum", "flKRec", "flKSoncount", "flKParid", "flKFullName", "flKUserCode", "flKPYZJM",
    "flKName", "flKNamePy", "flKMemo", "flKWBZJM", "flKComment", "flKType", "flKUse", "flKGoodsManage",
    "flKHaveRight", "flK_D", "flDTypeid", "flDSonnum", "flDRec", "flDSoncount", "flDParid", "flDFullName",
    "flDUserCode", "flDName", "flDNamePy", "flDMemo", "flDWBZJM", "flDComment", "flDFlags", "flD_V",
    "flVTypeid", "flVSonnum", "flVFullname", "flVNumberHead", "flVVchtype", "flVVersion", "flV_R",
    "flRTypeid", "flRSonnum", "flRRec", "flRSoncount", "flRParid", "flRFullName", "flRUserCode", "flRNamePy",
    "flRMemo", "flRWBZJM", "flRComment", "flR_M", "flMTypeId", "flMPosid", "flMSonnum", "flMRec",
    "flMFullName", "flMUserCode", "flMMemo", "flMPYZJM", "flMWBZJM", "flMComment", "flMName", "flMBtypeId",
    "flMStockId", "flMBackGoods", "flMPosType", "flMPriceMode", "flMConnectType", "flMPtoBID", "flMSendWay",
    "flMCreditdays", "flMManageRec", "flMFlags", "flMCostRate", "flM_G", "flGTypeid", "flGRec", "flGSonnum",
    "flGFullName", "flGUserCode", "flGMemo", "flGPYZJM", "flGWBZJM", "flGComment", "flGCheckIng",
    "flGKtypeId", "flGAcreage", "flGCubage", "flGDuty", "flGLtype", "flGStorage", "flG_CS", "flCSTypeid",
    "flCSRec", "flCSParid", "flCSSonCount", "flCSSonnum", "flCSUserCode", "flCSFullName", "flCSPYCode",
    "flCSName", "flCSEMail", "flCSFaxNo", "flCSTel", "flCSAddDate", "flCSAdress", "flCSPostCode",
    "flCSContact", "flCSComment", "flCSBusinessNO", "flCSAdmitLicenceNO", "flCS_LB", "flLBTypeid", "flLBRec",
    "flLBParid", "flLBSonCount", "flLBSonnum", "flLBFullName", "flLBUserCode", "flLBUnit", "flLBComment",
    "flR_N", "flNQty", "flNPrice", "flNHanTaxPrice", "flNTotal", "flNDiscount", "flNTaxRate", "flNMemo",
    "flNInt", "flNDate", "flNVchtype", "flVSF1", "flVSF2", "flVSF3", "flVSF4", "flVSF5", "flVSF6", "flVSF7",
    "flVSF8", "flVSF9", "flVSF10", "flDSF1", "flDSF2", "flDSF3", "flDSF4", "flDSF5", "flDSF6", "flDSF7",
    "flDSF8", "flDSF9", "flDSF10", "flSelfFullName", "flSelfAddtion", "flDisplayField", "flAssist", "flEnd",
};

// Suffixes are compared whole, so "Type" does not catch "CostType", and "ArTotal" and "ArTotal00"
// can stand side by side. The search stops at the first match, which makes a second entry with the
// same spelling, in whatever case, unreachable.
struct TSuffixCaption {
  const char* Suffix;
  const char* Caption;
};

// Captions of a field by the part of its name after the kind's letters,
// ignoring case; the kind's caption goes in front.
const TSuffixCaption SuffixCaptions[] = {
    {"Typeid", "ID"}, {"Sonnum", "子节点数"}, {"Rec", "序号"}, {"Soncount", "子节点总数"}, {"Parid", "父ID"},
    {"FullName", "全名"}, {"UserCode", "编号"}, {"Name", "简名"}, {"NamePy", "名称拼音"}, {"PYZJM", "拼音码"},
    {"PYCode", "拼音码"}, {"Memo", "备注"}, {"WBZJM", "五笔码"}, {"Comment", "说明"}, {"Unit1", "基本单位"},
    {"Unit2", "辅助单位"}, {"unit3", "第三单位"}, {"Standard", "规格"}, {"Type", "类型"}, {"Area", "产地"},
    {"BarCode", "条码"}, {"Permit", "批准文号"}, {"Trademark", "商标"}, {"RetailPrice", "零售价"},
    {"RecPrice", "参考进价"}, {"StdBatchPrice", "标准批发价"}, {"StdRetailPrice", "标准零售价"}, {"ltax", "税率"},
    {"UsefulLifeday", "有效期天数"}, {"UsefulLifeMonth", "有效期月数"}, {"UnitRate1", "辅助单位换算率"},
    {"UnitRate2", "第三单位换算率"}, {"MinPrice", "最低售价"}, {"MaxPrice", "最高售价"}, {"ValidCheck", "需要审核"},
    {"KindOfQlyCheck", "质检类别"}, {"E_Name", "英文名"}, {"Rx", "处方类别"}, {"IsRx", "是否处方药"},
    {"LowCostPrice", "最低进价"}, {"IsMedicare", "医保药品"}, {"CostType", "成本方式"}, {"D_Std", "剂型"},
    {"if_tiny", "拆零"}, {"TinyUnit", "拆零单位"}, {"TInyRate", "拆零比例"}, {"TinyPrice", "拆零价"},
    {"StorageCnd", "储存条件"}, {"ChymistryName", "化学名"}, {"ChymistryPy", "化学名拼音"}, {"szClassify", "分类"},
    {"Conserve", "养护类别"}, {"VipPrice", "会员价"}, {"IfVip", "会员商品"}, {"ProArea", "生产地区"},
    {"ClassId", "类别"}, {"TypeStatus", "状态"}, {"IsDis", "停用"}, {"TCWay", "提成方式"}, {"ifhyjf", "会员积分"},
    {"StopSale", "停售"}, {"safestockdays", "安全库存天数"}, {"AddDate", "建档日期"}, {"EditDate", "修改日期"},
    {"ValDateType", "效期类型"}, {"PermitNoPeriod", "批文有效期"}, {"UseWay", "用法"}, {"UseNum", "用量"},
    {"Flags", "标志"}, {"CommRetailPrice", "统一零售价"}, {"CommRetailPriceLimit", "统一零售限价"},
    {"GMPCode", "GMP证书号"}, {"GMPPeriod", "GMP有效期"}, {"BaseMedication", "基本药物"}, {"haveright", "权限"},
    {"OutStockLaw", "出库规则"}, {"ValidityDays", "效期天数"}, {"MZSFtype", "门诊收费类别"},
    {"DefaultSupRec", "默认供应商"}, {"Address", "地址"}, {"Phone", "电话"}, {"Fax", "传真"}, {"Email", "邮箱"},
    {"PostCode", "邮编"}, {"Bank", "开户银行"}, {"BankAccounts", "银行账号"}, {"Person", "联系人"},
    {"TaxNumber", "税号"}, {"ArTotal", "应收金额"}, {"ApTotal", "应付金额"}, {"ArTotal00", "期初应收"},
    {"ApTotal00", "期初应付"}, {"PriceMode", "价格方式"}, {"Credit", "信用额度"}, {"firstCheck", "首营审核"},
    {"CreditDays", "信用天数"}, {"typeFlags", "单位标志"}, {"UnitType", "单位类别"}, {"ID_Card", "身份证号"},
    {"Corporation", "法人代表"}, {"ProjectType", "项目类别"}, {"Charter", "营业执照"}, {"License", "许可证"},
    {"scope", "经营范围"}, {"SendWay", "送货方式"}, {"EtypeId", "业务员"}, {"GSPValidityPeriod", "GSP有效期"},
    {"BusinessLicenceNO", "营业执照号"}, {"AdmitLicenceName", "许可证名称"}, {"AdmitLicenceNO", "许可证号"},
    {"GMPGSPCode", "GMP/GSP证号"}, {"YfQuota", "应付额度"}, {"YSTotal", "预收金额"}, {"YFTotal", "预付金额"},
    {"YsTotal00", "期初预收"}, {"YFTotal00", "期初预付"}, {"ckdz", "出库对账"}, {"JSBRec", "结算单位"},
    {"Birthday", "生日"}, {"Department", "部门"}, {"Addr", "住址"}, {"Tel", "电话"}, {"PosId", "门店"},
    {"Sex", "性别"}, {"Edu_Level", "学历"}, {"Specialty", "专业"}, {"School", "毕业学校"},
    {"Graduate_Date", "毕业日期"}, {"Duty", "职务"}, {"Technic_Level", "职称"}, {"Station", "岗位"},
    {"WorkTime", "参加工作日期"}, {"WorkCompetency", "工作能力"}, {"Certificate", "资格证书"},
    {"Certificate_Dept", "发证单位"}, {"Train_Dept", "培训单位"}, {"Work_No", "工号"}, {"Archives_No", "档案号"},
    {"IsAllow", "允许登录"}, {"IsContactMedical", "接触药品"}, {"SaleDiscount", "销售折扣"},
    {"IfConLowPrice", "控制最低价"}, {"LowPriceSelBL", "低价销售比例"}, {"BenefitScope", "提成范围"},
    {"DoctorNo", "医师编号"}, {"DoctorDate", "执业日期"}, {"DoctorCode", "医师代码"}, {"Use", "用途"},
    {"GoodsManage", "货位管理"}, {"NumberHead", "编号前缀"}, {"Vchtype", "单据号"}, {"Version", "版本"},
    {"Posid", "门店号"}, {"BtypeId", "对应单位"}, {"StockId", "对应仓库"}, {"BackGoods", "允许退货"},
    {"PosType", "门店类型"}, {"ConnectType", "连接方式"}, {"PtoBID", "配送单位"}, {"ManageRec", "管理序号"},
    {"CostRate", "成本率"}, {"CheckIng", "盘点中"}, {"KtypeId", "所属仓库"}, {"Acreage", "面积"},
    {"Cubage", "体积"}, {"Ltype", "货位类型"}, {"Storage", "储存方式"}, {"EMail", "邮箱"}, {"FaxNo", "传真"},
    {"Adress", "地址"}, {"Contact", "联系人"}, {"BusinessNO", "营业执照号"}, {"Unit", "单位"},
};

// The letters that open a kind's field names, by kind ordinal.
const char* const KindLetters[BasicTypeCount] = {"",  "A", "P", "B", "E",  "K",  "G", "D",
                                                  "R", "V", "M", "N", "CS", "LB", ""};

// A complete description for a field whose caption and column name cannot be derived from a master
// kind. ValueType and Digital are copied to the demo field unchanged, so quantities show two
// decimals here and prices four.
struct TFieldRow {
  TFieldsList Field;
  const char* Caption;
  const char* DatabaseName;
  TValueType ValueType;
  Integer Digital;
};

// The fields that are no master data.
const TFieldRow OtherFields[] = {
    {TFieldsList::flNQty, "数量", "Qty", TValueType::vtDouble, 2},
    {TFieldsList::flNPrice, "单价", "Price", TValueType::vtDouble, 4},
    {TFieldsList::flNHanTaxPrice, "含税单价", "HanTaxPrice", TValueType::vtDouble, 4},
    {TFieldsList::flNTotal, "金额", "Total", TValueType::vtDouble, 2},
    {TFieldsList::flNDiscount, "折扣", "Discount", TValueType::vtDouble, 2},
    {TFieldsList::flNTaxRate, "税率", "TaxRate", TValueType::vtDouble, 2},
    {TFieldsList::flNMemo, "备注", "Memo", TValueType::vtString, 0},
    {TFieldsList::flNInt, "整数", "IntValue", TValueType::vtInteger, 0},
    {TFieldsList::flNDate, "日期", "Date", TValueType::vtDate, 0},
    {TFieldsList::flNVchtype, "单据类型", "Vchtype", TValueType::vtInteger, 0},
    {TFieldsList::flSelfFullName, "自定义类型全名", "SelfFullName", TValueType::vtString, 0},
    {TFieldsList::flSelfAddtion, "附加说明", "SelfAddtion", TValueType::vtString, 0},
    {TFieldsList::flDisplayField, "显示字段", "DisplayField", TValueType::vtString, 0},
    {TFieldsList::flAssist, "辅助数据", "Assist", TValueType::vtString, 0},
};

// Order restarts at 1 for each master kind, as the columns of one kind are numbered among
// themselves. A field without an entry keeps the grid settings that TDemoField starts with.
struct TGridDefault {
  TFieldsList Field;
  Integer Order;
};

// The default grid columns of the master kinds.
const TGridDefault GridDefaults[] = {
    {TFieldsList::flPUserCode, 1},  {TFieldsList::flPFullName, 2},   {TFieldsList::flPStandard, 3},
    {TFieldsList::flPUnit1, 4},     {TFieldsList::flPArea, 5},       {TFieldsList::flPRetailPrice, 6},
    {TFieldsList::flBUserCode, 1},  {TFieldsList::flBFullName, 2},   {TFieldsList::flBPerson, 3},
    {TFieldsList::flBPhone, 4},     {TFieldsList::flBAddress, 5},    {TFieldsList::flEUserCode, 1},
    {TFieldsList::flEFullName, 2},  {TFieldsList::flEDepartment, 3}, {TFieldsList::flETel, 4},
    {TFieldsList::flKUserCode, 1},  {TFieldsList::flKFullName, 2},
};

// Finds the part anywhere in the name, ignoring case. Pos counts from 1 and gives 0 for no match,
// hence the comparison with 0.
bool NameHas(const String& name, const char* part) { return Pos(UpperCase(part), UpperCase(name)) > 0; }

// Guesses the type from words inside the suffix, with text as the fallback. The order of the three
// loops decides when a suffix holds words of several groups: "CreditDays" contains both "Days" and
// "Credit" and becomes an integer because the integer words are tried before the amounts.
TValueType ValueTypeOf(const String& suffix) {
  // Dates come first, so "PermitNoPeriod" and "WorkTime" are settled here before the number words
  // are tried.
  for (const char* s : {"Date", "Birthday", "Period", "WorkTime"})
    if (NameHas(suffix, s)) return TValueType::vtDate;
  // These are substrings as well: "Days" also covers "safestockdays", and "UsefulLife" covers both
  // the day and the month variant.
  for (const char* s : {"Sonnum", "Rec", "Soncount", "Days", "UsefulLife"})
    if (NameHas(suffix, s)) return TValueType::vtInteger;
  // "Price" also matches "Preprice1" because case is ignored, so the numbered preset prices need
  // no word of their own.
  for (const char* s : {"Price", "Total", "ltax", "Rate", "Credit", "Discount", "SelBL", "Quota", "Acreage", "Cubage"})
    if (NameHas(suffix, s)) return TValueType::vtDouble;
  return TValueType::vtString;
}

// Looks for an exact entry first and then for the two numbered families. A suffix known to neither
// is returned as it is, so "OTC" becomes its own caption after the kind's name.
String SuffixCaption(const String& suffix) {
  for (const TSuffixCaption& s : SuffixCaptions)
    if (SameText(suffix, s.Suffix)) return s.Caption;
  // The 8 is the length of "Preprice", which leaves the number: "Preprice12" gives "预设售价12". This
  // relies on the word standing at the start of the suffix.
  if (NameHas(suffix, "Preprice")) return "预设售价" + suffix.substr(8);
  // The same with the six letters of "Custom": "Custom3" gives "自定义3".
  if (NameHas(suffix, "Custom")) return "自定义" + suffix.substr(6);
  return suffix;
}

}  // namespace

// Returns one entry per ordinal from flBegin to flEnd, block markers included, so the position in
// the result is the field's ordinal less that of flBegin. flNull gets no entry. Every branch below
// pushes exactly one entry, and that has to stay so for the positions to hold.
std::vector<TDemoField> DemoFieldTable() {
  TBGFuncs catalogue;
  std::vector<TDemoField> table;
  for (Integer id = Integer(TFieldsList::flBegin); id <= Integer(TFieldsList::flEnd); ++id) {
    TFieldsList field = TFieldsList(id);
    // The kind chooses how the rest is derived: btNType fields are looked up in OtherFields, while
    // fields of other kinds are taken apart by name.
    TBasicType kind = catalogue.GetBasicTypeByField(field);
    TDemoField f;
    f.FieldID = id;
    // Indexed by ordinal, so FieldNames must list the names in the exact order of TFieldsList. A
    // name inserted in one place but not in the other would shift the captions and column names of
    // the fields after it.
    String name = FieldNames[id];
    // flBegin and the last name of each block only mark where blocks meet.
    if (field == TFieldsList::flBegin || id == Integer(catalogue.GetEndFieldList(kind)) + 1) {
      // Markers are kept as hidden entries with the bare name in brackets, such as "(flBegin)".
      // They skip the derivation below because they have no column to describe.
      f.Caption = "(" + name + ")";
      f.UserVisible = false;
      f.FixedField = false;
      table.push_back(f);
      continue;
    }
    // These fields belong to no master record, so no kind caption is put in front: flNQty is just
    // "数量" with the column "Qty".
    if (kind == TBasicType::btNType) {
      bool found = false;
      for (const TFieldRow& r : OtherFields)
        if (r.Field == field) {
          f.Caption = r.Caption;
          f.DatabaseName = r.DatabaseName;
          f.ValueType = Integer(r.ValueType);
          f.Digital = r.Digital;
          found = true;
        }
      // Whatever OtherFields does not list is treated as a numbered user field. A new btNType
      // field therefore needs a row there, or it would get a DSF number counted from flDSF1.
      if (!found) {
        // flVSF1.., flDSF1..: the per-bill and per-detail user fields.
        bool vsf = field >= TFieldsList::flVSF1 && field <= TFieldsList::flVSF10;
        // Turns the ordinal into a number starting at 1, using the first field of its own family
        // as base: flVSF3 is two after flVSF1 and gives 3, hence the column "VSF3".
        Integer n = vsf ? id - Integer(TFieldsList::flVSF1) + 1 : id - Integer(TFieldsList::flDSF1) + 1;
        f.Caption = (vsf ? "单据自定义" : "明细自定义") + IntToStr(n);
        f.DatabaseName = (vsf ? "VSF" : "DSF") + IntToStr(n);
        // User fields are marked as not fixed, the same as the "Custom" fields of the master kinds
        // further down.
        f.FixedField = false;
      }
    } else {
      // KindLetters has to follow the order of TBasicType. The kinds CS and LB have two letters,
      // so the length of the prefix is not constant.
      String letters = KindLetters[size_t(kind)];
      // Drops "fl" and the kind's letters: "flPUserCode" loses three characters and leaves
      // "UserCode", "flCSEMail" loses four and leaves "EMail".
      String suffix = name.substr(2 + letters.size());
      // In this name the E is both the kind's letter and the first letter of the word, so the cut
      // leaves "du_Level". The full word is put back so that the caption is found and the column
      // name is right.
      if (field == TFieldsList::flEdu_Level) suffix = "Edu_Level";
      f.Caption = catalogue.GetBasicTypeCaption(kind) + SuffixCaption(suffix);
      // Replaces the caption just built from the general entry for "Type", which other kinds
      // share.
      if (field == TFieldsList::flPType) f.Caption = "商品型号";
      // The column is normally named like the suffix. The basic unit is the exception: table ptype
      // calls it Unit, as the inserts in AddMasterData show, not Unit1.
      f.DatabaseName = field == TFieldsList::flPUnit1 ? String("Unit") : suffix;
      f.ValueType = Integer(ValueTypeOf(suffix));
      // Decimals depend on the type found one line above: four for a double with "Price" in its
      // name, two for other doubles, none for the rest. "RetailPrice" gets 4, "UnitRate1" gets 2.
      f.Digital = f.ValueType == Integer(TValueType::vtDouble) ? (NameHas(suffix, "Price") ? 4 : 2) : 0;
      f.UserVisible = !catalogue.IsBasicHideField(field);
      f.FixedField = !NameHas(suffix, "Custom");
    }
    // Dates do not count as numbers here, so they are aligned left and stay out of expressions
    // like text. This runs after both branches because it needs the final ValueType.
    bool number = f.ValueType == Integer(TValueType::vtDouble) || f.ValueType == Integer(TValueType::vtInteger);
    f.Alignment = number ? Integer(TAlignment::taRightJustify) : Integer(TAlignment::taLeftJustify);
    f.ExpressVisible = number;
    // The full-name test comes first and gives the widest column; otherwise numbers take 70 and
    // other fields 80.
    f.Width = catalogue.IsFullnameField(field) ? 160 : number ? 70 : 80;
    for (const TGridDefault& d : GridDefaults)
      if (d.Field == field) {
        f.GridVisible = true;
        f.DisplayOrder = d.Order;
      }
    // The choices are written as label=value pairs separated by semicolons; the label is what is
    // shown and the number is what stands for it.
    if (field == TFieldsList::flPIsRx) f.SelectData = "是=1;否=0";
    if (field == TFieldsList::flESex) f.SelectData = "男=1;女=2";
    // For a field that points to a record of another kind, this holds that kind's ordinal: an
    // employee for flBEtypeId, a department for flEDepartment. Other fields keep the initial
    // value.
    if (field == TFieldsList::flBEtypeId) f.BasicTypeOther = Integer(TBasicType::btEtype);
    if (field == TFieldsList::flEDepartment) f.BasicTypeOther = Integer(TBasicType::btDtype);
    if (field == TFieldsList::flMBtypeId || field == TFieldsList::flPDefaultSupRec)
      f.BasicTypeOther = Integer(TBasicType::btBtype);
    if (field == TFieldsList::flMStockId || field == TFieldsList::flGKtypeId)
      f.BasicTypeOther = Integer(TBasicType::btKtype);
    table.push_back(f);
  }
  return table;
}

// ---- the rows of schema step 2 ----------------------------------------------------

namespace {

// Text is made a String before it goes into the Variant. With the Integer overload below this lets
// parameter lists mix literals and numbers; a bool has to be cast to Integer first, as
// AddFieldTable does.
Variant V(const char* text) { return Variant(String(text)); }
Variant V(Integer n) { return Variant(n); }

// Gives the field's distance from the start of its kind's block, which is how Layout and
// BasicLimit refer to fields. The value has meaning only together with the kind, and field must
// belong to that kind.
Integer OffsetIn(TBasicType kind, TFieldsList field) {
  TBGFuncs catalogue;
  return Integer(field) - catalogue.GetBeginFieldsListOrd(kind);
}

// Caption and DisplayCaption both take ?2, so fifteen columns are filled from fourteen parameters.
// The numbers after ?2 are therefore one less than the column's position, which matters when a
// column is added.
void AddFieldTable(THostDatabase& db) {
  for (const TDemoField& f : DemoFieldTable())
    db.Execute(
        "insert into BasicFieldInfo(FieldID, Caption, DisplayCaption, DatabaseName, ValueType, Digital, Alignment,"
        " DisplayColWidth, UserVisible, GridVisible, DisplayOrder, SelectData, BasicTypeOther, ExpressVisible,"
        " FixedField) values (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        {V(f.FieldID), Variant(f.Caption), Variant(f.DatabaseName), V(f.ValueType), V(f.Digital), V(f.Alignment),
         V(f.Width), V(Integer(f.UserVisible)), V(Integer(f.GridVisible)), V(f.DisplayOrder), Variant(f.SelectData),
         V(f.BasicTypeOther), V(Integer(f.ExpressVisible)), V(Integer(f.FixedField))});
}

// Adds trees of products and business partners plus flat lists of employees and warehouses.
// AddDemoSalesData continues after the top-level ids used here, so another top-level row has to
// avoid 00005 to 00008 in ptype and 00003 and up in btype and ktype.
void AddMasterData(THostDatabase& db) {
  // Products: a class of classes beside the first host's three products.
  const char* ptypes[][7] = {
      {"00004", "FL01", "中西成药", "中西成药", "", "", "00000"},
      {"0000400001", "FL0101", "抗感染药", "抗感染药", "", "", "00004"},
      {"000040000100001", "YP101", "头孢克肟胶囊 0.1g*6粒", "头孢克肟胶囊", "0.1g*6粒", "盒", "0000400001"},
      {"000040000100002", "YP102", "罗红霉素片 150mg*12片", "罗红霉素片", "150mg*12片", "盒", "0000400001"},
      {"0000400002", "FL0102", "感冒用药", "感冒用药", "", "", "00004"},
      {"000040000200001", "YP103", "复方氨酚烷胺片", "复方氨酚烷胺片", "12片", "盒", "0000400002"},
  };
  // The parent is written out as the seventh column, "00000" for the top class. Parents stand
  // before their children in the list. ss_dm is left empty.
  for (auto& p : ptypes)
    db.Execute("insert into ptype(typeid, usercode, FullName, Name, Standard, Unit, ss_dm, parid)"
               " values (?1, ?2, ?3, ?4, ?5, ?6, '', ?7)",
               {V(p[0]), V(p[1]), V(p[2]), V(p[3]), V(p[4]), V(p[5]), V(p[6])});
  const char* btypes[][7] = {
      {"00001", "DW01", "医药公司", "医药公司", "", "", ""},
      {"0000100001", "DW0101", "华润医药有限公司", "华润医药", "北京市朝阳区", "010-65001234", "王经理"},
      {"0000100002", "DW0102", "九州通医药集团", "九州通", "武汉市汉阳区", "027-84681234", "刘经理"},
      {"00002", "DW02", "零售客户", "零售客户", "", "", ""},
  };
  // Here the parent is not in the list but computed from the id, so btypes has one column less
  // than the insert has values.
  for (auto& b : btypes)
    db.Execute("insert into btype(typeid, usercode, FullName, Name, Address, Phone, Person, parid)"
               " values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               {V(b[0]), V(b[1]), V(b[2]), V(b[3]), V(b[4]), V(b[5]), V(b[6]),
                Variant(GetParIdFromId(b[0]))});
  const char* etypes[][5] = {
      {"00001", "admin", "管理员", "管理员", "总部"},
      {"00002", "E002", "张三", "张三", "收银"},
      {"00003", "E003", "李四", "李四", "收银"},
  };
  for (auto& e : etypes)
    db.Execute("insert into etype(typeid, usercode, FullName, Name, Department) values (?1, ?2, ?3, ?4, ?5)",
               {V(e[0]), V(e[1]), V(e[2]), V(e[3]), V(e[4])});
  db.Execute("insert into ktype(typeid, usercode, FullName, Name) values"
             " ('00001', 'CK01', ?1, ?2), ('00002', 'CK02', ?3, ?4)",
             {V("总仓库"), V("总仓"), V("门店仓库"), V("门店")});
}

// Describes the input controls of two layout groups. BasicType and BasicTypeOther are written as
// ordinals of TBasicType, where 2, 3 and 4 are the kinds of product, partner and employee and 11
// is btNType.
void AddLayouts(THostDatabase& db) {
  // This one offset serves the product, partner and employee rows below. That works because the
  // three blocks begin alike, with the full name five places after the typeid; reordering one
  // block would make its row point to a different field.
  Integer fullName = OffsetIn(TBasicType::btPtype, TFieldsList::flPFullName);
  Integer dsf1 = OffsetIn(TBasicType::btNType, TFieldsList::flDSF1);
  Integer dsf2 = OffsetIn(TBasicType::btNType, TFieldsList::flDSF2);
  // The parameters are not numbered in the order they appear: ?7, the caption of DSF1, comes last
  // in the list. DSF2 has no caption and is inserted as not visible.
  db.Execute(
      "insert into Layout(GroupID, ControlName, FieldDataType, Length, Digit, NumberType, BasicType, FieldsList,"
      " BasicTypeOther, DisplayCaption, Visible) values"
      " (1, 'ed_Ptype', 0, 0, 0, -1, 2, ?1, 2, ?2, 1),"
      " (1, 'ed_Btype', 0, 0, 0, -1, 3, ?1, 3, ?3, 1),"
      " (1, 'DSF1', 1, 0, 2, 0, 11, ?4, 0, ?7, 1),"
      " (1, 'DSF2', 0, 20, 0, -1, 11, ?5, 0, '', 0),"
      " (2, 'ed_Etype', 0, 0, 0, -1, 4, ?1, 4, ?6, 1)",
      {V(fullName), V("商品"), V("供应商"), V(dsf1), V(dsf2), V("经手人"), V("件数")});
  // The product parameter names the control ed_Ptype, which group 1 of Layout defines above, so
  // the two spellings must agree. The date parameter has BasicType 0, as it refers to no master
  // kind.
  db.Execute("insert into BusinessParam(GroupID, ParamName, ParamCaption, ParamComment, BasicType, ControlName, Value)"
             " values (1, '@ptypeid', ?1, '', 2, 'ed_Ptype', ''), (1, '@BeginDate', ?2, '', 0, 'ed_Date', '')",
             {V("商品"), V("开始日期")});
}

// Covers the states a kind can have: three ordinary ones, one with Stop set and one with deleted
// set. The last ordinary kind, 100005, sits in class 1 instead of 0.
void AddSelfKinds(THostDatabase& db) {
  db.Execute("insert into SelfBasicType(SelfBtID, Name, ClassID, Stop, deleted) values"
             " (100001, ?1, 0, 0, 0), (100002, ?2, 0, 0, 0), (100003, ?3, 0, 1, 0), (100004, ?4, 0, 0, 1),"
             " (100005, ?5, 1, 0, 0)",
             {V("剂型"), V("产地"), V("停用类型"), V("已删类型"), V("包装")});
  struct TRow {
    Integer Kind;
    const char* TypeID;
    const char* Name;
    const char* Code;
    // Number of direct children, kept by hand: "00001" of kind 100001 has two rows one level below
    // it, and "0000100001" has one. Adding a row means raising the count of its parent.
    Integer Sons;
  };
  const TRow rows[] = {
      {100001, "00001", "固体制剂", "GT", 2},    {100001, "0000100001", "片剂", "PJ", 1},
      {100001, "000010000100001", "薄膜衣片", "BMYP", 0}, {100001, "0000100002", "胶囊剂", "JNJ", 0},
      {100001, "00002", "液体制剂", "YT", 0},    {100002, "00001", "广东", "GD", 0},
      {100002, "00002", "浙江", "ZJ", 0},        {100005, "00001", "盒装", "HZ", 0},
  };
  // UserCode and PyCode share ?5. ClassID repeats the class of the kind, which is 1 for 100005
  // alone, so a kind added to another class needs this expression changed too.
  for (const TRow& r : rows)
    db.Execute("insert into SelfBasicData(SelfBtID, sTypeid, Parid, FullName, UserCode, PyCode, Field1, sSonnum,"
               " ClassID) values (?1, ?2, ?3, ?4, ?5, ?5, '', ?6, ?7)",
               {V(r.Kind), V(r.TypeID), Variant(GetParIdFromId(r.TypeID)), V(r.Name), V(r.Code), V(r.Sons),
                V(r.Kind == 100005 ? 1 : 0)});
}

// Writes restrictions per user. Both BasicLimit rows concern product fields and differ in
// HasLimit, one 0 and one 1, so the two values can be told apart by code that reads them.
void AddRights(THostDatabase& db) {
  Integer ptype = Integer(TBasicType::btPtype);
  db.Execute("insert into BasicLimit(EtypeID, BasicOrd, Offset, HasLimit) values (?1, ?2, ?3, 0), (?1, ?2, ?4, 1)",
             {V(DemoLoginEtypeID), V(ptype), V(OffsetIn(TBasicType::btPtype, TFieldsList::flPRecPrice)),
              V(OffsetIn(TBasicType::btPtype, TFieldsList::flPRetailPrice))});
  // Captions holds several column captions in one text, separated by commas. The last row gives
  // module 1 a different list for another user, so a lookup has to go by user and module together.
  db.Execute("insert into GridLimit(EtypeID, Module, Captions) values (?1, 1, ?2), (?1, 3000, ?3), ('00002', 1, ?4)",
             {V(DemoLoginEtypeID), V("商品参考进价,成本"), V("金额"), V("单价")});
  // The grouping demo's user who may not see the amounts of module 9101.
  db.Execute("insert into GridLimit(EtypeID, Module, Captions) values ('00003', 9101, ?1)", {V("金额")});
}

void AddFunctionsAndMenus(THostDatabase& db) {
  struct TFunc {
    Integer FID;
    const char* Caption;
    const char* ClassName;
    // Two separate switches: function 6 has InVersion 0 and function 7 has InRelate 0, while the
    // other five have both set.
    Integer InVersion, InRelate;
  };
  const TFunc funcs[] = {
      {1, "商品信息", "TfrmPtypeInfo", 1, 1},   {2, "往来单位", "TfrmBtypeInfo", 1, 1},
      {3, "零售单", "TfrmRetailBill", 1, 1},     {4, "库存查询", "TfrmStockQuery", 1, 1},
      {5, "成本调价", "TfrmCostAdjust", 1, 1},   {6, "旧版报表", "TfrmOldReport", 0, 1},
      {7, "系统设置", "TfrmSysSetting", 1, 0},
  };
  // FID is also used as the image order, and FuncNo is FID plus 1000, so function 3 gets number
  // 1003.
  for (const TFunc& f : funcs)
    db.Execute("insert into Functions(FID, FuncNo, Caption, DispCaption, ClassName, ImageOrder, InVersion, InRelate)"
               " values (?1, ?2, ?3, ?3, ?4, ?1, ?5, ?6)",
               {V(f.FID), V(1000 + f.FID), V(f.Caption), V(f.ClassName), V(f.InVersion), V(f.InRelate)});
  // The login user may not open the cost adjustment.
  db.Execute("insert into FuncLimit(EtypeID, FID) values (?1, 5)", {V(DemoLoginEtypeID)});
  struct TMenu {
    // ParID is the MID of the menu above, 0 for a top menu. FID is 0 for headings and for the
    // separator, whose caption is "-"; the other entries name a function from the list above.
    Integer MID, ParID, FID;
    const char* Caption;
    const char* EID;
  };
  const TMenu menus[] = {
      {1, 0, 0, "基本信息", ""},   {2, 1, 1, "商品信息", ""}, {3, 1, 2, "往来单位", ""},
      {4, 0, 0, "业务", ""},       {5, 4, 3, "零售单", ""},   {6, 4, 0, "-", ""},
      {7, 4, 5, "成本调价", ""},   {8, 0, 0, "系统", ""},     {9, 8, 7, "系统设置", ""},
      {101, 0, 0, "我的菜单", DemoLoginEtypeID}, {102, 101, 4, "库存查询", DemoLoginEtypeID},
      {103, 101, 3, "零售单", DemoLoginEtypeID},
  };
  // One running number across the system menus and the user's own, so the order inside each branch
  // is the order of the list.
  Integer ord = 0;
  // An entry without a user id is a system menu and gets IsSysMenu 1; one with a user id belongs
  // to that user and gets 0. SMID repeats MID, and both captions start out the same.
  for (const TMenu& m : menus)
    db.Execute("insert into Menus(MID, ParID, SMID, FID, EID, IsSysMenu, DispCaption, SysCaption, Ord)"
               " values (?1, ?2, ?1, ?3, ?4, ?5, ?6, ?6, ?7)",
               {V(m.MID), V(m.ParID), V(m.FID), V(m.EID), V(m.EID[0] ? 0 : 1), V(m.Caption), V(++ord)});
  // The system's related functions of control 12 (two of them the login
  // user cannot use) and of control 20.
  db.Execute("insert into ControlRelateFuncs(EtypeID, ControlNo, FID, Ord) values"
             " ('', 12, 1, 1), ('', 12, 3, 2), ('', 12, 5, 3), ('', 12, 6, 4), ('', 20, 2, 1)");
  // Types 11 and 45 are the two that MakeDemoSalesRows puts on its rows, so both have a name to
  // show.
  db.Execute("insert into VchType(VchType, Name) values (11, ?1), (45, ?2), (151, ?3), (152, ?4)",
             {V("进货单"), V("销售单"), V("零售单"), V("零售退货单")});
}

}  // namespace

// These are plain inserts without a test for rows already there. Call it once per database: a
// second run would repeat the rows or fail on a unique key.
void AddDemoServiceData(THostDatabase& db) {
  AddFieldTable(db);
  AddMasterData(db);
  AddLayouts(db);
  AddSelfKinds(db);
  AddRights(db);
  AddFunctionsAndMenus(db);
}

// ---- the sales-analysis set ----------------------------------------------------

namespace {

// The position in SalesClasses also fixes the ids: class c gets top id 5 + c, and its two Subs get
// 1 and 2 on the next level.
struct TSalesClass {
  const char* Name;
  const char* Subs[2];
};
const TSalesClass SalesClasses[4] = {
    {"抗生素类", {"头孢类", "大环内酯类"}},
    {"解热镇痛类", {"感冒用药", "止痛用药"}},
    {"维生素矿物质", {"维生素", "钙铁锌"}},
    {"中成药", {"清热解毒", "补益类"}},
};
// Eight names per class of level two; the second of each pair of classes
// uses seven (60 products).
const char* const SalesProductNames[8][8] = {
    {"头孢克洛胶囊", "头孢氨苄片", "头孢呋辛酯片", "头孢拉定胶囊", "头孢地尼分散片", "头孢丙烯片", "头孢泊肟酯片",
     "头孢羟氨苄颗粒"},
    {"阿奇霉素片", "克拉霉素片", "红霉素肠溶片", "罗红霉素胶囊", "琥乙红霉素片", "乙酰螺旋霉素片", "地红霉素肠溶片",
     "交沙霉素片"},
    {"感冒灵颗粒", "氨咖黄敏胶囊", "复方感冒灵片", "酚麻美敏片", "小儿氨酚黄那敏颗粒", "氨酚伪麻美芬片", "双扑伪麻片",
     "维C银翘片"},
    {"布洛芬缓释胶囊", "对乙酰氨基酚片", "双氯芬酸钠肠溶片", "萘普生片", "阿司匹林肠溶片", "洛索洛芬钠片",
     "塞来昔布胶囊", "吲哚美辛栓"},
    {"维生素C片", "维生素B1片", "维生素B2片", "维生素E软胶囊", "复合维生素B片", "维生素AD滴剂", "叶酸片",
     "多维元素片"},
    {"碳酸钙D3片", "葡萄糖酸钙口服液", "硫酸亚铁片", "葡萄糖酸锌口服液", "乳酸钙颗粒", "富马酸亚铁颗粒", "醋酸钙胶囊",
     "甘草锌颗粒"},
    {"板蓝根颗粒", "双黄连口服液", "清开灵胶囊", "蒲地蓝消炎片", "银黄颗粒", "抗病毒口服液", "牛黄解毒片",
     "连花清瘟胶囊"},
    {"六味地黄丸", "补中益气丸", "归脾丸", "八珍颗粒", "阿胶补血口服液", "金匮肾气丸", "人参健脾丸", "十全大补丸"},
};
// The first name holds a quote, which would end an SQL literal if it were pasted into a statement.
// It reaches the database as a bound parameter.
const char* const SalesUnitNames[DemoSalesUnitCount] = {"O'Neil",     "同仁堂药店", "康宁药房",   "仁和医院",
                                                        "城东诊所",   "海王星辰",   "益丰大药房", "老百姓大药房"};
// The last name ends in a percent sign, a wildcard in SQL LIKE patterns, so code that searches by
// name has to treat it as plain text.
const char* const SalesStoreNames[DemoSalesStoreCount] = {"北京", "上海", "50%"};

// Pads to five digits, so 5 becomes "00005". Numbers above 99999 would come out longer and break
// the fixed width of the levels.
String Id5(Integer n) { return Format("%.5d", {n}); }
// ASub counts the second-level classes from 0 to 7. Four pairs of 8 and 7 make the 60 products;
// both the id calculation and the insert loop take the size from here, so they cannot disagree.
Integer ProductsIn(Integer ASub) { return ASub % 2 == 0 ? 8 : 7; }

}  // namespace

// Turns a running index, from 0, into a three-level id by subtracting the size of each class until
// the rest fits. Index 8 passes the first class of 8 and leaves 0 in the second:
// "000050000200001". Index 59 ends as "000080000200007".
String DemoSalesProductID(Integer AIndex) {
  for (Integer sub = 0; sub < 8; ++sub) {
    if (AIndex < ProductsIn(sub)) return Id5(5 + sub / 2) + Id5(1 + sub % 2) + Id5(1 + AIndex);
    AIndex -= ProductsIn(sub);
  }
  // Reached for an index of 60 or more; the empty text is no valid id.
  return String();
}
// Starts at 3 because AddMasterData already uses the top-level ids 00001 and 00002 in btype.
String DemoSalesUnitID(Integer AIndex) { return Id5(3 + AIndex); }
// Starts at 1, so the first three indexes are the employees from AddMasterData; index 3 is
// "00004", which AddDemoSalesData adds.
String DemoSalesEmployeeID(Integer AIndex) { return Id5(1 + AIndex); }
// Starts at 3, after the two warehouses that AddMasterData inserts.
String DemoSalesStoreID(Integer AIndex) { return Id5(3 + AIndex); }

// Adds the classes, products, partners, employee and stores that the sales rows refer to. The
// update at its end needs the rows from AddFieldTable; on an empty BasicFieldInfo it would change
// nothing, and the three kinds would not find their typeid columns in MakeDemoSalesRows.
void AddDemoSalesData(THostDatabase& db) {
  // Used for classes and products alike: classes pass an empty unit. FullName and Name get the
  // same text, and the parent follows from the id.
  auto product = [&](const String& id, const String& code, const String& name, const String& unit) {
    db.Execute("insert into ptype(typeid, usercode, FullName, Name, Standard, Unit, ss_dm, parid)"
               " values (?1, ?2, ?3, ?3, '', ?4, '', ?5)",
               {Variant(id), Variant(code), Variant(name), Variant(unit), Variant(GetParIdFromId(id))});
  };
  // Counts products across all classes and is not reset per class. Because the loops visit the
  // classes in the order DemoSalesProductID walks them, product n falls under the class just
  // inserted: n = 8 is the first one below "0000500002".
  Integer n = 0;
  for (Integer c = 0; c < 4; ++c) {
    const String top = Id5(5 + c);
    product(top, "XS" + IntToStr(c + 1), SalesClasses[c].Name, String());
    for (Integer s = 0; s < 2; ++s) {
      const String sub = top + Id5(1 + s);
      product(sub, "XS" + IntToStr(c + 1) + IntToStr(s + 1), SalesClasses[c].Subs[s], String());
      // c * 2 + s is the class number from 0 to 7 that ProductsIn and SalesProductNames expect.
      // The codes follow n, from XP001 to XP060.
      for (Integer p = 0; p < ProductsIn(c * 2 + s); ++p, ++n)
        product(DemoSalesProductID(n), Format("XP%.3d", {n + 1}), SalesProductNames[c * 2 + s][p], "盒");
    }
  }
  for (Integer u = 0; u < DemoSalesUnitCount; ++u)
    db.Execute("insert into btype(typeid, usercode, FullName, Name, parid) values (?1, ?2, ?3, ?3, '00000')",
               {Variant(DemoSalesUnitID(u)), Variant(Format("KH%.2d", {u + 1})), V(SalesUnitNames[u])});
  db.Execute("insert into etype(typeid, usercode, FullName, Name, Department) values ('00004', 'E004', ?1, ?1, ?2)",
             {V("王五"), V("销售")});
  for (Integer k = 0; k < DemoSalesStoreCount; ++k)
    db.Execute("insert into ktype(typeid, usercode, FullName, Name, parid) values (?1, ?2, ?3, ?3, '00000')",
               {Variant(DemoSalesStoreID(k)), Variant(Format("MD%.2d", {k + 1})), V(SalesStoreNames[k])});
  // Withholds one column of module 9101 from the login user; AddRights has a row for the same
  // module but for a different user.
  db.Execute("insert into GridLimit(EtypeID, Module, Captions) values (?1, 9101, ?2)",
             {V(DemoLoginEtypeID), V(DemoSalesWithheldCaption)});
  // One grid shows four kinds: their typeid columns need names of their own.
  for (const auto& [field, name] : {std::pair{TFieldsList::flBtypeid, "Btypeid"},
                                    std::pair{TFieldsList::flEtypeid, "Etypeid"},
                                    std::pair{TFieldsList::flKtypeid, "Ktypeid"}})
    db.Execute("update BasicFieldInfo set DatabaseName = ?1 where FieldID = ?2", {V(name), V(Integer(field))});
}

// The dataset has no owner component, so it lives as long as the returned TOwned. The rows are
// computed from their index without random numbers, so the same ARows gives the same data on each
// call.
TOwned<TClientDataSet> MakeDemoSalesRows(Integer ARows) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  // The product id keeps the plain name Typeid, while the other three have the names that
  // AddDemoSalesData sets in BasicFieldInfo. Renaming a column here means changing it there too.
  ds->FieldDefs().Add("Typeid", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Btypeid", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Etypeid", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Ktypeid", TFieldType::ftString, 20);
  // Stored as year-month-day text of ten characters, so sorting or comparing it as text gives date
  // order.
  ds->FieldDefs().Add("BillDate", TFieldType::ftString, 10);
  ds->FieldDefs().Add("Vchtype", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Cnt", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Cost", TFieldType::ftFloat, 0);
  ds->CreateDataSet();
  const double first = EncodeDate(2026, 10, 1);
  // Counts both ends: the two dates lie 91 days apart, which gives 92 days.
  const Integer days = Integer(EncodeDate(2026, 12, 31) - first) + 1;
  for (Integer i = 0; i < ARows; ++i) {
    // Steps prime to the counts walk every product, unit and store.
    const Integer product = (i * 7) % DemoSalesProductCount;
    // Runs from 1 to 10. Since 13 shares no factor with 10, ten rows in a row have ten different
    // quantities: 1, 4, 7, 10, 3 and so on.
    const Integer qty = 1 + (i * 13) % 10;
    // The price depends on the product alone, so a product costs the same on all its rows. The
    // remainder is taken before multiplying: product 7 costs 5 + 7 * 1.5 = 15.5, and the range is
    // 5 to 21.5.
    const double price = 5 + product % 12 * 1.5;
    const double amount = qty * price;
    ds->Append();
    ds->FieldByName("Typeid")->SetAsString(DemoSalesProductID(product));
    ds->FieldByName("Btypeid")->SetAsString(DemoSalesUnitID((i * 3) % DemoSalesUnitCount));
    // The employee changes after three rows and the store after two, so their combinations shift
    // against each other instead of moving in step.
    ds->FieldByName("Etypeid")->SetAsString(DemoSalesEmployeeID((i / 3) % DemoSalesEmployeeCount));
    ds->FieldByName("Ktypeid")->SetAsString(DemoSalesStoreID((i / 2) % DemoSalesStoreCount));
    // Spreads the rows evenly and in rising order over the period. The multiplication comes before
    // the whole-number division: with 10 rows, row 1 falls on day 9 and row 9 on day 82. Dividing
    // first would put every row on day 0 once ARows exceeds 92.
    ds->FieldByName("BillDate")->SetAsString(FormatDateTime("yyyy-mm-dd", first + (ARows > 0 ? i * days / ARows : 0)));
    // Every fourth row, starting with row 3, has type 45 and the others have 11; both are in the
    // VchType table.
    ds->FieldByName("Vchtype")->SetAsInteger(i % 4 == 3 ? 45 : 11);
    ds->FieldByName("Qty")->SetAsFloat(qty);
    ds->FieldByName("Total")->SetAsFloat(amount);
    ds->FieldByName("Cnt")->SetAsInteger(1 + i % 3);
    // Seventy percent of the amount, rounded to two decimals: multiplying by 70 gives hundredths,
    // which are rounded and divided by 100. Row 1 has 4 pieces at 15.5, an amount of 62, and so a
    // cost of 43.4.
    ds->FieldByName("Cost")->SetAsFloat(double(Round(amount * 70)) / 100.0);
    ds->Post();
  }
  ds->First();
  return ds;
}
