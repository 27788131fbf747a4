// The plug-in's base form and its input box, shown and driven through the
// system layer's input against the host stand-in.
#include <gtest/gtest.h>

#include "bizgrid/rkgridsclass.h"
#include "platform/ui/StdCtrls.h"
#include "taxexport/fmInputBox_t.h"
#include "taxexport/tests/FormsFixture.h"

using namespace formtest;

namespace {

// A plug-in form holding one component of each class the base form tells
// apart, in a known order.
class TKindsForm : public TParentForm {
 public:
  explicit TKindsForm(TComponent* AOwner) : TParentForm(AOwner) {}
  TRkBandGrid* Grid = nullptr;
  // Runs as the builder registered for TKindsForm, so root is that form and the cast holds. The
  // components are read in the same order as the host calls the first test expects; moving a line
  // here means moving its log entry there.
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TKindsForm*>(root);
    f->SetCaption("Kinds");
    auto place = [f](TControl* c, Integer top) {
      c->SetParent(f);
      c->SetBounds(8, top, 120, 21);
    };
    place(r.Read<TEdit>("Plain"), 8);
    place(r.Read<TRKBitbtn>("FrameworkButton"), 32);
    place(r.Read<TGRkBitbtn>("BoundButton"), 56);
    place(r.Read<TGLabelComBox>("Combo"), 80);
    f->Grid = r.Read<TRkBandGrid>("Grid");
    place(f->Grid, 104);
    place(r.Read<TGLabelBtnEdit>("BtnEdit"), 200);
    place(r.Read<TRkPanel>("InnerPanel"), 230);
  }
};

// Three edits in tab order, for the Enter key.
class TEnterForm : public TParentForm {
 public:
  explicit TEnterForm(TComponent* AOwner) : TParentForm(AOwner) {}
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TEnterForm*>(root);
    f->SetCaption("Enter");
    // Gives E0, E1 and E2 at tops 8, 38 and 68. The Enter test finds the edits by these names.
    for (Integer i = 0; i < 3; ++i) {
      auto* e = r.Read<TEdit>("E" + IntToStr(i));
      e->SetParent(f);
      e->SetBounds(8, 8 + 30 * i, 100, 21);
      e->SetTabStop(true);
    }
  }
};

class ParentForm : public HostFormTest {
 protected:
  // Runs once, before the first test of the suite: Create needs the classes and their builders to
  // be registered already.
  static void SetUpTestSuite() {
    RegisterMetaClass<TRkBandGrid, TvqCustomStdGrid>("TRkBandGrid");
    RegisterMetaClass<TKindsForm, TParentForm>("TKindsForm");
    RegisterFormBuilder(ClassOf<TKindsForm>(), &TKindsForm::Build);
    RegisterMetaClass<TEnterForm, TParentForm>("TEnterForm");
    RegisterFormBuilder(ClassOf<TEnterForm>(), &TEnterForm::Build);
  }
};

}  // namespace

TEST_F(ParentForm, HandsEachFrameworkControlToTheHostByItsClass) {
  std::vector<String> log;
  // Both host objects write to one vector, so the order of calls across the two is kept. It is
  // attached before the form is created because the hand-over happens during creation, without a
  // Show.
  Main->Log = &log;
  Exist->Log = &log;
  TOwned<TKindsForm> f(Create<TKindsForm>(nullptr));
  // The plain edit and the framework's own bit button stay with the form;
  // the grid's eleven services follow the host's grid set-up in table order.
  EXPECT_EQ(log, (std::vector<String>{
                     "InitrkPanel RkPanel1", "InitGBitbtn BoundButton", "InitGLabelComBox Combo",
                     "InitBandGrid Grid", "GetGBasicDataLocalClass1", "GetBasicRecordAll_C1",
                     "GetGGridFieldConfigClass1", "GetLimitData1", "GetSelectVchtypeClass1", "GetFDateDBHelper",
                     "GetFavoriteStockHandler1", "GetrkFuncRelateHandler1", "GetRkSelfBasicTypeAccess1",
                     "GetrkGridToolsPanelHelper1", "GetrkAssitDataHelper1", "InitGLabelBtnEdit BtnEdit",
                     "InitrkPanel InnerPanel"}));
  TRkBandGrid* g = f->Grid;
  // Asking the host again must give the very object the grid was handed, so pointers are compared.
  // Seven of the eleven services are checked this way; the other four only by their log entries.
  EXPECT_EQ(g->BasicDataLocal(), Exist->GetGBasicDataLocalClass1());
  EXPECT_EQ(g->BasicRecordAll_C(), Exist->GetBasicRecordAll_C1());
  EXPECT_EQ(g->GridFieldConfigClass(), Exist->GetGGridFieldConfigClass1());
  EXPECT_EQ(g->LimitData(), Exist->GetLimitData1());
  EXPECT_EQ(g->VchtypeSelectData(), Exist->GetSelectVchtypeClass1());
  EXPECT_EQ(g->FuncRelateHandler(), Exist->GetrkFuncRelateHandler1());
  EXPECT_EQ(g->SelfBasicTypeAccess(), Exist->GetRkSelfBasicTypeAccess1());
  // The equalities above would also hold if both sides were null.
  EXPECT_NE(g->BasicDataLocal(), nullptr);
  EXPECT_NE(g->FuncRelateHandler(), nullptr);
  // The grid's column configuration must have received the same object as the grid itself.
  EXPECT_EQ(g->ColumnConfig()->GridFieldConfigClass(), Exist->GetGGridFieldConfigClass1());
  // The grid's vouchers' own set-up is the tax-code editor's call, never
  // the base form's.
  log.clear();
  f->InitVchGridClass(g);
  EXPECT_EQ(log, std::vector<String>{"InitVchGridClass Grid"});
}

TEST_F(ParentForm, EnterMovesToTheNextControlAndWrapsAfterTheLast) {
  TOwned<TEnterForm> f(Create<TEnterForm>(nullptr));
  f->Show();
  Application->ProcessMessages();
  struct Case {
    const char* from;
    const char* to;
  };
  for (const Case& c : {Case{"E0", "E1"}, Case{"E1", "E2"}, Case{"E2", "E0"}}) {
    // Each case sets its own starting focus, so it does not depend on where the previous one
    // ended. E2 to E0 is the wrap.
    static_cast<TWinControl*>(f->FindComponent(c.from))->SetFocus();
    f->PerformInput(TDriverStep::Key(VK_RETURN).Action);
    Application->ProcessMessages();
    EXPECT_EQ(f->ActiveControl()->Name(), c.to) << c.from;
  }
}

TEST_F(ParentForm, InputBoxAnswersTheTextOnlyAfterOk) {
  struct Case {
    const char* what;
    std::vector<TDriverStep> steps;
    String result;
  };
  std::vector<Case> cases;
  // The edit takes the focus with its text selected: typing replaces it.
  cases.push_back({"typed and OK", {TDriverStep::Type("X9"), TDriverStep::Click("btnOK")}, "X9"});
  // Enter in the edit does not close the box: the click on OK is still there to be used up
  // afterwards.
  cases.push_back({"typed and Enter, OK", {TDriverStep::Type("码Y"), TDriverStep::Key(VK_RETURN),
                                            TDriverStep::Click("btnOK")}, "码Y"});
  cases.push_back({"OK on the old text", {TDriverStep::Click("btnOK")}, "旧码"});
  // Neither the typed text nor the old one comes back when the box is left without OK.
  cases.push_back({"cancelled", {TDriverStep::Type("X9"), TDriverStep::Click("btnCancel")}, ""});
  cases.push_back({"Escape", {TDriverStep::Key(VK_ESCAPE)}, ""});
  cases.push_back({"window closed", {TDriverStep::Close()}, ""});
  for (Case& c : cases) {
    TModalDriver driver;
    // The steps are queued before the call, since InputBoxShow1 returns only once the box has
    // closed.
    driver.Expect("TTfmInputBox", c.steps);
    EXPECT_EQ(InputBoxShow1("编码输入", "旧码"), c.result) << c.what;
    // An empty answer could also come from a box that never opened; nothing left pending rules
    // that out.
    EXPECT_EQ(driver.Pending(), 0u) << c.what;
  }
}

TEST_F(ParentForm, InputBoxOkWithAnEmptyEditStaysOpen) {
  // Both start false, so the test fails if the inspecting step never runs.
  bool stillOpen = false, editFocused = false;
  String label;
  TModalDriver driver;
  driver.Expect("TTfmInputBox",
                {TDriverStep::Click("btnOK"), TDriverStep::Inspect([&](TCustomForm* f) {
                   auto* box = static_cast<TTfmInputBox*>(f);
                   // Read between the two clicks, while the box is up: mrNone means OK has not
                   // ended the modal loop. The final Cancel is what lets the call return.
                   stillOpen = box->ModalResult() == mrNone;
                   editFocused = box->Edit1->Edit()->Focused();
                   label = box->Label1->Caption();
                 }),
                 TDriverStep::Click("btnCancel")});
  // An accepted empty text would give the same answer, so the refusal is proved by the flags
  // below.
  EXPECT_EQ(InputBoxShow1("编码输入", ""), "");
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(editFocused);
  // The box adds the colon to the prompt it was given.
  EXPECT_EQ(label, "编码输入:");
  // One entry, class and caption, shows that the box stayed up and was not opened a second time.
  EXPECT_EQ(driver.Opened(), std::vector<String>{"TTfmInputBox:输入窗口"});
}
