// GBK, the system's text encoding, and its conversions at the edges:
// UTF-8 for the file system, SQLite and libxml2; UTF-16 for WideString.
//
// Conversions go through glibc iconv (code page 936 as "GBK"). A byte that
// does not convert becomes '?' rather than failing: texts at the edges are
// shown, not trusted.
#pragma once

#include "platform/rtl/System.h"

// A GBK lead byte (0x81-0xFE): the next byte belongs to the same character.
inline bool IsGBKLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// The bytes of the character that starts at s[i]: 2 for a lead byte with a
// byte after it, else 1 (a lead byte cut off at the end stands alone).
inline size_t GBKCharLength(std::string_view s, size_t i) {
  return IsGBKLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}
// The length of the longest start of s of at most maxBytes bytes that ends
// between characters.
inline size_t GBKCutLength(std::string_view s, size_t maxBytes) {
  size_t i = 0;
  while (i < s.size() && i + GBKCharLength(s, i) <= maxBytes) i += GBKCharLength(s, i);
  return i;
}

// Closes the converters kept between calls; later conversions open their own.
void EncodingFinalize();

String GBKToUTF8(std::string_view gbk);
String UTF8ToGBK(std::string_view utf8);
// As UTF8ToGBK, but a character GBK has no form for becomes one '?'
// however many bytes it takes (the host stand-in's texts handed to the
// plug-in); stray and cut-off bytes stay one '?' each.
String UTF8ToGBKPerCharacter(std::string_view utf8);
WideString GBKToWide(std::string_view gbk);
String WideToGBK(std::u16string_view wide);
WideString UTF8ToWide(std::string_view utf8);
String WideToUTF8(std::u16string_view wide);
