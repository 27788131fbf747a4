// uvqFilter: operators, nodes, the criteria, its binary data and container.
// Relies on uvqVariant (comparisons, LIKE, soft null, the tagged variant
// stream), VariantOps (platform equality and ordering) and ComponentStream.
#include "foundation/uvqFilter.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <typeinfo>
#include <unistd.h>
#include <unordered_map>

#include "foundation/SortedSearch.h"
#include "foundation/uvqFilterConst.h"
#include "foundation/uvqVariant.h"
#include "platform/classes/ComponentStream.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Overrides.h"
#include "platform/rtl/VariantOps.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"

namespace {

// ---- small helpers ------------------------------------------------------------

String QuotedStr(const String& s) {
  // Embedded quotes are doubled so that the result stays one SQL literal: O'Neil becomes
  // 'O''Neil'. An empty text becomes two quotes with nothing between them.
  String r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

// Cuts at every separator and trims each piece, so "A; B" gives "A" and "B". The tail after the
// last separator is added even when it is empty, so the result holds at least one part; the equal
// operator relies on that when it calls back() on the field names.
std::vector<String> SplitTrimmed(const String& s, char sep) {
  std::vector<String> parts;
  size_t at = 0;
  for (size_t hit = s.find(sep); hit != String::npos; hit = s.find(sep, at)) {
    parts.push_back(Trim(s.substr(at, hit - at)));
    at = hit + 1;
  }
  parts.push_back(Trim(s.substr(at)));
  return parts;
}

// Day 1 of month m of year y; m may be one step before January or up to
// two past December.
double MonthStart(Integer y, Integer m) {
  // One step of twelve is enough for the range the callers use. In January "last month" asks for
  // month 0, which becomes December of the year before; in December "next month" asks for 13 and
  // 14, which become January and February of the year after.
  if (m < 1) {
    m += 12;
    --y;
  } else if (m > 12) {
    m -= 12;
    ++y;
  }
  return EncodeDate(Word(y), Word(m), 1);
}

// A host can replace the clock through vqFilterTodayFunc. The floor drops the time of day it may
// return, so that the date windows built from this value start at midnight.
double FilterToday() { return vqFilterTodayFunc ? std::floor(vqFilterTodayFunc()) : Date(); }

[[noreturn]] void StreamInputError() { throw EReadError("输入流错误"); }

// Runs work inside the criteria's BeginUpdate/EndUpdate; the lock is
// released also when the work fails.
template <class F>
void InUpdate(TvqFilterCriteria* c, F&& work) {
  // EndUpdate lowers the lock count and, once it is back at zero, reports the pending change.
  // Nested calls therefore end in one notification from the outermost. It runs on failure as well,
  // so changes made before the exception are still announced.
  c->BeginUpdate();
  try {
    work();
  } catch (...) {
    c->EndUpdate();
    throw;
  }
  c->EndUpdate();
}

// ---- the in-process table of link objects -----------------------------------------
//
// The 4-byte link-object field of the criteria stream holds a handle, never
// an address. A handle is the 1-based index of the object in this table,
// scrambled with a per-process key so that numbers from streams written by
// another process almost never decode to an index in use; 0 stands for nil.
// Entries stay for the life of the process (one per distinct link object).
struct TLinkObjectTable {
  // Plain pointers; the table frees none of the objects. Position i - 1 belongs to index i,
  // because index 0 is kept for nil.
  std::vector<TObject*> Objects;
  // The reverse of Objects, so that an object met again gets the handle it had before. EqualItems
  // compares written bytes and needs this: two references to one object must be written alike.
  std::unordered_map<TObject*, uint32_t> Index;
  uint32_t Key = 0;

  uint32_t HandleOf(TObject* obj) {
    if (!obj) return 0;
    auto it = Index.find(obj);
    uint32_t i;
    if (it != Index.end()) {
      i = it->second;
    } else {
      // Pushing first and then taking the size gives the 1-based index: the first object gets 1.
      Objects.push_back(obj);
      i = uint32_t(Objects.size());
      Index.emplace(obj, i);
    }
    return Scramble(i);
  }
  // The inverse of HandleOf. A number that decodes to 0 or past the end of the table answers nil,
  // so a handle from another process is normally lost quietly and is never used as an address.
  TObject* ObjectOf(uint32_t handle) const {
    if (handle == 0) return nullptr;
    uint32_t i = Unscramble(handle);
    if (i == 0 || i > Objects.size()) return nullptr;
    return Objects[i - 1];
  }
  // An odd multiplier is invertible modulo 2^32.
  static constexpr uint32_t kMul = 0x9E3779B1u, kInv = 0x0E8B2F51u;
  // The xor comes first and the multiplication second, and Unscramble undoes them in the opposite
  // order. With Key 5, index 3 becomes 6 * kMul; multiplying by kInv gives 6 again, and 6 xor 5 is
  // 3.
  uint32_t Scramble(uint32_t i) const { return (i ^ Key) * kMul; }
  uint32_t Unscramble(uint32_t h) const { return (h * kInv) ^ Key; }
};
// Ties the two constants together: changing one without its partner stops the build instead of
// turning every handle into a wrong index.
static_assert(TLinkObjectTable::kMul * TLinkObjectTable::kInv == 1u, "inverse multiplier");

TLinkObjectTable* GLinkObjects = nullptr;

TLinkObjectTable& LinkObjects() {
  // Built on first use, so a criteria can write link objects even when nobody has called
  // uvqFilterInitialize.
  if (!GLinkObjects) uvqFilterInitialize();
  return *GLinkObjects;
}

}  // namespace

double (*vqFilterTodayFunc)() = nullptr;

void uvqFilterInitialize() {
  // A second call keeps the existing table. Replacing it would change the key and make the handles
  // already written unreadable.
  if (GLinkObjects) return;
  GLinkObjects = new TLinkObjectTable;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Multiplication and shift bind tighter than xor, so three separate terms are mixed here: the
  // nanoseconds, the multiplied seconds and the shifted process id.
  GLinkObjects->Key = uint32_t(ts.tv_nsec) ^ uint32_t(ts.tv_sec) * 2654435761u ^ uint32_t(getpid()) << 16;
}

// Clearing the pointer lets a later LinkObjects call build a new table. That table is empty and
// has a new key, so handles written before this call no longer lead to their objects.
void uvqFilterFinalize() {
  delete GLinkObjects;
  GLinkObjects = nullptr;
}

// ---- operators ------------------------------------------------------------------

TvqFilterCriteria* TvqFilterOperator::Criteria() const { return FCriteriaItem->GetCriteria(); }

String TvqFilterOperator::GetExpressionFilterText(const Variant& V) { return GetExpressionValue(V); }

// The hook for operators whose value is more than one literal. False means "not handled" and
// leaves the formatting to GetExpressionValue; the range and list operators return true for
// arrays.
bool TvqFilterOperator::PrepareExpressionValue(const Variant&, String&) { return false; }

void TvqFilterOperator::PrepareDisplayValue(String&) {}

// Turns a value into filter text: null gives NULL, dates and strings are quoted, the rest is taken
// as text. When PrepareExpressionValue handles an array it comes back here for each element, so
// FormatFilterTextValue sees the single elements but not the array as a whole.
String TvqFilterOperator::GetExpressionValue(const Variant& V) {
  String S;
  if (PrepareExpressionValue(V, S)) return S;
  TvqFilterCriteria* c = Criteria();
  if (V.IsNull()) S = "NULL";
  else if (VarIsDate(V)) S = "'" + c->ConvertDateToStr(V) + "'";
  else if (V.IsStr()) S = QuotedStr(V.AsString());
  else if (V.VType() == varBoolean) S = c->ConvertBoolToStr(V);
  else S = V.AsString();
  c->FormatFilterTextValue(CriteriaItem(), V, S);
  return S;
}

bool TvqFilterEqualOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompareEx(DataValue, CriteriaValue) == 0;
}
String TvqFilterEqualOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorEqual); }
// Several values cannot be written as one "field operator value", so an array makes
// GetItemExpression leave the whole text to GetExpressionFilterText.
bool TvqFilterEqualOperator::IsExpression() { return CriteriaItem()->Value().IsArray(); }

// For field name "A;B" and the values 1 and 2 this gives "(A = 1) AND (B = 2)". Values beyond the
// last name use the last name again, and names beyond the last value are left out.
String TvqFilterEqualOperator::GetExpressionFilterText(const Variant& V) {
  if (!V.IsArray()) return TvqFilterOperator::GetExpressionFilterText(V);
  std::vector<String> names = SplitTrimmed(CriteriaItem()->GetFieldName(), ';');
  String r;
  // i follows the array's own lower bound, which need not be 0, while n counts from 0 to pick the
  // field name and to know when a separator is due.
  for (Integer i = V.ArrayLowBound(), n = 0; i <= V.ArrayHighBound(); ++i, ++n) {
    const String& name = size_t(n) < names.size() ? names[size_t(n)] : names.back();
    if (n > 0) r += " AND ";
    r += "(" + name + " = " + GetExpressionValue(V.ArrayGet(i)) + ")";
  }
  return r;
}

String TvqFilterNotEqualOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorNotEqual); }

bool TvqFilterLessOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompareEx(DataValue, CriteriaValue) < 0;
}
String TvqFilterLessOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorLess); }

bool TvqFilterLessEqualOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompareEx(DataValue, CriteriaValue) <= 0;
}
String TvqFilterLessEqualOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorLessEqual); }

bool TvqFilterGreaterOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompareEx(DataValue, CriteriaValue) > 0;
}
String TvqFilterGreaterOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorGreater); }

bool TvqFilterGreaterEqualOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompareEx(DataValue, CriteriaValue) >= 0;
}
String TvqFilterGreaterEqualOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorGreaterEqual); }

bool TvqFilterLikeOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  // A null has no text to match; NOT LIKE answers the negation, as "<>"
  // does for a null.
  if (DataValue.IsNull()) return false;
  // Case is not handled here. The criteria's evaluation upper-cases both texts before calling, and
  // the wildcard characters come from the criteria because they can be changed there.
  TvqFilterCriteria* c = Criteria();
  return LikeStr(DataValue.AsString(), CriteriaValue.AsString(), c->PercentWildcard(), c->UnderscoreWildcard());
}

namespace {
// Sorts the pattern into begins with, ends with, contains or other. LikeOperatorByPattern takes
// its text by reference and may alter it, so a copy of the condition's value is passed.
uvqDbDefines::TvqFilterLikeOperator PatternKind(TvqFilterOperator* op) {
  String s = VarToStr(op->CriteriaItem()->Value());
  return LikeOperatorByPattern(s, op->Criteria()->PercentWildcard());
}
}  // namespace

String TvqFilterLikeOperator::DisplayText() {
  using uvqDbDefines::TvqFilterLikeOperator;
  // The caption is worked out from the current value on each call, so one operator class shows up
  // under four names. A pattern that fits none of the three simple shapes is shown as plain
  // "like".
  switch (PatternKind(this)) {
    case TvqFilterLikeOperator::floBeginsWith: return vqSFilterString(vqSFilterOperatorBeginsWith);
    case TvqFilterLikeOperator::floEndsWith: return vqSFilterString(vqSFilterOperatorEndsWith);
    case TvqFilterLikeOperator::floContains: return vqSFilterString(vqSFilterOperatorContains);
    default: return vqSFilterString(vqSFilterOperatorLike);
  }
}

String TvqFilterNotLikeOperator::DisplayText() {
  using uvqDbDefines::TvqFilterLikeOperator;
  switch (PatternKind(this)) {
    case TvqFilterLikeOperator::floBeginsWith: return vqSFilterString(vqSFilterOperatorDoesNotBeginWith);
    case TvqFilterLikeOperator::floEndsWith: return vqSFilterString(vqSFilterOperatorDoesNotEndWith);
    case TvqFilterLikeOperator::floContains: return vqSFilterString(vqSFilterOperatorDoesNotContain);
    default: return vqSFilterString(vqSFilterOperatorNotLike);
  }
}

// LikeOperatorByPattern is called for what it does to S, and the kind it returns is dropped. It is
// done only when the caption names the operator in words; otherwise the pattern is shown as
// entered.
void TvqFilterLikeOperator::PrepareDisplayValue(String& S) {
  if (Criteria()->HasOption(TvqFilterCriteriaOption::fcoShowOperatorDescription))
    LikeOperatorByPattern(S, Criteria()->PercentWildcard());
}

// Both ends belong to the range: with 10 and 20, the values 10 and 20 match and 21 does not. The
// ends are the first two elements from the lower bound, further ones are not read, and ends given
// in descending order match nothing.
bool TvqFilterBetweenOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  return VarCompare(CriteriaValue.ArrayGet(CriteriaValue.ArrayLowBound()), DataValue) <= 0 &&
         VarCompare(DataValue, CriteriaValue.ArrayGet(CriteriaValue.ArrayLowBound() + 1)) <= 0;
}
String TvqFilterBetweenOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorBetween); }
String TvqFilterNotBetweenOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorNotBetween); }
// Chooses between two spellings of the range. With TranslateBetween on, GetExpressionFilterText
// writes two comparisons; otherwise the operator's own word is followed by "low AND high" from
// PrepareExpressionValue.
bool TvqFilterBetweenOperator::IsExpression() { return Criteria()->TranslateBetween(); }

// For field F and the values 10 and 20 the text is "(F >= 10) AND (F <= 20)". It has no brackets
// around the whole; GroupExpression adds them, which keeps the AND from mixing with a neighbouring
// OR.
String TvqFilterBetweenOperator::GetExpressionFilterText(const Variant& V) {
  String f = CriteriaItem()->GetFieldName();
  Integer lo = V.ArrayLowBound();
  return "(" + f + " >= " + GetExpressionValue(V.ArrayGet(lo)) + ") AND (" + f +
         " <= " + GetExpressionValue(V.ArrayGet(lo + 1)) + ")";
}

// Refusing a non-array is what ends the recursion: GetExpressionValue calls this method again for
// each end, and a single value must then fall through to the ordinary formatting.
bool TvqFilterBetweenOperator::PrepareExpressionValue(const Variant& V, String& S) {
  if (!V.IsArray()) return false;
  Integer lo = V.ArrayLowBound();
  S = GetExpressionValue(V.ArrayGet(lo)) + " AND " + GetExpressionValue(V.ArrayGet(lo + 1));
  return true;
}

void TvqFilterBetweenOperator::PrepareDisplayValue(String& S) {
  // Criteria data holds the prepared text: read back, it has no ";" left
  // and is shown as it is, so a saved range does not grow an "与" per trip.
  size_t at = S.find(';');
  if (at == String::npos) return;
  // Only the first ";" divides the text, so any later one stays in the second part. "10;20"
  // becomes "10", the caption for "and", then "20".
  String p1 = Trim(S.substr(0, at)), p2 = at == String::npos ? String() : Trim(S.substr(at + 1));
  S = p1 + " " + vqSFilterString(vqSFilterAndCaption) + " " + p2;
}

// Stops at the first equal element. An empty list matches nothing.
bool TvqFilterInListOperator::CompareValues(const Variant& DataValue, const Variant& CriteriaValue) {
  for (Integer i = CriteriaValue.ArrayLowBound(); i <= CriteriaValue.ArrayHighBound(); ++i)
    if (VarSameValue(CriteriaValue.ArrayGet(i), DataValue)) return true;
  return false;
}
String TvqFilterInListOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorInList); }
String TvqFilterNotInListOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorNotInList); }
// With TranslateIn on, the list is written as equalities joined by OR; otherwise as the operator's
// word and a bracketed list.
bool TvqFilterInListOperator::IsExpression() { return Criteria()->TranslateIn(); }

// The values 1 and 2 give "(F = 1) OR (F = 2)". As with the range, the outer brackets come from
// GroupExpression.
String TvqFilterInListOperator::GetExpressionFilterText(const Variant& V) {
  String f = CriteriaItem()->GetFieldName(), r;
  for (Integer i = V.ArrayLowBound(); i <= V.ArrayHighBound(); ++i) {
    if (i > V.ArrayLowBound()) r += " OR ";
    r += "(" + f + " = " + GetExpressionValue(V.ArrayGet(i)) + ")";
  }
  return r;
}

// Builds "(1, 2)". As in the range operator, false for a single value lets each element be
// formatted as an ordinary literal when GetExpressionValue comes back here.
bool TvqFilterInListOperator::PrepareExpressionValue(const Variant& V, String& S) {
  if (!V.IsArray()) return false;
  S = "(";
  for (Integer i = V.ArrayLowBound(); i <= V.ArrayHighBound(); ++i) {
    if (i > V.ArrayLowBound()) S += ", ";
    S += GetExpressionValue(V.ArrayGet(i));
  }
  S += ")";
  return true;
}

void TvqFilterInListOperator::PrepareDisplayValue(String& S) {
  // Already prepared (read back from criteria data): kept as it is.
  if (S.find(';') == String::npos && S.size() >= 2 && S.front() == '(' && S.back() == ')') return;
  // "1; 2" becomes "(1, 2)" and a lone "5" becomes "(5)". The result has no ";" and is bracketed,
  // which is exactly what the test above recognises on the next pass.
  std::vector<String> parts = SplitTrimmed(S, ';');
  S = "(";
  for (size_t i = 0; i < parts.size(); ++i) S += (i ? ", " : "") + parts[i];
  S += ")";
}

// Asks the item and not the variant itself, so that fcoSoftNull also decides here what counts as
// null. The criteria value is not read.
bool TvqFilterNullOperator::CompareValues(const Variant& DataValue, const Variant&) {
  return CriteriaItem()->ValueIsNull(DataValue);
}
String TvqFilterNullOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorIsNull); }
String TvqFilterNotNullOperator::DisplayText() { return vqSFilterString(vqSFilterOperatorIsNotNull); }

// With operator descriptions on, the caption already says that the value is null, so the blank
// caption stored by AfterConstruction would only repeat it.
void TvqFilterNullOperator::PrepareDisplayValue(String& S) {
  if (Criteria()->HasOption(TvqFilterCriteriaOption::fcoShowOperatorDescription)) S.clear();
}

// The window includes FDate1 and excludes FDate2. If today is day 45000, then 45000.99 belongs to
// today and 45001 to tomorrow, so a time of day cannot fall between two windows. Nulls are
// rejected before any ordering is tried.
bool TvqFilterDateOperator::CompareValues(const Variant& DataValue, const Variant&) {
  if (CriteriaItem()->ValueIsNull(DataValue)) return false;
  return VarOrder(Variant::FromDate(FDate1), DataValue) <= 0 && VarOrder(DataValue, Variant::FromDate(FDate2)) < 0;
}

// Writes the same half-open window as CompareValues, with ">=" and "<". The two must stay in step,
// or the text and the filter would pick different records.
String TvqFilterDateOperator::GetExpressionFilterText(const Variant&) {
  String f = CriteriaItem()->GetFieldName();
  return "(" + f + " >= " + GetExpressionValue(Variant::FromDate(FDate1)) + ") AND (" + f + " < " +
         GetExpressionValue(Variant::FromDate(FDate2)) + ")";
}

namespace {
struct TToday {
  double T, W;
  Integer Y, M;
  TToday() {
    // The day is read once and the week, year and month are derived from it, so the two ends of a
    // window cannot come from different days.
    T = FilterToday();
    W = GetStartDateOfWeek(T);
    Word y, m, d;
    DecodeDate(T, y, m, d);
    Y = y;
    M = m;
  }
};
}  // namespace

// Each use defines the caption and Prepare of one date operator; From and To are expressions over
// the local t. The parameter called Word is replaced only in the macro body, so Word(...) inside
// an argument still means the type.
#define KELO_DATE_WINDOW(Name, Word, From, To) \
  String Name::DisplayText() { return vqSFilterString(Word); } \
  void Name::Prepare() {                              \
    TToday t;                                         \
    FDate1 = (From);                                  \
    FDate2 = (To);                                    \
  }
// Each window ends where the next one begins: with today at 45000, yesterday is 44999 to 45000.
// The dates are fixed when Prepare runs and are not renewed for each record, so after midnight the
// criteria has to be prepared again to move them.
KELO_DATE_WINDOW(TvqFilterYesterdayOperator, vqSFilterOperatorYesterday, t.T - 1, t.T)
KELO_DATE_WINDOW(TvqFilterTodayOperator, vqSFilterOperatorToday, t.T, t.T + 1)
KELO_DATE_WINDOW(TvqFilterTomorrowOperator, vqSFilterOperatorTomorrow, t.T + 1, t.T + 2)
KELO_DATE_WINDOW(TvqFilterLastWeekOperator, vqSFilterOperatorLastWeek, t.W - 7, t.W)
KELO_DATE_WINDOW(TvqFilterThisWeekOperator, vqSFilterOperatorThisWeek, t.W, t.W + 7)
KELO_DATE_WINDOW(TvqFilterNextWeekOperator, vqSFilterOperatorNextWeek, t.W + 7, t.W + 14)
KELO_DATE_WINDOW(TvqFilterLastMonthOperator, vqSFilterOperatorLastMonth, MonthStart(t.Y, t.M - 1), MonthStart(t.Y, t.M))
KELO_DATE_WINDOW(TvqFilterThisMonthOperator, vqSFilterOperatorThisMonth, MonthStart(t.Y, t.M), MonthStart(t.Y, t.M + 1))
KELO_DATE_WINDOW(TvqFilterNextMonthOperator, vqSFilterOperatorNextMonth, MonthStart(t.Y, t.M + 1), MonthStart(t.Y, t.M + 2))
KELO_DATE_WINDOW(TvqFilterLastYearOperator, vqSFilterOperatorLastYear, EncodeDate(Word(t.Y - 1), 1, 1), EncodeDate(Word(t.Y), 1, 1))
KELO_DATE_WINDOW(TvqFilterThisYearOperator, vqSFilterOperatorThisYear, EncodeDate(Word(t.Y), 1, 1), EncodeDate(Word(t.Y + 1), 1, 1))
KELO_DATE_WINDOW(TvqFilterNextYearOperator, vqSFilterOperatorNextYear, EncodeDate(Word(t.Y + 1), 1, 1), EncodeDate(Word(t.Y + 2), 1, 1))
#undef KELO_DATE_WINDOW

namespace {
// Gives every operator class a creation function of the same signature, so that the tables below
// can hold plain function pointers.
template <class T>
TvqFilterOperator* MakeOperator(TvqFilterCriteriaItem* item) {
  return Create<T>(item);
}
}  // namespace

// GetFilterOperatorClass indexes this table with the numeric operator kind, so the order must
// follow TvqFilterOperatorKind. From "last" on it runs week, month, year within last, this and
// next, unlike the definitions above. The same number is stored in criteria data, so moving an
// entry changes what saved filters mean.
const TvqFilterOperatorClass AOperatorClasses[vqFilterOperatorKindCount] = {
    {"TvqFilterEqualOperator", &MakeOperator<TvqFilterEqualOperator>},
    {"TvqFilterNotEqualOperator", &MakeOperator<TvqFilterNotEqualOperator>},
    {"TvqFilterLessOperator", &MakeOperator<TvqFilterLessOperator>},
    {"TvqFilterLessEqualOperator", &MakeOperator<TvqFilterLessEqualOperator>},
    {"TvqFilterGreaterOperator", &MakeOperator<TvqFilterGreaterOperator>},
    {"TvqFilterGreaterEqualOperator", &MakeOperator<TvqFilterGreaterEqualOperator>},
    {"TvqFilterLikeOperator", &MakeOperator<TvqFilterLikeOperator>},
    {"TvqFilterNotLikeOperator", &MakeOperator<TvqFilterNotLikeOperator>},
    {"TvqFilterBetweenOperator", &MakeOperator<TvqFilterBetweenOperator>},
    {"TvqFilterNotBetweenOperator", &MakeOperator<TvqFilterNotBetweenOperator>},
    {"TvqFilterInListOperator", &MakeOperator<TvqFilterInListOperator>},
    {"TvqFilterNotInListOperator", &MakeOperator<TvqFilterNotInListOperator>},
    {"TvqFilterYesterdayOperator", &MakeOperator<TvqFilterYesterdayOperator>},
    {"TvqFilterTodayOperator", &MakeOperator<TvqFilterTodayOperator>},
    {"TvqFilterTomorrowOperator", &MakeOperator<TvqFilterTomorrowOperator>},
    {"TvqFilterLastWeekOperator", &MakeOperator<TvqFilterLastWeekOperator>},
    {"TvqFilterLastMonthOperator", &MakeOperator<TvqFilterLastMonthOperator>},
    {"TvqFilterLastYearOperator", &MakeOperator<TvqFilterLastYearOperator>},
    {"TvqFilterThisWeekOperator", &MakeOperator<TvqFilterThisWeekOperator>},
    {"TvqFilterThisMonthOperator", &MakeOperator<TvqFilterThisMonthOperator>},
    {"TvqFilterThisYearOperator", &MakeOperator<TvqFilterThisYearOperator>},
    {"TvqFilterNextWeekOperator", &MakeOperator<TvqFilterNextWeekOperator>},
    {"TvqFilterNextMonthOperator", &MakeOperator<TvqFilterNextMonthOperator>},
    {"TvqFilterNextYearOperator", &MakeOperator<TvqFilterNextYearOperator>},
};

// Entry 0 stands in for equal and like, entry 1 for their negations, when the value is null.
const TvqFilterOperatorClass ANullOperatorClasses[2] = {
    {"TvqFilterNullOperator", &MakeOperator<TvqFilterNullOperator>},
    {"TvqFilterNotNullOperator", &MakeOperator<TvqFilterNotNullOperator>},
};

// ---- nodes ------------------------------------------------------------------------

TvqCustomFilterCriteriaItem::~TvqCustomFilterCriteriaItem() = default;

// Leaving the parent happens here and not in the destructor, while the object is still complete:
// RemoveItem raises feRemove, and its handlers receive the node's interface. RemoveItem also
// clears FParent, so nothing later reaches the tree.
void TvqCustomFilterCriteriaItem::BeforeDestruction() {
  if (FParent) FParent->RemoveItem(this);
  FIntfOwner = nullptr;  // the wrapper becomes a dead handle
  FFilterItem = nullptr;
  TPersistent::BeforeDestruction();
}

// A node outside a tree has no criteria to tell, and its change passes silently.
void TvqCustomFilterCriteriaItem::Changed() {
  if (TvqFilterCriteria* c = GetCriteria()) c->Changed();
}

// Climbs from parent to parent until a group that knows its criteria answers. A node that has been
// removed gets null.
TvqFilterCriteria* TvqCustomFilterCriteriaItem::GetCriteria() { return FParent ? FParent->GetCriteria() : nullptr; }

// The wrapper is made on first request and then kept, so repeated calls hand out the same one.
// FIntfOwner remembers its owner link, which BeforeDestruction cuts when the node goes.
ComPtr<IgaFilterItem> TvqCustomFilterCriteriaItem::GetFilterItem() {
  if (!FFilterItem) {
    ComPtr<TvqFilterItem> w(Create<TvqFilterItem>(this));
    FIntfOwner = w->GetOwner();
    FFilterItem = ComPtr<IgaFilterItem>(w.Get());
  }
  return FFilterItem;
}

bool TvqCustomFilterCriteriaItem::GetNodeInterface(const TGUID&, void**) { return false; }

// The part common to groups and conditions, in the order ReadMembers expects. FName and
// FDescription are written as stored: the getters of a condition fall back to its expression, and
// saving that text would freeze it as a real name. The node must be in a tree, as the criteria
// writes the link object.
void TvqCustomFilterCriteriaItem::WriteData(TStream& stream) {
  TvqFilterCriteria* c = GetCriteria();
  WriteBooleanProc(stream, GetIsItemList());
  WriteStringProc(stream, FName);
  WriteStringProc(stream, FDescription);
  c->WriteLinkObject(stream, FLinkObject);
  WriteByteProc(stream, FOptions.Byte());
}

// Groups.

TvqFilterCriteriaItemList::TvqFilterCriteriaItemList(TvqFilterCriteria* criteria, TvqFilterCriteriaItemList* parent,
                                                     TvqFilterBoolOperatorKind boolOperatorKind)
    : TvqCustomFilterCriteriaItem(parent), FBoolOperatorKind(boolOperatorKind), FCriteria(criteria) {}

TvqFilterCriteriaItemList::~TvqFilterCriteriaItemList() = default;

// Free makes each member call RemoveItem on this group, which takes it out of FItems, so the loop
// comes to an end. Going from the back leaves the positions of the others unchanged.
void TvqFilterCriteriaItemList::BeforeDestruction() {
  // Members go first, each telling this (still whole) group.
  while (!FItems.empty()) FItems.back()->Free();
  FIntfOwner = nullptr;
  FFilterListImpl = nullptr;
  TvqCustomFilterCriteriaItem::BeforeDestruction();
}

// The root has no parent and answers from FCriteria; a group without its own pointer asks upwards.
TvqFilterCriteria* TvqFilterCriteriaItemList::GetCriteria() {
  return FCriteria ? FCriteria : TvqCustomFilterCriteriaItem::GetCriteria();
}

// An index outside the list answers null and does not raise.
TvqCustomFilterCriteriaItem* TvqFilterCriteriaItemList::Items(Integer index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)] : nullptr;
}

Integer TvqFilterCriteriaItemList::IndexOf(const TvqCustomFilterCriteriaItem* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == item) return Integer(i);
  return -1;
}

void TvqFilterCriteriaItemList::SetBoolOperatorKind(TvqFilterBoolOperatorKind value) {
  if (FBoolOperatorKind == value) return;
  FBoolOperatorKind = value;
  Changed();
}

// The criteria decides which class implements the list, so a derived criteria can supply its own.
// If that object is an IvqIntfWrapper its owner link is kept, to be cut when the group is
// destroyed.
ComPtr<IgaFilterList> TvqFilterCriteriaItemList::GetFilterList() {
  if (!FFilterListImpl) {
    FFilterListImpl = GetCriteria()->CreateFilterListIntf(this);
    if (auto w = Supports<IvqIntfWrapper>(FFilterListImpl)) FIntfOwner = w->GetOwner();
  }
  return FFilterListImpl;
}

// Detach passes the reference on to the caller, who must release it. For another interface, or
// when there is no list, obj is left untouched.
bool TvqFilterCriteriaItemList::GetNodeInterface(const TGUID& iid, void** obj) {
  if (!(iid == IgaFilterList::IID)) return false;
  ComPtr<IgaFilterList> list = GetFilterList();
  if (!list) return false;
  *obj = list.Detach();
  return true;
}

TvqFilterCriteriaItem* TvqFilterCriteriaItemList::AddItem(TObject* itemLink, TvqFilterOperatorKind kind,
                                                          const Variant& value, const String& displayValue) {
  return GetCriteria()->AddItem(this, itemLink, kind, value, displayValue);
}

TvqFilterCriteriaItemList* TvqFilterCriteriaItemList::AddItemList(TvqFilterBoolOperatorKind boolOperatorKind) {
  auto* group = Create<TvqFilterCriteriaItemList>(GetCriteria(), this, boolOperatorKind);
  AppendItem(group);
  Changed();
  return group;
}

// The prepared tree is dropped before feAdd, so a handler that filters a record at once already
// sees the new member. Changed is not called here: a condition reports its change while its
// operator is created, and AddItemList does so itself.
void TvqFilterCriteriaItemList::AppendItem(TvqCustomFilterCriteriaItem* item) {
  item->FParent = this;
  FItems.push_back(item);
  GetCriteria()->DropPrepared();
  GetCriteria()->DoFilterEvent(TgaFilterEventType::feAdd, Count() - 1, item, this);
}

// The event comes first, while the item is still at index i and its parent is intact. Only then is
// it unlinked. The item is not freed: destruction calls this from BeforeDestruction, and
// RemoveItemByItemLink uses it to detach a group. An item not in the list is ignored.
void TvqFilterCriteriaItemList::RemoveItem(TvqCustomFilterCriteriaItem* item) {
  Integer i = IndexOf(item);
  if (i < 0) return;
  if (TvqFilterCriteria* c = GetCriteria()) c->DoFilterEvent(TgaFilterEventType::feRemove, i, item, this);
  FItems.erase(FItems.begin() + i);
  item->FParent = nullptr;
  if (TvqFilterCriteria* c = GetCriteria()) c->DropPrepared();
  Changed();
}

void TvqFilterCriteriaItemList::Clear() {
  // One lock around the loop turns the removals into a single notification.
  InUpdate(GetCriteria(), [&] {
    while (!FItems.empty()) FItems.back()->Free();
  });
}

void TvqFilterCriteriaItemList::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TvqFilterCriteriaItemList*>(source);
  if (!src) {
    TvqCustomFilterCriteriaItem::Assign(source);
    return;
  }
  // Replaces the content with a copy built through AddItem and AddItemList, going into nested
  // groups. Kind, item link, value and display text are carried over; names, descriptions, link
  // objects and options of the members are not.
  InUpdate(GetCriteria(), [&] {
    Clear();
    SetBoolOperatorKind(src->FBoolOperatorKind);
    for (TvqCustomFilterCriteriaItem* m : src->FItems) {
      if (auto* g = dynamic_cast<TvqFilterCriteriaItemList*>(m)) {
        AddItemList(g->FBoolOperatorKind)->Assign(g);
      } else {
        auto* it = static_cast<TvqFilterCriteriaItem*>(m);
        // GetDisplayValue returns text the operator has already prepared. The range and list
        // operators recognise such text, so it is not formatted twice in the copy.
        AddItem(it->ItemLink(), it->OperatorKind(), it->Value(), it->GetDisplayValue());
      }
    }
  });
}

// A nested group follows its common fields with the combination, the count and the members. The -1
// marker is not repeated here; it appears only where WriteItemList starts a block.
void TvqFilterCriteriaItemList::WriteData(TStream& stream) {
  TvqCustomFilterCriteriaItem::WriteData(stream);
  WriteByteProc(stream, Byte(FBoolOperatorKind));
  WriteIntegerProc(stream, Count());
  for (TvqCustomFilterCriteriaItem* m : FItems) m->WriteData(stream);
}

// Conditions.

TvqFilterCriteriaItem::TvqFilterCriteriaItem(TvqFilterCriteriaItemList* parent, TObject* itemLink,
                                             TvqFilterOperatorKind kind, const Variant& value,
                                             const String& displayValue)
    : TvqCustomFilterCriteriaItem(parent),
      FDisplayValue(displayValue),
      FItemLink(itemLink),
      FOperatorKind(kind),
      FValue(value) {}

TvqFilterCriteriaItem::~TvqFilterCriteriaItem() = default;

// The item already knows its parent at this point, though the parent does not list it yet. That is
// enough to reach the criteria, whose options help choose the operator class.
void TvqFilterCriteriaItem::AfterConstruction() {
  TvqCustomFilterCriteriaItem::AfterConstruction();
  RecreateOperator();
  if (FOperator->IsNullOperator() && FDisplayValue.empty()) FDisplayValue = vqSFilterString(vqSFilterBlankCaption);
}

// With a null value, equal and like turn into "is null" and their negations into "is not null".
// FOperatorKind itself stays as it was, so the saved kind does not change. The other kinds keep
// their own class even for a null.
const TvqFilterOperatorClass& TvqFilterCriteriaItem::GetFilterOperatorClass() {
  using K = TvqFilterOperatorKind;
  K k = FOperatorKind;
  if ((k == K::foEqual || k == K::foNotEqual || k == K::foLike || k == K::foNotLike) && ValueIsNull(FValue))
    return ANullOperatorClasses[k == K::foNotEqual || k == K::foNotLike ? 1 : 0];
  return AOperatorClasses[size_t(k)];
}

// The class depends on both the kind and the value, so the operator has to be made again after
// either changes. Changed then leads to Prepare, which gives a new date operator its window.
void TvqFilterCriteriaItem::RecreateOperator() {
  FOperator.reset();
  FOperator.reset(GetFilterOperatorClass().Create(this));
  Changed();
}

bool TvqFilterCriteriaItem::ValueIsNull(const Variant& V) { return GetCriteria()->ValueIsNull(V); }

// This and the next two must be supplied by the item class that the criteria's GetItemClass
// creates. The base versions only raise.
Variant TvqFilterCriteriaItem::GetDataValue(Integer) { throw Exception("Abstract Error"); }
String TvqFilterCriteriaItem::GetFieldCaption() { throw Exception("Abstract Error"); }
String TvqFilterCriteriaItem::GetFieldName() { throw Exception("Abstract Error"); }

// The operator rewrites a copy. FDisplayValue keeps the text as it was given, so another option
// setting can still present it differently.
String TvqFilterCriteriaItem::GetDisplayValue() {
  String s = FDisplayValue;
  FOperator->PrepareDisplayValue(s);
  return s;
}

String TvqFilterCriteriaItem::GetExpressionValue(bool caption) {
  return caption ? GetDisplayValue() : FOperator->GetExpressionValue(FValue);
}

// An empty stored description is replaced by the condition's filter text, built afresh on each
// call so that it follows the value. GetName does the same.
String TvqFilterCriteriaItem::GetDescription() {
  String d = TvqCustomFilterCriteriaItem::GetDescription();
  return d.empty() ? GetCriteria()->GetItemExpression(this, false) : d;
}

String TvqFilterCriteriaItem::GetName() {
  String n = TvqCustomFilterCriteriaItem::GetName();
  return n.empty() ? GetCriteria()->GetItemExpression(this, false) : n;
}

void TvqFilterCriteriaItem::WriteData(TStream& stream) {
  TvqCustomFilterCriteriaItem::WriteData(stream);
  WriteByteProc(stream, Byte(FOperatorKind));
  // The display text goes out as prepared, and the item link as an identifier, since a pointer
  // would mean nothing when read back. ReadMembers takes these four fields in the same order.
  WriteStringProc(stream, GetDisplayValue());
  WriteStringProc(stream, GetCriteria()->GetIDByItemLink(FItemLink));
  WriteVariantProc(stream, FValue);
}

// ---- the interface wrapper of a node ----------------------------------------------------

bool TvqFilterItem::GetInterface(const TGUID& iid, void** obj) {
  // The wrapper answers for its own interfaces first and then asks the node, which is how the
  // wrapper of a group also gives out its IgaFilterList. HaveOwner guards the second step, as the
  // wrapper may outlive its node.
  if (Offer<IgaFilterItem>(this, iid, obj) || TvqIntfWrapper::GetInterface(iid, obj)) return true;
  return HaveOwner() && FFilterItem->GetNodeInterface(iid, obj);
}

// CheckOwner stands before each use of the node in these methods, because a caller can hold the
// wrapper after the node is destroyed. A condition has no child list and answers null.
ComPtr<IgaFilterList> TvqFilterItem::GetChildFilterList() {
  CheckOwner();
  auto* g = dynamic_cast<TvqFilterCriteriaItemList*>(FFilterItem);
  return g ? g->GetFilterList() : nullptr;
}

String TvqFilterItem::GetDescription() {
  CheckOwner();
  return FFilterItem->Description();
}

bool TvqFilterItem::GetIsItemList() {
  CheckOwner();
  return FFilterItem->IsItemList();
}

TObject* TvqFilterItem::GetLinkObject() {
  CheckOwner();
  return FFilterItem->LinkObject();
}

String TvqFilterItem::GetName() {
  CheckOwner();
  return FFilterItem->Name();
}

TvqFilterItemOptions TvqFilterItem::GetOptions() {
  CheckOwner();
  return FFilterItem->Options();
}

// Null for the root, which has no parent.
ComPtr<IgaFilterList> TvqFilterItem::GetParent() {
  CheckOwner();
  return FFilterItem->Parent() ? FFilterItem->Parent()->GetFilterList() : nullptr;
}

void TvqFilterItem::SetDescription(const String& value) {
  CheckOwner();
  FFilterItem->SetDescription(value);
}

void TvqFilterItem::SetLinkObject(TObject* value) {
  CheckOwner();
  FFilterItem->SetLinkObject(value);
}

void TvqFilterItem::SetName(const String& value) {
  CheckOwner();
  FFilterItem->SetName(value);
}

void TvqFilterItem::SetOptions(TvqFilterItemOptions value) {
  CheckOwner();
  FFilterItem->SetOptions(value);
}

// ---- the criteria ---------------------------------------------------------------------

TvqFilterCriteria::TvqFilterCriteria()
    : FRoot(Create<TvqFilterCriteriaItemList>(this, nullptr, TvqFilterBoolOperatorKind::fboAnd)) {}

TvqFilterCriteria::~TvqFilterCriteria() {
  // Tearing the tree down tells nobody.
  FFilterEventList.clear();
  OnChanged = nullptr;
  // The extra lock is never released, so CheckChanges returns early while the tree falls apart and
  // neither Prepare nor Update runs.
  ++FLockCount;
  // The root goes here, while the other fields still exist: each node being destroyed calls back
  // into DoFilterEvent, DropPrepared and Changed.
  FRoot.reset();
}

// The count does not fall below zero, so a surplus call does no more than check for a pending
// change.
void TvqFilterCriteria::EndUpdate() {
  if (FLockCount > 0) --FLockCount;
  CheckChanges();
}

// The prepared tree is dropped at once, even under a lock, so that filtering during an update does
// not use old conditions. Only the notification waits for the lock.
void TvqFilterCriteria::Changed() {
  DropPrepared();
  FChanged = true;
  CheckChanges();
}

void TvqFilterCriteria::CheckChanges() {
  if (FLockCount > 0 || !FChanged) return;
  // Cleared before the work, so that a change made inside Prepare or Update is noticed as a new
  // one. Prepare comes first because a handler of OnChanged may start filtering and needs the date
  // windows in place.
  FChanged = false;
  Prepare();
  Update();
}

namespace {
// Walks the nested groups and lets every operator prepare itself; for the date operators this sets
// the window.
void PrepareGroup(TvqFilterCriteriaItemList* g) {
  for (Integer i = 0; i < g->Count(); ++i) {
    TvqCustomFilterCriteriaItem* m = g->Items(i);
    if (auto* sub = dynamic_cast<TvqFilterCriteriaItemList*>(m)) PrepareGroup(sub);
    else static_cast<TvqFilterCriteriaItem*>(m)->Operator()->Prepare();
  }
}
}  // namespace

void TvqFilterCriteria::Prepare() { PrepareGroup(FRoot.get()); }

void TvqFilterCriteria::Update() {
  if (OnChanged) OnChanged(this);
}

TvqFilterCriteriaItemClass TvqFilterCriteria::GetItemClass() {
  // The default factory. A criteria with its own item class returns another function here, and
  // AddItem creates all conditions through it.
  return [](TvqFilterCriteriaItemList* parent, TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
            const String& displayValue) -> TvqFilterCriteriaItem* {
    return Create<TvqFilterCriteriaItem>(parent, itemLink, kind, value, displayValue);
  };
}

// A null parent means the root. Creating the item marks the criteria as changed, but the lock
// holds Prepare back until the item is in its group; without it Prepare would run before the new
// operator could be reached. The group owns the returned item.
TvqFilterCriteriaItem* TvqFilterCriteria::AddItem(TvqFilterCriteriaItemList* parent, TObject* itemLink,
                                                  TvqFilterOperatorKind kind, const Variant& value,
                                                  const String& displayValue) {
  if (!parent) parent = FRoot.get();
  TvqFilterCriteriaItem* item = nullptr;
  InUpdate(this, [&] {
    item = GetItemClass()(parent, itemLink, kind, value, displayValue);
    try {
      parent->AppendItem(item);
    } catch (...) {
      // Not taken by the group (a handler of feAdd failing leaves it there).
      if (parent->IndexOf(item) < 0) item->Free();
      throw;
    }
  });
  return item;
}

void TvqFilterCriteria::Clear() {
  InUpdate(this, [&] {
    FRoot->Clear();
    // Back to AND as well as empty, which is the state IsStore regards as nothing to save.
    FRoot->SetBoolOperatorKind(TvqFilterBoolOperatorKind::fboAnd);
  });
}

void TvqFilterCriteria::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TvqFilterCriteria*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  // The options are set before the items are copied, because fcoSoftNull influences which operator
  // class each condition gets when it is created.
  InUpdate(this, [&] {
    SetDateTimeFormat(src->FDateTimeFormat);
    FMaxValueListCount = src->FMaxValueListCount;
    SetOptions(src->FOptions);
    SetPercentWildcard(src->FPercentWildcard);
    FTranslateBetween = src->FTranslateBetween;
    FTranslateIn = src->FTranslateIn;
    FSupportedLike = src->FSupportedLike;
    SetUnderscoreWildcard(src->FUnderscoreWildcard);
    AssignItems(src);
    AssignEvents(src);
  });
}

void TvqFilterCriteria::AssignItems(TvqFilterCriteria* source) {
  // Equal trees are left alone, which avoids a needless notification. It also covers assigning a
  // criteria to itself, where the Clear below would empty the source before it is written.
  if (EqualItems(source)) return;
  InUpdate(this, [&] {
    Clear();
    // The copy goes through the binary form, so names, descriptions, options and nesting come
    // along. Item links are looked up again by identifier in this criteria, and conditions whose
    // identifier is unknown here are dropped.
    auto ms = MakeOwned<TMemoryStream>();
    source->WriteData(*ms);
    ms->SetPosition(0);
    ReadData(*ms);
  });
}

// Compares the written bytes, so names, descriptions, display texts and link objects count as much
// as operators and values, and so does the order of the members.
bool TvqFilterCriteria::EqualItems(TvqFilterCriteria* source) {
  auto a = MakeOwned<TMemoryStream>(), b = MakeOwned<TMemoryStream>();
  WriteData(*a);
  source->WriteData(*b);
  return a->Data() == b->Data();
}

namespace {
// Depth first in display order: a match inside an earlier group wins over a later condition at the
// upper level.
TvqFilterCriteriaItem* FindInGroup(TvqFilterCriteriaItemList* g, TObject* link) {
  for (Integer i = 0; i < g->Count(); ++i) {
    TvqCustomFilterCriteriaItem* m = g->Items(i);
    if (auto* sub = dynamic_cast<TvqFilterCriteriaItemList*>(m)) {
      if (auto* hit = FindInGroup(sub, link)) return hit;
    } else if (static_cast<TvqFilterCriteriaItem*>(m)->ItemLink() == link) {
      return static_cast<TvqFilterCriteriaItem*>(m);
    }
  }
  return nullptr;
}

bool IsNotGroup(TvqFilterCriteriaItemList* g) {
  return g->BoolOperatorKind() == TvqFilterBoolOperatorKind::fboNotAnd ||
         g->BoolOperatorKind() == TvqFilterBoolOperatorKind::fboNotOr;
}
}  // namespace

TvqFilterCriteriaItem* TvqFilterCriteria::FindItemByItemLink(TObject* link) { return FindInGroup(FRoot.get(), link); }

// Removes every condition on this link and tidies the groups it leaves behind. The search starts
// again from the root after each removal, since the tree may have been reshaped.
void TvqFilterCriteria::RemoveItemByItemLink(TObject* link) {
  BeginUpdate();
  bool removed = false;
  try {
    while (TvqFilterCriteriaItem* item = FindItemByItemLink(link)) {
      removed = true;
      TvqFilterCriteriaItemList* g = item->Parent();
      item->Free();
      if (g == FRoot.get()) continue;
      if (g->Count() == 0) {
        // An emptied group is freed, and so is its parent if that leaves it empty, up to but not
        // including the root. The parent is read before Free, as g cannot be used afterwards.
        while (g != FRoot.get() && g->Count() == 0) {
          TvqFilterCriteriaItemList* p = g->Parent();
          g->Free();
          g = p;
        }
      } else if (g->Count() == 1 && !IsNotGroup(g)) {
        // Dissolve the group: its one member moves to the end of the parent.
        // A NOT group keeps its member, or the negation would be lost.
        TvqFilterCriteriaItemList* p = g->Parent();
        TvqCustomFilterCriteriaItem* m = g->FItems.front();
        // The order matters. The group is detached first, which raises feRemove for it; then its
        // list is emptied, because freeing it would otherwise free the member as well. In "A AND
        // (B OR C)", removing B leaves "A AND C". No feAdd is raised for the moved member.
        p->RemoveItem(g);
        g->FItems.clear();
        m->FParent = p;
        p->FItems.push_back(m);
        DropPrepared();
        g->Free();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  // EndUpdate reports the change, so it is used when something was removed; a link that was not
  // found leaves through CancelUpdate.
  if (removed) EndUpdate();
  else CancelUpdate();
}

void TvqFilterCriteria::RestoreDefaults() {
  InUpdate(this, [&] {
    SetOptions(TvqFilterCriteriaOptions{});
    SetPercentWildcard('%');
    FSupportedLike = true;
    FTranslateBetween = false;
    FTranslateIn = false;
    SetUnderscoreWildcard('_');
  });
}

void TvqFilterCriteria::SetActive(bool value) {
  // Setting the same value again must not cause a notification. The other setters of the criteria
  // test in the same way.
  if (FActive == value) return;
  FActive = value;
  Changed();
}

void TvqFilterCriteria::SetDateTimeFormat(const String& value) {
  if (FDateTimeFormat == value) return;
  FDateTimeFormat = value;
  Changed();
}

void TvqFilterCriteria::SetOptions(TvqFilterCriteriaOptions value) {
  if (FOptions == value) return;
  FOptions = value;
  Changed();
}

void TvqFilterCriteria::SetPercentWildcard(char value) {
  if (FPercentWildcard == value) return;
  FPercentWildcard = value;
  Changed();
}

void TvqFilterCriteria::SetUnderscoreWildcard(char value) {
  if (FUnderscoreWildcard == value) return;
  FUnderscoreWildcard = value;
  Changed();
}

bool TvqFilterCriteria::ValueIsNull(const Variant& V) {
  return HasOption(TvqFilterCriteriaOption::fcoSoftNull) ? VarIsSoftNull(V) : V.IsNull();
}

// Brings both sides of a comparison to the same form. Currency becomes a double, and strings are
// upper-cased if fcoCaseInsensitive is set. Arrays are converted element by element and keep their
// bounds, as the operators index from the lower bound.
Variant TvqFilterCriteria::PrepareValue(const Variant& V) {
  if (V.VType() == varCurrency) return Variant(V.AsDouble());
  if (V.IsStr()) {
    if (HasOption(TvqFilterCriteriaOption::fcoCaseInsensitive)) return Variant(AnsiUpperCase(V.AsString()));
    return V;
  }
  if (V.IsArray()) {
    Variant r = VarArrayCreate(V.ArrayLowBound(), V.ArrayHighBound(), varVariant);
    for (Integer i = V.ArrayLowBound(); i <= V.ArrayHighBound(); ++i) r.ArrayPut(i, PrepareValue(V.ArrayGet(i)));
    return r;
  }
  return V;
}

namespace {

// The evaluation of one condition for one record, everything done afresh:
// the route of a criteria that prepares values its own way.
bool EvaluateItem(TvqFilterCriteria* c, TvqFilterCriteriaItem* item, Integer data) {
  try {
    Variant dv = c->PrepareValue(item->GetDataValue(data));
    Variant cv = c->PrepareValue(item->Value());
    // With fcoIgnoreNull a null record value fails the condition before any comparison. The null
    // operators are exempt, since finding nulls is their purpose.
    if (c->HasOption(TvqFilterCriteriaOption::fcoIgnoreNull) && !item->Operator()->IsNullOperator() &&
        item->ValueIsNull(dv))
      return false;
    // Two strings are compared without regard to case even when fcoCaseInsensitive is off. Strings
    // inside an array do not pass here; only PrepareValue changes those.
    if (dv.IsStr() && cv.IsStr()) {
      dv = Variant(AnsiUpperCase(dv.AsString()));
      cv = Variant(AnsiUpperCase(cv.AsString()));
    }
    return item->Operator()->CompareValues(dv, cv);
  } catch (const EVariantError&) {
    // With fcoSoftCompare, values that cannot be compared count as no match; otherwise the error
    // reaches the caller.
    if (c->HasOption(TvqFilterCriteriaOption::fcoSoftCompare)) return false;
    throw;
  }
}

// Folds the members one at a time. The negated kinds negate each member and swap the connective:
// NOT (a AND b) is computed as NOT a OR NOT b. For true and false that gives false first, then
// false OR true, which is true. The first member sets the result by itself, whatever it was
// before.
bool CombineMember(TvqFilterBoolOperatorKind k, bool first, bool result, bool r) {
  using K = TvqFilterBoolOperatorKind;
  if (first) return (k == K::fboNotAnd || k == K::fboNotOr) ? !r : r;
  switch (k) {
    case K::fboAnd: return result && r;
    case K::fboOr: return result || r;
    case K::fboNotAnd: return result || !r;
    case K::fboNotOr: return result && !r;
  }
  return result;
}

template <class TOperator>
bool OperatorIs(TvqFilterOperator* op) {
  return op && typeid(*op) == typeid(TOperator);
}

}  // namespace

// ---- prepared conditions ------------------------------------------------------------------
//
// The numbers below are the kinds VarCompareEx measures by their difference
// (a Currency arrives as the Double PrepareValue makes of it); Byte,
// Boolean, dates and everything else take the general route. For them:
// - VarCompareEx: equal as the platform orders them (two integer kinds as
//   64-bit integers, else as doubles), else the sign of the difference the
//   platform's subtraction gives (integers in 64 bits, as doubles when that
//   overflows; doubles otherwise), 0 within 1e-10;
// - VarCompare (a range): the platform's ordering, -1 below, 0 equal, 1
//   otherwise (a NaN included).

TvqPreparedFilterItem::TvqPreparedFilterItem(TvqFilterCriteria* ACriteria, TvqFilterCriteriaItem* AItem)
    : FCriteria(ACriteria), FItem(AItem) {
  using O = TvqFilterCriteriaOption;
  // Copied once for speed. This cannot go stale as long as every option change goes through
  // Changed, which drops the prepared tree.
  FIgnoreNull = ACriteria->HasOption(O::fcoIgnoreNull);
  FSoftCompare = ACriteria->HasOption(O::fcoSoftCompare);
  TvqFilterOperator* op = AItem->Operator();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  // A derived criteria with its own PrepareValue may answer differently from record to record, so
  // nothing is computed in advance. Returning here leaves the route unprepared, and Evaluate then
  // does every step afresh.
  if (!op || Overrides<&TvqFilterCriteria::PrepareValue>(ACriteria)) return;
#pragma GCC diagnostic pop
  FNullOperator = op->IsNullOperator();
  try {
    FValue = ACriteria->PrepareValue(AItem->Value());
  } catch (...) {
    return;  // raised again for each record, as it always was
  }
  if (FValue.IsStr()) FText1 = AnsiUpperCase(FValue.AsString());
  // From here the general route is the fallback. What follows can only replace it with a faster
  // one that must give the same answers.
  FRoute = TRoute::prGeneric;
  // A record that may be dropped as null keeps the general route.
  if (FIgnoreNull && !FNullOperator) return;
  // Compared by exact type. A class derived from one of these may compare in its own way, so it is
  // not taken for its base and stays on the general route.
  static const struct {
    const std::type_info& Type;
    TCompare Compare;
  } kCompares[] = {
      {typeid(TvqFilterEqualOperator), TCompare::pcEq},        {typeid(TvqFilterNotEqualOperator), TCompare::pcNe},
      {typeid(TvqFilterLessOperator), TCompare::pcLt},         {typeid(TvqFilterLessEqualOperator), TCompare::pcLe},
      {typeid(TvqFilterGreaterOperator), TCompare::pcGt},      {typeid(TvqFilterGreaterEqualOperator), TCompare::pcGe},
  };
  const std::type_info& type = typeid(*op);
  for (const auto& c : kCompares) {
    if (type != c.Type) continue;
    FNumeric = NumberOf(FValue, FNum1);
    FText = FValue.IsStr();
    // A criteria value that is neither number nor text, such as a date, keeps the general route.
    if (FNumeric || FText) {
      FRoute = TRoute::prCompare;
      FCompare = c.Compare;
    }
    return;
  }
  if (type == typeid(TvqFilterBetweenOperator) || type == typeid(TvqFilterNotBetweenOperator)) {
    // Fewer than two values do not make a range. The general route then lets the operator itself
    // deal with them.
    if (!FValue.IsArray() || FValue.ArrayCount() < 2) return;
    FLow = FValue.ArrayGet(FValue.ArrayLowBound());
    FHigh = FValue.ArrayGet(FValue.ArrayLowBound() + 1);
    // Both ends must be numbers for the fast path. If either is not, the route is still set, but
    // EvaluateOnce finds FNumeric false and passes the record to the general evaluation.
    FNumeric = NumberOf(FLow, FNum1) && NumberOf(FHigh, FNum2);
    FRoute = TRoute::prBetween;
    FNegate = type == typeid(TvqFilterNotBetweenOperator);
    return;
  }
  if ((type == typeid(TvqFilterLikeOperator) || type == typeid(TvqFilterNotLikeOperator)) && FValue.IsStr()) {
    // The pattern is taken from the upper-cased text and analysed once here, not again for each
    // record.
    FLike.Prepare(FText1, ACriteria->PercentWildcard(), ACriteria->UnderscoreWildcard());
    FRoute = TRoute::prLike;
    FNegate = type == typeid(TvqFilterNotLikeOperator);
  }
}

// Fills both the integer and the double form, so that an integer can later be compared with a
// floating-point number. False sends the value to the general route.
bool TvqPreparedFilterItem::NumberOf(const Variant& V, TNumber& N) {
  switch (V.VType()) {
    case varSmallint: case varInteger: case varShortInt: case varWord: case varInt64:
      N.IsInt = true;
      N.I = V.RawInt();
      N.D = double(N.I);
      return true;
    case varLongWord:
      N.IsInt = true;
      N.I = V.RawInt();
      // The low 32 bits are read as unsigned before the conversion: a raw -1 becomes 4294967295,
      // where a direct conversion would give -1.
      N.D = double(uint32_t(N.I));
      return true;
    case varSingle: case varDouble: case varCurrency:
      N.IsInt = false;
      N.D = V.AsDouble();
      return true;
    default:
      return false;
  }
}

// Integers are subtracted in 64 bits. When that overflows, as for the largest Int64 minus -1, the
// doubles are subtracted instead and the sign stays right. A difference of at most 1e-10 counts as
// equal, so 0.1 + 0.2 equals 0.3 here.
int TvqPreparedFilterItem::CompareByDifference(const TNumber& A, const TNumber& B) {
  double d;
  if (A.IsInt && B.IsInt) {
    if (A.I == B.I) return 0;
    Int64 r;
    d = __builtin_sub_overflow(A.I, B.I, &r) ? A.D - B.D : double(r);
  } else {
    // Equality is tested before subtracting because two equal infinities differ by NaN, which
    // would end up as -1 below.
    if (A.D == B.D) return 0;
    d = A.D - B.D;
  }
  if (std::fabs(d) <= 1e-10) return 0;
  return d >= 0 ? 1 : -1;
}

// Exact, without the tolerance of CompareByDifference. A NaN is neither below nor equal and gives
// 1, so it lies outside every range.
int TvqPreparedFilterItem::CompareByOrder(const TNumber& A, const TNumber& B) {
  if (A.IsInt && B.IsInt) return A.I < B.I ? -1 : A.I == B.I ? 0 : 1;
  return A.D < B.D ? -1 : A.D == B.D ? 0 : 1;
}

bool TvqPreparedFilterItem::CompareResult(int ACompare) const {
  switch (FCompare) {
    case TCompare::pcEq: return ACompare == 0;
    case TCompare::pcNe: return ACompare != 0;
    case TCompare::pcLt: return ACompare < 0;
    case TCompare::pcLe: return ACompare <= 0;
    case TCompare::pcGt: return ACompare > 0;
    case TCompare::pcGe: return ACompare >= 0;
  }
  return false;
}

// EvaluateItem handles fcoSoftCompare itself. The prepared routes treat the same error in the same
// way here.
bool TvqPreparedFilterItem::Evaluate(Integer AData) {
  if (FRoute == TRoute::prUnprepared) return EvaluateItem(FCriteria, FItem, AData);
  try {
    return EvaluateOnce(AData);
  } catch (const EVariantError&) {
    if (FSoftCompare) return false;
    throw;
  }
}

bool TvqPreparedFilterItem::EvaluateOnce(Integer AData) {
  // The record's value is fetched once and handed on to the general route if no fast path fits, so
  // GetDataValue is not called twice for one evaluation.
  const Variant dv = FItem->GetDataValue(AData);
  TNumber n;
  switch (FRoute) {
    case TRoute::prCompare:
      // The record is the left operand: a record of 5 against a criteria of 10 gives -1, which
      // satisfies "less".
      if (FNumeric && NumberOf(dv, n)) return CompareResult(CompareByDifference(n, FNum1));
      if (FText && dv.IsStr()) {
        // A plain string is read in place, and FBuffer is used again for each record, so that
        // comparing texts does not build new strings every time. FText1 was upper-cased
        // beforehand.
        if (dv.VType() == varString) UpperCaseInto(dv.RawStr(), FBuffer);
        else UpperCaseInto(dv.AsString(), FBuffer);
        const int c = AnsiCompareStr(FBuffer, FText1);
        return CompareResult(c < 0 ? -1 : c > 0 ? 1 : 0);
      }
      // The types do not suit the fast comparison, for example a null or a date against a number.
      // The operator then compares them or raises.
      break;
    case TRoute::prBetween:
      if (FNumeric && NumberOf(dv, n))
        return (CompareByOrder(FNum1, n) <= 0 && CompareByOrder(n, FNum2) <= 0) != FNegate;
      // As above, anything that is not a number on both sides goes to the operator. In the line
      // before, "!= FNegate" turns the answer round for "not between".
      break;
    case TRoute::prLike:
      if (dv.VType() == varString) return FLike.Matches(dv.RawStr()) != FNegate;
      if (dv.IsStr()) return FLike.Matches(dv.AsString()) != FNegate;
      break;
    default:
      break;
  }
  return EvaluateGeneric(dv);
}

// The same steps as EvaluateItem, but with the criteria value prepared once in advance. The two
// have to be changed together, or a criteria with its own PrepareValue would filter by different
// rules.
bool TvqPreparedFilterItem::EvaluateGeneric(const Variant& ADataValue) {
  const Variant dv = FCriteria->PrepareValue(ADataValue);
  if (FIgnoreNull && !FNullOperator && FItem->ValueIsNull(dv)) return false;
  if (dv.IsStr() && FValue.IsStr())
    return FItem->Operator()->CompareValues(Variant(AnsiUpperCase(dv.AsString())), Variant(FText1));
  return FItem->Operator()->CompareValues(dv, FValue);
}

// The criteria's tree with its conditions prepared: groups by index into
// one list of members.
struct TvqFilterCriteria::TPreparedTree {
  struct TGroup {
    TvqFilterBoolOperatorKind Kind;
    // A member: >= 0 a condition of Items, < 0 the group -1 - n of Groups.
    std::vector<Integer> Members;
  };
  std::vector<TGroup> Groups;
  std::vector<TvqPreparedFilterItem> Items;

  // Takes the group's slot before visiting its members, which makes the root index 0. A root
  // holding one condition and then a group of two gets the members 0 and -2; the group is
  // Groups[1] and has the members 1 and 2.
  Integer Add(TvqFilterCriteria* c, TvqFilterCriteriaItemList* g) {
    const Integer at = Integer(Groups.size());
    Groups.push_back(TGroup{g->BoolOperatorKind(), {}});
    // Collected apart from Groups, because the recursive Add can make that vector move and a
    // reference into it would dangle. The slot is looked up by index again at the end.
    std::vector<Integer> members;
    for (Integer i = 0; i < g->Count(); ++i) {
      TvqCustomFilterCriteriaItem* m = g->Items(i);
      if (auto* sub = dynamic_cast<TvqFilterCriteriaItemList*>(m)) {
        members.push_back(-1 - Add(c, sub));
      } else {
        members.push_back(Integer(Items.size()));
        Items.emplace_back(c, static_cast<TvqFilterCriteriaItem*>(m));
      }
    }
    Groups[size_t(at)].Members = std::move(members);
    return at;
  }

  // Every member is evaluated, as a later one may raise.
  bool Evaluate(Integer g, Integer data) {
    const TGroup& group = Groups[size_t(g)];
    // The answer for a group without members, so an empty criteria lets every record through.
    bool result = true;
    for (size_t i = 0; i < group.Members.size(); ++i) {
      const Integer m = group.Members[i];
      const bool r = m < 0 ? Evaluate(-1 - m, data) : Items[size_t(m)].Evaluate(data);
      result = CombineMember(group.Kind, i == 0, result, r);
    }
    return result;
  }
};

// Releases only the criteria's own reference. An evaluation in progress holds another and keeps
// its tree until it is done.
void TvqFilterCriteria::DropPrepared() { FPrepared.reset(); }

// Builds the prepared tree for the first record after a change and uses it again for those that
// follow. FActive is not looked at here.
bool TvqFilterCriteria::DoFilterData(Integer data) {
  if (!FPrepared) {
    auto tree = std::make_shared<TPreparedTree>();
    tree->Add(this, FRoot.get());
    FPrepared = std::move(tree);
  }
  // Held for the evaluation: a record's value may change the criteria.
  std::shared_ptr<TPreparedTree> tree = FPrepared;
  return tree->Evaluate(0, data);
}

String TvqFilterCriteria::ConvertBoolToStr(const Variant& V) { return V.AsString(); }

// Used when the criteria has no format of its own. The quotes around the date are added by
// GetExpressionValue.
String TvqFilterCriteria::ConvertDateToStr(const Variant& V) {
  // "/" is the locale's date separator.
  return FormatDateTime(FDateTimeFormat.empty() ? String("yyyy/mm/dd") : FDateTimeFormat, V.AsDateTime());
}

// The last chance for a derived criteria to alter the text of a single value. By default the text
// stays as it is.
void TvqFilterCriteria::FormatFilterTextValue(TvqFilterCriteriaItem*, const Variant&, String&) {}

String TvqFilterCriteria::GroupExpression(TvqFilterCriteriaItemList* g, bool caption) {
  using K = TvqFilterBoolOperatorKind;
  // Brackets every member and puts the word between them, as in "(x) AND ((y) OR (z))". A negated
  // group is wrapped as a whole: "NOT ((x) AND (y))". Captions use the translated words, filter
  // text the fixed ones. An empty root gives an empty text.
  K k = g->BoolOperatorKind();
  bool isOr = k == K::fboOr || k == K::fboNotOr;
  String word = caption ? vqSFilterString(isOr ? vqSFilterOrCaption : vqSFilterAndCaption) : String(isOr ? "OR" : "AND");
  String s;
  for (Integer i = 0; i < g->Count(); ++i) {
    TvqCustomFilterCriteriaItem* m = g->Items(i);
    auto* sub = dynamic_cast<TvqFilterCriteriaItemList*>(m);
    s += "(" + (sub ? GroupExpression(sub, caption) : GetItemExpression(static_cast<TvqFilterCriteriaItem*>(m), caption)) + ")";
    if (i < g->Count() - 1) s += " " + word + " ";
  }
  if (k == K::fboNotAnd || k == K::fboNotOr)
    s = (caption ? vqSFilterString(vqSFilterNotCaption) : String("NOT")) + " (" + s + ")";
  return s;
}

String TvqFilterCriteria::GetFilterExpression(bool caption) { return GroupExpression(FRoot.get(), caption); }

String TvqFilterCriteria::GetItemExpression(TvqFilterCriteriaItem* item, bool caption) {
  // Only the filter text may be written whole by the operator. A caption is always put together
  // from field, operator and value.
  if (!caption && item->Operator()->IsExpression()) return item->Operator()->GetExpressionFilterText(item->Value());
  String r = GetItemExpressionFieldName(item, caption) + " " + GetItemExpressionOperator(item, caption);
  String v = GetItemExpressionValue(item, caption);
  // An empty value adds nothing, not even the space, as in the caption of a null condition whose
  // display text was cleared.
  if (!v.empty()) r += " " + v;
  return r;
}

String TvqFilterCriteria::GetItemExpressionFieldName(TvqFilterCriteriaItem* item, bool caption) {
  return caption ? item->GetFieldCaption() : item->GetFieldName();
}

String TvqFilterCriteria::GetItemExpressionOperator(TvqFilterCriteriaItem* item, bool caption) {
  TvqFilterOperator* op = item->Operator();
  // The words are used in captions only, and there only if the operator asks for them or the
  // option is on.
  if (caption && (op->IsDescription() || HasOption(TvqFilterCriteriaOption::fcoShowOperatorDescription)))
    return op->DisplayText();
  return op->FilterText();
}

String TvqFilterCriteria::GetItemExpressionValue(TvqFilterCriteriaItem* item, bool caption) {
  return item->GetExpressionValue(caption);
}

TObject* TvqFilterCriteria::ReadLinkObject(TStream& stream) {
  // A read-writer replaces the handle completely and decides how many bytes it takes. Data must
  // therefore be read with the same arrangement it was written with, or every field after the link
  // would be misread.
  if (FFilterReadWriter) return FFilterReadWriter->ReadLinkObject(stream);
  return LinkObjects().ObjectOf(uint32_t(ReadIntegerFunc(stream)));
}

void TvqFilterCriteria::WriteLinkObject(TStream& stream, TObject* link) {
  if (FFilterReadWriter) {
    FFilterReadWriter->WriteLinkObject(stream, link);
    return;
  }
  WriteIntegerProc(stream, Integer(LinkObjects().HandleOf(link)));
}

// A handler already in the list is not added again, so it is called once per event and one
// UnregisterFilterEvent takes it out.
void TvqFilterCriteria::RegisterFilterEvent(TgaFilterEvent handler) {
  for (const TgaFilterEvent& h : FFilterEventList)
    if (h == handler) return;
  FFilterEventList.push_back(handler);
}

void TvqFilterCriteria::UnregisterFilterEvent(TgaFilterEvent handler) {
  for (size_t i = 0; i < FFilterEventList.size(); ++i) {
    if (FFilterEventList[i] == handler) {
      FFilterEventList.erase(FFilterEventList.begin() + Integer(i));
      return;
    }
  }
}

void TvqFilterCriteria::DoFilterEvent(TgaFilterEventType type, Integer index, TvqCustomFilterCriteriaItem* item,
                                      TvqFilterCriteriaItemList* group) {
  // Leaving early also avoids creating the interface wrappers for nodes that nobody watches.
  if (FFilterEventList.empty()) return;
  auto args = MakeOwned<TgaFilterEventArgs>();
  args->EventType = type;
  args->FilterItemIndex = index;
  args->FilterItem = item->GetFilterItem();
  args->FilterList = group->GetFilterList();
  std::vector<TgaFilterEvent> handlers = FFilterEventList;  // a handler may unregister itself
  for (const TgaFilterEvent& h : handlers) h(args.get());
}

// ---- the binary criteria data -----------------------------------------------------------
//
// All integers little-endian; strings are Int32 byte count + GBK bytes.
//   criteria data := Int32 -1, combination byte, Int32 count, member*count
//                    (older form without the marker: Int32 count, member*count;
//                    the group keeps its combination)
//   member        := IsItemList byte (1 group, 0 condition), Name string,
//                    Description string, link object (4 bytes: a handle of
//                    this process, 0 for nil; or what the read-writer
//                    writes), Options byte (fio bits 1, 2, 4, 8), then
//     group:        combination byte, Int32 count, member*count
//     condition:    operator kind byte (0..23), display value string (as
//                    the operator prepares it), item link identifier string,
//                    the value as a tagged variant
// The reader refuses a combination above 3, a kind above 23, a count below
// 0 or beyond the bytes left, groups nested deeper than kMaxGroupDepth and
// a value its operator cannot hold (EReadError "输入流错误"). A condition
// whose identifier does not resolve to an item link is read and dropped.

namespace {
// ReadMembers calls itself for each level, so this bounds the depth of the recursion. The root's
// members are level 1.
constexpr int kMaxGroupDepth = 64;
// The smallest member record: flag, two empty strings, options, kind or
// combination, and a count or two strings and a one-byte value. The link
// object field is left out: a read-writer decides its width.
constexpr Int64 kMinMemberSize = 1 + 4 + 4 + 1 + 1 + 4;

TvqFilterBoolOperatorKind ReadBoolOperatorKind(TStream& s) {
  Byte b = ReadByteFunc(s);
  if (b > 3) StreamInputError();
  return TvqFilterBoolOperatorKind(b);
}

// A member count: never negative, never more members than the bytes left
// can hold.
Integer CheckedCount(TStream& s, Integer n) {
  // Tested before the loop starts, so a damaged count is refused at once and not after many
  // members have been read.
  if (n < 0 || n > s.Remaining() / kMinMemberSize) StreamInputError();
  return n;
}

Integer ReadCount(TStream& s) { return CheckedCount(s, ReadIntegerFunc(s)); }

bool HoldsNoArray(const Variant& v) {
  if (!v.IsArray()) return true;
  for (Integer i = v.ArrayLowBound(); i <= v.ArrayHighBound(); ++i)
    if (v.ArrayGet(i).IsArray()) return false;
  return true;
}

// Whether a condition of this kind can hold the value: the operators that
// read one value (as a text for LIKE) take no array, the range takes an
// array of two or more and the list an array, and no array holds another.
// Anything else would raise a variant error each time the condition is
// shown or a record is filtered.
bool ValueFitsOperator(TvqFilterOperatorKind kind, const Variant& v) {
  using K = TvqFilterOperatorKind;
  // The test is by operator kind, before any operator exists. A range needs at least two elements
  // because the operator reads the first two without asking how many there are.
  switch (kind) {
    case K::foEqual: case K::foNotEqual:
      return HoldsNoArray(v);
    case K::foLess: case K::foLessEqual: case K::foGreater: case K::foGreaterEqual:
    case K::foLike: case K::foNotLike:
      return !v.IsArray();
    case K::foBetween: case K::foNotBetween:
      return v.IsArray() && v.ArrayCount() >= 2 && HoldsNoArray(v);
    case K::foInList: case K::foNotInList:
      return v.IsArray() && HoldsNoArray(v);
    default:
      return true;  // the date operators do not read the value
  }
}
}  // namespace

void TvqFilterCriteria::WriteItemList(TStream& stream, TvqFilterCriteriaItemList* group) {
  // A count cannot be negative, so -1 tells the reader that a combination byte follows and that
  // this is not the older form.
  WriteIntegerProc(stream, -1);
  WriteByteProc(stream, Byte(group->BoolOperatorKind()));
  WriteIntegerProc(stream, group->Count());
  for (Integer i = 0; i < group->Count(); ++i) group->Items(i)->WriteData(stream);
}

void TvqFilterCriteria::ReadData(TStream& stream) {
  InUpdate(this, [&] { ReadItemList(stream, FRoot.get()); });
}

void TvqFilterCriteria::ReadItemList(TStream& stream, TvqFilterCriteriaItemList* group) {
  InUpdate(this, [&] {
    // No data is a valid empty filter and not an error. The group keeps its combination.
    if (stream.Remaining() == 0) {
      group->Clear();
      return;
    }
    // A dry run over the whole block first: data that does not read raises
    // while the group still holds what it held (a filter in use keeps
    // filtering). Only then is the block read again into the group.
    const Int64 start = stream.Position();
    // A null group makes this a check only, but every field is still read. A read-writer is
    // therefore asked for each link object twice, here and in the second pass.
    ReadItemListData(stream, nullptr);
    stream.SetPosition(start);
    try {
      group->Clear();
      ReadItemListData(stream, group);
    } catch (...) {
      // A handler of the filter events failing: no half-read group.
      try {
        group->Clear();
      } catch (...) {
      }
      throw;
    }
  });
}

void TvqFilterCriteria::ReadItemListData(TStream& stream, TvqFilterCriteriaItemList* group) {
  // The first integer is either the marker or, in the older form, already the count, which then
  // goes through the same check as any other.
  Integer first = ReadIntegerFunc(stream);
  Integer count;
  if (first == -1) {
    TvqFilterBoolOperatorKind kind = ReadBoolOperatorKind(stream);
    if (group) group->SetBoolOperatorKind(kind);
    count = ReadCount(stream);
  } else {
    count = CheckedCount(stream, first);
  }
  ReadMembers(stream, group, count, 1);
}

void TvqFilterCriteria::ReadMembers(TStream& stream, TvqFilterCriteriaItemList* group, Integer count, int depth) {
  // Without a group the members are only read and checked.
  if (depth > kMaxGroupDepth) StreamInputError();
  for (Integer i = 0; i < count; ++i) {
    bool isList = ReadBooleanFunc(stream);
    String name = ReadStringFunc(stream);
    String description = ReadStringFunc(stream);
    TObject* link = ReadLinkObject(stream);
    // Only the four known option bits are kept, whatever else the byte holds.
    TvqFilterItemOptions options = TvqFilterItemOptions::FromBits(ReadByteFunc(stream) & 0x0F);
    TvqCustomFilterCriteriaItem* node;
    if (isList) {
      TvqFilterBoolOperatorKind kind = ReadBoolOperatorKind(stream);
      // In the dry run there is no group to add to, and the null is passed down so that the whole
      // subtree is only read.
      TvqFilterCriteriaItemList* sub = group ? group->AddItemList(kind) : nullptr;
      node = sub;
      ReadMembers(stream, sub, ReadCount(stream), depth + 1);
    } else {
      Byte kind = ReadByteFunc(stream);
      if (kind >= vqFilterOperatorKindCount) StreamInputError();
      String display = ReadStringFunc(stream);
      String id = ReadStringFunc(stream);
      Variant value = ReadVariantFunc(stream);
      // Checked whether or not the field is still there: a file holding
      // such a condition is refused whole wherever it is opened.
      if (!ValueFitsOperator(TvqFilterOperatorKind(kind), value)) StreamInputError();
      // By now all the bytes of the condition have been consumed, so it can be skipped here, or
      // dropped below for an unknown identifier, and the stream still stands at the next member.
      if (!group) continue;
      TObject* itemLink = GetItemLinkByID(id);
      if (!itemLink) continue;
      node = AddItem(group, itemLink, TvqFilterOperatorKind(kind), value, display);
    }
    if (!node) continue;
    // Set after the node is added, so a feAdd handler does not see these values yet. The fields
    // are written directly, without the setters.
    node->FName = name;
    node->FDescription = description;
    // With FLoadLinkObject off, the link is still read, since its bytes have to be passed over,
    // but it is not attached.
    if (FLoadLinkObject) node->FLinkObject = link;
    node->FOptions = options;
  }
}

// ---- the component container ---------------------------------------------------------------
//
// "TPF0", class "TvqFilterWrapper", no name, then the criteria's published
// properties that differ from their defaults as Filter.Active (vaTrue),
// Filter.MaxValueListCount (integer), Filter.Options (set of fco names),
// Filter.PercentWildcard and Filter.UnderscoreWildcard (one-character
// strings), and for a criteria that keeps its tree there the binary
// property Filter.Criteria (the criteria data), then the two end markers.

namespace {
// The position in this array is the numeric value of the option, and the names are what the
// container stores. Saving and loading both depend on the order.
const char* const kOptionNames[5] = {"fcoCaseInsensitive", "fcoShowOperatorDescription", "fcoSoftNull",
                                     "fcoSoftCompare", "fcoIgnoreNull"};

[[noreturn]] void BadProperty() { throw EReadError("Invalid property value"); }
}  // namespace

// An empty AND group is the initial state and need not be saved. An empty group with another
// combination does count as content.
bool TvqFilterCriteria::IsStore() {
  return FRoot->BoolOperatorKind() != TvqFilterBoolOperatorKind::fboAnd || FRoot->Count() > 0;
}

void TvqFilterCriteria::SaveToStream(TStream& stream) {
  TStreamComponent c;
  c.ClassName = "TvqFilterWrapper";
  if (FActive) c.Properties.push_back({"Filter.Active", TStreamValue::Boolean(true)});
  if (FMaxValueListCount != 0)
    c.Properties.push_back({"Filter.MaxValueListCount", TStreamValue::Integer(FMaxValueListCount)});
  // The default is fcoSoftNull alone, so an empty option set differs from it and is written as an
  // empty set.
  if (!(FOptions == TvqFilterCriteriaOptions{TvqFilterCriteriaOption::fcoSoftNull})) {
    std::vector<String> names;
    for (int i = 0; i < 5; ++i)
      if (FOptions.Contains(TvqFilterCriteriaOption(i))) names.push_back(kOptionNames[i]);
    c.Properties.push_back({"Filter.Options", TStreamValue::SetOf(std::move(names))});
  }
  if (FPercentWildcard != '%') c.Properties.push_back({"Filter.PercentWildcard", TStreamValue::Char(FPercentWildcard)});
  if (FUnderscoreWildcard != '_')
    c.Properties.push_back({"Filter.UnderscoreWildcard", TStreamValue::Char(FUnderscoreWildcard)});
  // A criteria that keeps its tree elsewhere writes no Filter.Criteria. LoadFromStream makes the
  // same test, so for such a criteria the property counts as unknown.
  if (StoresCriteriaProperty() && IsStore()) {
    auto ms = MakeOwned<TMemoryStream>();
    WriteData(*ms);
    c.Properties.push_back({"Filter.Criteria", TStreamValue::Binary(ms->Data())});
  }
  WriteComponentImage(stream, c);
}

void TvqFilterCriteria::LoadFromStream(TStream& stream) {
  // The whole image is read and checked before the criteria changes. As
  // the platform's reader does, only the properties in the stream are set;
  // the others keep their values.
  TStreamComponent c = ReadComponentImage(stream);
  // The optionals separate "not in the stream" from a value that happens to equal the default.
  std::optional<bool> active;
  std::optional<Integer> maxCount;
  std::optional<TvqFilterCriteriaOptions> options;
  std::optional<char> percent, underscore;
  // Points into the component image c, which lives until the end of this method, so the bytes are
  // copied only when they are read.
  const std::vector<uint8_t>* data = nullptr;
  for (const TStreamProperty& p : c.Properties) {
    const TStreamValue& v = p.Value;
    if (SameText(p.Name, "Filter.Active")) {
      if (!v.IsBoolean()) BadProperty();
      active = v.Kind == vaTrue;
    } else if (SameText(p.Name, "Filter.MaxValueListCount")) {
      // Checked before the conversion to 32 bits, which would otherwise change a larger number
      // silently.
      if (!v.IsInteger() || v.Int < INT32_MIN || v.Int > INT32_MAX) BadProperty();
      maxCount = Integer(v.Int);
    } else if (SameText(p.Name, "Filter.Options")) {
      if (v.Kind != vaSet) BadProperty();
      // Starts empty, because the stored set replaces the current options and is not added to
      // them.
      options = TvqFilterCriteriaOptions{};
      for (const String& m : v.SetMembers) {
        int found = -1;
        for (int i = 0; i < 5; ++i)
          if (SameText(m, kOptionNames[i])) found = i;
        if (found < 0) BadProperty();
        options->Include(TvqFilterCriteriaOption(found));
      }
    } else if (SameText(p.Name, "Filter.PercentWildcard") || SameText(p.Name, "Filter.UnderscoreWildcard")) {
      if (!v.IsText() || v.Str.size() != 1) BadProperty();
      (SameText(p.Name, "Filter.PercentWildcard") ? percent : underscore) = v.Str[0];
    } else if (SameText(p.Name, "Filter.Criteria") && StoresCriteriaProperty()) {
      if (v.Kind != vaBinary) BadProperty();
      data = &v.Bytes;
    } else {
      throw EReadError(Format("Property %s does not exist", {p.Name}));
    }
  }
  // The options are applied before the criteria data, since fcoSoftNull takes part in choosing the
  // operator class of each condition read. The lock joins all of it into one notification.
  InUpdate(this, [&] {
    if (active) SetActive(*active);
    if (maxCount) FMaxValueListCount = *maxCount;
    if (options) SetOptions(*options);
    if (percent) SetPercentWildcard(*percent);
    if (underscore) SetUnderscoreWildcard(*underscore);
    if (data) {
      auto ms = MakeOwned<TMemoryStream>();
      ms->Data() = *data;
      ReadData(*ms);
    }
  });
}

// ---- the value list ---------------------------------------------------------------------------

const TvqFilterValueItem& TvqFilterValueList::Items(Integer index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FItems[size_t(index)];
}

Integer TvqFilterValueList::FindItemByKind(TvqFilterValueItemKind kind) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Kind == kind) return Integer(i);
  return -1;
}

// Negative when the stored item sorts before the given one. The list is ordered either by display
// text or by value, and the argument for the other order is ignored. The index is not checked.
Integer TvqFilterValueList::CompareItem(Integer index, const Variant& value, const String& text) {
  const TvqFilterValueItem& it = FItems[size_t(index)];
  if (FSortByDisplayText) {
    String a = it.DisplayText, b = text;
    if (FCriteria->HasOption(TvqFilterCriteriaOption::fcoCaseInsensitive)) {
      a = AnsiUpperCase(a);
      b = AnsiUpperCase(b);
    }
    int c = AnsiCompareStr(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return VarCompare(FCriteria->PrepareValue(it.Value), FCriteria->PrepareValue(value));
}

// The recently used entries stand before their separator in no sorted order and are tried one by
// one; without a separator that loop does not run. The values behind them are sorted and searched
// by halving. When the answer is false, Add uses index as the place to insert.
bool TvqFilterValueList::Find(const Variant& value, const String& text, Integer& index) {
  Integer sep = FindItemByKind(TvqFilterValueItemKind::fviMRUSeparator);
  for (Integer i = 0; i < sep; ++i) {
    if (CompareItem(i, value, text) == 0) {
      index = i;
      return true;
    }
  }
  Integer lo = FindItemByKind(TvqFilterValueItemKind::fviValue);
  if (lo < 0) lo = Count();
  return FindLeftmost(lo, Count() - 1, [&](Integer i) { return CompareItem(i, value, text); }, index);
}

void TvqFilterValueList::Add(TvqFilterValueItemKind kind, const Variant& value, const String& text, bool append) {
  using K = TvqFilterValueItemKind;
  TvqFilterValueItem item{kind, value, text};
  // Keeps the list in the order recent entries, separator, special items, values. The first recent
  // entry brings its separator with it. Later ones go directly before the separator, and so behind
  // the recent entries already there.
  if (kind == K::fviMRU) {
    Integer sep = FindItemByKind(K::fviMRUSeparator);
    if (sep < 0) {
      FItems.insert(FItems.begin(), TvqFilterValueItem{K::fviMRUSeparator, Variant::Null(), String()});
      sep = 0;
    }
    FItems.insert(FItems.begin() + sep, item);
    return;
  }
  if (kind != K::fviValue) {
    // Special items go before the first value, or at the end while there is none, so that the
    // sorted values stay together at the back.
    Integer at = FindItemByKind(K::fviValue);
    FItems.insert(at < 0 ? FItems.end() : FItems.begin() + at, item);
    return;
  }
  // Appending skips the limit, the search for duplicates and the sorting. The caller must supply
  // values in the list's order, or Find will miss entries.
  if (append) {
    FItems.push_back(item);
    return;
  }
  // Zero means no limit. The count covers the whole list, so special and recently used entries
  // take up room as well.
  Integer max = MaxCount();
  if (max != 0 && Count() >= max) return;
  Integer index;
  if (Find(value, text, index)) return;
  FItems.insert(FItems.begin() + index, item);
}

Integer TvqFilterValueList::GetIndexByCriteriaItem(TvqFilterCriteriaItem* item) {
  using K = TvqFilterValueItemKind;
  if (!item) return -1;
  TvqFilterOperatorKind kind = item->OperatorKind();
  bool eqLike = kind == TvqFilterOperatorKind::foEqual || kind == TvqFilterOperatorKind::foNotEqual;
  // Tested before the parent, so a null condition inside a nested group is also shown as blanks or
  // non-blanks.
  if (eqLike && item->ValueIsNull(item->Value()))
    return FindItemByKind(kind == TvqFilterOperatorKind::foEqual ? K::fviBlanks : K::fviNonBlanks);
  // The list can mark only a plain "equal" directly under the root. Anything else is shown as a
  // custom filter.
  if (item->Parent() != FCriteria->Root() || kind != TvqFilterOperatorKind::foEqual) return FindItemByKind(K::fviCustom);
  Integer index;
  if (Find(item->Value(), item->GetDisplayValue(), index)) return index;
  // The value is not in the list, so the entry for "all" is returned, or -1 if the list has none.
  return FindItemByKind(K::fviAll);
}
