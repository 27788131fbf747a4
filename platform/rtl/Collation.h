// The one collation of the program: every comparison the original made
// through the locale (string lists, sorts, "Ansi" compares) uses these
// functions; runtime names use SysUtils' SameText/CompareText instead
// (which fold the same letters but order by byte).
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

// Latin letters only; double-byte characters pass untouched, including
// their trail bytes that look like ASCII letters.
String AnsiUpperCase(std::string_view s);
String AnsiLowerCase(std::string_view s);

// The same order for wide texts (compared through their GBK form; wide
// characters GBK cannot hold fall back to their code order).
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
bool WideSameText(std::u16string_view a, std::u16string_view b);

// Sort keys: the collation's weights as bytes. For any texts a and b,
// comparing AnsiSortKey(a) with AnsiSortKey(b) byte-wise (unsigned, a
// shorter key that is a prefix of the other first, as std::string_view's
// compare does) gives exactly AnsiCompareStr(a, b), or AnsiCompareText(a, b)
// for keys made case-insensitively. A sort computes each value's key once
// and then compares with memcmp instead of calling the collation per
// comparison. Keys are a private format of one run: never store them.
//
// Layout: one byte per single-byte character (its rank among the single-byte
// classes, 1-230), 0xE7 followed by lead and trail byte for a double-byte
// character; then, only when the text holds an upper-case Latin letter and
// the key is case-sensitive, a 0 byte and one bit per Latin letter (1 =
// upper case), most significant bit first.
void AppendAnsiSortKey(String& key, std::string_view text, bool caseInsensitive);
String AnsiSortKey(std::string_view text, bool caseInsensitive);
// The same key made self-delimiting, so keys of several fields can follow
// one another in one composite key, and reversible: with `descending` the
// order is the opposite one. A 0 byte of the key is written 0 FF and the
// key ends with 0 01; a descending key has every byte inverted.
void AppendDelimitedSortKey(String& key, std::string_view text, bool caseInsensitive, bool descending);
