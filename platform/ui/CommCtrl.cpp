/*
 * Converts date-time values to system time records and back, testing the range before either
 * conversion.
 */
#include "platform/ui/CommCtrl.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"

TSystemTime DateTimeToSystemTime(TDateTime value) {
  TSystemTime st;
  if (!(value > -693594.0 && value < 2958466.0)) return st;
  Word y, m, d, h, n, s, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  st.wYear = y;
  st.wMonth = m;
  st.wDay = d;
  st.wDayOfWeek = Word(::DayOfWeek(value) - 1);
  st.wHour = h;
  st.wMinute = n;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

bool TrySystemTimeToDateTime(const TSystemTime& st, TDateTime& value) {
  if (st.wYear < 1 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInAMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return false;
  TDateTime date = EncodeDate(st.wYear, st.wMonth, st.wDay);
  TDateTime time = EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  // A date before day zero is negative while its time of day is not, so the time is subtracted to
  // keep it in the fraction: day -2 at 06:00 becomes -2.25, not -1.75.
  value = date < 0 ? date - time : date + time;
  return true;
}
