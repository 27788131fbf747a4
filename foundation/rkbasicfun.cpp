// The business layer's conversion and formatting helpers: see rkbasicfun.h.
// Number texts are built on the platform's FormatFloat and FloatToStr, so
// the rounding rules live in one place (platform/rtl/Numbers.cpp).
#include "foundation/rkbasicfun.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

// ------------------------------------------------------- tests and parsers

bool StringEmpty(std::string_view AText) { return AText.find_first_not_of(' ') == std::string_view::npos; }

bool IsStrZero(std::string_view AText) { return AText.find_first_not_of("0-.") == std::string_view::npos; }

bool IsZero(Extended AValue) { return std::fabs(AValue) < 1e-10L; }

// The sign loop takes spaces and minus signs in any mix, so "- -12ab" gives -12: the flag is set,
// not toggled, and the digit loop stops at "a".
Integer StringToInt(std::string_view AText) {
  if (StringEmpty(AText)) return 0;
  size_t i = 0;
  bool negative = false;
  for (; i < AText.size() && (AText[i] == ' ' || AText[i] == '-'); ++i)
    if (AText[i] == '-') negative = true;
  Int64 value = 0;
  size_t digits = 0;
  for (; i < AText.size() && AText[i] >= '0' && AText[i] <= '9'; ++i, ++digits) {
    // The accumulator is 64-bit and is checked after each digit. It is at most 2147483647 before
    // this step, so the multiplication cannot overflow however long the text is.
    value = value * 10 + (AText[i] - '0');
    // The test looks at the magnitude alone, so "-2147483648" also gives 0 although an Integer
    // could hold it.
    if (value > RK_MAX_INT) return 0;  // does not fit, whatever the sign
  }
  if (digits == 0) return 0;
  return Integer(negative ? -value : value);
}

Integer StringToIntDef(std::string_view AText, Integer ADefault) { return StrToIntDef(AText, ADefault); }

Extended StringToFloat(std::string_view AText) {
  Extended v;
  // v is read only when the conversion succeeded; on failure it may never have been set.
  return TryStrToFloat(AText, v) ? v : 0;
}

Extended StringToFloatBit(std::string_view AText, Integer ADigits) {
  if (StringEmpty(AText)) return 0;
  // The blank test above guarantees a character other than a space, so start is a valid index here
  // and in the tests of AText[start] below.
  size_t start = AText.find_first_not_of(' ');
  size_t i = start;
  if (AText[i] == '-') ++i;
  size_t scanFrom = i;
  bool point = false;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < AText.size()) {
    char c = AText[i];
    if (isDigit(c)) {
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < AText.size() &&
               (AText[i + 1] == '+' || AText[i + 1] == '-' || isDigit(AText[i + 1]))) {
      // Takes the exponent mark together with the sign or digit after it, because a sign is
      // accepted nowhere else in the scan. The condition has checked that i + 1 is inside the
      // text, so i stays within its length.
      i += 2;
    } else {
      break;
    }
  }
  // Nothing scanned means no number. A leading exponent mark is refused as well, since the loop
  // would accept "E5" without any digits before it.
  if (i == scanFrom || AText[start] == 'E' || AText[start] == 'e') return 0;
  Extended value;
  if (!TryStrToFloat(AText.substr(start, i - start), value)) return 0;
  if (ADigits < 0) return value;
  // Rounds by writing the value as fixed decimals and reading that text back: "12.34kg" with one
  // digit is scanned as "12.34", written as "12.3" and returned as 12.3.
  return StringToFloat(FloatToStrF(value, ffFixed, 18, ADigits));
}

// FloatToStr may answer in exponent form for large or small values; the scan in StringToFloatBit
// accepts that form, so such values survive the trip through text.
Extended FloatToFloatBit(Integer ADigits, Extended AValue) { return StringToFloatBit(FloatToStr(AValue), ADigits); }

bool DateCheckString(std::string_view AText) {
  String yearText = Copy(AText, 1, 4);
  Integer year = StringToInt(yearText);
  // Writing the number back and comparing exposes whatever the lenient parser ignored: "20a4"
  // parses as 20 and "0999" as 999, and neither matches its own text.
  if (IntToStr(year) != Trim(yearText) || year < 1 || year > 9999) return false;
  String monthText = Copy(AText, 6, 2);
  Integer month = StringToInt(monthText);
  // This range test has to come before DaysOfMonth is called, because that function answers 28 or
  // 29 for a month outside 1 to 12 instead of refusing it.
  if (month < 1 || month > 12) return false;
  // The first character must agree with the parsed value, which enforces two digits: "3-" parses
  // as 3 but does not start with "0". The same idea guards the day below.
  if (monthText.empty() || monthText[0] != (month <= 9 ? '0' : '1')) return false;
  String dayText = Copy(AText, 9, 2);
  Integer day = StringToInt(dayText);
  if (day < 1 || day > DaysOfMonth(year, Word(month))) return false;
  return day >= 10 || dayText[0] == '0';
}

bool haveSpecialChar(std::string_view AText, String& AChar) {
  // None of these can be the trail byte of a GBK character (trail bytes
  // start at 0x40), so a plain byte search is safe.
  for (char c : {'%', '(', ')', '\'', ';'}) {
    if (AText.find(c) != std::string_view::npos) {
      // AChar is written only on a hit; when nothing is found the caller's string keeps its
      // previous content.
      AChar = String(1, c);
      return true;
    }
  }
  return false;
}

bool haveSpecialChar(std::string_view AText) {
  String unused;
  return haveSpecialChar(AText, unused);
}

Integer WidePos(std::string_view ASubText, std::string_view AText) {
  // Searching the wide forms keeps a match from starting in the middle of a double-byte character,
  // and makes the index count characters: "b" in "中b" is at 2, not 3.
  WideString sub = GBKToWide(ASubText), text = GBKToWide(AText);
  if (sub.empty()) return 0;
  size_t p = text.find(sub);
  return p == WideString::npos ? 0 : Integer(p) + 1;
}

String ReplaceSpecialWithSpace(std::string_view AText) {
  // "\" and "|" can be trail bytes of double-byte characters; those stay.
  static constexpr std::string_view kSpecial = "\\/:*?\"><|";
  String r(AText);
  // Steps by whole characters and tests only the first byte of each. A replacement swaps one byte
  // for one byte, so the length and the later positions do not move.
  for (size_t i = 0; i < r.size(); i += GBKCharLength(r, i))
    if (kSpecial.find(r[i]) != std::string_view::npos) r[i] = ' ';
  return r;
}

String RepeatChar(std::string_view AText, Integer ACount) {
  String r;
  for (Integer i = 0; i < ACount; ++i) r += AText;
  return r;
}

// ----------------------------------------------------------- number texts

String GetDigitalFormatStr(Integer ADigits) {
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined; RK_MAX_DIGITAL is a variable and could be set negative. A request for 12 decimals
  // gives ten zeros while it is 10.
  return "0." + String(size_t(std::clamp(ADigits, 0, std::max(RK_MAX_DIGITAL, 0))), '0');
}

String GetSharpDigFormatStr(Integer ADigits) {
  return "0." + String(size_t(std::clamp(ADigits, 0, std::max(RK_MAX_DIGITAL, 0))), '#');
}

String FormatFloatNew(std::string_view AFormat, Extended AValue) {
  return FormatFloat(AFormat, StringToFloat(FloatToStr(AValue)));
}

String FormatFloatNew(std::string_view AFormat, Integer APrecision, Extended AValue) {
  return FormatFloat(AFormat, StringToFloat(FloatToStrF(AValue, ffGeneral, APrecision, 0)));
}

namespace {

// Drops zeros after the point, and the point when nothing else follows it.
String TrimFractionZeros(String s) {
  // Without a point the trailing zeros belong to the integer part: "100" must stay, while "100.00"
  // becomes "100".
  if (s.find('.') == String::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

String DoubletoStringFMT(std::string_view AFormat, Double AValue) {
  // Catches only an exact zero. A small value such as 0.001 with two decimals passes through the
  // format as "0.00" and is then trimmed to "0".
  if (AValue == 0) return "0";
  return TrimFractionZeros(FormatFloatNew(AFormat, AValue));
}

String DoubletoStringFMT(std::string_view AFormat, Integer APrecision, Extended AValue) {
  if (AValue == 0) return "0";
  return TrimFractionZeros(FormatFloatNew(AFormat, APrecision, AValue));
}

String FloatToString(Extended AValue) { return FloatToStrF(AValue, ffFixed, 18, RK_MAX_DIGITAL); }

String FloatToStringBit(Integer ADigits, Extended AValue) {
  // The original passed the value on as a Double; so does this.
  return DoubletoStringFMT(GetDigitalFormatStr(ADigits), Double(AValue));
}

String FloatToStringBit(Integer APrecision, Integer ADigits, Extended AValue) {
  return DoubletoStringFMT(GetDigitalFormatStr(ADigits), APrecision, AValue);
}

String FloatToStringBitPlus0(Integer ADigits, Extended AValue) {
  // A double 2.675 is stored slightly below that, at about 2.6749999999999998; adding 1e-13 lifts
  // it just over the half, so two decimals give 2.68. Values within 1e-9 of zero are left alone.
  if (AValue > 1e-9L) AValue += 1e-13L;
  else if (AValue < -1e-9L) AValue -= 1e-13L;
  return FormatFloat(GetDigitalFormatStr(ADigits), AValue);
}

String FloatToStrPlus0ZeroEmpty(Integer ADigits, Extended AValue) {
  String s = FloatToStringBitPlus0(ADigits, AValue);
  // The rounded text decides, not the value: 0.004 with two decimals reads "0.00" and gives "".
  return IsZero(StringToFloat(s)) ? String() : s;
}

// The grouping is the platform's "#,##0" picture: every integer digit is
// grouped, however many there are (the original lost the integer part
// beyond 15 digits), and a value beyond the fixed range keeps FloatToStr's
// exponent form ungrouped.
String FloatToStringSemicolon(Integer ADigits, Extended AValue) {
  // The sign is written separately and the absolute value formatted, so (2, -1234567.891) uses the
  // picture "#,##0.00" and gives "-1,234,567.89".
  String s = (AValue < 0 ? "-" : "") + FormatFloatNew("#,##" + GetDigitalFormatStr(ADigits), std::fabs(AValue));
  // IsStrZero does not accept a comma, but a grouped text has one only when a nonzero digit
  // precedes it, so zero texts are still recognised.
  return IsStrZero(s) ? String() : s;
}

String FloatToStringAccount0(Integer /*ADigits*/, Extended AValue) {
  return (AValue < 0 ? "-" : "") + FormatFloat("#,##0.00", std::fabs(AValue));
}

String FloatToStringAccount(Integer ADigits, Extended AValue) {
  String s = FloatToStringAccount0(ADigits, AValue);
  // Two literal comparisons are enough because FloatToStringAccount0 writes exactly two decimals
  // whatever ADigits says.
  return s == "0.00" || s == "-0.00" ? String() : s;
}

// ------------------------------------------------------ capital numerals

namespace {

const char* const kCapitalDigits[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// Writes one group of one to four digits; empty when it writes as nothing.
// Works on whole characters, so no byte of one numeral meets another.
String CapitalGroup(std::string_view digits) {
  static const char* const kPlaces[4] = {"仟", "佰", "拾", ""};  // for a full group of four
  std::vector<String> words;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    int d = digits[i] - '0';
    // Aligns a short group to the right of the table: for "12" the indexes are 2 and 3, giving 拾
    // and no place word. A group longer than four digits would index outside the table.
    const char* place = kPlaces[4 - n + i];
    bool units = i + 1 == n;
    if (d != 0) {
      words.emplace_back(kCapitalDigits[d]);
      if (*place) words.emplace_back(place);
    } else if (!units) {
      // A zero in the units place adds no word, so at most three 零 can stand in a row, and the
      // passes below are enough to reduce them to one.
      words.emplace_back("零");
    }
  }
  // Up to three times, one 零 of a 零零 pair goes; then a trailing 零.
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "零" && words[i + 1] == "零") {
        // Each pass removes a single 零 and leaves the inner loop. "1005" starts as 壹 仟 零 零 伍 and
        // ends as 壹仟零伍.
        words.erase(words.begin() + std::ptrdiff_t(i));
        break;
      }
    }
  }
  // "1000" still has one 零 after the passes; dropping it leaves 壹仟, and "0000" becomes empty so
  // that the caller can skip the group.
  if (!words.empty() && words.back() == "零") words.pop_back();
  String r;
  for (const String& w : words) r += w;
  return r == "零" ? String() : r;
}

}  // namespace

String FloatToBigMoney(Boolean AsMoney, Extended AValue) {
  static const String kTooLarge = "数值太大，不能转换！";
  // Written as a negated "less than" so that NaN, which fails every comparison, is also turned
  // away.
  if (!(std::fabs(AValue) < 1e16L)) return kTooLarge;
  bool negative = AValue < 0;
  // Rounding comes before the split, so a carry reaches the integer part: 1.999 becomes "2" with
  // no fraction.
  String rounded = FloatToStringBit(2, std::fabs(AValue));
  size_t point = rounded.find('.');
  String intPart = rounded.substr(0, point);
  String fraction = point == String::npos ? String() : rounded.substr(point + 1);
  // Rounding can carry a value just below 1e16 up to seventeen digits, one more than the four
  // groups of kGroupUnits cover.
  if (intPart.size() > 16) return kTooLarge;

  static const char* const kGroupUnits[4] = {"", "万", "亿", "万亿"};
  String words;
  const size_t groups = (intPart.size() + 3) / 4;
  size_t from = 0;
  for (size_t g = groups; g-- > 0;) {
    // The first group takes what is left over after full groups of four. "12345" splits into "1"
    // with 万 and "2345", giving 壹万贰仟叁佰肆拾伍.
    size_t len = intPart.size() - from - g * 4;
    String group = CapitalGroup(std::string_view(intPart).substr(from, len));
    // An all-zero group drops its unit too, so 100000000 reads 壹亿 with no stray 万.
    if (!group.empty()) words += group + kGroupUnits[g];
    from += len;
  }

  // FloatToStringBit drops trailing zeros, so the fraction may have no, one or two digits; a
  // missing digit counts as 0.
  int tenths = fraction.size() > 0 ? fraction[0] - '0' : 0;
  int hundredths = fraction.size() > 1 ? fraction[1] - '0' : 0;
  String r;
  if (AsMoney) {
    // Without an integer part 元 is left out, so 0.5 reads 伍角. No 零 is put in for missing tenths:
    // 12.05 reads 壹拾贰元伍分.
    r = words.empty() ? String() : words + "元";
    if (tenths) r += String(kCapitalDigits[tenths]) + "角";
    if (hundredths) r += String(kCapitalDigits[hundredths]) + "分";
    if (r.empty()) r = "零元";
  } else {
    r = words;
    if (tenths) {
      r += (words.empty() ? "零点" : "点") + String(kCapitalDigits[tenths]);
    } else if (hundredths) {
      // Outside money form the empty tenths place has to be spoken: 12.05 reads 壹拾贰点零伍 and 0.05
      // reads 零点零伍.
      r += words.empty() ? "零点零" : "点零";
    }
    if (hundredths) r += kCapitalDigits[hundredths];
    if (r.empty()) r = "零";
  }
  // A negative amount that rounds to nothing is written without 负.
  bool roundsToZero = words.empty() && !tenths && !hundredths;
  return (negative && !roundsToZero ? "负" : "") + r;
}

// ------------------------------------------------------------------ dates

String DateToString(Double ADate) { return FormatDateTime("yyyy-mm-dd", ADate); }

String FormatDate(std::string_view AText) {
  // The original took the separator from today's date formatted
  // "yyyy/mm/dd"; that is the locale's date separator.
  return Copy(AText, 1, 4) + DateSeparator + Copy(AText, 6, 2) + DateSeparator + Copy(AText, 9, 2);
}

Double StringToDate(std::string_view AText) {
  if (StringEmpty(AText)) SelfMessage("日期输入错误，正确格式应该是：2000-01-01", "错误", sError);
  // FormatDate replaces whatever stands at the separator places, so "2024.03.05" reads like
  // "2024-03-05". The box above does not end the call; a blank text still reaches StrToDate.
  return std::trunc(StrToDate(FormatDate(AText)));
}

Integer DaysOfMonth(Integer AYear, Word AMonth) {
  switch (AMonth) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    default:
      // The year goes to the platform's test as a Word, as it did in the
      // original.
      return IsLeapYear(Word(AYear)) ? 29 : 28;
  }
}

Integer DaysOfMonth(Double ADate) {
  Word year, month, day;
  DecodeDate(ADate, year, month, day);
  return DaysOfMonth(year, month);
}

// Shifts the platform's numbering: Sunday 1 becomes 6, Monday 2 becomes 0 and Saturday 7 becomes
// 5.
Integer rkbasicfun::DayOfWeek(Double ADate) { return (::DayOfWeek(ADate) + 5) % 7; }

// -------------------------------------------------------- master-data ids

String GetParIdFromId(std::string_view AId) {
  // Removing the last level of "0000100002" leaves "00001".
  if (AId.size() >= 10) return String(AId.substr(0, AId.size() - BASIC_LEVEL_LENGTH));
  if (AId.size() == 5) return AId == "00000" ? String() : String("00000");
  return String();
}

// ------------------------------------------------------------ user interface

void SelfMessage(const String& AText, const String& ACaption, TMsgStype AType) {
  uint32_t icon = AType == sInfo ? MB_ICONINFORMATION : AType == sWarning ? MB_ICONWARNING : MB_ICONERROR;
  Application->MessageBox(AText, ACaption, MB_OK | icon);
}

void SetFont(TFont* AFont) {
  AFont->SetName("新宋体");
  AFont->SetSize(9);
  AFont->SetCharset(GB2312_CHARSET);
}

void FontClone(TFont* ATarget, TFont* ASource) {
  ATarget->SetCharset(ASource->Charset());
  ATarget->SetName(ASource->Name());
  ATarget->SetSize(ASource->Size());
  ATarget->SetStyle(ASource->Style());
  ATarget->SetColor(ASource->Color());
}

TForm* rkbasicfun::GetParentForm(TControl* AControl) {
  if (!AControl) return nullptr;
  // Walks from the inside out, so for a form embedded in another form the inner one is returned.
  for (TWinControl* p = AControl->Parent(); p; p = p->Parent())
    if (auto* form = dynamic_cast<TForm*>(p)) return form;
  return nullptr;
}

// ------------------------------------------------------------- variants

String VariantToStr(const Variant& AValue) { return VarToStr(AValue); }

Integer VariantToInt(const Variant& AValue) {
  if (AValue.IsNull() || AValue.IsEmpty()) return 0;
  return StringToInt(AValue.AsString());
}

Extended VariantToFloat(const Variant& AValue) {
  if (AValue.IsNull() || AValue.IsEmpty()) return 0;
  return AValue.AsDouble();
}

Integer VarToIntDef(const Variant& AValue, Integer ADefault) {
  if (AValue.IsNull()) return ADefault;
  // Rounds, unlike VariantToInt, which reads the text: 3.7 gives 4 here and 3 there.
  if (AValue.IsNumeric()) return AValue.AsInteger();
  if (AValue.IsStr()) return StringToIntDef(AValue.AsString(), ADefault);
  throw Exception(Format("值“%s”不能转为Int类型", {VarToStr(AValue)}));
}

Boolean CloneList(TList* ATarget, TList* ASource) {
  if (!ATarget || !ASource) return false;
  // The lists must be different objects: the target is emptied before the source is read, so one
  // list passed twice ends up empty.
  ATarget->Clear();
  // Only the pointers are copied; both lists then refer to the same items.
  for (Integer i = 0; i < ASource->Count(); ++i) ATarget->Add(ASource->Get(i));
  return true;
}
