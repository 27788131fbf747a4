// uvqDbHelper, row engine part: TvqCustomDataControllerInfo turns the
// controller's records into visible rows in one pass per batch of changes
// (load, filter, sort, footer summary, grouping, focus and expansion check,
// group summaries), keeps the focus on its record across every rebuild, and
// brackets the summaries. Beside it: the focus record, the sorting lists,
// the controller's filter criteria with the value list of a column's
// filter drop-down, the internal filter list and the incremental search.
//
// Invariant of the record list: each record index appears at most once;
// while the reverse index is current, FRecordListIndexs[r] is r's position,
// or -1 for a record that is not in the list (every rebuild writes -1 for
// those, so a filtered-out or new record never maps to another one's row).
//
// How the work is kept in bounds:
// - Filtering compacts the list in one pass. The criteria is compiled once
//   per pass (TvqControllerFilterPass): conditions on plain number and text
//   columns read the storage's cells directly, with the LIKE pattern
//   upper-cased once and the comparison constants prepared once; every
//   other condition is evaluated as the criteria model does. Results are
//   the model's: null rules, soft compare, upper-cased text compares.
// - Sorting is a total order (sort fields, then the editing notes, then
//   the record index), so any algorithm gives the same rows. Where every
//   sort field compares natively or as plain text, keys are taken from the
//   storage once per sort and sorted with std::sort; otherwise a bottom-up
//   merge sort asks CompareRecords, which stays safe (no recursion, no
//   read outside the list) even when an OnCompare handler is inconsistent.
// - A value set on a few records re-judges and re-places those records
//   alone, and a criteria change re-judges every record and keeps the last
//   sort's order, whenever that gives what the full pass would: criteria
//   filter only, no OnCompare, no calculated column, sort fields, options
//   and columns unchanged, record count unchanged.
#include "griddata/uvqDbHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>

#include "foundation/uvqFilterConst.h"
#include "foundation/uvqVariant.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "platform/rtl/VariantOps.h"

namespace {

using enum TvqDbDataControllerChange;

// More noted records than this make a full pass cheaper than placing each.
constexpr size_t kMaxIncrementalRecords = 256;

// The integer kinds of VarCompareEx's numeric difference (byte, Boolean
// and date are not among them).
bool IsNumericeType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varShortInt: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}
bool IsIntegerVarType(TVarType t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varWord || t == varLongWord ||
         t == varInt64;
}

enum class TNativeKind : uint8_t { nkNone, nkSmallint, nkInteger, nkWord, nkLargeInt, nkFloat, nkDateTime, nkString };

TNativeKind NativeKindOf(TvqValueTypeClass t) {
  if (t == TvqSmallintValueType::ClassRef()) return TNativeKind::nkSmallint;
  if (t == TvqIntegerValueType::ClassRef()) return TNativeKind::nkInteger;
  if (t == TvqWordValueType::ClassRef()) return TNativeKind::nkWord;
  if (t == TvqLargeIntValueType::ClassRef()) return TNativeKind::nkLargeInt;
  if (t == TvqFloatValueType::ClassRef()) return TNativeKind::nkFloat;
  if (t == TvqDateTimeValueType::ClassRef()) return TNativeKind::nkDateTime;
  if (t == TvqStringValueType::ClassRef()) return TNativeKind::nkString;
  return TNativeKind::nkNone;
}

// A number read from a cell: integers exactly, floats as stored.
struct TCellNumber {
  bool IsInt = true;
  Int64 I = 0;
  double D = 0;
  long double Value() const { return IsInt ? (long double)I : (long double)D; }
};

// A cell's bytes as a value of T; cells need not be aligned for T.
template <class T>
T LoadCell(const uint8_t* cell) {
  T v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}

bool ReadCellNumber(TNativeKind k, const uint8_t* cell, TCellNumber& n) {
  switch (k) {
    case TNativeKind::nkSmallint: n = {true, LoadCell<int16_t>(cell), 0}; return true;
    case TNativeKind::nkInteger: n = {true, LoadCell<int32_t>(cell), 0}; return true;
    case TNativeKind::nkWord: n = {true, LoadCell<uint16_t>(cell), 0}; return true;
    case TNativeKind::nkLargeInt: n = {true, LoadCell<int64_t>(cell), 0}; return true;
    case TNativeKind::nkFloat:
    case TNativeKind::nkDateTime: n = {false, 0, LoadCell<double>(cell)}; return true;
    default: return false;
  }
}

// The text of a string cell; empty for a null cell.
std::string_view CellString(const TvqDataStorage* AStorage, const TvqValueDef* AValueDef, const uint8_t* cell) {
  return cell ? AStorage->CellText(AValueDef, cell) : std::string_view();
}

TCellNumber NumberOfVariant(const Variant& v) {
  TCellNumber n;
  if (IsIntegerVarType(v.VType())) n = {true, v.AsInt64(), 0};
  else n = {false, 0, v.AsDouble()};
  return n;
}

// VarCompareEx of two numbers of the numeric kinds: their difference as the
// platform subtracts them, 0 within 1e-10.
int CompareNumbersEx(const TCellNumber& a, const TCellNumber& b) {
  if (a.IsInt && b.IsInt) {
    if (a.I == b.I) return 0;
    long double d = (long double)a.I - (long double)b.I;
    if (std::fabs(d) <= 1e-10L) return 0;
    return d > 0 ? 1 : -1;
  }
  double x = a.IsInt ? double(a.I) : a.D, y = b.IsInt ? double(b.I) : b.D;
  if (x == y) return 0;
  double d = x - y;
  if (std::fabs(d) <= 1e-10) return 0;
  return d >= 0 ? 1 : -1;
}

// VarCompare of two numbers: exact, integers as 64-bit, others as doubles.
int CompareNumbersExact(const TCellNumber& a, const TCellNumber& b) {
  if (a.IsInt && b.IsInt) return a.I < b.I ? -1 : (a.I > b.I ? 1 : 0);
  double x = a.IsInt ? double(a.I) : a.D, y = b.IsInt ? double(b.I) : b.D;
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// ---- the compiled filter of one pass -----------------------------------------------------

// Remembers, for one filtering pass, the criteria tree with every condition
// prepared once: which conditions read cells natively and with what
// constants, and a reused buffer for upper-cased texts. It keeps the
// per-record work free of Variants and allocations on the native path.
struct TvqControllerFilterPass {
  enum class TOp : uint8_t { opEq, opNe, opLt, opLe, opGt, opGe, opBetween, opNotBetween, opLike, opNotLike };

  struct TNode {
    bool IsGroup = false;
    TvqFilterBoolOperatorKind Kind = TvqFilterBoolOperatorKind::fboAnd;
    bool AllNative = true;
    std::vector<TNode> Members;
    // A condition: read natively, or else prepared for the criteria's
    // evaluation.
    TvqFilterCriteriaItem* Item = nullptr;
    std::unique_ptr<TvqPreparedFilterItem> Prepared;
    bool Native = false;
    TOp Op = TOp::opEq;
    TNativeKind CellKind = TNativeKind::nkNone;
    TvqValueDef* ValueDef = nullptr;
    String DisplayFormat;  // numbers read through a display format are rounded
    TCellNumber Num1, Num2;
    String Text;  // upper-cased constant
    TvqLikePattern Like;
  };

  TvqCustomDataController* C;
  TvqDataFilterCriteria* Criteria;
  TvqDataStorage* Storage;
  TNode Root;
  bool IgnoreNull, SoftNull, SoftCompare;
  char Percent, Underscore;
  String Buffer;

  explicit TvqControllerFilterPass(TvqCustomDataController* AController)
      : C(AController), Criteria(AController->Filter()), Storage(AController->DataStorage()) {
    IgnoreNull = Criteria->HasOption(TvqFilterCriteriaOption::fcoIgnoreNull);
    SoftNull = Criteria->HasOption(TvqFilterCriteriaOption::fcoSoftNull);
    SoftCompare = Criteria->HasOption(TvqFilterCriteriaOption::fcoSoftCompare);
    Percent = Criteria->PercentWildcard();
    Underscore = Criteria->UnderscoreWildcard();
    Compile(Criteria->Root(), Root, C->UsesStorageValues() && EvaluatesAsModel(Criteria));
  }

  // A criteria (or a condition) whose class adds nothing to how a record's
  // value is prepared and judged: a descendant such as the dataset grids'
  // may change what is shown or written, never what is compared.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  static bool EvaluatesAsModel(TvqDataFilterCriteria* ACriteria) {
    return !Overrides<&TvqFilterCriteria::PrepareValue>(ACriteria) &&
           !Overrides<&TvqFilterCriteria::ValueIsNull>(ACriteria);
  }
  static bool EvaluatesAsModel(TvqFilterCriteriaItem* AItem) {
    auto* item = dynamic_cast<TvqDataFilterCriteriaItem*>(AItem);
    return item && !Overrides<&TvqDataFilterCriteriaItem::GetDataValue>(item) &&
           !Overrides<&TvqDataFilterCriteriaItem::GetItemLink>(item) &&
           !Overrides<&TvqFilterCriteriaItem::ValueIsNull>(item);
  }
#pragma GCC diagnostic pop

  void Compile(TvqFilterCriteriaItemList* g, TNode& n, bool nativeAllowed) {
    n.IsGroup = true;
    n.Kind = g->BoolOperatorKind();
    for (Integer i = 0; i < g->Count(); ++i) {
      TNode m;
      TvqCustomFilterCriteriaItem* item = g->Items(i);
      if (auto* sub = dynamic_cast<TvqFilterCriteriaItemList*>(item)) Compile(sub, m, nativeAllowed);
      else CompileCondition(static_cast<TvqFilterCriteriaItem*>(item), m, nativeAllowed);
      n.AllNative = n.AllNative && (m.IsGroup ? m.AllNative : m.Native);
      n.Members.push_back(std::move(m));
    }
  }

  static bool OperatorIs(TvqFilterCriteriaItem* item, const std::type_info& t) {
    return item->Operator() && typeid(*item->Operator()) == t;
  }

  void CompileCondition(TvqFilterCriteriaItem* item, TNode& n, bool nativeAllowed) {
    n.Item = item;
    CompileNative(item, n, nativeAllowed);
    if (!n.Native) n.Prepared = std::make_unique<TvqPreparedFilterItem>(Criteria, item);
  }

  void CompileNative(TvqFilterCriteriaItem* item, TNode& n, bool nativeAllowed) {
    if (!nativeAllowed || !EvaluatesAsModel(item)) return;
    auto* field = dynamic_cast<TvqCustomDataField*>(item->GetItemLink());
    if (!field || !field->ValueDef() || field->ValueSourceType() != TvqValueSourceType::vstNormal) return;
    if (!C->FilterValueIsStored(field)) return;
    TvqValueDef* vd = field->ValueDef();
    if (vd->ValueSourceType() != TvqValueSourceType::vstNormal || !vd->Stored()) return;
    TNativeKind kind = NativeKindOf(vd->ValueTypeClass());
    TgaFilterFieldType ft = field->GetFilterFieldType();
    using K = TvqFilterOperatorKind;
    K op = item->OperatorKind();
    Variant cv = Criteria->PrepareValue(item->Value());
    n.ValueDef = vd;
    n.CellKind = kind;
    if (ft == TgaFilterFieldType::fdNumeric && kind != TNativeKind::nkNone && kind != TNativeKind::nkString &&
        kind != TNativeKind::nkDateTime && field->DefaultValue().IsNull()) {
      n.DisplayFormat = field->IsNumericField() ? field->DisplayFormat() : String();
      auto setOp = [&](TOp o) {
        if (!IsNumericeType(cv.VType())) return false;
        n.Op = o;
        n.Num1 = NumberOfVariant(cv);
        return true;
      };
      bool ok = false;
      switch (op) {
        case K::foEqual: ok = OperatorIs(item, typeid(TvqFilterEqualOperator)) && setOp(TOp::opEq); break;
        case K::foNotEqual: ok = OperatorIs(item, typeid(TvqFilterNotEqualOperator)) && setOp(TOp::opNe); break;
        case K::foLess: ok = OperatorIs(item, typeid(TvqFilterLessOperator)) && setOp(TOp::opLt); break;
        case K::foLessEqual: ok = OperatorIs(item, typeid(TvqFilterLessEqualOperator)) && setOp(TOp::opLe); break;
        case K::foGreater: ok = OperatorIs(item, typeid(TvqFilterGreaterOperator)) && setOp(TOp::opGt); break;
        case K::foGreaterEqual:
          ok = OperatorIs(item, typeid(TvqFilterGreaterEqualOperator)) && setOp(TOp::opGe);
          break;
        case K::foBetween:
        case K::foNotBetween: {
          bool between = op == K::foBetween;
          if (!OperatorIs(item, between ? typeid(TvqFilterBetweenOperator) : typeid(TvqFilterNotBetweenOperator)))
            break;
          if (!cv.IsArray() || cv.ArrayCount() < 2) break;
          Variant lo = cv.ArrayGet(cv.ArrayLowBound()), hi = cv.ArrayGet(cv.ArrayLowBound() + 1);
          if (!IsNumericeType(lo.VType()) || !IsNumericeType(hi.VType())) break;
          n.Op = between ? TOp::opBetween : TOp::opNotBetween;
          n.Num1 = NumberOfVariant(lo);
          n.Num2 = NumberOfVariant(hi);
          ok = true;
          break;
        }
        default:
          break;
      }
      n.Native = ok;
      return;
    }
    if (ft == TgaFilterFieldType::fdText && kind == TNativeKind::nkString && !vd->TextStored() &&
        !vd->OnGetDisplayTextEvent && cv.IsStr()) {
      String text;
      UpperCaseInto(cv.AsString(), text);
      bool ok = false;
      switch (op) {
        case K::foEqual: ok = OperatorIs(item, typeid(TvqFilterEqualOperator)); n.Op = TOp::opEq; break;
        case K::foNotEqual: ok = OperatorIs(item, typeid(TvqFilterNotEqualOperator)); n.Op = TOp::opNe; break;
        case K::foLess: ok = OperatorIs(item, typeid(TvqFilterLessOperator)); n.Op = TOp::opLt; break;
        case K::foLessEqual: ok = OperatorIs(item, typeid(TvqFilterLessEqualOperator)); n.Op = TOp::opLe; break;
        case K::foGreater: ok = OperatorIs(item, typeid(TvqFilterGreaterOperator)); n.Op = TOp::opGt; break;
        case K::foGreaterEqual:
          ok = OperatorIs(item, typeid(TvqFilterGreaterEqualOperator));
          n.Op = TOp::opGe;
          break;
        case K::foLike:
        case K::foNotLike:
          ok = OperatorIs(item, op == K::foLike ? typeid(TvqFilterLikeOperator) : typeid(TvqFilterNotLikeOperator));
          n.Op = op == K::foLike ? TOp::opLike : TOp::opNotLike;
          if (ok) n.Like.Prepare(text, Percent, Underscore);
          break;
        default:
          break;
      }
      n.Text = std::move(text);
      n.Native = ok;
    }
  }

  bool Accept(Integer r) { return EvalGroup(Root, r); }

  bool EvalGroup(TNode& g, Integer r) {
    using K = TvqFilterBoolOperatorKind;
    bool result = true;
    for (size_t i = 0; i < g.Members.size(); ++i) {
      // Short cuts only where no later member could raise.
      if (i > 0 && g.AllNative) {
        if ((g.Kind == K::fboAnd || g.Kind == K::fboNotOr) && !result) return false;
        if ((g.Kind == K::fboOr || g.Kind == K::fboNotAnd) && result) return true;
      }
      TNode& m = g.Members[i];
      bool v = m.IsGroup ? EvalGroup(m, r) : (m.Native ? EvalNative(m, r) : m.Prepared->Evaluate(r));
      if (i == 0) {
        result = (g.Kind == K::fboNotAnd || g.Kind == K::fboNotOr) ? !v : v;
        continue;
      }
      switch (g.Kind) {
        case K::fboAnd: result = result && v; break;
        case K::fboOr: result = result || v; break;
        case K::fboNotAnd: result = result || !v; break;
        case K::fboNotOr: result = result && !v; break;
      }
    }
    return result;
  }

  bool EvalNative(TNode& n, Integer r) {
    const uint8_t* cell = Storage->NormalValueCell(r, n.ValueDef);
    if (n.CellKind == TNativeKind::nkString) {
      const std::string_view text = CellString(Storage, n.ValueDef, cell);
      if (IgnoreNull && SoftNull && text.empty()) return false;
      if (n.Op == TOp::opLike || n.Op == TOp::opNotLike) return n.Like.Matches(text) == (n.Op == TOp::opLike);
      UpperCaseInto(text, Buffer);
      return CompareText(n, Buffer);
    }
    // A null number reads 0 through the numeric filter type.
    TCellNumber v;
    if (cell) {
      ReadCellNumber(n.CellKind, cell, v);
      if (!n.DisplayFormat.empty()) v = TCellNumber{false, 0, RoundToDisplayFormat(double(v.Value()), n.DisplayFormat)};
    }
    if (IgnoreNull && SoftNull && std::fabs((long double)float(double(v.Value()))) <= 0.0001L) return false;
    switch (n.Op) {
      case TOp::opEq: return CompareNumbersEx(v, n.Num1) == 0;
      case TOp::opNe: return CompareNumbersEx(v, n.Num1) != 0;
      case TOp::opLt: return CompareNumbersEx(v, n.Num1) < 0;
      case TOp::opLe: return CompareNumbersEx(v, n.Num1) <= 0;
      case TOp::opGt: return CompareNumbersEx(v, n.Num1) > 0;
      case TOp::opGe: return CompareNumbersEx(v, n.Num1) >= 0;
      case TOp::opBetween:
        return CompareNumbersExact(n.Num1, v) <= 0 && CompareNumbersExact(v, n.Num2) <= 0;
      case TOp::opNotBetween:
        return !(CompareNumbersExact(n.Num1, v) <= 0 && CompareNumbersExact(v, n.Num2) <= 0);
      default:
        return false;
    }
  }

  bool CompareText(const TNode& n, std::string_view text) {
    switch (n.Op) {
      case TOp::opEq: return AnsiCompareStr(text, n.Text) == 0;
      case TOp::opNe: return AnsiCompareStr(text, n.Text) != 0;
      case TOp::opLt: return AnsiCompareStr(text, n.Text) < 0;
      case TOp::opLe: return AnsiCompareStr(text, n.Text) <= 0;
      case TOp::opGt: return AnsiCompareStr(text, n.Text) > 0;
      case TOp::opGe: return AnsiCompareStr(text, n.Text) >= 0;
      default: return false;
    }
  }
};

// ---- sort keys ------------------------------------------------------------------------

// Remembers, for one sort, each record's composite key: per sort field a
// null mark and the value in a byte form whose memcmp order is the
// controller's comparison of that field (numbers sign-flipped big-endian,
// texts as collation keys, descending fields inverted), then the record
// index. Two records then compare with one memcmp, and each value's
// collation is computed once per sort instead of at every comparison.
struct TvqControllerSortPass {
  enum class TKeyKind : uint8_t { kkNumber, kkNativeText, kkText, kkCompared };
  struct TField {
    TKeyKind Kind;
    TNativeKind Native;
    TvqValueDef* ValueDef;
    bool Descending;
    TvqCustomDataField* Field = nullptr;  // kkCompared: whose compared value is keyed
  };

  TvqCustomDataController* C;
  std::vector<TField> Fields;
  bool AnsiSort, CaseInsensitive;
  // A compared value that is neither text nor null met while keying: the
  // caller sorts by comparisons instead.
  bool Failed = false;

  explicit TvqControllerSortPass(TvqCustomDataController* AController) : C(AController) {
    AnsiSort = C->HasOption(TvqDataControllerOption::dcoAnsiSort);
    CaseInsensitive = C->HasOption(TvqDataControllerOption::dcoCaseInsensitive);
    SortsLast = C->HasRecordsSortedLast();
  }
  // Records sorted last get a key of one byte above every other key's
  // first byte.
  bool SortsLast = false;

  // Whether every field of the total list can be keyed; the marks of
  // PrepareSorting are set.
  bool Prepare(TvqSortingFieldList* total, Integer count = -1) {
    if (!C->UsesStorageValues() || C->OnCompare.Assigned()) return false;
    TvqCustomDataProvider* p = C->Provider();
    if (p->EditingRecordIndex1() != vqNullEditingRecordIndex || p->EditingRecordIndex2() != vqNullEditingRecordIndex)
      return false;
    if (count < 0) count = total->Count();
    for (Integer i = 0; i < count; ++i) {
      TvqDataSortInfo* e = total->Items(i);
      TvqCustomDataField* f = e->Field;
      TvqValueDef* vd = f->ValueDef();
      if (!vd || !vd->Stored() || vd->ValueSourceType() != TvqValueSourceType::vstNormal) return false;
      TNativeKind k = NativeKindOf(vd->ValueTypeClass());
      bool descending = e->SortOrder == TvqDataSortOrder::soDescending;
      if (f->NeedConversionFlag() < 0) {
        if (k == TNativeKind::nkNone) return false;
        Fields.push_back({k == TNativeKind::nkString ? TKeyKind::kkNativeText : TKeyKind::kkNumber, k, vd, descending});
        continue;
      }
      // Compared as filter data values: a plain text column's display
      // text is its value, "" for null, compared by the options' rule (a
      // display-text handler formats only stored texts, so a grid's
      // column, which always has one, keeps the keyed sort). The ordinal
      // upper-case compare (no ANSI order, case folded) is left to the
      // record comparison.
      if (!AnsiSort && CaseInsensitive) return false;
      if (f->NeedConversionFlag() != 1 || k != TNativeKind::nkString || vd->TextStored() ||
          f->GetFilterFieldType() != TgaFilterFieldType::fdText) {
        // Any other compared value (a display text the grid makes, most
        // often) is asked once per record instead of twice per comparison.
        Fields.push_back({TKeyKind::kkCompared, k, vd, descending, f});
        continue;
      }
      Fields.push_back({TKeyKind::kkText, k, vd, descending});
    }
    return true;
  }

  static void AppendNumber(String& key, const TCellNumber& n, bool descending) {
    uint64_t bits;
    if (n.IsInt) {
      bits = uint64_t(n.I) ^ (uint64_t(1) << 63);
    } else {
      double d = n.D == 0 ? 0.0 : n.D;  // -0 equals 0
      std::memcpy(&bits, &d, 8);
      bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    }
    if (descending) bits = ~bits;
    char bytes[8];
    for (int b = 0; b < 8; ++b) bytes[b] = char((bits >> ((7 - b) * 8)) & 0xFF);
    key.append(bytes, 8);
  }

  void AppendKey(String& key, Integer record) {
    TvqDataStorage* s = C->DataStorage();
    if (SortsLast) {
      const bool last = C->IsRecordSortedLast(record);
      key += char(last ? 1 : 0);
      if (last) return;
    }
    for (const TField& f : Fields) {
      const uint8_t* cell = s->NormalValueCell(record, f.ValueDef);
      char flip = f.Descending ? char(0xFF) : char(0);
      if (f.Kind == TKeyKind::kkCompared) {
        // Texts compare by the options' rule, null before any text, as
        // CompareByField does; a number would compare otherwise.
        const Variant v = C->GetComparedValue(record, f.Field);
        if (!v.IsNull() && !v.IsStr()) {
          Failed = true;
          return;
        }
        key += char((v.IsNull() ? 0 : 1) ^ flip);
        if (!v.IsNull()) AppendDelimitedSortKey(key, VarToStr(v), CaseInsensitive, f.Descending);
        continue;
      }
      if (f.Kind == TKeyKind::kkText) {
        AppendDelimitedSortKey(key, CellString(s, f.ValueDef, cell), CaseInsensitive, f.Descending);
        continue;
      }
      // Nulls sort first (last when descending).
      const bool null = cell == nullptr;
      key += char((null ? 0 : 1) ^ flip);
      if (null) continue;
      if (f.Kind == TKeyKind::kkNativeText) {
        AppendDelimitedSortKey(key, CellString(s, f.ValueDef, cell), true, f.Descending);
      } else {
        TCellNumber n;
        ReadCellNumber(f.Native, cell, n);
        AppendNumber(key, n, f.Descending);
      }
    }
  }

  // Keys that fit the sixteen bytes of their prefix (numbers, dates): a
  // stable radix sort on the bytes that vary between keys, one byte per
  // pass from the last. The zero padding of a shorter key cannot tie it
  // with a longer one: keys of one field list part at a null mark, a
  // weight or a terminator before either ends. When at most eight bytes
  // vary (numbers of one field mostly do), they are packed into one word
  // in their order, so each pass moves eight or sixteen bytes per record.
  template <class TKey, class TItem>
  static void RadixSortPacked(std::span<const TItem> items, const std::vector<int> (&shifts)[2],
                              std::vector<Integer>& records) {
    struct TPacked {
      TKey Key;
      Integer Record;
    };
    std::vector<TPacked> packed(items.size()), other(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      TKey k = 0;
      for (int half = 0; half < 2; ++half)
        for (int shift : shifts[half]) k = TKey(k << 8 | ((items[i].Prefix[half] >> shift) & 0xFF));
      packed[i] = {k, items[i].Record};
    }
    const int bytes = int(shifts[0].size() + shifts[1].size());
    for (int b = 0; b < bytes; ++b) {
      const int shift = b * 8;
      size_t count[257] = {};
      for (const TPacked& it : packed) ++count[((it.Key >> shift) & 0xFF) + 1];
      for (int v = 0; v < 256; ++v) count[v + 1] += count[v];
      for (const TPacked& it : packed) other[count[(it.Key >> shift) & 0xFF]++] = it;
      packed.swap(other);
    }
    for (size_t i = 0; i < packed.size(); ++i) records[i] = packed[i].Record;
  }

  template <class TItem>
  static void RadixSort(std::span<const TItem> items, std::vector<Integer>& records) {
    if (items.empty()) return;
    uint64_t varies[2] = {0, 0};
    for (const TItem& it : items) {
      varies[0] |= it.Prefix[0] ^ items[0].Prefix[0];
      varies[1] |= it.Prefix[1] ^ items[0].Prefix[1];
    }
    std::vector<int> shifts[2];  // per half, the shifts of the varying bytes, most significant first
    for (int byte = 0; byte < 16; ++byte) {
      int half = byte / 8, shift = (7 - byte % 8) * 8;
      if ((varies[half] >> shift) & 0xFF) shifts[half].push_back(shift);
    }
    const size_t varying = shifts[0].size() + shifts[1].size();
    if (varying <= 4) {
      RadixSortPacked<uint32_t>(items, shifts, records);
      return;
    }
    if (varying <= 8) {
      RadixSortPacked<uint64_t>(items, shifts, records);
      return;
    }
    std::vector<TItem> current(items.begin(), items.end()), other(items.size());
    for (int half = 1; half >= 0; --half)
      for (auto s = shifts[half].rbegin(); s != shifts[half].rend(); ++s) {
        const int shift = *s;
        size_t count[257] = {};
        for (const TItem& it : current) ++count[((it.Prefix[half] >> shift) & 0xFF) + 1];
        for (int v = 0; v < 256; ++v) count[v + 1] += count[v];
        for (const TItem& it : current) other[count[(it.Prefix[half] >> shift) & 0xFF]++] = it;
        current.swap(other);
      }
    for (size_t i = 0; i < current.size(); ++i) records[i] = current[i].Record;
  }

  // Sorts the records by key, equal keys keeping their order in `records`
  // (the caller hands them in record order, or in the order of a sort
  // whose fields follow these). The first sixteen bytes of each key travel
  // with it, so most comparisons are settled without reading the keys.
  //
  // With the list's reverse index (record -> position), the keys are read
  // in record order: records lie in memory in that order, so the reads
  // stream instead of jumping.
  void Sort(std::vector<Integer>& records, const std::vector<Integer>* positionOfRecord = nullptr) {
    // No field: every key is equal and the order stays.
    if (Fields.empty()) return;
    String arena;
    arena.reserve(records.size() * 48);
    struct TItem {
      uint64_t Prefix[2];
      uint32_t Offset;
      uint32_t Length;
      Integer Record;
    };
    // Every item is written by `build` before it is read: left
    // uninitialised, the vector costs no pass of its own over fresh pages.
    struct TItemSlot {
      TItem Item;
      TItemSlot() {}  // NOLINT: no value-initialisation, on purpose
    };
    static_assert(sizeof(TItemSlot) == sizeof(TItem));
    std::vector<TItemSlot> slots(records.size());
    std::span<TItem> items(&slots.data()->Item, slots.size());
    size_t built = 0;
    uint32_t longest = 0;
    auto build = [&](size_t i) {
      size_t offset = arena.size();
      AppendKey(arena, records[i]);
      TItem& it = items[i];
      ++built;
      it.Offset = uint32_t(offset);
      it.Length = uint32_t(arena.size() - offset);
      it.Record = records[i];
      longest = std::max(longest, it.Length);
      // The prefix is read while the key is fresh in the cache.
      unsigned char head[16] = {};
      std::memcpy(head, arena.data() + offset, std::min<uint32_t>(it.Length, 16));
      for (uint32_t half = 0; half < 2; ++half) {
        uint64_t p;
        std::memcpy(&p, head + half * 8, 8);
        it.Prefix[half] = __builtin_bswap64(p);
      }
    };
    if (positionOfRecord) {
      for (Integer p : *positionOfRecord)
        if (p >= 0 && size_t(p) < records.size() && !Failed) build(size_t(p));
    }
    if (built != records.size() && !Failed) {
      // An index that does not place every position once: keyed in list
      // order instead.
      arena.clear();
      built = 0;
      longest = 0;
      for (size_t i = 0; i < records.size() && !Failed; ++i) build(i);
    }
    if (Failed) return;
    if (longest <= 16) {
      RadixSort<TItem>(items, records);
      return;
    }
    const char* base = arena.data();
    std::stable_sort(items.begin(), items.end(), [base](const TItem& a, const TItem& b) {
      if (a.Prefix[0] != b.Prefix[0]) return a.Prefix[0] < b.Prefix[0];
      if (a.Prefix[1] != b.Prefix[1]) return a.Prefix[1] < b.Prefix[1];
      std::string_view x(base + a.Offset, a.Length), y(base + b.Offset, b.Length);
      return x < y;
    });
    for (size_t i = 0; i < items.size(); ++i) records[i] = items[i].Record;
  }

  // Merges records in this sort's order (known) with records it never
  // placed (newcomers, in record order): the newcomers are sorted, then
  // the two lists are merged by key, equal keys by record index. Every
  // key is read once, in record order.
  std::vector<Integer> Merge(const std::vector<Integer>& known, std::vector<Integer> newcomers, Integer recordCount) {
    Sort(newcomers);
    if (Failed) return {};
    std::vector<int32_t> slot(size_t(recordCount), -1);
    for (Integer r : known) slot[size_t(r)] = 0;
    for (Integer r : newcomers) slot[size_t(r)] = 0;
    String arena;
    std::vector<uint32_t> offsets;
    for (Integer r = 0; r < recordCount; ++r) {
      if (slot[size_t(r)] < 0) continue;
      slot[size_t(r)] = int32_t(offsets.size());
      offsets.push_back(uint32_t(arena.size()));
      AppendKey(arena, r);
      if (Failed) return {};
    }
    offsets.push_back(uint32_t(arena.size()));
    auto key = [&](Integer r) {
      size_t k = size_t(slot[size_t(r)]);
      return std::string_view(arena.data() + offsets[k], offsets[k + 1] - offsets[k]);
    };
    std::vector<Integer> merged;
    merged.reserve(known.size() + newcomers.size());
    std::merge(known.begin(), known.end(), newcomers.begin(), newcomers.end(), std::back_inserter(merged),
               [&](Integer a, Integer b) {
                 std::string_view x = key(a), y = key(b);
                 return x != y ? x < y : a < b;
               });
    return merged;
  }
};

// Puts a list of record indexes in ascending order: distinct indexes of
// the storage are placed by marking (one pass over the records), anything
// else by a comparison sort.
void SortRecordIndexes(std::vector<Integer>& AList, Integer ARecordCount) {
  std::vector<uint8_t> present(size_t(std::max(ARecordCount, 0)), 0);
  for (Integer r : AList) {
    if (r < 0 || r >= ARecordCount || present[size_t(r)]) {
      std::sort(AList.begin(), AList.end());
      return;
    }
    present[size_t(r)] = 1;
  }
  size_t k = 0;
  for (Integer r = 0; r < ARecordCount; ++r)
    if (present[size_t(r)]) AList[k++] = r;
}

// ---- sorting a record list ------------------------------------------------------------

void QuickSortList(std::vector<Integer>& AList, Integer L, Integer R, TvqCompareRecordsProc ACompare, void* AObject,
                   std::vector<Integer>* ARecordListIndexs) {
  // A bottom-up merge sort: no recursion, and every read stays inside the
  // range whatever the comparison answers.
  if (L < 0 || R >= Integer(AList.size()) || R - L < 1) return;
  size_t n = size_t(R - L + 1);
  std::vector<Integer> a(AList.begin() + L, AList.begin() + R + 1), b(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = ACompare(AObject, a[j], a[i]) < 0 ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    a.swap(b);
  }
  std::copy(a.begin(), a.end(), AList.begin() + L);
  if (ARecordListIndexs)
    for (Integer p = L; p <= R; ++p) {
      Integer r = AList[size_t(p)];
      if (r >= 0 && r < Integer(ARecordListIndexs->size())) (*ARecordListIndexs)[size_t(r)] = p;
    }
}

// ---- focus record -------------------------------------------------------------------------

void TvqDataFocusingInfo::Assign(TvqDataFocusingInfo* ASource) {
  FLevel = ASource->FLevel;
  FPrevRecordIndex = ASource->FPrevRecordIndex;
  FRecordIndex = ASource->FRecordIndex;
  FRowIndex = ASource->FRowIndex;
  FChangedFlag = false;
  FPrevNewItemRowFocused = false;
}

void TvqDataFocusingInfo::Clear() {
  FLevel = -1;
  FRecordIndex = -1;
  FRowIndex = -1;
}

bool TvqDataFocusingInfo::IsEqual(TvqDataFocusingInfo* AOther) const {
  return FRecordIndex == AOther->FRecordIndex && FLevel == AOther->FLevel && FRowIndex == AOther->FRowIndex;
}

void TvqDataFocusingInfo::ResetPos() {
  FLevel = -1;
  FRecordIndex = FDataControllerInfo->DataController()->GetRecordIndex();
}

void TvqDataFocusingInfo::SavePos() {
  if (FRowIndex == -1) {
    FLevel = -1;
    FRecordIndex = -1;
  } else {
    FLevel = FDataControllerInfo->GetRowInfo(FRowIndex).Level;
    FRecordIndex = FDataControllerInfo->DataController()->GetRecordIndex();
  }
  FPrevRecordIndex = FRecordIndex;
}

// ---- sorting lists ---------------------------------------------------------------------------

TvqSortingFieldList::~TvqSortingFieldList() {
  for (TvqDataSortInfo* e : FItems) delete e;
}

void TvqSortingFieldList::Changed() {
  if (OnChanged) OnChanged();
}

void TvqSortingFieldList::Add(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  FItems.push_back(new TvqDataSortInfo{AField, ASortOrder});
  Changed();
}

void TvqSortingFieldList::Insert(Integer AIndex, TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  AIndex = std::clamp(AIndex, 0, Count());
  FItems.insert(FItems.begin() + AIndex, new TvqDataSortInfo{AField, ASortOrder});
  Changed();
}

void TvqSortingFieldList::Delete(Integer AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  delete FItems[size_t(AIndex)];
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TvqSortingFieldList::Remove(TvqCustomDataField* AField) { Delete(Find(AField)); }

void TvqSortingFieldList::Move(Integer ACurIndex, Integer ANewIndex) {
  if (ACurIndex == ANewIndex || ACurIndex < 0 || ACurIndex >= Count()) return;
  ANewIndex = std::clamp(ANewIndex, 0, Count() - 1);
  TvqDataSortInfo* e = FItems[size_t(ACurIndex)];
  FItems.erase(FItems.begin() + ACurIndex);
  FItems.insert(FItems.begin() + ANewIndex, e);
  Changed();
}

void TvqSortingFieldList::Clear() {
  while (!FItems.empty()) Delete(0);
}

Integer TvqSortingFieldList::Find(TvqCustomDataField* AField) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Field == AField) return Integer(i);
  return -1;
}

TvqDataSortOrder TvqSortingFieldList::SortOrderByField(TvqCustomDataField* AField) const {
  Integer i = Find(AField);
  return i < 0 ? TvqDataSortOrder::soNone : FItems[size_t(i)]->SortOrder;
}

void TvqSortingFieldList::SetSortOrder(Integer AIndex, TvqDataSortOrder ASortOrder) {
  if (AIndex < 0 || AIndex >= Count() || FItems[size_t(AIndex)]->SortOrder == ASortOrder) return;
  FItems[size_t(AIndex)]->SortOrder = ASortOrder;
  Changed();
}

void TvqSortingFieldList::AppendFrom(TvqSortingFieldList* AList) {
  for (TvqDataSortInfo* e : AList->FItems)
    if (Find(e->Field) < 0) Add(e->Field, e->SortOrder);
}

void TvqSortingFieldList::ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  Integer i = Find(AField);
  if (i >= 0) {
    if (ASortOrder == TvqDataSortOrder::soNone) Delete(i);
    else SetSortOrder(i, ASortOrder);
  } else if (ASortOrder != TvqDataSortOrder::soNone) {
    Add(AField, ASortOrder);
  }
}

// ---- the row engine: life ---------------------------------------------------------------------

TvqCustomDataControllerInfo::TvqCustomDataControllerInfo(TvqCustomDataController* ADataController)
    : FDataController(ADataController) {}

void TvqCustomDataControllerInfo::AfterConstruction() {
  TObject::AfterConstruction();
  FFocusingInfo = Create<TvqDataFocusingInfo>(this);
  FPrevFocusingInfo = Create<TvqDataFocusingInfo>(this);
  FTotalSortingFieldList = Create<TvqSortingFieldList>();
  FSelection = FDataController->GetDataSelectionClass()(FDataController);
  FSelection->OnChanged = TvqNoParamsEvent(this, &TvqCustomDataControllerInfo::SelectionChanged);
  FGroupingFieldList = Create<TvqGroupingFieldList>();
  FGroupingFieldList->OnChanged = TvqNoParamsEvent(this, &TvqCustomDataControllerInfo::GroupingChanged);
  FDataGroups = Create<TvqDataGroups>(this);
  FExpandingInfo = Create<TvqDataExpandingInfos>();
  FSortingFieldList = Create<TvqSortingFieldList>();
  FSortingFieldList->OnChanged = TvqNoParamsEvent(this, &TvqCustomDataControllerInfo::SortingChanged);
  FForceSortingFieldListInDis = Create<TvqSortingFieldList>();
  FForceSortingFieldListInDis->OnChanged = TvqNoParamsEvent(this, &TvqCustomDataControllerInfo::SortingChanged);
}

TvqCustomDataControllerInfo::~TvqCustomDataControllerInfo() {
  if (FSortingFieldList) FSortingFieldList->OnChanged = nullptr;
  if (FForceSortingFieldListInDis) FForceSortingFieldListInDis->OnChanged = nullptr;
  if (FGroupingFieldList) FGroupingFieldList->OnChanged = nullptr;
  if (FSelection) FSelection->OnChanged = nullptr;
  FreeAndNil(FForceSortingFieldListInDis);
  FreeAndNil(FSortingFieldList);
  FreeAndNil(FExpandingInfo);
  FreeAndNil(FDataGroups);
  FreeAndNil(FGroupingFieldList);
  FreeAndNil(FSelection);
  FreeAndNil(FTotalSortingFieldList);
  FreeAndNil(FPrevFocusingInfo);
  FreeAndNil(FFocusingInfo);
}

// ---- the pass -------------------------------------------------------------------------------

void TvqCustomDataControllerInfo::EndUpdate() {
  if (FLockCount > 0) --FLockCount;
  CheckChanges();
}

void TvqCustomDataControllerInfo::CheckChanges() {
  if (!FChanges.Empty() && FLockCount == 0) Update();
}

void TvqCustomDataControllerInfo::Update() {
  TvqCustomDataController* c = FDataController;
  const TComponent* owner = c->Owner();
  bool ownerBusy = owner && (owner->ComponentState().Contains(TComponentStateItem::csReading) ||
                             owner->ComponentState().Contains(TComponentStateItem::csDestroying));
  bool summary = FChanges.Contains(dcicSummary) && !ownerBusy;
  TvqDbDataControllerChanges taken = FChanges;
  if (taken.Contains(dcicLoad) || taken.Contains(dcicSorting) || taken.Contains(dcicGrouping) ||
      taken.Contains(dcicChangeRecord) || FReplaceOnly)
    c->NoteChange();
  FExpandingFlag = false;
  SaveInfo();

  // Closing steps, each run on every way out (declared in reverse order).
  auto forward = Finally([this] { ForwardChanges(); });
  auto endSummary = Finally([this, summary, ownerBusy] {
    // A focus that moved during the pass moves a single selection's footer.
    if (summary || (!ownerBusy && FChanges.Contains(dcicSummary) && CountsSelectedOnly())) DoEndSummary();
  });
  auto correct = Finally([this, taken] {
    if (taken.Contains(dcicSorting) || taken.Contains(dcicExpanding)) FDataController->CorrectPrevSelectionChangedInfo();
  });
  auto recalc = Finally([this] {
    if (FExpandingFlag) RecalcSelection();
  });
  auto clear = Finally([this] {
    ClearInfo();
    FRefilterOnly = false;
    FReplaceOnly = false;
  });

  // A step that raises must not leave rows over records the earlier steps
  // changed: the later steps still run, then the first error goes on.
  std::exception_ptr failure;
  auto step = [&failure](auto&& AStep) {
    try {
      AStep();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  bool sorted = false, fullLoad = false;
  auto fullPass = [&] {
    DoLoad();
    step([&] { DoFilter(); });
    MarkRecordOrder();  // the list is in record order, the order of an empty sort
    fullLoad = true;
  };
  // An incremental pass that raises may have left the list half-placed:
  // the full pass builds it again.
  auto incremental = [&](void (TvqCustomDataControllerInfo::*APass)()) {
    try {
      (this->*APass)();
      sorted = true;
    } catch (...) {
      if (!failure) failure = std::current_exception();
      fullPass();
      FChanges.Include(dcicSorting);
    }
  };
  if (taken.Contains(dcicLoad)) {
    if (FRefilterOnly && FChangedRecords.empty() && CanPassIncrementally()) {
      incremental(&TvqCustomDataControllerInfo::DoRefilterSorted);
    } else {
      fullPass();
    }
  } else if (FReplaceOnly) {
    if (CanPassIncrementally()) {
      incremental(&TvqCustomDataControllerInfo::DoReplaceChanged);
    } else {
      fullPass();
      FChanges.Include(dcicSorting);
    }
  }
  FChangedRecords.clear();
  FChangedRecordsOverflow = false;
  step([&] {
    if (FChanges.Contains(dcicSorting) && !sorted) DoSort();
    else if (fullLoad) RememberSortSignature();  // the storage order, filtered
  });
  if (summary) step([&] { DoBeginSummary(); });
  if (FChanges.Contains(dcicGrouping))
    step([&] {
      try {
        DoGrouping();
      } catch (...) {
        FDataGroups->Clear();  // half-built groups would stand for rows that are not there
        throw;
      }
    });
  if (FChanges.Contains(dcicGrouping) || FChanges.Contains(dcicSorting) || c->FLoadedStorage)
    step([&] { ResetFocusing(); });
  step([&] { CheckInfo(); });
  if (failure) std::rethrow_exception(failure);
}

bool TvqCustomDataControllerInfo::CountsSelectedOnly() const {
  TvqDataSummary* s = FDataController->Summary();
  return s && s->Options().Contains(TvqSummaryOption::soSelectedRecords);
}

void TvqCustomDataControllerInfo::CheckInfo() {
  CheckExpanding();
  CheckFocusing();
}

void TvqCustomDataControllerInfo::ForwardChanges() {
  using enum TvqDataControllerChange;
  TvqDbDataControllerChanges ch = FChanges;
  FChanges = {};
  TvqCustomDataController* c = FDataController;
  TvqDataControllerChanges out;
  if (ch.Contains(dcicSorting) || ch.Contains(dcicView)) out.Include(dccLayout);
  if (ch.Contains(dcicLoad) || ch.Contains(dcicGrouping) || ch.Contains(dcicChangeRecord) || ch.Contains(dcicExpanding))
    out.Include(dccData);
  if (ch.Contains(dcicFocusedRow) || ch.Contains(dcicResetFocusedRow) || ch.Contains(dcicFocusedRecord))
    out.Include(dccFocus);
  if (ch.Contains(dcicSelection)) out.Include(dccSelection);
  if (ch.Contains(dcicSummary)) out.Include(dccSummary);
  if (c->FSortingChanged && ch.Contains(dcicSorting)) out.Include(dccSorting);
  if (c->FGroupingChanged && ch.Contains(dcicGrouping)) out.Include(dccGrouping);
  auto reset = Finally([c] {
    c->FSortingChanged = false;
    c->FFilterChanged = false;
    c->FGroupingChanged = false;
  });
  c->Change(out);
}

void TvqCustomDataControllerInfo::Refresh() {
  FChanges.Include(dcicLoad);
  if (!FDataController->FStructureChanged) FChanges.Include(dcicSummary);
  if (GetSortingFieldList()->Count() > 0) FChanges.Include(dcicSorting);
  if (FGroupingFieldList->Count() > 0) {
    FChanges.Include(dcicGrouping);
    FChanges.Include(dcicSorting);
  }
  CheckChanges();
}

// Values may have changed where no record was noted (written straight
// into the storage): what the footer followed is dropped.
void TvqCustomDataControllerInfo::RefreshSummary(bool ARedrawOnly) {
  if (!ARedrawOnly)
    if (TvqDataSummary* summary = FDataController->Summary()) summary->DropFooterFollow();
  SummaryNeeded(ARedrawOnly);
}

void TvqCustomDataControllerInfo::SummaryNeeded(bool ARedrawOnly) {
  FChanges.Include(ARedrawOnly ? dcicView : dcicSummary);
  CheckChanges();
}

void TvqCustomDataControllerInfo::RefreshFocused() {
  FChanges.Include(dcicResetFocusedRow);
  FFocusingInfo->ResetPos();
  CheckChanges();
}

void TvqCustomDataControllerInfo::SortingChanged() { FChanges.Include(dcicSorting); }

void TvqCustomDataControllerInfo::GroupingChanged() {
  FChanges.Include(dcicGrouping);
  FChanges.Include(dcicSorting);
  FChanges.Include(dcicSummary);
}

void TvqCustomDataControllerInfo::ExpandingChanged() {
  FChanges.Include(dcicExpanding);
  FExpandingFlag = true;
}

void TvqCustomDataControllerInfo::SelectionChanged() {
  FChanges.Include(dcicSelection);
  if (FDataController->Summary() &&
      FDataController->Summary()->Options().Contains(TvqSummaryOption::soSelectedRecords))
    FChanges.Include(dcicSummary);
}

void TvqCustomDataControllerInfo::FocusedRecordChanged(bool AChanged) {
  FChanges.Include(dcicFocusedRecord);
  if (AChanged) FPrevFocusingInfo->FChangedFlag = true;
}

// ---- rows -------------------------------------------------------------------------------------

bool TvqCustomDataControllerInfo::IsGrouped() const { return FDataGroups->GetItemCount() > 0; }

bool TvqCustomDataControllerInfo::IsAlwaysExpanded() const {
  return FDataController->HasOption(TvqDataControllerOption::dcoGroupsAlwaysExpanded);
}

Integer TvqCustomDataControllerInfo::GetRowCount() {
  return IsGrouped() ? FDataGroups->GetRowCount() : Integer(FRecordList.size());
}

void TvqCustomDataControllerInfo::CheckRowIndex(Integer ARowIndex) {
  if (ARowIndex < 0 || ARowIndex >= GetRowCount()) InvalidOperation(SvqRowIndexOutOfRange);
}

TvqRowInfo TvqCustomDataControllerInfo::GetRowInfo(Integer ARowIndex) {
  CheckRowIndex(ARowIndex);
  TvqRowInfo info;
  if (!IsGrouped()) {
    info.RecordIndex = FRecordList[size_t(ARowIndex)];
    return info;
  }
  TvqGroupsRowInfo g = FDataGroups->GetRowInfo(ARowIndex);
  info.Expanded = g.Expanded;
  info.Level = g.Level;
  info.RecordIndex = GetInternalRecordIndex(g.RecordListIndex);
  info.GroupFooter = g.GroupFooter;
  info.FooterGroupLevel = g.FooterGroupLevel;
  return info;
}

Integer TvqCustomDataControllerInfo::GetInternalRecordIndex(Integer APosition) const {
  if (APosition < 0 || APosition >= Integer(FRecordList.size())) return -1;
  return FRecordList[size_t(APosition)];
}

Integer TvqCustomDataControllerInfo::GetInternalRecordListIndex(Integer ARecordIndex) {
  UpdateRecordRowIndexs();
  if (ARecordIndex < 0 || ARecordIndex >= Integer(FRecordListIndexs.size())) return -1;
  return FRecordListIndexs[size_t(ARecordIndex)];
}

Integer TvqCustomDataControllerInfo::GetRowIndexByRecordIndex(Integer ARecordIndex, bool AMakeVisible) {
  Integer p = GetInternalRecordListIndex(ARecordIndex);
  if (p < 0) return -1;
  if (!IsGrouped()) return p;
  Integer row = LocateDetail(FindDataGroup(p), p, AMakeVisible);
  if (AMakeVisible && FChanges.Contains(dcicExpanding)) CheckChanges();
  return row;
}

Integer TvqCustomDataControllerInfo::GetNearestRowIndex(Integer ARowIndex) {
  CheckRowIndex(ARowIndex);
  Integer n = GetRowCount();
  if (!IsGrouped()) return ARowIndex == n - 1 ? ARowIndex - 1 : ARowIndex + 1;
  Integer level = GetRowInfo(ARowIndex).Level;
  if (ARowIndex + 1 < n && GetRowInfo(ARowIndex + 1).Level == level) return ARowIndex + 1;
  if (ARowIndex - 1 >= 0 && GetRowInfo(ARowIndex - 1).Level == level) return ARowIndex - 1;
  if (ARowIndex == n - 1) return ARowIndex == 0 ? ARowIndex : ARowIndex - 1;
  return ARowIndex + 1;
}

// ---- record list upkeep ----------------------------------------------------------------------

void TvqCustomDataControllerInfo::UpdateRecordRowIndexs() {
  if (!FRecordListIndexChanged) return;
  // Every record starts outside the list: an entry left from an earlier
  // list would map a filtered-out or new record to another one's row.
  FRecordListIndexs.assign(size_t(FDataController->GetRecordCount()), -1);
  for (size_t p = 0; p < FRecordList.size(); ++p) {
    Integer r = FRecordList[p];
    if (r >= 0 && r < Integer(FRecordListIndexs.size())) FRecordListIndexs[size_t(r)] = Integer(p);
  }
  FRecordListIndexChanged = false;
}

void TvqCustomDataControllerInfo::AppendRecord() {
  // The storage has appended the record: it is the last one. The reverse
  // index is no measure of that after records went from the list (it may be
  // rebuilt lazily, with or without the new record).
  const Integer r = FDataController->GetRecordCount() - 1;
  if (r < 0) return;
  if (Integer(FRecordListIndexs.size()) <= r) FRecordListIndexs.resize(size_t(r) + 1, -1);
  FRecordListIndexs[size_t(r)] = Integer(FRecordList.size());
  FRecordList.push_back(r);
  FSortedAll.clear();
  FSortSignatureValid = false;
  FChanges.Include(dcicChangeRecord);
}

void TvqCustomDataControllerInfo::UpdateRecordList(Integer ARecordIndex, bool AInserted) {
  std::vector<Integer> out;
  out.reserve(FRecordList.size() + 1);
  for (Integer r : FRecordList) {
    if (r == ARecordIndex) {
      if (AInserted) {
        out.push_back(ARecordIndex);
        out.push_back(ARecordIndex + 1);
      }
      continue;
    }
    if (r > ARecordIndex) r += AInserted ? 1 : -1;
    out.push_back(r);
  }
  FRecordList.swap(out);
  FRecordListIndexChanged = true;
  FSortedAll.clear();
  FSortSignatureValid = false;
  FChanges.Include(dcicChangeRecord);
}

void TvqCustomDataControllerInfo::SwapRow(Integer ARowIndex1, Integer ARowIndex2) {
  if (!FDataController->IsValidRowIndex(ARowIndex1) || !FDataController->IsValidRowIndex(ARowIndex2)) return;
  if (ARowIndex1 >= Integer(FRecordList.size()) || ARowIndex2 >= Integer(FRecordList.size())) return;
  std::swap(FRecordList[size_t(ARowIndex1)], FRecordList[size_t(ARowIndex2)]);
  if (!FRecordListIndexChanged) {
    FRecordListIndexs[size_t(FRecordList[size_t(ARowIndex1)])] = ARowIndex1;
    FRecordListIndexs[size_t(FRecordList[size_t(ARowIndex2)])] = ARowIndex2;
  }
  FSortedAll.clear();
  FSortSignatureValid = false;
}

// ---- load and filter --------------------------------------------------------------------------

void TvqCustomDataControllerInfo::DoLoad() {
  // The records in the list may be others: the footer is summed again.
  if (TvqDataSummary* s = FDataController->Summary()) s->NoteRowsRebuilt();
  Integer n = FDataController->GetRecordCount();
  FRecordList.resize(size_t(n));
  std::iota(FRecordList.begin(), FRecordList.end(), 0);
  FRecordListIndexs = FRecordList;
  FRecordListIndexChanged = false;
  FSortedAll.clear();
  FSortSignatureValid = false;
  FLastRecordCount = n;
}

namespace {
// What every filtering pass does once the list is judged.
void AfterFiltering(TvqCustomDataControllerInfo* info) { info->Selection()->CheckAfterFiltering(); }
}  // namespace

void TvqCustomDataControllerInfo::DoFilter() {
  TvqCustomDataController* c = FDataController;
  if (TvqDataSummary* s = c->Summary()) s->NoteRowsRebuilt();
  if (c->HasOption(TvqDataControllerOption::dcoDisFilter)) return;
  UpdateRecordRowIndexs();
  bool byCriteria = c->Filter()->IsFiltering();
  bool byEvent = c->IsFilterRecord();
  if (byCriteria || byEvent) {
    std::unique_ptr<TvqControllerFilterPass> pass;
    if (byCriteria) pass = std::make_unique<TvqControllerFilterPass>(c);
    Integer editing = c->Provider()->EditingRecordIndex();
    std::vector<uint8_t> keep(FRecordList.size(), 1);
    try {
      for (size_t p = FRecordList.size(); p-- > 0;) {
        Integer r = FRecordList[p];
        FRecordListIndexs[size_t(r)] = Integer(p);
        if (r == editing) continue;
        bool accept = true;
        if (byEvent) accept = c->DoFilterRecord(r);
        if (accept && byCriteria) accept = pass->Accept(r);
        FRecordListIndexs[size_t(r)] = -1;
        keep[p] = accept;
      }
    } catch (...) {
      // A judge that raises filters nothing: the list stays whole and its
      // reverse index matches it again.
      FRecordListIndexChanged = true;
      UpdateRecordRowIndexs();
      AfterFiltering(this);
      throw;
    }
    size_t w = 0;
    for (size_t p = 0; p < FRecordList.size(); ++p)
      if (keep[p]) FRecordList[w++] = FRecordList[p];
    FRecordList.resize(w);
  }
  FRecordListIndexChanged = true;
  UpdateRecordRowIndexs();
  AfterFiltering(this);
  if (c->FCheckFocusingAfterFilterNeeded) {
    c->FCheckFocusingAfterFilterNeeded = false;
    c->FFilterChanged = true;
  }
}

void TvqCustomDataControllerInfo::MarkRecordOrder() {
  FSortSignature.clear();
  FSortOptions = FDataController->Options();
  FSortedAll = FRecordList;
  FSortSignatureValid = true;
}

// ---- sorting -----------------------------------------------------------------------------------

TvqSortingFieldList* TvqCustomDataControllerInfo::GetSortingFieldList() const {
  return FDataController->HasOption(TvqDataControllerOption::dcoDisSort) ? FForceSortingFieldListInDis
                                                                          : FSortingFieldList;
}

void TvqCustomDataControllerInfo::ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  GetSortingFieldList()->ChangeSorting(AField, ASortOrder);
  FGroupingFieldList->UpdateSorting(GetSortingFieldList());
  CheckChanges();
}

void TvqCustomDataControllerInfo::ClearSorting() {
  TvqSortingFieldList* list = GetSortingFieldList();
  if (list->Count() > 0) {
    list->Clear();
    FDataController->BeforeSorting();
    FDataController->FSortingChanged = true;
  }
  CheckChanges();
}

void TvqCustomDataControllerInfo::RemoveField(TvqCustomDataField* AField) {
  FSortingFieldList->ChangeSorting(AField, TvqDataSortOrder::soNone);
  FForceSortingFieldListInDis->ChangeSorting(AField, TvqDataSortOrder::soNone);
  if (FGroupingFieldList->GroupIndexByField(AField) >= 0) FSelection->ClearAll();
  FGroupingFieldList->ChangeGrouping(AField, -1);
  FGroupingFieldList->UpdateSorting(GetSortingFieldList());
  FExpandingInfo->CheckField(AField);
  FTotalSortingFieldList->Remove(AField);
  FSortedAll.clear();
  FSortSignatureValid = false;
  CheckChanges();
}

void TvqCustomDataControllerInfo::PrepareSorting() {
  FSorting = true;
  FSortsLast = FDataController->HasRecordsSortedLast();
  FSortedLast.clear();
  TvqCustomDataController* c = FDataController;
  for (Integer i = 0; i < FTotalSortingFieldList->Count(); ++i) {
    TvqCustomDataField* f = FTotalSortingFieldList->Items(i)->Field;
    f->FNeedConversionFlag = 0;
    if (!c->IsConversionNeededForCompare(f)) f->FNeedConversionFlag = -1;
    else f->FNeedConversionFlag = c->IsSortByDisplayTextNeeded(f) ? 2 : 1;
  }
}

void TvqCustomDataControllerInfo::UnprepareSorting() {
  FSorting = false;
  FSortsLast = false;
  FSortedLast.clear();
  for (Integer i = 0; i < FTotalSortingFieldList->Count(); ++i) FTotalSortingFieldList->Items(i)->Field->FNeedConversionFlag = 0;
}

Integer TvqCustomDataControllerInfo::CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2) {
  if (ARecordIndex1 == ARecordIndex2) return 0;
  TvqCustomDataProvider* p = FDataController->Provider();
  Integer e = p->EditingRecordIndex(), n1 = p->EditingRecordIndex1(), n2 = p->EditingRecordIndex2();
  if (n1 != vqNullEditingRecordIndex || n2 != vqNullEditingRecordIndex) {
    if (ARecordIndex1 == e) {
      if (n1 != vqNullEditingRecordIndex) return 1;
      if (ARecordIndex2 == n2) return -1;
      ARecordIndex1 = n2;
    } else if (ARecordIndex2 == e) {
      if (n1 != vqNullEditingRecordIndex) return -1;
      if (ARecordIndex1 == n2) return 1;
      ARecordIndex2 = n2;
    }
  }
  if (FSortsLast) {
    const Integer n = FDataController->GetRecordCount();
    if (FSortedLast.empty()) {
      FSortedLast.resize(size_t(std::max<Integer>(n, 0)));
      for (Integer r = 0; r < n; ++r) FSortedLast[size_t(r)] = FDataController->IsRecordSortedLast(r) ? 1 : 0;
    }
    auto last = [&](Integer r) { return r >= 0 && r < Integer(FSortedLast.size()) && FSortedLast[size_t(r)]; };
    const bool last1 = last(ARecordIndex1), last2 = last(ARecordIndex2);
    if (last1 != last2) return last1 ? 1 : -1;
    if (last1) return FDataController->CompareEqualRecords(ARecordIndex1, ARecordIndex2);
  }
  for (Integer i = 0; i < FTotalSortingFieldList->Count(); ++i) {
    Integer c = FDataController->CompareRecords(ARecordIndex1, ARecordIndex2, *FTotalSortingFieldList->Items(i));
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return FDataController->CompareEqualRecords(ARecordIndex1, ARecordIndex2);
}

namespace {
Integer CompareRecordsProc(void* AObject, Integer ARecordIndex1, Integer ARecordIndex2) {
  return static_cast<TvqCustomDataControllerInfo*>(AObject)->CompareRecords(ARecordIndex1, ARecordIndex2);
}
}  // namespace

void TvqCustomDataControllerInfo::DoSort() {
  if (FSorting) return;
  UpdateRecordRowIndexs();
  FTotalSortingFieldList->Clear();
  FTotalSortingFieldList->AppendFrom(FGroupingFieldList);
  FTotalSortingFieldList->AppendFrom(GetSortingFieldList());
  if (!FRecordList.empty()) {
    PrepareSorting();
    auto guard = Finally([this] {
      UnprepareSorting();
      FDataController->InvalidateValues();
    });
    // The list is in the order of the last sort while that is known. When
    // the fields sorted then are the tail of this sort's fields (fields
    // put in front, as grouping does), a stable sort by the new leading
    // fields alone gives the full order.
    Integer leading = FTotalSortingFieldList->Count();
    if (FSortSignatureValid && SortOptionsUnchanged()) {
      Integer k = Integer(FSortSignature.size()), m = FTotalSortingFieldList->Count();
      bool tail = k <= m;
      for (Integer i = 0; tail && i < k; ++i) {
        TvqDataSortInfo* e = FTotalSortingFieldList->Items(m - k + i);
        tail = e->Field == FSortSignature[size_t(i)].first && e->SortOrder == FSortSignature[size_t(i)].second;
      }
      if (tail) leading = m - k;
    }
    TvqControllerSortPass keys(FDataController);
    const bool keyed = keys.Prepare(FTotalSortingFieldList, leading);
    if (keyed) {
      // Equal keys keep the list's order: the record order after a load,
      // the last sort's order otherwise.
      if (leading == FTotalSortingFieldList->Count() && !(FSortSignatureValid && FSortSignature.empty())) {
        SortRecordIndexes(FRecordList, FDataController->GetRecordCount());
        FRecordListIndexChanged = true;
        UpdateRecordRowIndexs();
      }
      keys.Sort(FRecordList, &FRecordListIndexs);
      FRecordListIndexChanged = true;
      UpdateRecordRowIndexs();
    }
    if (!keyed || keys.Failed)
      QuickSortList(FRecordList, 0, Integer(FRecordList.size()) - 1, &CompareRecordsProc, this, &FRecordListIndexs);
  }
  RememberSortSignature();
}

// ---- incremental passes ------------------------------------------------------------------------

void TvqCustomDataControllerInfo::NoteChangedRecord(Integer ARecordIndex) {
  FDataController->NoteChange();
  if (TvqDataSummary* s = FDataController->Summary()) s->NoteChangedRecord(ARecordIndex);
  if (FChangedRecordsOverflow) return;
  if (FChangedRecords.size() >= kMaxIncrementalRecords) {
    FChangedRecordsOverflow = true;
    return;
  }
  FChangedRecords.push_back(ARecordIndex);
}

void TvqCustomDataControllerInfo::NoteFilterChanged() { FRefilterOnly = true; }

bool TvqCustomDataControllerInfo::RowsRead(TvqCustomDataField* AField) {
  TvqCustomDataController* c = FDataController;
  // Handlers and criteria may read any value; groups are summed per group.
  if (c->FilterRecordReads(AField) || c->OnCompare.Assigned() || c->Filter()->IsFiltering() ||
      FGroupingFieldList->Count() > 0)
    return true;
  // A sort by plain fields compared by their cells reads those fields alone.
  for (TvqSortingFieldList* l : {GetSortingFieldList(), FTotalSortingFieldList}) {
    for (Integer i = 0; l && i < l->Count(); ++i) {
      TvqCustomDataField* f = l->Items(i)->Field;
      if (f == AField || !f || f->ValueExpr() || f->ValueSourceType() != TvqValueSourceType::vstNormal ||
          !c->UsesStorageValues())
        return true;
    }
  }
  return false;
}

void TvqCustomDataControllerInfo::NoteValuesSet() {
  // The rows stand: what shows the records and the summaries is told.
  FChanges.Include(dcicChangeRecord);
  if (!FDataController->FStructureChanged) FChanges.Include(dcicSummary);
  CheckChanges();
}

void TvqCustomDataControllerInfo::RefreshChangedRecords() {
  if (FChangedRecordsOverflow || FChangedRecords.empty() || FChanges.Contains(dcicLoad) || !CanPassIncrementally()) {
    Refresh();
    return;
  }
  FReplaceOnly = true;
  FChanges.Include(dcicChangeRecord);
  if (!FDataController->FStructureChanged) FChanges.Include(dcicSummary);
  if (FGroupingFieldList->Count() > 0) FChanges.Include(dcicGrouping);
  CheckChanges();
}

bool TvqCustomDataControllerInfo::SortOptionsUnchanged() const {
  using enum TvqDataControllerOption;
  TvqDataControllerOptions relevant{dcoAnsiSort, dcoCaseInsensitive, dcoSortByDisplayText, dcoDisSort};
  return FSortOptions * relevant == FDataController->Options() * relevant;
}

void TvqCustomDataControllerInfo::RememberSortSignature() {
  FSortSignature.clear();
  bool sorted = GetSortingFieldList()->Count() > 0 || FGroupingFieldList->Count() > 0;
  for (Integer i = 0; sorted && i < FTotalSortingFieldList->Count(); ++i) {
    TvqDataSortInfo* e = FTotalSortingFieldList->Items(i);
    FSortSignature.emplace_back(e->Field, e->SortOrder);
  }
  FSortOptions = FDataController->Options();
  FSortedAll = FRecordList;
  // An order made while a record was being edited held it in place: it is
  // no order to build on.
  TvqCustomDataProvider* p = FDataController->Provider();
  FSortSignatureValid = p->EditingRecordIndex1() == vqNullEditingRecordIndex &&
                        p->EditingRecordIndex2() == vqNullEditingRecordIndex;
}

bool TvqCustomDataControllerInfo::SortSignatureMatches() {
  if (!FSortSignatureValid) return false;
  using enum TvqDataControllerOption;
  TvqDataControllerOptions relevant{dcoAnsiSort, dcoCaseInsensitive, dcoSortByDisplayText, dcoDisSort, dcoDisFilter};
  if (!(FSortOptions * relevant == FDataController->Options() * relevant)) return false;
  // The list the next full pass would sort by.
  std::vector<std::pair<TvqCustomDataField*, TvqDataSortOrder>> now;
  auto add = [&](TvqSortingFieldList* l) {
    for (Integer i = 0; i < l->Count(); ++i) {
      TvqDataSortInfo* e = l->Items(i);
      bool present = std::any_of(now.begin(), now.end(), [&](auto& x) { return x.first == e->Field; });
      if (!present) now.emplace_back(e->Field, e->SortOrder);
    }
  };
  add(FGroupingFieldList);
  bool sortPending = GetSortingFieldList()->Count() > 0 || FGroupingFieldList->Count() > 0;
  if (sortPending) add(GetSortingFieldList());
  else now.clear();
  // Without sort fields a full pass leaves the storage order.
  if (!sortPending) return FSortSignature.empty();
  return now == FSortSignature;
}

bool TvqCustomDataControllerInfo::CanPassIncrementally() {
  TvqCustomDataController* c = FDataController;
  if (!c->UsesStorageValues() || c->IsFilterRecord() || c->OnCompare.Assigned()) return false;
  if (FLastRecordCount != c->GetRecordCount() || FRecordListIndexChanged) return false;
  if (Integer(FRecordListIndexs.size()) != c->GetRecordCount()) return false;
  for (Integer i = 0; i < c->Fields()->Count(); ++i) {
    TvqCustomDataField* f = c->Fields()->Items(i);
    if (f->ValueSourceType() != TvqValueSourceType::vstNormal || f->ValueExpr()) return false;
  }
  if (!SortSignatureMatches()) return false;
  // The sorted list without sort fields is the storage order, which the
  // passes below keep by placing records by index.
  if (FSortSignature.empty() && !std::is_sorted(FRecordList.begin(), FRecordList.end())) return false;
  return true;
}

void TvqCustomDataControllerInfo::DoRefilterSorted() {
  // The records in the list may be others: the footer is summed again.
  if (TvqDataSummary* s = FDataController->Summary()) s->NoteRowsRebuilt();
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetRecordCount();
  bool disFilter = c->HasOption(TvqDataControllerOption::dcoDisFilter);
  bool byCriteria = !disFilter && c->Filter()->IsFiltering();
  std::unique_ptr<TvqControllerFilterPass> pass;
  if (byCriteria) pass = std::make_unique<TvqControllerFilterPass>(c);
  Integer editing = c->Provider()->EditingRecordIndex();
  std::vector<uint8_t> accepted(size_t(n), 1);
  if (byCriteria)
    for (Integer r = n - 1; r >= 0; --r)
      if (r != editing) accepted[size_t(r)] = pass->Accept(r);
  // Records the last sort never placed (the filter had dropped them) are
  // sorted once and merged into the known order.
  std::vector<uint8_t> known(size_t(n), 0);
  for (Integer r : FSortedAll)
    if (r >= 0 && r < n) known[size_t(r)] = 1;
  std::vector<Integer> newcomers;
  for (Integer r = 0; r < n; ++r)
    if (accepted[size_t(r)] && !known[size_t(r)]) newcomers.push_back(r);
  if (!newcomers.empty()) {
    FTotalSortingFieldList->Clear();
    for (auto& [f, o] : FSortSignature) FTotalSortingFieldList->Add(f, o);
    PrepareSorting();
    auto guard = Finally([this] { UnprepareSorting(); });
    TvqControllerSortPass keys(c);
    std::vector<Integer> merged;
    if (keys.Prepare(FTotalSortingFieldList)) merged = keys.Merge(FSortedAll, newcomers, n);
    if (!merged.empty()) {
      FSortedAll.swap(merged);
    } else {
      QuickSortList(newcomers, 0, Integer(newcomers.size()) - 1, &CompareRecordsProc, this, nullptr);
      merged.reserve(FSortedAll.size() + newcomers.size());
      std::merge(FSortedAll.begin(), FSortedAll.end(), newcomers.begin(), newcomers.end(), std::back_inserter(merged),
                 [this](Integer a, Integer b) { return CompareRecords(a, b) < 0; });
      FSortedAll.swap(merged);
    }
  }
  FRecordList.clear();
  for (Integer r : FSortedAll)
    if (r >= 0 && r < n && accepted[size_t(r)]) FRecordList.push_back(r);
  FRecordListIndexChanged = true;
  UpdateRecordRowIndexs();
  AfterFiltering(this);
  if (!disFilter && c->FCheckFocusingAfterFilterNeeded) {
    c->FCheckFocusingAfterFilterNeeded = false;
    c->FFilterChanged = true;
  }
}

void TvqCustomDataControllerInfo::DoReplaceChanged() {
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetRecordCount();
  std::vector<Integer> changed;
  for (Integer r : FChangedRecords)
    if (r >= 0 && r < n) changed.push_back(r);
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  auto drop = [&](std::vector<Integer>& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](Integer r) { return std::binary_search(changed.begin(), changed.end(), r); }),
               list.end());
  };
  drop(FRecordList);
  drop(FSortedAll);
  bool disFilter = c->HasOption(TvqDataControllerOption::dcoDisFilter);
  bool byCriteria = !disFilter && c->Filter()->IsFiltering();
  std::unique_ptr<TvqControllerFilterPass> pass;
  if (byCriteria) pass = std::make_unique<TvqControllerFilterPass>(c);
  Integer editing = c->Provider()->EditingRecordIndex();
  FTotalSortingFieldList->Clear();
  for (auto& [f, o] : FSortSignature) FTotalSortingFieldList->Add(f, o);
  PrepareSorting();
  auto guard = Finally([this] { UnprepareSorting(); });
  auto less = [this](Integer a, Integer b) { return CompareRecords(a, b) < 0; };
  for (Integer r : changed) {
    FSortedAll.insert(std::lower_bound(FSortedAll.begin(), FSortedAll.end(), r, less), r);
    bool accept = r == editing || !byCriteria || pass->Accept(r);
    if (accept) FRecordList.insert(std::lower_bound(FRecordList.begin(), FRecordList.end(), r, less), r);
  }
  FRecordListIndexChanged = true;
  UpdateRecordRowIndexs();
  AfterFiltering(this);
  if (!disFilter && c->FCheckFocusingAfterFilterNeeded) {
    c->FCheckFocusingAfterFilterNeeded = false;
    c->FFilterChanged = true;
  }
}

// ---- focus ---------------------------------------------------------------------------------------

Integer TvqCustomDataControllerInfo::GetFocusedRecordIndex() {
  Integer row = FFocusingInfo->RowIndex();
  if (row < 0 || row >= GetRowCount()) return -1;
  return GetRowInfo(row).RecordIndex;
}

void TvqCustomDataControllerInfo::SetFocusedRowIndex(Integer ARowIndex) {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  DoChangeFocusedRow(ARowIndex, false);
}

void TvqCustomDataControllerInfo::CorrectFocusedRow(Integer ARowIndex) {
  FFocusingInfo->Clear();
  DoChangeFocusedRow(ARowIndex, false);
}

bool TvqCustomDataControllerInfo::CanFocusedRowChanging(Integer ARowIndex) {
  FInCanFocusedRowChanging = true;
  auto guard = Finally([this] { FInCanFocusedRowChanging = false; });
  return FDataController->CanFocusRecord(ARowIndex == -1 ? -1 : GetRowInfo(ARowIndex).RecordIndex);
}

void TvqCustomDataControllerInfo::SaveFocusedPos() {
  FFocusingInfo->SavePos();
  Integer row = FFocusingInfo->RowIndex();
  if (row == -1 || GetRowInfo(row).RecordIndex == FFocusingInfo->RecordIndex()) return;
  Integer r = FindFocusedRow(false);
  FFocusingInfo->FRowIndex = r < GetRowCount() ? r : -1;
}

void TvqCustomDataControllerInfo::DoChangeFocusedRow(Integer ARowIndex, bool AForce) {
  Integer n = GetRowCount();
  ARowIndex = std::clamp(ARowIndex, -1, n - 1);
  if (ARowIndex == FFocusingInfo->RowIndex()) return;
  FFocusingFlag = true;
  bool allowed = false;
  auto closing = Finally([this, &allowed] {
    Integer count = GetRowCount();
    if (FFocusingInfo->FRowIndex >= count) FFocusingInfo->FRowIndex = -1;
    if (FPrevFocusingInfo->FRowIndex >= count) FPrevFocusingInfo->FRowIndex = -1;
    if (FPrevFocusingInfo->FRowIndex != -1 || allowed) SaveFocusedPos();
    if (!FFocusingInfo->IsEqual(FPrevFocusingInfo)) {
      FChanges.Include(dcicFocusedRow);
      FChanges.Include(dcicFocusedRecord);
      // A single selection's footer is the focused record's.
      if (CountsSelectedOnly() && FDataController->IsFocusedSelectedMode()) FChanges.Include(dcicSummary);
      FDataController->ResetNewItemRowFocused();
      FDataController->CheckDataSetCurrent();
      FDataController->SyncSelected(true);
      FDataController->Search()->Cancel();
    }
    FFocusingFlag = false;
  });
  if (!FChanges.Contains(dcicFocusedRow)) FPrevFocusingInfo->Assign(FFocusingInfo);
  allowed = AForce || CanFocusedRowChanging(ARowIndex);
  if (allowed) FFocusingInfo->FRowIndex = ARowIndex;
}

Integer TvqCustomDataControllerInfo::FindFocusedRow(bool /*ANearest*/) {
  Integer record = FFocusingInfo->RecordIndex();
  if (record < 0) return -1;
  Integer p = GetInternalRecordListIndex(record);
  if (p < 0) return -1;
  if (!IsGrouped()) return p;
  Integer g = FindDataGroup(p);
  if (g < 0) return -1;
  Integer level = FFocusingInfo->Level();
  Integer levels = FDataGroups->GetFieldCount();
  bool first = FDataGroups->GetItem(g) && FDataGroups->GetItem(g)->BeginRecordListIndex == p;
  if (level == -1) return first ? LocateGroupByLevel(g, -1) : LocateDetail(g, p, true);
  if (level >= levels || !first) return LocateDetail(g, p, true);
  return LocateGroupByLevel(g, level);
}

void TvqCustomDataControllerInfo::CheckFocusing() {
  Integer r = FindFocusedRow(false);
  Integer row = FFocusingInfo->RowIndex();
  Integer n = GetRowCount();
  if (r != row && (row < 0 || row >= n || GetRowInfo(row).RecordIndex != FFocusingInfo->RecordIndex()))
    DoChangeFocusedRow(r, true);
  if (FChanges.Contains(dcicFocusedRow) && FPrevFocusingInfo->FRowIndex >= GetRowCount())
    FPrevFocusingInfo->FRowIndex = -1;
  // The check is for a filter that hid the focused record, or one that
  // went: after a walk with nothing filtering before or now (a post, say)
  // a row left unfocused stays so.
  TvqCustomDataController* c = FDataController;
  const bool filtering = !c->HasOption(TvqDataControllerOption::dcoDisFilter) &&
                         (c->Filter()->IsFiltering() || c->IsFilterRecord());
  if (c->FFilterChanged && (filtering || FFilteringChecked)) CheckFocusingAfterFilter();
  FFilteringChecked = filtering;
}

void TvqCustomDataControllerInfo::CheckFocusingAfterFilter() {
  if (FFocusingInfo->RowIndex() != -1) return;
  FDataController->FFilterChanged = false;
  if (FDataController->Provider()->LocateCount() <= 0) CorrectFocusedRow(0);
}

void TvqCustomDataControllerInfo::ResetFocusing() {
  TvqCustomDataController* c = FDataController;
  if (c->FInNotifyControl) return;
  bool topAfterSorting = c->HasOption(TvqDataControllerOption::dcoFocusTopRowAfterSorting) && c->FSortingChanged;
  if (!c->FLoadedStorage && !topAfterSorting) return;
  c->FLoadedStorage = false;
  FFocusingInfo->Clear();
  DoChangeFocusedRow(0, false);
  if (FSelection->Count() > 0) FSelection->ClearAll();
  // The selected groups saved at the start of the pass are gone with the
  // rest of the selection: the expansion check must not select them again.
  TvqDataExpandingInfoStateSet states = FExpandingInfo->SaveStates();
  states.Exclude(TvqDataExpandingInfoState::eisSelected);
  FExpandingInfo->SetSaveStates(states);
}

// ---- summary brackets --------------------------------------------------------------------------

void TvqCustomDataControllerInfo::DoBeginSummary() {
  TvqDataSummary* s = FDataController->Summary();
  if (s->Options().Contains(TvqSummaryOption::soSelectedRecords)) return;
  FDataController->FDHDataChanges.Exclude(TvqDHDataChange::ddSummaryChanged);
  s->BeginCalculate();
}

void TvqCustomDataControllerInfo::DoEndSummary() {
  TvqDataSummary* s = FDataController->Summary();
  if (s->Options().Contains(TvqSummaryOption::soSelectedRecords)) s->Calculate();
  else s->EndCalculate();
  if (FDataController->IsSortBySummary()) SortGroupsBySummary();
}

// The sort moves group items to other rows and renumbers them after the
// focus was checked: the focus follows its record and level again, and a
// selected group row follows its group.
void TvqCustomDataControllerInfo::SortGroupsBySummary() {
  std::vector<const TvqDataGroupInfo*> selectedGroups(size_t(FSelection->Count()), nullptr);
  for (Integer i = 0; i < FSelection->Count(); ++i) {
    const TvqDataSelectionInfo* info = FSelection->Items(i);
    if (info->Level == -1) selectedGroups[size_t(i)] = FDataGroups->GetItem(info->RecordIndex);
  }
  FDataController->DoSortBySummary();
  for (Integer i = 0; i < FSelection->Count() && size_t(i) < selectedGroups.size(); ++i)
    if (selectedGroups[size_t(i)]) FSelection->Items(i)->RecordIndex = selectedGroups[size_t(i)]->Index;
  if (FSelection->Count() > 0) {
    RecalcSelection();
    FChanges.Include(dcicSelection);
  }
  CheckFocusing();
}

// ---- controller filter criteria -------------------------------------------------------------------

TvqDataFilterCriteria::TvqDataFilterCriteria(TvqCustomDataController* ADataController)
    : FDataController(ADataController) {}

TvqDataFilterCriteria::~TvqDataFilterCriteria() = default;

void TvqDataFilterCriteria::BeforeDestruction() {
  FDestroying = true;
  if (FDataController && FDataController->Filters() && IsInternal()) FDataController->Filters()->Remove(this);
  SetActive(false);
  TvqFilterCriteria::BeforeDestruction();
}

bool TvqDataFilterCriteria::IsDestroying() { return FDestroying || FDataController->IsDestroying(); }

bool TvqDataFilterCriteria::IsInternal() {
  return FDataController->Filters() && FDataController->Filters()->IndexOf(this) >= 0;
}

bool TvqDataFilterCriteria::IsLoading() { return FDataController->IsLoading(); }

bool TvqDataFilterCriteria::IsFiltering() { return Active() && !IsEmpty(); }

void TvqDataFilterCriteria::Update() {
  if (IsDestroying() || IsInternal() || IsLoading()) return;
  TvqCustomDataController* c = FDataController;
  if (!c->Provider()->IsDataSource()) c->Post();
  // The criteria alone changed: the next pass may keep the last sort.
  c->DataControllerInfo()->NoteFilterChanged();
  c->FilterChanged();
  if (OnChanged) OnChanged(this);
}

void TvqDataFilterCriteria::Assign(TPersistent* ASource) {
  auto* src = dynamic_cast<TvqDataFilterCriteria*>(ASource);
  if (!src) {
    TvqFilterCriteria::Assign(ASource);
    return;
  }
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  TvqFilterCriteria::Assign(ASource);
  SetActive(src->Active());
}

void TvqDataFilterCriteria::AssignEvents(TvqFilterCriteria* ASource) {
  TvqFilterCriteria::AssignEvents(ASource);
  if (auto* src = dynamic_cast<TvqDataFilterCriteria*>(ASource)) OnGetValueList = src->OnGetValueList;
}

ComPtr<IgaFilterList> TvqDataFilterCriteria::CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList) {
  return FDataController->CreateFilterListIntf(AItemList);
}

String TvqDataFilterCriteria::GetIDByItemLink(TObject* AItemLink) { return FDataController->GetItemID(AItemLink); }

TObject* TvqDataFilterCriteria::GetItemLinkByID(const String& AID) { return FDataController->FindItemByInternalID(AID); }

TvqFilterCriteriaItemClass TvqDataFilterCriteria::GetItemClass() {
  return [](TvqFilterCriteriaItemList* parent, TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
            const String& displayValue) -> TvqFilterCriteriaItem* {
    return Create<TvqDataFilterCriteriaItem>(parent, itemLink, kind, value, displayValue);
  };
}

TvqDataFilterValueListClass TvqDataFilterCriteria::GetValueListClass() {
  return [](TvqDataFilterCriteria* c) -> TvqDataFilterValueList* { return Create<TvqDataFilterValueList>(c); };
}

TvqDataFilterValueList* TvqDataFilterCriteria::CreateValueList() { return GetValueListClass()(this); }

namespace {
TObject* AsDataFieldLink(TvqCustomDataController* c, TObject* link) {
  if (!link || dynamic_cast<TvqCustomDataField*>(link)) return link;
  TvqCustomDataField* f = c->Fields()->FieldByItem(link);
  return f ? f : link;
}
}  // namespace

TvqFilterCriteriaItem* TvqDataFilterCriteria::AddItem(TvqFilterCriteriaItemList* AParent, TObject* AItemLink,
                                                      TvqFilterOperatorKind AOperatorKind, const Variant& AValue,
                                                      const String& ADisplayValue) {
  return TvqFilterCriteria::AddItem(AParent, AsDataFieldLink(FDataController, AItemLink), AOperatorKind, AValue,
                                    ADisplayValue);
}

TvqFilterCriteriaItem* TvqDataFilterCriteria::FindItemByItemLink(TObject* AItemLink) {
  return TvqFilterCriteria::FindItemByItemLink(AsDataFieldLink(FDataController, AItemLink));
}

TvqCustomDataField* TvqDataFilterCriteriaItem::Field() { return dynamic_cast<TvqCustomDataField*>(ItemLink()); }

TvqCustomDataController* TvqDataFilterCriteriaItem::DataController() {
  auto* c = dynamic_cast<TvqDataFilterCriteria*>(Parent() ? Parent()->GetCriteria() : nullptr);
  return c ? c->DataController() : nullptr;
}

Variant TvqDataFilterCriteriaItem::GetDataValue(Integer ARecordIndex) {
  TvqCustomDataField* f = Field();
  TvqCustomDataController* c = DataController();
  return f && c ? c->GetFilterDataValue(ARecordIndex, f) : Variant::Null();
}

String TvqDataFilterCriteriaItem::GetFieldCaption() {
  TvqCustomDataField* f = Field();
  TvqCustomDataController* c = DataController();
  return f && c ? c->GetFilterItemFieldCaption(f) : String();
}

String TvqDataFilterCriteriaItem::GetFieldName() {
  TvqCustomDataField* f = Field();
  TvqCustomDataController* c = DataController();
  return f && c ? c->GetFilterItemFieldName(f) : String();
}

TObject* TvqDataFilterCriteriaItem::GetItemLink() { return Field(); }

// ---- the value list of a column's filter drop-down ---------------------------------------------------

TvqDataFilterValueList::TvqDataFilterValueList(TvqDataFilterCriteria* ACriteria)
    : TvqFilterValueList(ACriteria), FDataCriteria(ACriteria) {}

void TvqDataFilterValueList::Load(Integer AItemIndex) {
  TvqCustomDataController* c = FDataCriteria->DataController();
  Clear();
  SetSortByDisplayText(c->IsFilterItemSortByDisplayText(AItemIndex));
  Add(TvqFilterValueItemKind::fviAll, Variant::Null(), vqSFilterString("(全部显示)"), false);
  Add(TvqFilterValueItemKind::fviCustom, Variant::Null(), vqSFilterString("(定制过滤...)"), false);
  TvqCustomDataField* f = c->Fields()->Items(AItemIndex);
  bool blanks = false;
  for (Integer r = 0; r < c->GetRecordCount(); ++r) {
    Variant v = c->GetFilterDataValue(r, f);
    if (FDataCriteria->ValueIsNull(v)) {
      blanks = true;
      continue;
    }
    Add(TvqFilterValueItemKind::fviValue, v, c->GetFilterDisplayText(r, AItemIndex), false);
  }
  if (blanks) {
    Add(TvqFilterValueItemKind::fviBlanks, Variant::Null(), vqSFilterString("(为空)"), false);
    Add(TvqFilterValueItemKind::fviNonBlanks, Variant::Null(), vqSFilterString("(不为空)"), false);
  }
  if (FDataCriteria->OnGetValueList) FDataCriteria->OnGetValueList(FDataCriteria, AItemIndex, this);
}

// ---- internal filter list ------------------------------------------------------------------------

TvqDataFilterList::~TvqDataFilterList() { Clear(); }

void TvqDataFilterList::Clear() {
  while (!FItems.empty()) {
    TvqDataFilterCriteria* c = FItems.back();
    FItems.pop_back();
    c->Free();
  }
}

void TvqDataFilterList::Remove(TvqDataFilterCriteria* ACriteria) {
  auto it = std::find(FItems.begin(), FItems.end(), ACriteria);
  if (it != FItems.end()) FItems.erase(it);
}

Integer TvqDataFilterList::IndexOf(const TvqDataFilterCriteria* ACriteria) const {
  auto it = std::find(FItems.begin(), FItems.end(), ACriteria);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

void TvqDataFilterList::RemoveItemByField(TvqCustomDataField* AField) {
  for (TvqDataFilterCriteria* c : FItems) c->RemoveItemByField(AField);
}

// ---- incremental search ---------------------------------------------------------------------------

Integer TvqDataControllerSearch::GetItemIndex() const {
  return FDataController->FIncrementalSearchField ? FDataController->FIncrementalSearchField->Index() : -1;
}

void TvqDataControllerSearch::SetItemIndex(Integer AItemIndex) {
  if (AItemIndex != -1) FDataController->CheckItemRange(AItemIndex);
  FDataController->FIncrementalSearchField = AItemIndex == -1 ? nullptr : FDataController->Fields()->Items(AItemIndex);
}

bool TvqDataControllerSearch::GetSearching() const { return FDataController->FIncrementalSearching; }
String TvqDataControllerSearch::GetSearchText() const { return FDataController->FIncrementalSearchText; }

void TvqDataControllerSearch::Cancel() {
  if (FLocked || !FDataController->FIncrementalSearching) return;
  FDataController->FIncrementalSearchText.clear();
  FDataController->FIncrementalSearching = false;
  FDataController->Change({TvqDataControllerChange::dccSearch});
}

Integer TvqDataControllerSearch::DoSearch(Integer AStartFilteredRecordIndex, Integer AEndFilteredRecordIndex,
                                          const String& ASubText, bool AForward) {
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetFilteredRecordCount();
  if (AEndFilteredRecordIndex == -1) AEndFilteredRecordIndex = AForward ? n - 1 : 0;
  String s = UpperCase(Trim(ASubText));
  Integer item = GetItemIndex();
  if (item < 0) return -1;
  Integer step = AForward ? 1 : -1;
  for (Integer i = AStartFilteredRecordIndex; AForward ? i <= AEndFilteredRecordIndex : i >= AEndFilteredRecordIndex;
       i += step) {
    if (i < 0 || i >= n) continue;
    String t = UpperCase(Trim(c->GetIncrementalSearchText(c->GetFilteredRecordIndex(i), item)));
    bool match = FWholeMatch ? s == t : (s.empty() || t.find(s) != String::npos);
    if (match) return i;
  }
  return -1;
}

bool TvqDataControllerSearch::HandleMatch(Integer AFilteredIndex, const String& ASubText) {
  DoFocusedRecord(AFilteredIndex);
  FDataController->FIncrementalSearching = true;
  FDataController->FIncrementalSearchText = ASubText;
  FDataController->Change({TvqDataControllerChange::dccSearch});
  FDataController->CheckFocusedSelected();
  return true;
}

bool TvqDataControllerSearch::Locate(Integer AItemIndex, const String& ASubText, bool AFromStart) {
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetFilteredRecordCount();
  if (n == 0) return false;
  SetItemIndex(AItemIndex);
  Integer f = c->GetFocusedRowIndex();
  Integer start = AFromStart || f == -1 || f == n - 1 ? 0 : f + 1;
  Integer m = DoSearch(start, n - 1, ASubText, true);
  if (m == -1 && start > 0) m = DoSearch(0, start - 1, ASubText, true);
  return m != -1 && HandleMatch(m, ASubText);
}

bool TvqDataControllerSearch::LocateForward(Integer AItemIndex, const String& ASubText) {
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetFilteredRecordCount();
  if (n == 0) return false;
  SetItemIndex(AItemIndex);
  Integer f = c->GetFocusedRowIndex();
  Integer start = f <= 0 ? n - 1 : f - 1;
  Integer m = DoSearch(start, 0, ASubText, false);
  if (m == -1 && start + 1 <= n - 1) m = DoSearch(n - 1, start + 1, ASubText, false);
  return m != -1 && HandleMatch(m, ASubText);
}

bool TvqDataControllerSearch::LocateNext(bool AForward) {
  TvqCustomDataController* c = FDataController;
  Integer n = c->GetFilteredRecordCount();
  Integer f = c->GetFocusedRowIndex();
  if (!c->FIncrementalSearching || !c->FIncrementalSearchField || n == 0 || f == -1) return false;
  Integer m = -1;
  if (AForward && f + 1 <= n - 1) m = DoSearch(f + 1, n - 1, c->FIncrementalSearchText, true);
  if (!AForward && f - 1 >= 0) m = DoSearch(f - 1, 0, c->FIncrementalSearchText, false);
  if (m == -1) return false;
  DoFocusedRecord(m);
  c->CheckFocusedSelected();
  return true;
}

void TvqDataControllerSearch::DoFocusedRecord(Integer AFilteredRecordIndex) {
  Lock();
  auto guard = Finally([this] { Unlock(); });
  FDataController->ChangeFocusedRecordIndex(FDataController->GetFilteredRecordIndex(AFilteredRecordIndex));
  FDataController->SyncSelectionFocusedRecord();
}
