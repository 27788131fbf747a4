// VariantOps: the platform's comparison and arithmetic over Variant.
//
// What the framework relies on: equality and ordering of two scalar variants
// across types, by converting one side to the other's kind; arithmetic
// (+ - * /) with the platform's result kinds; conversion to an 8-bit
// string. Where a value cannot be converted, the conversion error of
// Variant.h (EVariantError "Could not convert variant of type (%s) into
// type (%s)") is raised, and the framework's comparisons catch exactly that.
//
// Rules (the platform's, as far as the system's code depends on them):
// - Null equals Null and nothing else; in an ordering Null is below every
//   other value. Empty counts as 0 against a number and as "" against a text.
// - Two texts (String or OleStr) compare by the locale's collation,
//   case-sensitive (AnsiCompareStr).
// - A text against a number, date or Boolean is converted to that kind;
//   "abc" against 1 raises the conversion error.
// - A date against anything compares as a date-time (days); two integer
//   kinds compare as 64-bit integers, two currencies by their scaled
//   integers, other numbers as doubles (True is -1, False 0).
// - Arrays cannot be compared or combined: the conversion error.
// Arithmetic: Text + Text concatenates; integers give Int64 (Integer when
// both sides are 32-bit or narrower and the result fits); Currency with
// Currency or an integer stays Currency; anything with a float gives
// Double; a date plus or minus a number stays a date, two dates subtract to
// a Double; "/" always gives a Double and raises EZeroDivide for a zero
// divisor; integer overflow moves to Double rather than wrapping.
#pragma once

#include "platform/rtl/Variant.h"

// Platform equality (A = B). Raises EVariantError when the sides cannot be
// converted to a common kind.
bool VarSameValue(const Variant& a, const Variant& b);
// Platform three-way ordering: -1, 0 or 1. Raises EVariantError like above.
int VarOrder(const Variant& a, const Variant& b);
inline bool VarLessThan(const Variant& a, const Variant& b) { return VarOrder(a, b) < 0; }

Variant VarAdd(const Variant& a, const Variant& b);
Variant VarSub(const Variant& a, const Variant& b);
Variant VarMul(const Variant& a, const Variant& b);
Variant VarDiv(const Variant& a, const Variant& b);

// The value as an 8-bit (GBK) string; raises EVariantError for Null,
// arrays and kinds without a text form (errors, interfaces).
String VarToAnsiString(const Variant& v);
