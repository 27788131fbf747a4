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
#include "host/tests/HostDbFixture.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

using S = TDriverStep;

namespace {

// Drives the kind selector's dialog by simulated clicks and keys and checks both what it lists and
// what the bound edit holds afterwards. Each test queues its steps on a TModalDriver under the
// dialog's class name first, then triggers the opening input on the fixture's form; the steps run
// while the dialog is modal, and the checks on the edit follow once it has closed. The free
// helpers work on the form handed to an Inspect step, the fixture's own methods on the form that
// carries the edits. The tests that use the shared host object "exist" get a fresh one from SetUp.
TRkSelfBasicTypeSelectorfm* SelForm(TCustomForm* f) { return dynamic_cast<TRkSelfBasicTypeSelectorfm*>(f); }
TSeleBandGrid* SelGrid(TCustomForm* f) { return SelForm(f)->SeleBasicClass1->Grid(); }

// The full names of the rows the selector's grid shows, in order.
std::vector<String> SelNames(TCustomForm* f) {
  // The column is found by field name, so the result does not depend on where the column stands.
  // Row numbers here are data rows from 0, the same numbers the click helpers take.
  TSeleBandGrid* g = SelGrid(f);
  std::vector<String> names;
  TgaColumn* c = g->ColumnOfFieldName("FullName");
  for (Integer r = 0; r < g->GetDataRowCount(); ++r) names.push_back(VarToStr(g->GetCellValue(c, r)));
  return names;
}

// Messages are pumped after each input, so that whatever the input posted is done before the next
// step measures a cell or reads the grid.
void SelInput(TCustomForm* f, const KeloInputAction& a) {
  f->PerformInput(a);
  Application->ProcessMessages();
}
// A point of a control in the form's client coordinates.
TPoint SelAt(TCustomForm* f, TControl* c, Integer x, Integer y) {
  // Goes by way of screen coordinates because the control may sit several parents deep, while
  // PerformInput is given points of the form's client area.
  return f->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
}
TPoint SelCellPoint(TCustomForm* f, Integer row, const char* field = "FullName") {
  TSeleBandGrid* g = SelGrid(f);
  TgaColumn* c = g->ColumnOfFieldName(field);
  // CellRect counts from the grid's first visible line, titles included, so the data row is
  // shifted by the scroll position and the title lines. With top row 0 and a title offset of 1,
  // data row 1 is grid row 2. Nothing scrolls here: the row asked for must already be in view.
  TRect r = g->CellRect(g->DataToRawColumn(c->Index()), row - g->GetTopRowIndex() + g->TitleOffset());
  return SelAt(f, g, r.Left + 6, r.Top + 5);
}
// With the default field this makes a row current. With "select" it hits the tick cell, where a
// second click takes the tick off again; the any-kind test relies on that.
void SelClickRow(TCustomForm* f, Integer row, const char* field = "FullName") {
  TPoint p = SelCellPoint(f, row, field);
  // Far enough from any click before to be no double click.
  SelInput(f, S::Wait(1000).Action);
  SelInput(f, S::ClickAt(p.X, p.Y).Action);
}
void SelDoubleClickRow(TCustomForm* f, Integer row) {
  // The point is taken before the click, since opening a class replaces the rows and would make a
  // later measurement refer to another list.
  TPoint p = SelCellPoint(f, row);
  SelInput(f, S::Wait(1000).Action);
  SelInput(f, S::DoubleClick(p.X, p.Y).Action);
}
void SelType(TCustomForm* f, const String& text) {
  TDriverStep s = S::Type(text);
  // The action carries its text as a raw pointer, so it is aimed at the string of this local step,
  // which must stay alive until SelInput returns.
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
  // The closed list takes Home and Down as a choice of its items.
  SelClick(f, p->Combox());
  // If the click that gives the focus also dropped the list, a second click closes it again.
  if (p->Combox()->DroppedDown()) SelClick(f, p->Combox());
  // Home gives a known start at item 0 whatever was chosen before, so the number of Down keys
  // equals the item index: type 3 is Home and three Downs.
  SelKey(f, VK_HOME);
  for (Integer i = 0; i < type; ++i) SelKey(f, VK_DOWN);
  SelClick(f, p->SearchEdit()->Edit());
  SelKey(f, VK_END);
  // The size is read once and counts bytes, so a text of two-byte characters gets more Backspaces
  // than it has characters; the surplus finds nothing left to delete.
  for (size_t i = p->SearchEdit()->Text().size(); i > 0; --i) SelKey(f, VK_BACK);
  if (!text.empty()) SelType(f, text);
  SelKey(f, VK_RETURN);
}

class SelfKindSelector : public HostDbTest {
 protected:
  // The host must be open before AddEdit, which reaches it through exist. Message boxes recorded
  // earlier are cleared so that Boxes() reports only this test's.
  void SetUp() override {
    OpenHost("selfsel");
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
  // The order matters: the form goes first, while the host that initialised its edits still
  // exists, then the plugin objects, then the host reference, and the file is deleted only when
  // nothing here holds the host any more.
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
    exist->ReleasePluginObjects();
    exist = nullptr;
    DeleteFile(file);
    ClearRecordedMessageBoxes();
  }
  // The form is the owner, so the returned pointer is not to be deleted and is dead once Form is
  // reset.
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
  // Returns only after the dialog has closed, so the driver's steps must be queued before this
  // call.
  void Browse(TGLabelBtnEdit* e) { ClickIn(e->Button(), 4, 6); }

  TOwned<TForm> Form;
  TGLabelBtnEdit* Kind = nullptr;
  TGLabelBtnEdit* Any = nullptr;
  TEdit* Other = nullptr;
};

using SelTexts = std::vector<String>;

}  // namespace

// Covers the way down and up the tree. Typeid grows by five digits a level: the top-level 液体制剂 has
// "00002" in the cancel test, while 胶囊剂 inside 固体制剂 has "0000100002".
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
                   // Enter takes the current row, so the second child is made current first;
                   // without this click the choice would depend on where drilling in leaves the
                   // cursor.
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

TEST_F(SelfKindSelector, EachSearchTypeKeepsItsMatchesOfTheWholeKindCaseAndCharactersKept) {
  struct TCase {
    Integer Kind, Type;
    String Text;
    SelTexts Found;
  };
  // Each case gives the kind, the search type's index and the rows expected. 薄膜衣片 is neither on
  // the top level nor among the two children of 固体制剂, so finding it by "P" shows that the search
  // covers the whole kind. The quote, the percent sign and the 1024 letters must be taken as plain
  // text: no match and no message box.
  const TCase cases[] = {
      {100001, 0, "剂", {"胶囊剂", "液体制剂"}},
      {100001, 1, "J", {}},
      {100001, 2, "J", {"胶囊剂"}},
      {100001, 3, "YT", {"液体制剂"}},
      {100001, 0, "P", {"薄膜衣片"}},
      {100002, 3, "YX", {}},  // pinyin "yx": letter case counts
      {100002, 2, "YX", {"圓形"}},
      {100002, 0, "A", {}},  // 圓's trail byte is "A"
      {100001, 0, "'", {}},
      {100001, 0, "%", {}},
      {100001, 0, String(1024, 'J'), {}},
  };
  // One edit serves all cases, which works because every dialog is left by Escape and so nothing
  // is chosen. The driver is new each time, so steps left over cannot leak into the next case.
  for (const TCase& c : cases) {
    Kind->SetSelfBasicType(c.Kind);
    Kind->SetSelectOptions(TSelectBasicOptions{TSelectBasicOption::opSearch});
    TModalDriver driver;
    driver.Expect("TRkSelfBasicTypeSelectorfm", {S::Inspect([&](TCustomForm* f) {
                                                  // Open a class first: a search ignores the level shown.
                                                  SelDoubleClickRow(f, 0);
                                                  SelSearch(f, c.Type, c.Text);
                                                  EXPECT_EQ(SelForm(f)->SeleBasicClass1->Combox()->ItemIndex(), c.Type);
                                                  EXPECT_EQ(SelNames(f), c.Found) << c.Text.substr(0, 8);
                                                  // A class was open before the search, yet the button
                                                  // reads as on the top level: the matches are a list
                                                  // of their own with no level to go back to.
                                                  EXPECT_EQ(SelForm(f)->btnExit->Caption(), "退出(&C)");
                                                }),
                                                S::Key(VK_ESCAPE)});
    Browse(Kind);
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(Boxes(), SelTexts{});
  }
}

// Both ways out must leave text, id and ReturnCount as the first choice set them.
TEST_F(SelfKindSelector, EscapeAndExitCancelAndTheEditKeepsItsRecord) {
  // A first choice by Enter on the top level's record.
  TModalDriver first;
  first.Expect("TRkSelfBasicTypeSelectorfm", {S::Inspect([](TCustomForm* f) {
                                                SelClickRow(f, 1);
                                                SelKey(f, VK_RETURN);
                                              })});
  Browse(Kind);
  ASSERT_EQ(Kind->Text(), "液体制剂");
  for (bool escape : {true, false}) {
    TModalDriver driver;
    driver.Expect("TRkSelfBasicTypeSelectorfm", {S::Inspect([escape](TCustomForm* f) {
                                                   // Moves to the other record before leaving, so that
                                                   // a cancel that wrongly took the current row would
                                                   // change the text.
                                                   SelClickRow(f, 0);
                                                   if (escape) SelKey(f, VK_ESCAPE);
                                                   else SelClick(f, SelForm(f)->btnExit);
                                                 })});
    Browse(Kind);
    EXPECT_EQ(driver.Pending(), 0u);
    EXPECT_EQ(Kind->Text(), "液体制剂") << escape;
    EXPECT_EQ(Kind->Typeid(), "00002");
    // The 1 comes from the first choice; a cancelled dialog must not count as another return.
    EXPECT_EQ(Kind->ReturnCount(), 1);
  }
}

TEST_F(SelfKindSelector, EnterOnTypedTextOpensTheListOfMatches) {
  Kind->SetSelectOptions(TSelectBasicOptions{TSelectBasicOption::opSearch});
  TModalDriver driver;
  driver.Expect("TRkSelfBasicTypeSelectorfm", {S::Inspect([](TCustomForm* f) {
                                                // The same two matches as the search of type 0 for
                                                // this text in the table above, here without
                                                // touching the dialog's own search edit.
                                                EXPECT_EQ(SelNames(f), (SelTexts{"胶囊剂", "液体制剂"}));
                                                EXPECT_EQ(SelForm(f)->SeleBasicClass1->Mode(), TTreeListMode::tlList);
                                                SelClickRow(f, 1);
                                                SelKey(f, VK_RETURN);
                                              })});
  // The click puts the focus in the edit, where the typed text and Enter then arrive. Enter opens
  // the dialog and comes back when it is closed.
  ClickIn(Kind->Edit());
  TDriverStep t = S::Type("剂");
  t.Action.Text = t.Text.c_str();
  Input(t.Action);
  Input(S::Key(VK_RETURN).Action);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Kind->Text(), "液体制剂");
}

// An edit holds one kind in Rec, so a choice has to come from a single kind even when several rows
// may be ticked.
TEST_F(SelfKindSelector, TheAnyKindEditRefusesTicksOfTwoKindsAndTakesTheChosenKindsName) {
  Any->SetSelectOptions(TSelectBasicOptions{TSelectBasicOption::opMultiSelect});
  TModalDriver driver;
  driver.Expect("TRkSelfBasicTypeSelectorfm",
                {S::Inspect([&](TCustomForm* f) {
                   auto* s = SelForm(f);
                   EXPECT_EQ(s->cobSelfType->Text(), "全部");
                   EXPECT_TRUE(s->cobSelfType->Enabled());
                   // The rows of all kinds stand in one list: two of 剂型, then three of 产地, then 盒装
                   // of another. Rows 1 and 2 are thus neighbours of different kinds.
                   EXPECT_EQ(SelNames(f), (SelTexts{"固体制剂", "液体制剂", "广东", "浙江", "圓形", "盒装"}));
                   // Ticks by clicks on the tick cells: 液体制剂 (剂型) and 广东 (产地).
                   SelClickRow(f, 1, "select");
                   SelClickRow(f, 2, "select");
                   SelClick(f, s->SeleBasicClass1->CommandButton(SeleTagChoose));
                   EXPECT_EQ(Boxes(), SelTexts{"错误|不能同事选择两个类中的项！"});
                   EXPECT_EQ(f->ModalResult(), 0) << "the dialog stays open";
                   // This second click unticks 液体制剂. Only 广东 stays ticked, and the same button now
                   // accepts.
                   SelClickRow(f, 1, "select");
                   SelClick(f, s->SeleBasicClass1->CommandButton(SeleTagChoose));
                 })});
  Browse(Any);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Any->Text(), "广东");
  // The edit is bound to 100000, but its caption and Rec follow the record chosen: 产地 and 100002.
  EXPECT_EQ(Any->Caption(), "产地");
  EXPECT_EQ(Any->Rec(), 100002);
}

TEST_F(SelfKindSelector, AKindSwitchOpensThatKindsTopLevel) {
  TModalDriver driver;
  driver.Expect("TRkSelfBasicTypeSelectorfm", {S::Inspect([](TCustomForm* f) {
                                                auto* s = SelForm(f);
                                                SelDoubleClickRow(f, 0);
                                                // A failure here leaves only this lambda; the Escape
                                                // step queued after it still closes the dialog.
                                                ASSERT_EQ(SelNames(f), (SelTexts{"片剂", "胶囊剂"}));
                                                SelClick(f, s->cobSelfType);
                                                if (s->cobSelfType->DroppedDown()) SelClick(f, s->cobSelfType);
                                                // Two steps down from 全部 reach 产地. The list changes
                                                // with the combo box alone, with no Enter, and the
                                                // class opened under 剂型 is left behind.
                                                SelKey(f, VK_DOWN);
                                                SelKey(f, VK_DOWN);
                                                EXPECT_EQ(s->cobSelfType->Text(), "产地");
                                                EXPECT_EQ(SelNames(f), (SelTexts{"广东", "浙江", "圓形"}));
                                                EXPECT_EQ(s->btnExit->Caption(), "退出(&C)");
                                                // The class path comes from the row's own kind.
                                                SelClick(f, s->SeleBasicClass1->ClassPathButton());
                                                EXPECT_EQ(s->SeleBasicClass1->ClassPathLabel()->Caption(), "广东");
                                              }),
                                              S::Key(VK_ESCAPE)});
  Browse(Any);
  EXPECT_EQ(driver.Pending(), 0u);
}
