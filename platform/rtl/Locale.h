// The one locale profile of the program: the original ran on Chinese
// (PRC) Windows, code page 936, and every text it formatted or parsed
// through the locale followed these settings.
//
// Relies on nothing. Guarantees: these are compile-time constants; nothing
// changes them at run time. Code that needs another layout passes an
// explicit format instead. Texts are GBK bytes (the sources are compiled
// with -fexec-charset=GBK).
//
// The values, in one place:
//   code page 936 (GBK); decimal "."; thousands ","; list separator ",";
//   date separator "-"; short date "yyyy-mm-dd"; long date "yyyy年M月d日";
//   time separator ":"; short time "h:mm"; long time "h:mm:ss" (24-hour
//   clock, no leading zero on the hour); AM/PM texts "上午"/"下午";
//   currency "￥" (GBK A3 A4) in front with 2 decimals ("￥1.00", currency format 0) and
//   the minus after the symbol for negatives ("￥-1.00", negative format 2);
//   first day of the week Monday; two-digit years in a window of 50 years
//   around the current year.
#pragma once

#include "platform/rtl/System.h"

inline constexpr Word LocaleCodePage = 936;
// The system locale is East Asian (the platform's SysLocale.FarEast).
inline constexpr bool SysLocaleFarEast = true;

inline constexpr char DecimalSeparator = '.';
inline constexpr char ThousandSeparator = ',';
inline constexpr char ListSeparator = ',';

inline constexpr char DateSeparator = '-';
inline constexpr char TimeSeparator = ':';
inline constexpr const char* ShortDateFormat = "yyyy-mm-dd";
inline constexpr const char* LongDateFormat = "yyyy'年'm'月'd'日'";
inline constexpr const char* ShortTimeFormat = "h:mm";
inline constexpr const char* LongTimeFormat = "h:mm:ss";
inline constexpr const char* TimeAMString = "上午";
inline constexpr const char* TimePMString = "下午";

// Two-digit years: read as the year nearest the current one within a window
// reaching this many years back.
inline constexpr Integer TwoDigitYearCenturyWindow = 50;

// The locale's yen sign as code page 936 has it: the full-width "￥"
// (bytes A3 A4); the narrow U+00A5 does not exist in GBK.
inline constexpr const char* CurrencyString = "￥";
// 0: symbol in front, no space ("￥1.00").
inline constexpr Byte CurrencyFormat = 0;
// 2: symbol, minus, number ("￥-1.00").
inline constexpr Byte NegCurrFormat = 2;
inline constexpr Byte CurrencyDecimals = 2;

// The Windows numbering of the locale's first weekday: 0 is Monday.
inline constexpr Integer LocaleFirstDayOfWeek = 0;

// Month and day names, index 0 for January and for Sunday (the original's
// arrays were 1-based; callers subtract one).
inline constexpr const char* ShortMonthNames[12] = {"一月", "二月", "三月", "四月",   "五月",   "六月",
                                                     "七月", "八月", "九月", "十月", "十一月", "十二月"};
inline constexpr const char* LongMonthNames[12] = {"一月", "二月", "三月", "四月",   "五月",   "六月",
                                                    "七月", "八月", "九月", "十月", "十一月", "十二月"};
inline constexpr const char* ShortDayNames[7] = {"星期日", "星期一", "星期二", "星期三",
                                                  "星期四", "星期五", "星期六"};
inline constexpr const char* LongDayNames[7] = {"星期日", "星期一", "星期二", "星期三",
                                                 "星期四", "星期五", "星期六"};
