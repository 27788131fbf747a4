// The invoice export: reading, planning, serialising, writing and marking.
//
// Planning is linear: merges are classes of equal keys found through a
// hash map, bill-number lists keep a set of the numbers they hold, and a
// bill's lines are found through a map from bill id. Every number the
// export computes is an Extended (long double), as the invoices show it.
#include "taxexport/uPtypeDzExport.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "bizcontrols/rkBasicDataLocal.h"
#include "griddata/uvqExactSum.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"
#include "plugin/UFileErrors.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/uPtypeDzJournal.h"

// ---- host and UI over the plug-in's wrappers ---------------------------------

void TDzVmHost::UpdateInvoceTag(Integer billid, Integer ord) {
  ExecuteProcByNameRaise("Vq_UpdateInvoceTag", {"@billid", "@ord"},
                         {Variant(billid).ToOleVariant(), Variant(ord).ToOleVariant()}, nullptr);
}

void TDzVmHost::UpdateFlag(Integer billid) {
  ExecuteProcByNameRaise("Vq_UpdateFlag", {"@billid"}, {Variant(billid).ToOleVariant()}, nullptr);
}

void TDzVmHost::UpdateBillIndexInfo(const String& billcode, Integer infoType, const String& info) {
  ExecuteProcByNameRaise("Vq_UpdateBillIndexInfo", {"@billcode", "@InfoType", "@Info"},
                         {Variant(billcode).ToOleVariant(), Variant(infoType).ToOleVariant(),
                          Variant(info).ToOleVariant()},
                         nullptr);
}

namespace {

// Asks z_queryBill for the bills numbered billcode in every kind of bill the
// export offers: sales bills, invoice records and (asked by member card, any
// card) retail bills; all dates, exported or not. Each kind's answer, when
// the host opened one, goes to AEach; an answer of true stops the asking.
template <typename TEach>
void DzQueryBillKinds(const String& billcode, bool bills, TEach&& AEach) {
  const std::vector<String> names = {"@billcode", "@isall", "@IsBill", "@IsFP"};
  for (Integer kind = 0; kind < 3; ++kind) {
    std::vector<String> n = names;
    std::vector<OleVariant> v = {Variant(billcode).ToOleVariant(), Variant(1).ToOleVariant(),
                                 Variant(bills ? 1 : 0).ToOleVariant(), Variant(kind == 1 ? 1 : 0).ToOleVariant()};
    if (kind == 2) {
      n.push_back("@CardNo");
      v.push_back(Variant(String()).ToOleVariant());
    }
    TOwned<TClientDataSet> ds(Create<TClientDataSet>(nullptr));
    OpenProcByNameRaise("z_queryBill", n, v, ds.get());
    if (ds->Active() && AEach(*ds)) return;
  }
}

}  // namespace

bool TDzVmHost::BillKnown(const String& billcode) {
  bool known = false;
  DzQueryBillKinds(billcode, true, [&](TClientDataSet& ds) {
    TField* djh = ds.FindField("Djh");
    if (!djh) return false;
    for (ds.First(); !ds.Eof(); ds.Next())
      if (djh->AsString() == billcode) return known = true;
    return false;
  });
  return known;
}

String TDzVmHost::DatabaseName() {
  if (!VmExistForm) return String();
  TGBasicDataLocalClass* cache = VmExistForm->GetGBasicDataLocalClass1();
  return cache ? cache->AccountName() : String();
}

std::vector<TDzMark> TDzVmHost::HeldUnder(const String& billcode, bool lines) {
  std::vector<TDzMark> held;
  DzQueryBillKinds(billcode, !lines, [&](TClientDataSet& ds) {
    TField* djh = ds.FindField("Djh");
    TField* billid = ds.FindField("billid");
    TField* ord = lines ? ds.FindField("ord") : nullptr;
    if (!djh || !billid || (lines && !ord)) return false;
    for (ds.First(); !ds.Eof(); ds.Next())
      if (djh->AsString() == billcode) held.push_back({lines, billid->AsInteger(), ord ? ord->AsInteger() : 0});
    return false;
  });
  return held;
}

std::vector<TDzClaim> TDzVmHost::Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                                       const String& by) {
  std::vector<TDzClaim> answers;
  if (marks.empty()) return answers;
  String list;
  for (const TDzMark& m : marks)
    list += (list.empty() ? "" : ";") +
            (m.Line ? "L " + IntToStr(m.BillId) + " " + IntToStr(m.Ord) : "B " + IntToStr(m.BillId));
  TOwned<TClientDataSet> ds(Create<TClientDataSet>(nullptr));
  std::vector<String> names = {"@claim", "@marks", "@release"};
  std::vector<OleVariant> values = {Variant(claim).ToOleVariant(), Variant(list).ToOleVariant(),
                                    Variant(release ? 1 : 0).ToOleVariant()};
  // Only a folder's asking names it: a host of before knows no @by.
  if (!by.empty()) names.push_back("@by"), values.push_back(Variant(by).ToOleVariant());
  OpenProcByNameRaise("Vq_ClaimExport", names, values, ds.get());
  TField* got = ds->Active() ? ds->FindField("got") : nullptr;
  TField* exported = ds->Active() ? ds->FindField("exported") : nullptr;
  TField* holder = ds->Active() ? ds->FindField("holder") : nullptr;
  TField* held = ds->Active() ? ds->FindField("held") : nullptr;
  TField* alone = ds->Active() && !by.empty() ? ds->FindField("alone") : nullptr;
  if (!got || !exported || !holder) throw EHostCallError("Vq_ClaimExport: the answer has no got, exported or holder");
  size_t k = 0;
  for (ds->First(); !ds->Eof() && k < marks.size(); ds->Next(), ++k)
    answers.push_back({marks[k], got->AsInteger() != 0, exported->AsInteger() != 0, holder->AsString(),
                       !held || held->AsInteger() != 0, alone && alone->AsInteger() != 0});
  if (answers.size() != marks.size())
    throw EHostCallError("Vq_ClaimExport: " + IntToStr(Integer(answers.size())) + " answers for " +
                         IntToStr(Integer(marks.size())) + " marks");
  return answers;
}

void TDzVmUI::ShowMsg(const String& text) { ::ShowMsg(text, "提示"); }
void TDzVmUI::ShowError(const String& text) { ::ShowError(text, "错误"); }
bool TDzVmUI::Ask(const String& text) {
  return Application->MessageBox(text, "提示", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// ---- texts ------------------------------------------------------------------------

String DzSystemReason(int AError) { return FileErrorReason(AError); }

namespace {

// What the host's own (English) text of a failure says, in the form's
// language; empty for a text not known here (then it is shown as it is).
String DzHostFailureWhat(const String& text) {
  // "<procedure>: <what>"
  const size_t colon = text.find(": ");
  const String what = colon == String::npos ? text : text.substr(colon + 2);
  auto after = [&](const char* head, String& rest) {
    if (what.rfind(head, 0) != 0) return false;
    rest = what.substr(std::strlen(head));
    return true;
  };
  String rest;
  if (after("there is no bill ", rest)) return "主程序中没有单据ID为" + rest + "的单据";
  if (after("no bill numbered ", rest)) return "主程序中没有编号为" + rest + "的单据";
  if (after("bill ", rest)) {
    const size_t at = rest.find(" has no line ");
    if (at != String::npos)
      return "主程序中单据ID为" + rest.substr(0, at) + "的单据没有第" + rest.substr(at + 13) + "行";
  }
  if (what.find("database is locked") != String::npos) return "账套数据库正被另一个程序占用";
  return String();
}

}  // namespace

String DzHostFailure(const std::exception& AError) {
  if (dynamic_cast<const EHostCallError*>(&AError)) {
    const String text = Trim(static_cast<const Exception&>(AError).Message());
    const String what = DzHostFailureWhat(text);
    if (!what.empty()) return what + "（主程序报告“" + text + "”）";
  }
  return DzHostReason(AError);
}

String DzHostReason(const std::exception& AError) {
  if (auto* f = dynamic_cast<const EFileOperationError*>(&AError)) return DzSystemReason(f->ErrorCode());
  if (dynamic_cast<const EHostCallError*>(&AError)) {
    String text = Trim(static_cast<const Exception&>(AError).Message());
    return "主程序报告“" + text + "”";
  }
  if (auto* x = dynamic_cast<const Exception*>(&AError)) return x->Message();
  return AError.what();
}

String FillString(const String& text, Integer length, char ch) {
  if (length <= 0 || text.size() >= size_t(length)) return text;
  return text + String(size_t(length) - text.size(), ch);
}

namespace {

// Which two-byte GBK codes map to a character, worked out once.
const std::array<uint8_t, 65536 / 8>& GBKPairTable() {
  static const std::array<uint8_t, 65536 / 8> table = [] {
    std::array<uint8_t, 65536 / 8> t{};
    char pair[2];
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        pair[0] = char(lead);
        pair[1] = char(trail);
        String u = GBKToUTF8(std::string_view(pair, 2));
        // An unmapped code comes back as '?'.
        if (u.size() >= 2) {
          unsigned code = lead << 8 | trail;
          t[code >> 3] |= uint8_t(1u << (code & 7));
        }
      }
    return t;
  }();
  return table;
}

}  // namespace

namespace {

// Walks the text character by character: false at the first byte or pair
// that is no GBK character (the host's 0xFF for a lost one among them),
// or, with AXml, at a control character XML 1.0 cannot carry. The single
// byte 0x80 is GBK's euro sign, a character like any other.
bool DzGBKWalk(const String& text, bool AXml) {
  const auto& table = GBKPairTable();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned c = s[i];
    if (c < 0x80) {
      if (AXml && c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
      continue;
    }
    if (c == 0x80) continue;
    if (!IsGBKLeadByte(static_cast<unsigned char>(c)) || i + 1 >= n) return false;
    unsigned code = c << 8 | s[i + 1];
    if (!(table[code >> 3] & (1u << (code & 7)))) return false;
    ++i;
  }
  return true;
}

}  // namespace

bool DzGBKCarries(const String& text) { return DzGBKWalk(text, false); }

bool DzXMLCarries(const String& text) { return DzGBKWalk(text, true); }

namespace {

bool BadNameChar(unsigned char c) {
  switch (c) {
    case '\\': case '/': case ':': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// "*" dropped, characters a file name may not hold turned into blanks.
String CleanNamePart(const String& s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = GBKCharLength(s, i);
    auto c = static_cast<unsigned char>(s[i]);
    if (len == 1 && c == '*') {
    } else if (len == 1 && BadNameChar(c)) {
      out += ' ';
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  return out;
}

// The longest start of s (whole characters) whose UTF-8 form takes at
// most budget bytes.
String CutToUTF8(const String& s, Int64 budget) {
  if (budget <= 0) return String();
  if (Int64(GBKToUTF8(s).size()) <= budget) return s;
  Int64 used = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t len = GBKCharLength(s, i);
    Int64 w = Int64(GBKToUTF8(std::string_view(s).substr(i, len)).size());
    if (used + w > budget) break;
    used += w;
    i += len;
  }
  return s.substr(0, i);
}

constexpr Int64 MaxNameBytes = 255;

}  // namespace

String DzFileName(const String& buyer, const String& bill, const String& time, Integer copy) {
  String tail = "- " + time + (copy >= 2 ? " (" + IntToStr(copy) + ")" : String()) + ".xml";
  String b = CleanNamePart(bill);
  Int64 tailBytes = Int64(GBKToUTF8(tail).size());
  Int64 billBytes = Int64(GBKToUTF8(b).size());
  if (billBytes + tailBytes > MaxNameBytes) {
    b = CutToUTF8(b, MaxNameBytes - tailBytes);
    billBytes = Int64(GBKToUTF8(b).size());
  }
  String g = CutToUTF8(CleanNamePart(buyer), MaxNameBytes - tailBytes - billBytes);
  return g + b + tail;
}

// ---- reading ----------------------------------------------------------------------

namespace {

const char* const BillFields[] = {"gx", "billid", "BRec", "Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz"};
// The line grid has no "Bz": a line's comment reads as empty, as the
// grid's getters answer for a column it lacks.
const char* const LineFields[] = {"gx",   "billid", "ord",  "BRec", "PRec", "HbFlag", "Djh",    "Gfmc",
                                  "Gfsh", "Gfyhzh", "Gfdzdh", "Spbm", "Spmc", "Ggxh", "Jldw", "ssflbm",
                                  "Dj",   "Sl",     "Je",   "hsDj", "Slv"};
// In whole-bill mode the lines need no tick and no buyer texts.
const char* const BillLineFields[] = {"billid", "BRec", "PRec", "HbFlag", "Djh", "Spbm", "Spmc", "Ggxh",
                                      "Jldw",   "ssflbm", "Dj", "Sl",     "Je",  "hsDj", "Slv"};

void RequireFields(TDzGridReader& grid, std::span<const char* const> fields, const char* what) {
  for (const char* f : fields)
    if (!grid.HasField(f))
      throw EDzExportError(
          Format("%s缺少导出要读的列“%s”，没有导出任何数据。", {String(what), String(f)}));
}

// A text cell as the grid reads it. The host hands a character GBK has no
// form for as a mark the grid shows as "?": a "?" read is looked up in the
// host's own value, so that the mark is refused rather than written as a
// question mark.
String ReadText(TDzGridReader& g, Integer r, const char* field, String text) {
  if (text.find('?') == String::npos) return text;
  const Variant v = g.Value(r, field);
  if (v.VType() != varString) return text;
  String held = VarToStr(v);
  return DzGBKCarries(held) ? text : held;
}
String ReadText(TDzGridReader& g, Integer r, const char* field) { return ReadText(g, r, field, g.Str(r, field)); }

void ReadHead(TDzGridReader& g, Integer r, TDzRow& row) {
  row.Djh = ReadText(g, r, "Djh");
  row.Gfmc = ReadText(g, r, "Gfmc");
  row.Gfsh = ReadText(g, r, "Gfsh");
  row.Gfyhzh = ReadText(g, r, "Gfyhzh");
  row.Gfdzdh = ReadText(g, r, "Gfdzdh");
  row.Bz = ReadText(g, r, "Bz");
}

// A price, quantity, amount or rate as the file carries it: the host's
// value (its text at 15 significant digits), never the grid's reading,
// which is rounded to what its column shows. An empty cell reads as the
// grid reads it.
void ReadAmount(TDzGridReader& g, Integer r, const char* field, String& text, double& number) {
  const Variant v = g.Value(r, field);
  if (v.IsNull() || v.IsEmpty()) {
    text = g.Str(r, field);
    number = g.Num(r, field);
  } else if (v.IsNumeric()) {
    number = v.AsDouble();
    text = FloatToStr(Extended(number));
  } else {
    text = VarToStr(v);
    number = double(StrToFloatDef(Trim(text), 0));
  }
}

void ReadLine(TDzGridReader& g, Integer r, TDzRow& row) {
  row.PRec = g.Int(r, "PRec");
  row.HbFlag = g.Int(r, "HbFlag");
  row.Spbm = ReadText(g, r, "Spbm");
  row.Spmc = ReadText(g, r, "Spmc");
  row.Ggxh = ReadText(g, r, "Ggxh");
  row.Jldw = ReadText(g, r, "Jldw");
  row.Ssflbm = ReadText(g, r, "ssflbm", g.Shown(r, "ssflbm"));
  double unused = 0;
  ReadAmount(g, r, "Dj", row.Dj, unused);
  ReadAmount(g, r, "Sl", row.Sl, row.SlNum);
  ReadAmount(g, r, "Je", row.Je, row.JeNum);
  ReadAmount(g, r, "Slv", row.Slv, unused);
  String hsDj;
  ReadAmount(g, r, "hsDj", hsDj, row.HsDj);
}

}  // namespace

namespace {

// The selection grid's ticked rows; the set of ticked bill ids in whole-bill mode.
std::vector<TDzRow> ReadSelection(TDzExportMode mode, TDzGridReader& rows, std::unordered_set<Integer>* ticked) {
  bool whole = mode == TDzExportMode::WholeBill;
  RequireFields(rows, whole ? std::span<const char* const>(BillFields) : std::span<const char* const>(LineFields),
                whole ? "单据表格" : "明细表格");
  // Unticked rows take part in nothing: they are not kept, and their
  // other cells stay unread (a month's grid holds a million rows, of
  // which a few are ticked). The ticked ones are counted first, so that
  // rows of many texts are made once, in place.
  const Integer n = rows.RowCount();
  std::vector<Integer> taken;
  for (Integer r = 0; r < n; ++r)
    if (rows.Int(r, "gx") == 1) taken.push_back(r);
  std::vector<TDzRow> out(taken.size());
  for (size_t k = 0; k < taken.size(); ++k) {
    const Integer r = taken[k];
    TDzRow& row = out[k];
    row.Row = r + 1;
    row.Ticked = true;
    row.BillId = rows.Int(r, "billid");
    row.BRec = rows.Int(r, "BRec");
    ReadHead(rows, r, row);
    if (whole) {
      if (ticked) ticked->insert(row.BillId);
    } else {
      row.Ord = rows.Int(r, "ord");
      ReadLine(rows, r, row);
    }
  }
  return out;
}

std::vector<TDzRow> ReadBillLines(TDzGridReader& lines, const std::unordered_set<Integer>& ticked) {
  RequireFields(lines, BillLineFields, "明细表格");
  // Lines of unticked bills take part in nothing. The lines taken are
  // counted first: rows of fifteen texts are made once, in place, never
  // moved by a growing vector.
  const Integer m = lines.RowCount();
  std::vector<std::pair<Integer, Integer>> taken;  // row, bill id
  taken.reserve(size_t(std::max<Integer>(m, 0)));
  for (Integer r = 0; r < m; ++r) {
    const Integer billid = lines.Int(r, "billid");
    if (ticked.count(billid)) taken.emplace_back(r, billid);
  }
  std::vector<TDzRow> out(taken.size());
  for (size_t k = 0; k < taken.size(); ++k) {
    const auto [r, billid] = taken[k];
    TDzRow& row = out[k];
    row.Row = r + 1;
    row.BillId = billid;
    row.BRec = lines.Int(r, "BRec");
    row.Djh = ReadText(lines, r, "Djh");
    ReadLine(lines, r, row);
  }
  return out;
}

}  // namespace

TDzInput DzReadRows(TDzExportMode mode, TDzGridReader& rows, TDzGridReader* lines) {
  TDzInput in;
  std::unordered_set<Integer> ticked;
  in.Rows = ReadSelection(mode, rows, &ticked);
  if (mode == TDzExportMode::WholeBill) {
    if (!lines) throw EDzExportError("整单导出缺少单据的明细，没有导出任何数据。");
    in.Lines = ReadBillLines(*lines, ticked);
  }
  return in;
}

// ---- planning -----------------------------------------------------------------------

namespace {

struct TColumn {
  const char* Field;
  const char* Caption;
  String TDzRow::*Member;
};

const TColumn HeadColumns[] = {
    {"Djh", "单据编号", &TDzRow::Djh},          {"Gfmc", "购方名称", &TDzRow::Gfmc},
    {"Gfsh", "购方税号", &TDzRow::Gfsh},        {"Gfyhzh", "购方银行账号", &TDzRow::Gfyhzh},
    {"Gfdzdh", "购方地址", &TDzRow::Gfdzdh},    {"Bz", "备注", &TDzRow::Bz},
};
const TColumn LineColumns[] = {
    {"Spmc", "商品名称", &TDzRow::Spmc},   {"Ggxh", "规格型号", &TDzRow::Ggxh},
    {"Jldw", "计量单位", &TDzRow::Jldw},   {"ssflbm", "税务分类编码", &TDzRow::Ssflbm},
    {"Spbm", "商品编号", &TDzRow::Spbm},   {"Dj", "不含税单价", &TDzRow::Dj},
    {"Sl", "数量", &TDzRow::Sl},           {"Je", "不含税金额", &TDzRow::Je},
    {"Slv", "税率", &TDzRow::Slv},
};

// A column holding a value the file cannot carry, and why.
struct TBadColumn {
  const TColumn* Column = nullptr;
  // A character that GBK has no form for (the host hands it marked, shown
  // as "?"), else one XML cannot carry.
  bool NotGBK = false;
  explicit operator bool() const { return Column != nullptr; }
};

String BadValueText(Integer row, const TBadColumn& bad) {
  const TColumn& c = *bad.Column;
  if (bad.NotGBK)
    return "第" + IntToStr(row) + "行，" + c.Caption + "（" + c.Field +
           "）中有GBK编码不能表示的字符（表格中显示为“?”），不能导出！请在主程序中改正后再导出。";
  return "第" + IntToStr(row) + "行，" + c.Caption + "（" + c.Field + "）中有XML文件不能保存的字符，不能导出！";
}

// The first column of the row holding a value the file cannot carry.
TBadColumn BadColumn(const TDzRow& r, bool head, bool line) {
  auto check = [&](const TColumn& c) {
    const String& v = r.*c.Member;
    if (!DzGBKCarries(v)) return TBadColumn{&c, true};
    if (!DzXMLCarries(v)) return TBadColumn{&c, false};
    return TBadColumn{};
  };
  if (head)
    for (const auto& c : HeadColumns)
      if (TBadColumn b = check(c)) return b;
  if (line)
    for (const auto& c : LineColumns)
      if (TBadColumn b = check(c)) return b;
  return TBadColumn{};
}

// The tax-rate option's rate in percent, when it applies.
bool TaxRate(const TDzExportOptions& o, Extended& rate) {
  return o.TaxOption && TryStrToFloat(Trim(o.TaxRate), rate) && rate > 0;
}

}  // namespace

namespace {

// The decimal places a number's text shows ("0.125" 3, "1.5E-5" 6, "120"
// 0); 0 for a text that is no number.
Integer DecimalPlaces(const String& text) {
  size_t i = 0, n = text.size();
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  Integer places = 0;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) ++places;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    Integer exponent = 0;
    if (!TryStrToInt(text.substr(i + 1), exponent)) return 0;
    places -= exponent;
  } else if (i < n) {
    return 0;
  }
  return std::max<Integer>(places, 0);
}

// A merged quantity or amount: the exact sum of the parts, rounded to the
// finest decimal place their texts show. The parts are decimals held in
// binary; rounded so, their sum is the decimal sum (1 + 2 - 2.99 is 0.01,
// not the 0.00999999999999979 of adding doubles; 0.1 + 0.2 - 0.3 is 0).
class TDzDecimalSum {
 public:
  void Add(const String& text, double value) {
    FSum.Add(value);
    FPlaces = std::max(FPlaces, DecimalPlaces(Trim(text)));
  }
  Extended Value() const {
    // Fifteen places at most: the digits a number's text carries, and
    // what a quantity of less than that is, zero.
    const Extended scale = std::pow(10.0L, Extended(std::min<Integer>(FPlaces, 15)));
    const Extended rounded = std::round(Extended(FSum.Value()) * scale) / scale;
    return rounded == 0 ? 0 : rounded;
  }

 private:
  TvqExactSum FSum;
  Integer FPlaces = 0;
};

// What the invoicing client allows between Sl x Dj and Je.
constexpr Extended DzAmountTolerance = 0.01L;

bool DzWithinTolerance(Extended sl, Extended dj, Extended je) {
  // The texts carry 15 digits: a hair past the cent is the cent.
  return std::fabs(sl * dj - je) <= DzAmountTolerance + 1e-9L;
}

// The Sph of a line, with the quantity, amount and price given as texts.
TDzSph DzLineSph(const TDzExportOptions& o, const TDzRow& l, const String& sl, const String& je, const String& dj) {
  TDzSph s;
  s.Spmc = l.Spmc;
  s.Ggxh = l.Ggxh;
  s.Jldw = l.Jldw;
  s.Spbm = FillString(l.Ssflbm, 19, '0');
  s.Qyspbm = l.Spbm;
  s.Dj = dj;
  s.Sl = sl;
  s.Je = je;
  s.Slv = l.Slv;
  Extended r;
  if (TaxRate(o, r)) {
    s.Dj = FloatToStr(Extended(l.HsDj) / ((r + 100) / 100));
    s.Je = FormatFloat("0.0000", StrToFloat(s.Sl) * StrToFloat(s.Dj));
    s.Slv = FloatToStr(r / 100);
  }
  return s;
}

}  // namespace

std::vector<TDzSph> DzMergeSph(const TDzExportOptions& o, const TDzRow& l, const std::vector<const TDzRow*>& merged) {
  if (merged.empty()) return {DzLineSph(o, l, l.Sl, l.Je, l.Dj)};
  TDzDecimalSum sumSl, sumJe;
  sumSl.Add(l.Sl, l.SlNum);
  sumJe.Add(l.Je, l.JeNum);
  for (const TDzRow* m : merged) {
    sumSl.Add(m->Sl, m->SlNum);
    sumJe.Add(m->Je, m->JeNum);
  }
  const Extended sl = sumSl.Value(), je = sumJe.Value();
  // A line of no quantity is no sale the client takes, whatever its
  // amount (the cents each line was rounded to may leave one): quantities
  // that cancel out at their precision leave the lines as they are, each
  // agreeing with its own price, in the same invoice.
  if (sl == 0) {
    std::vector<TDzSph> apart{DzLineSph(o, l, l.Sl, l.Je, l.Dj)};
    for (const TDzRow* m : merged) apart.push_back(DzLineSph(o, *m, m->Sl, m->Je, m->Dj));
    return apart;
  }
  // Each merged amount was rounded to the cent on its own: their sum may
  // stray from quantity x price by more than the client allows. The
  // line's price stays while it gives the amount; else the price is the
  // one that makes it.
  Extended dj = 0;
  const bool price = TryStrToFloat(Trim(l.Dj), dj);
  String djText = l.Dj;
  if (price && !DzWithinTolerance(sl, dj, je)) djText = FloatToStr(je / sl);
  return {DzLineSph(o, l, FloatToStr(sl), FloatToStr(je), djText)};
}

Int64 DzCents(Extended AValue) {
  // A nudge against binary representation error, so that 2.675 is 268.
  const Extended nudge = AValue > 0 ? 1e-9L : AValue < 0 ? -1e-9L : 0;
  return Int64(std::llroundl(AValue * 100 + nudge));
}

String DzXMLRefusal(const TDzRow& row, bool head, bool line, Integer rowNumber) {
  const TBadColumn c = BadColumn(row, head, line);
  return c ? BadValueText(rowNumber, c) : String();
}

namespace {

// A key of length-prefixed parts, so that no two different part lists
// give the same text.
struct TKey {
  String Text;
  TKey& Add(const String& s) {
    Text += IntToStr(Int64(s.size()));
    Text += ':';
    Text += s;
    return *this;
  }
  TKey& Add(Integer i) { return Add(IntToStr(i)); }
};

// Bill numbers joined with "," each once (whole numbers compared).
struct TBillList {
  String Text;
  std::unordered_set<String> Seen;
  void Add(const String& djh) {
    if (!Seen.insert(djh).second) return;
    Text += Seen.size() == 1 ? djh : "," + djh;
  }
};

void SetHead(TDzDocument& d, const TDzRow& head) {
  d.Djh = head.Djh;
  d.Gfmc = head.Gfmc;
  d.Gfsh = head.Gfsh;
  d.Gfyhzh = head.Gfyhzh;
  d.Gfdzdh = head.Gfdzdh;
  d.Bz = head.Bz;
}

void SetGroupList(TDzDocument& d, const TDzRow& head, const String& list) {
  d.Djh = list.empty() ? head.Bz : list;
  d.Bz = d.Djh;
}

TDzPlan PlanDetail(const TDzExportOptions& o, const TDzInput& in) {
  TDzPlan plan;
  const auto& rows = in.Rows;
  size_t n = rows.size();
  std::vector<char> exportable(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const TDzRow& r = rows[i];
    if (!r.Ticked || r.HbFlag == 8) continue;
    if (r.Ssflbm.empty()) {
      plan.Refusals.push_back("第" + IntToStr(r.Row) + "行，税务分类编码为空，不能导出！");
      continue;
    }
    if (const TBadColumn c = BadColumn(r, true, true)) {
      plan.Refusals.push_back(BadValueText(r.Row, c));
      continue;
    }
    exportable[i] = 1;
  }

  // Merge classes: every exportable line of equal bill number, bill (or
  // buyer), product and price text; the first in grid order is exported,
  // the others merge into it.
  std::vector<std::vector<size_t>> classes;
  std::vector<Integer> classOf(n, -1);
  if (o.MergeSameProduct) {
    std::unordered_map<String, Integer> index;
    for (size_t i = 0; i < n; ++i) {
      if (!exportable[i]) continue;
      const TDzRow& r = rows[i];
      TKey k;
      k.Add(r.Djh).Add(o.MergeByBuyer ? r.BRec : r.BillId).Add(r.PRec).Add(r.Dj);
      auto [it, fresh] = index.emplace(std::move(k.Text), Integer(classes.size()));
      if (fresh) classes.emplace_back();
      classes[size_t(it->second)].push_back(i);
      classOf[i] = it->second;
    }
  }

  // The exported lines and their merged companions.
  std::vector<size_t> exported;
  for (size_t i = 0; i < n; ++i) {
    if (!exportable[i]) continue;
    if (classOf[i] >= 0 && classes[size_t(classOf[i])].front() != i) continue;
    exported.push_back(i);
  }

  TDzDocument* doc = nullptr;
  const TDzRow* docHead = nullptr;  // the document's first row
  TBillList list;
  for (size_t k = 0; k < exported.size(); ++k) {
    const TDzRow& l = rows[exported[k]];
    bool fresh = !doc || (o.MergeByBuyer ? rows[exported[k - 1]].BRec != l.BRec
                                         : rows[exported[k - 1]].BillId != l.BillId);
    if (fresh) {
      if (doc && o.MergeByBuyer) SetGroupList(*doc, *docHead, list.Text);
      plan.Documents.emplace_back();
      doc = &plan.Documents.back();
      docHead = &l;
      SetHead(*doc, l);
      list = TBillList();
    }
    list.Add(l.Djh);
    std::vector<const TDzRow*> merged;
    if (classOf[exported[k]] >= 0) {
      for (size_t m : classes[size_t(classOf[exported[k]])]) {
        if (m == exported[k]) continue;
        merged.push_back(&rows[m]);
        doc->Marks.push_back({true, rows[m].BillId, rows[m].Ord});
      }
    }
    for (TDzSph& s : DzMergeSph(o, l, merged)) doc->Lines.push_back(std::move(s));
    doc->Marks.push_back({true, l.BillId, l.Ord});
    doc->Rows.push_back(l.Row);
    doc->NameBuyer = l.Gfmc;
    doc->NameBill = l.Djh;
  }
  if (doc && o.MergeByBuyer) SetGroupList(*doc, *docHead, list.Text);
  return plan;
}

TDzPlan PlanWholeBill(const TDzExportOptions& o, const TDzInput& in) {
  TDzPlan plan;
  const auto& bills = in.Rows;
  const auto& lines = in.Lines;
  std::unordered_map<Integer, std::vector<size_t>> linesOf;
  for (size_t i = 0; i < lines.size(); ++i) linesOf[lines[i].BillId].push_back(i);
  static const std::vector<size_t> none;
  auto LinesOf = [&](Integer billid) -> const std::vector<size_t>& {
    auto it = linesOf.find(billid);
    return it == linesOf.end() ? none : it->second;
  };

  // The exportable bills and the lines each one exports.
  std::vector<size_t> exportable;
  std::vector<std::vector<size_t>> taken(bills.size());
  for (size_t b = 0; b < bills.size(); ++b) {
    const TDzRow& bill = bills[b];
    if (!bill.Ticked) continue;
    const auto& all = LinesOf(bill.BillId);
    bool noCode = false;
    for (size_t i : all) noCode = noCode || lines[i].Ssflbm.empty();
    if (noCode) {
      plan.Refusals.push_back("第" + IntToStr(bill.Row) + "行明细中，存在税务分类编码为空，不能导出！");
      continue;
    }
    for (size_t i : all) {
      const TDzRow& l = lines[i];
      if (l.Djh == bill.Djh && (!o.MergeByBuyer || l.BRec == bill.BRec) && l.HbFlag != 8) taken[b].push_back(i);
    }
    if (taken[b].empty()) {
      plan.Refusals.push_back("第" + IntToStr(bill.Row) + "行没有明细，不能导出！");
      continue;
    }
    TBadColumn bad = BadColumn(bill, true, false);
    for (size_t k = 0; !bad && k < taken[b].size(); ++k) bad = BadColumn(lines[taken[b][k]], false, true);
    if (bad) {
      plan.Refusals.push_back(BadValueText(bill.Row, bad));
      continue;
    }
    exportable.push_back(b);
  }

  std::vector<char> merged(lines.size(), 0);
  for (size_t g = 0; g < exportable.size();) {
    // The group: one bill, or with 按单位合并 the run of bills of one buyer.
    size_t end = g + 1;
    if (o.MergeByBuyer)
      while (end < exportable.size() && bills[exportable[end]].BRec == bills[exportable[g]].BRec) ++end;
    String list;
    for (size_t k = g; k < end; ++k) {
      const TDzRow& bill = bills[exportable[k]];
      list += (k == g ? "" : ",") + bill.Djh;
    }
    plan.Documents.emplace_back();
    TDzDocument& doc = plan.Documents.back();
    const TDzRow& head = bills[exportable[g]];
    SetHead(doc, head);
    if (o.MergeByBuyer) SetGroupList(doc, head, list);

    // Merge classes over every line of the group's bills.
    std::unordered_map<String, std::vector<size_t>> classes;
    if (o.MergeSameProduct) {
      for (size_t k = g; k < end; ++k) {
        for (size_t i : LinesOf(bills[exportable[k]].BillId)) {
          const TDzRow& l = lines[i];
          if (l.HbFlag == 8) continue;
          TKey key;
          key.Add(l.Djh).Add(o.MergeByBuyer ? 0 : l.BillId).Add(l.PRec).Add(l.Dj);
          classes[key.Text].push_back(i);
        }
      }
      // Grid order inside each class, whatever order the bills came in.
      for (auto& [key, members] : classes) std::sort(members.begin(), members.end());
    }

    for (size_t k = g; k < end; ++k) {
      const TDzRow& bill = bills[exportable[k]];
      for (size_t i : taken[exportable[k]]) {
        if (merged[i]) continue;
        const TDzRow& l = lines[i];
        std::vector<const TDzRow*> into;
        if (o.MergeSameProduct) {
          TKey key;
          key.Add(l.Djh).Add(o.MergeByBuyer ? 0 : l.BillId).Add(l.PRec).Add(l.Dj);
          auto& members = classes[key.Text];
          for (size_t m : members) {
            if (m == i || merged[m]) continue;
            merged[m] = 1;
            into.push_back(&lines[m]);
            doc.Marks.push_back({false, lines[m].BillId, 0});
          }
          members.clear();
        }
        for (TDzSph& s : DzMergeSph(o, l, into)) doc.Lines.push_back(std::move(s));
        doc.Marks.push_back({false, bill.BillId, 0});
      }
      doc.Rows.push_back(bill.Row);
      doc.NameBuyer = bill.Gfmc;
      doc.NameBill = bill.Djh;
    }
    g = end;
  }
  return plan;
}

// The temporaries of invoices not placed, taken out of the reach of a
// copied plug-in folder before their claims go back (DzTakeStagedAway).
// Once the journal no longer names them they go; when its write failed
// they go back under their own names, for its next finishing to claim
// them again and decide.
class TDzTakenAway {
 public:
  // False when the invoice may be out: its entry and claims stay.
  bool Take(const TDzJournalEntry& e) {
    String where;
    if (!DzTakeStagedAway(e.Temp, e.File, where)) return false;
    FTaken.emplace_back(e.Temp, DurableTakenAwayName(e.Temp));
    return true;
  }
  void Remove() const {
    for (const auto& [temp, away] : FTaken) DeleteFile(away);
  }
  void PutBack() const {
    for (const auto& [temp, away] : FTaken) rename(OsFileName(away).c_str(), OsFileName(temp).c_str());
  }

 private:
  std::vector<std::pair<String, String>> FTaken;
};

}  // namespace

TDzPlan DzPlan(const TDzExportOptions& options, const TDzInput& input) {
  if (options.Mode == TDzExportMode::WholeBill) return PlanWholeBill(options, input);
  if (options.Mode == TDzExportMode::Detail) return PlanDetail(options, input);
  return TDzPlan();
}

// ---- serialising ----------------------------------------------------------------------

String DzDocumentXML(const TDzExportOptions& o, const TDzDocument& d) {
  ComPtr<IXMLDocument> doc = GetXMLDocument();
  ComPtr<IXMLNode> kp = doc->AddChild("Kp");
  CreateValueToXML(kp.Get(), "Version", "2.0");
  ComPtr<IXMLNode> fpxx = kp->AddChild("Fpxx");
  CreateValueToXML(fpxx.Get(), "Zsl", "1");
  ComPtr<IXMLNode> fpsj = fpxx->AddChild("Fpsj");
  ComPtr<IXMLNode> fp = fpsj->AddChild("Fp");
  CreateValueToXML(fp.Get(), "Djh", d.Djh);
  CreateValueToXML(fp.Get(), "Gfmc", d.Gfmc);
  CreateValueToXML(fp.Get(), "Gfsh", d.Gfsh);
  CreateValueToXML(fp.Get(), "Gfyhzh", d.Gfyhzh);
  CreateValueToXML(fp.Get(), "Gfdzdh", d.Gfdzdh);
  CreateValueToXML(fp.Get(), "Bz", d.Bz);
  CreateValueToXML(fp.Get(), "Fhr", o.Reviewer);
  CreateValueToXML(fp.Get(), "Skr", o.Payee);
  CreateValueToXML(fp.Get(), "Spbmbbh", Trim(o.Version));
  CreateValueToXML(fp.Get(), "Hsbz", "1");
  ComPtr<IXMLNode> spxx = fp->AddChild("Spxx");
  for (const TDzSph& s : d.Lines) {
    ComPtr<IXMLNode> sph = spxx->AddChild("Sph");
    CreateValueToXML(sph.Get(), "Xh", "1");
    CreateValueToXML(sph.Get(), "Spmc", s.Spmc);
    CreateValueToXML(sph.Get(), "Ggxh", s.Ggxh);
    CreateValueToXML(sph.Get(), "Jldw", s.Jldw);
    CreateValueToXML(sph.Get(), "Spbm", s.Spbm);
    CreateValueToXML(sph.Get(), "Qyspbm", s.Qyspbm);
    CreateValueToXML(sph.Get(), "Syyhzcbz", "0");
    CreateValueToXML(sph.Get(), "Lslbz", "");
    CreateValueToXML(sph.Get(), "Yhzcsm", "");
    CreateValueToXML(sph.Get(), "Dj", s.Dj);
    CreateValueToXML(sph.Get(), "Sl", s.Sl);
    CreateValueToXML(sph.Get(), "Je", s.Je);
    CreateValueToXML(sph.Get(), "Slv", s.Slv);
    CreateValueToXML(sph.Get(), "Kce", "0");
  }
  return doc->XML();
}

// ---- the export --------------------------------------------------------------------------

namespace {

String RowsText(const std::vector<Integer>& rows) {
  String s;
  for (Integer r : rows) s += (s.empty() ? "" : "、") + IntToStr(r);
  return s;
}

// The bills of marks [from, to) for a message: "XS-1第1、2行，XS-2第1行" for
// lines, "XS-1、XS-2" for whole bills, each bill once in the order met.
String MarksText(const std::vector<TDzMark>& marks, size_t from, size_t to,
                 const std::unordered_map<Integer, String>& bills) {
  std::vector<Integer> order;
  std::unordered_map<Integer, String> lines;
  for (size_t k = from; k < to && k < marks.size(); ++k) {
    const TDzMark& m = marks[k];
    auto [it, fresh] = lines.emplace(m.BillId, String());
    if (fresh) order.push_back(m.BillId);
    if (m.Line) it->second += (it->second.empty() ? "" : "、") + IntToStr(m.Ord);
  }
  String s;
  for (Integer id : order) {
    auto b = bills.find(id);
    String bill = b != bills.end() && !b->second.empty() ? b->second : "（单据ID " + IntToStr(id) + "）";
    const String& l = lines[id];
    s += (s.empty() ? "" : (l.empty() ? "、" : "，")) + bill + (l.empty() ? String() : "第" + l + "行");
  }
  return s;
}

// What was saved before a failure, as a sentence.
String SavedBefore(const std::vector<String>& savedBills) {
  if (savedBills.empty()) return "在此之前没有保存任何发票。";
  String s;
  for (const String& b : savedBills) s += (s.empty() ? "" : "；") + b;
  return "在此之前已保存并标记了" + IntToStr(Integer(savedBills.size())) + "张发票（单据" + s + "）。";
}

// The options' own texts go into every document.
bool OptionsCarried(const TDzExportOptions& o, IDzExportUI& ui) {
  const std::pair<const char*, const String*> texts[] = {
      {"税收分类编码版本号", &o.Version}, {"复核人", &o.Reviewer}, {"收款人", &o.Payee}};
  for (const auto& [caption, text] : texts) {
    if (!DzGBKCarries(*text)) {
      ui.ShowError(String(caption) + "中有GBK编码不能表示的字符（显示为“?”），不能导出！");
      return false;
    }
    if (!DzXMLCarries(*text)) {
      ui.ShowError(String(caption) + "中有XML文件不能保存的字符，不能导出！");
      return false;
    }
  }
  return true;
}

// Finishes what an earlier export left in the journal, and takes back the
// ticks of rows it had already exported: a grid loaded before may still
// offer them. A row is refused, naming the file that holds it, when its
// bill as a whole or any of its lines is in an entry, whichever mode
// wrote the entry: a bill exported line by line must not come back whole,
// nor the lines of a bill exported whole. An entry of another database
// refuses a row whose bill has its id and its number there: the same
// database under another name, or a copy of it, until the user says which.
void RefuseJournalled(const TDzJournal& journal, const TDzJournalLock& lock, IDzExportHost& host, IDzExportUI& ui,
                      bool lineRows, std::vector<TDzRow>& rows, std::vector<String>& refusals) {
  const TDzJournalFinish finish = DzFinishJournal(journal, host, ui, String(), false, &lock);
  if (finish.Exported.empty() && finish.Elsewhere.empty()) return;
  std::unordered_map<Integer, String> wholeBill, anyLine;
  std::unordered_map<String, String> line;
  auto lineKey = [](Integer billid, Integer ord) { return IntToStr(billid) + "." + IntToStr(ord); };
  auto note = [&](const TDzMark& m, const String& file) {
    if (m.Line) {
      line.emplace(lineKey(m.BillId, m.Ord), file);
      anyLine.emplace(m.BillId, file);
    } else {
      wholeBill.emplace(m.BillId, file);
    }
  };
  for (const auto& [m, file] : finish.Exported) note(m, file);
  // Another database's marks by bill number too: its ids mean this
  // database's bills only under the same numbers.
  std::unordered_map<String, String> wholeElsewhere, anyLineElsewhere, lineElsewhere;
  for (const TDzJournalFinish::TElsewhere& x : finish.Elsewhere) {
    const String bill = IntToStr(x.Mark.BillId) + " " + x.Number;
    if (x.Mark.Line) {
      lineElsewhere.emplace(bill + " " + IntToStr(x.Mark.Ord), x.File);
      anyLineElsewhere.emplace(bill, x.File);
    } else {
      wholeElsewhere.emplace(bill, x.File);
    }
  }
  auto find = [](const std::unordered_map<String, String>& map, const String& key) -> const String* {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  };
  for (TDzRow& r : rows) {
    if (!r.Ticked) continue;
    const String* file = nullptr;
    if (auto w = wholeBill.find(r.BillId); w != wholeBill.end()) file = &w->second;
    if (!file && lineRows)
      if (auto l = line.find(lineKey(r.BillId, r.Ord)); l != line.end()) file = &l->second;
    if (!file && !lineRows)
      if (auto l = anyLine.find(r.BillId); l != anyLine.end()) file = &l->second;
    if (!file && !finish.Elsewhere.empty()) {
      const String bill = IntToStr(r.BillId) + " " + r.Djh;
      file = find(wholeElsewhere, bill);
      if (!file) file = lineRows ? find(lineElsewhere, bill + " " + IntToStr(r.Ord)) : find(anyLineElsewhere, bill);
    }
    if (!file) continue;
    r.Ticked = false;
    refusals.push_back(Format("第%d行的单据已在发票文件“%s”中导出，不能再次导出！", {r.Row, *file}));
  }
}

// Folders an export made, deepest first; removed when the export goes,
// each only while empty (rmdir never removes a folder holding anything).
struct TDzMadeFolders {
  std::vector<String> Folders;
  TDzMadeFolders() = default;
  TDzMadeFolders(const TDzMadeFolders&) = delete;
  TDzMadeFolders& operator=(const TDzMadeFolders&) = delete;
  ~TDzMadeFolders() {
    for (const String& f : Folders)
      if (rmdir(OsFileName(f).c_str()) != 0) break;
  }
};

// One document on its way: its file's name, its staged temporary, its
// journal entry.
struct TDzOutgoing {
  const TDzDocument* Doc = nullptr;
  std::vector<TDzMark> Marks;  // distinct
  String Name, Full, What;
  size_t Staged = 0;
  TDzJournalEntry Entry;
};

}  // namespace

TDzExportResult DzExport(const TDzExportOptions& o, IDzExportSource& source, IDzExportHost& host, IDzExportUI& ui,
                         const TDzJournal* journal) {
  TDzExportResult result;
  if (Trim(o.Version).empty()) {
    ui.ShowMsg("税收分类编码表版本号不能为空！");
    return result;
  }
  String folder = o.Target == TDzTarget::Manual ? o.HandPath : o.Target == TDzTarget::Auto ? o.AutoPath : String();
  // The dated folders this export makes go again when it leaves nothing in
  // them (refused, nothing ticked, the journal not writable).
  TDzMadeFolders made;
  if (folder.empty()) {
    ui.ShowMsg("导入路径不能为空！");
    return result;
  }
  if (o.Target == TDzTarget::Manual) {
    TDateTime today = Date();
    folder = IncludeTrailingPathDelimiter(folder) + FormatDateTime("yyyy-mm", today) + PathDelim +
             FormatDateTime("yyyy-mm-dd", today);
    for (String f = ExcludeTrailingPathDelimiter(folder); !f.empty() && !DirectoryExists(f);
         f = ExcludeTrailingPathDelimiter(ExtractFilePath(f)))
      made.Folders.push_back(f);
    errno = 0;
    if (!ForceDirectories(folder)) {
      int e = errno ? errno : EIO;
      ui.ShowError(Format("无法建立导出文件夹“%s”：%s。没有导出任何数据。", {folder, DzSystemReason(e)}));
      result.Failed = true;
      return result;
    }
  }
  if (o.Mode != TDzExportMode::WholeBill && o.Mode != TDzExportMode::Detail) return result;
  if (!OptionsCarried(o, ui)) {
    result.Failed = true;
    return result;
  }

  TDzInput input;
  TDzPlan plan;
  TDzJournalLock lock;
  String database;  // the host's name of its database (with a journal)
  try {
    TDzGridReader& rows = source.Rows();
    rows.Refresh();
    if (rows.RowCount() <= 0) return result;
    std::unordered_set<Integer> ticked;
    input.Rows = ReadSelection(o.Mode, rows, &ticked);
    bool any = false;
    for (const TDzRow& r : input.Rows) any = any || r.Ticked;
    if (!any) return result;
    result.Ran = true;
    // One export at a time on the journal, from its first reading to its
    // last write: what it reads now is what it writes back to.
    if (journal) {
      String why;
      if (!lock.Take(*journal, why)) {
        ui.ShowError(why + "本次没有导出任何发票。");
        result.Failed = true;
        return result;
      }
      // The journal's entries say which database they belong to: without a
      // name, an entry left by a failed mark or a kill could be finished by
      // bill numbers alone in another database (a copy holds the same
      // numbers), marking the wrong one and leaving this one to invoice the
      // bills again.
      String nameless;
      try {
        database = host.DatabaseName();
        if (database.empty()) nameless = "主程序给出的账套名称是空的";
      } catch (const std::exception& e) {
        nameless = DzHostReason(e);
      }
      if (!nameless.empty()) {
        ui.ShowError(Format("无法得知现在的账套是哪一个（%s），导出记录就无法记下这些发票属于哪个账套；"
                            "为了不重复开票，本次没有导出任何发票。请重新打开本窗口后再试。",
                            {nameless}));
        result.Failed = true;
        return result;
      }
      RefuseJournalled(*journal, lock, host, ui, o.Mode == TDzExportMode::Detail, input.Rows, plan.Refusals);
    }
    source.BeforePlanning();
    if (o.Mode == TDzExportMode::WholeBill) {
      TDzGridReader& lines = source.Lines();
      lines.Refresh();
      input.Lines = ReadBillLines(lines, ticked);
    }
    std::vector<String> journalled = std::move(plan.Refusals);
    plan = DzPlan(o, input);
    plan.Refusals.insert(plan.Refusals.begin(), journalled.begin(), journalled.end());
  } catch (const EDzExportError& e) {
    ui.ShowError(e.Message());
    result.Failed = true;
    return result;
  }
  for (const String& refusal : plan.Refusals) ui.ShowError(refusal);

  // What an earlier export left in the journal (its marks failed again)
  // stays there beside this export's invoices.
  std::vector<TDzJournalEntry> kept;
  if (journal && !plan.Documents.empty()) {
    try {
      kept = journal->Load();
    } catch (const Exception& e) {
      ui.ShowError(e.Message() + "本次没有导出任何发票。");
      result.Failed = true;
      return result;
    }
    // Invoices a kill left as temporaries before the journal named them
    // are never finished: those of this machine whose process is gone and
    // that no entry names go. A named one stays for the journal to place.
    TStaleTemporaries stale;
    stale.Staged = true;
    stale.Owner = lock.Id();
    stale.Keep = [&](const String& name) {
      return std::any_of(kept.begin(), kept.end(), [&](const TDzJournalEntry& e) {
        return !e.Temp.empty() &&
               (ExtractFileName(e.Temp) == name || ExtractFileName(DurablePlacingName(e.Temp)) == name ||
                ExtractFileName(DurableTakenAwayName(e.Temp)) == name);
      });
    };
    RemoveStaleTemporaries(folder, stale);
  }

  // The bill numbers of the bill ids, for messages and the journal.
  std::unordered_map<Integer, String> bills;
  for (const auto* list : {&input.Rows, &input.Lines})
    for (const TDzRow& r : *list)
      if (r.Ticked || list == &input.Lines) bills.emplace(r.BillId, r.Djh);

  // The syncs are grouped: every file is written into a temporary and the
  // temporaries synced together; the journal takes every invoice at once;
  // the files take their names and their folder is synced once; then the
  // marks, and the journal loses its entries. A crash anywhere leaves
  // either temporaries no journal names (no file the invoicing client
  // can see, no mark) or entries that finish the invoices: a file under
  // its name always has an entry until its bills are marked.
  const String dir = IncludeTrailingPathDelimiter(folder);
  const String time = FormatDateTime("yyyymmddhhnnss", Now());
  TDurableBatch batch;
  if (journal) batch.SetOwner(lock.Id());
  // The export's claim at the host on the bills it writes.
  const String claim = journal ? lock.NewClaim() : TDzJournalLock().NewClaim();
  std::vector<TDzOutgoing> out;
  out.reserve(plan.Documents.size());
  std::unordered_set<String> taken;  // names chosen in this export
  auto freeName = [&](const TDzDocument& d, String& name, String& full) {
    for (Integer copy = 1; copy < 9999; ++copy) {
      name = DzFileName(d.NameBuyer, d.NameBill, time, copy);
      full = dir + name;
      if (!taken.count(full) && !FileExists(full)) return true;
    }
    return false;
  };
  // A failure to write, shown after the invoices before it are finished.
  String writeFailure;
  auto writeFailureText = [&](const TDzOutgoing& g, const String& reason) {
    return Format("%s未能保存为文件夹“%s”中的“%s”：%s。这张发票及其后的发票都没有保存，它们的单据也没有"
                  "标记为已导出。",
                  {g.What, folder, g.Name, reason});
  };
  auto journalFailureText = [&](const std::exception& e) {
    if (int code = FileErrorCode(e)) return FileFailureText("导出记录文件", journal->FileName(), "无法写入", code);
    return Format("导出记录文件“%s”无法写入：%s。", {journal->FileName(), DzHostReason(e)});
  };
  // The form shows how far the writing and the marks are.
  const Integer filesToWrite = Integer(plan.Documents.size());
  Integer marksToSend = 0, filesWritten = 0, marksSent = 0;
  for (const TDzDocument& d : plan.Documents) marksToSend += Integer(DzDistinctMarks(d.Marks).size());
  ui.Progress(0, filesToWrite, 0, marksToSend);
  // The folder the invoices are staged in, as the journal will know it: a
  // folder away or put in its place while they were written leaves the
  // journal unable to tell it from one made anew, whose missing temporary
  // would then be taken for a placed invoice.
  const String stagingFolder = journal ? DzStagingFolderIdentity(dir) : String();
  for (const TDzDocument& d : plan.Documents) {
    TDzOutgoing g;
    g.Doc = &d;
    g.Marks = DzDistinctMarks(d.Marks);
    g.What = Format("发票（单据%s，表格第%s行）", {d.Djh, RowsText(d.Rows)});
    String failure;
    if (!freeName(d, g.Name, g.Full)) {
      failure = Format("以“%s”开头的文件名都已被占用", {DzFileName(d.NameBuyer, d.NameBill, time, 1)});
    } else {
      try {
        g.Staged = batch.Stage(g.Full, DzDocumentXML(o, d));
        ui.Progress(++filesWritten, filesToWrite, 0, marksToSend);
      } catch (const std::exception& e) {
        failure = DzHostReason(e);
      }
    }
    if (!failure.empty()) {
      writeFailure = writeFailureText(g, failure);
      break;
    }
    taken.insert(g.Full);
    out.push_back(std::move(g));
  }
  // Every invoice into the journal before any file takes its name: the
  // journal's new text is synced with the files, then takes its name.
  // Claims on bills of invoices not placed that the host failed to take
  // back: kept in the journal, whose next finishing gives them back.
  std::vector<TDzJournalEntry> releases;
  String releaseFailure;
  auto giveBack = [&](const TDzOutgoing& g, const std::vector<TDzMark>& marks) {
    if (marks.empty()) return;
    try {
      host.Claim(claim, marks, true);
    } catch (const std::exception& e) {
      if (journal) releases.push_back(DzReleaseEntry(g.Entry, marks));
      if (releaseFailure.empty())
        releaseFailure = Format("没有导出的单据%s仍被这次导出占用，交还给主程序时出错：%s。",
                                {MarksText(marks, 0, marks.size(), bills), DzHostReason(e)}) +
                         (journal ? "下次打开本窗口或导出数据时会再交还，在此之前它们不能导出。"
                                  : "它们暂时不能导出。");
    }
  };
  auto journalEntries = [&](size_t upTo) {
    std::vector<TDzJournalEntry> all = kept;
    for (size_t k = 0; k < upTo && k < out.size(); ++k) all.push_back(out[k].Entry);
    all.insert(all.end(), releases.begin(), releases.end());
    return all;
  };
  constexpr size_t kNone = size_t(-1);
  size_t journalStaged = kNone;
  String journalFailure;
  if (journal && !out.empty()) {
    // The file that issues the invoices: a copy taken for it once it moved
    // away cannot finish its entries for it.
    const String databaseFile = DzDatabaseFileIdentity(database);
    errno = 0;
    const String stagedIn = DzStagingFolderIdentity(dir);
    if (stagedIn.empty() || stagedIn != stagingFolder) {
      writeFailure = writeFailureText(out[0], stagedIn.empty() ? DzSystemReason(errno ? errno : EIO)
                                                               : String("文件夹在保存时被移走或换成了另一个"));
      out.clear();
    }
    for (TDzOutgoing& g : out) {
      TDzJournalEntry& e = g.Entry;
      e.File = g.Full;
      e.Temp = batch.StagedName(g.Staged);
      e.TempIn = stagedIn;
      e.Bills = g.Doc->Djh;
      e.Database = database;
      e.DatabaseFile = databaseFile;
      e.Written = true;
      e.Marks = g.Marks;
      e.Claim = claim;
      for (const TDzMark& m : g.Marks) {
        auto b = bills.find(m.BillId);
        if (b == bills.end() || std::any_of(e.Numbers.begin(), e.Numbers.end(),
                                            [&](const auto& n) { return n.first == m.BillId; }))
          continue;
        e.Numbers.emplace_back(m.BillId, b->second);
      }
    }
    try {
      if (!out.empty()) journalStaged = batch.Stage(journal->FileName(), TDzJournal::Text(journalEntries(out.size())));
    } catch (const std::exception& e) {
      journalFailure = journalFailureText(e);
    }
  }
  bool journalStale = false;
  try {
    batch.Sync();
  } catch (const EFileOperationError& e) {
    // The first file that did not reach the disk ends the export there.
    size_t k = 0;
    while (k < out.size() && ExtractFileName(out[k].Full) != e.FileName()) ++k;
    if (k < out.size()) {
      writeFailure = writeFailureText(out[k], DzHostReason(e));
      out.resize(k);
      journalStale = true;
    } else if (journal) {
      journalFailure = journalFailureText(e);
    }
  }

  std::vector<String> savedBills;
  auto finishWith = [&](const String& text) {
    if (!text.empty()) ui.ShowError(text + SavedBefore(savedBills));
    result.Failed = result.Failed || !text.empty();
    return result;
  };
  if (out.empty()) {
    if (!writeFailure.empty()) return finishWith(writeFailure);
    ui.ShowError("文件保存失败！");
    return result;
  }

  if (journal) {
    bool touched = false;
    if (journalFailure.empty()) {
      try {
        touched = true;
        if (journalStale) {
          batch.Discard(journalStaged);
          journal->Save(journalEntries(out.size()));
        } else {
          batch.Replace(journalStaged, journal->FileName());
          batch.SyncFolders();
        }
      } catch (const std::exception& e) {
        journalFailure = dynamic_cast<const EDzJournalError*>(&e)
                             ? static_cast<const Exception&>(e).Message()
                             : journalFailureText(e);
      }
    }
    if (!journalFailure.empty()) {
      String text = journalFailure;
      bool undone = true;
      if (touched) {
        // A write that failed may have taken the journal's name all the
        // same (its folder's sync failed after the rename): the journal
        // goes back to what it held. What it then holds decides: entries
        // of this export left in it are finished later, so their
        // temporaries stay; told "nothing exported", the journal must not
        // name them, or its next opening takes them as placed.
        try {
          journal->Save(kept);
        } catch (const Exception&) {
        }
        try {
          for (const TDzJournalEntry& e : journal->Load())
            for (const TDzOutgoing& g : out) undone = undone && e.Temp != g.Entry.Temp;
        } catch (const std::exception&) {
          undone = false;
        }
        if (!undone) batch.KeepStaged();
      }
      text += undone ? "为了不重复开票，本次的" + IntToStr(Integer(out.size())) + "张发票都没有导出（没有文件，也没有标记）。"
                     : String("本次的发票文件已经写好，下次打开本窗口或导出数据时会放到它们的名字下并补做标记，不会重复开票。");
      ui.ShowError(text);
      result.Failed = true;
      return result;
    }
  }

  // Before any file takes its name, the host says which bills are still
  // this export's to write: checked and claimed in one step, so of two
  // exports over the same bills exactly one writes each. An invoice holding
  // a bill another export got is not placed. A kill before the claim leaves
  // entries whose next finishing claims again.
  {
    std::vector<TDzMark> all;
    for (const TDzOutgoing& g : out) all.insert(all.end(), g.Marks.begin(), g.Marks.end());
    std::vector<TDzClaim> answers;
    String failure;
    try {
      answers = host.Claim(claim, all, false);
      if (answers.size() != all.size()) failure = "主程序的回答不完整";
    } catch (const std::exception& e) {
      failure = DzHostReason(e);
    }
    std::vector<size_t> lostDocs;
    TDzTakenAway takenAway;
    std::vector<std::vector<TDzMark>> release(out.size());
    if (failure.empty()) {
      size_t at = 0;
      for (size_t k = 0; k < out.size(); ++k) {
        const TDzOutgoing& g = out[k];
        bool lost = false;
        for (size_t m = 0; m < g.Marks.size(); ++m) lost = lost || !answers[at + m].Got;
        if (lost) {
          lostDocs.push_back(k);
          std::vector<String> lostBills;
          bool gone = false;
          for (size_t m = 0; m < g.Marks.size(); ++m) {
            const TDzClaim& c = answers[at + m];
            if (c.Got) {
              release[k].push_back(c.Mark);
              continue;
            }
            auto b = bills.find(c.Mark.BillId);
            const String number = b != bills.end() ? b->second : "（单据ID " + IntToStr(c.Mark.BillId) + "）";
            if (std::find(lostBills.begin(), lostBills.end(), number) != lostBills.end()) continue;
            lostBills.push_back(number);
            if (!c.Held) {
              gone = true;
              ui.ShowError(Format("单据%s在这次导出期间已从主程序中删除，这里不导出！", {number}));
            } else {
              ui.ShowError(Format("单据%s在这次导出期间已由%s导出，这里不再导出！", {number, DzClaimWhere(c.Holder)}));
            }
          }
          String lostText;
          for (const String& n : lostBills) lostText += (lostText.empty() ? "" : "、") + n;
          if (g.Doc->Djh != lostText)
            ui.ShowError(Format(gone ? "%s中还有其他单据，它们也没有导出（单据%s已由别处导出或已被删除）；请重新查询后再导出。"
                                     : "%s中还有其他单据，它们也没有导出（单据%s已由别处导出）；请重新查询后再导出。",
                                {g.What, lostText}));
        }
        at += g.Marks.size();
      }
    } else {
      // A call that failed may have made the claim all the same (its answer
      // lost after the host's work): nothing of this export will give it
      // back once its entries leave the journal, and every later export
      // would refuse the bills as this one's. Given back like any claim of
      // an invoice not placed, once its temporary is out of the reach of a
      // copy of this plug-in folder, which may be placing it from its
      // copied journal under the same claim; not one it may have placed.
      for (size_t k = 0; k < out.size(); ++k) {
        if (journal && !takenAway.Take(out[k].Entry)) continue;
        lostDocs.push_back(k);
        release[k] = out[k].Marks;
      }
    }
    if (!lostDocs.empty()) {
      // Given back before the journal loses the entries: a kill between
      // leaves entries whose finishing claims again and gives back again.
      for (size_t k : lostDocs) giveBack(out[k], release[k]);
      std::vector<TDzOutgoing> kept2;
      for (size_t k = 0; k < out.size(); ++k)
        if (std::find(lostDocs.begin(), lostDocs.end(), k) == lostDocs.end()) kept2.push_back(std::move(out[k]));
      std::vector<size_t> dropped;
      for (size_t k : lostDocs) dropped.push_back(out[k].Staged);
      out = std::move(kept2);
      bool saved = true;
      if (journal) {
        try {
          journal->Save(journalEntries(out.size()));
        } catch (const Exception&) {
          // Left in, their next finishing claims again, loses, and
          // removes their temporaries.
          saved = false;
          batch.KeepStaged();
        }
      }
      if (saved) {
        for (size_t i : dropped) batch.Discard(i);
        takenAway.Remove();
      } else {
        takenAway.PutBack();
      }
      if (!releaseFailure.empty()) ui.ShowError(releaseFailure);
      releaseFailure.clear();
    }
    if (!failure.empty()) {
      // Those left: their entries stay in the journal, their temporaries
      // for it.
      for (const TDzOutgoing& g : out) batch.Keep(g.Staged);
      ui.ShowError("无法向主程序确认这些单据尚未被别处导出：" + failure + "。为了不重复开票，本次的发票都没有导出。" +
                   (out.empty() ? String()
                                : Format("其中%d张发票的临时文件已不在原处（可能已由从本插件文件夹复制的插件文件夹放出），"
                                         "它们的单据仍记为这次导出的，不会再次导出；下次打开本窗口或导出数据时再补做。",
                                         {Integer(out.size())})));
      result.Failed = true;
      return result;
    }
    if (out.empty()) {
      ui.ShowError("文件保存失败！");
      return result;
    }
  }

  // The files take their names; a name taken meanwhile gives the next one.
  bool renamed = false;
  for (size_t k = 0; k < out.size(); ++k) {
    TDzOutgoing& g = out[k];
    String failure;
    try {
      while (!batch.Place(g.Staged, g.Full)) {
        taken.insert(g.Full);
        if (!freeName(*g.Doc, g.Name, g.Full)) {
          failure = Format("以“%s”开头的文件名都已被占用", {DzFileName(g.Doc->NameBuyer, g.Doc->NameBill, time, 1)});
          break;
        }
        g.Entry.File = g.Full;
        renamed = true;
      }
    } catch (const std::exception& e) {
      failure = DzHostReason(e);
    }
    if (failure.empty()) {
      taken.insert(g.Full);
      result.Files.push_back(g.Full);
      g.Entry.Temp.clear();
      g.Entry.TempIn.clear();
      continue;
    }
    // This file and those after it stay unwritten: their bills go back,
    // or every later export (this user's retry too) would refuse them as
    // exported elsewhere; a bill an invoice already placed also holds stays
    // claimed for it. Given back before their entries leave the journal
    // (a kill between leaves entries whose finishing claims them again);
    // when the journal cannot be written, their written temporaries stay
    // for it to finish, claiming them again.
    // Not so those whose temporary is gone from under them: a copy of this
    // plug-in folder (its journal with it) may have placed them from there,
    // every one its copied journal names, and the invoicing client taken
    // them. Given back, their bills would be exported again; their entries
    // stay, their bills claimed, for the next opening to decide; their
    // temporaries too, should they come back under their names (their
    // folder away for a while).
    // The others are taken out of the reach of such a copy before their
    // claims go back (DzTakeStagedAway).
    std::vector<bool> leftOut(out.size(), false);
    TDzTakenAway takenAway;
    Integer laterOut = 0;
    for (size_t j = k; j < out.size() && journal; ++j) {
      if (takenAway.Take(out[j].Entry)) continue;
      leftOut[j] = true;
      laterOut += j > k;
      kept.push_back(out[j].Entry);
      batch.Keep(out[j].Staged);
    }
    const bool mayBePlaced = leftOut[k];
    writeFailure =
        mayBePlaced
            ? Format("%s保存为文件夹“%s”中的“%s”时，它的临时文件已不在原处（%s；可能已由从本插件文件夹复制的"
                     "插件文件夹放出），无法得知这张发票是否已经放出。为了不重复开票，它的单据没有标记为已导出，"
                     "也不会再次导出；下次打开本窗口或导出数据时再补做。其后的发票都没有保存，它们的单据也没有"
                     "标记为已导出。",
                     {g.What, folder, g.Name, failure})
            : writeFailureText(g, failure);
    if (laterOut)
      writeFailure += Format("其后的发票中有%d张的临时文件也已不在原处，同样无法得知是否已经放出，它们的单据也不会再次导出。",
                             {laterOut});
    auto placed = [&](const TDzMark& m) {
      for (size_t j = 0; j < out.size(); ++j)
        if (j < k || leftOut[j])
          for (const TDzMark& p : out[j].Marks)
            if (p.BillId == m.BillId && p.Line == m.Line && p.Ord == m.Ord) return true;
      return false;
    };
    for (size_t j = k; j < out.size(); ++j) {
      if (leftOut[j]) continue;
      std::vector<TDzMark> unplaced;
      for (const TDzMark& m : out[j].Marks)
        if (!placed(m)) unplaced.push_back(m);
      giveBack(out[j], unplaced);
    }
    if (journal) {
      try {
        journal->Save(journalEntries(k));
        takenAway.Remove();
      } catch (const Exception& e) {
        batch.KeepStaged();
        takenAway.PutBack();
        writeFailure += e.Message() + "下次打开本窗口或导出数据时会把这些发票补做完整。";
      }
    }
    if (!releaseFailure.empty()) writeFailure += releaseFailure;
    out.resize(k);
    break;
  }
  String folderFailure;
  try {
    batch.SyncFolders();
  } catch (const std::exception& e) {
    folderFailure = Format("发票文件已放入文件夹“%s”，但无法确认它们已写到磁盘上：%s。这些发票的单据没有标记为已导出；",
                           {folder, DzHostReason(e)});
  }
  if (journal && folderFailure.empty() && renamed) {
    try {
      journal->Save(journalEntries(out.size()));
    } catch (const Exception& e) {
      folderFailure = e.Message();
    }
  }
  if (!folderFailure.empty()) {
    result.Failed = true;
    ui.ShowError(folderFailure + (journal ? "下次打开本窗口或导出数据时会补做标记，不会重复开票。"
                                          : "请在“显示全部单据（包含已经导出的）”中核对这些单据，不要重复导出。"));
    return finishWith(writeFailure);
  }

  // The marks, invoice by invoice.
  size_t marked = 0;
  for (; marked < out.size(); ++marked) {
    const TDzOutgoing& g = out[marked];
    const std::vector<TDzMark>& marks = g.Marks;
    size_t done = 0;
    try {
      for (; done < marks.size(); ++done) {
        const TDzMark& m = marks[done];
        if (m.Line)
          host.UpdateInvoceTag(m.BillId, m.Ord);
        else
          host.UpdateFlag(m.BillId);
        ui.Progress(filesWritten, filesToWrite, ++marksSent, marksToSend);
      }
    } catch (const std::exception& e) {
      // The failed call may have done its work in the host before it
      // failed: the invoice exists, so its file stays and its bills are
      // marked again from the journal.
      result.Failed = true;
      String text = Format("发票文件“%s”（单据%s）已经保存，但主程序把单据标记为已导出时出错：%s。",
                           {g.Full, g.Doc->Djh, DzHostFailure(e)});
      if (done > 0) text += "已标记：" + MarksText(marks, 0, done, bills) + "。";
      text += "标记结果不明：" + MarksText(marks, done, done + 1, bills) + "。";
      if (done + 1 < marks.size()) text += "尚未标记：" + MarksText(marks, done + 1, marks.size(), bills) + "。";
      text += journal ? "发票文件保留不动；下次打开本窗口或导出数据时，会把这张发票的单据全部补做标记，不会重复开票。"
                      : "发票文件保留不动；请在“显示全部单据（包含已经导出的）”中核对这些单据，不要重复导出。";
      if (marked + 1 < out.size()) {
        String later;
        for (size_t k = marked + 1; k < out.size(); ++k) later += (later.empty() ? "" : "；") + out[k].Doc->Djh;
        text += Format("其后的%d张发票（单据%s）的文件已经保存，单据尚未标记", {Integer(out.size() - marked - 1), later});
        text += journal ? String("，同样会在下次补做标记。") : String("，请同样核对。");
      }
      ui.ShowError(text + SavedBefore(savedBills));
      break;
    }
    savedBills.push_back(g.Doc->Djh);
    ++result.Saved;
  }
  if (journal) {
    try {
      std::vector<TDzJournalEntry> all = kept;
      for (size_t k = marked; k < out.size(); ++k) all.push_back(out[k].Entry);
      all.insert(all.end(), releases.begin(), releases.end());
      journal->Save(all);
    } catch (const Exception&) {
      // Left in, the entries are finished again next time: marking twice
      // changes nothing.
    }
  }
  if (!writeFailure.empty()) finishWith(writeFailure);
  if (result.Failed) return result;
  if (result.Saved > 0)
    ui.ShowMsg("文件保存成功！");
  else
    ui.ShowError("文件保存失败！");
  return result;
}
