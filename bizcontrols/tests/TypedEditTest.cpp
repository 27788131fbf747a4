// The typed edit inside a button edit on a shown form: one table of key
// sequences with the text they leave and the text that leaving makes of it.
#include <gtest/gtest.h>

#include "bizcontrols/tests/EditFormFixture.h"

namespace {

struct TKeyCase {
  const char* Name;
  TValueType Type;
  Integer Digits;
  // When both are 0, the DataTypes bounds apply: with TypeMax 99, a third digit typed after 12 is
  // dropped.
  Extended OwnMin, OwnMax;  // the composite's MinValue/MaxValue
  Extended TypeMin, TypeMax;  // DataTypes
  // A negative entry may still be typed but becomes 0 on leaving, as "-8" does.
  bool Positive;
  // When false, an empty integer turns into its lower bound on leaving, and an empty decimal goes
  // back to the accepted text.
  bool CanLeaveEmpty;
  const char* Accepted;  // the accepted text before entering
  // Set directly and not typed, so it passes by the key filter. This is how "abc" gets into an
  // integer edit.
  const char* Start;     // the inner edit's text before entering
  const char* Clip;      // the clipboard
  // Entered by Tab (all selected); then: '<' Home, '>' End, '#' Backspace,
  // '^' Ctrl+V, anything else typed.
  const char* Keys;
  // Kept apart from Left because keys and leaving apply different rules: 150 may be typed with a
  // maximum of 100 and is cut to 100 only on leaving.
  const char* Typed;  // the text after the keys
  const char* Left;   // the text after leaving
  const char* Box;    // the message box shown on leaving ("" none)
};

constexpr TValueType I = TValueType::vtInteger, D = TValueType::vtDouble, T = TValueType::vtDate;

// Some rows hinge on arithmetic. MaxValue 999 has three digits, so End and 4 after "123" is
// dropped, while 4 without End replaces the selected text. The bound 1e12 exceeds the 32-bit
// maximum 2147483647; wrapped, it would become -727379968 and pull 2000000000 down to that, so the
// unchanged text proves the clamping. 99999999999 does not fit in 32 bits either and falls back to
// the accepted 7. 1.005 has no exact binary form, and the row expects it to round up to 1.01.
const TKeyCase kCases[] = {
    // Integers: the digit limit of MaxValue 999, signs and letters.
    {"int 4th digit dropped at the limit", I, 0, 0, 999, 0, 0, false, true, "", "123", "", ">4", "123", "123", ""},
    {"int digit replaces a selection", I, 0, 0, 999, 0, 0, false, true, "", "123", "", "4", "4", "4", ""},
    {"int backspace at the limit", I, 0, 0, 999, 0, 0, false, true, "", "123", "", ">#", "12", "12", ""},
    {"int limit from DataTypes", I, 0, 0, 0, 0, 99, false, true, "", "12", "", ">3", "12", "12", ""},
    {"int minus after the first", I, 0, 0, 0, 0, 0, false, true, "", "5", "", ">-", "5", "5", ""},
    {"int second minus", I, 0, 0, 0, 0, 0, false, true, "", "-5", "", "<-", "-5", "-5", ""},
    {"int minus at the start", I, 0, 0, 0, 0, 0, false, true, "", "5", "", "<-", "-5", "-5", ""},
    {"int letters dropped", I, 0, 0, 0, 0, 0, false, true, "", "", "", "a1b2", "12", "12", ""},
    {"int no number, bounds", I, 0, 1, 100, 0, 0, false, true, "50", "abc", "", ">", "abc", "50", ""},
    {"int no number, no bounds", I, 0, 0, 0, 0, 0, false, true, "50", "abc", "", ">", "abc", "0", ""},
    {"int empty gives the lower bound", I, 0, 5, 10, 0, 0, false, false, "", "", "", ">", "", "5", ""},
    {"int empty may stay empty", I, 0, 5, 10, 0, 0, false, true, "7", "", "", ">", "", "", ""},
    {"int clamped above", I, 0, 1, 100, 0, 0, false, true, "", "", "", "150", "150", "100", ""},
    {"int positive", I, 0, 0, 0, 0, 0, true, true, "", "", "", "-8", "-8", "0", ""},
    {"int paste replaces the text", I, 0, 0, 0, 0, 0, false, true, "", "12", "  -7x", ">^", "-7", "-7", ""},
    {"int 50 digits return to the accepted text", I, 0, 0, 0, 0, 0, false, true, "7", "", "",
     "12345678901234567890123456789012345678901234567890",
     "12345678901234567890123456789012345678901234567890", "7", ""},
    {"int 11 digits return to the accepted text", I, 0, 0, 0, 0, 0, false, true, "7", "", "", "99999999999",
     "99999999999", "7", ""},
    {"int bound beyond 32 bits is clamped, not wrapped", I, 0, 0, 0, 0, 1e12, false, true, "", "", "",
     "2000000000", "2000000000", "2000000000", ""},
    // Half-set own bounds: a 0 on the wrong side of the other is no bound.
    {"int MinValue 1 alone", I, 0, 1, 0, 0, 0, false, true, "", "", "", "50", "50", "50", ""},
    {"int MinValue 1 alone, below", I, 0, 1, 0, 0, 0, false, true, "", "", "", "-3", "-3", "1", ""},
    {"int MaxValue -5 alone", I, 0, 0, -5, 0, 0, false, true, "", "", "", "-9", "-9", "-9", ""},
    {"int MaxValue -5 alone, above", I, 0, 0, -5, 0, 0, false, true, "", "", "", "3", "3", "-5", ""},
    {"int [-5, 0] keeps 0 as the top", I, 0, -5, 0, 0, 0, false, true, "", "", "", "3", "3", "0", ""},
    {"int [-5, 0] keeps -5 as the bottom", I, 0, -5, 0, 0, 0, false, true, "", "", "", "-9", "-9", "-5", ""},
    {"int [0, 100] keeps 0 as the bottom", I, 0, 0, 100, 0, 0, false, true, "", "", "", "-9", "-9", "0", ""},
    // Decimals.
    {"dbl digit after the decimals dropped", D, 2, 0, 0, 0, 0, false, true, "", "1.25", "", ">9", "1.25", "1.25", ""},
    {"dbl digit before the point", D, 2, 0, 0, 0, 0, false, true, "", "1.25", "", "<9", "91.25", "91.25", ""},
    {"dbl second point", D, 2, 0, 0, 0, 0, false, true, "", "", "", "1.2.3", "1.23", "1.23", ""},
    {"dbl minus after the first", D, 2, 0, 0, 0, 0, false, true, "", "1.5", "", ">-", "1.5", "1.5", ""},
    {"dbl second minus", D, 2, 0, 0, 0, 0, false, true, "", "-1.5", "", "<-", "-1.5", "-1.5", ""},
    {"dbl letters dropped", D, 2, 0, 0, 0, 0, false, true, "", "", "", "a1b", "1", "1", ""},
    {"dbl empty returns to the accepted text", D, 2, 0, 0, 0, 0, false, false, "", "", "", ">", "", "", ""},
    {"dbl empty returns to an accepted value", D, 2, 0, 0, 0, 0, false, false, "4.5", "", "", ">", "", "4.5", ""},
    {"dbl positive", D, 2, 0, 0, 0, 0, true, true, "", "", "", "-3", "-3", "0", ""},
    {"dbl rounded without trailing zeros", D, 2, 0, 0, 0, 0, false, true, "", "1.005", "", ">", "1.005", "1.01", ""},
    {"dbl paste", D, 2, 0, 0, 0, 0, false, true, "", "9", " 2.5abc", ">^", "2.5", "2.5", ""},
    {"dbl MinValue 1 alone", D, 2, 1, 0, 0, 0, false, true, "", "", "", "50", "50", "50", ""},
    {"dbl [0, 100] clamps both ways", D, 2, 0, 100, 0, 0, false, true, "", "", "", "-9", "-9", "0", ""},
    {"dbl DataTypes maximum", D, 2, 0, 0, 0, 10, false, true, "", "", "", "12.5", "12.5", "10", ""},
    // Dates.
    {"date reformatted", T, 0, 0, 0, 0, 0, false, true, "", "", "", "2024/02/29", "2024/02/29", "2024-02-29", ""},
    {"date 2023-02-30", T, 0, 0, 0, 0, 0, false, true, "2023-01-01", "", "", "2023-02-30", "2023-02-30",
     "2023-01-01", "提示|日期格式输入错误，正确的格式为【XXXX-XX-XX】！"},
    {"date 1899-12-31", T, 0, 0, 0, 0, 0, false, true, "2023-01-01", "", "", "1899-12-31", "1899-12-31",
     "2023-01-01", "提示|日期输入超出系统允许范围！"},
    {"date blank", T, 0, 0, 0, 0, 0, false, true, "2023-01-01", "", "", "  ", "  ", "", ""},
    // Plain text takes everything.
    {"string", TValueType::vtString, 0, 0, 0, 0, 0, false, true, "", "", "", "a-.-b", "a-.-b", "a-.-b", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TKeyCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const TKeyCase& k, std::ostream* os) { *os << k.Name; }

// Joins the form fixture with the parameter, so each table row runs on a form of its own.
class TypedEditKeysTest : public BizFormTest, public testing::WithParamInterface<TKeyCase> {};

}  // namespace

TEST_P(TypedEditKeysTest, KeysThenLeaving) {
  const TKeyCase& k = GetParam();
  // The two plain edits give the focus a place to come from and to go to; without them, the tested
  // edit could be neither entered by Tab nor left.
  auto* before = Add<TEdit>("edtBefore", 10, 10, 80, 21);
  auto* edit = Add<TRKDataBtnEdit>("edtValue", 10, 50, 120, 21);
  auto* after = Add<TEdit>("edtAfter", 10, 100, 80, 21);
  edit->DataTypes()->SetValueType(k.Type);
  edit->DataTypes()->SetDigital(k.Digits);
  edit->DataTypes()->SetMinValue(k.TypeMin);
  edit->DataTypes()->SetMaxValue(k.TypeMax);
  edit->DataTypes()->SetPositive(k.Positive);
  edit->SetMinValue(k.OwnMin);
  edit->SetMaxValue(k.OwnMax);
  edit->SetCanLeaveEmpty(k.CanLeaveEmpty);
  // The accepted text is set separately from the shown one, so a row can start with an entry that
  // was never accepted.
  edit->SetChackedValue(k.Accepted);
  edit->Edit()->SetText(k.Start);
  Clipboard().SetAsText(k.Clip);
  Show();
  ClickIn(before);
  // Entering by Tab selects the whole text, which the rows rely on: keys without a leading '<' or
  // '>' replace it.
  Key(VK_TAB);
  // Stops here if the focus is elsewhere, since the keys would then reach another control and the
  // later failures would mislead.
  ASSERT_TRUE(edit->Edit()->Focused());
  String pending;
  // Plain characters are gathered and typed in one go. Each special key sends them first, so the
  // order of Keys is kept: "<9" presses Home, then types 9.
  auto flush = [&] {
    if (!pending.empty()) Type(pending);
    pending.clear();
  };
  for (const char* p = k.Keys; *p; ++p) {
    switch (*p) {
      case '<': flush(); Key(VK_HOME); break;
      case '>': flush(); Key(VK_END); break;
      case '#': flush(); Key(VK_BACK); break;
      case '^': flush(); Key('V', kCtrl); break;
      default: pending += *p;
    }
  }
  // Sends the characters after the last special key, which nothing in the loop would flush.
  flush();
  // Must be read before the focus moves, because leaving may rewrite the text.
  EXPECT_EQ(edit->Text(), k.Typed) << k.Name;
  ClickIn(after);
  // The focus moves on even when the entry is rejected and a message box was shown.
  EXPECT_TRUE(after->Focused()) << k.Name;
  EXPECT_EQ(edit->Text(), k.Left) << k.Name;
  std::vector<String> boxes = BoxTexts();
  // Compares the whole list, so a second box on leaving would fail as well.
  if (*k.Box) EXPECT_EQ(boxes, std::vector<String>{k.Box}) << k.Name;
  else EXPECT_TRUE(boxes.empty()) << k.Name;
}

// Each row becomes a separate test numbered by its position, so inserting a row in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TypedEditKeysTest, testing::ValuesIn(kCases));

TEST_F(BizFormTest, TypedEditBeepsForLettersInIntegersOnly) {
  auto* edit = Add<TRKDataBtnEdit>("edtValue", 10, 50, 120, 21);
  edit->DataTypes()->SetValueType(TValueType::vtInteger);
  Show();
  ClickIn(edit->Edit());
  Type("x");
  EXPECT_EQ(RecordedBeeps().size(), 1u);
  // The type is switched while the edit keeps the focus, so the next key is already judged by the
  // new type.
  edit->DataTypes()->SetValueType(TValueType::vtDouble);
  Type("x");
  // Still the one beep from the integer: the decimal edit drops the letter silently, as the empty
  // text below confirms.
  EXPECT_EQ(RecordedBeeps().size(), 1u);
  EXPECT_EQ(edit->Text(), "");
}

TEST_F(BizFormTest, TypedEditLengthLimitsTypingAndAcceptedTextSurvivesAFailedEntry) {
  auto* edit = Add<TRKDataBtnEdit>("edtValue", 10, 50, 120, 21);
  auto* after = Add<TEdit>("edtAfter", 10, 100, 80, 21);
  edit->DataTypes()->SetValueType(TValueType::vtInteger);
  // Length is the tighter limit here: MaxValue 100000 alone would allow six digits, but typing
  // stops at "123".
  edit->DataTypes()->SetLength(3);
  edit->SetMinValue(1);
  edit->SetMaxValue(100000);
  Show();
  ClickIn(edit->Edit());
  Type("12345");
  EXPECT_EQ(edit->Text(), "123");
  ClickIn(after);
  // Leaving the edit with a number inside the bounds is what makes it the accepted text.
  EXPECT_EQ(edit->Edit()->CheckedValue(), "123");
  // A later text that is no number returns to what was accepted.
  edit->Edit()->SetText("x");
  // Setting the text from code checks nothing, so the edit has to be entered and left once more
  // for "x" to be rejected.
  ClickIn(edit->Edit());
  ClickIn(after);
  EXPECT_EQ(edit->Text(), "123");
}
