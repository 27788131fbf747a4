// The assist-data column editor and the add-custom-field dialog, driven
// through input on the shown forms.
#include <gtest/gtest.h>

#include "bizcontrols/rkAssitDataColEditor.h"
#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGInputDialog.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Reading also empties the recorder, so each call returns just the boxes shown since the last one
// and a loop can check its cases separately.
std::vector<String> BoxTexts() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
  ClearRecordedMessageBoxes();
  return texts;
}

// Gives null both when no component has the name and when it is of another class.
template <class T>
T* Named(TCustomForm* AForm, const char* AName) {
  return dynamic_cast<T*>(AForm->FindComponent(AName));
}

// Clicks item AIndex of the editor's parameter list through the input.
TDriverStep ClickParam(Integer AIndex) {
  // The point is worked out inside the step, because the list has no place on screen until the
  // form is shown. The item's rectangle goes from list to screen to form points, as the input is
  // given to the form. AIndex counts the listed parameters, which leave out outputs and today.
  return TDriverStep::Inspect([AIndex](TCustomForm* form) {
    auto* list = Named<TListBox>(form, "FList");
    ASSERT_NE(list, nullptr);
    const TRect r = list->ItemRect(AIndex);
    const TPoint p = form->ScreenToClient(list->ClientToScreen(TPoint{r.Left + 5, (r.Top + r.Bottom) / 2}));
    form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  });
}

// A definitions object with three kinds and a form with two store edits.
class AssistColEditor : public testing::Test {
 protected:
  void SetUp() override {
    ClearRecordedMessageBoxes();
    helper.reset(Create<TrkAssitDataHelper>(nullptr));
    // The kinds are added as 7, 1, 8. An untouched editor starts on 7, so the order of adding
    // decides and not the number.
    Kind(7, "库存", "p_kc", "2", Param("@ptypeid", "商品", 2, 0), Param("@days", "天数", 0, 2),
         Param("@today", "今天", 0, 3), Param("@qty", "", 0, 0, true));
    Kind(1, "门店库存", "p_stock", "2,5", Param("@ptypeid", "商品", 2, 0), Param("@ktypeid", "仓库", 5, 0),
         Param("@qty", "", 0, 0, true));
    Kind(8, "往来", "p_b", "3", Param("@btypeid", "单位", 3, 0), Param("@qty", "", 0, 0, true));
    form.reset(Create<TForm>(nullptr));
    for (const char* name : {"ed_K1", "ed_K2"}) {
      auto* e = Create<TGLabelBtnEdit>(form.get());
      e->SetName(name);
      e->SetCaption(String(name) + "仓库");
      e->SetBasicType(TBasicType::btKtype);
      e->SetFieldsList(name[4] == '1' ? TFieldsList::flVSF1 : TFieldsList::flVSF2);
    }
    // The grid supplies products only. A store parameter therefore has to take its value from one
    // of the form's store edits.
    gridKinds.Include(TBasicType::btPtype);
  }
  static TOwned<TBusinessParamDefine> Param(const char* AName, const char* ACaption, Integer AKind,
                                            Integer ADateType, bool AOutput = false) {
    TOwned<TBusinessParamDefine> p(Create<TBusinessParamDefine>(nullptr));
    p->ParamName = AName;
    p->ParamCaption = ACaption;
    p->BasicType = AKind;
    p->DateType = ADateType;
    p->IsOutputPara = AOutput ? 1 : 0;
    return p;
  }
  template <class... P>
  void Kind(Integer AID, const char* AName, const char* AProc, const char* AKinds, P... AParams) {
    // The array owns the definitions while AddKind runs and refs only borrows them. They are freed
    // when Kind returns, so the helper must not hold on to these pointers.
    TOwned<TBusinessParamDefine> owned[] = {std::move(AParams)...};
    std::vector<const TBusinessParamDefine*> refs;
    for (auto& p : owned) refs.push_back(p.get());
    helper->AddKind(AID, AName, AProc, AKinds, refs);
  }
  // Opens the editor on AData with the steps; the answer and the data.
  bool Run(TAssisSetData& AData, std::vector<TDriverStep> ASteps, Integer AOtherBytes = 0) {
    // The steps must be queued before the call, since AssisColSetter returns only once its dialog
    // has closed.
    TModalDriver driver;
    driver.Expect("TForm", std::move(ASteps));
    // The second argument lists the names already in use, which the refusal cases below run into.
    return AssisColSetter(AData, "数量,库存,Qty", helper.get(), TNotifyEvent(), form.get(), gridKinds, AOtherBytes);
  }

  TMessageBoxAnswers answers{{}};
  TOwned<TrkAssitDataHelper> helper;
  TOwned<TForm> form;
  TBasicTypes gridKinds;
};

}  // namespace

TEST_F(AssistColEditor, ANewColumnStoresWhatItShowsWithoutAClickOnAnyParameter) {
  // The first kind, untouched: the product from the row, the days and
  // today as "0".
  TAssisSetData data;
  std::vector<String> params;
  EXPECT_TRUE(Run(data, {TDriverStep::Inspect([&](TCustomForm* f) {
                           EXPECT_EQ(f->Caption(), "业务类型字段设置");
                           EXPECT_EQ(f->Width(), 281);
                           EXPECT_EQ(f->Height(), 406);
                           auto* list = Named<TListBox>(f, "FList");
                           for (Integer i = 0; i < list->Count(); ++i) params.push_back(list->Items()->Strings(i));
                           EXPECT_TRUE(Named<TRKLabelComBox>(f, "FValueComb")->Visible());
                           EXPECT_EQ(Named<TRKLabelComBox>(f, "FValueComb")->Text(), "表");
                           EXPECT_NE(dynamic_cast<TRKBitbtn*>(f->FindComponent("FbtnSave")), nullptr);
                         }),
                         TDriverStep::Click("FName"), TDriverStep::Type("近期库存"), TDriverStep::Click("FbtnSave")}));
  EXPECT_EQ(params, (std::vector<String>{"商品", "天数"}));  // neither the output nor today
  EXPECT_EQ(data.Caption, "近期库存");
  EXPECT_EQ(data.ID, 7);
  EXPECT_EQ(data.StoreName, "p_kc");
  // The kind's number comes first, then six parts for each parameter, with its name fourth and its
  // value fifth. The hidden @today is stored as well, while the output @qty is left out.
  EXPECT_EQ(data.Values, "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5");

  // The second kind: the store is not in the grid, so its list shows the
  // first store edit, and that is what is stored.
  TAssisSetData store;
  // One step down in the kind list goes from 7 to 1, the next one added.
  EXPECT_TRUE(Run(store, {TDriverStep::Click("FTypeSel"), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN), TDriverStep::Click("FName"),
                          TDriverStep::Type("门店"), TDriverStep::Click("FbtnSave")}));
  EXPECT_EQ(store.Values, "1$1$-100$2$@ptypeid$$2$0$ed_K1$5$@ktypeid$0$2");
  // Choosing the second edit for the store through the value list.
  TAssisSetData second;
  // Item 1 is the store, listed after the product. One step down in its value list goes from ed_K1
  // to ed_K2, so both the stored name and the stored position change, the latter from 0 to 1.
  EXPECT_TRUE(Run(second, {TDriverStep::Click("FTypeSel"), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN), ClickParam(1),
                           TDriverStep::Click("FValueComb"), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN),
                           TDriverStep::Click("FName"), TDriverStep::Type("门店二"), TDriverStep::Click("FbtnSave")}));
  EXPECT_EQ(second.Values, "1$1$-100$2$@ptypeid$$2$0$ed_K2$5$@ktypeid$1$2");
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AssistColEditor, AStoredControlSourceIsFoundByNameNotByPosition) {
  // The first store edit is hidden since: the second is now first in the
  // list, and the column keeps taking the second.
  dynamic_cast<TControl*>(form->FindComponent("ed_K1"))->SetVisible(false);
  TAssisSetData data;
  data.Caption = "门店二";
  data.Values = "1$1$-100$2$@ptypeid$$2$0$ed_K2$5$@ktypeid$1$2";
  String shown;
  // Starts as the opposite of what is expected, so an inspection that did not run fails the test.
  bool nameEnabled = true;
  EXPECT_TRUE(Run(data, {ClickParam(1), TDriverStep::Inspect([&](TCustomForm* f) {
                           shown = Named<TRKLabelComBox>(f, "FValueComb")->Text();
                           nameEnabled = Named<TRKLabelBtnEdit>(f, "FName")->Enabled();
                         }),
                         TDriverStep::Click("FbtnSave")}));
  EXPECT_EQ(shown, "ed_K2仓库");
  // A column that already has a caption opens with its name locked, which is why the steps type
  // none.
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(data.Caption, "门店二");
  // The stored position 1 is written back as 0, because ed_K2 is now the first entry. The name
  // stays, and it is what finds the edit.
  EXPECT_EQ(data.Values, "1$1$-100$2$@ptypeid$$2$0$ed_K2$5$@ktypeid$0$2");
}

TEST_F(AssistColEditor, BadStoredStringsApplyNothingAndLoseNothingOfTheRest) {
  struct Case {
    const char* stored;
    const char* saved;
  };
  // A kind that is zero, not a number or unknown (15) gives the first kind with its defaults. The
  // short group has five parts instead of six, so its 9 is ignored and the days stay 0. The full
  // group is matched as @DAYS without regard to case: its 9 is taken, but the name and the kind 0
  // come from the definition, not the stored 15. The missing ed_Gone gives way to the first edit,
  // ed_K1, at position 0.
  for (const Case& c : {
           Case{"0", "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5"},
           Case{"abc", "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5"},
           Case{"15$1$-100$2$@x$$2", "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5"},
           Case{"7$0$0$15$@days$9", "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5"},  // short group
           Case{"7$0$0$15$@DAYS$9$4", "7$1$-100$2$@ptypeid$$2$0$9$0$@days$9$4$0$0$0$@today$0$5"},
           Case{"1$1$-100$2$@ptypeid$$2$0$ed_Gone$5$@ktypeid$3$2", "1$1$-100$2$@ptypeid$$2$0$ed_K1$5$@ktypeid$0$2"},
       }) {
    SCOPED_TRACE(c.stored);
    TAssisSetData data;
    data.Caption = "旧列";
    data.Values = c.stored;
    EXPECT_TRUE(Run(data, {TDriverStep::Click("FbtnSave")}));
    EXPECT_EQ(data.Values, c.saved);
    EXPECT_EQ(data.Caption, "旧列");
  }
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AssistColEditor, NewNamesAreRefusedInTheirOrderAndTheDialogStays) {
  struct Case {
    const char* typed;
    const char* box;  // "" when saved
  };
  const String long51(51, 'x');
  // Blanks around a name do not count: three spaces are an empty name and " 12 " is a number, as
  // is "1e5". Names in use are compared whole and without regard to case, so "qty" meets "Qty"
  // while "存" passes beside "库存".
  for (const Case& c : {
           Case{"", "字段名称不能为空"},
           Case{"   ", "字段名称不能为空"},
           Case{"1e5", "字段名称，不能为数值！"},
           Case{" 12 ", "字段名称，不能为数值！"},
           Case{"a,b", "字段名称，不能包含特殊符号，如括号，百分号等。"},
           Case{"a(b", "字段名称，不能包含特殊符号，如括号，百分号等。"},
           Case{"50%", "字段名称，不能包含特殊符号，如括号，百分号等。"},
           Case{"库存", "该数据集字段名称和系统配置重复，请重新输入"},
           Case{"qty", "该数据集字段名称和系统配置重复，请重新输入"},
           Case{"存", ""},  // part of a name is no name
           Case{long51.c_str(), ""},
       }) {
    SCOPED_TRACE(c.typed);
    TAssisSetData data;
    std::vector<TDriverStep> steps{TDriverStep::Click("FName"), TDriverStep::Type(c.typed),
                                   TDriverStep::Click("FbtnSave")};
    // A refusal leaves the dialog open, so the steps have to close it, or the modal call would not
    // return. After a successful save it has closed by itself.
    if (*c.box) steps.push_back(TDriverStep::Click("FbtnClose"));
    EXPECT_EQ(Run(data, steps), !*c.box);
    std::vector<String> boxes = BoxTexts();
    if (*c.box) {
      EXPECT_EQ(boxes, std::vector<String>{c.box});
      // The refused name leaves the caller's data unfilled, even once the dialog is closed.
      EXPECT_TRUE(data.Values.empty());
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // The loop's data is gone by now, so the long name is saved once more to see the cut: 51
  // characters typed, 50 kept.
  TAssisSetData data;
  Run(data, {TDriverStep::Click("FName"), TDriverStep::Type(long51), TDriverStep::Click("FbtnSave")});
  EXPECT_EQ(data.Caption, String(50, 'x'));
}

TEST_F(AssistColEditor, TheCaptionStringAsItWillBeStoredMustStayBelowTheCap) {
  TAssisSetData data;
  // The group written for the column: 3 names, the 57-byte string, the
  // kind and the offset, with five commas; one more joins it to the rest.
  const String values = "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5";
  TAssisSetData probe;
  // Confirms the exact string a column named AB stores, because the sizes below are worked out
  // from its length. The assertions stop the test if it differs.
  ASSERT_TRUE(Run(probe, {TDriverStep::Click("FName"), TDriverStep::Type("AB"), TDriverStep::Click("FbtnSave")}, -1));
  ASSERT_EQ(probe.Values, values);
  // The other bytes and the values alone come to 3899. The names, kind, offset and commas come on
  // top and cross the cap, so the whole group is measured and not just the values.
  EXPECT_FALSE(Run(data, {TDriverStep::Click("FName"), TDriverStep::Type("AB"), TDriverStep::Click("FbtnSave"),
                          TDriverStep::Click("FbtnClose")},
                   3899 - Integer(values.size())));
  EXPECT_EQ(BoxTexts(), std::vector<String>{"配置串已经达到最大长度，不能再添加显示字段了。"});
  // At 3800 the same additions still fit, so the column is saved.
  EXPECT_TRUE(Run(data, {TDriverStep::Click("FName"), TDriverStep::Type("AB"), TDriverStep::Click("FbtnSave")},
                  3800 - Integer(values.size())));
}

TEST_F(AssistColEditor, AGridWithoutTheKindsOfAnyKindOffersNothing) {
  gridKinds = TBasicTypes();
  gridKinds.Include(TBasicType::btEtype);
  // No form is expected here. The driver is present only to show at the end that the message came
  // instead of a dialog, not before one.
  TModalDriver driver;
  TAssisSetData data;
  EXPECT_FALSE(AssisColSetter(data, "", helper.get(), TNotifyEvent(), form.get(), gridKinds));
  EXPECT_EQ(BoxTexts(), std::vector<String>{"没有和当前表格相关的业务数据类型"});
  EXPECT_EQ(driver.Opened().size(), 0u);
}

// ------------------------------------------------------------------ add custom field

namespace {

// Notes the class of each sender, in the order in which the event is fired.
struct TShown : TObject {
  std::vector<String> Classes;
  void OnShow(TObject* Sender) { Classes.push_back(Sender->ClassName()); }
};

}  // namespace

TEST(CustomizeColumnSet, ReturnsTheTwoNamesAndTheKindTypedAndChosenThroughInput) {
  TModalDriver driver;
  bool buttons = false;
  // The kind passed in is flNQty. Return moves from the name to the database name and then to the
  // kind list, where one step down selects flNPrice.
  driver.Expect("TForm", {TDriverStep::Inspect([&](TCustomForm* f) {
                            EXPECT_EQ(f->Caption(), "增加定制开发字段");
                            EXPECT_EQ(f->Width(), 250);
                            EXPECT_EQ(f->Height(), 170);
                            // Only components of class TRKBitbtn are counted, each adding 1 when
                            // its caption is one of the two.
                            Integer bitButtons = 0;
                            for (Integer i = 0; i < f->ComponentCount(); ++i)
                              if (auto* b = dynamic_cast<TRKBitbtn*>(f->Components(i)))
                                bitButtons += b->Caption() == "确定" || b->Caption() == "取消";
                            buttons = bitButtons == 2;
                          }),
                          TDriverStep::Click("edtFieldName"), TDriverStep::Type("毛利"), TDriverStep::Key(VK_RETURN),
                          TDriverStep::Type("gross"), TDriverStep::Key(VK_RETURN), TDriverStep::Key(VK_DOWN),
                          TDriverStep::Click("确定")});
  String name, dbName;
  TFieldsList kind = TFieldsList::flNQty;
  TShown shown;
  EXPECT_TRUE(rkCustomizeColumnSet(true, name, dbName, kind, TNotifyEvent(&shown, &TShown::OnShow)));
  EXPECT_TRUE(buttons);
  EXPECT_EQ(name, "毛利");
  EXPECT_EQ(dbName, "gross");
  EXPECT_EQ(kind, TFieldsList::flNPrice);
  // The event comes three times, for the panel first and then twice for the form, so a handler
  // must cope with seeing the form again.
  EXPECT_EQ(shown.Classes, (std::vector<String>{"TRkPanel", "TForm", "TForm"}));
}

TEST(CustomizeColumnSet, CancelLeavesTheValuesAndDisabledEditsKeepTheirTexts) {
  for (bool enabled : {true, false}) {
    TModalDriver driver;
    // Set to the wrong answer first, so that the check below depends on the inspection having run.
    bool editsEnabled = !enabled;
    driver.Expect("TForm", {TDriverStep::Inspect([&](TCustomForm* f) {
                              editsEnabled = Named<TRKLabelBtnEdit>(f, "edtFieldName")->Enabled();
                              EXPECT_EQ(Named<TRKLabelBtnEdit>(f, "edtDBName")->Text(), "old_db");
                              // The list opens on the kind passed in, here flNTotal.
                              EXPECT_EQ(Named<TRKLabelComBox>(f, "cmbNumberType")->Text(), "金额");
                            }),
                            TDriverStep::Type("x"), TDriverStep::Key(VK_ESCAPE)});
    String name = "旧名", dbName = "old_db";
    TFieldsList kind = TFieldsList::flNTotal;
    EXPECT_FALSE(rkCustomizeColumnSet(enabled, name, dbName, kind, TNotifyEvent()));
    // The flag governs the edits, but Escape gives false and keeps all three values in both
    // rounds, whatever the typed x reached.
    EXPECT_EQ(editsEnabled, enabled);
    EXPECT_EQ(name, "旧名");
    EXPECT_EQ(dbName, "old_db");
    EXPECT_EQ(kind, TFieldsList::flNTotal);
  }
}
