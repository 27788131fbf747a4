// The user-defined kind selector over kelohost's services, opened by bound
// edits of kinds 100001 (剂型) and 100000 (any kind) and driven through
// input: browsing and Enter, each search type, drilling into classes and
// "返回(&C)", Escape and cancel, ticks across kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/RkDlvBasicCom.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizgrid/rkTSele.h"
#include "host/HostBizControls.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

using S = TDriverStep;

namespace {

TRkSelfBasicTypeSelectorfm* SelForm(TCustomForm* f) { return dynamic_cast<TRkSelfBasicTypeSelectorfm*>(f); }
TSeleBandGrid* SelGrid(TCustomForm* f) { return SelForm(f)->SeleBasicClass1->Grid(); }

// The full names of the rows the selector's grid shows, in order.
std::vector<String> SelNames(TCustomForm* f) {
  TSeleBandGrid* g = SelGrid(f);
  std::vector<String> names;
  TgaColumn* c = g->ColumnOfFieldName("FullName");
  for (Integer r = 0; r < g->GetDataRowCount(); ++r) names.push_back(VarToStr(g->GetCellValue(c, r)));
  return names;
}

void SelInput(TCustomForm* f, const KeloInputAction& a) {
  f->PerformInput(a);
  Application->ProcessMessages();
}
// A point of a control in the form's client coordinates.
TPoint SelAt(TCustomForm* f, TControl* c, Integer x, Integer y) {
  return f->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
}
TPoint SelCellPoint(TCustomForm* f, Integer row, const char* field = "FullName") {
  TSeleBandGrid* g = SelGrid(f);
  TgaColumn* c = g->ColumnOfFieldName(field);
  TRect r = g->CellRect(g->DataToRawColumn(c->Index()), row - g->GetTopRowIndex() + g->TitleOffset());
  return SelAt(f, g, r.Left + 6, r.Top + 5);
}
void SelClickRow(TCustomForm* f, Integer row, const char* field = "FullName") {
  TPoint p = SelCellPoint(f, row, field);
  // Far enough from any click before to be no double click.
  SelInput(f, S::Wait(1000).Action);
  SelInput(f, S::ClickAt(p.X, p.Y).Action);
}
void SelDoubleClickRow(TCustomForm* f, Integer row) {
  TPoint p = SelCellPoint(f, row);
  SelInput(f, S::Wait(1000).Action);
  SelInput(f, S::DoubleClick(p.X, p.Y).Action);
}
void SelType(TCustomForm* f, const String& text) {
  TDriverStep s = S::Type(text);
  s.Action.Text = s.Text.c_str();
  SelInput(f, s.Action);
}
void SelKey(TCustomForm* f, uint32_t vk) { SelInput(f, S::Key(vk).Action); }
void SelClick(TCustomForm* f, TControl* c) {
  TPoint p = SelAt(f, c, 6, 6);
  SelInput(f, S::ClickAt(p.X, p.Y).Action);
}
// Chooses a search type by keys on the combo box, types the text into the
// search edit and presses Enter there.
void SelSearch(TCustomForm* f, Integer type, const String& text) {
  TSeleBasicClass* p = SelForm(f)->SeleBasicClass1;
  SelClick(f, p->Combox());
  SelKey(f, VK_ESCAPE == 0 ? 0 : VK_HOME);
  for (Integer i = 0; i < type; ++i) SelKey(f, VK_DOWN);
  SelClick(f, p->SearchEdit()->Edit());
  SelKey(f, VK_END);
  for (size_t i = p->SearchEdit()->Text().size(); i > 0; --i) SelKey(f, VK_BACK);
  if (!text.empty()) SelType(f, text);
  SelKey(f, VK_RETURN);
}

class SelfKindSelector : public testing::Test {
 protected:
  void SetUp() override {
    file = GetTempDir() + "/kelohost_selfsel_" + IntToStr(Integer(::getpid())) + ".db";
    DeleteFile(file);
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    exist = ComPtr<THostExistForm>(Create<THostExistForm>(db, screen, "00001"));
    ClearRecordedMessageBoxes();
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetName("frmSelf");
    Form->SetBounds(0, 0, 520, 320);
    Kind = AddEdit("edtKind", 20, 100001);
    Any = AddEdit("edtAny", 60, 100000);
    Other = Create<TEdit>(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(100, 240, 120, 21);
    Form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
    exist->ReleasePluginObjects();
    exist = nullptr;
    DeleteFile(file);
    ClearRecordedMessageBoxes();
  }
  TGLabelBtnEdit* AddEdit(const char* name, Integer top, Integer kind) {
    auto* e = Create<TGLabelBtnEdit>(Form.get());
    e->SetName(name);
    e->SetParent(Form.get());
    e->SetBounds(100, top, 200, 21);
    e->SetSelfBasicType(kind);
    exist->BizControls()->InitGLabelBtnEdit(e);
    return e;
  }
  void Input(const KeloInputAction& a) { SelInput(Form.get(), a); }
  void ClickIn(TControl* c, Integer dx = 5, Integer dy = 5) {
    TPoint o = c->ClientOriginInForm();
    Input(S::ClickAt(o.X + dx, o.Y + dy).Action);
  }
  void Browse(TGLabelBtnEdit* e) { ClickIn(e->Button(), 4, 6); }
  std::vector<String> Boxes() {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back(b.Caption + "|" + b.Text);
    ClearRecordedMessageBoxes();
    return out;
  }

  String file;
  THostDatabase db;
  std::ostringstream out;
  THostScreen screen{out};
  ComPtr<THostExistForm> exist;
  TOwned<TForm> Form;
  TGLabelBtnEdit* Kind = nullptr;
  TGLabelBtnEdit* Any = nullptr;
  TEdit* Other = nullptr;
};

using SelTexts = std::vector<String>;

}  // namespace

TEST_F(SelfKindSelector, BrowseOpensTheKindsTopLevelDrillsIntoAClassGoesBackAndChoosesByEnter) {
  TModalDriver driver;
  driver.Expect("TRkSelfBasicTypeSelectorfm",
                {S::Inspect([](TCustomForm* f) {
                   auto* s = SelForm(f);
                   EXPECT_EQ(f->Caption(), "剂型选择");
                   EXPECT_EQ(SelNames(f), (SelTexts{"固体制剂", "液体制剂"})) << "the deleted record is not listed";
                   EXPECT_EQ(s->cobSelfType->Text(), "剂型");
                   EXPECT_FALSE(s->cobSelfType->Enabled());
                   EXPECT_EQ(s->btnExit->Caption(), "退出(&C)");
                   EXPECT_EQ(s->SeleBasicClass1->Combox()->Text(), "快速查询");
                   SelDoubleClickRow(f, 0);
                   EXPECT_EQ(SelNames(f), (SelTexts{"片剂", "胶囊剂"}));
                   EXPECT_EQ(s->btnExit->Caption(), "返回(&C)");
                   // Back up: the class that was open is the current row.
                   SelClick(f, s->btnExit);
                   EXPECT_EQ(SelNames(f), (SelTexts{"固体制剂", "液体制剂"}));
                   EXPECT_EQ(SelGrid(f)->GetRowIndex(), 0);
                   EXPECT_EQ(s->btnExit->Caption(), "退出(&C)");
                   SelDoubleClickRow(f, 0);
                   SelClickRow(f, 1);
                   SelKey(f, VK_RETURN);
                 })});
  Browse(Kind);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Kind->Text(), "胶囊剂");
  EXPECT_EQ(Kind->Typeid(), "0000100002");
  EXPECT_EQ(Kind->Rec(), 100001) << "a user-defined record's rec is its kind";
  EXPECT_EQ(Boxes(), SelTexts{});
}
