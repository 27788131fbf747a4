// The labelled combo box on a shown form: keys by style, MaxLength in GBK
// bytes, the value table, ReadOnly, focus colour and the hint on a press.
#include <gtest/gtest.h>

#include "bizcontrols/tests/EditFormFixture.h"

namespace {

class LabelComBoxTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Other = Add<TEdit>("edtOther", 10, 200, 80, 21);
    Box = Add<TRKLabelComBox>("cbKind", 100, 50, 120, 21);
    // Named in code, the box shows its name until given a text.
    EXPECT_EQ(Box->Text(), "cbKind");
    Box->SetText("");
    Box->SetCaption("类型");
    Box->OnReturnNextCom = TNotifyEvent(&Log, &TBizEventLog::Next);
    Box->OnChange = TNotifyEvent(&Log, &TBizEventLog::Changed);
    Box->OnCmbKeyPress = TKeyPressEvent(&Log, &TBizEventLog::Pressed);
    Box->OnKeyDown = TKeyEvent(&Log, &TBizEventLog::KeyDown);
    Table = Create<TSelectDataClass>(Form.get());
    Table->Add("一", 1);
    Table->Add("七", 7);
    Table->Add("九", 9);
  }

  TEdit* Other = nullptr;
  TRKLabelComBox* Box = nullptr;
  TSelectDataClass* Table = nullptr;
};

}  // namespace

TEST_F(LabelComBoxTest, ListStylesIgnoreLettersPassArrowsAndAskForTheNextOnEnter) {
  for (TComboBoxStyle style : {TComboBoxStyle::csDropDownList, TComboBoxStyle::csOwnerDrawFixed}) {
    Box->SetStyle(style);
    Box->SetSelectData(Table);
    Box->SetValue(1);
    Show();
    ClickIn(Other);
    Log.Events.clear();
    Key(VK_TAB);
    ASSERT_TRUE(Box->Focused());
    Type("s");
    EXPECT_EQ(Box->ItemIndex(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(Box->Value(), 7);
    Key(VK_UP);
    EXPECT_EQ(Box->Value(), 1);
    Key(VK_RETURN);
    // No key reaches the redeclared key-down event, no character the
    // key-press event; Enter asks once.
    EXPECT_EQ(Log.Count("next cbKind"), 1);
    EXPECT_EQ(Log.Count("press s"), 0);
    EXPECT_EQ(Log.Count("key 83 cbKind"), 0);
    EXPECT_EQ(Log.Count("change cbKind"), 2);
  }
}

TEST_F(LabelComBoxTest, EditableMaxLengthDropsTypingAndCutsPastesInWholeCharacters) {
  Box->SetStyle(TComboBoxStyle::csDropDown);
  Box->SetMaxLength(4);
  Show();
  ClickIn(Box, 10, 10);
  Type("abcd");
  Type("e");
  EXPECT_EQ(Box->Text(), "abcd");
  EXPECT_EQ(Log.Count("press e"), 0);
  EXPECT_EQ(Log.Count("key 69 cbKind"), 1);  // the key reaches OnKeyDown
  Key(VK_BACK);
  EXPECT_EQ(Box->Text(), "abc");
  // A double-byte character needs room for both bytes.
  Type("中");
  EXPECT_EQ(Box->Text(), "abc");
  Key(VK_BACK);
  Type("中");
  EXPECT_EQ(Box->Text(), "ab中");
  // A paste is cut to 4 bytes, never inside a character.
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  EXPECT_EQ(Box->Text(), "");
  Clipboard().SetAsText("123456");
  Key('V', kCtrl);
  EXPECT_EQ(Box->Text(), "1234");
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  Clipboard().SetAsText("中文字");
  Key('V', kCtrl);
  EXPECT_EQ(Box->Text(), "1中");
  Key(VK_RETURN);
  EXPECT_EQ(Log.Count("next cbKind"), 1);
}

TEST_F(LabelComBoxTest, ValueComesFromTheTable) {
  Box->SetStyle(TComboBoxStyle::csDropDownList);
  Box->SetSelectData(Table);
  EXPECT_EQ(Box->Items()->Count(), 3);
  EXPECT_EQ(Box->Items()->Strings(1), "七");
  // Nothing selected: no row to read.
  EXPECT_EQ(Box->Value(), -1);
  Box->SetValue(7);
  EXPECT_EQ(Box->ItemIndex(), 1);
  EXPECT_EQ(Box->Value(), 7);
  Box->SetValue(8);
  EXPECT_EQ(Box->ItemIndex(), 1);
  // Without a table Value is the index.
  Box->SetSelectData(nullptr);
  EXPECT_EQ(Box->Items()->Count(), 0);
  Box->Items()->Add("a");
  Box->Items()->Add("b");
  Box->SetValue(1);
  EXPECT_EQ(Box->Value(), 1);
  // A table freed is forgotten.
  Box->SetSelectData(Table);
  Table->Free();
  EXPECT_EQ(Box->SelectDataClass(), nullptr);
  EXPECT_EQ(Box->Value(), -1);
}

TEST_F(LabelComBoxTest, ReadOnlyGreysTheBoxNotItsLabelAndFalseUndoesIt) {
  Box->OnLabelClick = TNotifyEvent(&Log, &TBizEventLog::LabelClick);
  Show();
  Box->SetReadOnly(true);
  EXPECT_FALSE(Box->Enabled());
  EXPECT_TRUE(Box->EditLabel()->Enabled());
  TRKBoundLabel* l = Box->EditLabel();
  Click(l->Left() + 2, l->Top() + 2);
  EXPECT_EQ(Log.Events, std::vector<String>{"label 类型"});
  Box->SetReadOnly(false);
  EXPECT_TRUE(Box->Enabled());
  // A box disabled by its owner stays disabled.
  Box->SetEnabled(false);
  Box->SetReadOnly(true);
  Box->SetReadOnly(false);
  EXPECT_FALSE(Box->Enabled());
}

TEST_F(LabelComBoxTest, FocusColourLabelPlacementAndHintOnPress) {
  Box->SetStyle(TComboBoxStyle::csDropDownList);
  Box->SetColor(TColor(0xE0E0E0));
  Box->SetFocusColor(TColor(0x80FFFF));
  Box->OnHintEvent = TNotifyEvent(&Log, &TBizEventLog::Hint);
  Show();
  ClickIn(Other);
  ClickIn(Box, 10, 10);
  EXPECT_EQ(Box->Color(), TColor(0x80FFFF));
  EXPECT_EQ(Log.Count("hint cbKind"), 1);
  // The press dropped the list; Enter closes it (the box drops every
  // other key, Escape too).
  EXPECT_TRUE(Box->DroppedDown());
  Key(VK_ESCAPE);
  EXPECT_TRUE(Box->DroppedDown());
  Key(VK_RETURN);
  EXPECT_FALSE(Box->DroppedDown());
  ClickIn(Other);
  EXPECT_TRUE(Other->Focused());
  EXPECT_EQ(Box->Color(), TColor(0xE0E0E0));
  // 24 by 12 at spacing 3, centred on the box's height.
  EXPECT_EQ(Box->EditLabel()->Left(), 100 - 24 - 3);
  EXPECT_EQ(Box->EditLabel()->Top(), 50 + (21 - 12) / 2);
  Box->SetLabelPosition(TLabelPosition::lpAbove);
  EXPECT_EQ(Box->EditLabel()->Top(), 35);
  Box->SetVisible(false);
  EXPECT_FALSE(Box->EditLabel()->Visible());
}

TEST_F(LabelComBoxTest, FactoriesBuildPlacedControls) {
  TRKLabelBtnEdit* edit = nullptr;
  CreateLabelEdit(edit, Form.get(), Form.get(), 80, 20, 0, "名称", true);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Owner(), Form.get());
  EXPECT_EQ(edit->Parent(), Form.get());
  EXPECT_EQ((TPoint{edit->Left(), edit->Top()}), (TPoint{80, 20}));
  EXPECT_EQ(edit->Width(), 120);
  EXPECT_EQ(edit->Caption(), "名称");
  EXPECT_EQ(edit->EditLabel()->Left(), 80 - 24 - 3);
  TRKLabelComBox* combo = nullptr;
  CreateLabelComb(combo, Form.get(), Form.get(), 80, 60, 150, "类别", false);
  EXPECT_EQ(combo->Width(), 150);
  EXPECT_FALSE(combo->Visible());
  EXPECT_EQ(combo->Caption(), "类别");
  TListBox* list = nullptr;
  CreateListBox(list, Form.get(), Form.get(), 5, 6, 70, 80, TAlign::alNone);
  EXPECT_EQ(list->BoundsRect(), (TRect{5, 6, 85, 76}));
  TGroupBox* group = nullptr;
  CreateGroupBox(group, Form.get(), Form.get(), 5, 6, 70, 80, "条件", TAlign::alNone);
  EXPECT_EQ(group->Caption(), "条件");
  EXPECT_EQ(group->BoundsRect(), (TRect{5, 6, 85, 76}));
}
