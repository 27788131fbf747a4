// The custom field editor over the host's layout storage, opened on the
// editors' demo grid and driven through input: what it shows for each
// stored definition, what it refuses and in which order, and what reaches
// the Layout table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "bizcontrols/RkLayoutAccess.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkDSFDesign.h"
#include "host/EditorsDemo.h"
#include "host/HostDatabase.h"
#include "platform/sys/Messages.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Hands over the texts of the boxes recorded so far and empties the record, so each check sees
// only the boxes since the last call. A call whose result is dropped just clears them.
std::vector<String> Boxes() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Text);
  ClearRecordedMessageBoxes();
  return texts;
}

// Null for a form of another type; the helpers below use the result unchecked, so their steps
// belong under an expectation for TrkDSFDesignfm.
TrkDSFDesignfm* Editor(TCustomForm* AForm) { return dynamic_cast<TrkDSFDesignfm*>(AForm); }

// Goes through screen coordinates, since the control may sit in a panel while the input is given
// in the form's own. The point is halfway across and 5 pixels down.
void ClickOn(TCustomForm* AForm, TControl* AControl) {
  const TPoint p = AForm->ScreenToClient(AControl->ClientToScreen(TPoint{AControl->ClientWidth() / 2, 5}));
  AForm->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}

// Chooses the entry of that caption in a drop-down list as the keys do.
TDriverStep Choose(TRKLabelComBox* TrkDSFDesignfm::*ACombo, const String& ACaption) {
  // The combo is named by a member pointer because the steps are built before the editor exists;
  // it is looked up when the step runs.
  return TDriverStep::Inspect([ACombo, ACaption](TCustomForm* f) {
    TRKLabelComBox* combo = Editor(f)->*ACombo;
    const Integer to = combo->Items()->IndexOf(ACaption);
    ASSERT_GE(to, 0) << ACaption;
    // The keys move from the entry chosen now, so its index is read before the click. From 0 to 2
    // sends two Downs, from 3 to 1 two Ups; when both are equal neither loop runs and only Enter
    // is sent.
    const Integer from = combo->ItemIndex();
    ClickOn(f, combo);
    for (Integer i = from; i < to; ++i) f->PerformInput(TDriverStep::Key(VK_DOWN).Action);
    for (Integer i = to; i < from; ++i) f->PerformInput(TDriverStep::Key(VK_UP).Action);
    f->PerformInput(TDriverStep::Key(VK_RETURN).Action);
  });
}

// Replaces the text of a number edit by typing.
TDriverStep TypeInto(TGLabelBtnEdit* TrkDSFDesignfm::*AEdit, const String& AText) {
  return TDriverStep::Inspect([AEdit, AText](TCustomForm* f) {
    ClickOn(f, Editor(f)->*AEdit);
    f->PerformInput(TDriverStep::Key(VK_END).Action);
    // Deletes backwards from the end, up to 16 characters, which is more than the numbers in these
    // tests have.
    for (Integer i = 0; i < 16; ++i) f->PerformInput(TDriverStep::Key(VK_BACK).Action);
    TDriverStep s = TDriverStep::Type(AText);
    // Action.Text is a plain pointer, so it is set to the text held by s, which lives until
    // PerformInput has returned.
    s.Action.Text = s.Text.c_str();
    if (!AText.empty()) f->PerformInput(s.Action);
  });
}

TDriverStep Look(std::function<void(TrkDSFDesignfm*)> AFn) {
  return TDriverStep::Inspect([AFn](TCustomForm* f) { AFn(Editor(f)); });
}

// One definition from the Layout table. The default -9 stands for no row found; it differs from
// the -1 that NumberType holds for 无, so a missing row cannot pass for a stored one.
struct TStored {
  Integer FieldDataType = -9, Length = -9, Digit = -9, NumberType = -9, BasicTypeOther = -9;
  bool operator==(const TStored&) const = default;
};

// Runs the editor on the demo grid's columns, with a fresh host for each test. Open drives one
// editor from start to close, Stored reads what reached the Layout table, Cell what the grid
// holds, and Restore puts a definition in place by SQL.
class DsfEditor : public testing::Test {
 protected:
  void SetUp() override {
    ClearRecordedMessageBoxes();
    demo = std::make_unique<TEditorsDemo>(host);
    demo->Form()->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The demo uses the host, so it goes first, and pending messages are handled while the host
    // still exists.
    demo.reset();
    Application->ProcessMessages();
  }
  // Opens the editor on a column with the steps; true when it closed with OK.
  bool Open(const char* AField, std::vector<TDriverStep> ASteps, TGetAllListEvent ALists = TGetAllListEvent()) {
    TModalDriver driver;
    // The steps are queued before ShowDialog, which returns only when the editor has closed; the
    // list must therefore end with a step that closes it.
    driver.Expect("TrkDSFDesignfm", std::move(ASteps));
    bool ok = false;
    TVmRkBandGrid* grid = demo->Grid();
    TOwned<TrkDSFDesignfm> editor(Create<TrkDSFDesignfm>(grid, demo->Column(AField), grid->ColumnConfig(),
                                                          grid->BasicRecordAll_C(), grid->SelfBasicTypeAccess()));
    // Taken from the grid at each call, so a test changes the handler by assigning the grid's
    // event before Open.
    editor->SetDSFTypeChangedEvent(grid->DSFTypeChangedEvent);
    editor->SetOnGetAllList(ALists);
    ok = editor->ShowDialog();
    EXPECT_EQ(driver.Pending(), 0u);
    return ok;
  }
  TStored Stored(const char* AField) {
    // Asks the database and not the grid's model, so only what was really saved counts. The
    // columns are selected in the order of TStored's members, which at(0) to at(4) rely on.
    TDataPacket p = host.Db().Query(
        "select FieldDataType, Length, Digit, NumberType, BasicTypeOther from Layout where GroupID = ?1 and"
        " ControlName = ?2",
        {Variant(DsfDemoModule), Variant(AField)});
    if (p.Records.empty()) return {};
    auto at = [&](size_t i) { return p.Records[0][i].AsInteger(); };
    return {at(0), at(1), at(2), at(3), at(4)};
  }
  String Cell(const char* AField, Integer ARow) {
    return VarToStr(demo->Grid()->GetCellValue(demo->Column(AField), ARow));
  }
  void Restore(const String& ASql) {
    host.Db().Execute(ASql);
    // The layout is read again after the SQL; otherwise the editor could open with the definition
    // read before.
    demo->Grid()->SelfBasicTypeAccess()->LayoutAccess()->RefreshData();
  }

  TBizGridHost host;
  std::unique_ptr<TEditorsDemo> demo;
};

}  // namespace

TEST_F(DsfEditor, ShowsEachStoredDefinitionAndTheFormulaButtonOnlyForTheFourthAndFifth) {
  struct Case {
    const char* field;
    const char* type;
    const char* number;
    const char* length;
    const char* digit;
    bool lengthEnabled, numberEnabled, formulaShown;
  };
  // In these five cases the length can be edited only for text and for numbers of kind 无, and the
  // number kind only for 数值. The formula button goes by the field, not the type: DSF5 has it
  // although both edits are locked.
  for (const Case& c : {
           Case{"DSF1", "文本", "无", "20", "0", true, false, false},
           Case{"DSF2", "数值", "金额", "18", "2", false, true, false},  // the stored length stands
           Case{"DSF3", "剂型", "无", "0", "0", false, false, false},
           Case{"DSF4", "数值", "无", "18", "2", true, true, true},
           Case{"DSF5", "已删类型", "无", "0", "0", false, false, true},  // a kind no longer offered
       }) {
    SCOPED_TRACE(c.field);
    std::vector<String> items;
    EXPECT_FALSE(Open(c.field, {Look([&](TrkDSFDesignfm* e) {
                                  EXPECT_EQ(e->Caption(), "表格自定义字段编辑器");
                                  EXPECT_EQ(e->cb_DateType->Text(), c.type);
                                  EXPECT_EQ(e->cb_NumberType->Text(), c.number);
                                  EXPECT_EQ(e->ed_Length->Text(), c.length);
                                  EXPECT_EQ(e->ed_Digit->Text(), c.digit);
                                  EXPECT_EQ(e->ed_Length->Enabled(), c.lengthEnabled);
                                  EXPECT_EQ(e->cb_NumberType->Enabled(), c.numberEnabled);
                                  EXPECT_EQ(e->RKBitbtn3->Visible(), c.formulaShown);
                                  for (Integer i = 0; i < e->cb_DateType->Items()->Count(); ++i)
                                    items.push_back(e->cb_DateType->Items()->Strings(i));
                                }),
                                TDriverStep::Key(VK_ESCAPE)}));
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], "文本");
    EXPECT_EQ(items[1], "数值");
    // The deleted kind is put at the end of the list for the column that still has it.
    if (String(c.field) == "DSF5") {
      EXPECT_EQ(items.back(), "已删类型");
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DsfEditor, AKindNoLongerOfferedIsStoredAgainNotTurnedIntoText) {
  const TStored before = Stored("DSF5");
  // OK without any change must write the same definition back; turning the lost kind into text
  // would show in BasicTypeOther.
  EXPECT_TRUE(Open("DSF5", {TDriverStep::Click("RKBitbtn2")}));
  EXPECT_EQ(Stored("DSF5"), before);
  // Also rules out that both reads found no row, which would compare equal as well.
  EXPECT_EQ(before.BasicTypeOther, 100004);
  // An unknown kind and lengths the edits cannot take: the kind is listed
  // under its number and kept; the length falls back to the type's.
  Restore("update Layout set BasicTypeOther = 99, Length = -1 where GroupID = 9201 and ControlName = 'DSF5'");
  String shown;
  EXPECT_TRUE(Open("DSF5", {Look([&](TrkDSFDesignfm* e) { shown = e->cb_DateType->Text(); }),
                            TDriverStep::Click("RKBitbtn2")}));
  EXPECT_EQ(shown, "99");
  EXPECT_EQ(Stored("DSF5").BasicTypeOther, 99);
  // The stored -1 was replaced by the type's length, and that counts as a change of length, so the
  // notice appears though nothing was typed.
  EXPECT_EQ(Boxes(), std::vector<String>{"长度更改将在下次进入时生效"});
  Restore("update Layout set Length = 1000000 where GroupID = 9201 and ControlName = 'DSF1'");
  // 1000000 is more than the edit takes, so it shows 100, the length it falls back to for text,
  // and OK stores that in place of the old number.
  EXPECT_TRUE(Open("DSF1", {Look([](TrkDSFDesignfm* e) { EXPECT_EQ(e->ed_Length->Text(), "100"); }),
                            TDriverStep::Click("RKBitbtn2")}));
  EXPECT_EQ(Stored("DSF1"), (TStored{1, 100, 0, -1, 0}));
}

TEST_F(DsfEditor, TextToNumberIsRefusedOverTextDataUnlessTheUserAgreesToClearIt) {
  // Without a type-change handler the column's text is checked.
  demo->Grid()->DSFTypeChangedEvent = TDSFTypeChangedEvent();
  const TStored before = Stored("DSF1");
  // The refusal leaves the editor open, so a further step has to cancel it; that is why Open
  // returns false.
  EXPECT_FALSE(Open("DSF1", {Choose(&TrkDSFDesignfm::cb_DateType, "数值"), TDriverStep::Click("RKBitbtn2"),
                             TDriverStep::Click("RKBitbtn1")}));
  EXPECT_EQ(Boxes(), std::vector<String>{"表格中存在非数值类型数据，不允许修改类型为数值型！"});
  EXPECT_EQ(Stored("DSF1"), before);
  // With the handler: asked first (No keeps everything), then cleared and stored.
  demo->Grid()->DSFTypeChangedEvent = TDSFTypeChangedEvent(demo.get(), &TEditorsDemo::DsfTypeChanged);
  {
    // The answers are held in a block of their own, so IDNO no longer applies when the next block
    // answers IDYES.
    TMessageBoxAnswers no({IDNO});
    EXPECT_FALSE(Open("DSF1", {Choose(&TrkDSFDesignfm::cb_DateType, "数值"), TDriverStep::Click("RKBitbtn2"),
                               TDriverStep::Click("RKBitbtn1")}));
  }
  EXPECT_EQ(Boxes(), std::vector<String>{"修改数据类型，将会清除原有数据，确认继续吗？"});
  EXPECT_TRUE(demo->TypeChanges().empty());
  EXPECT_EQ(Cell("DSF1", 0), "B2401");
  {
    TMessageBoxAnswers yes({IDYES});
    EXPECT_TRUE(Open("DSF1", {Choose(&TrkDSFDesignfm::cb_DateType, "数值"), TDriverStep::Click("RKBitbtn2")}));
  }
  EXPECT_EQ(demo->TypeChanges(), std::vector<String>{"9201:DSF1"});
  EXPECT_EQ(Cell("DSF1", 0), "");
  // The type goes from 1 to 6 and the length from 20 to 18, the most a number may have; -1 means
  // no number kind.
  EXPECT_EQ(Stored("DSF1"), (TStored{6, 18, 0, -1, 0}));
}

TEST_F(DsfEditor, ARefusalAfterTheTypeQuestionLeavesTheDataAndTheHandlerAlone) {
  // Calling the handler (which clears the column) right after the question
  // would lose the data although the length check then refuses.
  TMessageBoxAnswers yes({IDYES});
  // The demo's own handler is in place here. 19 is one over the limit of 18, so the Yes to the
  // question is followed by the refusal in the same press of OK.
  EXPECT_FALSE(Open("DSF1", {Choose(&TrkDSFDesignfm::cb_DateType, "数值"), TypeInto(&TrkDSFDesignfm::ed_Length, "19"),
                             TDriverStep::Click("RKBitbtn2"), TDriverStep::Click("RKBitbtn1")}));
  std::vector<String> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "数值类型允许输入的长度最大为18，请修改后再试！");
  EXPECT_TRUE(demo->TypeChanges().empty());
  EXPECT_EQ(Cell("DSF1", 0), "B2401");
  EXPECT_EQ(Stored("DSF1"), (TStored{1, 20, 0, -1, 0}));
}

TEST_F(DsfEditor, NumbersWithoutKindTakeEighteenDigitsAndAKindLocksLengthAndDecimals) {
  // DSF4 is a number of kind 无, whose length may be typed: 19 is refused and 18 stays stored,
  // while 12 with 3 decimals is taken below.
  EXPECT_FALSE(Open("DSF4", {TypeInto(&TrkDSFDesignfm::ed_Length, "19"), TDriverStep::Click("RKBitbtn2"),
                             TDriverStep::Click("RKBitbtn1")}));
  EXPECT_EQ(Boxes(), std::vector<String>{"数值类型允许输入的长度最大为18，请修改后再试！"});
  EXPECT_EQ(Stored("DSF4"), (TStored{6, 18, 2, -1, 0}));
  EXPECT_TRUE(Open("DSF4", {TypeInto(&TrkDSFDesignfm::ed_Length, "12"), TypeInto(&TrkDSFDesignfm::ed_Digit, "3"),
                            TDriverStep::Click("RKBitbtn2")}));
  EXPECT_EQ(Boxes(), std::vector<String>{"长度更改将在下次进入时生效"});
  EXPECT_EQ(Stored("DSF4"), (TStored{6, 12, 3, -1, 0}));
  // A number kind shows the catalogue's length and decimals, locked.
  TBasicFieldType* qty = demo->Grid()->BasicRecordAll_C()->FieldsArray(TFieldsList::flNQty);
  EXPECT_TRUE(Open("DSF4", {Choose(&TrkDSFDesignfm::cb_NumberType, "数量"), Look([&](TrkDSFDesignfm* e) {
                              // The expected length and decimals are read from the catalogue's
                              // entry for 数量, so the test does not depend on their values.
                              EXPECT_EQ(e->ed_Length->Text(), IntToStr(qty->DataTypes->Length()));
                              EXPECT_EQ(e->ed_Digit->Text(), IntToStr(qty->DataTypes->Digital()));
                              EXPECT_FALSE(e->ed_Length->Enabled());
                              EXPECT_FALSE(e->ed_Digit->Enabled());
                              // With a number kind chosen the formula button can be used; going
                              // back to 无 disables it.
                              EXPECT_TRUE(e->RKBitbtn3->Enabled());
                            }),
                            TDriverStep::Click("RKBitbtn2")}));
  // 0 is thus a real kind; none is -1.
  EXPECT_EQ(Stored("DSF4").NumberType, 0);  // the offset of 数量 within the other fields
  Boxes();
  // A master-data kind: length 0, locked.
  TMessageBoxAnswers yes({IDYES});
  EXPECT_TRUE(Open("DSF2", {Choose(&TrkDSFDesignfm::cb_DateType, "剂型"), Look([](TrkDSFDesignfm* e) {
                              EXPECT_EQ(e->ed_Length->Text(), "0");
                              EXPECT_FALSE(e->ed_Length->Enabled());
                              EXPECT_FALSE(e->cb_NumberType->Enabled());
                            }),
                            TDriverStep::Click("RKBitbtn2")}));
  // A master-data kind is told apart by BasicTypeOther; its FieldDataType is 1, the same as for
  // text.
  EXPECT_EQ(Stored("DSF2").BasicTypeOther, 100001);
  EXPECT_EQ(Stored("DSF2").FieldDataType, 1);
}

TEST_F(DsfEditor, AStoreThatFailsIsShownAndTheEditorStaysWithNothingChanged) {
  // The trigger aborts each update of Layout while reading still works, so the editor opens as
  // usual and only the store fails.
  host.Db().Execute("create trigger LayoutLocked before update on Layout begin select raise(abort, 'locked'); end");
  EXPECT_FALSE(Open("DSF1", {TypeInto(&TrkDSFDesignfm::ed_Length, "30"), TDriverStep::Click("RKBitbtn2"),
                             Look([](TrkDSFDesignfm* e) { EXPECT_TRUE(e->Visible()); }),
                             TDriverStep::Click("RKBitbtn1")}));
  std::vector<String> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The notice about the length comes before the store is tried, so it is shown even though the
  // store fails; the second box carries the trigger's own message.
  EXPECT_EQ(boxes[0], "长度更改将在下次进入时生效");
  EXPECT_NE(boxes[1].find("locked"), String::npos);
  EXPECT_EQ(Stored("DSF1"), (TStored{1, 20, 0, -1, 0}));
}

TEST_F(DsfEditor, CancelTakesBackAFormulaAddedWhileTheEditorWasOpen) {
  TColumnConfig* config = demo->Grid()->ColumnConfig();
  TvqCustomStdColumn* column = demo->Column("DSF4");
  // The formula is changed in the grid's model and not through the editor, so Cancel has to put
  // back the state from the editor's opening, here an empty formula.
  EXPECT_FALSE(Open("DSF4", {Look([&](TrkDSFDesignfm*) {
                               // What the grid's formula command leaves in the model.
                               TGridFieldType e = config->GridFieldTypeByColumn(column);
                               // e is a copy, so the change counts only after
                               // SetGridFieldTypeByColumn.
                               e.PassiveCalcExpr = "【DSF2】*2";
                               e.CanSetPassiveExpr = true;
                               config->SetGridFieldTypeByColumn(column, e);
                             }),
                             TDriverStep::Click("RKBitbtn1")}));
  EXPECT_EQ(config->GridFieldTypeByColumn(column).PassiveCalcExpr, "");
  // A formula the column had before stays.
  TGridFieldType e = config->GridFieldTypeByColumn(column);
  e.PassiveCalcExpr = "【DSF2】*3";
  config->SetGridFieldTypeByColumn(column, e);
  String memo;
  EXPECT_FALSE(Open("DSF4", {Look([&](TrkDSFDesignfm* ed) { memo = ed->mo_Express->Text(); }),
                             TDriverStep::Key(VK_ESCAPE)}));
  EXPECT_EQ(config->GridFieldTypeByColumn(column).PassiveCalcExpr, "【DSF2】*3");
  EXPECT_NE(memo.find("*3"), String::npos);
}

TEST_F(DsfEditor, DroppingAFormulaIsAskedBeforeAnyChangeAndSavedOnlyAfterYes) {
  TColumnConfig* config = demo->Grid()->ColumnConfig();
  TvqCustomStdColumn* column = demo->Column("DSF4");
  TGridFieldType e = config->GridFieldTypeByColumn(column);
  e.PassiveCalcExpr = "【DSF2】*3";
  e.CanSetPassiveExpr = true;
  config->SetGridFieldTypeByColumn(column, e);
  // "数量" then "无": the formula button goes disabled; No keeps it all.
  {
    TMessageBoxAnswers no({IDNO});
    // Going to 数量 and back to 无 ends at the kind the column had, yet OK must still ask, because a
    // column of kind 无 keeps no formula.
    EXPECT_FALSE(Open("DSF4", {Choose(&TrkDSFDesignfm::cb_NumberType, "数量"),
                               Choose(&TrkDSFDesignfm::cb_NumberType, "无"), TDriverStep::Click("RKBitbtn2"),
                               TDriverStep::Key(VK_ESCAPE)}));
  }
  EXPECT_EQ(Boxes(), std::vector<String>{"已经使用公式，如果修改数据类型，或把数值类型修改 \"无\"，公式将被删除，继续吗？"});
  EXPECT_EQ(config->GridFieldTypeByColumn(column).PassiveCalcExpr, "【DSF2】*3");
  {
    TMessageBoxAnswers yes({IDYES});
    // No choice is touched this time: OK alone, on a column with a formula and kind 无, brings the
    // question, and Yes removes the formula together with CanSetPassiveExpr.
    EXPECT_TRUE(Open("DSF4", {TDriverStep::Click("RKBitbtn2")}));
  }
  EXPECT_EQ(config->GridFieldTypeByColumn(column).PassiveCalcExpr, "");
  EXPECT_FALSE(config->GridFieldTypeByColumn(column).CanSetPassiveExpr);
}

namespace {

// Operand lists where a caption is another operand's internal name.
struct TCrossedLists : TObject {
  // The first caption is the second operand's name: replaced one after the other, 【DSF2】 would
  // become 【金额】 and then 【总额】. The third name begins with the first: with the shorter taken first,
  // 【DSF2】2 would come out as 【金额】2.
  void Get(TStrings* ADBNames, TStrings*, TStrings* ACaptions, TStrings* AUsable, TStrings* AIsNumber, bool) {
    for (auto [db, caption] : {std::pair{"【DSF2】", "【金额】"}, std::pair{"【金额】", "【总额】"},
                               std::pair{"【DSF2】2", "【第二金额】"}}) {
      // Each list gets one entry per operand, so an operand has the same index in all of them.
      ADBNames->Add(db);
      ACaptions->Add(caption);
      AUsable->Add("1");
      AIsNumber->Add("-1");
    }
  }
};

}  // namespace

TEST_F(DsfEditor, TheMemoShowsTheFormulaByCaptionsInOnePassLongestNameFirst) {
  TColumnConfig* config = demo->Grid()->ColumnConfig();
  TvqCustomStdColumn* column = demo->Column("DSF4");
  TGridFieldType e = config->GridFieldTypeByColumn(column);
  e.PassiveCalcExpr = "【DSF2】*2+【金额】-【DSF2】2";
  config->SetGridFieldTypeByColumn(column, e);
  TCrossedLists lists;
  String memo;
  EXPECT_FALSE(Open("DSF4", {Look([&](TrkDSFDesignfm* ed) { memo = ed->mo_Express->Text(); }),
                             TDriverStep::Key(VK_ESCAPE)},
                    TGetAllListEvent(&lists, &TCrossedLists::Get)));
  // The first operand stays 【金额】, the second becomes 【总额】, and the 2 after the last 【DSF2】 is
  // taken as part of the longer name.
  EXPECT_EQ(Trim(memo), "【金额】*2+【总额】-【第二金额】");
}

TEST_F(DsfEditor, TheGridMenuOpensTheEditorForUserDefinedColumnsOnly) {
  TVmRkBandGrid* grid = demo->Grid();
  // The data column's index is turned into the raw one that CellRect takes, and the row is counted
  // past the title rows. The point then goes from grid to screen to form, where the input is
  // given.
  auto rightClick = [&](const char* AField) {
    TgaColumn* c = grid->FindColumnByFieldName(AField);
    const TRect cell = grid->CellRect(grid->DataToRawColumn(c->Index()), 1 + grid->TitleOffset());
    const TPoint p = demo->Form()->ScreenToClient(grid->ClientToScreen({cell.Left + 10, cell.Top + 5}));
    demo->Form()->PerformInput(TDriverStep::RightClick(p.X, p.Y).Action);
    Application->ProcessMessages();
  };
  std::vector<String> items;
  // Collects the captions of the menu window's controls; the list is emptied first, because the
  // same step serves both menus.
  auto list = TDriverStep::Inspect([&](TCustomForm* w) {
    items.clear();
    for (Integer i = 0; i < w->ControlCount(); ++i) items.push_back(w->Controls(i)->Caption());
  });
  {
    TModalDriver driver;
    driver.Expect("TPopupMenuWindow", {list, TDriverStep::Key(VK_ESCAPE)});
    rightClick("Spmc");
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // Checked before the second menu fills items again. For DSF1 the click on the entry proves that
  // it is there.
  EXPECT_EQ(std::count(items.begin(), items.end(), String("编辑自定义项")), 0);
  String caption;
  {
    TModalDriver driver;
    driver.Expect("TPopupMenuWindow", {list, TDriverStep::Click("编辑自定义项")})
        .Expect("TrkDSFDesignfm", {Look([&](TrkDSFDesignfm* e) { caption = e->ColumnCaption->Caption(); }),
                                   TypeInto(&TrkDSFDesignfm::ed_Length, "40"), TDriverStep::Click("RKBitbtn2")});
    rightClick("DSF1");
    EXPECT_EQ(driver.Pending(), 0u);
  }
  EXPECT_EQ(caption, "批号");
  EXPECT_EQ(Stored("DSF1"), (TStored{1, 40, 0, -1, 0}));
  EXPECT_EQ(Boxes(), std::vector<String>{"长度更改将在下次进入时生效"});
}

// ------------------------------------------------------------------ columns added through the grid's menu
// The grid does not show "增加显示字段(&A)" until the column menu's settings
// switch the formula commands on; these run once it does.

namespace {

// Clicks the radio button of an item of the choice dialog.
TDriverStep ChooseRadio(Integer AIndex) {
  // Takes the first radio group among the form's components; AIndex counts its buttons from 0. The
  // click lands 6 pixels from the button's left edge at half its height.
  return TDriverStep::Inspect([AIndex](TCustomForm* f) {
    TRadioGroup* group = nullptr;
    for (Integer i = 0; !group && i < f->ComponentCount(); ++i) group = dynamic_cast<TRadioGroup*>(f->Components(i));
    ASSERT_NE(group, nullptr);
    TRadioButton* b = group->Buttons(AIndex);
    const TPoint p = f->ScreenToClient(b->ClientToScreen(TPoint{6, b->ClientHeight() / 2}));
    f->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  });
}

}  // namespace

TEST_F(DsfEditor, ACustomColumnAddedThroughTheMenuIsAskedAgainAfterABadName) {
  TVmRkBandGrid* grid = demo->Grid();
  TgaColumn* spmc = grid->FindColumnByFieldName("Spmc");
  const TRect cell = grid->CellRect(grid->DataToRawColumn(spmc->Index()), 1 + grid->TitleOffset());
  const TPoint p = demo->Form()->ScreenToClient(grid->ClientToScreen({cell.Left + 10, cell.Top + 5}));
  // The chain is menu, layout group, choice dialog, field dialog and field dialog again. In the
  // last one, three Backspaces take away exactly the three characters of "a,b".
  TModalDriver driver;
  // Enter in the first edit leads on to the second, so the database name is typed without a click.
  auto typeDialog = [](const char* AName, const char* ADBName) {
    return std::vector<TDriverStep>{TDriverStep::Click("edtFieldName"), TDriverStep::Type(AName),
                                    TDriverStep::Key(VK_RETURN), TDriverStep::Type(ADBName),
                                    TDriverStep::Click("确定")};
  };
  // The column's own commands sit in the layout group, opened first.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("▼ 显示设置菜单")})
      .Expect("TPopupMenuWindow", {TDriverStep::Click("增加显示字段(&A)")})
      .Expect("TForm", {ChooseRadio(1), TDriverStep::Click("确定")})
      .Expect("TForm", typeDialog("a,b", "ab"))
      // Asked again with what was typed: the user takes the bad name back.
      .Expect("TForm", {TDriverStep::Click("edtFieldName"), TDriverStep::Key(VK_END), TDriverStep::Key(VK_BACK),
                        TDriverStep::Key(VK_BACK), TDriverStep::Key(VK_BACK), TDriverStep::Type("毛利"),
                        TDriverStep::Key(VK_RETURN), TDriverStep::Type("GrossProfit"), TDriverStep::Click("确定")});
  demo->Form()->PerformInput(TDriverStep::RightClick(p.X, p.Y).Action);
  Application->ProcessMessages();
  EXPECT_EQ(driver.Pending(), 0u);
  // The comma in "a,b" is what is refused; a single box means the second name passed.
  EXPECT_EQ(Boxes(), std::vector<String>{"字段名称，不能包含特殊符号，如括号，百分号等。"});
  // Found under GrossProfit alone: the second typing took the place of the "ab" entered before.
  TgaColumn* added = grid->FindColumnByFieldName("GrossProfit");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Title()->Caption(), "毛利");
}

TEST_F(DsfEditor, AnAssistColumnOfABillGridIsStoredAsItsEditorShowsAndComputed) {
  TVmRkBandGrid* grid = demo->Grid();
  // For a bill grid the same choice in the menu leads to the dialog with the assist kinds, not to
  // the one that asks for two names.
  grid->SetIsVchGrid(true);
  TgaColumn* spmc = grid->FindColumnByFieldName("Spmc");
  const TRect cell = grid->CellRect(grid->DataToRawColumn(spmc->Index()), 1 + grid->TitleOffset());
  const TPoint p = demo->Form()->ScreenToClient(grid->ClientToScreen({cell.Left + 10, cell.Top + 5}));
  std::vector<String> kinds;
  // Two Downs from the first kind, 门店库存, reach the third, 库存.
  TModalDriver driver;
  // The column's own commands sit in the layout group, opened first.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("▼ 显示设置菜单")})
      .Expect("TPopupMenuWindow", {TDriverStep::Click("增加显示字段(&A)")})
      .Expect("TForm", {ChooseRadio(1), TDriverStep::Click("确定")})
      .Expect("TForm", {TDriverStep::Inspect([&](TCustomForm* f) {
                          auto* sel = dynamic_cast<TRKLabelComBox*>(f->FindComponent("FTypeSel"));
                          for (Integer i = 0; i < sel->Items()->Count(); ++i) kinds.push_back(sel->Items()->Strings(i));
                        }),
                        TDriverStep::Click("FTypeSel"), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_DOWN),
                        TDriverStep::Key(VK_RETURN), TDriverStep::Click("FName"), TDriverStep::Type("总库存"),
                        TDriverStep::Click("FbtnSave")});
  demo->Form()->PerformInput(TDriverStep::RightClick(p.X, p.Y).Action);
  Application->ProcessMessages();
  EXPECT_EQ(driver.Pending(), 0u);
  // The store edit lets "门店库存" be offered; the kind the host hides is not.
  EXPECT_EQ(kinds, (std::vector<String>{"门店库存", "近期销量", "库存"}));
  const Integer at = grid->ColumnConfig()->GetItemIndexByCaption("总库存");
  ASSERT_GE(at, 0);
  EXPECT_EQ(grid->ColumnConfig()->GridFieldType(at).Express,
            "7$1$-100$2$@ptypeid$$2$0$0$0$@days$0$4$0$0$0$@today$0$5");
  // The ID is the 7 that the stored expression begins with.
  EXPECT_EQ(grid->AssistHandler()->GetIDByCaption("总库存"), 7);
  // The row's product's stock over every store, by the host's procedure.
  grid->SetSelectedColumn(dynamic_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("总库存")));
  grid->SetRowIndex(0);
  // The column answers to 总库存 both as its caption and as its field name.
  grid->RefreshAssistColumn(0, "总库存");
  EXPECT_EQ(VarToStr(grid->GetCellValue(grid->FindColumnByFieldName("总库存"), 0)), "155");
  EXPECT_TRUE(Boxes().empty());
}
