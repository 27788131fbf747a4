// The records that owner drawing and the common controls' notifications
// carry (the platform's NMHDR, SYSTEMTIME, NMDATETIMECHANGE, DRAWITEMSTRUCT
// and MEASUREITEMSTRUCT), and the conversions between SYSTEMTIME and
// TDateTime.
//
// A child sends them to its parent window (WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM with a pointer to the record in LParam); the parent's
// TWinControl hands each to the child it names (NMHDR.hwndFrom,
// hwndItem, CtlID = the child's handle) as CN_NOTIFY, CN_DRAWITEM,
// CN_MEASUREITEM and answers what the child answered.
#pragma once

#include "platform/ui/Controls.h"

struct TNMHdr {
  HWND hwndFrom = 0;
  uintptr_t idFrom = 0;
  int32_t code = 0;
};

struct TSystemTime {
  Word wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
  // All eight parts zero: the picker's own check box was cleared.
  bool IsZero() const {
    return (wYear | wMonth | wDayOfWeek | wDay | wHour | wMinute | wSecond | wMilliseconds) == 0;
  }
};

struct TNMDateTimeChange {
  TNMHdr nmhdr;
  uint32_t dwFlags = 0;  // GDT_VALID or GDT_NONE
  TSystemTime st;
};

struct TDrawItemStruct {
  uint32_t CtlType = 0;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;
  uint32_t itemAction = 0;
  uint32_t itemState = 0;  // ODS_*
  HWND hwndItem = 0;
  HDC hDC = nullptr;
  TRect rcItem;
  uintptr_t itemData = 0;
};

struct TMeasureItemStruct {
  uint32_t CtlType = 0;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;
  uint32_t itemWidth = 0;
  uint32_t itemHeight = 0;
  uintptr_t itemData = 0;
};

// The system time of a date-time value (the day of the week counted from
// Sunday 0, as the platform counts it). Values outside years 1..9999 give
// a zero record.
TSystemTime DateTimeToSystemTime(TDateTime value);
// False when the record is no valid date and time (a zero record, month
// 13, February 30 ...).
bool TrySystemTimeToDateTime(const TSystemTime& st, TDateTime& value);
