// The one collation of the program: every comparison the original made
// through the locale (string lists, sorts, "Ansi" compares) uses these
// functions; runtime names use SysUtils' ASCII CompareText instead.
//
// Relies on Encoding.h for GBK's byte structure. Guarantees a total order,
// stable across runs, that stands in for the Chinese locale's word sort
// with documented simplifications:
//   - a text is compared character by character, a GBK double-byte
//     character (lead byte 0x81-0xFE and its trail byte) being one;
//   - classes, lowest first: blanks, controls and punctuation (by byte
//     value), digits, Latin letters (alphabetical), stray high bytes, then
//     double-byte characters (Chinese and full-width forms) by GBK code;
//   - a text that is a prefix of another sorts first;
//   - case-sensitive compares first ignore letter case over the whole text
//     and only then let the first case difference decide, lower case first
//     ("a" < "A" < "ab"); case-insensitive compares fold Latin letters only.
// Not reproduced: the word sort's ignoring of hyphens and apostrophes and
// the pinyin order of the later Windows versions.
//
// Compare results are -1, 0 or 1.
#pragma once

#include "platform/rtl/System.h"

int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Appends to `key` a byte string whose unsigned byte order (memcmp, then
// length) is the order of AnsiCompareStr (caseSensitive) or AnsiCompareText
// among such keys: three bytes of primary weight per character, a
// terminator below every weight, then, when case counts, one case byte per
// character. Lets a sort compare each text's collation once instead of at
// every comparison. With `descending` every byte is inverted, which
// reverses the order (the terminator keeps shorter texts apart).
void AppendAnsiSortKey(String& key, std::string_view s, bool caseSensitive, bool descending = false);

// Latin letters only; double-byte characters pass untouched, including
// their trail bytes that look like ASCII letters.
String AnsiUpperCase(std::string_view s);
String AnsiLowerCase(std::string_view s);

// The same order for wide texts (compared through their GBK form; wide
// characters GBK cannot hold fall back to their code order).
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
bool WideSameText(std::u16string_view a, std::u16string_view b);
