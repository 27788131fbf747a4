// Comparison and arithmetic of Variant; the rules are listed in VariantOps.h.
#include "platform/rtl/VariantOps.h"

#include <cmath>

#include "platform/rtl/Collation.h"

namespace {

// The comparison class of a variant: which conversion the other side gets.
enum class TVarKind { Null, Empty, Text, Bool, Ordinal, Currency, Float, Date, Other };

// Sorts type codes into the classes that pick a conversion. Decimals held as text count as Float,
// so they are compared and calculated as doubles. Arrays and codes without a scalar value end as
// Other, which OrderScalars and Arith turn into a cast error.
TVarKind KindOf(const Variant& v) {
  if (v.IsArray()) return TVarKind::Other;
  switch (v.VType()) {
    case varNull: return TVarKind::Null;
    case varEmpty: return TVarKind::Empty;
    case varString: case varOleStr: return TVarKind::Text;
    case varBoolean: return TVarKind::Bool;
    case varCurrency: return TVarKind::Currency;
    case varSingle: case varDouble: case varFMTBcd: return TVarKind::Float;
    case varDate: case varSQLTimeStamp: return TVarKind::Date;
    default: return v.IsOrdinal() ? TVarKind::Ordinal : TVarKind::Other;
  }
}

template <class T>
int Sign3(T a, T b) {
  if (a < b) return -1;
  if (a == b) return 0;
  return 1;
}

// Texts order by the locale, as the original's variant compare did.
int CompareTexts(const String& a, const String& b) {
  int c = AnsiCompareStr(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Both sides are neither Null nor arrays.
int OrderScalars(const Variant& a, const Variant& b) {
  TVarKind ka = KindOf(a), kb = KindOf(b);
  if (ka == TVarKind::Other) a.RaiseCastError(b.VType());
  if (kb == TVarKind::Other) b.RaiseCastError(a.VType());
  if (ka == TVarKind::Empty && kb == TVarKind::Empty) return 0;
  if (ka == TVarKind::Text || kb == TVarKind::Text) {
    // Empty reads as an empty string here, so it equals "" and sorts before longer text.
    if ((ka == TVarKind::Text || ka == TVarKind::Empty) && (kb == TVarKind::Text || kb == TVarKind::Empty))
      return CompareTexts(a.AsString(), b.AsString());
    // One text against another kind: the text is converted to that kind.
    TVarKind other = ka == TVarKind::Text ? kb : ka;
    if (other == TVarKind::Bool) return Sign3(int(a.AsBoolean()), int(b.AsBoolean()));
    if (other == TVarKind::Date) return Sign3(a.AsDateTime(), b.AsDateTime());
    // "10" against Integer 9 is compared as 10.0 and 9.0 and gives 1. Text that is no number
    // raises.
    return Sign3(a.AsDouble(), b.AsDouble());
  }
  if (ka == TVarKind::Date || kb == TVarKind::Date) return Sign3(a.AsDateTime(), b.AsDateTime());
  // Two Booleans compare as 0 and 1, so False sorts before True. Against an integer the AsInt64
  // branch below applies, where True is -1 and sorts before 0.
  if (ka == TVarKind::Bool && kb == TVarKind::Bool) return Sign3(int(a.AsBoolean()), int(b.AsBoolean()));
  if (ka == TVarKind::Currency && kb == TVarKind::Currency) return Sign3(a.RawInt(), b.RawInt());
  if ((ka == TVarKind::Ordinal || ka == TVarKind::Bool || ka == TVarKind::Empty) &&
      (kb == TVarKind::Ordinal || kb == TVarKind::Bool || kb == TVarKind::Empty))
    return Sign3(a.AsInt64(), b.AsInt64());
  return Sign3(a.AsDouble(), b.AsDouble());
}

enum class TArith { Add, Sub, Mul };

bool Narrow(TVarType t) {
  return t == varShortInt || t == varByte || t == varSmallint || t == varWord || t == varInteger ||
         t == varBoolean || t == varEmpty;
}

// Keeps the result Integer when both operands are narrow and it fits: 2147483647 + 1 gives Int64
// 2147483648. A LongWord or Int64 operand makes it Int64 whatever its size.
Variant IntResult(Int64 r, const Variant& a, const Variant& b) {
  if (Narrow(a.VType()) && Narrow(b.VType()) && r >= INT32_MIN && r <= INT32_MAX) return Variant(int32_t(r));
  return Variant(r);
}

// The branch order sets the result type: array error, Null, text joining, dates, exact currency,
// exact integers, then double. Arrays are tested first, so an array with Null raises instead of
// giving Null.
Variant Arith(TArith op, const Variant& a, const Variant& b) {
  if (a.IsArray()) a.RaiseCastError(varDouble);
  if (b.IsArray()) b.RaiseCastError(varDouble);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  TVarKind ka = KindOf(a), kb = KindOf(b);
  if (ka == TVarKind::Other) a.RaiseCastError(varDouble);
  if (kb == TVarKind::Other) b.RaiseCastError(varDouble);
  // Joins only when one side is text and the other is text or Empty. "2" + "3" is "23", while "2"
  // + 3 falls through to double 5, and Empty + Empty to Integer 0.
  if (op == TArith::Add && (ka == TVarKind::Text || ka == TVarKind::Empty) &&
      (kb == TVarKind::Text || kb == TVarKind::Empty) && (ka == TVarKind::Text || kb == TVarKind::Text)) {
    if (a.VType() == varOleStr && b.VType() == varOleStr) return Variant(a.RawWStr() + b.RawWStr());
    return Variant(a.AsString() + b.AsString());
  }
  auto intLike = [](TVarKind k) { return k == TVarKind::Ordinal || k == TVarKind::Bool || k == TVarKind::Empty; };
  if (ka == TVarKind::Date || kb == TVarKind::Date) {
    double x = a.AsDateTime(), y = b.AsDateTime();
    double r = op == TArith::Add ? x + y : op == TArith::Sub ? x - y : x * y;
    bool bothDates = ka == TVarKind::Date && kb == TVarKind::Date;
    // The difference of two dates is a number of days, so it loses the date type; a date plus or
    // minus a number stays a date.
    if (op == TArith::Mul || (op == TArith::Sub && bothDates)) return Variant(r);
    return Variant::FromDate(r);
  }
  if ((ka == TVarKind::Currency || kb == TVarKind::Currency) && (ka == TVarKind::Currency || intLike(ka)) &&
      (kb == TVarKind::Currency || intLike(kb))) {
    // Plain integers are scaled too: 1.5 * 2 is 15000 * 20000 / 10000 = 30000, that is 3.0000.
    Int64 x = a.AsCurrencyRaw(), y = b.AsCurrencyRaw(), r = 0;
    bool overflow;
    if (op == TArith::Add) overflow = __builtin_add_overflow(x, y, &r);
    else if (op == TArith::Sub) overflow = __builtin_sub_overflow(x, y, &r);
    else {
      // Scaled times scaled: one of the sides is a plain integer here or
      // both are currencies; either way divide one scale back out.
      long double p = (long double)x * (long double)y / 10000.0L;
      overflow = !(std::fabs(p) < 9.2233720368547758e18L);
      r = overflow ? 0 : Int64(std::nearbyint(p));
    }
    if (overflow) throw EOverflow("Floating point overflow");
    return Variant::FromCurrencyRaw(r);
  }
  if (intLike(ka) && intLike(kb)) {
    Int64 x = a.AsInt64(), y = b.AsInt64(), r = 0;
    bool overflow = op == TArith::Add   ? __builtin_add_overflow(x, y, &r)
                    : op == TArith::Sub ? __builtin_sub_overflow(x, y, &r)
                                        : __builtin_mul_overflow(x, y, &r);
    // On overflow the wrapped r is dropped and the operation is redone in double below, so a huge
    // result loses precision instead of raising.
    if (!overflow) return IntResult(r, a, b);
  }
  double x = a.AsDouble(), y = b.AsDouble();
  return Variant(op == TArith::Add ? x + y : op == TArith::Sub ? x - y : x * y);
}

}  // namespace

// Null equals only Null. It is tested before arrays, so Null against an array is False, where
// VarOrder raises.
bool VarSameValue(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsArray()) a.RaiseCastError(b.VType());
  if (b.IsArray()) b.RaiseCastError(a.VType());
  return OrderScalars(a, b) == 0;
}

int VarOrder(const Variant& a, const Variant& b) {
  if (a.IsArray()) a.RaiseCastError(b.VType());
  if (b.IsArray()) b.RaiseCastError(a.VType());
  // Null sorts before scalar values, Empty included.
  if (a.IsNull()) return b.IsNull() ? 0 : -1;
  if (b.IsNull()) return 1;
  return OrderScalars(a, b);
}

Variant VarAdd(const Variant& a, const Variant& b) { return Arith(TArith::Add, a, b); }
Variant VarSub(const Variant& a, const Variant& b) { return Arith(TArith::Sub, a, b); }
Variant VarMul(const Variant& a, const Variant& b) { return Arith(TArith::Mul, a, b); }

// Divides as doubles whatever the operand types, so Integer 7 / 2 is 3.5. Null wins over a zero
// divisor; Empty as a divisor counts as 0 and raises.
Variant VarDiv(const Variant& a, const Variant& b) {
  if (a.IsArray()) a.RaiseCastError(varDouble);
  if (b.IsArray()) b.RaiseCastError(varDouble);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  double x = a.AsDouble(), y = b.AsDouble();
  if (y == 0) throw EZeroDivide("Floating point division by zero");
  return Variant(x / y);
}

// Null raises here, where VarToStr gives an empty string.
String VarToAnsiString(const Variant& v) { return v.AsString(); }
