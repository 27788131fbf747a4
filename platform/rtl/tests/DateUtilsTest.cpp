// Dates: encoding, FormatDateTime letters, the scanners and the clock hook.
// The letter and scanner tables were checked against Free Pascal in Delphi
// mode with this program's date settings (its English names replaced by
// the locale's).
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Fixes the process clock for one test and puts it back afterwards.
class DateUtilsClock : public testing::Test {
 protected:
  // The scanners take a missing year and the century of a two-digit year from the clock, so the
  // expected dates hold only for this fixed day.
  void SetUp() override { SetClockForTests(EncodeDate(2026, 7, 15) + EncodeTime(8, 30, 0, 0)); }
  // gtest runs TearDown even after a failed assertion, so the fixed time cannot leak into
  // TheSystemClockIsTheDefault.
  void TearDown() override { ResetClockForTests(); }
};

// A TDateTime counts days from 1899-12-30, which is 0; whole days are exact in a Double, so the
// values can be compared with ==.
TEST(DateUtils, EncodeAndDecodeRoundTrip) {
  struct Case {
    Word y, m, d;
    TDateTime value;
  } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2016, 2, 29, 42429}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
               {1899, 12, 29, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value);
    Word y, m, d;
    DecodeDate(c.value, y, m, d);
    // Packing the parts into one number, such as 20160229, checks all three with a single
    // comparison.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  // The Try form reports an impossible date by its result, the plain form raises EConvertError.
  // Years run from 1 to 9999.
  TDateTime t;
  EXPECT_FALSE(TryEncodeDate(2015, 2, 29, t));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, t));
  EXPECT_FALSE(TryEncodeDate(2016, 13, 1, t));
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  // A century year is a leap year only when 400 divides it.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2016, 2), 29);
  EXPECT_EQ(DaysInMonth(EncodeDate(2015, 2, 3)), 28);
}

TEST(DateUtils, NegativeValuesCountTheTimeForward) {
  Word y, m, d, h, n, s, ms;
  // The whole part -1 picks the day 1899-12-29 and the fraction's size, 0.25, is then added as
  // 06:00. Read as a plain number line, -1.25 would be 18:00 on 1899-12-28.
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  EXPECT_EQ(h, 6);
  // Just below midnight rounds into the next day, not to hour 24.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", EncodeDate(2016, 2, 9) + 0.9999999999), "2016-02-10 00:00:00.000");
}

// Day 1 is a Sunday, so the number is (days - 1) modulo 7, plus 1. Before day 1 a C++ remainder is
// negative and must be brought into 0 to 6: -693594 leaves -6, which becomes 1 and gives 2.
TEST(DateUtils, DayOfWeekCountsFromSundayAsOne) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2016, 2, 7)), 1);  // a Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2016, 2, 8)), 2);
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(-693593), 2);  // 0001-01-01 a Monday
}

// Some letters depend on their neighbours. "m" means minutes when it follows an hour, otherwise
// the month, so "hh:mm" gives 13:05 but "mm:ss" gives 02:07. An AM/PM marker turns an hour written
// before it to the 12-hour form, so the picture has to be searched ahead. "/" writes the locale's
// date separator, here "-".
TEST(DateUtils, FormatDateTimeLetters) {
  TDateTime d = EncodeDate(2016, 2, 9) + EncodeTime(13, 5, 7, 45);
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy/mm/dd", "2016-02-09"},
      {"yy-m-d", "16-2-9"},
      {"y", "16"},
      {"yyy", "2016"},
      {"ddd dddd", "星期二 星期二"},
      {"mmm mmmm", "二月 二月"},
      {"mmmmm", "二月"},
      {"h:n:s", "13:5:7"},
      {"hh:nn:ss.zzz", "13:05:07.045"},
      {"hhh", "13"},
      {"z zz", "45 045"},
      {"hh:mm", "13:05"},
      {"h:mm:ss z", "13:05:07 45"},
      {"mm/dd hh:mm", "02-09 13:05"},
      {"hh'时'mm'分'", "13时05分"},
      {"hh:m", "13:5"},
      {"mm:ss", "02:07"},
      {"h am/pm", "1 pm"},
      {"h AM/PM", "1 PM"},
      {"hh:nn a/p", "01:05 p"},
      {"h ampm", "1 下午"},
      {"c", "2016-02-09 13:05:07"},
      {"", "2016-02-09 13:05:07"},
      {"t|tt", "13:05|13:05:07"},
      {"ddddd", "2016-02-09"},
      {"dddddd", "2016年2月9日"},
      {"\"yyyy\"'mm'yyyy", "yyyymm2016"},
      {"x%", "x%"},
      // Characters whose trail bytes are "m", "d" and "a" stay text (and "a/p"
      // behind one is no AM/PM marker; "/" is still the date separator).
      {"yyyy\xB0\x6D\xB0\x64 h\xB0\x61/p", "2016\xB0\x6D\xB0\x64 13\xB0\x61-p"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, d), c.text) << c.format;
  // On the 12-hour clock hour 0 shows as 12 AM, while hour 12 stays 12 and becomes PM.
  EXPECT_EQ(FormatDateTime("h AM/PM", EncodeTime(0, 30, 0, 0)), "12 AM");
  EXPECT_EQ(FormatDateTime("h AM/PM", EncodeTime(12, 30, 0, 0)), "12 PM");
  // "c" drops the time at exact midnight, but the next line shows that it keeps the date even for
  // day 0.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2016, 2, 9)), "2016-02-09");
  EXPECT_EQ(FormatDateTime("c", EncodeTime(1, 2, 3, 0)), "1899-12-30 1:02:03");
  EXPECT_EQ(DateToStr(d), "2016-02-09");
  // The 45 milliseconds in d do not appear in the default texts.
  EXPECT_EQ(TimeToStr(d), "13:05:07");
  EXPECT_EQ(DateTimeToStr(d), "2016-02-09 13:05:07");
}

// A two-digit year falls in the hundred years that begin 50 years before the clock's year. With
// 2026 that is 1976 to 2075, so "76" gives 1976 and "75" gives 2075. Two parts alone are month and
// day of the current year.
TEST_F(DateUtilsClock, ScanningDates) {
  struct Case {
    const char* text;
    const char* date;  // nullptr: refused
  } cases[] = {
      {"2016-02-09", "2016-02-09"}, {"2016-2-9", "2016-02-09"},   {" 2016-2-9 ", "2016-02-09"},
      {"16-2-9", "2016-02-09"},     {"2-9", "2026-02-09"},        {"99-1-1", "1999-01-01"},
      {"76-1-1", "1976-01-01"},     {"75-1-1", "2075-01-01"},     {"0-1-1", "2000-01-01"},
      {"2016-02-09-", "2016-02-09"}, {"02016-02-09", "2016-02-09"}, {"2016/02/09", nullptr},
      {"2016-02-30", nullptr},      {"2016-02-09 10:00", nullptr}, {"20160209", nullptr},
      {"2016-02-", nullptr},        {"", nullptr},                {"2016--02", nullptr},
      {"10000-1-1", nullptr},       {"2016-02-09x", nullptr},
  };
  for (const auto& c : cases) {
    // If the scanner reported success without storing a value, -7 would show as 1899-12-23, which
    // no row expects.
    TDateTime v = -7;
    bool ok = TryStrToDate(c.text, v);
    EXPECT_EQ(ok, c.date != nullptr) << c.text;
    // A refused row has no text to compare with, and a row accepted by mistake has already failed
    // on the line above.
    if (ok && c.date) {
      EXPECT_EQ(FormatDateTime("yyyy-mm-dd", v), c.date) << c.text;
    }
  }
  try {
    StrToDate("x");
    // Reached only when nothing was raised; FAIL also leaves the test.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid date");
  }
}

// Hours alone are enough, and a marker may stand before or after the time, in English or in the
// locale's words. With a marker the hour must fit the 12-hour clock, so "13 pm" is refused and "12
// am" is hour 0. The fraction takes at most three digits.
TEST(DateUtils, ScanningTimes) {
  struct Case {
    const char* text;
    const char* time;  // nullptr: refused
  } cases[] = {
      {"10:05", "10:05:00.000"},      {"10:05:07", "10:05:07.000"},   {"10:05:07.123", "10:05:07.123"},
      {"1:5", "01:05:00.000"},        {"10", "10:00:00.000"},         {"10 pm", "22:00:00.000"},
      {"10:05 PM", "22:05:00.000"},   {"10:05am", "10:05:00.000"},    {"12 am", "00:00:00.000"},
      {"下午 3:00", "15:00:00.000"},  {" 10:05 ", "10:05:00.000"},    {"25:00", nullptr},
      {"10:60", nullptr},             {"10:05:07.1234", nullptr},     {"13 pm", nullptr},
      {"10:", nullptr},               {"", nullptr},
  };
  for (const auto& c : cases) {
    TDateTime v = -7;
    bool ok = TryStrToTime(c.text, v);
    EXPECT_EQ(ok, c.time != nullptr) << c.text;
    if (ok && c.time) {
      EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", v), c.time) << c.text;
    }
  }
  EXPECT_THROW(StrToTime("x"), EConvertError);
}

TEST(DateUtils, ScanningDateTimes) {
  const char* fmt = "yyyy-mm-dd hh:nn:ss";
  EXPECT_EQ(FormatDateTime(fmt, StrToDateTime("2016-02-09 10:05:07")), "2016-02-09 10:05:07");
  EXPECT_EQ(FormatDateTime(fmt, StrToDateTime("2016-02-09 ")), "2016-02-09 00:00:00");
  // A time without a date falls on day 0.
  EXPECT_EQ(FormatDateTime(fmt, StrToDateTime("10:05")), "1899-12-30 10:05:00");
  try {
    // A good date does not save a bad time: both parts must scan, and the message quotes the whole
    // text.
    StrToDateTime("2016-02-09 25:00");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2016-02-09 25:00' is not a valid date and time");
  }
}

// Date is the whole-day part of the clock and Time the fraction, which is why Time shows day 0
// when it is formatted with a date.
TEST_F(DateUtilsClock, NowDateAndTimeReadTheOneClock) {
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", Now()), "2026-07-15 08:30");
  EXPECT_EQ(Date(), EncodeDate(2026, 7, 15));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Time()), "1899-12-30 08:30:00.000");
}

// A plain TEST, not TEST_F: the fixture would replace the clock this test looks at.
TEST(DateUtils, TheSystemClockIsTheDefault) {
  EXPECT_EQ(GetNowHook, &SysNow);
  // Needs a machine whose own clock is set later than the start of 2020.
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

}  // namespace
