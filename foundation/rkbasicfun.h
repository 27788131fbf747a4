// rkbasicfun: the toolbox of free functions the business layer leans on -
// lenient parsers that never raise, number formats with a fixed number of
// decimals, amounts in Chinese capital numerals, date helpers, master-data
// id helpers, the message-box wrapper, and the constants the business
// controls and grids share.
//
// Relies on the platform's number and date rules (Numbers.h, DateUtils.h):
// every rounding here is the platform's FormatFloat rounding (halves away
// from zero on the decimal expansion). Guarantees: every function is
// stateless; texts are GBK and positions count bytes unless noted; the
// lenient parsers (StringToInt, StringToFloat, StringToFloatBit) never
// raise; StringToDate raises the platform's EConvertError as stated there.
//
// The argument orders are the unit's own: decimals come before the value
// (FloatToStringBit(2, x)) and the money flag before the value
// (FloatToBigMoney(true, x)). Calls with a float where the decimals belong
// are refused at compile time, so a call written the other way round cannot
// slip through as a silent conversion.
//
// SelfMessage is the application's message box (platform/ui), so a test
// sees it among the system layer's recorded boxes; SetFont, FontClone and
// rkbasicfun::GetParentForm work on the platform's TFont and controls.
#pragma once

#include <concepts>

#include "platform/classes/Classes.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/System.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

inline constexpr Currency RK_MAX_DOUBLE = Currency::FromScaled(10000000000LL * Currency::Scale);
inline constexpr Integer RK_MAX_INT = 2147483647;
inline constexpr Integer DEAFULT_DIWTH = 100;
inline constexpr Integer DEAFULT_TAG = -100;
inline constexpr Integer SELF_DSGN_MENU = -199;
inline constexpr Integer SELF_MENU_DSGN = -200;
inline constexpr Integer SELF_FACE_DSGN = -201;
inline constexpr Cardinal REFRESH_MESSAGE = 100;
inline constexpr Cardinal UPDATEGRIDDATA_MESSAGE = 101;
inline constexpr Cardinal REFRESH_FACE_MESSAGE = 102;
inline constexpr Cardinal MATCH_CHANGED_MSG = 103;
inline constexpr Cardinal REFRESH_PANEL_MESSAGE = 1074;
inline constexpr Cardinal REFRESH_GRID_RELATE_MESSAGE = 1075;
inline constexpr Cardinal BASICTREE_DISABLE = 1076;
inline constexpr Cardinal BASICTREE_ENBALE = 1077;
inline constexpr Cardinal RELATE_FUNC_REFRESH = 1078;
inline constexpr Cardinal REFRESH_TREEVIEW = 1079;
inline constexpr Cardinal REFRESH_TREEVIEW_FORM = 1080;
inline constexpr Cardinal SORT_TREEVIEW_FORM = 1081;
inline constexpr Cardinal SORT_TREEVIEW = 1082;
inline constexpr Integer SYSGRIDMOUDLENO_MSG = 19790301;
inline constexpr Integer SYSGRIDMOUDLENO_LOG = 19790302;
inline constexpr Integer SYSGRIDMOUDLENO_CUS = 19790312;
inline constexpr Integer SIZEQTY_COL_WIDTH = 40;
inline constexpr Integer DEFAULT_ROW_HEIGHT = 18;
inline constexpr Integer MAX_SIZE_COUNT = 20;
inline constexpr Integer CAPTION_PAR_COUNT = 6;   // items per field in a caption configuration string
inline constexpr Integer BASIC_LEVEL_LENGTH = 5;  // characters per level of a master-data id
inline constexpr TDateTime NullDateTime = -1;
inline constexpr TDateTime NullDate = -1;
inline constexpr TDateTime MaxDate = 10000000000.0;

// The most decimals any format here produces. A variable in the original;
// nothing assigns it.
inline Integer RK_MAX_DIGITAL = 10;

enum class TMsgStype : uint8_t { sInfo, sWarning, sError };
using enum TMsgStype;

// ------------------------------------------------------- tests and parsers

// True for "" and for a text of spaces only (a tab is content).
bool StringEmpty(std::string_view AText);
// True when every character is "0", "-" or "."; true for "".
bool IsStrZero(std::string_view AText);
// |value| < 1e-10.
bool IsZero(Extended AValue);
// Lenient: skips leading spaces and minus signs in any mix (negative when
// there was a minus), takes the digits that follow and ignores the rest;
// 0 for no digits, a blank text or a number beyond 2147483647.
Integer StringToInt(std::string_view AText);
// The platform's strict StrToIntDef.
Integer StringToIntDef(std::string_view AText, Integer ADefault);
// The platform's strict conversion of the whole text; 0 when it fails.
Extended StringToFloat(std::string_view AText);
// Lenient: the longest number at the start of the text (after spaces),
// rounded to ADigits decimals when ADigits >= 0; 0 when there is none.
Extended StringToFloatBit(std::string_view AText, Integer ADigits);
// The value cut to 15 significant digits, then rounded to ADigits decimals.
Extended FloatToFloatBit(Integer ADigits, Extended AValue);
// A valid date at fixed places: year in 1-4 (no leading zero), month in 6-7
// and day in 9-10 with two digits each; the separators are not checked.
bool DateCheckString(std::string_view AText);
// The first of "%", "(", ")", "'", ";" (tested in this order) that occurs.
bool haveSpecialChar(std::string_view AText, String& AChar);
bool haveSpecialChar(std::string_view AText);
// 1-based position counted in characters (a Chinese character counts 1);
// 0 when absent or when ASubText is empty.
Integer WidePos(std::string_view ASubText, std::string_view AText);
// Each of \ / : * ? " > < | (not allowed in file names) becomes a space.
String ReplaceSpecialWithSpace(std::string_view AText);
// The text repeated ACount times; "" for a count of 0 or less.
String RepeatChar(std::string_view AText, Integer ACount);

// ----------------------------------------------------------- number texts

// "0." and ADigits zeros (clamped to 0..RK_MAX_DIGITAL).
String GetDigitalFormatStr(Integer ADigits);
// "0." and ADigits "#" (clamped the same way).
String GetSharpDigFormatStr(Integer ADigits);
// FormatFloat of the value after cutting it to 15 (or APrecision)
// significant digits, which hides binary noise such as 2.67499999...
String FormatFloatNew(std::string_view AFormat, Extended AValue);
String FormatFloatNew(std::string_view AFormat, Integer APrecision, Extended AValue);
// FormatFloatNew, then trailing zeros after the point dropped (and the
// point with them); "0" for the value 0.
String DoubletoStringFMT(std::string_view AFormat, Double AValue);
String DoubletoStringFMT(std::string_view AFormat, Integer APrecision, Extended AValue);
// Fixed notation, 18 digits of precision, RK_MAX_DIGITAL decimals.
String FloatToString(Extended AValue);
// At most ADigits decimals, trailing zeros dropped: (2, 2.5) gives "2.5".
String FloatToStringBit(Integer ADigits, Extended AValue);
String FloatToStringBit(Integer APrecision, Integer ADigits, Extended AValue);
// Exactly ADigits decimals, after nudging the value 1e-13 away from zero
// (beyond +-1e-9) so that a stored 2.675 shows as 2.68.
String FloatToStringBitPlus0(Integer ADigits, Extended AValue);
// As FloatToStringBitPlus0, but "" when the text reads back as zero.
String FloatToStrPlus0ZeroEmpty(Integer ADigits, Extended AValue);
// Thousands grouped with ",", ADigits decimals; "" when the text is only
// zeros, points and minus signs.
String FloatToStringSemicolon(Integer ADigits, Extended AValue);
// Accounting form: grouped, exactly two decimals; -0.001 gives "-0.00".
// ADigits is not used.
String FloatToStringAccount0(Integer ADigits, Extended AValue);
// FloatToStringAccount0 with "0.00" and "-0.00" made "".
String FloatToStringAccount(Integer ADigits, Extended AValue);
// The value rounded to two decimals in Chinese capital numerals; AsMoney
// writes 元/角/分, otherwise 点. "数值太大，不能转换！" from 1e16 on.
String FloatToBigMoney(Boolean AsMoney, Extended AValue);

// Swapped arguments (value first) would convert silently; refuse them.
template <std::floating_point V, std::integral D>
Extended FloatToFloatBit(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStringBit(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStringBitPlus0(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStrPlus0ZeroEmpty(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStringSemicolon(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStringAccount0(V, D) = delete;
template <std::floating_point V, std::integral D>
String FloatToStringAccount(V, D) = delete;
template <std::floating_point V>
String FloatToBigMoney(V, bool) = delete;

// ------------------------------------------------------------------ dates

// "yyyy-mm-dd" whatever the locale.
String DateToString(Double ADate);
// Characters 1-4, 6-7 and 9-10 joined by the locale's date separator.
String FormatDate(std::string_view AText);
// A blank text first shows the error box "日期输入错误，正确格式应该是：
// 2000-01-01"; the text (rewritten by FormatDate) is read with the
// platform's StrToDate, which raises EConvertError when it cannot. The
// result is the whole day.
Double StringToDate(std::string_view AText);
// 31, 30, or for February (and any month outside 1..12) 29 or 28.
Integer DaysOfMonth(Integer AYear, Word AMonth);
Integer DaysOfMonth(Double ADate);

namespace rkbasicfun {
// Monday 0 ... Sunday 6. Qualified because the platform's DayOfWeek
// (DateUtils.h) counts from Sunday 1; both take a date, so the unqualified
// name is the platform's.
Integer DayOfWeek(Double ADate);
}  // namespace rkbasicfun

// ------------------------------------------------------------- variants

// "" for Null and Unassigned; otherwise the variant's text.
String VariantToStr(const Variant& AValue);
// 0 for Null or Unassigned; otherwise StringToInt of the variant's text, so
// 3.7 gives 3 and a date the leading number of its text.
Integer VariantToInt(const Variant& AValue);
// 0 for Null or Unassigned; otherwise the platform's conversion, which
// raises EVariantError for a text that is no number.
Extended VariantToFloat(const Variant& AValue);
// The default for Null; numbers by the platform (floats rounded to the
// nearest, halves to even); texts through StringToIntDef; anything else
// raises Exception "值“%s”不能转为Int类型".
Integer VarToIntDef(const Variant& AValue, Integer ADefault);

// False when either list is nil; otherwise the target gets the source's
// pointers in order.
Boolean CloneList(TList* ATarget, TList* ASource);

// -------------------------------------------------------- master-data ids

// The parent of a five-characters-per-level id: the id without its last
// level (10 characters or more); "00000" for a one-level id other than
// "00000"; "" for "00000" and every other length.
String GetParIdFromId(std::string_view AId);

// ------------------------------------------------------------ user interface

// The application's message box with one OK button and the icon of the
// kind (information, warning, error for sError and anything else).
void SelfMessage(const String& AText, const String& ACaption, TMsgStype AType);

// The framework font: 新宋体, 9 points, GB2312 character set.
void SetFont(TFont* AFont);
// Copies character set, name, size, style and colour from ASource.
void FontClone(TFont* ATarget, TFont* ASource);

class TForm;
namespace rkbasicfun {
// The nearest TForm among the control's parents (the control itself is not
// considered); nil when there is none. Qualified because the platform's
// GetParentForm (Controls.h) answers the outermost parent, the control
// included.
TForm* GetParentForm(TControl* AControl);
}  // namespace rkbasicfun

inline Integer Iif(Boolean ACondition, Integer ATrue, Integer AFalse) { return ACondition ? ATrue : AFalse; }
