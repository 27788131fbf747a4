// The related-function selector over the host stand-in: opened from a
// bound edit's menu, its choice reaches rk_ControlRelateFuncs and every
// edit of the control number rebuilds its menu; "relatefunc" renders it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "bizcontrols/RelateFunctionSelector.h"
#include "bizcontrols/RkDlvBasicCom.h"
#include "host/HostApp.h"
#include "host/HostBizControls.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/tests/HostDbFixture.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ModalDriver.h"

using S = TDriverStep;

namespace {

// Two label-button edits with the same control number 12 stand on one form, and a scripted modal
// driver works the popup menu and the dialog that a right click opens. What was chosen is read
// back from two sides: the stored rows of ControlRelateFuncs and the relate menus of both edits.
// The driver's steps must be queued before the right click, because the menu and the dialog run
// while that click is handled. A separate test runs the render command and checks the size of the
// picture it writes.
class RelateSelectorHost : public HostDbTest {
 protected:
  void SetUp() override {
    OpenHost("relate");
    ShowFunctionSelectHook = &ShowFunctionSelect;
    ClearRecordedMessageBoxes();
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 420, 200);
    for (const char* name : {"edtPtype", "edtTwin"}) {
      auto* e = Create<TVmGLabelBtnEdit>(Form.get());
      e->SetName(name);
      e->SetParent(Form.get());
      // Edits is still empty for the first name, so edtPtype gets top 20 and edtTwin, created
      // after the push_back, gets 60.
      e->SetBounds(90, Edits.empty() ? 20 : 60, 170, 21);
      e->SetBasicType(TBasicType::btPtype);
      // Both edits carry number 12, which is what lets a choice made through one be looked for in
      // the other's menu.
      e->SetControlNo(12);
      exist->BizControls()->InitGLabelBtnEdit(e);
      Edits.push_back(e);
    }
  }
  // The form and the messages it leaves behind go first, while the host's objects still exist; the
  // database file is deleted last.
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
    exist->ReleasePluginObjects();
    exist = nullptr;
    DeleteFile(file);
  }
  void RightClickIn(TControl* c) {
    TPoint o = c->ClientOriginInForm();
    Form->PerformInput(S::RightClick(o.X + 5, o.Y + 5).Action);
    Application->ProcessMessages();
  }
  // The ids come back in Ord order, so comparing them with a list checks the stored order as well
  // as the choice.
  std::vector<Integer> Stored() {
    std::vector<Integer> ids;
    for (const auto& r :
         db.Query("select FID from ControlRelateFuncs where EtypeID = '00001' and ControlNo = 12 order by Ord").Records)
      ids.push_back(r[0].AsInteger());
    return ids;
  }
  static std::vector<String> Functions(TGLabelBtnEdit* e) {
    std::vector<String> r;
    // Only items with a positive tag count as functions; the rest of the menu is left out.
    for (Integer i = 0; i < e->RelateMenu()->Items()->Count(); ++i)
      if (e->RelateMenu()->Items()->Items(i)->Tag() > 0) r.push_back(e->RelateMenu()->Items()->Items(i)->Caption());
    return r;
  }
  static S ClickNode(const String& text) {
    // The node is looked up when the driver reaches the step, not when the script is built, so the
    // text is captured by value.
    return S::Inspect([text](TCustomForm* form) {
      TrkCheckBoxTreeView* tree = static_cast<TfrmRelateFunction*>(form)->tvFunctions;
      for (TTreeNode* n : tree->ShownNodes())
        if (n->Text() == text) {
          TRect r = tree->NodeRect(n);
          // The point lies 4 pixels past the node's indents, two of them for a node of level 1. It
          // goes through screen coordinates because the input is performed on the form, not on the
          // tree.
          TPoint p = form->ScreenToClient(tree->ClientToScreen(TPoint{(n->Level() + 1) * tree->Indent() + 4, r.Top + 4}));
          form->PerformInput(S::ClickAt(p.X, p.Y).Action);
          return;
        }
      ADD_FAILURE() << "no node " << text;
    });
  }

  // The form owns the edits, so the pointers in Edits are good only until TearDown resets it.
  TOwned<TForm> Form;
  std::vector<TVmGLabelBtnEdit*> Edits;
};

}  // namespace

TEST_F(RelateSelectorHost, TheMenuSettingsStoreTheChoiceAndEveryEditOfTheNumberFollows) {
  Form->Show();
  TModalDriver driver;
  std::vector<String> list;
  // The list is read before ClickNode runs, so its stars show what was ticked when the dialog
  // opened.
  driver.Expect("TPopupMenuWindow", {S::Click("相关功能设置(&S)")})
      .Expect("TfrmRelateFunction", {S::Inspect([&](TCustomForm* form) {
                                       auto* f = static_cast<TfrmRelateFunction*>(form);
                                       for (Integer i = 0; i < f->ckFuncList->Count(); ++i)
                                         list.push_back(f->ckFuncList->Items()->Strings(i) +
                                                        (f->ckFuncList->Checked(i) ? " *" : ""));
                                     }),
                                     ClickNode("库存查询"), S::Click("btnSave")});
  RightClickIn(Edits[0]->Edit());
  EXPECT_EQ(driver.Pending(), 0u);
  // The user may not open 5; 6 is of another edition; 7 is never related.
  EXPECT_EQ(list, (std::vector<String>{"商品信息 *", "往来单位", "零售单 *", "库存查询"}));
  // The two functions that were already ticked are stored together with the clicked one, not the
  // clicked one alone.
  EXPECT_EQ(Stored(), (std::vector<Integer>{1, 3, 4}));
  for (TVmGLabelBtnEdit* e : Edits)
    EXPECT_EQ(Functions(e), (std::vector<String>{"商品信息", "零售单", "库存查询"})) << e->Name();

  // Back to the system's default: the dialog stays open until left.
  driver.Expect("TPopupMenuWindow", {S::Click("相关功能设置(&S)")})
      .Expect("TfrmRelateFunction", {S::Click("btnRestore"), S::Click("RKBitbtn2")});
  // The dialog is opened from the other edit this time, so the reset also has to reach the edit
  // that was not clicked.
  RightClickIn(Edits[1]->Edit());
  // The default is the absence of rows: with none stored, the menus fall back to the two functions
  // that were starred at first.
  EXPECT_TRUE(Stored().empty());
  for (TVmGLabelBtnEdit* e : Edits) EXPECT_EQ(Functions(e), (std::vector<String>{"商品信息", "零售单"})) << e->Name();
  std::vector<String> boxes;
  for (const TRecordedBox& b : RecordedMessageBoxes()) boxes.push_back(b.Caption + ":" + b.Text);
  EXPECT_EQ(boxes, (std::vector<String>{"提示:保存成功。", "提示:恢复成功。"}));
  EXPECT_EQ(out.str(), "");
}

TEST(RelateFuncRender, PictureShowsTheDialogAtItsSize) {
  char tmpl[] = "/tmp/kelohost_relatefunc_XXXXXX";
  // mkdtemp writes the final name into tmpl, so it must be a writable array and dir may be copied
  // from it only afterwards.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/relatefunc.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "relatefunc", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 370);
  EXPECT_EQ(cairo_image_surface_get_height(png), 429);
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}
