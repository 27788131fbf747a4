// The mask edit, the list box, the edit's messages and the clipboard, driven
// through input where input is concerned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Clipboard.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

// A form that logs the commands its child windows send it.
class TCommandForm : public TForm {
 public:
  using TForm::TForm;
  std::vector<std::pair<Integer, HWND>> Commands;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_COMMAND) Commands.emplace_back(HiWord(m.WParam), HWND(m.LParam));
    TForm::Dispatch(m);
  }
};

class StdCtrlsTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterMetaClass<TCommandForm, TForm>("TCommandForm");
    Form.reset(CreateNewForm<TCommandForm>(Application));
    Form->SetBounds(0, 0, 300, 200);
    ClearRecordedBeeps();
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  template <class T>
  T* Add(Integer x, Integer y, Integer w, Integer h) {
    T* c = Create<T>(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  void Type(const String& text) { Form->PerformInput(TDriverStep::Type(text).Action); }
  void Key(uint32_t vk, uint32_t shift = 0) { Form->PerformInput(TDriverStep::Key(vk, shift).Action); }
  void TypeAction(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
  }
  TOwned<TCommandForm> Form;
};

}  // namespace

TEST(Mask, FormatMaskTextFillsPositionsAndShowsTheBareMaskForAnEmptyText) {
  struct Case {
    const char* Mask;
    const char* Value;
    const char* Expected;
  } cases[] = {
      {"!0000-09-00;1;_", "", "____-__-__"},
      {"!0000-09-00;1; ", "", "    -  -  "},          // the blank character ' '
      {"!0000-09-00;1;_", "2024-01-05", "2024-01-05"},  // literals saved: taken from the value
      {"!0000-09-00;0;_", "20240105", "2024-01-05"},    // literals not saved: the mask adds them
      {"!0000-09-00;0;_", "2024", "2024-__-__"},
      {"000;1;*", "", "***"},
      {"\\A00;1;_", "", "A__"},                         // an escaped picture character is a literal
      {">LL;1;_", "ab", "AB"},                          // case conversion
      {"年0000;1;_", "", "年____"},                      // a double-byte literal
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMaskText(c.Mask, c.Value), c.Expected) << c.Mask << " " << c.Value;
  EXPECT_FALSE(MaskGetMaskSave("!0000-09-00;0;_"));
  EXPECT_TRUE(MaskGetMaskSave("!0000-09-00"));
  EXPECT_EQ(MaskGetMaskBlank("0000;1;*"), '*');
  EXPECT_EQ(MaskGetMaskBlank("0000"), '_');
  EXPECT_EQ(MaskPicture("0\\;0;1;_"), "0\\;0");
}

TEST_F(StdCtrlsTest, MaskEditTakesOnlyWhatEachPositionAllowsAndBeepsOtherwise) {
  auto* e = Add<TMaskEdit>(10, 10, 120, 21);
  Form->Show();
  e->SetEditMask("!0000-09-00;0;_");
  EXPECT_EQ(e->EditText(), "____-__-__");
  e->SetFocus();
  e->SetSelStart(0);
  TypeAction("2024a0105");
  EXPECT_EQ(e->EditText(), "2024-01-05");  // the literal is skipped, 'a' refused
  EXPECT_EQ(RecordedBeeps(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(e->MaskedText(), "20240105");
  // Backspace blanks the position before the caret; Delete the one at it.
  Key(VK_BACK);
  EXPECT_EQ(e->EditText(), "2024-01-0_");
  e->SetSelStart(5);
  Key(VK_DELETE);
  EXPECT_EQ(e->EditText(), "2024-_1-0_");
  // A text set from outside takes the mask's form.
  e->SetText("1999");
  EXPECT_EQ(e->EditText(), "1999-__-__");
  // Without a mask it is a plain edit again.
  e->SetEditMask("");
  e->SetSelStart(0);
  e->SetSelLength(100);
  TypeAction("x1");
  EXPECT_EQ(e->Text(), "x1");
}

// A paste fills the mask's positions as typing does, but what it holds is
// never taken as keys: a Ctrl+V byte in the clipboard once pasted again
// without end.
TEST_F(StdCtrlsTest, MaskEditPasteTypesThroughTheMaskButRunsNoKeys) {
  auto* e = Add<TMaskEdit>(10, 10, 120, 21);
  Integer keyPresses = 0;
  struct TCounter {
    Integer* N;
    void KeyPress(TObject*, char&) { ++*N; }
  } counter{&keyPresses};
  e->OnKeyPress = TKeyPressEvent(&counter, &TCounter::KeyPress);
  Form->Show();
  e->SetFocus();
  struct Case {
    const char* Mask;
    const char* Clip;
    const char* Shown;
  };
  const Case cases[] = {
      {"!0000-09-00;1;_", "2024-01-05", "2024-01-05"},
      {"!0000-09-00;1;_", "20\x16" "24\x16-01-05", "2024-01-05"},  // Ctrl+V bytes left out
      {"!0000-09-00;1;_", "\x16\x16", "____-__-__"},
      {"!0000-09-00;1;_", "\x16", "____-__-__"},
      {"!0000-09-00;1;_", "\x03\x18\x08\t\x1b" "19", "19__-__-__"},  // copy, cut, backspace, tab, escape
      {"!0000-09-00;1;_", "2024\r\n1999", "2024-__-__"},  // ends at the line break
      {"cccc", "丂x", "x___"},  // a double-byte character (trail byte '@') is one refused character
      {"cccc", "ab\x81", "ab__"},  // a lone lead byte at the end
  };
  for (const Case& c : cases) {
    e->SetEditMask("");
    e->SetText("");
    e->SetEditMask(c.Mask);
    e->SetSelStart(0);
    Clipboard().SetAsText(c.Clip);
    keyPresses = 0;
    Key('V', 2);  // Ctrl+V
    EXPECT_EQ(e->EditText(), c.Shown) << c.Clip;
    EXPECT_EQ(keyPresses, 1) << c.Clip;  // the Ctrl+V typed, nothing pasted
    e->SetSelStart(0);
    Key(VK_INSERT, 1);  // Shift+Insert pastes the same way
    EXPECT_EQ(e->EditText(), c.Shown) << c.Clip;
  }
  // Typing a double-byte character into a position for any character
  // leaves it out whole.
  e->SetText("");
  e->SetSelStart(0);
  TypeAction("丂y");
  EXPECT_EQ(e->EditText(), "y___");
}

TEST_F(StdCtrlsTest, ListBoxSelectStringFindsTheNextPrefixIgnoringCaseAndWraps) {
  auto* l = Add<TListBox>(10, 10, 120, 100);
  for (const char* s : {"apple", "Banana", "band", "cherry", "中国", "中文"}) l->Items()->Add(s);
  HWND h = l->Handle();
  auto select = [h](intptr_t start, const char* text) {
    return SendMessage(h, LB_SELECTSTRING, start, reinterpret_cast<intptr_t>(text));
  };
  struct Case {
    intptr_t Start;
    const char* Text;
    intptr_t Found;
  } cases[] = {
      {-1, "ban", 1}, {1, "BAN", 2}, {2, "ban", 1},   // after the start, wrapping
      {-1, "中", 4},  {4, "中", 5},  {-1, "中文", 5},  // double-byte prefixes
      {-1, "", 0},    {99, "c", 3},                   // an empty text matches; a bad start is the top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select(c.Start, c.Text), c.Found) << c.Start << " " << c.Text;
    EXPECT_EQ(l->ItemIndex(), Integer(c.Found));
  }
  // Not found: LB_ERR, and the selection stays.
  EXPECT_EQ(select(-1, "x"), LB_ERR);
  EXPECT_EQ(l->ItemIndex(), 3);
  EXPECT_EQ(SendMessage(h, LB_FINDSTRING, -1, reinterpret_cast<intptr_t>("ch")), 3);
  EXPECT_EQ(SendMessage(h, LB_GETCOUNT, 0, 0), 6);
}

TEST_F(StdCtrlsTest, ListBoxIntegralHeightKeyboardAndClicks) {
  auto* l = Add<TListBox>(10, 10, 120, 60);
  l->SetIntegralHeight(true);
  // MS Sans Serif 8: 13 px items; a 2 px client edge above and below.
  EXPECT_EQ(l->ItemHeight(), 13);
  EXPECT_EQ(l->Height(), 4 * 13 + 4);
  for (int i = 0; i < 10; ++i) l->Items()->Add("item " + std::to_string(i));
  Form->Show();
  EXPECT_EQ(l->VisibleItemCount(), 4);
  EXPECT_TRUE(IsScrollBarVisible(l->Handle(), SB_VERT));
  // A click selects the item under the mouse.
  TPoint p = Form->ScreenToClient(l->ClientToScreen(TPoint{5, 13 * 2 + 3}));
  Form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  EXPECT_EQ(l->ItemIndex(), 2);
  // Keys move the selection and keep it in view.
  l->SetFocus();
  Key(VK_END);
  EXPECT_EQ(l->ItemIndex(), 9);
  EXPECT_EQ(l->TopIndex(), 6);
  Key(VK_PRIOR);
  EXPECT_EQ(l->ItemIndex(), 6);
  Key(VK_HOME);
  EXPECT_EQ(l->TopIndex(), 0);
  // Deleting the selected item clears the selection.
  l->Items()->Delete(0);
  EXPECT_EQ(l->ItemIndex(), 0);
  l->SetItemIndex(8);
  l->Items()->Delete(8);
  EXPECT_EQ(l->ItemIndex(), -1);
}

TEST_F(StdCtrlsTest, ListBoxShowsItsBarOnlyWhileItsItemsDoNotFit) {
  // Items added before the window exists (as a form's loading adds them),
  // then the window made by showing: the bar's state follows the items,
  // not the bar the style starts the window with.
  struct Case {
    Integer Items;
    bool Bar;
  } cases[] = {{0, false}, {2, false}, {4, false}, {7, false}, {8, true}, {30, true}};
  for (const Case& k : cases) {
    TOwned<TForm> form(CreateNewForm<TForm>(Application));
    auto* l = Create<TListBox>(form.get());
    l->SetParent(form.get());
    l->SetBounds(10, 10, 120, 13 * 7 + 4);
    for (Integer i = 0; i < k.Items; ++i) l->Items()->Add("item " + std::to_string(i));
    ASSERT_FALSE(l->HandleAllocated());
    form->Show();
    EXPECT_EQ(IsScrollBarVisible(l->Handle(), SB_VERT), k.Bar) << k.Items;
    EXPECT_EQ(l->ClientWidth(), 120 - 4 - (k.Bar ? GetSystemMetrics(SM_CXVSCROLL) : 0)) << k.Items;
  }
  // Growing and shrinking the list of a shown box shows and hides the bar.
  auto* l = Add<TListBox>(10, 10, 120, 13 * 4 + 4);
  Form->Show();
  EXPECT_FALSE(IsScrollBarVisible(l->Handle(), SB_VERT));
  for (Integer i = 0; i < 5; ++i) l->Items()->Add("item " + std::to_string(i));
  EXPECT_TRUE(IsScrollBarVisible(l->Handle(), SB_VERT));
  l->Items()->Delete(0);
  EXPECT_FALSE(IsScrollBarVisible(l->Handle(), SB_VERT));
}

TEST_F(StdCtrlsTest, DisabledInputControlsDrawTheButtonFaceAndGreyText) {
  // Each control painted into a bitmap, enabled and disabled: the fill of
  // its client area, the colour of its text, and its drop-down button's
  // arrow (if any).
  struct Case {
    const char* Name;
    TWinControl* (*Make)(TForm* form);
  } cases[] = {
      {"edit",
       [](TForm* f) -> TWinControl* {
         auto* e = Create<TEdit>(f);
         e->SetText("17");
         return e;
       }},
      {"memo",
       [](TForm* f) -> TWinControl* {
         auto* m = Create<TMemo>(f);
         m->Lines()->Add("附加说明");
         return m;
       }},
      {"combo box",
       [](TForm* f) -> TWinControl* {
         auto* c = Create<TComboBox>(f);
         c->Items()->Add("销售单据");
         c->SetItemIndex(0);
         return c;
       }},
      {"drop-down list",
       [](TForm* f) -> TWinControl* {
         auto* c = Create<TComboBox>(f);
         c->SetStyle(TComboBoxStyle::csDropDownList);
         c->Items()->Add("销售单据");
         c->SetItemIndex(0);
         return c;
       }},
      {"date picker",
       [](TForm* f) -> TWinControl* {
         auto* d = Create<TDateTimePicker>(f);
         d->SetDate(46000);
         return d;
       }},
  };
  // The darkest pixel of an area: a text's or an arrow's colour where its
  // strokes are solid.
  auto darkest = [](const TCanvas* c, const TRect& r) {
    TColor dark = clWhite;
    auto weight = [](TColor p) { return GetRValue(p) + GetGValue(p) + GetBValue(p); };
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x)
        if (weight(c->Pixel(x, y)) < weight(dark)) dark = c->Pixel(x, y);
    return dark;
  };
  // Glyph strokes are nearly opaque: a few levels off the text's colour.
  auto near = [](TColor p, TColor want) {
    want = ColorToRGB(want);
    return std::abs(GetRValue(p) - GetRValue(want)) <= 12 && std::abs(GetGValue(p) - GetGValue(want)) <= 12 &&
           std::abs(GetBValue(p) - GetBValue(want)) <= 12;
  };
  SetRasterPainting(true);
  for (const Case& k : cases) {
    for (bool enabled : {true, false}) {
      TWinControl* c = k.Make(Form.get());
      c->SetParent(Form.get());
      c->SetBounds(10, 10, 120, 21);
      c->SetEnabled(enabled);
      TOwned<TBitmap> b = MakeOwned<TBitmap>();
      b->SetSize(c->ClientWidth(), c->ClientHeight());
      c->Perform(WM_PAINT, reinterpret_cast<intptr_t>(b->Canvas()), 0);
      TRect text = c->ClientRect(), button;
      if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) button = combo->ButtonRect();
      if (auto* picker = dynamic_cast<TDateTimePicker*>(c)) button = picker->ButtonRect();
      if (!button.IsEmpty()) text.Right = button.Left;
      const String what = String(k.Name) + (enabled ? " enabled" : " disabled");
      EXPECT_EQ(b->Canvas()->Pixel(1, 1), ColorToRGB(enabled ? clWindow : clBtnFace)) << what;
      EXPECT_TRUE(near(darkest(b->Canvas(), text), enabled ? clWindowText : clGrayText)) << what;
      if (!button.IsEmpty()) {
        // The arrow: black when the button works, the shadow's grey when not.
        TRect arrow{button.Left + 2, button.Top + 2, button.Right - 2, button.Bottom - 2};
        EXPECT_EQ(darkest(b->Canvas(), arrow), ColorToRGB(enabled ? clBtnText : clBtnShadow)) << what;
      }
      c->Free();
    }
  }
  SetRasterPainting(false);
}

TEST_F(StdCtrlsTest, EditClipboardKeysAndReadOnly) {
  auto* e = Add<TEdit>(10, 10, 120, 21);
  Form->Show();
  e->SetFocus();
  e->SetText("中文abc");
  e->SetSelStart(0);
  e->SetSelLength(4);
  Key('C', 2);  // Ctrl+C
  EXPECT_EQ(Clipboard().AsText(), "中文");
  Key(VK_END);
  Key(VK_INSERT, 1);  // Shift+Insert pastes
  EXPECT_EQ(e->Text(), "中文abc中文");
  e->SetSelStart(4);
  e->SetSelLength(3);
  Key('X', 2);  // Ctrl+X
  EXPECT_EQ(e->Text(), "中文中文");
  EXPECT_EQ(Clipboard().AsText(), "abc");

  // A limit cuts the paste at a character boundary.
  e->SetMaxLength(9);
  Clipboard().SetAsText("文字");
  e->SetSelStart(8);
  Key('V', 2);
  EXPECT_EQ(e->Text(), "中文中文");  // room for one byte only: nothing fits whole
  e->SetMaxLength(0);

  // Read-only: copying works, cutting and pasting change nothing.
  e->SetReadOnly(true);
  e->SelectAll();
  Key(VK_DELETE, 1);  // Shift+Delete cuts
  EXPECT_EQ(e->Text(), "中文中文");
  EXPECT_EQ(Clipboard().AsText(), "中文中文");
  Key('V', 2);
  EXPECT_EQ(e->Text(), "中文中文");
}

TEST_F(StdCtrlsTest, EditMessagesAndTheChangeNotification) {
  auto* e = Add<TEdit>(10, 10, 120, 21);
  Form->Show();
  Form->Commands.clear();
  SendMessage(e->Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>("ab中文"));
  EXPECT_EQ(e->Text(), "ab中文");
  ASSERT_EQ(Form->Commands.size(), 1u);
  EXPECT_EQ(Form->Commands[0], (std::pair<Integer, HWND>{Integer(EN_CHANGE), e->Handle()}));
  char buf[4];
  EXPECT_EQ(SendMessage(e->Handle(), WM_GETTEXT, sizeof buf, reinterpret_cast<intptr_t>(buf)), 3);
  EXPECT_EQ(String(buf), "ab\xD6");

  // The text rectangle sets where characters are: (2, 2, ...) as the
  // grid's editor sets it; MS Sans Serif 8 "a" is 5 px, "b" 5 px, 中 12 px.
  TRect r{2, 2, e->ClientWidth() - 2, e->ClientHeight()};
  SendMessage(e->Handle(), EM_SETRECTNP, 0, reinterpret_cast<intptr_t>(&r));
  struct Case {
    Integer X, Index;
  } cases[] = {{0, 0}, {4, 0}, {5, 1}, {8, 1}, {12, 2}, {17, 2}, {19, 4}, {40, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(LoWord(SendMessage(e->Handle(), EM_CHARFROMPOS, 0, PointToLParam(c.X, 5))), c.Index) << c.X;
  EXPECT_EQ(LoWord(SendMessage(e->Handle(), EM_POSFROMCHAR, 4, 0)), 2 + 5 + 5 + 12);
  EXPECT_EQ(SendMessage(e->Handle(), EM_GETMODIFY, 0, 0), 0);
  SendMessage(e->Handle(), EM_SETREADONLY, 1, 0);
  EXPECT_TRUE(e->ReadOnly());
}
