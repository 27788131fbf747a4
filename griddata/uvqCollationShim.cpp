// Interim locale collation; see uvqCollationShim.h.
#include "griddata/uvqCollationShim.h"

namespace vqCollation {

namespace {

template <class C>
C Fold(C c) {
  return c >= 'A' && c <= 'Z' ? C(c + 32) : c;
}

template <class C>
int Primary(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned: with a signed char the byte 0xB0 would be -80 and sort ahead of the
    // letters.
    auto x = static_cast<std::make_unsigned_t<C>>(Fold(a[i]));
    auto y = static_cast<std::make_unsigned_t<C>>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // One text is the head of the other here, so the shorter sorts first: "ab" before "abc".
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class C>
int WithCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
  int p = Primary(a, b);
  if (p != 0) return p;
  // Primary gave 0, so the sizes are equal and b[i] stays in range.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      // The two differ only in case here, so a alone decides: "aB" against "ab" gives 1.
      bool aLower = a[i] >= 'a' && a[i] <= 'z';
      return aLower ? -1 : 1;
    }
  return 0;
}

}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) { return WithCase(a, b); }
int AnsiCompareText(std::string_view a, std::string_view b) { return Primary(a, b); }
int WideCompareStr(std::u16string_view a, std::u16string_view b) { return WithCase(a, b); }
int WideCompareText(std::u16string_view a, std::u16string_view b) { return Primary(a, b); }

}  // namespace vqCollation
