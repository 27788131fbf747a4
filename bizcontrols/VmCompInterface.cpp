#include "bizcontrols/VmCompInterface.h"

#include "platform/rtl/Encoding.h"

namespace {

// The byte index where the last character of a GBK text starts (-1 for
// an empty text).
Integer VmLastCharStart(const String& s) {
  Integer last = -1;
  for (size_t i = 0; i < s.size(); i += GBKCharLength(s, i)) last = Integer(i);
  return last;
}

}  // namespace

bool CheckCaptionHasHotKey(const String& ACaption) {
  Integer last = VmLastCharStart(ACaption);
  return last >= 0 && size_t(last) == ACaption.size() - 1 && ACaption.back() == ']';
}

String GetCaptionNoHotKey(const String& ACaption) {
  if (!CheckCaptionHasHotKey(ACaption)) return ACaption;
  if (ACaption.size() < 4) return String();
  // Whole characters only: the cut moves back to the start of the
  // character it would split.
  return ACaption.substr(0, GBKCutLength(ACaption, ACaption.size() - 4));
}
