// The collation weights and the two-level compare: see Collation.h.
#include "platform/rtl/Collation.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Weight of one character: `Primary` orders characters with case ignored,
// `Upper` is the case level (lower case 0 before upper case 1).
struct TCharWeight {
  uint32_t Primary;
  int Upper;
};

enum : uint32_t {
  kPunctuation = 0x100,  // + byte
  kDigit = 0x200,        // + digit
  kLetter = 0x300,       // + letter index
  kStrayByte = 0x400,    // + byte
  kDoubleByte = 0x10000  // + (lead << 8 | trail)
};

// Reads the character at s[i] and advances i past it.
TCharWeight NextWeight(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (IsGBKLeadByte(c) && i < s.size()) {
    unsigned char trail = static_cast<unsigned char>(s[i++]);
    return {kDoubleByte + (uint32_t(c) << 8 | trail), 0};
  }
  if (c >= 'a' && c <= 'z') return {kLetter + uint32_t(c - 'a'), 0};
  if (c >= 'A' && c <= 'Z') return {kLetter + uint32_t(c - 'A'), 1};
  if (c >= '0' && c <= '9') return {kDigit + uint32_t(c - '0'), 0};
  if (c >= 0x80) return {kStrayByte + c, 0};
  return {kPunctuation + c, 0};
}

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

int Collate(std::string_view a, std::string_view b, bool caseSensitive) {
  size_t i = 0, j = 0;
  int caseOrder = 0;  // the first case difference, used only on a primary tie
  while (i < a.size() && j < b.size()) {
    TCharWeight x = NextWeight(a, i), y = NextWeight(b, j);
    if (x.Primary != y.Primary) return Sign(int64_t(x.Primary) - int64_t(y.Primary));
    if (caseOrder == 0) caseOrder = x.Upper - y.Upper;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return caseSensitive ? Sign(caseOrder) : 0;
}

// Characters GBK cannot hold all become "?" in the GBK form; where that is
// all that tells two texts apart, their code units decide.
int CompareCodeUnits(std::u16string_view a, std::u16string_view b) { return Sign(a.compare(b)); }

std::u16string FoldLatin(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return r;
}

}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, true); }

int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, false); }

bool AnsiSameStr(std::string_view a, std::string_view b) { return Collate(a, b, true) == 0; }

bool AnsiSameText(std::string_view a, std::string_view b) { return Collate(a, b, false) == 0; }

// The locale folds the same letters as the rule for names.
String AnsiUpperCase(std::string_view s) { return UpperCase(s); }

String AnsiLowerCase(std::string_view s) { return LowerCase(s); }

int WideCompareStr(std::u16string_view a, std::u16string_view b) {
  int r = Collate(WideToGBK(a), WideToGBK(b), true);
  return r != 0 ? r : CompareCodeUnits(a, b);
}

int WideCompareText(std::u16string_view a, std::u16string_view b) {
  int r = Collate(WideToGBK(a), WideToGBK(b), false);
  return r != 0 ? r : CompareCodeUnits(FoldLatin(a), FoldLatin(b));
}

bool WideSameText(std::u16string_view a, std::u16string_view b) { return WideCompareText(a, b) == 0; }
