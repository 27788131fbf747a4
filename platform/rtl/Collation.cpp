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

// Sort-key ranks of the single-byte characters, in the order of their
// weights above: punctuation and controls by byte, digits, letters (both
// cases one rank), stray high bytes by byte. Rank 0 is kept free for the
// key's case-level separator.
struct TRankTable {
  uint8_t Rank[256];
  uint8_t Last;
};

constexpr bool IsAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(unsigned c) { return c >= '0' && c <= '9'; }

constexpr TRankTable MakeRanks() {
  TRankTable t{};
  unsigned r = 1;
  for (unsigned c = 0; c < 0x80; ++c)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) t.Rank[c] = uint8_t(r++);
  for (unsigned c = '0'; c <= '9'; ++c) t.Rank[c] = uint8_t(r++);
  for (unsigned k = 0; k < 26; ++k) {
    t.Rank['a' + k] = t.Rank['A' + k] = uint8_t(r);
    ++r;
  }
  for (unsigned c = 0x80; c < 0x100; ++c) t.Rank[c] = uint8_t(r++);
  t.Last = uint8_t(r - 1);
  return t;
}

constexpr TRankTable kRanks = MakeRanks();
// Double-byte characters weigh more than every single-byte one.
constexpr uint8_t kDoubleByteMark = kRanks.Last + 1;
static_assert(kRanks.Last == 230 && kDoubleByteMark == 0xE7);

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

void AppendAnsiSortKey(String& key, std::string_view text, bool caseInsensitive) {
  key.reserve(key.size() + text.size() + text.size() / 2 + 1);
  size_t letters = 0;
  bool anyUpper = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (IsGBKLeadByte(c) && i < text.size()) {
      key += char(kDoubleByteMark);
      key += char(c);
      key += text[i++];
      continue;
    }
    key += char(kRanks.Rank[c]);
    if (IsAsciiLetter(c)) {
      ++letters;
      anyUpper = anyUpper || c <= 'Z';
    }
  }
  // All lower case is the case level's lowest value, so a text without an
  // upper-case letter needs no case part: its key is a prefix of the key of
  // every text that differs from it in case only.
  if (caseInsensitive || !anyUpper) return;
  key += '\0';
  size_t start = key.size();
  key.append((letters + 7) / 8, '\0');
  size_t bit = 0;
  for (size_t i = 0; i < text.size(); i += GBKCharLength(text, i)) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsAsciiLetter(c)) continue;
    if (c <= 'Z') key[start + bit / 8] = char(uint8_t(key[start + bit / 8]) | (0x80u >> (bit % 8)));
    ++bit;
  }
}

String AnsiSortKey(std::string_view text, bool caseInsensitive) {
  String key;
  AppendAnsiSortKey(key, text, caseInsensitive);
  return key;
}

void AppendDelimitedSortKey(String& key, std::string_view text, bool caseInsensitive, bool descending) {
  String plain;
  AppendAnsiSortKey(plain, text, caseInsensitive);
  char flip = descending ? char(0xFF) : char(0);
  key.reserve(key.size() + plain.size() + 2);
  for (char c : plain) {
    key += char(c ^ flip);
    if (c == 0) key += char(0xFF ^ flip);
  }
  key += flip;
  key += char(0x01 ^ flip);
}
