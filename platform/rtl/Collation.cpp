// The collation weights and the two-level compare: see Collation.h.
#include "platform/rtl/Collation.h"

#include "platform/rtl/Encoding.h"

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

String MapLatin(std::string_view s, char from, char to, int delta) {
  String r(s);
  // A trail byte belongs to its character and is never mapped.
  for (size_t i = 0; i < r.size(); i += GBKCharLength(r, i))
    if (r[i] >= from && r[i] <= to) r[i] = char(r[i] + delta);
  return r;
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

void AppendAnsiSortKey(String& key, std::string_view s, bool caseSensitive, bool descending) {
  unsigned char flip = descending ? 0xFF : 0x00;
  size_t start = key.size();
  // At most three weight bytes and one case byte per input byte, plus the
  // terminator: written in place, then trimmed.
  key.resize(start + 4 * s.size() + 3);
  char* out = key.data() + start;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++chars) {
    // Weights lie in 0x100 .. 0x1FEFE: three big-endian bytes hold them.
    uint32_t w = NextWeight(s, i).Primary;
    *out++ = char((w >> 16) ^ flip);
    *out++ = char(((w >> 8) & 0xFF) ^ flip);
    *out++ = char((w & 0xFF) ^ flip);
  }
  for (int k = 0; k < 3; ++k) *out++ = char(flip);
  // Equal primaries mean equal character counts, so the case bytes line
  // up and the first difference decides, as in Collate.
  if (caseSensitive)
    for (size_t i = 0; i < s.size();) *out++ = char(NextWeight(s, i).Upper ^ flip);
  (void)chars;
  key.resize(size_t(out - key.data()));
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, true); }

int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, false); }

bool AnsiSameStr(std::string_view a, std::string_view b) { return Collate(a, b, true) == 0; }

bool AnsiSameText(std::string_view a, std::string_view b) { return Collate(a, b, false) == 0; }

String AnsiUpperCase(std::string_view s) { return MapLatin(s, 'a', 'z', 'A' - 'a'); }

String AnsiLowerCase(std::string_view s) { return MapLatin(s, 'A', 'Z', 'a' - 'A'); }

int WideCompareStr(std::u16string_view a, std::u16string_view b) {
  int r = Collate(WideToGBK(a), WideToGBK(b), true);
  return r != 0 ? r : CompareCodeUnits(a, b);
}

int WideCompareText(std::u16string_view a, std::u16string_view b) {
  int r = Collate(WideToGBK(a), WideToGBK(b), false);
  return r != 0 ? r : CompareCodeUnits(FoldLatin(a), FoldLatin(b));
}

bool WideSameText(std::u16string_view a, std::u16string_view b) { return WideCompareText(a, b) == 0; }
