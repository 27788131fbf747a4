#include "taxexport/uPtypeDz.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <unordered_map>

#include "foundation/rkbasicfun.h"
#include "griddata/uvqExactSum.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Overrides.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ShellApi.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/PlugHooks.h"
#include "plugin/UFileErrors.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/uPtypeDzJournal.h"
#include "taxexport/uPtypeDzWriteBack.h"
#include "taxexport/uTypeDzTaxCode.h"

using enum TFieldsList;

namespace {

// The columns whose values the export, the tick sums and the bill viewer
// read; a query whose rows lack one of them is not shown.
const char* const BillQueryFields[] = {"gx",     "billid", "billtype", "bille",  "BRec", "Djh",
                                       "Gfmc",   "Gfsh",   "Gfyhzh",   "Gfdzdh", "Bz",   "totalmoney"};
const char* const LineQueryFields[] = {"gx",     "billid", "billtype", "bille", "ord",  "BRec",  "PRec",   "HbFlag",
                                       "Djh",    "Gfmc",   "Gfsh",     "Gfyhzh", "Gfdzdh", "Spbm", "Spmc", "Ggxh",
                                       "Jldw",   "ssflbm", "Dj",       "Sl",     "Je",   "hsDj",  "hsJe",   "Slv"};

const char* const QueryNames_[] = {"@BeginDate", "@EndDate", "@billcode", "@brec",     "@erec",
                                  "@isall",     "@IsBill",  "@IsFP",     "@Chk_TB",   "@Tax",
                                  "@Comments",  "@PosId",   "@TypeIndex", "@pzPosId"};

OleVariant Ole(const Variant& v) { return v.ToOleVariant(); }

void CheckQueryFields(TClientDataSet* ds, std::span<const char* const> fields, const char* what) {
  for (const char* f : fields)
    if (!ds->FindField(f))
      throw Exception(Format("z_queryBill 返回的%s缺少列“%s”，数据未载入。", {String(what), String(f)}));
}

// The keys of the settings file as they are written, with what the user
// calls each setting.
struct TKpinfoKey {
  const char* Name;
  const char* Caption;
};
constexpr TKpinfoKey KpinfoKeys[] = {
    {"HandPath", "手工导入路径"},
    {"AutoPath", "自动导入路径"},
    {"HuiXiePath", "回写文件路径"},
    {"fhpeo", "复核人"},
    {"skpeo", "收款人"},
    {"spbbh", "税收分类编码版本号"},
    {"ssflbm", "含税标志"},
    {"rgmode", "导入方式"},
    {"rgsource", "数据来源"},
    {"rgcreate", "选择方式"},
    {"edttax", "税率"},
    {"Chk_Hb", "按单位合并"},
    {"Chk_Tax", "按业务单据含税单价及指定税率"},
    {"Chk_HBPRec", "商品及价格相同进行合并"},
    {"HuiXieMode", "发票信息回写到云杏单据"},
};

// Whether a line can be one the form wrote. Its values are what the fields
// hold, and a field takes whatever is pasted into it but a line break: a
// tab from a spreadsheet cell, the euro sign (0x80), a character the host
// could not carry (0xFF). Only a NUL byte never comes from a field: it is
// what a file cut by a crash is filled with.
bool KpinfoLineIsText(std::string_view line) { return line.find('\0') == std::string_view::npos; }

// What reading the settings file found: the keys whose lines read whole,
// in AGood as "name=value"; the keys the file names on lines that cannot
// be read (Lost); whether a line names no setting at all (Unnamed).
struct TKpinfoRead {
  bool Whole = true;
  std::vector<String> Lost;
  bool Unnamed = false;
};

// Reads the settings file's text, one "name=value" line for each key. The
// form writes every line with its end, each key once; a file edited by
// hand may hold empty lines, LF or CRLF ends and a last line without its
// end, and reads whole all the same. A line that is no setting, NUL bytes
// (what a file cut by a crash is filled with) or a key twice mean the file
// is not what was saved. (Keys may be missing: a file need not name all.)
TKpinfoRead KpinfoReadWhole(const String& AText, TStrings* AGood) {
  TKpinfoRead read;
  std::vector<bool> seen(std::size(KpinfoKeys), false);
  std::vector<bool> lost(std::size(KpinfoKeys), false);
  size_t at = 0;
  while (at < AText.size()) {
    size_t end = AText.find('\n', at);
    if (end == String::npos) end = AText.size();
    std::string_view line(AText.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const size_t eq = line.find('=');
    size_t k = std::size(KpinfoKeys);
    if (eq != std::string_view::npos)
      for (k = 0; k < std::size(KpinfoKeys); ++k)
        if (SameText(line.substr(0, eq), KpinfoKeys[k].Name)) break;
    if (k == std::size(KpinfoKeys)) {
      read.Whole = false;
      read.Unnamed = true;
      continue;
    }
    if (seen[k] || !KpinfoLineIsText(line)) {
      read.Whole = false;
      if (!seen[k]) lost[k] = true;
      continue;
    }
    // A value of the wrong kind reads whole: applying it follows the
    // file's rules (no whole number counts as absent, "1" checks).
    seen[k] = true;
    lost[k] = false;
    AGood->Add(String(KpinfoKeys[k].Name) + "=" + String(line.substr(eq + 1)));
  }
  for (size_t k = 0; k < std::size(KpinfoKeys); ++k)
    if (lost[k]) read.Lost.push_back(KpinfoKeys[k].Name);
  return read;
}

// A setting that must be a whole number: absent when it is not one.
bool SettingInt(TStrings* list, const char* key, Integer& value) {
  const String text = Trim(list->Values(key));
  return !text.empty() && TryStrToInt(text, value);
}


const TPtypeDzColumn MainColumns[] = {
    {"billid", flNInt, "单据id", false, 60},        {"billtype", flNInt, "", false, 60},
    {"BRec", flNInt, "", false, 60},                {"bille", flNInt, "", false, 60},
    {"gx", flNInt, "勾选", true, 60},               {"Djh", flNMemo, "单据编号", true, 80},
    {"fph", flNMemo, "发票编号", true, 80},         {"billdate", flNMemo, "单据日期", true, 80},
    {"billname", flNMemo, "单据类型", true, 80},    {"eFullName", flNMemo, "经手人", true, 80},
    {"Gfmc", flNMemo, "购方名称", true, 80},        {"Gfsh", flNMemo, "购方税号", true, 80},
    {"Gfdzdh", flNMemo, "购方地址", true, 80},      {"Gfyhkhh", flNMemo, "购方银行开户行", true, 80},
    {"Gfyhzh", flNMemo, "购方银行账号", true, 80},  {"totalmoney", flNTotal, "单据含税金额", true, 80},
    {"Bz", flNMemo, "备注", true, 200},             {"totalqty", flNQty, "合计数量", true, 80},
    {"isout", flNMemo, "已导出", true, 60},
};

const TPtypeDzColumn DetailColumns[] = {
    {"gx", flNInt, "勾选", true, 60},               {"billid", flNInt, "单据id", false, 60},
    {"ord", flNInt, "", false, 60},                 {"billtype", flNInt, "", false, 60},
    {"bille", flNInt, "", false, 60},               {"BRec", flNInt, "", false, 60},
    {"PRec", flNInt, "", false, 60},                {"Djh", flNMemo, "单据编号", true, 80},
    {"fph", flNMemo, "发票编号", true, 80},         {"billdate", flNMemo, "单据日期", true, 80},
    {"billname", flNMemo, "单据类型", true, 80},    {"eFullName", flNMemo, "经手人", true, 80},
    {"Gfmc", flNMemo, "购方名称", true, 80},        {"Gfsh", flNMemo, "购方税号", true, 80},
    {"Gfdzdh", flNMemo, "购方地址", true, 80},      {"Gfyhkhh", flNMemo, "购方银行开户行", true, 80},
    {"Gfyhzh", flNMemo, "购方银行账号", true, 80},  {"totalmoney", flNTotal, "单据金额", true, 80},
    {"Spbm", flNMemo, "商品编号", true, 60},        {"Spmc", flNMemo, "商品名称", true, 60},
    {"Ggxh", flNMemo, "规格型号", true, 60},        {"Jldw", flNMemo, "计量单位", true, 60},
    {"ssflbm", flNMemo, "税务分类编码", true, 60},  {"jobnumber", flNMemo, "批号", true, 60},
    {"Sl", flNQty, "数量", true, 60},               {"Dj", flNPrice, "不含税单价", false, 60},
    {"Je", flNTotal, "不含税金额", false, 60},      {"hsDj", flNTotal, "含税单价", true, 60},
    {"hsJe", flNTotal, "含税金额", true, 60},       {"Slv", flNTaxRate, "税率", true, 60},
    {"HbFlag", flNInt, "", false, 60},              {"isout", flNMemo, "已导出", true, 60},
};

TgaColumn* DeclareColumns(TVmRkBandGrid* grid, std::span<const TPtypeDzColumn> defs) {
  grid->ClearAllField();
  for (const TPtypeDzColumn& d : defs)
    grid->AddField(d.Field, d.Name, d.Name, d.Width, d.Visible, d.Title, false);
  TgaColumn* gx = grid->FindColumnByField("gx");
  if (gx) {
    gx->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    gx->SetSelectCheckVisible(true);
    gx->SetReadOnly(false);
  }
  grid->InitGridData();
  return gx;
}


// The plug-in's start line in its log (the shell has no such routine of
// its own yet): the time with "初始化成功", then a line of dashes, while the
// log is on.
void YBInit() {
  if (!ShowLog) return;
  // A log that cannot be written must not keep the form from opening.
  AddLogSafely(Format_DateTime(Now()) + "初始化成功");
  AddLogSafely(String(30, '-'));
}

// Restores the default cursor when the query ends, however it ends.
class TCursorGuard {
 public:
  explicit TCursorGuard(TControl* c) : FControl(c) { c->SetCursor(crHourGlass); }
  ~TCursorGuard() { FControl->SetCursor(crDefault); }

 private:
  TControl* FControl;
};

}  // namespace

std::span<const TPtypeDzColumn> PtypeDzBillColumns() { return MainColumns; }
std::span<const TPtypeDzColumn> PtypeDzLineColumns() { return DetailColumns; }

// ---- grid reader --------------------------------------------------------------------

Integer TPtypeDzGridReader::RowCount() { return FGrid->GetDataRowCount(); }
bool TPtypeDzGridReader::HasField(const String& field) {
  TDataSet* ds = FGrid->DataSet();
  return FGrid->FindColumnByField(field) && ds && ds->FindField(field);
}
String TPtypeDzGridReader::Str(Integer row, const String& field) { return FGrid->GetColStrValue(field, row); }
Integer TPtypeDzGridReader::Int(Integer row, const String& field) { return FGrid->GetColIntValue(field, row); }
double TPtypeDzGridReader::Num(Integer row, const String& field) { return FGrid->GetColNumericValue(field, row); }
String TPtypeDzGridReader::Shown(Integer row, const String& field) { return FGrid->GetColStrText(field, row); }
// The grid reads numbers rounded to the digits their column shows; the
// export takes the value its row's record holds, as the dataset gave it.
// A field the dataset lacks answers Null (the grid's reading).
Variant TPtypeDzGridReader::Value(Integer row, const String& field) {
  TgaColumn* column = FGrid->FindColumnByField(field);
  TgaDbDataField* data = column ? column->DataField() : nullptr;
  if (!data || !data->ValueDef()) return Variant::Null();
  TvqDataRow* dataRow = row >= 0 && row < FGrid->GetDataRowCount() ? FGrid->GetDataRows(row) : nullptr;
  if (!dataRow || dataRow->RowType() != TgaDataRowType::drNormalRow)
    throw EDzExportError("表格第" + IntToStr(row + 1) + "行不是单据的明细行，没有导出任何数据。请重新查询后再导出。");
  return FGrid->DataController()->ReadStorageValue(dataRow->RecordIndex(), data->ValueDef(), true);
}

// ---- the form -----------------------------------------------------------------------

TPtypeDzForm::TPtypeDzForm(TComponent* AOwner) : TParentForm(AOwner) {}
TPtypeDzForm::~TPtypeDzForm() = default;

// ---- parts of the builders ------------------------------------------------------------

// The settings of both grids of the form (and of the tax-code editor's).
void PtypeDzParts::SetUpGrid(TVmRkBandGrid* g) {
  g->Setbasictype(TBasicType::btPtype);
  TgaDBGridOptions o = g->Options();
  o.Include(TgaDBGridOption::dgRowSelect);
  o.Exclude(TgaDBGridOption::dgFooter);
  g->SetOptions(o);
  TMenuOptions m;
  for (TMenuOption opt : {TMenuOption::moAlign, TMenuOption::moLock, TMenuOption::moExcel, TMenuOption::moRemember,
                          TMenuOption::moFilter, TMenuOption::moDelConfig, TMenuOption::moLocate,
                          TMenuOption::moNoShowFavorite, TMenuOption::moCustom})
    m.Include(opt);
  g->SetMenuOptions(m);
  g->LoadUpDownSet()->SetUseLoadUpDown(false);
  g->SetFindShortCut(16454);
  g->SetFilterShortCut(16460);
  g->SetHaveGridGroup(false);
}

void PtypeDzParts::Place(TControl* c, TWinControl* parent, Integer l, Integer t, Integer w, Integer h) {
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
}

TLabel* PtypeDzParts::Label(TReader& r, const char* name, TWinControl* parent, Integer l, Integer t,
                            const char* caption) {
  auto* lb = r.Read<TLabel>(name);
  Place(lb, parent, l, t, Integer(strlen(caption)) * 6 + 4, 12);
  lb->SetCaption(caption);
  return lb;
}

TCheckBox* PtypeDzParts::Check(TReader& r, const char* name, TWinControl* parent, Integer l, Integer t, Integer w,
                               const char* caption) {
  auto* c = r.Read<TCheckBox>(name);
  Place(c, parent, l, t, w, 17);
  c->SetCaption(caption);
  return c;
}

TVmGLabelBtnEdit* PtypeDzParts::Edit(TReader& r, const char* name, TWinControl* parent, Integer l, Integer t,
                                     Integer w, const char* caption, TBasicType kind, TFieldsList field) {
  // Without a kind it is a plain labelled edit.
  TVmGLabelBtnEdit* e = kind == TBasicType::btNo ? r.Read<TVmGLabelEdit>(name) : r.Read<TVmGLabelBtnEdit>(name);
  Place(e, parent, l, t, w, 20);
  e->SetCaption(caption);
  e->SetBasicType(kind);
  e->SetFieldsList(field);
  if (kind == TBasicType::btNo) {
    e->SetBtnVisibel(false);
    e->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
  }
  return e;
}

TVmGRkBitbtn* PtypeDzParts::Button(TReader& r, const char* name, TWinControl* parent, Integer l, Integer t,
                                   Integer w, const char* caption) {
  auto* b = r.Read<TVmGRkBitbtn>(name);
  Place(b, parent, l, t, w, 25);
  b->SetCaption(caption);
  return b;
}

// ---- the full edition's builder ---------------------------------------------------------

void TPtypeDz::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TPtypeDz*>(root);
  f->SetCaption("澄星开票导出接口");
  f->SetWidth(1249);
  f->SetHeight(703);
  f->Font()->SetName("宋体");
  f->Font()->SetSize(9);
  f->Font()->SetCharset(GB2312_CHARSET);
  f->OnCreate = TNotifyEvent(f, &TPtypeDzForm::FormCreate);
  f->OnShow = TNotifyEvent(f, &TPtypeDzForm::FormShow);
  f->OnDestroy = TNotifyEvent(f, &TPtypeDzForm::FormDestroy);

  using namespace PtypeDzParts;
  auto place = &Place;
  auto label = [&](auto... a) { return Label(r, a...); };
  auto check = [&](auto... a) { return Check(r, a...); };
  auto edit = [&](auto... a) { return Edit(r, a...); };
  auto button = [&](auto... a) { return Button(r, a...); };

  // ---- upper panel ----
  f->Panel1 = r.Read<TPanel>("Panel1");
  f->Panel1->SetParent(f);
  f->Panel1->SetHeight(152);
  f->Panel1->SetAlign(TAlign::alTop);
  f->Panel1->SetCaption("");
  f->Panel1->SetBevelOuter(TBevelCut::bvNone);

  f->Rg_Create = r.Read<TRadioGroup>("Rg_Create");
  place(f->Rg_Create, f->Panel1, 8, 2, 640, 42);
  f->Rg_Create->SetCaption("数据选择方式");
  f->Rg_Create->SetColumns(2);
  f->Rg_Create->Items()->Add("选择整单数据导出【销售单据或发票按单开票数据】");
  f->Rg_Create->Items()->Add("选择明细导出【销售明细或发票按行开票数据】");
  f->Rg_Create->OnClick = TNotifyEvent(f, &TPtypeDzForm::Rg_CreateClick);

  f->Rg_Source = r.Read<TRadioGroup>("Rg_Source");
  place(f->Rg_Source, f->Panel1, 656, 2, 580, 42);
  f->Rg_Source->SetCaption("开票数据来源");
  f->Rg_Source->SetColumns(2);
  f->Rg_Source->Items()->Add("销售单据【选择销售单据导出】");
  f->Rg_Source->Items()->Add("发票管理【选择发票管理数据导出】");
  f->Rg_Source->OnClick = TNotifyEvent(f, &TPtypeDzForm::_s);

  f->GroupBox1 = r.Read<TGroupBox>("GroupBox1");
  place(f->GroupBox1, f->Panel1, 8, 46, 858, 104);
  f->GroupBox1->SetCaption("查询条件");
  TWinControl* q = f->GroupBox1;
  f->dtbegin = r.Read<TVmGLabelEmptyDate>("dtbegin");
  place(f->dtbegin, q, 68, 18, 110, 20);
  f->dtbegin->SetCaption("开始日期");
  f->dtbegin->SetAllowBlank(false);
  f->dtend = r.Read<TVmGLabelEmptyDate>("dtend");
  place(f->dtend, q, 200, 18, 110, 20);
  f->dtend->SetCaption("至");
  f->dtend->SetAllowBlank(false);
  f->btnBtype = edit("btnBtype", q, 392, 18, 118, "往来单位", TBasicType::btBtype, flBFullName);
  f->btnEtype = edit("btnEtype", q, 580, 18, 100, "经手人", TBasicType::btEtype, flEFullName);
  f->edtbillcode = edit("edtbillcode", q, 748, 18, 102, "单据编号", TBasicType::btNo, flNull);
  f->cmoType = r.Read<TVmGLabelComBox>("cmoType");
  place(f->cmoType, q, 68, 46, 110, 20);
  f->cmoType->SetCaption("单据类型");
  f->cmoType->SetStyle(TComboBoxStyle::csDropDownList);
  for (const char* item : {"全部", "销售出库单", "零售出库汇总单", "配送出库单"}) f->cmoType->Items()->Add(item);
  f->btnMtype = edit("btnMtype", q, 252, 46, 120, "配送门店", TBasicType::btMtype, flMFullName);
  f->edtComments = edit("edtComments", q, 442, 46, 146, "附加说明", TBasicType::btNo, flNull);
  f->Label2 = label("Label2", q, 604, 50, "税率");
  f->edtTax = edit("edtTax", q, 634, 46, 50, "", TBasicType::btNo, flNull);
  f->edtTax->SetLabelVisible(false);
  f->Label3 = label("Label3", q, 688, 50, "%");
  f->btnquery = button("btnquery", q, 68, 72, 75, "查询");
  f->btnquery->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnqueryClick);
  f->chk1 = check("chk1", q, 160, 76, 260, "显示全部单据（包含已经导出的）");
  f->chk1->OnClick = TNotifyEvent(f, &TPtypeDzForm::chk1Click);

  f->Rg_FpMxSet = r.Read<TGroupBox>("Rg_FpMxSet");
  place(f->Rg_FpMxSet, f->Panel1, 874, 46, 362, 104);
  f->Rg_FpMxSet->SetCaption("导出设置");
  TWinControl* x = f->Rg_FpMxSet;
  f->Chk_HB = check("Chk_HB", x, 10, 16, 120, "按单位合并");
  f->Chk_Tax = check("Chk_Tax", x, 10, 37, 226, "按业务单据含税单价及指定税率");
  f->Edt_Tax = edit("Edt_Tax", x, 240, 35, 50, "", TBasicType::btNo, flNull);
  f->Edt_Tax->SetLabelVisible(false);
  f->Label4 = label("Label4", x, 294, 39, "%");
  f->Chk_HBPRec = check("Chk_HBPRec", x, 10, 58, 220, "商品及价格相同进行合并");
  f->Chk_TB = check("Chk_TB", x, 10, 79, 340, "销售单是否包含退补单（数据来源为销售时有效）");

  BuildBody(r, f, true);
}

void TPtypeDzForm::BuildBody(TReader& r, TPtypeDzForm* f, bool ANote) {
  using namespace PtypeDzParts;
  auto place = &Place;
  auto label = [&](auto... a) { return Label(r, a...); };
  auto edit = [&](auto... a) { return Edit(r, a...); };
  auto button = [&](auto... a) { return Button(r, a...); };
  auto plainEdit = [&](const char* name, TWinControl* parent, Integer l, Integer t, Integer w) {
    auto* e = r.Read<TEdit>(name);
    place(e, parent, l, t, w, 20);
    return e;
  };

  // ---- grids ----
  for (TVmRkBandGrid** g : {&f->MainGrid, &f->DetailGrid}) {
    *g = r.Read<TVmRkBandGrid>(g == &f->MainGrid ? "MainGrid" : "DetailGrid");
    (*g)->SetParent(f);
    (*g)->SetAlign(TAlign::alClient);
    SetUpGrid(*g);
  }
  f->MainGrid->OnCellClick = TgaDBGridClickEvent(f, &TPtypeDzForm::MainGridCellClick);
  f->MainGrid->OnTitleClick = TgaDBGridClickEvent(f, &TPtypeDzForm::MainGridCellClick);
  f->MainGrid->OnAfterDrawCell = TgaDrawColumnCellEvent(f, &TPtypeDzForm::MainGridAfterDrawCell);
  f->DetailGrid->OnCellClick = TgaDBGridClickEvent(f, &TPtypeDzForm::DetailGridCellClick);
  f->DetailGrid->OnTitleClick = TgaDBGridClickEvent(f, &TPtypeDzForm::DetailGridCellClick);
  f->DetailGrid->OnAfterDrawCell = TgaDrawColumnCellEvent(f, &TPtypeDzForm::DetailGridAfterDrawCell);

  // ---- bottom panel ----
  TWinControl* b = f->RkPanel1;
  f->RkPanel1->SetHeight(146);
  f->Label5 = label("Label5", b, 8, 8, "勾选行数：");
  f->Lb_Rows = label("Lb_Rows", b, 72, 8, "");
  f->Lb_Rows->SetWidth(60);
  f->Label6 = label("Label6", b, 140, 8, "勾选金额：");
  f->Lb_Totals = label("Lb_Totals", b, 204, 8, "");
  f->Lb_Totals->SetWidth(100);
  if (ANote) {
    f->Label7 = label("Label7", b, 320, 8,
                      "注意：单据明细中的购方税号为空，只能导入澄星系统中的普通发票（表格中以红色显示）。");
    f->Label7->Font()->SetColor(clRed);
  }

  f->GroupBox2 = r.Read<TGroupBox>("GroupBox2");
  place(f->GroupBox2, b, 8, 26, 900, 114);
  f->GroupBox2->SetCaption("发票设置");
  TWinControl* s = f->GroupBox2;
  f->RadHand = r.Read<TRadioButton>("RadHand");
  place(f->RadHand, s, 10, 18, 110, 17);
  f->RadHand->SetCaption("手工导入路径");
  f->edtOut = plainEdit("edtOut", s, 124, 16, 300);
  f->btnOut = button("btnOut", s, 428, 15, 26, "...");
  f->btnOut->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnOutClick);
  f->RadAuto = r.Read<TRadioButton>("RadAuto");
  place(f->RadAuto, s, 10, 46, 110, 17);
  f->RadAuto->SetCaption("自动导入路径");
  f->edtauto = plainEdit("edtauto", s, 124, 44, 300);
  f->btnauto = button("btnauto", s, 428, 43, 26, "...");
  f->btnauto->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnautoClick);
  f->Label8 = label("Label8", s, 10, 78, "澄星系统回写文件路径设置");
  f->Edit1 = plainEdit("Edit1", s, 160, 74, 264);
  f->Button2 = button("Button2", s, 428, 73, 26, "...");
  f->Button2->OnClick = TNotifyEvent(f, &TPtypeDzForm::Button2Click);
  f->Label9 = label("Label9", s, 470, 20, "税收分类编码版本号(必填)");
  f->Label9->Font()->SetColor(clRed);
  f->edtcode = plainEdit("edtcode", s, 626, 16, 80);
  f->btn1 = edit("btn1", s, 530, 44, 110, "发票复核人", TBasicType::btEtype, flEFullName);
  f->btn2 = edit("btn2", s, 744, 44, 110, "发票收款人", TBasicType::btEtype, flEFullName);
  f->TypeSet = button("TypeSet", s, 470, 78, 140, "商品税务分类编码设置");
  f->TypeSet->OnClick = TNotifyEvent(f, &TPtypeDzForm::TypeSetClick);
  // The write-back target: its caption and both choices in one row, each
  // as wide as its text (a radio button's text starts 17 pixels in), with
  // room to the group's frame and to the button beside it.
  f->GroupBox3 = r.Read<TGroupBox>("GroupBox3");
  place(f->GroupBox3, s, 618, 68, 274, 40);
  f->Label10 = label("Label10", f->GroupBox3, 8, 18, "发票信息回写到云杏单据");
  f->RadioButton1 = r.Read<TRadioButton>("RadioButton1");
  place(f->RadioButton1, f->GroupBox3, 152, 16, 44, 17);
  f->RadioButton1->SetCaption("摘要");
  f->RadioButton1->SetChecked(true);
  f->RadioButton2 = r.Read<TRadioButton>("RadioButton2");
  place(f->RadioButton2, f->GroupBox3, 200, 16, 68, 17);
  f->RadioButton2->SetCaption("附加说明");

  f->btnView = button("btnView", b, 920, 34, 96, "查看凭证");
  f->btnView->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnViewClick);
  f->btnhelp = button("btnhelp", b, 1026, 34, 96, "帮助");
  f->btnhelp->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnhelpClick);
  f->btnSave = button("btnSave", b, 920, 74, 96, "导出数据");
  f->btnSave->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnSaveClick);
  f->Button1 = button("Button1", b, 1026, 74, 96, "退出");
  // Below the buttons: what the export has done so far.
  f->Lb_Progress = label("Lb_Progress", b, 920, 112, "");
  f->Lb_Progress->SetAutoSize(false);
  f->Lb_Progress->SetWidth(270);
  f->Button1->SetCancel(true);
  f->Button1->OnClick = TNotifyEvent(f, &TPtypeDzForm::Button1Click);

  f->cbbhsbz = r.Read<TComboBox>("cbbhsbz");
  place(f->cbbhsbz, b, 1130, 8, 60, 20);
  f->cbbhsbz->SetStyle(TComboBoxStyle::csDropDownList);
  f->cbbhsbz->SetVisible(false);
}

// ---- creation, showing, closing ------------------------------------------------------

void TPtypeDzForm::FormCreate(TObject* Sender) {
  TParentForm::FormCreate(Sender);
  CreateShared();
  btnEtype->SetCaption("经手人");
  btnBtype->SetCaption("往来单位");
  btnMtype->SetCaption("配送门店");
  // The settings' clicks query before FormShow sets the point of sale: they
  // ask for point of sale 0, whose rows are few or none, so opening costs
  // what those rows cost and a month is loaded once, on 查询. They ask for
  // all bill types, into built columns.
  cmoType->SetItemIndex(0);
  IniGrid();
  GetConfigInfo();
}

void TPtypeDzForm::CreateShared() {
  FBills.reset(Create<TClientDataSet>(nullptr));
  FLines.reset(Create<TClientDataSet>(nullptr));
  FTmp.reset(Create<TClientDataSet>(nullptr));
  FMainReader = TPtypeDzGridReader(MainGrid);
  FDetailReader = TPtypeDzGridReader(DetailGrid);
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  dtbegin->SetDate(EncodeDate(y, m, 1));
  dtend->SetDate(EncodeDate(y, m, DaysInMonth(Date())));
  edtOut->SetReadOnly(true);
  edtauto->SetReadOnly(true);
  Edit1->SetReadOnly(true);
  // Before the first query: the rows of an invoice a crashed export wrote
  // are marked before anyone sees them.
  FinishJournal(String());
}

void TPtypeDzForm::FormShow(TObject*) {
  if (btnquery->CanFocus()) btnquery->SetFocus();
  btn1->SetCaption("复核人");
  btn2->SetCaption("收款人");
  LogStart();
  Edt_Tax->SetCaption("");
  Edt_Tax->SetFieldsList(flNDiscount);
  edtTax->SetFieldsList(flNDiscount);
  if (!RadHand->Checked() && !RadAuto->Checked()) RadHand->SetChecked(true);
  FPosId = VmMainintf->LoginPublicPosID();
  cmoType->SetItemIndex(0);
}

void TPtypeDzForm::FormDestroy(TObject*) {
  MainGrid->SetDataSet(nullptr);
  DetailGrid->SetDataSet(nullptr);
  FBills.reset();
  FLines.reset();
  FTmp.reset();
  try {
    SetConfigInfo();
  } catch (const std::exception& e) {
    ::ShowError(FileFailureText("设置文件", ConfigFileName(), "未能保存", e) + "本次修改的设置没有保存。", "错误");
  }
}

void TPtypeDzForm::Button1Click(TObject*) { Close(); }

// ---- settings -----------------------------------------------------------------------

String TPtypeDzForm::ConfigFileName() { return DataPath() + "/kpinfo"; }

template <class F>
void TPtypeDzForm::ApplySetting(F&& AStep) {
  try {
    AStep();
  } catch (...) {
    Application->HandleException(this);
  }
}

void TPtypeDzForm::GetConfigInfo() {
  // Each radio click the settings make would query the host with the
  // conditions half applied: they ask for one load, run once all are in.
  FApplyingSettings = true;
  FLoadPending = false;
  ApplyConfigFile();
  AfterSettings();
  FApplyingSettings = false;
  if (FLoadPending) ApplySetting([&] { LoadData(); });
}

void TPtypeDzForm::ApplyConfigFile() {
  const String file = ConfigFileName();
  if (FileExists(file) && FileSize(file) > 0) {
    String text;
    try {
      text = ReadFileText(file);
    } catch (const std::exception& e) {
      ::ShowMsg(FileFailureText("设置文件", file, "无法读取", e) + "本次使用默认设置。", "提示");
      return;
    }
    auto list = MakeOwned<TStringList>();
    const TKpinfoRead read = KpinfoReadWhole(text, list.get());
    if (!read.Whole) SetDamagedSettingsAside(file, text, read.Lost, read.Unnamed);
    edtOut->SetText(list->Values("HandPath"));
    edtauto->SetText(list->Values("AutoPath"));
    Edit1->SetText(list->Values("HuiXiePath"));
    btn1->SetText(list->Values("fhpeo"));
    btn2->SetText(list->Values("skpeo"));
    edtcode->SetText(list->Values("spbbh"));
    Integer n = 0;
    if (SettingInt(list.get(), "ssflbm", n)) cbbhsbz->SetItemIndex(n);
    const String mode = list->Values("rgmode");
    if (mode == "0") RadHand->SetChecked(true);
    else if (mode == "1") RadAuto->SetChecked(true);
    ApplySelectionSettings(list.get());
    Edt_Tax->SetText(list->Values("edttax"));
    Chk_HB->SetChecked(list->Values("Chk_Hb") == "1");
    Chk_Tax->SetChecked(list->Values("Chk_Tax") == "1");
    Chk_HBPRec->SetChecked(list->Values("Chk_HBPRec") == "1");
    const String target = list->Values("HuiXieMode");
    if (target == "0") RadioButton1->SetChecked(true);
    else if (target == "1") RadioButton2->SetChecked(true);
  }
}

void TPtypeDzForm::ApplySelectionSettings(TStrings* list) {
  Integer n = 0;
  // The source comes first and is always one of its buttons (sales bills
  // unless the file names another): the creation mode's click queries with
  // it, and the host knows no source -1.
  Integer source = 0;
  if (SettingInt(list, "rgsource", n) && n >= 0 && n < Rg_Source->Items()->Count()) source = n;
  ApplySetting([&] { Rg_Source->SetItemIndex(source); });
  if (SettingInt(list, "rgcreate", n)) ApplySetting([&] { Rg_Create->SetItemIndex(n); });
}

void TPtypeDzForm::AfterSettings() {
  MainGrid->SetVisible(Rg_Create->ItemIndex() != 1);
  DetailGrid->SetVisible(Rg_Create->ItemIndex() == 1);
  if (Rg_Source->ItemIndex() < 0) ApplySetting([&] { Rg_Source->SetItemIndex(0); });
}

void TPtypeDzForm::SetDamagedSettingsAside(const String& AFile, const String& AText,
                                           const std::vector<String>& ALost, bool AUnnamed) {
  // What this edition reads of what the file held and could not be read:
  // the settings that went back to their defaults.
  std::vector<String> keys = {"HandPath", "AutoPath", "HuiXiePath", "fhpeo", "skpeo", "spbbh", "ssflbm", "rgmode",
                              "edttax", "Chk_Hb", "Chk_Tax", "Chk_HBPRec", "HuiXieMode"};
  for (const auto& [name, value] : SelectionSettings()) keys.push_back(name);
  String defaults;
  for (const TKpinfoKey& k : KpinfoKeys) {
    if (std::find_if(keys.begin(), keys.end(), [&](const String& n) { return SameText(n, k.Name); }) == keys.end())
      continue;
    if (std::find_if(ALost.begin(), ALost.end(), [&](const String& n) { return SameText(n, k.Name); }) == ALost.end())
      continue;
    defaults += (defaults.empty() ? "" : "、") + String(k.Caption);
  }
  // The damaged bytes are kept beside it, under a name of their own, before
  // the file is given up: closing the form writes a new one.
  const String stamp = AFile + ".bad-" + FormatDateTime("yyyymmddhhnnss", Now());
  String aside, failure;
  try {
    for (Integer n = 1; n < 100 && aside.empty(); ++n) {
      const String name = n == 1 ? stamp : stamp + "-" + IntToStr(n);
      if (WriteNewFileText(name, AText)) aside = name;
    }
    if (aside.empty()) failure = FileFailureText("设置文件", AFile, "无法另存", EEXIST);
    else DeleteFile(AFile);
  } catch (const std::exception& e) {
    failure = FileFailureText("设置文件", AFile, "无法另存", e);
  }
  String text = "设置文件“" + AFile + "”已损坏或不完整，";
  if (failure.empty()) {
    text += "原文件已另存为“" + ExtractFileName(aside) + "”。";
  } else {
    FKeepSettingsFile = true;
    text += "而且" + failure + "关闭窗口时不会覆盖该文件，本次修改的设置不会保存。";
  }
  if (!defaults.empty()) text += "以下设置已恢复为默认值：" + defaults + "。";
  // Lines that name no setting: whatever they held cannot be named.
  if (AUnnamed) text += "文件中有不是任何设置的内容，已略过。";
  text += defaults.empty() && !AUnnamed ? "各项设置都已读出。" : "请检查并重新设置。";
  ::ShowMsg(text, "提示");
}

std::vector<std::pair<const char*, String>> TPtypeDzForm::SelectionSettings() {
  return {{"rgsource", IntToStr(Rg_Source->ItemIndex())}, {"rgcreate", IntToStr(Rg_Create->ItemIndex())}};
}

void TPtypeDzForm::SetConfigInfo() {
  std::vector<std::pair<const char*, String>> keys = {
      {"HandPath", edtOut->Text()},
      {"AutoPath", edtauto->Text()},
      {"HuiXiePath", Edit1->Text()},
      {"fhpeo", btn1->Text()},
      {"skpeo", btn2->Text()},
      {"spbbh", edtcode->Text()},
      {"ssflbm", IntToStr(cbbhsbz->ItemIndex())},
      {"rgmode", RadHand->Checked() ? String("0") : RadAuto->Checked() ? String("1") : String()},
  };
  const auto selection = SelectionSettings();
  keys.insert(keys.end(), selection.begin(), selection.end());
  keys.insert(keys.end(), {
      {"edttax", Edt_Tax->Text()},
      {"Chk_Hb", Chk_HB->Checked() ? "1" : "0"},
      {"Chk_Tax", Chk_Tax->Checked() ? "1" : "0"},
      {"Chk_HBPRec", Chk_HBPRec->Checked() ? "1" : "0"},
      {"HuiXieMode", RadioButton1->Checked() ? String("0") : RadioButton2->Checked() ? String("1") : String()},
  });
  String text;
  for (const auto& [name, value] : keys)
    if (!value.empty()) text += String(name) + "=" + value + "\r\n";
  // A damaged file the form could not set aside is not overwritten.
  if (FKeepSettingsFile) return;
  const String file = ConfigFileName();
  SaveFileDurablyText(file, text);
  // Whatever a save killed before this one left here can go; an invoice's
  // temporary that names a journal (invoices may be exported into this
  // folder) is that journal's to place or drop, whoever wrote it.
  TStaleTemporaries stale;
  stale.Staged = true;
  stale.Untagged = true;
  stale.Keep = [](const String& name) { return !DurableTemporaryOwner(name).empty(); };
  RemoveStaleTemporaries(DataPath(), stale);
}

// ---- grids and query ------------------------------------------------------------------

void TPtypeDzForm::IniGrid() {
  gxcol = DeclareColumns(MainGrid, MainColumns);
  gxcol = DeclareColumns(DetailGrid, DetailColumns);
}

TgaColumn* TPtypeDzForm::DeclareGridColumns(TVmRkBandGrid* AGrid, std::span<const TPtypeDzColumn> ADefs) {
  return DeclareColumns(AGrid, ADefs);
}

void TPtypeDzForm::LogStart() { YBInit(); }

std::vector<String> TPtypeDzForm::QueryNames() { return {std::begin(QueryNames_), std::end(QueryNames_)}; }

std::vector<const char*> TPtypeDzForm::BillFieldsNeeded() {
  return {std::begin(BillQueryFields), std::end(BillQueryFields)};
}

std::vector<OleVariant> TPtypeDzForm::QueryValues(Integer AIsBill) {
  return {Ole(Format_Date(dtbegin->GetDate())),
          Ole(Format_Date(dtend->GetDate())),
          Ole(edtbillcode->Text()),
          Ole(btnBtype->GetRec()),
          Ole(btnEtype->GetRec()),
          Ole(chk1->Checked() ? 1 : 0),
          Ole(AIsBill),
          Ole(Rg_Source->ItemIndex()),
          Ole(Chk_TB->Checked() ? 1 : 0),
          Ole(double(StrToFloatDef(edtTax->Text(), 0))),
          Ole(edtComments->Text()),
          Ole(FPosId),
          Ole(cmoType->ItemIndex()),
          Ole(btnMtype->GetRec())};
}

void TPtypeDzForm::LoadData() {
  if (FApplyingSettings) {
    FLoadPending = true;
    return;
  }
  TCursorGuard hourglass(this);
  // A new query starts: the last export's counts go, and the line says
  // what is being done while the host answers.
  ShowProgressLine(FReloadingAfterExport ? "正在重新读取单据…" : "正在查询…");
  Finally clearLine{[this] { ShowProgressLine(""); }};
  const std::vector<String> names = QueryNames();
  TOwned<TClientDataSet> bills(Create<TClientDataSet>(nullptr));
  TOwned<TClientDataSet> lines(Create<TClientDataSet>(nullptr));
  OpenProcByNameRaise("z_queryBill", names, QueryValues(1), bills.get());
  CheckQueryFields(bills.get(), BillFieldsNeeded(), "单据行");
  OpenProcByNameRaise("z_queryBill", names, QueryValues(0), lines.get());
  CheckQueryFields(lines.get(), LineQueryFields, "明细行");
  MainGrid->SetDataSet(bills.get());
  std::swap(FBills, bills);
  DetailGrid->SetDataSet(lines.get());
  std::swap(FLines, lines);
  FBillLines.reset();
  FMainLineTicks.reset();
  if (SelectionMode() == TDzExportMode::WholeBill && SumsByLines()) CountBillLines(false);
  Lb_Rows->SetCaption("");
  Lb_Totals->SetCaption("");
}

void TPtypeDzForm::ShowProgressLine(const String& AText) {
  if (!Lb_Progress || Lb_Progress->Caption() == AText) return;
  Lb_Progress->SetCaption(AText);
  Lb_Progress->Update();
}

void TPtypeDzForm::btnqueryClick(TObject*) { LoadData(); }
void TPtypeDzForm::chk1Click(TObject*) { LoadData(); }

void TPtypeDzForm::_s(TObject*) {
  if (Rg_Source->ItemIndex() == 0) {
    Chk_TB->SetVisible(true);
  } else {
    Chk_TB->SetVisible(false);
    Chk_TB->SetChecked(false);
  }
  LoadData();
}

void TPtypeDzForm::Rg_CreateClick(TObject*) {
  const Integer mode = Rg_Create->ItemIndex();
  if (mode == 0 || mode == 1) {
    edtTax->SetText("");
    edtComments->SetText("");
    edtTax->SetEnabled(mode == 1);
    edtComments->SetEnabled(mode == 0);
    MainGrid->SetVisible(mode == 0);
    DetailGrid->SetVisible(mode == 1);
  }
  LoadData();
}

// ---- ticks and colours ------------------------------------------------------------------

// The ticked rows of one grid and their amount, kept between clicks: per
// record whether it is a row, its tick and its amount as last read, the
// count and the exact total (exact, so a total kept through any sequence
// of ticks is the total of a fresh walk). A click reads again only what
// the grid's data controller noted as set since the last one: a tick of
// every row by the title reads the ticks again, not the amounts. The
// rows built again (a query, a filter), more changes than were noted, or
// a grid whose rows are not all data rows (merged, grouped or with
// subtotal rows) read every row, as a walk with the row-checking getters
// does.
//
// The getters' values are read from the controller where they are the
// records' own values (TPtypeDzCellReader); an empty cell, or a grid that
// reads its cells its own way, goes through the getters.
struct TPtypeDzCellReader {
  TVmRkBandGrid* Grid = nullptr;
  TvqCustomDataController* Controller = nullptr;
  TvqCustomDataField* Field = nullptr;
  String Name;

  bool Bind(TVmRkBandGrid* AGrid, const String& AName) {
    Grid = AGrid;
    Name = AName;
    Controller = AGrid->DataController();
    TgaColumn* column = AGrid->ColumnOfFieldName(AName);
    Field = column ? column->DataField() : nullptr;
    using TCellValue = Variant (TVmRkBandGrid::*)(TgaColumn*, Integer);
    using TControllerValue = Variant (TgaDbGridDataController::*)(TvqCustomDataField*, Integer);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    const bool plain = !Overrides<static_cast<TCellValue>(&TVmRkBandGrid::GetCellValue)>(AGrid) &&
                       !Overrides<&TRkBandGrid::GetCellValueEmpty>(AGrid) &&
                       !Overrides<static_cast<TControllerValue>(&TgaDbGridDataController::GetCellValue)>(
                           static_cast<TgaDbGridDataController*>(Controller));
#pragma GCC diagnostic pop
    if (!plain) Field = nullptr;
    // A plain number column's cells are what the controller's reader reads.
    Cells = nullptr;
    TvqValueDef* vd = Field ? Field->ValueDef() : nullptr;
    TvqDataStorage* storage = Controller->DataStorage();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    if (vd && !Overrides<&TvqCustomDataController::GetInternalValue>(Controller) && vd->Stored() &&
        vd->ValueSourceType() == TvqValueSourceType::vstNormal && vd->ValueDefs() == storage->ValueDefs() &&
        Field->DisplayFormat().empty() && (Field->DefaultValue().IsNull() || Field->DefaultValue().IsEmpty()) &&
        (vd->ValueTypeClass() == TvqIntegerValueType::ClassRef() || vd->ValueTypeClass() == TvqFloatValueType::ClassRef()))
      Cells = vd;
#pragma GCC diagnostic pop
    FloatCells = Cells && vd->ValueTypeClass() == TvqFloatValueType::ClassRef();
    return Field != nullptr;
  }
  TvqValueDef* Cells = nullptr;
  bool FloatCells = false;
  // A number cell: false for an empty one.
  bool CellNumber(Integer ARecord, double& AFloat, Int64& AInteger) {
    const uint8_t* cell = Controller->DataStorage()->NormalValueCell(ARecord, Cells);
    if (!cell) return false;
    if (FloatCells) {
      std::memcpy(&AFloat, cell, 8);
    } else {
      int32_t i;
      std::memcpy(&i, cell, 4);
      AInteger = i;
    }
    return true;
  }
  // The item the controller notes when the column's values are set.
  Integer Item() const { return Field ? Field->Index() : -1; }
  // Whether the value may read other items of its record.
  bool ReadsOthers() const {
    return !Field || Field->ValueExpr() || !Field->Expression().empty() ||
           Field->ValueSourceType() != TvqValueSourceType::vstNormal;
  }
  // The cell of a data row's record as the grid's cell value gives it;
  // Null for an empty one.
  Variant Cell(Integer ARecord) {
    if (!Field) return Variant::Null();
    Variant v = Controller->GetInternalValue(ARecord, Field).ToOleVariant();
    return v.IsEmpty() ? Variant::Null() : v;
  }
  // GetColIntValue and GetColNumericValue of the record's row (-1: not
  // known yet).
  Integer RowOf(Integer ARecord, Integer ARow) { return ARow >= 0 ? ARow : Grid->BackIndexToRowIndex(ARecord); }
  Integer IntOf(Integer ARecord, Integer ARow) {
    if (Cells && ARecord >= 0 && ARecord < Controller->DataStorage()->RecordCount()) {
      double f = 0;
      Int64 i = 0;
      if (CellNumber(ARecord, f, i)) return FloatCells ? Integer(Round(f)) : Integer(i);
      return Grid->GetColIntValue(Name, RowOf(ARecord, ARow));
    }
    const Variant v = Cell(ARecord);
    if (v.IsNull()) return Grid->GetColIntValue(Name, RowOf(ARecord, ARow));
    if (v.IsOrdinal()) return Integer(v.AsInt64());
    if (v.IsNumeric()) return Integer(Round(v.AsDouble()));
    const String text = VariantToStr(v);
    Integer i = 0;
    if (TryStrToInt(text, i)) return i;
    double d = 0;
    return TryStrToFloat(text, d) ? Integer(Round(d)) : 0;
  }
  double NumberOf(Integer ARecord, Integer ARow) {
    if (Cells && ARecord >= 0 && ARecord < Controller->DataStorage()->RecordCount()) {
      double f = 0;
      Int64 i = 0;
      if (CellNumber(ARecord, f, i)) return FloatCells ? f : double(i);
      return Grid->GetColNumericValue(Name, RowOf(ARecord, ARow));
    }
    const Variant v = Cell(ARecord);
    if (v.IsNull()) return Grid->GetColNumericValue(Name, RowOf(ARecord, ARow));
    if (v.IsNumeric()) return v.AsDouble();
    double d = 0;
    return TryStrToFloat(VariantToStr(v), d) ? d : 0.0;
  }
};

// Each bill's sum of its line rows, keyed by bill id; the line grid's
// controller and its change count when they were counted: a filter, a
// sort, a load or an edit changes the count, never the dataset, and the
// row count may stay what it was.
struct TPtypeDzBillLineSums {
  TvqCustomDataController* Controller = nullptr;
  uint64_t Changes = 0;
  std::unordered_map<Integer, double> Sums;
  double Of(Integer ABill) const {
    auto it = Sums.find(ABill);
    return it == Sums.end() ? 0.0 : it->second;
  }
};

struct TPtypeDzTickSums {
  String Amount;
  // Set: a row's amount is its bill's line sum, Amount names the bill id.
  const TPtypeDzBillLineSums* BillSums = nullptr;
  uint64_t Stamp = 0;
  bool Valid = false;
  std::vector<uint8_t> Shown;
  std::vector<uint8_t> Ticked;
  std::vector<double> Amounts;
  Integer Count = 0;
  TvqExactSum Sum;
  TPtypeDzCellReader TickReader, AmountReader;

  static bool AllDataRows(TVmRkBandGrid* AGrid) {
    return AGrid->HeBingBasicType() == TBasicType::btNo && AGrid->FenZhuBasicType() == TBasicType::btNo &&
           AGrid->DataController()->DataControllerInfo()->GroupingFieldList()->Count() == 0;
  }
  double RowAmount(TVmRkBandGrid* AGrid, Integer ARow) {
    return BillSums ? BillSums->Of(AGrid->GetColIntValue(Amount, ARow)) : AGrid->GetColNumericValue(Amount, ARow);
  }
  double RecordAmount(Integer ARecord, Integer ARow) {
    return BillSums ? BillSums->Of(AmountReader.IntOf(ARecord, ARow)) : AmountReader.NumberOf(ARecord, ARow);
  }
  void Walk(TVmRkBandGrid* AGrid) {
    Valid = false;
    TvqDataSummary* summary = AGrid->DataController()->Summary();
    std::vector<Integer> ignored;
    summary->RecordsChangedSince(Stamp, ignored);
    const Integer records = AGrid->DataController()->GetRecordCount();
    Shown.assign(size_t(std::max<Integer>(records, 0)), 0);
    Ticked.assign(Shown.size(), 0);
    Amounts.assign(Shown.size(), 0.0);
    Count = 0;
    Sum.Clear();
    const Integer rows = AGrid->GetDataRowCount();
    if (!AllDataRows(AGrid) || !TickReader.Bind(AGrid, "gx") || !AmountReader.Bind(AGrid, Amount)) {
      for (Integer i = 0; i < rows; ++i) {
        if (AGrid->GetColIntValue("gx", i) != 1) continue;
        ++Count;
        Sum.Add(RowAmount(AGrid, i));
      }
      return;
    }
    for (Integer i = 0; i < rows; ++i) {
      const Integer record = AGrid->RowIndexToBackIndex(i);
      if (record < 0 || record >= records) {
        if (AGrid->GetColIntValue("gx", i) != 1) continue;
        ++Count;
        Sum.Add(RowAmount(AGrid, i));
        continue;
      }
      const size_t r = size_t(record);
      Shown[r] = 1;
      Amounts[r] = RecordAmount(record, i);
      if (TickReader.IntOf(record, i) != 1) continue;
      Ticked[r] = 1;
      ++Count;
      Sum.Add(Amounts[r]);
    }
    Valid = Sum.Exact();
  }
  // False when the rows have to be walked.
  bool Follow(TVmRkBandGrid* AGrid) {
    std::vector<Integer> changed, items;
    if (!Valid || !AllDataRows(AGrid) || AGrid->DataController()->GetRecordCount() != Integer(Ticked.size()) ||
        !AGrid->DataController()->Summary()->RecordsChangedSince(Stamp, changed, items))
      return false;
    Valid = false;  // until every noted record is read again
    // What each record needs read again: whether it is a row, its tick,
    // its amount.
    enum : uint8_t { kRow = 1, kTick = 2, kAmount = 4 };
    const Integer tickItem = TickReader.Item(), amountItem = AmountReader.Item();
    const bool tickReadsOthers = TickReader.ReadsOthers(), amountReadsOthers = AmountReader.ReadsOthers();
    std::vector<uint8_t> need(Ticked.size(), 0);
    std::vector<Integer> touched;
    for (size_t k = 0; k < changed.size(); ++k) {
      const Integer record = changed[k], item = items[k];
      if (record < 0 || record >= Integer(Ticked.size())) continue;
      uint8_t& n = need[size_t(record)];
      if (n == 0) touched.push_back(record);
      if (item < 0) n |= kRow | kTick | kAmount;
      if (item == tickItem || tickReadsOthers) n |= kTick;
      if (item == amountItem || amountReadsOthers) n |= kAmount;
    }
    for (Integer record : touched) {
      const size_t r = size_t(record);
      const uint8_t n = need[r];
      if (n == 0) continue;
      const bool wasTicked = Ticked[r];
      if (wasTicked) {
        --Count;
        Sum.Subtract(Amounts[r]);
        Ticked[r] = 0;
      }
      Integer row = -1;
      if (n & kRow) {
        row = AGrid->BackIndexToRowIndex(record);
        Shown[r] = row >= 0;
      }
      if (!Shown[r]) continue;
      if (n & kAmount) Amounts[r] = RecordAmount(record, row);
      Ticked[r] = (n & kTick) ? TickReader.IntOf(record, row) == 1 : wasTicked;
      if (!Ticked[r]) continue;
      ++Count;
      Sum.Add(Amounts[r]);
    }
    Valid = Sum.Exact();
    return true;
  }
  void Update(TVmRkBandGrid* AGrid) {
    if (!Follow(AGrid)) Walk(AGrid);
  }
};

void TPtypeDzForm::ShowSums(Integer ACount, Extended ASum) {
  Lb_Rows->SetCaption(IntToStr(ACount));
  Lb_Totals->SetCaption(FormatFloat("0.00", ASum));
}

void TPtypeDzForm::MainGridCellClick(TgaColumn*) {
  if (!SumsByLines()) {
    if (!FMainTicks) FMainTicks = std::make_unique<TPtypeDzTickSums>();
    FMainTicks->Amount = "totalmoney";
    FMainTicks->Update(MainGrid);
    ShowSums(FMainTicks->Count, FMainTicks->Sum.Value());
    return;
  }
  // Each ticked bill adds its lines' amounts: the bills' sums are counted
  // when the rows load, so a tick adds or takes back one bill.
  CountBillLines(true);
  if (!FMainLineTicks) {
    FMainLineTicks = std::make_unique<TPtypeDzTickSums>();
    FMainLineTicks->Amount = "billid";
    FMainLineTicks->BillSums = FBillLines.get();
  }
  FMainLineTicks->Update(MainGrid);
  ShowSums(FMainLineTicks->Count, FMainLineTicks->Sum.Value());
}

bool TPtypeDzForm::CountBillLines(bool ACanRaise) {
  TVmRkBandGrid* g = DetailGrid;
  const Integer rows = g->GetDataRowCount();
  TvqCustomDataController* controller = g->DataController();
  if (FBillLines && FBillLines->Controller == controller && FBillLines->Changes == controller->ChangeCount())
    return true;
  TPtypeDzCellReader bill, amount;
  const bool plain = TPtypeDzTickSums::AllDataRows(g) && bill.Bind(g, "billid") && amount.Bind(g, "hsJe");
  // Not all rows are data rows: the row-checking getters read them, and
  // raise as a walk of the grid would, which only a click may.
  if (!plain && !ACanRaise) return false;
  auto sums = std::make_unique<TPtypeDzBillLineSums>();
  sums->Controller = controller;
  sums->Changes = controller->ChangeCount();
  // Each bill's lines in line order, added in extended precision as the
  // sums always were.
  std::unordered_map<Integer, Extended> added;
  const Integer records = g->DataController()->GetRecordCount();
  for (Integer i = 0; i < rows; ++i) {
    const Integer record = plain ? g->RowIndexToBackIndex(i) : -1;
    if (record >= 0 && record < records)
      added[bill.IntOf(record, i)] += amount.NumberOf(record, i);
    else
      added[g->GetColIntValue("billid", i)] += g->GetColNumericValue("hsJe", i);
  }
  sums->Sums.reserve(added.size());
  for (const auto& [id, sum] : added) sums->Sums.emplace(id, double(sum));
  FBillLines = std::move(sums);
  // The ticks follow other sums now: they are walked again.
  FMainLineTicks.reset();
  return true;
}

void TPtypeDzForm::DetailGridCellClick(TgaColumn*) {
  if (!FDetailTicks) FDetailTicks = std::make_unique<TPtypeDzTickSums>();
  FDetailTicks->Amount = "hsJe";
  FDetailTicks->Update(DetailGrid);
  ShowSums(FDetailTicks->Count, FDetailTicks->Sum.Value());
}

void TPtypeDzForm::MainGridAfterDrawCell(TObject*, TgaDrawColumnCellArgs* Args) {
  const Integer row = Args->DataRow();
  if (row < 0) return;
  if (MainGrid->GetColStrText("Gfsh", row).empty()) Args->Canvas()->Font()->SetColor(clRed);
}

void TPtypeDzForm::DetailGridAfterDrawCell(TObject*, TgaDrawColumnCellArgs* Args) {
  const Integer row = Args->DataRow();
  if (row < 0) return;
  if (DetailGrid->GetColStrText("Gfsh", row).empty() || DetailGrid->GetColStrText("ssflbm", row).empty())
    Args->Canvas()->Font()->SetColor(clRed);
}

// ---- buttons ---------------------------------------------------------------------------

bool TPtypeDzForm::SumsByLines() { return Rg_Source->ItemIndex() == 0; }

TVmRkBandGrid* TPtypeDzForm::ViewedGrid() {
  if (Rg_Create->ItemIndex() == 0) return MainGrid;
  if (Rg_Create->ItemIndex() == 1) return DetailGrid;
  return nullptr;
}

String TPtypeDzForm::HelpFileName() { return "澄星开票盘开票接口帮助.chm"; }

void TPtypeDzForm::btnViewClick(TObject*) {
  TVmRkBandGrid* grid = ViewedGrid();
  if (!grid || grid->IsEmpty()) return;
  ViewBill(grid->GetColIntValue("billtype", -1), grid->GetColIntValue("billid", -1),
           grid->GetColIntValue("bille", -1), true);
}

void TPtypeDzForm::btnhelpClick(TObject*) {
  ShellExecute(Handle(), "open", HelpFileName(), "", "", SW_SHOWNORMAL);
}

String TPtypeDzForm::SelectFilePath(HWND AOwner) {
  TBrowseInfo info;
  info.hwndOwner = AOwner;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  String path;
  if (!SHBrowseForFolder(info, path) || path.empty()) return String();
  // One trailing delimiter goes (a '\' may be the trail byte of a
  // double-byte character: only a whole character counts).
  size_t last = 0;
  for (size_t i = 0; i < path.size(); i += GBKCharLength(path, i)) last = i;
  if (GBKCharLength(path, last) == 1 && (path[last] == '\\' || path[last] == '/')) path.erase(last);
  return path;
}

void TPtypeDzForm::btnOutClick(TObject*) {
  if (String p = SelectFilePath(Handle()); !p.empty()) edtOut->SetText(p);
}
void TPtypeDzForm::btnautoClick(TObject*) {
  if (String p = SelectFilePath(Handle()); !p.empty()) edtauto->SetText(p);
}
void TPtypeDzForm::Button2Click(TObject*) {
  if (String p = SelectFilePath(Handle()); !p.empty()) Edit1->SetText(p);
}

void TPtypeDzForm::TypeSetClick(TObject*) { ShowTypeDzTaxCode(); }

// ---- export and write-back ------------------------------------------------------------

bool TPtypeDzForm::HuiXieJS() {
  TDzVmHost host;
  TDzVmUI ui;
  return DzImportResults(Edit1->Text(), RadioButton2->Checked() ? 1 : 0, host, ui);
}

String TPtypeDzForm::JournalFileName() { return DataPath() + "/kpjournal"; }

bool TPtypeDzForm::FinishJournal(const String& ATail) {
  TDzVmHost host;
  TDzVmUI ui;
  const TDzJournalFinish r = DzFinishJournal(TDzJournal(JournalFileName()), host, ui, ATail);
  return r.Finished == 0 && r.Left == 0;
}

TDzExportOptions TPtypeDzForm::ExportOptions() {
  TDzExportOptions o;
  o.Mode = SelectionMode();
  o.MergeByBuyer = Chk_HB->Checked();
  o.TaxOption = Chk_Tax->Checked();
  o.TaxRate = Edt_Tax->Text();
  o.MergeSameProduct = Chk_HBPRec->Checked();
  o.Version = edtcode->Text();
  o.Reviewer = btn1->Text();
  o.Payee = btn2->Text();
  o.Target = RadHand->Checked() ? TDzTarget::Manual : RadAuto->Checked() ? TDzTarget::Auto : TDzTarget::None;
  o.HandPath = edtOut->Text();
  o.AutoPath = edtauto->Text();
  return o;
}

TDzExportMode TPtypeDzForm::SelectionMode() {
  const Integer mode = Rg_Create->ItemIndex();
  return mode == 0 ? TDzExportMode::WholeBill : mode == 1 ? TDzExportMode::Detail : TDzExportMode::None;
}

TDzGridReader& TPtypeDzForm::Rows() { return SelectionMode() == TDzExportMode::Detail ? FDetailReader : FMainReader; }

TDzGridReader& TPtypeDzForm::Lines() {
  // Every line of the bills counts, whatever the hidden grid's filter hides.
  if (ComPtr<IgaFilterList> filter = DetailGrid->GetFilter()) filter->Clear();
  return FDetailReader;
}

void TPtypeDzForm::ReQuery(TVmRkBandGrid* AGrid, const std::vector<String>& ANames,
                       const std::vector<OleVariant>& AValues) {
  TOwned<TClientDataSet> ds(Create<TClientDataSet>(nullptr));
  OpenProcByNameRaise("z_queryBill", ANames, AValues, ds.get());
  AGrid->SetDataSet(ds.get());
  // The grid that still shows the old scratch rows goes back to its own.
  if (MainGrid->DataSet() == FTmp.get()) MainGrid->SetDataSet(FBills.get());
  if (DetailGrid->DataSet() == FTmp.get()) DetailGrid->SetDataSet(FLines.get());
  std::swap(FTmp, ds);
  FBillLines.reset();
  FMainLineTicks.reset();
}

void TPtypeDzForm::BeforePlanning() {
  const Integer source = Rg_Source->ItemIndex();
  std::vector<String> names = {"@BeginDate", "@EndDate", "@billcode", "@brec",
                               "@isall",     "@IsBill",  "@IsFP",     "@erec"};
  std::vector<OleVariant> values = {Ole(Format_Date(dtbegin->GetDate())), Ole(Format_Date(dtend->GetDate())),
                                    Ole(edtbillcode->Text()),              Ole(btnBtype->GetRec()),
                                    Ole(1),                                Ole(1),
                                    Ole(source),                           Ole(btnEtype->GetRec())};
  if (Rg_Create->ItemIndex() == 1) {
    if (source == 1) {
      names.push_back("@MxFlag");
      values.push_back(Ole(1));
    } else if (source != 0 || chk1->Checked()) {
      return;
    }
    ShowProgressLine("正在查询…");
    Finally clearLine{[this] { ShowProgressLine(""); }};
    ReQuery(MainGrid, names, values);
    return;
  }
  if (source != 1) return;
  names.push_back("@ZdFlag");
  values.push_back(Ole(1));
  ShowProgressLine("正在查询…");
  Finally clearLine{[this] { ShowProgressLine(""); }};
  ReQuery(DetailGrid, names, values);
}

namespace {

// The export's boxes and progress on the form: the progress line shows
// the files written and marks sent as they happen (painted at once, the
// export does not return to the message loop), and a box shows with the
// ordinary cursor while the user reads it.
class TPtypeDzExportUI final : public TDzVmUI {
 public:
  explicit TPtypeDzExportUI(TLabel* line) : FLine(line) {}
  void ShowMsg(const String& text) override {
    TScreenCursorScope normal(crDefault);
    TDzVmUI::ShowMsg(text);
  }
  void ShowError(const String& text) override {
    TScreenCursorScope normal(crDefault);
    TDzVmUI::ShowError(text);
  }
  void Progress(Integer filesWritten, Integer files, Integer marksSent, Integer marks) override {
    if (!FLine) return;
    FLine->SetCaption(Format("已写入发票文件%d/%d个，已标记%d/%d条", {filesWritten, files, marksSent, marks}));
    FLine->Update();
  }

 private:
  // Sets the screen cursor for its life.
  struct TScreenCursorScope {
    explicit TScreenCursorScope(TCursor c) : Old(Screen ? Screen->Cursor() : crDefault) {
      if (Screen) Screen->SetCursor(c);
    }
    ~TScreenCursorScope() {
      if (Screen) Screen->SetCursor(Old);
    }
    TCursor Old;
  };
  TLabel* FLine;
};

}  // namespace

void TPtypeDzForm::btnSaveClick(TObject*) {
  // The hourglass from the click to the last box: the write-back import,
  // the export's reading, writing and marks, and the grids' reload.
  struct THourglass {
    TCursor Old = Screen ? Screen->Cursor() : crDefault;
    THourglass() {
      if (Screen) Screen->SetCursor(crHourGlass);
    }
    ~THourglass() {
      if (Screen) Screen->SetCursor(Old);
    }
  } hourglass;
  ShowProgressLine("");
  if (!HuiXieJS()) return;
  if (Trim(edtcode->Text()).empty()) {
    ::ShowMsg("税收分类编码表版本号不能为空！", "提示");
    if (edtcode->CanFocus()) edtcode->SetFocus();
    return;
  }
  TDzVmHost host;
  TPtypeDzExportUI ui(Lb_Progress);
  const TDzJournal journal(JournalFileName());
  const TDzExportResult result = DzExport(ExportOptions(), *this, host, ui, &journal);
  if (!result.Ran) return;
  // The counts stay on the line once the grids are read again, until the
  // next query.
  const String counts = Lb_Progress ? Lb_Progress->Caption() : String();
  try {
    FReloadingAfterExport = true;
    Finally reloaded{[this] { FReloadingAfterExport = false; }};
    LoadData();
  } catch (const Exception& e) {
    // The export's files and marks stand; only the grids are stale.
    ::ShowError("导出已完成，但重新查询单据失败：" + e.Message(), "错误");
  }
  ShowProgressLine(counts);
}

// ---- entry --------------------------------------------------------------------------

void ShowPtypeDZForm() {
  TOwned<TPtypeDz> form(Create<TPtypeDz>(nullptr));
  form->ShowModal();
}

void uPtypeDzInitialize() {
  RegisterMetaClass<TRkBandGrid>("TRkBandGrid");
  RegisterMetaClass<TVmRkBandGrid, TRkBandGrid>("TVmRkBandGrid");
  RegisterMetaClass<TPtypeDzForm, TParentForm>("TPtypeDzForm");
  RegisterMetaClass<TPtypeDz, TPtypeDzForm>("TPtypeDz");
  RegisterFormBuilder(ClassOf<TPtypeDz>(), &TPtypeDz::Build);
  ShowPtypeDZ = &ShowPtypeDZForm;
}

void uPtypeDzFinalize() {
  if (ShowPtypeDZ == &ShowPtypeDZForm) ShowPtypeDZ = nullptr;
}
