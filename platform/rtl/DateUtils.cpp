// Calendar arithmetic, FormatDateTime and the date/time scanners: see
// DateUtils.h. Day numbers are converted with the proleptic Gregorian
// civil-date algorithm over whole days, so no time zone or C library
// calendar is involved; the clock is the system layer's.
#include "platform/rtl/DateUtils.h"

#include "platform/sys/SysLayer.h"

#include <cmath>
#include <ctime>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr Int64 kMinDay = 1 - DateDelta;  // 0001-01-01
constexpr Int64 kMaxDay = 2958465;        // 9999-12-31

// Days since 1899-12-30 of a civil date (any year, month 1..12).
Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last, so January and February belong to the year
  // before.
  y -= m <= 2;
  // Integer division truncates towards zero; the shift by 399 makes it round down for negative
  // years, so yoe stays in 0..399.
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Month lengths from March on follow (153 * mp + 2) / 5: March 1 gives 0, and February 29 gives
  // 337 + 28 = 365, the last possible day.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 days lie between 0000-03-01 and 1970-01-01. For 1899-12-30, era 4 and doe 109511 give
  // 693899 - 719468 + 25569 = 0, this count's day zero.
  return era * 146097 + Int64(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

// Undoes DaysFromCivil step by step; the two must share the same constants and the same
// March-based year.
void CivilFromDays(Int64 days, Int64& y, unsigned& m, unsigned& d) {
  Int64 z = days - 25569 + 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Removes the leap days before dividing by 365. The last term matters on the final day of an
  // era: for doe 146096, (146096 - 100 + 4 - 1) / 365 is 399, while without it the result would be
  // 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that DaysFromCivil took off.
  y = Int64(yoe) + era * 400 + (m <= 2);
}

// The day and millisecond of a TDateTime, with a time that rounds up to
// midnight carried into the day.
struct TDayAndTime {
  Int64 Day = 0;
  // After Split this lies in 0..MSecsPerDay - 1 and counts forward from midnight, also when Day is
  // negative.
  Int64 MSec = 0;
};

// Truncates towards zero and takes the fraction's absolute value, so -1.25 becomes day -1 with
// 21600000 ms, which is 06:00.
TDayAndTime Split(TDateTime value) {
  TDayAndTime r;
  // NaN, infinities and huge values must stop here, because converting them to Int64 would be
  // undefined. DecodeDate then reports zeros and DecodeTime midnight.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    r.Day = kMaxDay + 1;  // far outside every valid date
    return r;
  }
  double whole = std::trunc(value);
  r.Day = Int64(whole);
  r.MSec = std::llround(std::fabs(value - whole) * MSecsPerDay);
  // 1.9999999999 rounds to 86400000 ms and becomes day 2 with 0 ms. Without the carry DecodeTime
  // would return hour 24.
  if (r.MSec >= MSecsPerDay) {
    r.MSec -= MSecsPerDay;
    r.Day += value < 0 ? -1 : 1;
  }
  return r;
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  static constexpr Word kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 0 also serves TryEncodeDate, where any day of at least 1 exceeds it, so a bad month is
  // refused without a check of its own.
  if (month < 1 || month > 12) return 0;
  return Word(kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0));
}

// A date outside the valid range decodes to month 0, so the result is 0.
Word DaysInMonth(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return DaysInAMonth(y, m);
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  // On failure the caller's date is left untouched.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month)) return false;
  date = TDateTime(DaysFromCivil(year, month, day));
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  Int64 days = Split(date).Day;
  // The range is checked before the year is narrowed to Word, so an outlying year cannot come out
  // as a plausible one.
  if (days < kMinDay || days > kMaxDay) {
    year = month = day = 0;
    return;
  }
  Int64 y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  year = Word(y), month = Word(m), day = Word(d);
}

bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time) {
  if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
  // Adds up whole milliseconds first and divides once, so there is a single rounding: 13:05:07 is
  // 47107000 ms, about 0.54522 of a day.
  time = TDateTime(Int64(hour) * 3600000 + Int64(minute) * 60000 + Int64(second) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec) {
  Int64 ms = Split(time).MSec;
  hour = Word(ms / 3600000);
  minute = Word(ms / 60000 % 60);
  second = Word(ms / 1000 % 60);
  msec = Word(ms % 1000);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& minute, Word& second,
                    Word& msec) {
  // Both calls go through Split, so when a time rounds up to midnight the date and the time see
  // the same carry.
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

Integer DayOfWeek(TDateTime date) {
  Int64 n = (Split(date).Day + DateDelta) % 7;  // day 1 (0001-01-01) was a Monday
  // The remainder is negative for days far enough before year 1. Lifting it keeps the result in
  // 1..7, which the day name lookup in Write needs for its index.
  if (n < 0) n += 7;
  return Integer(n) + 1;
}

// ---------------------------------------------------------- FormatDateTime

namespace {

// Changes ASCII letters only, whatever the C locale, so GBK bytes pass through unaltered.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool StartsWithNoCase(std::string_view s, size_t i, std::string_view word) {
  // Needs i <= s.size(); beyond that the unsigned subtraction would wrap and the loop would read
  // past the end.
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (Upper(s[i + k]) != Upper(word[k])) return false;
  return true;
}

String Two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Formats one value; `Use12Hour` is decided once per format string, since
// an "h" is 12-hour when an AM/PM marker appears anywhere in the format.
class TDateTimeWriter {
 public:
  explicit TDateTimeWriter(TDateTime value) : FValue(value) {
    DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec);
  }

  // Appends to FOut and calls itself for the letters that stand for a locale format. The 12-hour
  // choice and lastToken are local, so a nested format neither sees nor changes those of its
  // caller.
  void Write(std::string_view format, int depth) {
    if (depth > 2) return;  // nested formats ("c" in the short date format) stop here
    bool use12Hour = HasAmPm(format);
    char lastToken = ' ';
    for (size_t i = 0; i < format.size();) {
      char c = format[i];
      char token = Upper(c);
      // A double-byte character is text, also when its trail byte looks
      // like a format letter.
      if (GBKCharLength(format, i) == 2) {
        FOut.append(format.substr(i, 2));
        i += 2;
        continue;
      }
      if (c == '\'' || c == '"') {
        size_t j = format.find(c, i + 1);
        // An unclosed quote makes the rest of the format literal; i then passes the end and the
        // loop stops.
        if (j == std::string_view::npos) j = format.size();
        FOut.append(format.substr(i + 1, j - i - 1));
        i = j + 1;
        continue;
      }
      size_t count = 1;
      while (i + count < format.size() && Upper(format[i + count]) == token) ++count;
      switch (token) {
        case 'Y':
          FOut += count <= 2 ? Two(FYear % 100) : Padded(FYear, 4);
          break;
        case 'M':
          // In "hh:mm" the colon leaves lastToken at H, so mm is the minute. That M then becomes
          // lastToken, so a further m means the month again.
          if (lastToken == 'H') {
            FOut += count == 1 ? std::to_string(FMinute) : Two(FMinute);
            break;
          }
          // A date outside the range has month 0: m and mm write it as a number, while the name
          // forms write nothing, since the index would be -1.
          if (count <= 2) FOut += count == 1 ? std::to_string(FMonth) : Two(FMonth);
          else if (FMonth >= 1) FOut += count == 3 ? ShortMonthNames[FMonth - 1] : LongMonthNames[FMonth - 1];
          break;
        case 'D':
          if (count <= 2) FOut += count == 1 ? std::to_string(FDay) : Two(FDay);
          else if (count <= 4) FOut += (count == 3 ? ShortDayNames : LongDayNames)[DayOfWeek(FValue) - 1];
          else Write(count == 5 ? ShortDateFormat : LongDateFormat, depth + 1);
          break;
        case 'H': {
          unsigned h = FHour;
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          if (use12Hour) h = h % 12 == 0 ? 12 : h % 12;
          FOut += count == 1 ? std::to_string(h) : Two(h);
          break;
        }
        case 'N':
          FOut += count == 1 ? std::to_string(FMinute) : Two(FMinute);
          break;
        case 'S':
          FOut += count == 1 ? std::to_string(FSecond) : Two(FSecond);
          break;
        case 'Z':
          FOut += count == 1 ? std::to_string(FMSec) : Padded(FMSec, 3);
          break;
        case 'T':
          Write(count == 1 ? ShortTimeFormat : LongTimeFormat, depth + 1);
          break;
        case 'C':
          Write(ShortDateFormat, depth + 1);
          // Milliseconds count too, so half a second past midnight still writes the time.
          if (FHour || FMinute || FSecond || FMSec) {
            FOut += ' ';
            Write(LongTimeFormat, depth + 1);
          }
          break;
        case 'A':
          // The marker's own length replaces the run length, which covers only the repeated letter
          // a.
          count = AmPm(format, i);
          break;
        case '/':
          FOut += DateSeparator;
          // Consumes one character of the run, so "//" writes the separator twice.
          count = 1;
          break;
        case ':':
          FOut += TimeSeparator;
          count = 1;
          break;
        default:
          FOut.append(format.substr(i, count));
          break;
      }
      // Separators, markers and literal text do not reset lastToken, which lets an m find its h
      // across them.
      if (String("YMDHNSZTC").find(token) != String::npos) lastToken = token;
      i += count;
    }
  }

  // Moves the text out, so it can be fetched once only.
  String Result() { return std::move(FOut); }

 private:
  TDateTime FValue;
  Word FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec;
  String FOut;

  static String Padded(unsigned v, size_t width) {
    String s = std::to_string(v);
    return s.size() < width ? String(width - s.size(), '0') + s : s;
  }

  // Must recognise the same three spellings as AmPm and skip quoted text as Write does, or the
  // hour and the marker would disagree.
  static bool HasAmPm(std::string_view format) {
    for (size_t i = 0; i < format.size(); i += GBKCharLength(format, i)) {
      char c = format[i];
      if (c == '\'' || c == '"') {
        size_t j = format.find(c, i + 1);
        if (j == std::string_view::npos) return false;
        // Stops on the closing quote; the loop's own step then moves past it.
        i = j;
        continue;
      }
      if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
          StartsWithNoCase(format, i, "ampm"))
        return true;
    }
    return false;
  }

  // Writes the marker at format[i] ('a' or 'A') and returns its length.
  size_t AmPm(std::string_view format, size_t i) {
    bool pm = FHour >= 12;
    if (StartsWithNoCase(format, i, "am/pm")) {
      FOut.append(format.substr(pm ? i + 3 : i, 2));  // "AM"/"pm" in the format's own case
      return 5;
    }
    if (StartsWithNoCase(format, i, "a/p")) {
      FOut += format[pm ? i + 2 : i];
      return 3;
    }
    if (StartsWithNoCase(format, i, "ampm")) {
      FOut += pm ? TimePMString : TimeAMString;
      return 4;
    }
    // An a that starts no marker is plain text.
    FOut += format[i];
    return 1;
  }
};

}  // namespace

String FormatDateTime(std::string_view format, TDateTime value) {
  TDateTimeWriter w(value);
  w.Write(format.empty() ? std::string_view("c") : format, 0);
  return w.Result();
}

String DateToStr(TDateTime date) { return FormatDateTime("ddddd", date); }

String TimeToStr(TDateTime time) { return FormatDateTime("tt", time); }

String DateTimeToStr(TDateTime dateTime) { return FormatDateTime("c", dateTime); }

// ---------------------------------------------------------------- scanning

namespace {

// A cursor over the text being scanned.
struct TScanner {
  std::string_view S;
  size_t Pos = 0;

  void SkipBlanks() {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }
  bool AtEnd() const { return Pos >= S.size(); }
  bool Char(char c) {
    // The blanks stay consumed even when c is not found.
    SkipBlanks();
    if (Pos < S.size() && S[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  // Up to 9 digits after blanks; `digits` tells how many were read.
  bool Number(Int64& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9') {
      // Nine digits keep the value below a billion, so the sum cannot overflow.
      if (++digits > 9) return false;
      value = value * 10 + (S[Pos++] - '0');
    }
    return digits > 0;
  }
  bool Word(std::string_view w) {
    SkipBlanks();
    if (!StartsWithNoCase(S, Pos, w)) return false;
    Pos += w.size();
    return true;
  }
};

bool ScanDate(TScanner& sc, TDateTime& date) {
  Int64 n1, n2, n3;
  int l1, l2, l3;
  if (!sc.Number(n1, l1) || !sc.Char(DateSeparator) || !sc.Number(n2, l2)) return false;
  Int64 year, month, day;
  int yearDigits;
  size_t afterTwo = sc.Pos;
  if (sc.Char(DateSeparator) && sc.Number(n3, l3)) {
    year = n1, month = n2, day = n3, yearDigits = l1;
    sc.Char(DateSeparator);  // a trailing separator is allowed
  } else {
    // No third number could be read, so the scan returns to the end of the second and takes a
    // separator there as the trailing one.
    sc.Pos = afterTwo;
    sc.Char(DateSeparator);
    Word y, m, d;
    DecodeDate(Now(), y, m, d);
    // Counting the current year as four digits keeps it out of the century window below.
    year = y, month = n1, day = n2, yearDigits = 4;
  }
  if (yearDigits <= 2 && year <= 99) {
    Word cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    // With the current year 2016 and a window of 50 the start is 1966: 66 becomes 1966, while 65
    // gives 1965, lies before the start and becomes 2065. A year typed as 0065 has four digits and
    // stays 65.
    Int64 windowStart = Int64(cy) - TwoDigitYearCenturyWindow;
    year += windowStart / 100 * 100;
    if (year < windowStart) year += 100;
  }
  // Tests the upper limits before the casts to Word; TryEncodeDate refuses zeros and days the
  // month lacks.
  if (year > 9999 || month > 12 || day > 31) return false;
  return TryEncodeDate(::Word(year), ::Word(month), ::Word(day), date);
}

// "AM"/"PM" or the locale's markers; -1 when none.
int ScanAmPm(TScanner& sc) {
  // The result is the offset ScanTime adds to the hour, 0 or 12.
  if (sc.Word(TimeAMString) || sc.Word("AM")) return 0;
  if (sc.Word(TimePMString) || sc.Word("PM")) return 12;
  return -1;
}

bool ScanTime(TScanner& sc, TDateTime& time) {
  int base = ScanAmPm(sc);
  Int64 h, n = 0, s = 0, ms = 0;
  int digits;
  if (!sc.Number(h, digits)) return false;
  if (sc.Char(TimeSeparator)) {
    if (!sc.Number(n, digits)) return false;
    if (sc.Char(TimeSeparator)) {
      if (!sc.Number(s, digits)) return false;
      // The digits are a plain count of milliseconds: ".5" means 5 ms, not half a second.
      if (sc.Char(DecimalSeparator) && !sc.Number(ms, digits)) return false;
    }
  }
  if (base < 0) base = ScanAmPm(sc);
  if (base >= 0) {
    if (h == 0 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    h = h % 12 + base;
  }
  // Callers test AtEnd straight after this function, so trailing blanks must be gone.
  sc.SkipBlanks();
  if (h > 23 || n > 59 || s > 59 || ms > 999) return false;
  return TryEncodeTime(::Word(h), ::Word(n), ::Word(s), ::Word(ms), time);
}

}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& value) {
  TScanner sc{s};
  TDateTime d;
  if (!ScanDate(sc, d)) return false;
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value) {
  TScanner sc{s};
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value) {
  TScanner sc{s};
  TDateTime d, t = 0;
  if (ScanDate(sc, d)) {
    sc.SkipBlanks();
    if (sc.AtEnd() || (ScanTime(sc, t) && sc.AtEnd())) {
      // Day -1 with 06:00 has to become -1.25; adding would give -0.75, which is day 0 at 18:00.
      value = d < 0 ? d - t : d + t;  // the fraction counts forward from midnight
      return true;
    }
  }
  // Starts again from the first character, as the date attempt may have consumed part of the text.
  return TryStrToTime(s, value);
}

TDateTime StrToDate(std::string_view s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) throw EConvertError("'" + String(s) + "' is not a valid date");
  return v;
}

TDateTime StrToTime(std::string_view s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) throw EConvertError("'" + String(s) + "' is not a valid time");
  return v;
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) throw EConvertError("'" + String(s) + "' is not a valid date and time");
  return v;
}

// ------------------------------------------------------------------ clock

// One clock per process: the system layer's, which tests and the modal
// driver freeze and move.
TDateTime (*GetNowHook)() = SysNow;

void SetClockForTests(TDateTime now) { Sys().SetNow(now); }

// This is the same call as SetClockForTests(0), so the clock cannot be frozen at day 0 itself.
void ResetClockForTests() { Sys().SetNow(0); }

TDateTime Now() { return GetNowHook(); }

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // Reads the clock once, so both parts belong to one instant. Separate calls of Date and Time can
  // fall on either side of midnight.
  TDateTime n = Now();
  return std::fabs(n - std::trunc(n));
}
