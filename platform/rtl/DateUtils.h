// Dates and times as the original kept them: TDateTime is a double
// counting days since 1899-12-30, the time of day as the fraction. Encoding,
// decoding, the original's FormatDateTime letters, the short parsers of
// StrToDate/StrToTime, and the one process clock behind Now/Date/Time.
//
// Relies on Locale.h for separators, names and default formats.
// Guarantees: valid dates run from 0001-01-01 to 9999-12-31; a negative
// TDateTime means a day before 1899-12-30 with the fraction still counting
// forward from midnight (-1.25 is 1899-12-29 06:00); a time that rounds to
// 24:00:00.000 carries into the next day instead of showing hour 24;
// invalid arguments raise EConvertError, never a wrong date.
#pragma once

#include "platform/rtl/System.h"

inline constexpr Integer HoursPerDay = 24;
inline constexpr Integer MinsPerDay = 24 * 60;
inline constexpr Integer SecsPerDay = MinsPerDay * 60;
inline constexpr Integer MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 (day 1) to 1899-12-30 (day 0 here), plus one.
inline constexpr Integer DateDelta = 693594;

bool IsLeapYear(Word year);
// Days of a month of a year; 0 for a month outside 1..12.
Word DaysInAMonth(Word year, Word month);
// Days of the month the date lies in.
Word DaysInMonth(TDateTime date);

// EncodeDate raises EConvertError "Invalid argument to date encode" for a
// year outside 1..9999 or a month or day that does not exist.
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
// Outside the valid range all three become 0.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
// EncodeTime raises EConvertError "Invalid argument to time encode" unless
// hour < 24, minute < 60, second < 60 and msec < 1000.
TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec);
bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time);
// The time of day to the nearest millisecond.
void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& minute, Word& second,
                    Word& msec);

// The platform's weekday: Sunday 1, Monday 2 ... Saturday 7. (The
// foundation's rkbasicfun::DayOfWeek counts from Monday 0; see there.)
Integer DayOfWeek(TDateTime date);

// Format letters, case-insensitive:
//   y yy: two-digit year; yyy yyyy: four digits
//   m mm: month (1 / 01); mmm: short month name; mmmm: long month name
//   d dd: day; ddd: short day name; dddd: long day name;
//   ddddd: the short date format; dddddd: the long date format
//   h hh, n nn, s ss: hour, minute, second; z: msec; zzz: three digits
//   m mm directly after an h or hh specifier (literal text between them
//   does not count) mean the minute
//   am/pm, a/p: the 12-hour clock and that marker in the format's case;
//   ampm: the 12-hour clock with the locale's AM/PM texts
//   c: short date, then " " and the long time unless the time is 00:00:00
//   t: short time format; tt: long time format
//   "/" the date separator, ":" the time separator
//   '...' and "..." literal text; every other character as it stands
// An empty format means "c".
String FormatDateTime(std::string_view format, TDateTime value);
String DateToStr(TDateTime date);          // short date: "2016-02-09"
String TimeToStr(TDateTime time);          // long time: "13:05:07"
String DateTimeToStr(TDateTime dateTime);  // "c"

// Dates are read in the short date format's order (year, month, day) with
// the date separator: two or three numbers, each up to 9 digits; with two
// numbers the year is the current one; a year of one or two digits is
// placed in the century window around the current year (Locale.h). A
// trailing separator and surrounding spaces are allowed.
// Times: hour[:minute[:second[.msec]]], optionally "AM"/"PM" or the
// locale's markers before or after (then the hour is 1..12).
// A date-time is a date, optionally followed by a time; failing that, a
// time alone.
// The Str* forms raise EConvertError "'%s' is not a valid date" (time,
// date and time).
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);

// The one process clock. Now, Date and Time read GetNowHook, which reads
// the system layer's clock (local time unless frozen). SetClockForTests
// freezes that clock at a value; ResetClockForTests returns it to the
// system's time.
extern TDateTime (*GetNowHook)();
void SetClockForTests(TDateTime now);
void ResetClockForTests();
TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day
