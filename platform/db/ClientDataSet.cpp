// TClientDataSet over TDataSet: record blocks, the cursor over the visible
// records, editing, filters (handler and expression), locate and the data
// packet both ways. See ClientDataSet.h for the block layout and the
// filter grammar.
#include "platform/db/ClientDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/Collation.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

using enum TFieldType;
using enum TDataSetState;

namespace {

constexpr Integer kRecInfo = 8;  // bookmark (4), flag (1), padding
// Packets come from outside: a record block larger than this is refused,
// and a text size declared beyond kMaxDeclaredTextSize is not taken on
// trust (the column is as wide as its longest value instead), so what a
// packet costs follows what it holds.
constexpr Int64 kMaxRecordSize = Int64(16) << 20;
constexpr uint32_t kMaxDeclaredTextSize = 8192;
// Records are laid out at full width, so a packet of many short records and
// one long text would still cost records times that text: the records of a
// packet may take this many bytes per packet byte (or kMinStoreBudget).
constexpr Int64 kStorePerPacketByte = 64;
constexpr Int64 kMinStoreBudget = Int64(64) << 20;

bool Supported(TFieldType t) {
  int n = int(t);
  return (n >= 1 && n <= 11) || (n >= 14 && n <= 21) || t == ftFixedChar || t == ftWideString || t == ftLargeint ||
         t == ftFMTBcd;
}

bool IsText(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares two non-null values: texts through the collation, the rest as
// numbers. Values that do not convert compare as texts.
int CompareVariants(const Variant& a, const Variant& b, bool caseInsensitive) {
  if (a.IsStr() || b.IsStr()) {
    if (!(a.IsStr() && b.IsStr())) {
      // A number against a text: compare as numbers when the text is one.
      Extended x, y;
      if (TryStrToFloat(a.AsString(), x) && TryStrToFloat(b.AsString(), y)) return x < y ? -1 : x > y ? 1 : 0;
    }
    String x = a.AsString(), y = b.AsString();
    return Sign(caseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y));
  }
  if (a.VType() == varFMTBcd || b.VType() == varFMTBcd) return BcdCompare(StrToBcd(a.AsString()), StrToBcd(b.AsString()));
  if (a.VType() == varInt64 && b.VType() == varInt64) {
    Int64 x = a.AsInt64(), y = b.AsInt64();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  double x = a.VType() == varBoolean ? (a.AsBoolean() ? 1 : 0) : a.AsDouble();
  double y = b.VType() == varBoolean ? (b.AsBoolean() ? 1 : 0) : b.AsDouble();
  return x < y ? -1 : x > y ? 1 : 0;
}

// One character of a LIKE text or pattern: a GBK double-byte character
// counts as one.
size_t CharLength(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
}

// LIKE: "%" any run of characters, "_" one character, "\" takes the next
// pattern character literally. Backtracks only to the last "%", so a
// pattern costs at most text length times pattern length steps.
bool LikeMatches(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      size_t pl = CharLength(pattern, p), tl = CharLength(text, t);
      bool any = pattern[p] == '_';
      size_t lp = p;
      if (pattern[p] == '\\' && p + 1 < pattern.size()) {
        lp = p + 1;
        pl = 1 + CharLength(pattern, lp);
        any = false;
      }
      size_t ll = any ? tl : CharLength(pattern, lp);
      if (any || (ll == tl && text.compare(t, tl, pattern.substr(lp, ll)) == 0)) {
        t += tl;
        p += pl;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starT += CharLength(text, starT);
    t = starT;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

}  // namespace

// ---- filter expressions ---------------------------------------------------------

struct TClientDataSet::TFilterNode {
  enum Kind { nkOr, nkAnd, nkNot, nkCompare } NodeKind = nkCompare;
  std::shared_ptr<TFilterNode> Left, Right;
  // Comparison: an operand is a column (index >= 0) or a literal.
  Integer LeftColumn = -1, RightColumn = -1;
  Variant LeftValue, RightValue;
  String Op;

  TFilterNode() = default;
  TFilterNode(const TFilterNode&) = delete;
  TFilterNode& operator=(const TFilterNode&) = delete;
  // A long run of ORs or ANDs is a left-deep tree: it is released one node
  // at a time instead of one stack frame per operand.
  ~TFilterNode() {
    std::shared_ptr<TFilterNode> next = std::move(Left);
    while (next && next.use_count() == 1) {
      std::shared_ptr<TFilterNode> left = std::move(next->Left);
      next = std::move(left);
    }
  }
};

namespace {

class FilterParser {
 public:
  using Node = TClientDataSet::TFilterNode;
  FilterParser(const String& text, const std::vector<TClientDataSet::TColumn>& columns)
      : FText(text), FColumns(columns) {}

  std::shared_ptr<Node> Parse() {
    auto n = Expr();
    Skip();
    if (FPos != FText.size()) Fail("unexpected text");
    return n;
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    DatabaseError(Format("Invalid filter expression (%s at %d): %s", {what, Integer(FPos + 1), FText}));
  }
  void Skip() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' || FText[FPos] == '\n'))
      ++FPos;
  }
  bool Word(const char* w) {
    Skip();
    size_t n = std::strlen(w);
    if (FText.size() - FPos < n || !SameText(std::string_view(FText).substr(FPos, n), w)) return false;
    size_t after = FPos + n;
    if (after < FText.size()) {
      char c = FText[after];
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') return false;
    }
    FPos = after;
    return true;
  }
  std::shared_ptr<Node> Expr() {
    auto l = Term();
    while (Word("OR")) {
      auto n = std::make_shared<Node>();
      n->NodeKind = Node::nkOr;
      n->Left = l;
      n->Right = Term();
      l = n;
    }
    return l;
  }
  std::shared_ptr<Node> Term() {
    auto l = Factor();
    while (Word("AND")) {
      auto n = std::make_shared<Node>();
      n->NodeKind = Node::nkAnd;
      n->Left = l;
      n->Right = Factor();
      l = n;
    }
    return l;
  }
  // Nesting (parentheses, NOT) is bounded so that a hostile text cannot
  // exhaust the stack; no filter a user writes comes near it.
  static constexpr int kMaxNesting = 200;
  struct TNest {
    FilterParser& P;
    explicit TNest(FilterParser& p) : P(p) {
      if (++P.FDepth > kMaxNesting) P.Fail("nesting too deep");
    }
    ~TNest() { --P.FDepth; }
  };

  std::shared_ptr<Node> Factor() {
    TNest nest(*this);
    if (Word("NOT")) {
      auto n = std::make_shared<Node>();
      n->NodeKind = Node::nkNot;
      n->Left = Factor();
      return n;
    }
    Skip();
    if (FPos < FText.size() && FText[FPos] == '(') {
      ++FPos;
      auto n = Expr();
      Skip();
      if (FPos >= FText.size() || FText[FPos] != ')') Fail("missing )");
      ++FPos;
      return n;
    }
    auto n = std::make_shared<Node>();
    Operand(n->LeftColumn, n->LeftValue);
    if (Word("IS")) {
      // F IS [NOT] NULL reads as F = NULL / F <> NULL.
      n->Op = Word("NOT") ? "<>" : "=";
      if (!Word("NULL")) Fail("NULL expected");
      n->RightValue = Variant::Null();
      return n;
    }
    bool negated = Word("NOT");
    if (Word("LIKE")) {
      n->Op = negated ? "NOT LIKE" : "LIKE";
      Operand(n->RightColumn, n->RightValue);
      return n;
    }
    if (Word("BETWEEN")) {
      // F BETWEEN a AND b: (F >= a) AND (F <= b); negated (F < a) OR (F > b),
      // so that a null value satisfies neither.
      auto low = Compare(n, negated ? "<" : ">=");
      if (!Word("AND")) Fail("AND expected");
      auto high = Compare(n, negated ? ">" : "<=");
      return Join(negated ? Node::nkOr : Node::nkAnd, low, high);
    }
    if (Word("IN")) {
      // F IN (a, b): (F = a) OR (F = b); negated (F <> a) AND (F <> b).
      Skip();
      if (FPos >= FText.size() || FText[FPos] != '(') Fail("( expected");
      ++FPos;
      std::shared_ptr<Node> list;
      do {
        auto item = Compare(n, negated ? "<>" : "=");
        list = list ? Join(negated ? Node::nkAnd : Node::nkOr, list, item) : item;
        Skip();
      } while (FPos < FText.size() && FText[FPos] == ',' && ++FPos);
      if (FPos >= FText.size() || FText[FPos] != ')') Fail("missing )");
      ++FPos;
      return list;
    }
    if (negated) Fail("LIKE, BETWEEN or IN expected");
    Skip();
    static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
    for (const char* op : ops) {
      size_t len = std::strlen(op);
      if (FText.compare(FPos, len, op) == 0) {
        n->Op = op;
        FPos += len;
        break;
      }
    }
    if (n->Op.empty()) Fail("comparison expected");
    Operand(n->RightColumn, n->RightValue);
    return n;
  }
  // A comparison of the left operand of `left` with the next operand.
  std::shared_ptr<Node> Compare(const std::shared_ptr<Node>& left, const char* op) {
    auto n = std::make_shared<Node>();
    n->LeftColumn = left->LeftColumn;
    n->LeftValue = left->LeftValue;
    n->Op = op;
    Operand(n->RightColumn, n->RightValue);
    return n;
  }
  static std::shared_ptr<Node> Join(Node::Kind kind, std::shared_ptr<Node> l, std::shared_ptr<Node> r) {
    auto n = std::make_shared<Node>();
    n->NodeKind = kind;
    n->Left = std::move(l);
    n->Right = std::move(r);
    return n;
  }
  void Operand(Integer& column, Variant& value) {
    Skip();
    if (FPos >= FText.size()) Fail("operand expected");
    char c = FText[FPos];
    if (c == '\'') {
      String s;
      ++FPos;
      while (true) {
        if (FPos >= FText.size()) Fail("unterminated string");
        if (FText[FPos] == '\'') {
          if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
            s += '\'';
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        s += FText[FPos++];
      }
      value = Variant(s);
      return;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      value = Number();
      return;
    }
    // Keywords for the literals a filter text writes unquoted; a column of
    // such a name is reached as [Name].
    if (Word("INF")) {
      value = Variant(std::numeric_limits<double>::infinity());
      return;
    }
    if (Word("NAN")) {
      value = Variant(std::numeric_limits<double>::quiet_NaN());
      return;
    }
    if (Word("NULL")) {
      value = Variant::Null();
      return;
    }
    if (Word("TRUE")) {
      value = Variant(true);
      return;
    }
    if (Word("FALSE")) {
      value = Variant(false);
      return;
    }
    String name;
    if (c == '[') {
      size_t close = FText.find(']', FPos);
      if (close == String::npos) Fail("missing ]");
      name = FText.substr(FPos + 1, close - FPos - 1);
      FPos = close + 1;
    } else {
      size_t start = FPos;
      while (FPos < FText.size()) {
        unsigned char ch = static_cast<unsigned char>(FText[FPos]);
        if (ch >= 0x81 && FPos + 1 < FText.size()) {
          FPos += 2;  // a GBK double-byte character
          continue;
        }
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) break;
        ++FPos;
      }
      if (FPos == start) Fail("operand expected");
      name = FText.substr(start, FPos - start);
    }
    for (size_t i = 0; i < FColumns.size(); ++i)
      if (SameText(FColumns[i].Name, name)) {
        column = Integer(i);
        return;
      }
    DatabaseError(Format(DBConsts::SFieldNotFound, {name}));
  }

  // A number as FloatToStr writes it: sign, digits with one point, an
  // exponent ("1E-5", "1.5E20"), or INF with its sign.
  Variant Number() {
    const size_t start = FPos;
    bool negative = false;
    if (FText[FPos] == '-' || FText[FPos] == '+') negative = FText[FPos++] == '-';
    if (Word("INF")) return Variant(negative ? -std::numeric_limits<double>::infinity()
                                             : std::numeric_limits<double>::infinity());
    auto digits = [&] {
      while (FPos < FText.size() && ((FText[FPos] >= '0' && FText[FPos] <= '9') || FText[FPos] == '.')) ++FPos;
    };
    digits();
    if (FPos < FText.size() && (FText[FPos] == 'E' || FText[FPos] == 'e')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
      digits();
    }
    Extended v;
    if (!TryStrToFloat(FText.substr(start, FPos - start), v)) Fail("bad number");
    if (v == std::trunc(v) && std::fabs(v) < 2147483648.0L) return Variant(int32_t(v));
    return Variant(double(v));
  }

  const String& FText;
  const std::vector<TClientDataSet::TColumn>& FColumns;
  size_t FPos = 0;
  int FDepth = 0;
};

}  // namespace

// ---- store ----------------------------------------------------------------------

TClientDataSet::TClientDataSet(TComponent* owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::Layout(TStore& s) const {
  // Summed in 64 bits: column sizes near the 32-bit limit would otherwise
  // wrap into a small block that values are then copied past.
  Int64 offset = 0, blobs = 0;
  for (TColumn& c : s.Columns) {
    if (IsBlobFieldType(c.Type)) {
      c.BlobSlot = Integer(blobs++);
      c.DataSize = 0;
      continue;
    }
    c.BlobSlot = -1;
    c.DataSize = NativeFieldSize(c.Type, c.Size);
    c.Offset = Integer(offset);
    offset += Int64(c.DataSize) + 1;
  }
  Int64 blobOffset = (offset + 7) & ~Int64(7);
  Int64 recordSize = blobOffset + blobs * 8 + kRecInfo;
  if (recordSize > kMaxRecordSize)
    DatabaseError(Format("Record size of %d bytes is too large", {recordSize}), const_cast<TClientDataSet*>(this));
  s.ValueSize = Integer(offset);
  s.BlobOffset = Integer(blobOffset);
  s.BlobCount = Integer(blobs);
  s.RecordSize = Integer(recordSize);
}

namespace {

// A column's slot in a stored record: texts, integers, wide strings and
// blobs take 8 bytes (a column of a type still unknown too: it becomes
// one of these), other values their native bytes.
Integer StoredSlotSize(TFieldType t, Integer size) {
  if (t == ftUnknown || IsText(t) || t == ftInteger || IsBlobFieldType(t)) return 8;
  return NativeFieldSize(t, size);
}

bool IsStoredText(TFieldType t) { return t == ftString || t == ftFixedChar; }

constexpr Integer kMaxTextSize = 0x7FFFFFF0;

// The size a text of the column is cut to: its size when declared; when
// measured from the data, the size the packet declared (a packet's texts
// may have widened it beyond), else none.
Integer TextRoom(const TClientDataSet::TColumn& c) {
  if (!c.FromData) return c.Size;
  return c.Declared > 0 ? std::max(c.Declared, c.Size) : kMaxTextSize;
}

// Marks a text column whose declared size is none (0) or beyond reason as
// measured from its data: it starts at the size of nothing.
void MeasureFromData(TClientDataSet::TColumn& c, uint32_t declared) {
  if (declared != 0 && declared <= kMaxDeclaredTextSize) return;
  c.FromData = true;
  c.Declared = Integer(std::min<uint32_t>(declared, uint32_t(kMaxTextSize)));
  c.Size = 0;
}

// The column as a packet of the dataset gives it. A measured column
// reloads into one that still grows with its data: it gives the size the
// packet declared (beyond reason, so measured again), or, without one,
// its measured size marked as measured; a measured size given as a
// declared one would cut every later text to it.
TPacketField PacketField(const TClientDataSet::TColumn& c) {
  TPacketField f{c.Name, c.Type, 0};
  if (!IsText(c.Type)) return f;
  f.Size = uint32_t(c.FromData && c.Declared > 0 ? std::max(c.Declared, c.Size) : c.Size);
  f.Measured = c.FromData && c.Declared <= 0;
  return f;
}

// A column's size as a packet's field gives it: a declared text size,
// none or one beyond reason (measured from the texts), or a size measured
// before, which the texts may widen further.
void SizeFromPacket(TClientDataSet::TColumn& c, const TPacketField& f) {
  c.Size = Integer(std::min<uint32_t>(f.Size, uint32_t(kMaxTextSize)));
  if (f.Measured && (IsText(c.Type) || c.Type == ftUnknown)) {
    c.FromData = true;
    c.Declared = 0;
  } else if (IsText(c.Type)) {
    MeasureFromData(c, f.Size);
  }
}

// A text as a string field holds it: up to its first zero byte.
std::string_view UpToZero(std::string_view t) {
  if (const void* z = std::memchr(t.data(), 0, t.size())) t = t.substr(0, size_t(static_cast<const char*>(z) - t.data()));
  return t;
}

// A wide text as a wide-string column of `size` holds it: its GBK form
// measured as a string field's text is, cut at the last whole character
// that fits.
WideString WideToColumnSize(WideString w, Integer size) {
  const size_t limit = size_t(std::max<Integer>(size, 0));
  if (w.size() <= limit / 2 || WideToGBK(w).size() <= limit) return w;
  size_t bytes = 0, i = 0;
  while (i < w.size()) {
    const size_t units = w[i] >= 0xD800 && w[i] < 0xDC00 && i + 1 < w.size() ? 2 : 1;
    const size_t n = WideToGBK(std::u16string_view(w).substr(i, units)).size();
    if (bytes + n > limit) break;
    bytes += n;
    i += units;
  }
  w.resize(i);
  return w;
}

// The GBK bytes of a wide text, as a column's size counts them.
size_t WideColumnBytes(const WideString& w) { return WideToGBK(w).size(); }

// The largest amount a currency column holds, either way, in
// ten-thousandths: the raw -922337203685477.5808 has no positive twin and
// is refused with what lies beyond.
constexpr Int64 kMaxCurrencyRaw = std::numeric_limits<Int64>::max();

[[noreturn]] void RefuseOutOfRange(const String& value, const TClientDataSet::TColumn& c, const String& low,
                                   const String& high) {
  DatabaseError(Format(DBConsts::SFieldRangeError, {value, c.Name, low, high}));
}

// An integer value for a smallint or word column, refused (EDatabaseError)
// outside the type as an edit of the field refuses it.
Int64 SmallIntegerOf(const Variant& v, const TClientDataSet::TColumn& c) {
  const Int64 low = c.Type == ftWord ? 0 : -32768, high = c.Type == ftWord ? 65535 : 32767;
  Int64 n;
  if (v.IsOrdinal() || v.IsStr()) {
    n = v.AsInt64();
  } else {
    const double d = v.AsDouble();
    if (!(d > double(low) - 1 && d < double(high) + 1)) RefuseOutOfRange(FloatToStr(d), c, IntToStr(low), IntToStr(high));
    n = v.AsInt64();
  }
  if (n < low || n > high) RefuseOutOfRange(IntToStr(n), c, IntToStr(low), IntToStr(high));
  return n;
}

// A value's raw amount for a currency column (ten-thousandths, a float
// rounded half to even at the fourth decimal); what lies outside the
// currency range, an infinity or NaN is refused with EDatabaseError.
Int64 CurrencyRawOf(const Variant& v, const TClientDataSet::TColumn& c) {
  const String low = CurrToStr(Currency::FromScaled(-kMaxCurrencyRaw)), high = CurrToStr(Currency::FromScaled(kMaxCurrencyRaw));
  Int64 raw = 0;
  if (v.VType() == varCurrency) {
    raw = v.AsCurrencyRaw();
    if (raw < -kMaxCurrencyRaw) RefuseOutOfRange(CurrToStr(Currency::FromScaled(raw)), c, low, high);
    return raw;
  }
  String shown;
  try {
    if (v.IsOrdinal()) {
      shown = IntToStr(v.AsInt64());
      raw = Currency(v.AsInt64()).Scaled();
    } else if (v.IsStr() || v.VType() == varFMTBcd) {
      shown = v.AsString();
      Extended x;
      if (!TryStrToFloat(shown, x)) DatabaseError(Format(DBConsts::SInvalidFloatValue, {shown, c.Name}));
      raw = Currency(x).Scaled();
    } else {
      const double d = v.AsDouble();
      shown = FloatToStr(d);
      raw = Currency(d).Scaled();
    }
  } catch (const EMathError&) {
    RefuseOutOfRange(shown, c, low, high);
  }
  if (raw < -kMaxCurrencyRaw) RefuseOutOfRange(shown, c, low, high);
  return raw;
}

// The double a record buffer shows for a raw amount.
double CurrencyRawToDouble(Int64 raw) { return Currency::FromScaled(raw).ToDouble(); }

}  // namespace

void TClientDataSet::LayoutStored(TStore& s) const {
  Integer offset = Integer((s.Columns.size() + 7) / 8);
  for (size_t i = 0; i < s.Columns.size(); ++i) {
    TColumn& c = s.Columns[i];
    c.Index = Integer(i);
    c.Slot = offset;
    offset += StoredSlotSize(c.Type, c.Size);
  }
  s.StoredSize = std::max<Integer>(offset, 1);
  s.Slabs.SetBlockSize(size_t(s.StoredSize));
}

// Releases the handles of a buffer.
void TClientDataSet::ReleaseBlock(uint8_t* block, const TStore& s) {
  for (const TColumn& c : s.Columns) {
    if (c.BlobSlot >= 0) {
      Handles().Free(LoadNative<uint64_t>(block + s.BlobOffset + c.BlobSlot * 8));
      StoreNative<uint64_t>(block + s.BlobOffset + c.BlobSlot * 8, 0);
    } else if (c.Type == ftWideString && block[c.Offset]) {
      Handles().Free(LoadNative<uint64_t>(block + c.Offset + 1));
      StoreNative<uint64_t>(block + c.Offset + 1, 0);
    }
  }
}

uint8_t* TClientDataSet::NewStored(TStore& s) { return s.Slabs.Alloc(); }

// Gives back a stored record's texts and handles; the record is left null.
void TClientDataSet::ReleaseStored(uint8_t* rec, TStore& s) {
  for (const TColumn& c : s.Columns) {
    uint8_t* p = rec + c.Slot;
    if (c.BlobSlot >= 0 || IsBlobFieldType(c.Type) || (c.Type == ftWideString && Has(rec, size_t(c.Index)))) {
      Handles().Free(LoadNative<uint64_t>(p));
    } else if (IsStoredText(c.Type) && Has(rec, size_t(c.Index))) {
      StoredText::Release(p, s.Texts);
    }
  }
  std::memset(rec, 0, size_t(s.StoredSize));
}

void TClientDataSet::FreeStored(uint8_t* rec, TStore& s) {
  ReleaseStored(rec, s);
  s.Slabs.Free(rec);
}

void TClientDataSet::FreeStore(TStore& s) {
  // Texts go with the arena; only handles are released one by one.
  bool handles = false;
  for (const TColumn& c : s.Columns) handles = handles || IsBlobFieldType(c.Type) || c.Type == ftWideString;
  if (handles)
    for (uint8_t* r : s.Records)
      for (const TColumn& c : s.Columns)
        if (IsBlobFieldType(c.Type) || (c.Type == ftWideString && Has(r, size_t(c.Index))))
          Handles().Free(LoadNative<uint64_t>(r + c.Slot));
  s.Records.clear();
  s.Bookmarks.clear();
  s.Slabs.Clear();
  s.Texts.Clear();
}

// The values of a stored record into a buffer, whose record information
// stays; the buffer gets handles of its own.
void TClientDataSet::StoredToBuffer(uint8_t* buffer, const uint8_t* rec) {
  ReleaseBlock(buffer, FStore);
  for (const TColumn& c : FStore.Columns) {
    const uint8_t* from = rec + c.Slot;
    if (c.BlobSlot >= 0) {
      StoreNative<uint64_t>(buffer + FStore.BlobOffset + c.BlobSlot * 8, Handles().Clone(LoadNative<uint64_t>(from)));
      continue;
    }
    if (!Has(rec, size_t(c.Index))) {
      buffer[c.Offset] = 0;
      continue;
    }
    buffer[c.Offset] = 1;
    uint8_t* p = buffer + c.Offset + 1;
    switch (c.Type) {
      case ftString: case ftFixedChar: {
        std::string_view t = StoredText::View(from);
        const size_t n = std::min(t.size(), size_t(c.DataSize - 1));
        std::memcpy(p, t.data(), n);
        p[n] = 0;
        break;
      }
      case ftInteger: StoreNative<int32_t>(p, int32_t(LoadNative<int64_t>(from))); break;
      case ftCurrency: StoreNative<double>(p, CurrencyRawToDouble(LoadNative<int64_t>(from))); break;
      case ftWideString: StoreNative<uint64_t>(p, Handles().Clone(LoadNative<uint64_t>(from))); break;
      default: std::memcpy(p, from, size_t(c.DataSize)); break;
    }
  }
}

// A buffer's values into a stored record, releasing what it held. An
// amount the dataset cannot hold is refused before the record changes.
void TClientDataSet::BufferToStored(uint8_t* rec, const uint8_t* buffer) {
  // Currency amounts, in column order. A buffer shows an amount as a
  // double, which holds only 53 bits of it: a double that still shows the
  // stored amount keeps that amount, anything else is the new amount.
  std::vector<Int64> amounts;
  for (const TColumn& c : FStore.Columns) {
    if (c.Type != ftCurrency || !buffer[c.Offset]) continue;
    const double d = LoadNative<double>(buffer + c.Offset + 1);
    const Int64 old = LoadNative<int64_t>(rec + c.Slot);
    amounts.push_back(Has(rec, size_t(c.Index)) && CurrencyRawToDouble(old) == d ? old : CurrencyRawOf(Variant(d), c));
  }
  size_t amountAt = 0;
  ReleaseStored(rec, FStore);
  for (const TColumn& c : FStore.Columns) {
    uint8_t* to = rec + c.Slot;
    if (c.BlobSlot >= 0) {
      StoreNative<uint64_t>(to, Handles().Clone(LoadNative<uint64_t>(buffer + FStore.BlobOffset + c.BlobSlot * 8)));
      continue;
    }
    if (!buffer[c.Offset]) continue;
    const uint8_t* p = buffer + c.Offset + 1;
    switch (c.Type) {
      case ftString: case ftFixedChar:
        StoredText::Put(to, std::string_view(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size_t(c.DataSize))),
                        FStore.Texts);
        break;
      case ftInteger: StoreNative<int64_t>(to, LoadNative<int32_t>(p)); break;
      case ftCurrency: StoreNative<int64_t>(to, amounts[amountAt++]); break;
      case ftWideString: StoreNative<uint64_t>(to, Handles().Clone(LoadNative<uint64_t>(p))); break;
      default: std::memcpy(to, p, size_t(c.DataSize)); break;
    }
    SetHas(rec, size_t(c.Index));
  }
}

Variant TClientDataSet::ColumnValue(const uint8_t* rec, const TColumn& c) const {
  auto& handles = const_cast<TClientDataSet*>(this)->Handles();
  const uint8_t* p = rec + c.Slot;
  if (c.BlobSlot >= 0) {
    uint64_t h = LoadNative<uint64_t>(p);
    if (!h) return Variant::Null();
    const String& b = handles.Blob(h);
    return Variant::FromBytes(std::vector<uint8_t>(b.begin(), b.end()));
  }
  if (!Has(rec, size_t(c.Index))) return Variant::Null();
  switch (c.Type) {
    case ftString: case ftFixedChar: return Variant(String(StoredText::View(p)));
    case ftWideString: return Variant(handles.Wide(LoadNative<uint64_t>(p)));
    case ftSmallint: return Variant(int16_t(LoadNative<int16_t>(p)));
    case ftWord: return Variant(uint16_t(LoadNative<uint16_t>(p)));
    case ftInteger: return Variant(int32_t(LoadNative<int64_t>(p)));
    case ftAutoInc: return Variant(LoadNative<int32_t>(p));
    case ftLargeint: return Variant(LoadNative<int64_t>(p));
    case ftFloat: return Variant(LoadNative<double>(p));
    case ftCurrency: return Variant::FromCurrencyRaw(LoadNative<int64_t>(p));
    case ftBCD: case ftFMTBcd: return Variant::FromFMTBcd(BcdToStr(LoadNative<TBcd>(p)));
    case ftBoolean: return Variant(p[0] != 0);
    case ftDate: return Variant::FromDate(NativeDateToDateTime(LoadNative<int32_t>(p)));
    case ftTime: return Variant::FromDate(NativeTimeToDateTime(LoadNative<int32_t>(p)));
    case ftDateTime: return Variant::FromDate(NativeDateTimeToDateTime(LoadNative<double>(p)));
    default: return Variant::Null();
  }
}

// Into a null slot of a stored record; a text is cut to the column's size,
// a value the column's type cannot hold is refused (EDatabaseError) before
// the slot changes.
void TClientDataSet::StoreColumnValue(uint8_t* rec, const TColumn& c, const Variant& v, TStore& s) {
  if (v.IsNull() || v.IsEmpty()) return;
  uint8_t* p = rec + c.Slot;
  if (c.BlobSlot >= 0 || IsBlobFieldType(c.Type)) {
    String bytes;
    if (v.IsByteArray())
      bytes.assign(v.Bytes().begin(), v.Bytes().end());
    else
      bytes = VarToStr(v);
    if (!bytes.empty()) StoreNative<uint64_t>(p, Handles().NewBlob(std::move(bytes)));
    return;
  }
  switch (c.Type) {
    case ftString: case ftFixedChar: {
      String t = VarToStr(v);
      StoredText::Put(p, UpToZero(std::string_view(t).substr(0, size_t(TextRoom(c)))), s.Texts);
      break;
    }
    case ftWideString: StoreNative<uint64_t>(p, Handles().NewWide(WideToColumnSize(VarToWideStr(v), TextRoom(c)))); break;
    case ftSmallint: StoreNative<int16_t>(p, int16_t(SmallIntegerOf(v, c))); break;
    case ftWord: StoreNative<uint16_t>(p, uint16_t(SmallIntegerOf(v, c))); break;
    case ftInteger: StoreNative<int64_t>(p, v.IsOrdinal() ? v.AsInt64() : Int64(v.AsInteger())); break;
    case ftAutoInc: StoreNative<int32_t>(p, v.AsInteger()); break;
    case ftLargeint: StoreNative<int64_t>(p, v.AsInt64()); break;
    case ftFloat: StoreNative<double>(p, v.AsDouble()); break;
    case ftCurrency: StoreNative<int64_t>(p, CurrencyRawOf(v, c)); break;
    case ftBCD: case ftFMTBcd: {
      TBcd b = v.VType() == varCurrency ? CurrencyRawToBcd(v.AsCurrencyRaw())
               : v.IsOrdinal()          ? StrToBcd(IntToStr(v.AsInt64()))
               : v.IsStr() || v.VType() == varFMTBcd ? StrToBcd(v.AsString())
                                                    : DoubleToBcd(v.AsDouble());
      StoreNative(p, b);
      break;
    }
    case ftBoolean: StoreNative<uint16_t>(p, v.AsBoolean() ? 0xFFFF : 0); break;
    case ftDate: StoreNative<int32_t>(p, DateTimeToNativeDate(v.AsDateTime())); break;
    case ftTime: StoreNative<int32_t>(p, DateTimeToNativeTime(v.AsDateTime())); break;
    case ftDateTime: StoreNative<double>(p, DateTimeToNativeDateTime(v.AsDateTime())); break;
    default: return;
  }
  SetHas(rec, size_t(c.Index));
}

void TClientDataSet::Adopt(TStore&& s) {
  Close();
  if (FOwnFields) {
    Fields().Clear();
    FOwnFields = false;
  }
  FStore = std::move(s);
  FHasStore = true;
  Open();
}

// ---- filling --------------------------------------------------------------------

// Builds a store from rows value by value (TRowFill), converting each
// value into its column's slot as it comes: no value list in between.
class TClientFill final : public TRowFill {
 public:
  using TColumn = TClientDataSet::TColumn;
  // packetBytes: the size of the packet the rows come from; 0 when they
  // come from elsewhere (their size is then counted as a packet would).
  TClientFill(TClientDataSet& ds, TClientDataSet::TStore& s, Int64 packetBytes)
      : FDs(ds), FS(s), FPacketBytes(packetBytes) {}

  void Begin(const std::vector<TPacketField>& fields) override {
    if (FBegun) DatabaseError("The fields of a fill were given twice", &FDs);
    FBegun = true;
    for (const TPacketField& f : fields) {
      if (f.DataType != ftUnknown && !Supported(f.DataType)) DatabaseError("Unsupported field type: " + f.Name, &FDs);
      TColumn c;
      c.Name = f.Name;
      c.Type = f.DataType;
      SizeFromPacket(c, f);
      FS.Columns.push_back(std::move(c));
    }
    // Sizes only grow: a record already too large as declared is refused
    // before any row is read.
    {
      TClientDataSet::TStore probe;
      probe.Columns = FS.Columns;
      FDs.Layout(probe);
    }
    FDs.LayoutStored(FS);
    FWiden.assign(FS.Columns.size(), false);
    FForeign.assign(FS.Columns.size(), false);
  }
  void Expect(size_t records) override {
    FS.Slabs.Reserve(records);
    FS.Records.reserve(records);
    FS.Bookmarks.reserve(records);
  }
  void Null() override {
    Col();
    ++FCol;
    FFed += 2;
  }
  void Int(Int64 v) override {
    TColumn& c = Col();
    if (c.Type == ftUnknown) Settle(c, ftInteger);
    FFed += 10;
    uint8_t* r = Rec();
    uint8_t* p = r + c.Slot;
    switch (c.Type) {
      case ftInteger:
        if (v < INT32_MIN || v > INT32_MAX) FWiden[FCol] = true;
        StoreNative<int64_t>(p, v);
        break;
      case ftLargeint: StoreNative<int64_t>(p, v); break;
      case ftFloat: StoreNative<double>(p, double(v)); break;
      case ftCurrency: StoreNative<int64_t>(p, CurrencyRawOf(Variant(int64_t(v)), c)); break;
      default:
        Value(v >= INT32_MIN && v <= INT32_MAX ? Variant(int32_t(v)) : Variant(int64_t(v)));
        return;
    }
    TClientDataSet::SetHas(r, FCol++);
  }
  void Float(double v) override {
    TColumn& c = Col();
    if (c.Type == ftUnknown) Settle(c, ftFloat);
    if (c.Type != ftFloat && c.Type != ftCurrency) {
      Value(Variant(v));
      return;
    }
    FFed += 10;
    uint8_t* r = Rec();
    if (c.Type == ftCurrency)
      StoreNative<int64_t>(r + c.Slot, CurrencyRawOf(Variant(v), c));
    else
      StoreNative<double>(r + c.Slot, v);
    TClientDataSet::SetHas(r, FCol++);
  }
  void Text(std::string_view t) override {
    TColumn& c = Col();
    if (c.Type == ftUnknown) Settle(c, ftString);
    if (!IsStoredText(c.Type)) {
      Value(Variant(String(t)));
      return;
    }
    FFed += 6 + Int64(t.size());
    c.Size = std::max(c.Size, Integer(std::min<size_t>(t.size(), 0x7FFFFFF0u)));
    uint8_t* r = Rec();
    StoredText::Put(r + c.Slot, UpToZero(t), FS.Texts);
    TClientDataSet::SetHas(r, FCol++);
  }
  void Value(const Variant& v) override {
    TColumn& c = Col();
    if (v.IsNull() || v.IsEmpty()) {
      Null();
      return;
    }
    if (c.Type == ftUnknown) Settle(c, v.IsStr() ? ftString : v.IsOrdinal() ? ftInteger : v.IsByteArray() ? ftBlob : ftFloat);
    FFed += v.IsByteArray() ? 6 + Int64(v.Bytes().size()) : v.IsStr() ? 6 + Int64(v.AsString().size()) : 10;
    if (IsText(c.Type)) {
      if (v.IsStr())
        c.Size = std::max(c.Size, Integer(std::min<size_t>(v.VType() == varString ? v.RawStr().size() : v.AsString().size(),
                                                           0x7FFFFFF0u)));
      else
        FForeign[FCol] = true;
    }
    if (c.Type == ftInteger && v.IsOrdinal() && (v.AsInt64() < INT32_MIN || v.AsInt64() > INT32_MAX)) FWiden[FCol] = true;
    uint8_t* r = Rec();
    if (IsStoredText(c.Type)) {
      // Cut to the column's size at the end, when the size is known.
      String t = VarToStr(v);
      StoredText::Put(r + c.Slot, UpToZero(t), FS.Texts);
      TClientDataSet::SetHas(r, FCol);
    } else if (c.Type == ftWideString) {
      // Whole, as a string column's text: a value of another kind is cut at
      // the end, when the size is known.
      StoreNative<uint64_t>(r + c.Slot, FDs.Handles().NewWide(VarToWideStr(v)));
      TClientDataSet::SetHas(r, FCol);
    } else {
      FDs.StoreColumnValue(r, c, v, FS);
    }
    ++FCol;
  }
  void EndRow() override {
    if (FCol != FS.Columns.size())
      DatabaseError(Format("Record %d has %d values for %d fields",
                           {Int64(FS.Records.size()), Int64(FCol), Int64(FS.Columns.size())}), &FDs);
    if (!FRec && !FS.Columns.empty()) Rec();
    FRec = nullptr;
    FCol = 0;
  }
  void Finish() {
    if (!FBegun) Begin({});
    if (FCol != 0) EndRow();
    for (size_t i = 0; i < FS.Columns.size(); ++i) {
      TColumn& c = FS.Columns[i];
      if (c.Type == ftUnknown) Settle(c, ftString);
      if (FWiden[i]) c.Type = ftLargeint;
      if (FForeign[i] && c.FromData) {
        // A value of another kind widens a measured column as a text does.
        size_t longest = 0;
        for (uint8_t* r : FS.Records) {
          if (!TClientDataSet::Has(r, i)) continue;
          longest = std::max(longest, IsStoredText(c.Type) ? StoredText::View(r + c.Slot).size()
                                                           : WideColumnBytes(FDs.Handles().Wide(LoadNative<uint64_t>(r + c.Slot))));
        }
        c.Size = std::max(c.Size, Integer(std::min(longest, size_t(TextRoom(c)))));
      }
      if (IsText(c.Type) && c.Size < 1) c.Size = 1;
      if (FForeign[i] && IsStoredText(c.Type)) {
        for (uint8_t* r : FS.Records) {
          if (!TClientDataSet::Has(r, i)) continue;
          std::string_view t = StoredText::View(r + c.Slot);
          if (t.size() <= size_t(c.Size)) continue;
          String cut(t.substr(0, size_t(c.Size)));
          StoredText::Release(r + c.Slot, FS.Texts);
          StoredText::Put(r + c.Slot, cut, FS.Texts);
        }
      }
      if (FForeign[i] && c.Type == ftWideString) {
        for (uint8_t* r : FS.Records) {
          if (!TClientDataSet::Has(r, i)) continue;
          WideString& w = FDs.Handles().MutableWide(LoadNative<uint64_t>(r + c.Slot));
          if (WideColumnBytes(w) > size_t(c.Size)) w = WideToColumnSize(std::move(w), c.Size);
        }
      }
    }
    // Names that cannot make fields (empty, or twice) are refused before
    // the dataset lets go of what it holds, not when it opens again.
    {
      auto names = MakeOwned<TFieldDefs>(&FDs);
      for (const TColumn& c : FS.Columns) names->Add(c.Name, c.Type);
    }
    FDs.Layout(FS);
    // The bound of the buffers that show these records: as many bytes per
    // byte of the packet they come from.
    const Int64 bytes = FPacketBytes > 0 ? FPacketBytes : FFed;
    const Int64 budget = std::max(kMinStoreBudget, bytes * kStorePerPacketByte);
    if (Int64(FS.Records.size()) * FS.RecordSize > budget)
      DatabaseError(Format("The data is too large to hold: %d records of %d bytes",
                           {Int64(FS.Records.size()), FS.RecordSize}), &FDs);
  }

 private:
  TColumn& Col() {
    if (!FBegun) DatabaseError("A fill's values came before its fields", &FDs);
    if (FCol >= FS.Columns.size())
      DatabaseError(Format("Record %d has more values than its %d fields", {Int64(FS.Records.size()), Int64(FS.Columns.size())}),
                    &FDs);
    return FS.Columns[FCol];
  }
  // A field of no declared type takes the type of its first value; its
  // declared size is judged then, as that of a field declared with the
  // type would be (a text size beyond reason counts as none).
  static void Settle(TColumn& c, TFieldType type) {
    c.Type = type;
    if (!IsText(type)) {
      c.Size = 0;
      c.FromData = false;
    } else if (!c.FromData) {
      MeasureFromData(c, uint32_t(c.Size));
    }
  }
  uint8_t* Rec() {
    if (!FRec) {
      FRec = FDs.NewStored(FS);
      FS.Records.push_back(FRec);
      FS.Bookmarks.push_back(++FS.LastBookmark);
    }
    return FRec;
  }

  TClientDataSet& FDs;
  TClientDataSet::TStore& FS;
  Int64 FPacketBytes;
  Int64 FFed = 0;
  bool FBegun = false;
  size_t FCol = 0;
  uint8_t* FRec = nullptr;
  std::vector<bool> FWiden, FForeign;
};

void TClientDataSet::Fill(const std::function<void(TRowFill&)>& produce) {
  TStore s;
  try {
    TClientFill fill(*this, s, 0);
    produce(fill);
    fill.Finish();
  } catch (...) {
    FreeStore(s);
    throw;
  }
  Adopt(std::move(s));
}

void TClientDataSet::CopyDataFrom(const TClientDataSet& source) {
  if (!source.Active()) {
    Close();
    return;
  }
  if (&source == this) {
    SetData(Data());
    return;
  }
  const TStore& from = source.FStore;
  auto& fromHandles = const_cast<TClientDataSet&>(source).Handles();
  TStore s;
  try {
    // The columns as a packet would carry them: no Required flag, sizes
    // for texts only.
    std::vector<bool> measure(from.Columns.size(), false);
    for (const TColumn& fc : from.Columns) {
      TColumn c;
      c.Name = fc.Name;
      c.Type = fc.Type;
      SizeFromPacket(c, PacketField(fc));
      measure[s.Columns.size()] = c.FromData;
      s.Columns.push_back(std::move(c));
    }
    LayoutStored(s);
    if (s.StoredSize != from.StoredSize) DatabaseError("Stored layouts differ", this);
    s.Slabs.Reserve(from.Records.size());
    s.Records.reserve(from.Records.size());
    s.Bookmarks.reserve(from.Records.size());
    for (const uint8_t* src : from.Records) {
      uint8_t* r = NewStored(s);
      s.Records.push_back(r);
      s.Bookmarks.push_back(++s.LastBookmark);
      std::memcpy(r, src, size_t(s.StoredSize));
      for (TColumn& c : s.Columns) {
        uint8_t* p = r + c.Slot;
        if (IsBlobFieldType(c.Type)) {
          if (uint64_t h = LoadNative<uint64_t>(p)) StoreNative<uint64_t>(p, Handles().NewBlob(fromHandles.Blob(h)));
        } else if (!Has(r, size_t(c.Index))) {
          continue;
        } else if (c.Type == ftWideString) {
          const WideString& w = fromHandles.Wide(LoadNative<uint64_t>(p));
          StoreNative<uint64_t>(p, Handles().NewWide(w));
          if (measure[size_t(c.Index)]) c.Size = std::max(c.Size, Integer(Variant(w).AsString().size()));
        } else if (IsStoredText(c.Type)) {
          std::string_view t = StoredText::View(p);
          if (!(p[7] & 0x80)) StoredText::Put(p, t, s.Texts);  // out of line: into this dataset's arena
          if (measure[size_t(c.Index)]) c.Size = std::max(c.Size, Integer(t.size()));
        }
      }
    }
    for (TColumn& c : s.Columns)
      if (IsText(c.Type) && c.Size < 1) c.Size = 1;
    {
      auto names = MakeOwned<TFieldDefs>(this);
      for (const TColumn& c : s.Columns) names->Add(c.Name, c.Type);
    }
    Layout(s);
  } catch (...) {
    FreeStore(s);
    throw;
  }
  Adopt(std::move(s));
}

// ---- the packet -----------------------------------------------------------------

Variant TClientDataSet::Data() const {
  if (!Active()) return Variant::Null();
  TDataPacketWriter w;
  w.KeepDeclaredSizes();
  std::vector<TPacketField> fields;
  for (const TColumn& c : FStore.Columns) fields.push_back(PacketField(c));
  w.Begin(fields);
  for (const uint8_t* r : FStore.Records) {
    for (const TColumn& c : FStore.Columns) {
      if (c.BlobSlot < 0 && !Has(r, size_t(c.Index))) {
        w.Null();
        continue;
      }
      const uint8_t* p = r + c.Slot;
      switch (c.Type) {
        case ftString: case ftFixedChar: w.Text(StoredText::View(p)); break;
        case ftInteger: w.Int(LoadNative<int64_t>(p)); break;
        case ftFloat: w.Float(LoadNative<double>(p)); break;
        default: w.Value(ColumnValue(r, c)); break;
      }
    }
    w.EndRow();
  }
  return w.Finish();
}

void TClientDataSet::SetData(const Variant& data) {
  if (data.IsNull() || data.IsEmpty()) {
    Close();
    return;
  }
  // Read into a store of its own: a damaged packet or a value its field
  // cannot hold leaves the dataset as it was.
  TStore s;
  try {
    TClientFill fill(*this, s, IsDataPacket(data) ? Int64(data.Bytes().size()) : 0);
    ReadDataPacket(data, fill);
    fill.Finish();
  } catch (...) {
    FreeStore(s);
    throw;
  }
  Adopt(std::move(s));
}

void TClientDataSet::CreateDataSet() {
  Close();
  TStore s;
  if (FieldDefs().Count() == 0) InitFieldDefsFromFields();
  for (Integer i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* d = FieldDefs().Items(i);
    if (!Supported(d->DataType())) DatabaseError("Unsupported field type: " + d->Name(), this);
    TColumn c;
    c.Name = d->Name();
    c.Type = d->DataType();
    c.Size = d->Size();
    c.Required = d->Required();
    if (IsText(c.Type) && c.Size < 1) c.Size = 20;
    s.Columns.push_back(std::move(c));
  }
  Layout(s);
  LayoutStored(s);
  FStore = std::move(s);
  FHasStore = true;
  Open();
}

// Loading a list row by row through Append and Post costs a record buffer,
// a copy and the window's refresh per row; here each row is written once
// into its stored record. Field events are not called; a required field
// left without a value and a value for a read-only field are refused as
// Post and the field would refuse them, and then nothing is added.
void TClientDataSet::AppendTextRecords(const std::function<bool(std::vector<String>&)>& nextRow) {
  CheckActive();
  CheckBrowseMode();
  if (FReadOnly) DatabaseError(DBConsts::SDataSetReadOnly, this);
  std::vector<TField*> fields;
  std::vector<const TColumn*> columns;
  for (Integer f = 0; f < Fields().Count(); ++f) {
    fields.push_back(Fields().Fields(f));
    columns.push_back(ColumnOf(fields.back()));
  }
  std::vector<uint8_t*> added;
  Finally release{[&] {
    for (uint8_t* r : added) FreeStored(r, FStore);
  }};
  // What the columns measured from their data must grow to.
  std::vector<size_t> longest(fields.size(), 0);
  std::vector<String> texts;
  for (;;) {
    texts.clear();
    if (!nextRow(texts)) break;
    uint8_t* rec = NewStored(FStore);
    added.push_back(rec);
    const size_t n = std::min(texts.size(), fields.size());
    for (size_t f = 0; f < n; ++f) {
      const TColumn* c = columns[f];
      if (!c) continue;
      if (fields[f]->ReadOnly()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, fields[f]->DisplayName());
      if (c->BlobSlot < 0 && IsStoredText(c->Type)) {
        // As a string field stores it: cut to its size, ending at a zero byte.
        const String& t = texts[f];
        const std::string_view kept = UpToZero(std::string_view(t).substr(0, size_t(TextRoom(*c))));
        StoredText::Put(rec + c->Slot, kept, FStore.Texts);
        SetHas(rec, size_t(c->Index));
        if (c->FromData) longest[f] = std::max(longest[f], kept.size());
      } else {
        StoreColumnValue(rec, *c, Variant(texts[f]), FStore);
        if (c->FromData && c->Type == ftWideString && Has(rec, size_t(c->Index)))
          longest[f] = std::max(longest[f], WideColumnBytes(Handles().Wide(LoadNative<uint64_t>(rec + c->Slot))));
      }
    }
    for (size_t f = 0; f < fields.size(); ++f) {
      const TColumn* c = columns[f];
      if (!c || !fields[f]->Required() || fields[f]->ReadOnly()) continue;
      const bool has = c->BlobSlot >= 0 ? LoadNative<uint64_t>(rec + c->Slot) != 0 : Has(rec, size_t(c->Index));
      if (!has) DatabaseErrorFmt(DBConsts::SFieldRequired, fields[f]->DisplayName());
    }
  }
  if (added.empty()) {
    First();
    return;
  }
  FStore.Records.reserve(FStore.Records.size() + added.size());
  FStore.Bookmarks.reserve(FStore.Bookmarks.size() + added.size());
  FStore.Records.insert(FStore.Records.end(), added.begin(), added.end());
  for (size_t i = 0; i < added.size(); ++i) FStore.Bookmarks.push_back(++FStore.LastBookmark);
  added.clear();
  for (size_t f = 0; f < fields.size(); ++f)
    if (columns[f] && longest[f] > size_t(columns[f]->Size))
      WidenText(FStore.Columns[size_t(columns[f]->Index)], longest[f]);
  RebuildVisible(Integer(FStore.Records.size()) - 1);
  First();
}

void TClientDataSet::MakeRoomForText(TField* field, size_t bytes) {
  // Fields the program made keep the size it gave them.
  const TColumn* c = ColumnOf(field);
  if (!FOwnFields || !c || !c->FromData) return;
  WidenText(FStore.Columns[size_t(c->Index)], bytes);
}

void TClientDataSet::WidenText(TColumn& c, size_t bytes) {
  const Integer size = Integer(std::min(bytes, size_t(TextRoom(c))));
  if (!c.FromData || size <= c.Size) return;
  TField* field = nullptr;
  if (FOwnFields)
    for (TField* f : Fields().Items())
      if (ColumnOf(f) == &c) field = f;
  if (c.Type == ftWideString) {
    // A wide text's buffer slot is a handle: the layout stays.
    c.Size = size;
    if (field) SetOpenFieldSize(field, size);
    return;
  }
  const std::vector<TColumn> before = FStore.Columns;
  const Integer oldBlobOffset = FStore.BlobOffset, oldSize = c.Size;
  c.Size = size;
  try {
    Layout(FStore);
  } catch (...) {
    c.Size = oldSize;
    Layout(FStore);
    throw;
  }
  FValueSize = FStore.ValueSize;
  // Each buffer's values move to their new places; handles move with
  // them, so the old block is freed as bytes.
  auto remake = [&](TRecordBuffer old) {
    TRecordBuffer fresh = AllocRecordBuffer();
    for (size_t i = 0; i < before.size(); ++i) {
      const TColumn& from = before[i];
      const TColumn& to = FStore.Columns[i];
      if (to.BlobSlot >= 0)
        std::memcpy(fresh + FStore.BlobOffset + to.BlobSlot * 8, old + oldBlobOffset + from.BlobSlot * 8, 8);
      else
        std::memcpy(fresh + to.Offset, old + from.Offset, size_t(from.DataSize) + 1);
    }
    std::memcpy(fresh + FStore.RecordSize - kRecInfo, old + oldBlobOffset + FStore.BlobCount * 8, kRecInfo);
    std::free(old);
    return fresh;
  };
  RemakeRecordBuffers(remake);
  if (FFilterBuffer) FFilterBuffer = remake(FFilterBuffer);
  if (field) SetOpenFieldSize(field, size);
  if (TFieldDef* d = c.Index < FieldDefs().Count() ? FieldDefs().Items(c.Index) : nullptr) d->SetSize(size);
}

Variant TClientDataSet::CurrentValue(Integer fieldIndex) const {
  CheckActive();
  TField* f = Fields().Fields(fieldIndex);
  return f->AsVariant();
}

// ---- cursor -------------------------------------------------------------------

void TClientDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TColumn& c : FStore.Columns)
    FieldDefs().Add(c.Name, c.Type, IsText(c.Type) || IsBlobFieldType(c.Type) ? c.Size : 0, c.Required);
}

void TClientDataSet::InternalOpen() {
  if (!FHasStore) DatabaseError("Missing data provider or data packet", this);
  InternalInitFieldDefs();
  if (FieldCount() == 0) {
    CreateFields();
    FOwnFields = true;
  }
  BindFields(true);
  for (TField* f : Fields().Items())
    if (f->FieldKind() != TFieldKind::fkData) DatabaseError("Calculated and lookup fields are not kept: " + f->FieldName(), this);
  SetBookmarkSize(4);
  FValueSize = FStore.ValueSize;
  FCur = -1;
  FCursorOpen = true;
  FFiltering = false;
  FVisible.clear();
  FFilterTree.reset();
  if (Filtered()) {
    ParseFilter();
    RebuildVisible(-1);
  }
}

void TClientDataSet::InternalClose() {
  FreeStore(FStore);
  FStore = TStore();
  FHasStore = false;
  BindFields(false);
  if (FOwnFields) {
    DestroyFields();
    FOwnFields = false;
  }
  FCursorOpen = false;
  FVisible.clear();
  FFiltering = false;
  FCur = -1;
}

TRecordBuffer TClientDataSet::AllocRecordBuffer() {
  auto* b = static_cast<TRecordBuffer>(std::calloc(size_t(FStore.RecordSize) + 1, 1));
  if (!b) throw std::bad_alloc();
  return b;
}

void TClientDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (!buffer) return;
  ReleaseBlock(buffer, FStore);
  std::free(buffer);
  buffer = nullptr;
}

void TClientDataSet::InternalInitRecord(TRecordBuffer buffer) {
  ReleaseBlock(buffer, FStore);
  std::memset(buffer, 0, size_t(FStore.BlobOffset));
}

TGetResult TClientDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  if (!FCursorOpen) return TGetResult::grError;
  Integer count = VisibleCount();
  TGetResult r = StepCursor(FCur, count, mode);
  if (r == TGetResult::grOK) {
    Integer i = StoreIndex(FCur);
    StoredToBuffer(buffer, FStore.Records[size_t(i)]);
    StoreNative<int32_t>(buffer + FStore.RecordSize - kRecInfo, FStore.Bookmarks[size_t(i)]);
    buffer[FStore.RecordSize - kRecInfo + 4] = uint8_t(TBookmarkFlag::bfCurrent);
  } else if (r == TGetResult::grError && doCheck) {
    DatabaseError(DBConsts::SNoRecords, this);
  }
  return r;
}

Integer TClientDataSet::GetRecordCount() const {
  CheckActive();
  return VisibleCount();
}

Integer TClientDataSet::GetRecNo() const {
  CheckActive();
  if (VisibleCount() == 0) return 0;
  const_cast<TClientDataSet*>(this)->UpdateCursorPos();
  return FCur < 0 ? 1 : std::min(FCur, VisibleCount() - 1) + 1;
}

void TClientDataSet::SetRecNoValue(Integer v) {
  CheckBrowseMode();
  if (v < 1 || v > VisibleCount()) return;
  UpdateCursorPos();
  if (v - 1 == FCur) return;
  DoBeforeScroll();
  FCur = v - 1;
  Resync({TResyncModeItem::rmCenter});
  DoAfterScroll();
}

// ---- bookmarks -------------------------------------------------------------------

Integer TClientDataSet::StoreIndexOfBookmark(int32_t b) const {
  auto it = std::find(FStore.Bookmarks.begin(), FStore.Bookmarks.end(), b);
  return it == FStore.Bookmarks.end() ? -1 : Integer(it - FStore.Bookmarks.begin());
}

Variant TClientDataSet::ShownValue(Integer pos, Integer column) const {
  return ColumnValue(FStore.Records[size_t(StoreIndex(pos))], FStore.Columns[size_t(column)]);
}

Integer TClientDataSet::ShownPosition(int32_t bookmark) const {
  Integer i = StoreIndexOfBookmark(bookmark);
  if (i < 0 || !FFiltering) return i;
  auto it = std::lower_bound(FVisible.begin(), FVisible.end(), i);
  return it == FVisible.end() || *it != i ? -1 : Integer(it - FVisible.begin());
}

void TClientDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + FStore.RecordSize - kRecInfo, 4);
}

void TClientDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  int32_t b = 0;
  if (data) std::memcpy(&b, data, 4);
  StoreNative<int32_t>(buffer + FStore.RecordSize - kRecInfo, b);
}

TBookmarkFlag TClientDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return TBookmarkFlag(buffer[FStore.RecordSize - kRecInfo + 4] & 3);
}

void TClientDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[FStore.RecordSize - kRecInfo + 4] = uint8_t(flag);
}

void TClientDataSet::InternalGotoBookmark(const void* bookmark) {
  Integer i = StoreIndexOfBookmark(LoadNative<int32_t>(bookmark));
  if (i < 0) DatabaseError(DBConsts::SBookmarkNotFound, this);
  if (FFiltering) {
    auto it = std::lower_bound(FVisible.begin(), FVisible.end(), i);
    if (it == FVisible.end() || *it != i) return;
    FCur = Integer(it - FVisible.begin());
  } else {
    FCur = i;
  }
}

void TClientDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + FStore.RecordSize - kRecInfo);
}

bool TClientDataSet::BookmarkValid(const TBookmark& b) {
  if (b.size() < 4 || !FCursorOpen) return false;
  Integer i = StoreIndexOfBookmark(LoadNative<int32_t>(b.data()));
  if (i < 0) return false;
  return !FFiltering || std::binary_search(FVisible.begin(), FVisible.end(), i);
}

int TClientDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  Integer x = StoreIndexOfBookmark(LoadNative<int32_t>(a.data()));
  Integer y = StoreIndexOfBookmark(LoadNative<int32_t>(b.data()));
  return x == y ? 0 : x > y ? 1 : -1;
}

// ---- field data --------------------------------------------------------------------

const TClientDataSet::TColumn* TClientDataSet::ColumnOf(const TField* field) const {
  Integer n = field->FieldNo();
  if (field->FieldKind() != TFieldKind::fkData || n < 1 || n > Integer(FStore.Columns.size())) return nullptr;
  return &FStore.Columns[size_t(n - 1)];
}

TRecordBuffer TClientDataSet::ActiveRecBuf() {
  switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit: case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FFilterBuffer;
    default: return nullptr;
  }
}

bool TClientDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer rec = ActiveRecBuf();
  const TColumn* c = ColumnOf(field);
  if (!rec || !c) return false;
  if (c->BlobSlot >= 0) {
    uint64_t h = LoadNative<uint64_t>(rec + FStore.BlobOffset + c->BlobSlot * 8);
    return h != 0 && !Handles().Blob(h).empty();
  }
  bool has = rec[c->Offset] != 0;
  if (buffer) {
    if (c->Type == ftWideString)
      *static_cast<WideString*>(buffer) = has ? Handles().Wide(LoadNative<uint64_t>(rec + c->Offset + 1)) : WideString();
    else if (has && IsStoredText(c->Type) && field->DataSize() < c->DataSize) {
      // A field the program made narrower than its column (or one that
      // kept its size while the column grew) reads its own size.
      const size_t n = size_t(std::max<Integer>(field->DataSize(), 1));
      std::memcpy(buffer, rec + c->Offset + 1, n - 1);
      static_cast<char*>(buffer)[n - 1] = 0;
    } else if (has)
      std::memcpy(buffer, rec + c->Offset + 1, size_t(c->DataSize));
  }
  return has;
}

void TClientDataSet::SetFieldData(TField* field, const void* buffer) {
  TDataSetState s = State();
  if (!((s >= dsEdit && s <= dsNewValue) || s == dsInternalCalc)) DatabaseError(DBConsts::SNotEditing, this);
  const TColumn* c = ColumnOf(field);
  // A read-only column takes no value from the program either, only the
  // key buffer and the filter buffer are free to fill it.
  if (c && field->ReadOnly() && s != dsSetKey && s != dsFilter)
    DatabaseErrorFmt(DBConsts::SFieldReadOnly, field->DisplayName());
  // What the column cannot hold: a wide text is cut to its size as a
  // string field cuts its text, an amount beyond the currency range is
  // refused here rather than when the record is posted.
  WideString wide;
  if (c && buffer && c->Type == ftWideString) {
    if (c->FromData && FOwnFields)
      WidenText(FStore.Columns[size_t(c->Index)], WideColumnBytes(*static_cast<const WideString*>(buffer)));
    wide = WideToColumnSize(*static_cast<const WideString*>(buffer), c->Size);
    buffer = &wide;
  }
  if (c && buffer && c->Type == ftCurrency) (void)CurrencyRawOf(Variant(LoadNative<double>(buffer)), *c);
  field->Validate(buffer);
  TRecordBuffer rec = ActiveRecBuf();
  if (rec && c && c->BlobSlot >= 0 && !buffer) {
    // Clearing a blob or memo: the record's bytes go, and the field is null.
    uint8_t* slot = rec + FStore.BlobOffset + c->BlobSlot * 8;
    Handles().Free(LoadNative<uint64_t>(slot));
    StoreNative<uint64_t>(slot, 0);
    if (auto* b = dynamic_cast<TBlobField*>(field)) b->SetModified(true);
  }
  if (rec && c && c->BlobSlot < 0) {
    uint8_t* p = rec + c->Offset + 1;
    if (c->Type == ftWideString && rec[c->Offset]) Handles().Free(LoadNative<uint64_t>(p));
    if (buffer) {
      if (c->Type == ftWideString) {
        StoreNative<uint64_t>(p, Handles().NewWide(*static_cast<const WideString*>(buffer)));
      } else if (IsStoredText(c->Type)) {
        std::memset(p, 0, size_t(c->DataSize));
        std::memcpy(p, buffer, size_t(std::min(c->DataSize, field->DataSize())));
        p[c->DataSize - 1] = 0;
      } else {
        std::memcpy(p, buffer, size_t(c->DataSize));
      }
      rec[c->Offset] = 1;
    } else {
      std::memset(p, 0, size_t(c->DataSize));
      rec[c->Offset] = 0;
    }
  }
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

bool TClientDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  TRecordBuffer rec = ActiveRecBuf();
  if (!rec || IsEmpty()) return false;
  std::memcpy(buffer, rec, size_t(FStore.ValueSize));
  return true;
}

// A blob field's bytes of the active record buffer as a memory stream;
// written bytes go back to the buffer when the stream is freed.
class TClientBlobStream : public TMemoryStream {
 public:
  TClientBlobStream(TClientDataSet* ds, TField* field, TBlobStreamMode mode) : FDataSet(ds), FField(field), FMode(mode) {}
  void AfterConstruction() override {
    TMemoryStream::AfterConstruction();
    FBuffer = FDataSet->ActiveRecBuf();
    const TClientDataSet::TColumn* c = FDataSet->ColumnOf(FField);
    if (!FBuffer || !c) return;
    FSlot = FBuffer + FDataSet->FStore.BlobOffset + c->BlobSlot * 8;
    if (FMode != TBlobStreamMode::bmRead) {
      if (FField->ReadOnly()) DatabaseErrorFmt(DBConsts::SFieldReadOnly, FField->DisplayName(), FDataSet);
      if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) DatabaseError(DBConsts::SNotEditing, FDataSet);
    }
    uint64_t h = LoadNative<uint64_t>(FSlot);
    if (FMode != TBlobStreamMode::bmWrite && h) {
      const String& b = FDataSet->Handles().Blob(h);
      // Loaded past Write, which refuses (and would count as a change)
      // until the mode is applied below.
      Data().assign(b.begin(), b.end());
      SetPosition(0);
    }
    FWritable = FMode != TBlobStreamMode::bmRead;
    FChanged = FMode == TBlobStreamMode::bmWrite;
  }
  Int64 Write(const void* buffer, Int64 count) override {
    if (!FWritable) return 0;
    FChanged = true;
    return TMemoryStream::Write(buffer, count);
  }
  Int64 Seek(Int64 offset, TSeekOrigin origin) override {
    Int64 base = origin == soBeginning ? 0 : origin == soCurrent ? TMemoryStream::Seek(0, soCurrent) : Int64(Data().size());
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    return TMemoryStream::Seek(offset, origin);
  }
  void BeforeDestruction() override {
    if (FChanged && FSlot && FDataSet->Active()) {
      FDataSet->Handles().Free(LoadNative<uint64_t>(FSlot));
      String bytes(Data().begin(), Data().end());
      StoreNative<uint64_t>(FSlot, bytes.empty() ? 0 : FDataSet->Handles().NewBlob(std::move(bytes)));
      try {
        if (auto* b = dynamic_cast<TBlobField*>(FField)) b->SetModified(true);
        FDataSet->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(FField));
      } catch (...) {
        FDataSet->InternalHandleException();
      }
    }
    TMemoryStream::BeforeDestruction();
  }

 private:
  TClientDataSet* FDataSet;
  TField* FField;
  TBlobStreamMode FMode;
  TRecordBuffer FBuffer = nullptr;
  uint8_t* FSlot = nullptr;
  bool FWritable = false;
  bool FChanged = false;
};

TStream* TClientDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return Create<TClientBlobStream>(this, field, mode);
}

// ---- editing -----------------------------------------------------------------------

void TClientDataSet::InternalPost() {
  TRecordBuffer buf = ActiveBuffer();
  if (State() == dsInsert) {
    uint8_t* block = NewStored(FStore);
    try {
      BufferToStored(block, buf);
    } catch (...) {
      FreeStored(block, FStore);
      throw;
    }
    Integer count = VisibleCount();
    Integer at = FCur < 0 ? 0 : FCur >= count ? Integer(FStore.Records.size()) : StoreIndex(FCur);
    FStore.Records.insert(FStore.Records.begin() + at, block);
    FStore.Bookmarks.insert(FStore.Bookmarks.begin() + at, ++FStore.LastBookmark);
    RebuildVisible(at);
  } else {
    Integer i = StoreIndex(FCur);
    BufferToStored(FStore.Records[size_t(i)], buf);
    RebuildVisible(i);
  }
}

// AppendRecord adds at the end; InsertRecord before the current record
// (the cursor stands on it), as Insert and Post would.
void TClientDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  uint8_t* block = NewStored(FStore);
  try {
    BufferToStored(block, buffer);
  } catch (...) {
    FreeStored(block, FStore);
    throw;
  }
  Integer count = VisibleCount();
  Integer at = append || FCur >= count ? Integer(FStore.Records.size()) : FCur < 0 ? 0 : StoreIndex(FCur);
  FStore.Records.insert(FStore.Records.begin() + at, block);
  FStore.Bookmarks.insert(FStore.Bookmarks.begin() + at, ++FStore.LastBookmark);
  RebuildVisible(at);
}

void TClientDataSet::InternalDelete() {
  if (FReadOnly) DatabaseError(DBConsts::SDataSetReadOnly, this);
  if (FCur < 0 || FCur >= VisibleCount()) return;
  Integer i = StoreIndex(FCur);
  FreeStored(FStore.Records[size_t(i)], FStore);
  FStore.Records.erase(FStore.Records.begin() + i);
  FStore.Bookmarks.erase(FStore.Bookmarks.begin() + i);
  Integer keep = FCur;
  RebuildVisible(-1);
  FCur = std::min(keep, VisibleCount() - 1);
}

// ---- filtering ----------------------------------------------------------------------

void TClientDataSet::ParseFilter() {
  FFilterTree.reset();
  if (!Trim(Filter()).empty()) FFilterTree = FilterParser(Filter(), FStore.Columns).Parse();
}

bool TClientDataSet::EvalNode(const TFilterNode& n, const uint8_t* block) const {
  switch (n.NodeKind) {
    // A run of ORs (or ANDs) is a left-deep tree: walked down its left edge
    // in a loop, so its length costs no stack. Operands have no side
    // effects, so the order they are asked in does not show.
    case TFilterNode::nkOr: {
      const TFilterNode* p = &n;
      for (; p->NodeKind == TFilterNode::nkOr; p = p->Left.get())
        if (EvalNode(*p->Right, block)) return true;
      return EvalNode(*p, block);
    }
    case TFilterNode::nkAnd: {
      const TFilterNode* p = &n;
      for (; p->NodeKind == TFilterNode::nkAnd; p = p->Left.get())
        if (!EvalNode(*p->Right, block)) return false;
      return EvalNode(*p, block);
    }
    case TFilterNode::nkNot: return !EvalNode(*n.Left, block);
    case TFilterNode::nkCompare: break;
  }
  // A memo's value is its text; other blobs stay bytes, which compare
  // with nothing.
  auto value = [&](Integer column, const Variant& literal) {
    if (column < 0) return literal;
    const TColumn& col = FStore.Columns[size_t(column)];
    Variant v = ColumnValue(block, col);
    if ((col.Type == ftMemo || col.Type == ftFmtMemo) && v.IsByteArray())
      return Variant(String(v.Bytes().begin(), v.Bytes().end()));
    return v;
  };
  Variant a = value(n.LeftColumn, n.LeftValue), b = value(n.RightColumn, n.RightValue);
  // The NULL literal tests for null; otherwise a null satisfies nothing.
  bool nullLiteral = (n.LeftColumn < 0 && n.LeftValue.IsNull()) || (n.RightColumn < 0 && n.RightValue.IsNull());
  if (nullLiteral) {
    bool isNull = n.LeftColumn < 0 && n.LeftValue.IsNull() ? b.IsNull() : a.IsNull();
    if (n.Op == "=") return isNull;
    if (n.Op == "<>") return !isNull;
    return false;
  }
  if (a.IsNull() || b.IsNull()) return false;
  if (n.Op == "LIKE" || n.Op == "NOT LIKE") {
    bool ci = FilterOptions().Contains(TFilterOption::foCaseInsensitive);
    // A value without a text (a binary blob) is like nothing.
    if (a.IsByteArray() || b.IsByteArray()) return false;
    String text = a.AsString(), pattern = b.AsString();
    if (ci) {
      text = AnsiUpperCase(text);
      pattern = AnsiUpperCase(pattern);
    }
    return LikeMatches(text, pattern) == (n.Op == "LIKE");
  }
  // A text literal against a date column compares as a date.
  auto asDate = [&](Variant& lit, Integer otherColumn) {
    if (otherColumn < 0 || !lit.IsStr()) return;
    TFieldType t = FStore.Columns[size_t(otherColumn)].Type;
    TDateTime d;
    if ((t == ftDate || t == ftTime || t == ftDateTime) && TryStrToDateTime(lit.AsString(), d)) lit = Variant::FromDate(d);
  };
  if (n.LeftColumn < 0) asDate(a, n.RightColumn);
  if (n.RightColumn < 0) asDate(b, n.LeftColumn);
  // NaN is unordered: it differs from every value and is neither above
  // nor below one.
  auto isNaN = [](const Variant& v) {
    return (v.VType() == varDouble || v.VType() == varSingle) && std::isnan(v.AsDouble());
  };
  if (isNaN(a) || isNaN(b)) return n.Op == "<>";
  int c;
  try {
    c = CompareVariants(a, b, FilterOptions().Contains(TFilterOption::foCaseInsensitive));
  } catch (const EVariantError&) {
    return false;
  } catch (const EConvertError&) {
    return false;
  }
  if (n.Op == "=") return c == 0;
  if (n.Op == "<>") return c != 0;
  if (n.Op == "<") return c < 0;
  if (n.Op == ">") return c > 0;
  if (n.Op == "<=") return c <= 0;
  return c >= 0;
}

bool TClientDataSet::Accepts(Integer storeIndex) {
  const uint8_t* block = FStore.Records[size_t(storeIndex)];
  if (FFilterTree && !EvalNode(*FFilterTree, block)) return false;
  if (FOnFilterRecord) {
    if (!FFilterBuffer) return true;
    StoredToBuffer(FFilterBuffer, block);
    bool accept = true;
    FOnFilterRecord(this, accept);
    return accept;
  }
  return true;
}

// Recomputes the visible records; the cursor goes to keepStoreIndex when
// that record is visible.
void TClientDataSet::RebuildVisible(Integer keepStoreIndex) {
  FFiltering = Filtered() && (FFilterTree || FOnFilterRecord);
  FVisible.clear();
  if (FFiltering) {
    bool handler = FOnFilterRecord.Assigned();
    TDataSetState save = TDataSetState::dsInactive;
    if (handler) {
      FFilterBuffer = AllocRecordBuffer();
      save = SetTempState(dsFilter);
    }
    Finally done{[&] {
      if (handler) {
        RestoreState(save);
        FreeRecordBuffer(FFilterBuffer);
        FFilterBuffer = nullptr;
      }
    }};
    for (Integer i = 0; i < Integer(FStore.Records.size()); ++i)
      if (Accepts(i)) FVisible.push_back(i);
  }
  if (keepStoreIndex >= 0) {
    if (!FFiltering) {
      FCur = keepStoreIndex;
    } else {
      auto it = std::lower_bound(FVisible.begin(), FVisible.end(), keepStoreIndex);
      FCur = Integer(it - FVisible.begin());
    }
  }
}

void TClientDataSet::Refilter() {
  if (!Active()) return;
  CheckBrowseMode();
  ParseFilter();
  RebuildVisible(-1);
  First();
}

void TClientDataSet::SetFilterText(const String& v) {
  if (v == Filter()) return;
  if (Active() && Filtered() && !Trim(v).empty()) {
    // Parse before changing anything: a malformed text keeps the old one.
    FilterParser(v, FStore.Columns).Parse();
  }
  TDataSet::SetFilterText(v);
  if (Filtered()) Refilter();
}

void TClientDataSet::SetFilterOptions(TFilterOptions v) {
  if (v == FilterOptions()) return;
  TDataSet::SetFilterOptions(v);
  if (Filtered()) Refilter();
}

void TClientDataSet::SetFilteredValue(bool v) {
  if (v == Filtered()) return;
  if (Active() && v && !Trim(Filter()).empty()) FilterParser(Filter(), FStore.Columns).Parse();
  TDataSet::SetFilteredValue(v);
  Refilter();
}

void TClientDataSet::SetOnFilterRecord(const TFilterRecordEvent& v) {
  const bool hadHandler = FOnFilterRecord.Assigned();
  TDataSet::SetOnFilterRecord(v);
  if (!Filtered()) return;
  if (!Active() || hadHandler || !v.Assigned() || !FFiltering) {
    Refilter();
    return;
  }
  // A first handler beside the filter text only narrows what the text let
  // through: the text need not be evaluated again.
  CheckBrowseMode();
  if (!FFiltering) {
    Refilter();
    return;
  }
  std::vector<Integer> through = std::move(FVisible);
  FVisible.clear();
  {
    FFilterBuffer = AllocRecordBuffer();
    const TDataSetState save = SetTempState(dsFilter);
    Finally done{[&] {
      RestoreState(save);
      FreeRecordBuffer(FFilterBuffer);
      FFilterBuffer = nullptr;
    }};
    for (Integer i : through) {
      StoredToBuffer(FFilterBuffer, FStore.Records[size_t(i)]);
      bool accept = true;
      FOnFilterRecord(this, accept);
      if (accept) FVisible.push_back(i);
    }
  }
  First();
}

// ---- locate ----------------------------------------------------------------------

Integer TClientDataSet::FindRecord(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.empty() || VisibleCount() == 0) return -1;
  std::vector<Variant> keys;
  if (fields.size() == 1) {
    keys.push_back(keyValues.IsArray() ? keyValues.ArrayGet(keyValues.ArrayLowBound()) : keyValues);
  } else {
    if (!keyValues.IsArray() || keyValues.ArrayCount() < Integer(fields.size())) return -1;
    for (size_t i = 0; i < fields.size(); ++i) keys.push_back(keyValues.ArrayGet(keyValues.ArrayLowBound() + Integer(i)));
  }
  CheckBrowseMode();
  bool ci = options.Contains(TLocateOption::loCaseInsensitive);
  bool partial = options.Contains(TLocateOption::loPartialKey);
  for (Integer pos = 0; pos < VisibleCount(); ++pos) {
    const uint8_t* block = FStore.Records[size_t(StoreIndex(pos))];
    bool all = true;
    for (size_t k = 0; k < fields.size() && all; ++k) {
      const TColumn* c = ColumnOf(fields[k]);
      Variant v = c ? ColumnValue(block, *c) : Variant::Null();
      const Variant& key = keys[k];
      if (key.IsNull() || key.IsEmpty()) {
        all = v.IsNull();
        continue;
      }
      if (v.IsNull()) {
        all = false;
        continue;
      }
      if (c && IsText(c->Type)) {
        String a = VarToStr(v), b = VarToStr(key);
        if (partial && !b.empty() && b.size() < a.size()) a.resize(b.size());
        all = (ci ? AnsiCompareText(a, b) : AnsiCompareStr(a, b)) == 0;
        continue;
      }
      try {
        all = CompareVariants(v, key, ci) == 0;
      } catch (const EVariantError&) {
        all = false;
      } catch (const EConvertError&) {
        all = false;
      }
    }
    if (all) return pos;
  }
  return -1;
}

bool TClientDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckActive();
  Integer pos = FindRecord(keyFields, keyValues, options);
  if (pos < 0) return false;
  SetRecNoValue(pos + 1);
  return true;
}

Variant TClientDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) {
  CheckActive();
  Integer pos = FindRecord(keyFields, keyValues, {});
  if (pos < 0) return Variant::Null();
  const uint8_t* block = FStore.Records[size_t(StoreIndex(pos))];
  std::vector<TField*> fields;
  GetFieldList(fields, resultFields);
  auto valueOf = [&](TField* f) {
    const TColumn* c = ColumnOf(f);
    return c ? ColumnValue(block, *c) : Variant::Null();
  };
  if (fields.size() == 1) return valueOf(fields[0]);
  Variant r = VarArrayCreate(0, Integer(fields.size()) - 1, varVariant);
  for (size_t i = 0; i < fields.size(); ++i) r.ArrayPut(Integer(i), valueOf(fields[i]));
  return r;
}
