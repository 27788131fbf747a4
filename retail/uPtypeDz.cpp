/*
 * Builds the retail export form in code and puts it behind the ShowPtypeDZ hook. Registration ties
 * the class to Build, which creates the controls; FormCreate then declares the grid columns and
 * reads the settings, and FormShow sets the defaults that depend on them. The remaining methods
 * give the shared form what differs here: query parameters, required fields, stored selection and
 * help file.
 */
#include "retail/uPtypeDz.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/DateUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/PlugHooks.h"
#include "plugin/VmSSCOMM.h"

using enum TFieldsList;

namespace {

OleVariant RetailOle(const Variant& v) { return v.ToOleVariant(); }

}  // namespace

// The list is built on the first call and kept in a static, so the returned span stays valid after
// the function returns.
std::span<const TPtypeDzColumn> RetailPtypeDzBillColumns() {
  static const std::vector<TPtypeDzColumn> columns = [] {
    std::vector<TPtypeDzColumn> c;
    for (TPtypeDzColumn col : PtypeDzBillColumns()) {
      // Hidden, not dropped: the columns are still declared, so a lookup by field name finds them.
      for (const char* hidden : {"fph", "Gfmc", "Gfsh", "Gfdzdh", "Gfyhkhh", "Gfyhzh", "Bz"})
        if (std::strcmp(col.Name, hidden) == 0) col.Visible = false;
      c.push_back(col);
      // The member's name hangs on this column: if the shared list lost "Gfyhzh", "vipname" would
      // not be added at all.
      if (std::strcmp(col.Name, "Gfyhzh") == 0) c.push_back({"vipname", flNMemo, "会员姓名", true, 80});
    }
    return c;
  }();
  return columns;
}

// Controls of the full edition that are not created here, such as Rg_Source, stay null, so shared
// code must test them before use.
void TRetailPtypeDz::Build(TReader& r, TComponent* root) {
  using namespace PtypeDzParts;
  auto* f = static_cast<TRetailPtypeDz*>(root);
  f->SetCaption("澄星开票导出接口（零售）");
  f->SetWidth(1249);
  f->SetHeight(703);
  f->Font()->SetName("宋体");
  f->Font()->SetSize(9);
  f->Font()->SetCharset(GB2312_CHARSET);
  f->OnCreate = TNotifyEvent(f, &TRetailPtypeDz::FormCreate);
  f->OnShow = TNotifyEvent(f, &TRetailPtypeDz::FormShow);
  f->OnDestroy = TNotifyEvent(f, &TPtypeDzForm::FormDestroy);

  f->Panel1 = r.Read<TPanel>("Panel1");
  f->Panel1->SetParent(f);
  f->Panel1->SetHeight(113);
  f->Panel1->SetAlign(TAlign::alTop);
  f->Panel1->SetCaption("");
  f->Panel1->SetBevelOuter(TBevelCut::bvNone);

  f->GroupBox1 = r.Read<TGroupBox>("GroupBox1");
  Place(f->GroupBox1, f->Panel1, 8, 2, 858, 106);
  f->GroupBox1->SetCaption("查询条件");
  TWinControl* q = f->GroupBox1;
  f->dtbegin = r.Read<TVmGLabelEmptyDate>("dtbegin");
  Place(f->dtbegin, q, 68, 18, 110, 20);
  f->dtbegin->SetCaption("开始日期");
  f->dtbegin->SetAllowBlank(false);
  f->dtend = r.Read<TVmGLabelEmptyDate>("dtend");
  Place(f->dtend, q, 200, 18, 110, 20);
  f->dtend->SetCaption("至");
  f->dtend->SetAllowBlank(false);
  f->edtbillcode = Edit(r, "edtbillcode", q, 392, 18, 118, "零售单编号", TBasicType::btNo, flNull);
  f->edtVipCard = Edit(r, "edtVipCard", q, 580, 18, 120, "会员卡号", TBasicType::btNo, flNull);
  f->Chk_HB = Check(r, "Chk_HB", q, 68, 48, 90, "合并开票");
  f->Chk_Tax = Check(r, "Chk_Tax", q, 168, 48, 208, "按业务单据含税单价及指定税率");
  f->Edt_Tax = Edit(r, "Edt_Tax", q, 380, 46, 50, "", TBasicType::btNo, flNull);
  f->Edt_Tax->SetLabelVisible(false);
  f->Label4 = Label(r, "Label4", q, 434, 50, "%");
  f->Chk_HBPRec = Check(r, "Chk_HBPRec", q, 460, 48, 180, "商品及价格相同进行合并");
  f->btnquery = Button(r, "btnquery", q, 68, 74, 75, "查询");
  f->btnquery->OnClick = TNotifyEvent(f, &TPtypeDzForm::btnqueryClick);
  f->chk1 = Check(r, "chk1", q, 160, 78, 260, "显示全部单据（包含已经导出的）");
  f->chk1->OnClick = TNotifyEvent(f, &TPtypeDzForm::chk1Click);

  // Kept, hidden and never read: the retail query sends @Chk_TB 0.
  f->Rg_FpMxSet = r.Read<TGroupBox>("Rg_FpMxSet");
  Place(f->Rg_FpMxSet, f->Panel1, 874, 2, 362, 106);
  f->Rg_FpMxSet->SetCaption("导出设置");
  f->Rg_FpMxSet->SetVisible(false);
  f->Chk_TB = Check(r, "Chk_TB", f->Rg_FpMxSet, 10, 16, 340, "销售单是否包含退补单（数据来源为销售时有效）");

  BuildBody(r, f, false);
}

void TRetailPtypeDz::FormCreate(TObject* Sender) {
  TParentForm::FormCreate(Sender);
  CreateShared();
  FPosId = VmMainintf->LoginPublicPosID();
  gxcol = DeclareGridColumns(MainGrid, RetailPtypeDzBillColumns());
  gxcol = DeclareGridColumns(DetailGrid, PtypeDzLineColumns());
  GetConfigInfo();
}

void TRetailPtypeDz::FormShow(TObject*) {
  if (btnquery->CanFocus()) btnquery->SetFocus();
  btn1->SetCaption("复核人");
  btn2->SetCaption("收款人");
  LogStart();
  Edt_Tax->SetCaption("");
  Edt_Tax->SetFieldsList(flNDiscount);
  // Runs after the settings were read, so a restored target stays and only a form with neither
  // button checked falls back to manual.
  if (!RadHand->Checked() && !RadAuto->Checked()) RadHand->SetChecked(true);
  FPosId = VmMainintf->LoginPublicPosID();
}

std::vector<String> TRetailPtypeDz::QueryNames() {
  return {"@BeginDate", "@EndDate", "@billcode", "@isall", "@IsBill", "@IsFP", "@Chk_TB", "@CardNo", "@PosId"};
}

// Values pair with QueryNames by position, so a parameter must be added at the same place in both.
// The bill query passes AIsBill 1 and the line query 0; the two constant zeros after it are @IsFP
// and @Chk_TB.
std::vector<OleVariant> TRetailPtypeDz::QueryValues(Integer AIsBill) {
  return {RetailOle(Format_Date(dtbegin->GetDate())),
          RetailOle(Format_Date(dtend->GetDate())),
          RetailOle(edtbillcode->Text()),
          RetailOle(chk1->Checked() ? 1 : 0),
          RetailOle(AIsBill),
          RetailOle(0),
          RetailOle(0),
          RetailOle(edtVipCard->Text()),
          RetailOle(FPosId)};
}

// A result without "vipname" is refused by column name, and the grids keep their rows.
std::vector<const char*> TRetailPtypeDz::BillFieldsNeeded() {
  std::vector<const char*> fields = TPtypeDzForm::BillFieldsNeeded();
  fields.push_back("vipname");
  return fields;
}

// No "rgsource" is written: a file holding rgsource=1 and rgcreate=1 comes back with rgcreate=0
// alone, which the full edition opens as 0 and 0.
std::vector<std::pair<const char*, String>> TRetailPtypeDz::SelectionSettings() { return {{"rgcreate", "0"}}; }

// Settings saved with rgcreate=1 would ask for lines; this form has no selector to switch back, so
// it shows bills regardless.
void TRetailPtypeDz::AfterSettings() {
  MainGrid->SetVisible(true);
  DetailGrid->SetVisible(false);
}

String TRetailPtypeDz::HelpFileName() { return "澄星开票盘开票接口(零售)帮助.chm"; }

void ShowRetailPtypeDZForm() {
  TOwned<TRetailPtypeDz> form(Create<TRetailPtypeDz>(nullptr));
  form->ShowModal();
}

void RegisterRetailPtypeDz() {
  RegisterMetaClass<TRetailPtypeDz, TPtypeDzForm>("TRetailPtypeDz");
  RegisterFormBuilder(ClassOf<TRetailPtypeDz>(), &TRetailPtypeDz::Build);
}

// The class is registered before the hook is set, so a call through the hook can already create
// the form.
void uRetailPtypeDzInitialize() {
  RegisterRetailPtypeDz();
  ShowPtypeDZ = &ShowRetailPtypeDZForm;
}

// Clears the hook only while it still points here, leaving a handler set later by other code in
// place.
void uRetailPtypeDzFinalize() {
  if (ShowPtypeDZ == &ShowRetailPtypeDZForm) ShowPtypeDZ = nullptr;
}
