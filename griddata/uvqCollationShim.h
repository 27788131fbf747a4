// Interim locale collation for the grid data layer: every sort, compare and
// locate of griddata calls these, and nothing else, so that the platform's
// one collation module (platform/rtl/Collation.h) replaces this file by
// aliasing the names (namespace vqCollation { using ::AnsiCompareStr; ... }).
//
// Rule kept here: letters compare alphabetically ignoring case first; for
// the case-sensitive forms, texts equal but for case order lower before
// upper at the first difference; other bytes (digits, punctuation, GBK
// double-byte characters) compare by code, so Chinese sorts in GBK order.
#pragma once

#include <string_view>

namespace vqCollation {

int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);

}  // namespace vqCollation
