// "bizcontrols": the master-data bound controls as the host sets them up
// over a database in memory with the demo rows - a product edit normal
// with its record, focused in its focus colour, disabled (its caption
// live), flat and starred, a combo box, bound dates ticked, unticked under
// the white cover and dropped down, and bound bit buttons normal, hovered
// and disabled.
#include <sstream>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "host/HostBizControls.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/RenderForms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/ModalDriver.h"

namespace {

// The demo's database and services, freed with the form.
class TBizBoundDemoServices : public TComponent {
 public:
  explicit TBizBoundDemoServices(TComponent* owner) : TComponent(owner) {
    FDb.Open(":memory:");
    RegisterHostProcs(FDb);
    FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, DemoLoginID));
  }
  THostBizControls* Biz() const { return FExist->BizControls(); }

 private:
  static constexpr const char* DemoLoginID = "00001";
  THostDatabase FDb;
  std::ostringstream FOut;
  THostScreen FScreen{FOut};
  ComPtr<THostExistForm> FExist;
};

TCustomForm* MakeBizBoundDemo(Integer w, Integer h) {
  TForm* form = NewDemoForm("业务控件", w, h, 560, 330);
  form->SetName("frmBizBound");
  auto* services = Create<TBizBoundDemoServices>(form);
  THostBizControls* biz = services->Biz();
  auto edit = [&](const char* name, Integer top, const char* tid) {
    auto* e = PlaceDemoControl<TGLabelBtnEdit>(form, form, 90, top, 170, 21);
    e->SetName(name);
    e->SetBasicType(TBasicType::btPtype);
    e->SetFieldsList(TFieldsList::flPFullName);
    biz->InitGLabelBtnEdit(e);
    e->SetTypeid(tid);
    return e;
  };
  edit("edtNormal", 12, "00001");
  TGLabelBtnEdit* focused = edit("edtFocused", 42, "00002");
  focused->SetFocusColor(TColor(0x80FFFF));
  focused->SetCaption("焦点");
  edit("edtDisabled", 72, "00003")->SetEnabled(false);
  TGLabelBtnEdit* flat = edit("edtFlat", 102, "000040000100001");
  flat->SetFlat(true);
  flat->SetButtonLineColor(clBlack);
  flat->SetCaption("平面");
  TGLabelBtnEdit* starred = edit("edtStar", 132, "");
  starred->SetDisplayStar(true);
  starred->SetCaption("必填");
  starred->SetCanModifyCaption(true);

  auto* combo = PlaceDemoControl<TGLabelComBox>(form, form, 90, 162, 170, 21);
  combo->SetName("cmbType");
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  biz->InitGLabelComBox(combo);
  combo->SetCaption("类型");
  for (const char* item : {"处方药", "非处方药", "器械"}) combo->Items()->Add(item);
  combo->SetItemIndex(1);

  auto date = [&](const char* name, Integer x, Integer y, const char* caption) {
    auto* d = PlaceDemoControl<TGLabelEmptyDate>(form, form, x, y, 170, 21);
    d->SetName(name);
    d->SetEnabled(true);
    d->SetCaption(caption);
    d->SetDate(EncodeDate(2024, 5, 15));
    return d;
  };
  date("dtTicked", 350, 12, "开始日期");
  date("dtBlank", 350, 42, "结束日期")->SetChecked(false);
  TGLabelEmptyDate* dropped = date("dtDropped", 350, 72, "日期");

  auto button = [&](const char* name, Integer x, TBtnType kind) {
    auto* b = PlaceDemoControl<TGRkBitbtn>(form, form, x, 290, 90, 28);
    b->SetName(name);
    b->SetBtnType(kind);
    biz->InitGBitbtn(b);
    return b;
  };
  button("btnOK", 90, TBtnType::btOK);
  TGRkBitbtn* hovered = button("btnPrint", 190, TBtnType::btPrint);
  button("btnClose", 290, TBtnType::btClose)->SetEnabled(false);
  form->SetActiveControl(focused->Edit());

  // Focus, hover and drop-down come from input on the shown form.
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  TPoint dp = form->ScreenToClient(
      dropped->Picker()->ClientToScreen(TPoint{dropped->Picker()->ClientWidth() - 5, 8}));
  form->PerformInput(TDriverStep::ClickAt(dp.X, dp.Y).Action);
  TPoint fp = form->ScreenToClient(focused->Edit()->ClientToScreen(TPoint{5, 5}));
  form->PerformInput(TDriverStep::ClickAt(fp.X, fp.Y).Action);
  TPoint hp = form->ScreenToClient(hovered->ClientToScreen(TPoint{20, 10}));
  form->PerformInput(TDriverStep::MouseMove(hp.X, hp.Y).Action);
  return form;
}

}  // namespace

void RegisterBizBoundDemo() { RegisterRenderForm("bizcontrols", &MakeBizBoundDemo); }
