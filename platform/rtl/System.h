// The platform's basic types, as the system's code names them.
//
// String is an 8-bit string of GBK bytes (Length, Copy and Pos count bytes,
// 1-based where the original's were); WideString is UTF-16. Extended is the
// x86 80-bit long double: the original evaluated its floating arithmetic in
// the FPU, and the invoice files show the difference.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

using String = std::string;
using AnsiString = std::string;
using WideString = std::u16string;
using AnsiChar = char;
using WideChar = char16_t;

using Integer = int32_t;
using Cardinal = uint32_t;
using Int64 = int64_t;
using Word = uint16_t;
using Byte = uint8_t;
using ShortInt = int8_t;
using SmallInt = int16_t;
using LongWord = uint32_t;
using Boolean = bool;
using Double = double;
using Single = float;
using Extended = long double;
using TDateTime = double;  // days since 1899-12-30, time as the fraction
using HWND = uint32_t;     // window handles are 32-bit, positive, never reused
using THandle = uint32_t;

static_assert(LDBL_MANT_DIG == 64, "Extended must be the x86 80-bit float");

constexpr Integer MaxInt = 2147483647;

// 1-based byte-counting helpers of the original's string runtime.
inline Integer Length(std::string_view s) { return static_cast<Integer>(s.size()); }
// Copy(S, Index, Count): Index below 1 counts as 1; out-of-range parts are cut.
String Copy(std::string_view s, Integer index, Integer count);
// Pos(Sub, S): 1-based byte position of the first occurrence, 0 when absent.
Integer Pos(std::string_view sub, std::string_view s);

// A GUID as interfaces carry it; built from the original's text form.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0, D3 = 0;
  uint8_t D4[8] = {};

  friend bool operator==(const TGUID&, const TGUID&) = default;
  // "{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}"; raises EConvertError when malformed.
  static TGUID FromString(std::string_view text);
  String ToString() const;
};

// A new random GUID (version 4); 0 (S_OK) on success, as the original's
// CreateGUID answers. Its text form is TGUID::ToString.
int32_t CreateGUID(TGUID& guid);

// Compile-time GUID from its text form, for interface declarations.
constexpr uint8_t GuidHex(char c) {
  return c >= '0' && c <= '9' ? uint8_t(c - '0') : c >= 'a' && c <= 'f' ? uint8_t(c - 'a' + 10) : uint8_t(c - 'A' + 10);
}
constexpr TGUID MakeGUID(const char (&s)[39]) {
  TGUID g{};
  auto hex = [&](int from, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v * 16 + GuidHex(s[from + i]);
    return v;
  };
  g.D1 = uint32_t(hex(1, 8));
  g.D2 = uint16_t(hex(10, 4));
  g.D3 = uint16_t(hex(15, 4));
  g.D4[0] = uint8_t(hex(20, 2));
  g.D4[1] = uint8_t(hex(22, 2));
  for (int i = 0; i < 6; ++i) g.D4[2 + i] = uint8_t(hex(25 + 2 * i, 2));
  return g;
}
