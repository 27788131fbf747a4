// What the business inputs take from the platform: the combo box's editable
// text and owner drawing, the speed button, the shape, the tree view,
// injected keys and the mouse-activation message, driven through input on
// a shown form.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/Clipboard.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/Windows.h"

namespace {

// Collects what the handlers saw, in call order. A test assigns only the events it is about, so an
// entry of another kind cannot appear in its log.
struct TLog {
  std::vector<String> Events;
  void Changed(TObject* s) { Events.push_back("change " + static_cast<TControl*>(s)->Text()); }
  void Clicked(TObject*) { Events.push_back("click"); }
  // The suffix follows the odSelected state: item 1 drawn in a combo without the focus gives "draw
  // 1", and with the focus "draw 1 selected".
  void Drawn(TWinControl*, Integer index, TRect, TOwnerDrawState state) {
    Events.push_back("draw " + std::to_string(index) + (state.Contains(TOwnerDrawStateItem::odSelected) ? " selected" : ""));
  }
};

// A control that logs WM_MOUSEACTIVATE.
class TActivateEdit : public TEdit {
 public:
  using TEdit::TEdit;
  std::vector<intptr_t> Activations;
  // Records the message before the inherited Dispatch handles it, and leaves the message itself
  // unchanged. Only LParam is kept, since both halves the test checks are packed in it.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_MOUSEACTIVATE) Activations.push_back(m.LParam);
    TEdit::Dispatch(m);
  }
};

class BusinessInputsPlatformTest : public testing::Test {
 protected:
  // The form is built but not shown here. Each test adds its controls and handlers first and then
  // calls Show itself, so the first focus and the first paint already see the finished set-up.
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
  }
  // The form goes first, while the controls' handlers can still reach Log, and then the queue is
  // run empty so that no message of this test is left for the next one.
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  // The form is made the owner as well as the parent, so a test holds a plain pointer, must not
  // free it, and must not use it once TearDown has reset Form.
  template <class T>
  T* Add(Integer x, Integer y, Integer w, Integer h) {
    T* c = Create<T>(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  void Click(Integer x, Integer y) { Form->PerformInput(TDriverStep::ClickAt(x, y).Action); }
  void Key(uint32_t vk, uint32_t shift = 0) { Form->PerformInput(TDriverStep::Key(vk, shift).Action); }
  // The action carries its text as a bare pointer. It is aimed at the string inside the local
  // step, which lives until PerformInput has returned; a pointer into a temporary would dangle.
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
  }

  TOwned<TForm> Form;
  TLog Log;
};

}  // namespace

TEST_F(BusinessInputsPlatformTest, EditableComboTypesDeletesPastesAndForgetsTheItem) {
  auto* combo = Add<TComboBox>(10, 10, 150, 21);
  combo->Items()->Add("甲");
  combo->Items()->Add("乙");
  combo->OnChange = TNotifyEvent(&Log, &TLog::Changed);
  Form->Show();
  Click(20, 20);
  EXPECT_TRUE(combo->Focused());
  EXPECT_FALSE(combo->DroppedDown());  // a press on the text places the caret
  Type("ab中");
  EXPECT_EQ(combo->Text(), "ab中");
  EXPECT_EQ(Log.Events.back(), "change ab中");
  Key(VK_BACK);  // a whole double-byte character
  EXPECT_EQ(combo->Text(), "ab");
  // Home puts the caret before "ab", so Delete takes the character after it, the "a", and leaves
  // "b".
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(combo->Text(), "b");
  Key(VK_END);
  // The edit is one line, so a paste stops at the line break: "b" with the caret at its end
  // becomes "bcd", and "ef" is dropped.
  Clipboard().SetAsText("cd\r\nef");
  Key('V', 2);
  EXPECT_EQ(combo->Text(), "bcd");
  // Down selects an item; editing forgets it again.
  Key(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(combo->Text(), "甲");
  Type("x");  // replaces the selected text of the item
  EXPECT_EQ(combo->Text(), "x");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // MaxLength refuses typing beyond it and cuts a paste in whole characters.
  combo->SetText("");
  combo->SetMaxLength(3);
  Type("abcd");
  EXPECT_EQ(combo->Text(), "abc");
  Key(VK_BACK);
  Key(VK_BACK);
  // Two Backspaces left "a", one byte of the three allowed. Each of these characters takes two
  // bytes, so the first one fits exactly and the second is dropped whole.
  Clipboard().SetAsText("中文");
  Key('V', 2);
  EXPECT_EQ(combo->Text(), "a中");
  // The button drops the list.
  TRect b = combo->ButtonRect();
  // ButtonRect counts from inside the combo's border. 10 is the combo's left edge on the form, 2
  // the border, and 3 moves the press off the button's own edge.
  Click(10 + 2 + b.Left + 3, 20);
  EXPECT_TRUE(combo->DroppedDown());
}

TEST_F(BusinessInputsPlatformTest, OwnerDrawnComboDrawsTheSelectedItemAndTakesNoText) {
  // The edit is created first, so it gets the focus when the form shows. The combo's first drawing
  // is therefore one without the selected state.
  auto* edit = Add<TEdit>(10, 50, 80, 21);
  auto* combo = Add<TComboBox>(10, 10, 150, 21);
  combo->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
  combo->Items()->Add("甲");
  combo->Items()->Add("乙");
  combo->SetItemIndex(1);
  combo->OnDrawItem = TDrawItemEvent(&Log, &TLog::Drawn);
  Form->Show();
  Application->ProcessMessages();
  ASSERT_FALSE(Log.Events.empty());
  EXPECT_EQ(Log.Events.back(), "draw 1");
  ASSERT_TRUE(edit->Focused());
  Key(VK_TAB);
  // The letter begins neither item, so it can neither pick another one nor change the text.
  Type("x");
  EXPECT_EQ(combo->Text(), "乙");
  ASSERT_TRUE(combo->Focused());
  combo->Repaint();
  EXPECT_EQ(Log.Events.back(), "draw 1 selected");
}

TEST_F(BusinessInputsPlatformTest, SpeedButtonClicksOnReleaseOverItAndNeverTakesTheFocus) {
  auto* edit = Add<TEdit>(10, 50, 80, 21);
  auto* button = Add<TSpeedButton>(10, 10, 23, 22);
  button->OnClick = TNotifyEvent(&Log, &TLog::Clicked);
  Form->Show();
  Click(5 + 10, 5 + 10);
  EXPECT_EQ(Log.Events, std::vector<String>{"click"});
  EXPECT_TRUE(edit->Focused());
  // Released elsewhere: no click.
  Form->PerformInput(TDriverStep::MouseDown(15, 15).Action);
  EXPECT_TRUE(button->Pressed());
  Form->PerformInput(TDriverStep::MouseUp(200, 200).Action);
  EXPECT_FALSE(button->Pressed());
  EXPECT_EQ(Log.Events.size(), 1u);
  button->SetEnabled(false);
  Click(15, 15);
  EXPECT_EQ(Log.Events.size(), 1u);
}

TEST_F(BusinessInputsPlatformTest, ShapeDrawsARectangleWithItsPenAndBrush) {
  // One pixel high, the rectangle serves as a horizontal rule.
  auto* shape = Add<TShape>(10, 10, 100, 1);
  shape->Pen()->SetColor(TColor(0x808080));
  Form->Show();
  // Showing the form may already have painted the shape. Dropping those records makes the count
  // below that of a single Paint. The rectangle starts at 0,0, not at 10,10, because the canvas
  // uses the shape's own coordinates.
  shape->Canvas()->ClearRecords();
  shape->Paint();
  ASSERT_EQ(shape->Canvas()->Records().size(), 1u);
  const TCanvasRecord& r = shape->Canvas()->Records()[0];
  EXPECT_EQ(r.Kind, TCanvasRecord::ckRectangle);
  EXPECT_EQ(r.R, (TRect{0, 0, 100, 1}));
  EXPECT_EQ(r.PenColor, TColor(0x808080));
}

TEST_F(BusinessInputsPlatformTest, TreeViewKeepsAbsoluteOrderShowsExpandedNodesAndMovesByKeys) {
  auto* tree = Add<TTreeView>(10, 10, 200, 150);
  TTreeNode* a = tree->Items()->AddChild(nullptr, "a");
  TTreeNode* b = tree->Items()->AddChild(nullptr, "b");
  TTreeNode* a1 = tree->Items()->AddChildObject(a, "a1", reinterpret_cast<void*>(intptr_t(11)));
  TTreeNode* a2 = tree->Items()->AddChild(a, "a2");
  // Absolute order is depth first: a, a1, a2, b. So b ends at index 3 although it was added before
  // both children. Only a and b count as shown while a is collapsed.
  EXPECT_EQ(tree->Items()->Item(1), a1);
  EXPECT_EQ(tree->Items()->Item(3), b);
  EXPECT_EQ(a2->AbsoluteIndex(), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(a1->Data()), 11);
  EXPECT_EQ(tree->ShownNodes().size(), 2u);
  Form->Show();
  TPoint o = tree->ClientOriginInForm();
  // The expand button of the first row.
  Click(o.X + 9, o.Y + 8);
  EXPECT_TRUE(a->Expanded());
  // Rows are 16 pixels high. With a expanded, y 19 falls in the second row, a1, and y 67 lies
  // below the fourth and last row, so no node is found there.
  EXPECT_EQ(tree->GetNodeAt(40, 16 + 3), a1);
  EXPECT_EQ(tree->GetNodeAt(40, 16 * 4 + 3), nullptr);
  Key(VK_DOWN);
  EXPECT_EQ(tree->Selected(), a1);
  // Left on a node without children goes to its parent; Left on an expanded node collapses it and
  // keeps the selection.
  Key(VK_LEFT);
  EXPECT_EQ(tree->Selected(), a);
  Key(VK_LEFT);
  EXPECT_FALSE(a->Expanded());
  tree->FullExpand();
  tree->SetSelected(a2);
  // Collapsing takes the selection from a hidden child; deleting forgets it.
  a->Collapse(false);
  EXPECT_EQ(tree->Selected(), a);
  // Deleting a takes a1 and a2 with it, so of the four nodes only b remains.
  tree->Items()->Delete(a);
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Items()->Count(), 1);
}

TEST_F(BusinessInputsPlatformTest, InjectedKeysGoToTheFocusedWindowAndHoldTheKeyUntilReleased) {
  auto* edit = Add<TEdit>(10, 10, 80, 21);
  Form->Show();
  edit->SetFocus();
  keybd_event('A', 0, 0, 0);
  // The key counts as held as soon as it is injected, before any message is processed. A negative
  // value means down.
  EXPECT_LT(GetKeyState('A'), 0);
  Application->ProcessMessages();
  keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
  Application->ProcessMessages();
  EXPECT_GE(GetKeyState('A'), 0);
  EXPECT_EQ(edit->Text(), "a");
}

TEST_F(BusinessInputsPlatformTest, APressSendsMouseActivateToThePressedWindowFirst) {
  auto* edit = Add<TActivateEdit>(10, 10, 80, 21);
  Form->Show();
  Click(20, 20);
  ASSERT_EQ(edit->Activations.size(), 1u);
  // The high word names the mouse message that caused the activation, the low word the part of the
  // window that was hit.
  EXPECT_EQ(HiWord(edit->Activations[0]), Integer(WM_LBUTTONDOWN));
  EXPECT_EQ(LoWord(edit->Activations[0]), Integer(HTCLIENT));
}
