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

String GBKToUTF8(std::string_view gbk);
String UTF8ToGBK(std::string_view utf8);
WideString GBKToWide(std::string_view gbk);
String WideToGBK(std::u16string_view wide);
WideString UTF8ToWide(std::string_view utf8);
String WideToUTF8(std::u16string_view wide);
