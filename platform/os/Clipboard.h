// The clipboard: one text (GBK) for the whole process, kept by the system
// layer so that host and plug-in copy and paste to each other.
//
// Only the text format exists (CF_TEXT). Open and Close bracket a group of
// changes as the original's did; here they only count, since the one text
// changes atomically anyway.
#pragma once

#include "platform/rtl/SysUtils.h"

constexpr uint16_t CF_TEXT = 1;

class TClipboard {
 public:
  String AsText() const;
  void SetAsText(const String& text);
  bool HasText() const;
  // CF_TEXT while there is a text; every other format is never held.
  bool HasFormat(uint16_t format) const { return format == CF_TEXT && HasText(); }
  void Clear() { SetAsText(String()); }
  void Open() { ++FOpenCount; }
  void Close() {
    if (FOpenCount > 0) --FOpenCount;
  }
  bool IsOpen() const { return FOpenCount > 0; }

 private:
  Integer FOpenCount = 0;
};

// This copy's clipboard object (everything but the open count lives in the
// layer).
TClipboard& Clipboard();
