// The insurance centre's stand-in: the six C entries over an SQLite file.
//
// The centre holds insured persons with their account balances, the card
// in the reader, at most one pending transaction (a pre-settlement "48" or
// a cancellation "42" waiting for confirmation), the settlements it has
// confirmed, and the faults a test or a script asked for. Every entry runs
// in one transaction of the database, so a failure "after" the work has
// committed it and a failure "before" has changed nothing but the fault's
// count.
//
// Self-contained on purpose: it links no framework copy, only SQLite,
// libxml2 and iconv. Texts are GBK at the entries and UTF-8 in the file.
#include "plugin/YbCentre.h"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Gives the host a small C interface to a simulated settlement centre whose state lives in SQLite.
// The host opens the interface, sends business codes and then confirms or cancels the serial it
// got back; a pre-settlement or cancellation only fills the pending table, and balances and
// settlements change at confirmation. Opening, calls, confirmation, cancellation and control
// commands go through GuardedWork, which opens the database if needed, applies planned faults and
// turns exceptions into negative codes. Results pass through shared global texts, so the entries
// hand out pointers and keep no per-caller state.
#define YB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using std::string;

// ---- text ----------------------------------------------------------------------

string Convert(const string& text, const char* to, const char* from) {
  if (text.empty()) return text;
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) ascii = false;
  // Pure ASCII reads the same in GBK and UTF-8, so numbers, codes and dates never open a
  // converter.
  if (ascii) return text;
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) throw std::runtime_error("iconv");
  string out;
  // Room for growth: a two-byte GBK character can take three bytes in UTF-8, and four output bytes
  // per input byte cover that. What is left unused is trimmed after the loop.
  out.resize(text.size() * 4 + 8);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
      if (errno == E2BIG) break;
      // A byte the other side cannot carry becomes "?".
      ++in;
      // The failed byte has to be stepped over here, because iconv stops in front of it and would
      // report the same error on each further round.
      --inLeft;
      if (outLeft > 0) {
        *o++ = '?';
        --outLeft;
      }
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

string ToUtf8(const string& gbk) { return Convert(gbk, "UTF-8", "GBK"); }
string ToGbk(const string& utf8) { return Convert(utf8, "GBK//TRANSLIT", "UTF-8"); }

// Escapes byte by byte although the text is GBK. That works because the second byte of a two-byte
// GBK character starts at 0x40, above "&", "<" and ">", so half a character is never taken for
// markup. Quotes stay as they are, which suits element text but not attribute values.
string XmlEscape(const string& s) {
  string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Cents as the centre writes them. Zero is "0.00" whatever its sign: a
// difference that rounds to nothing may be -0.0, which "%.2f" prints
// "-0.00".
string Money(double v) {
  double cents = std::round(v * 100.0);
  // Minus zero compares equal to zero, so this assignment drops the sign: -0.004 becomes -0.4
  // cents, rounds to -0.0 and is printed as "0.00".
  if (cents == 0) cents = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", cents / 100.0);
  return buf;
}

double Round2(double v) { return std::round(v * 100.0) / 100.0; }

string Now(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// A failure of an entry: its result code and message (GBK).
struct TFail {
  int Code;
  string Msg;
};

// ---- the input document ------------------------------------------------------------

// The children of the root by name (the first of each name) and the rows of
// dataset, all as GBK texts. No DTD is loaded, no entity replaced, nothing
// fetched.
struct TInput {
  std::map<string, string> Values;
  std::vector<std::map<string, string>> Rows;

  // A missing element and an empty one look the same to the callers: both give an empty text.
  string Get(const string& name) const {
    auto it = Values.find(name);
    return it == Values.end() ? string() : it->second;
  }
};

// Takes the text of the node and of everything nested in it. libxml2 holds it as UTF-8 whatever
// encoding the document declared, hence the conversion to GBK. The buffer belongs to the caller of
// xmlNodeGetContent and is freed once copied.
string NodeText(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return ToGbk(s);
}

// Turns the input into GBK texts before any business code looks at it. Null or empty input,
// malformed XML and a document with a DOCTYPE all end in code -2. Unknown elements are kept
// without complaint, so each business code checks the values it needs.
TInput ParseInput(const char* text) {
  TInput in;
  if (!text || !*text) throw TFail{-2, "输入参数为空"};
  xmlDoc* doc = xmlReadMemory(text, int(std::strlen(text)), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) throw TFail{-2, "输入参数不是XML文档"};
  // The document must be freed before the throw, as nothing else owns it.
  if (doc->intSubset) {
    xmlFreeDoc(doc);
    throw TFail{-2, "输入参数不能带DTD"};
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  for (xmlNode* n = root ? root->children : nullptr; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    string name = reinterpret_cast<const char*>(n->name);
    if (name == "dataset") {
      // Each element below dataset becomes one row, whatever its name. Rows of several dataset
      // elements are appended to the same list in document order.
      for (xmlNode* r = n->children; r; r = r->next) {
        if (r->type != XML_ELEMENT_NODE) continue;
        std::map<string, string> row;
        for (xmlNode* c = r->children; c; c = c->next)
          if (c->type == XML_ELEMENT_NODE) row.emplace(reinterpret_cast<const char*>(c->name), NodeText(c));
        in.Rows.push_back(std::move(row));
      }
    } else {
      // emplace leaves an existing entry alone, so a repeated element does not override the first
      // one.
      in.Values.emplace(name, NodeText(n));
    }
  }
  xmlFreeDoc(doc);
  return in;
}

// Accepts a text only if strtod uses all of it: "12.5" passes, while "12.5x", an empty text, "nan"
// and an overflowing "1e999" do not. Negative values and exponents such as "1e3" pass. On failure
// v may already have been changed, so callers must go by the result.
bool ReadNumber(const string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && errno == 0 && std::isfinite(v);
}

// ---- the database --------------------------------------------------------------------

sqlite3* gDb = nullptr;
// True from a successful open until the close. It decides whether calls, confirmations and
// cancellations are served and whether the connection outlives an entry. Control commands do not
// look at it and work on a closed interface too.
bool gOpen = false;
// The texts handed back: valid until the next entry.
string gSerial, gCheck, gOutput, gMessage;

// The environment variable wins; otherwise the file sits beside the binary holding this function,
// found by asking the loader about the function's own address. A library at "/opt/yb/libyb.so"
// thus uses "/opt/yb/ybcentre.db". If the loader gives no folder, the current directory is used.
string DatabaseFile() {
  if (const char* env = std::getenv("KELO_YBCENTRE_DB"); env && *env) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DatabaseFile), &info) && info.dli_fname) {
    string lib = info.dli_fname;
    size_t slash = lib.rfind('/');
    if (slash != string::npos) return lib.substr(0, slash + 1) + "ybcentre.db";
  }
  return "ybcentre.db";
}

// Runs SQL without arguments and without reading rows. Unlike Query it accepts several statements
// in one text, which the schema in OpenDatabase relies on. The error text is allocated by SQLite,
// so it is copied and freed before the throw.
void Exec(const string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(gDb, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    string why = err ? err : "sqlite";
    sqlite3_free(err);
    throw TFail{-9, "中心数据库错误：" + ToGbk(why)};
  }
}

// One statement with GBK text arguments (stored as UTF-8); rows come back
// as GBK texts.
using TRow = std::vector<string>;

// Argument i is bound to the placeholder numbered i + 1, so "?1" takes the first. Values are bound
// as text; columns declared INTEGER turn them back into numbers, which lets a fault's remaining
// count be compared with 0. Null columns come back as empty texts.
std::vector<TRow> Query(const string& sql, const std::vector<string>& args = {}) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(gDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw TFail{-9, "中心数据库错误：" + ToGbk(sqlite3_errmsg(gDb))};
  for (size_t i = 0; i < args.size(); ++i) {
    string u = ToUtf8(args[i]);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because u is destroyed at the end of
    // each round, before the statement runs.
    sqlite3_bind_text(st, int(i + 1), u.c_str(), int(u.size()), SQLITE_TRANSIENT);
  }
  std::vector<TRow> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    TRow row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      row.push_back(t ? ToGbk(reinterpret_cast<const char*>(t)) : string());
    }
    rows.push_back(std::move(row));
  }
  // The message is read before the statement is finalized, since later calls on the connection may
  // replace it.
  string why = sqlite3_errmsg(gDb);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw TFail{-9, "中心数据库错误：" + ToGbk(why)};
  return rows;
}

void Run(const string& sql, const std::vector<string>& args = {}) { Query(sql, args); }

// Puts the demo data back in place of the present persons, card and settlements. The seeded
// cancelled bill leaves the balance at a plain 500. The number counter is not touched, so numbers
// go on rising after a "reset" and do not repeat those handed out before.
void SeedPersons() {
  Run("delete from person");
  Run("insert into person values (?1, ?2, '1', '45', ?3, '330102197901010011', ?4, '500', ?5, '120.5')",
      {"10000001", "张三", "杭州市第一医药公司", "在职", "330100"});
  Run("insert into person values (?1, ?2, '2', '67', ?3, '330102195301020022', ?4, '0', ?5, '0')",
      {"10000002", "李四", "杭州市退休管理中心", "退休", "330100"});
  Run("delete from reader");
  Run("insert into reader values (1, '10000001')");
  // The host's demo bills were settled here: one still settled, one
  // cancelled (its account part back on the balance).
  Run("delete from settlement");
  Run("insert into settlement values ('JS90000001', 'JY90000001', '10000001', '330100', '10', '37.00', '22.20',"
      " '14.80', '0.00', 'settled', '2017-06-28 11:00:00')");
  Run("insert into settlement values ('JS90000002', 'JY90000002', '10000001', '330100', '10', '12.00', '7.20',"
      " '4.80', '0.00', 'cancelled', '2017-06-28 11:00:00')");
}

// Opens the file on first need and does nothing while a connection exists. Tables are created and
// seeded in one transaction, so a failure leaves neither a half-built file nor a half-open
// connection: the handle is closed and cleared, and the next entry tries again.
void OpenDatabase() {
  if (gDb) return;
  string file = DatabaseFile();
  if (sqlite3_open(file.c_str(), &gDb) != SQLITE_OK) {
    string why = gDb ? sqlite3_errmsg(gDb) : "cannot open";
    // SQLite usually returns a handle even when opening fails, so it still has to be closed, after
    // its message has been copied. Closing a null handle does nothing.
    sqlite3_close(gDb);
    gDb = nullptr;
    throw TFail{-9, "无法打开中心数据库 " + ToGbk(file) + "：" + ToGbk(why)};
  }
  // Another process holding the lock is waited for up to 5000 milliseconds before a statement
  // fails as busy.
  sqlite3_busy_timeout(gDb, 5000);
  // The write lock is taken at the start, so of two processes opening a new file at once, the
  // second waits and then finds the counter already there instead of seeding again.
  Exec("BEGIN IMMEDIATE");
  try {
    Exec(R"(
CREATE TABLE IF NOT EXISTS person(aac001 TEXT PRIMARY KEY, aac003 TEXT, aac004 TEXT, akc023 TEXT, aab004 TEXT,
  aac002 TEXT, akc021 TEXT, ykc194 TEXT, yab139 TEXT, ckc001 TEXT);
CREATE TABLE IF NOT EXISTS reader(id INTEGER PRIMARY KEY CHECK(id = 1), aac001 TEXT);
CREATE TABLE IF NOT EXISTS pending(id INTEGER PRIMARY KEY CHECK(id = 1), kind TEXT, serial TEXT, checkcode TEXT,
  yka103 TEXT, akc190 TEXT, aac001 TEXT, yab003 TEXT, aka130 TEXT, total TEXT, pooled TEXT, account TEXT,
  cash TEXT);
CREATE TABLE IF NOT EXISTS settlement(yka103 TEXT PRIMARY KEY, akc190 TEXT, aac001 TEXT, yab003 TEXT, aka130 TEXT,
  total TEXT, pooled TEXT, account TEXT, cash TEXT, state TEXT, settled TEXT);
CREATE TABLE IF NOT EXISTS confirmed(serial TEXT PRIMARY KEY, kind TEXT, yka103 TEXT);
CREATE TABLE IF NOT EXISTS fault(step TEXT PRIMARY KEY, whenx TEXT, remaining INTEGER, code INTEGER, msg TEXT);
CREATE TABLE IF NOT EXISTS counter(id INTEGER PRIMARY KEY CHECK(id = 1), value INTEGER);
CREATE TABLE IF NOT EXISTS tamper(seq INTEGER PRIMARY KEY, code TEXT, action TEXT, name TEXT, value TEXT);
)");
    // The counter row doubles as the mark of a seeded file: it is written together with the demo
    // data, so data that was changed later is not overwritten on the next open.
    if (Query("select count(*) from counter")[0][0] == "0") {
      Run("insert into counter values (1, 0)");
      SeedPersons();
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(gDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(gDb);
    gDb = nullptr;
    throw;
  }
}

// All prefixes share one counter. On a new file the first pre-settlement gets JS00000001,
// JY00000002 and YZ00000003. The update runs in the entry's transaction, so work that is rolled
// back also gives its numbers back.
string NextNumber(const char* prefix) {
  Run("update counter set value = value + 1 where id = 1");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%08d", prefix, std::atoi(Query("select value from counter")[0][0].c_str()));
  return buf;
}

// ---- faults ------------------------------------------------------------------------------

// The fault planned for the next run of a step, counted down here; the
// caller applies it before or after its work.
struct TFault {
  bool Armed = false;
  bool After = false;
  string Step;
  TFail Fail{-1, ""};
};

// The first of the steps (the most particular first) with a fault left.
TFault TakeFault(const std::vector<string>& steps) {
  TFault f;
  for (const string& step : steps) {
    auto rows = Query("select whenx, code, msg from fault where step = ?1 and remaining > 0", {step});
    if (rows.empty()) continue;
    Run("update fault set remaining = remaining - 1 where step = ?1", {step});
    f.Armed = true;
    f.After = rows[0][0] == "after";
    f.Step = step;
    f.Fail = TFail{std::atoi(rows[0][1].c_str()), rows[0][2]};
    return f;
  }
  return f;
}

// A confirm or cancel of a "48" or of a "42" may fail on its own
// ("confirm:42"): the kind of the transaction of that serial, pending or
// confirmed; "" when the centre knows none.
string KindOfSerial(const string& serial) {
  auto rows = Query("select kind from pending where serial = ?1 union all "
                    "select kind from confirmed where serial = ?1",
                    {serial});
  return rows.empty() ? string() : rows[0][0];
}

// For a pending "42" and the step "confirm" this gives "confirm:42" and then "confirm". A serial
// of unknown kind has just the plain step. It reads the database, so it must be called inside the
// guarded transaction.
std::vector<string> StepsOf(const string& step, const string& serial) {
  string kind = KindOfSerial(serial);
  if (kind.empty()) return {step};
  return {step + ":" + kind, step};
}

// The file is held only while the interface is open, so the file may be
// replaced or removed between sessions.
void CloseDatabaseUnlessOpen() {
  if (!gOpen && gDb) {
    sqlite3_close(gDb);
    gDb = nullptr;
  }
}

// Runs one entry's work inside a transaction with the step's fault: before
// its work (the count still goes down), or after its work is committed.
// The steps are named once the database is open.
template <class S, class F>
int GuardedWork(S&& steps, F&& work);

// Closing the connection is kept out of GuardedWork because that function returns from several
// places; here it happens once, after whichever return was taken. The answers are copies in the
// global texts and outlive the connection.
template <class S, class F>
int GuardedSteps(S&& steps, F&& work) {
  int rc = GuardedWork(std::forward<S>(steps), std::forward<F>(work));
  CloseDatabaseUnlessOpen();
  return rc;
}

template <class F>
int Guarded(const string& step, F&& work) {
  return GuardedSteps([&] { return std::vector<string>{step}; }, std::forward<F>(work));
}

// Clears the last answers, opens the database, takes a fault, runs the work and commits. A
// "before" fault returns without calling the work; an "after" fault replaces the work's result
// once it is committed. If the work itself throws a TFail, its changes are rolled back and its own
// code is reported, even when an "after" fault was armed.
template <class S, class F>
int GuardedWork(S&& steps, F&& work) {
  gSerial.clear();
  gCheck.clear();
  gOutput.clear();
  gMessage.clear();
  try {
    OpenDatabase();
    Exec("BEGIN IMMEDIATE");
    // Declared outside the inner try so that its handler can still see which step was counted
    // down.
    TFault fault;
    try {
      fault = TakeFault(steps());
      if (fault.Armed && !fault.After) {
        // Committing here stores the lowered count; without it the same fault would strike again
        // on each run.
        Exec("COMMIT");
        gMessage = fault.Fail.Msg;
        return fault.Fail.Code;
      }
      int rc = work();
      // The commit comes before the "after" fault is reported. The caller then sees a failure
      // although the work stands, as when an answer is lost on the way back.
      Exec("COMMIT");
      if (fault.Armed) {
        gSerial.clear();
        gCheck.clear();
        gMessage = fault.Fail.Msg;
        return fault.Fail.Code;
      }
      return rc;
    } catch (const TFail&) {
      // The fault's count stays spent: keep it, drop the work.
      sqlite3_exec(gDb, "ROLLBACK", nullptr, nullptr, nullptr);
      if (fault.Armed) {
        try {
          // The rollback also undid the countdown made by TakeFault, so it is repeated here
          // outside any transaction. An error in this step is swallowed so that the work's own
          // failure is the one thrown on.
          Run("update fault set remaining = remaining - 1 where step = ?1", {fault.Step});
        } catch (...) {
        }
      }
      throw;
    }
  } catch (const TFail& f) {
    gSerial.clear();
    gCheck.clear();
    gOutput.clear();
    gMessage = f.Msg;
    return f.Code < 0 ? f.Code : -1;
  } catch (const std::exception& e) {
    gMessage = ToGbk(e.what());
    return -9;
  }
}

// ---- business codes ----------------------------------------------------------------------

void Element(std::ostringstream& o, const char* name, const string& value) {
  o << '<' << name << '>' << XmlEscape(value) << "</" << name << '>';
}

// The declared encoding has to match the bytes that follow: the answers are put together from GBK
// texts and are not converted again.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?>";

// Answers from the person whose number the reader table holds. Without a reader row, or with one
// whose person does not exist, the join is empty and the call fails with -3.
int ReadCard() {
  auto reader = Query("select p.aac001, aac003, aac004, akc023, aab004, aac002, akc021, ykc194, yab139, ckc001 "
                      "from reader r join person p on p.aac001 = r.aac001");
  if (reader.empty()) throw TFail{-3, "读卡器中没有医保卡"};
  const TRow& p = reader[0];
  std::ostringstream o;
  o << kHead << "<output>";
  // Names are paired with columns by position, so this list and the select must keep the same
  // order and length.
  const char* names[] = {"aac001", "aac003", "aac004", "akc023", "aab004", "aac002", "akc021", "ykc194", "yab139",
                         "ckc001"};
  for (size_t i = 0; i < std::size(names); ++i) Element(o, names[i], p[i]);
  o << "</output>";
  gOutput = o.str();
  gMessage = "读卡成功";
  return 0;
}

// Works out the split of a bill and keeps it as the one pending transaction; the balance is not
// touched until YbCentreConfirm. An earlier pending transaction is dropped, so its serial can no
// longer be confirmed. Without detail rows nothing is insured and the whole total is cash.
int PreSettle(const TInput& in) {
  string person = in.Get("aac001");
  auto rows = Query("select aac003, akc021, ykc194, yab139 from person where aac001 = ?1", {person});
  if (rows.empty()) throw TFail{-4, "无此参保人员：" + person};
  double total = 0;
  if (!ReadNumber(in.Get("hisfyze"), total)) throw TFail{-4, "医疗费总额不是数字：" + in.Get("hisfyze")};
  double insured = 0;
  for (const auto& row : in.Rows) {
    auto it = row.find("yka315");
    double line = 0;
    if (it == row.end() || !ReadNumber(it->second, line)) throw TFail{-4, "明细金额不是数字"};
    insured += line;
  }
  double balance = std::atof(rows[0][2].c_str());
  // The pool pays 60 percent of the detail lines, the account pays the rest of those lines as far
  // as the balance reaches, and cash takes what remains of the total. With a total of 120, lines
  // of 100 and a balance of 30: pooled 60, account min(40, 30) = 30, cash 120 - 60 - 30 = 30.
  double pooled = Round2(insured * 0.6);
  double account = Round2(std::max(0.0, std::min(insured - pooled, balance)));
  double cash = Round2(total - pooled - account);
  string yka103 = NextNumber("JS");
  string akc190 = NextNumber("JY");
  string check = NextNumber("YZ");
  Run("delete from pending");
  // "?1" is used twice: for a "48" the serial the host confirms is the settlement number itself.
  Run("insert into pending values (1, '48', ?1, ?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      {yka103, check, akc190, person, in.Get("yab003"), in.Get("aka130"), Money(total), Money(pooled),
       Money(account), Money(cash)});

  std::ostringstream o;
  o << kHead << "<output>";
  auto e = [&](const char* name, const string& v) { Element(o, name, v); };
  e("yab139", rows[0][3]);
  e("ykd007", "普通门诊");
  e("ykc114", "");
  e("aac003", rows[0][0]);
  e("akc021", rows[0][1]);
  e("ykb000", Money(total));
  e("ykb001", Money(pooled));
  e("ykb002", Money(total - pooled));
  e("ykb701", Money(insured));
  e("ykb702", "0.00");
  e("ykb703", "0.00");
  e("ykb704", "0.00");
  e("ykb705", "0");
  e("ykb901", "0.00");
  e("ykb902", Money(cash));
  e("ykb903", Money(insured - pooled));
  e("ykb904", Money(account));
  // The balance as it will be after confirmation, while "grzh" below reports the balance before
  // it.
  e("akc087", Money(balance - account));
  e("ykb301", Money(insured));
  e("ykb302", Money(pooled));
  e("ykb303", "0.6");
  e("ykb304", Money(insured - pooled));
  const char* zeros[] = {"ykb305", "ykb306", "ykb307", "ykb308", "ykb309", "ykb310", "ykb311", "ykb101",
                         "ykb102", "ykb103", "ykb104", "ykb105", "ykb106", "ykb107", "ykb108", "ykb109",
                         "ykb110", "ykb111", "ykb112", "ykb113", "ykb114", "ykb119"};
  for (const char* z : zeros) e(z, "0");
  e("ykr055", Money(total));
  e("ykr056", Money(insured));
  e("grzh", Money(balance));
  e("aac001", person);
  e("aac001_out", person);
  e("aka130_out", in.Get("aka130"));
  e("akc190", akc190);
  e("yka103", yka103);
  e("ykr057", Money(pooled));
  e("ykb120", "0");
  e("ykr029", "0");
  e("mxbpeye", "0");
  o << "</output>";
  gOutput = o.str();
  gSerial = yka103;
  gCheck = check;
  gMessage = "预结算成功";
  return 0;
}

// Only registers the wish to cancel: the settlement stays "settled" and the account part stays
// spent until the new serial is confirmed. The bill, person, region and type sent along must all
// match the stored settlement, and one already cancelled is refused.
int CancelSettlement(const TInput& in) {
  string yka103 = in.Get("yka103");
  auto rows = Query("select akc190, aac001, yab003, aka130, state from settlement where yka103 = ?1", {yka103});
  if (rows.empty()) throw TFail{-5, "无此结算：" + yka103};
  const TRow& s = rows[0];
  if (s[0] != in.Get("akc190") || s[1] != in.Get("aac001") || s[2] != in.Get("yab003") || s[3] != in.Get("aka130"))
    throw TFail{-5, "结算信息不符：" + yka103};
  if (s[4] != "settled") throw TFail{-5, "该结算已撤销：" + yka103};
  string serial = NextNumber("CX");
  string check = NextNumber("YZ");
  Run("delete from pending");
  // The serial is a new "CX" number, while yka103 names the settlement to be cancelled. The
  // amounts stay null, because YbCentreConfirm reads the sum to give back from the settlement row.
  Run("insert into pending (id, kind, serial, checkcode, yka103, akc190, aac001, yab003, aka130) "
      "values (1, '42', ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {serial, check, yka103, s[0], s[1], s[2], s[3]});
  gOutput = string(kHead) + "<output><yka103>" + XmlEscape(yka103) + "</yka103></output>";
  gSerial = serial;
  gCheck = check;
  gMessage = "撤销申请成功";
  return 0;
}

// "Q48": what the centre holds of one settlement, asked when a confirm or a
// cancellation went out and no answer came back. The state is "settled",
// "cancelled", "pending" (pre-settled, not confirmed) or "none".
int QuerySettlement(const TInput& in) {
  string yka103 = in.Get("yka103");
  if (yka103.empty()) throw TFail{-4, "没有指定结算号"};
  string state = "none", akc190, person;
  auto rows = Query("select state, akc190, aac001 from settlement where yka103 = ?1", {yka103});
  if (!rows.empty()) {
    state = rows[0][0];
    akc190 = rows[0][1];
    person = rows[0][2];
  } else {
    auto pending = Query("select akc190, aac001 from pending where kind = '48' and yka103 = ?1", {yka103});
    if (!pending.empty()) {
      state = "pending";
      akc190 = pending[0][0];
      person = pending[0][1];
    }
  }
  std::ostringstream o;
  o << kHead << "<output>";
  Element(o, "yka103", yka103);
  Element(o, "akc190", akc190);
  Element(o, "aac001", person);
  Element(o, "state", state);
  o << "</output>";
  gOutput = o.str();
  gMessage = "查询成功";
  return 0;
}

// Writes the text to a temporary file beside the target and renames it over the target, so a
// reader finds the old file or the complete new one. The same folder matters, because rename does
// not work across file systems. On failure the temporary file is removed and why holds a GBK
// reason.
bool WriteWhole(const string& gbkPath, const string& text, string& why) {
  string path = ToUtf8(gbkPath);
  struct stat stt{};
  if (stat(path.c_str(), &stt) == 0 && S_ISDIR(stt.st_mode)) {
    why = "同名文件夹已存在";
    return false;
  }
  string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    why = ToGbk(std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The call stands left of "&& ok" on purpose: flush, sync and close each run even when an
  // earlier step failed, so the file handle is always released.
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    why = ToGbk(std::strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Code "46" lists the settled bills of one person; the other code sums settled bills by type for a
// region. Cancelled bills are left out of both. Without a match an empty file is still written and
// the call succeeds with a count of 0.
int DownloadList(const string& code, const TInput& in) {
  string file = in.Get("outputfile");
  if (file.empty()) throw TFail{-6, "没有指定输出文件"};
  string from = in.Get("begindate"), to = in.Get("enddate");
  std::ostringstream o;
  int lines = 0;
  if (code == "46") {
    // The first ten characters of the settling time are its date, so both limits are inclusive:
    // "2017-06-28 11:00:00" falls within "2017-06-28" to "2017-06-28". The comparison is one of
    // texts and needs limits written as yyyy-mm-dd.
    auto rows = Query("select s.aac001, s.aac001, p.aac003, s.aka130, s.yka103, s.total, s.cash, s.pooled, "
                      "'0.00', s.account, s.cash, s.settled from settlement s left join person p "
                      "on p.aac001 = s.aac001 where s.aac001 = ?1 and s.yab003 = ?2 and s.state = 'settled' "
                      "and substr(s.settled, 1, 10) between ?3 and ?4 order by s.settled, s.yka103",
                      {in.Get("aac001"), in.Get("yab003"), from, to});
    for (const TRow& r : rows) {
      for (size_t i = 0; i < r.size(); ++i) o << (i ? "\t" : "") << r[i];
      o << "\r\n";
      ++lines;
    }
  } else {
    auto rows = Query("select aka130, count(*), sum(total), sum(cash), sum(pooled), sum(account) from settlement "
                      "where yab003 = ?1 and state = 'settled' and substr(settled, 1, 10) between ?2 and ?3 "
                      "group by aka130 order by aka130",
                      {in.Get("yab003"), from, to});
    for (const TRow& r : rows) {
      ++lines;
      o << lines << '\t' << r[0] << '\t' << r[1] << '\t' << Money(std::atof(r[2].c_str())) << '\t'
        << Money(std::atof(r[3].c_str())) << '\t' << Money(std::atof(r[4].c_str())) << '\t'
        << Money(std::atof(r[5].c_str())) << "\t0.00\r\n";
    }
  }
  string why;
  if (!WriteWhole(file, o.str(), why)) throw TFail{-6, "无法写入文件 " + file + "：" + why};
  gMessage = "下载成功，共" + std::to_string(lines) + "条";
  gOutput = string(kHead) + "<output><msg>" + XmlEscape(gMessage) + "</msg></output>";
  return 0;
}

// ---- control commands ------------------------------------------------------------------------

std::vector<string> Words(const string& line) {
  std::vector<string> w;
  std::istringstream in(line);
  string s;
  while (in >> s) w.push_back(s);
  return w;
}

// Carries out one text command for tests and scripts. It runs as the step "control" of
// GuardedWork, so a command that throws leaves the tables as they were, and a fault planned for
// "control" also strikes commands such as "fail clear" until it is used up.
int Control(const string& command) {
  auto w = Words(command);
  if (w.empty()) throw TFail{-1, "empty command"};
  const string& verb = w[0];
  if (verb == "reset") {
    Run("delete from tamper");
    Run("delete from pending");
    Run("delete from confirmed");
    Run("delete from fault");
    SeedPersons();
    return 0;
  }
  if (verb == "card" && w.size() == 2) {
    Run("delete from reader");
    if (w[1] != "-") {
      // The reader was emptied above, yet an unknown person does not leave it empty: the throw
      // rolls that deletion back and the former card stays in.
      if (Query("select 1 from person where aac001 = ?1", {w[1]}).empty()) throw TFail{-1, "no person " + w[1]};
      Run("insert into reader values (1, ?1)", {w[1]});
    }
    return 0;
  }
  if (verb == "person" && w.size() >= 7) {
    // Padding to eleven words lets the last four be omitted, which stores them as empty texts;
    // words beyond the tenth value are ignored. The command's order differs from the table's:
    // balance and region come fifth and sixth in the command but eighth and ninth in the table.
    w.resize(11);
    Run("insert or replace into person values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        {w[1], w[2], w[3], w[4], w[8], w[9], w[7], w[5], w[6], w[10]});
    return 0;
  }
  if (verb == "balance" && w.size() == 2) {
    auto rows = Query("select ykc194 from person where aac001 = ?1", {w[1]});
    if (rows.empty()) throw TFail{-1, "no person " + w[1]};
    gOutput = rows[0][0];
    return 0;
  }
  if (verb == "settlements" && w.size() == 1) {
    for (const TRow& r : Query("select yka103, akc190, aac001, state, total, pooled, account, cash from settlement "
                               "order by yka103")) {
      for (size_t i = 0; i < r.size(); ++i) gOutput += (i ? "\t" : "") + r[i];
      gOutput += "\n";
    }
    return 0;
  }
  if (verb == "pending" && w.size() == 1) {
    auto rows = Query("select kind, serial, checkcode, yka103 from pending");
    if (!rows.empty()) gOutput = rows[0][0] + "\t" + rows[0][1] + "\t" + rows[0][2] + "\t" + rows[0][3];
    return 0;
  }
  // "answer CODE cut N": the next answer of CODE reaches the caller cut to
  // its first N bytes; "answer CODE set NAME VALUE": with element NAME's
  // text replaced (VALUE "-" empties it); "answer CODE add NAME VALUE":
  // with one more element NAME first below the root (an element given
  // twice); "answer CODE drop NAME": without element NAME. The work is
  // done either way.
  if (verb == "answer" && w.size() == 4 && w[2] == "cut") {
    if (std::atoi(w[3].c_str()) < 0) throw TFail{-1, "a cut must not be negative"};
    Run("insert into tamper (code, action, name, value) values (?1, 'cut', '', ?2)", {w[1], w[3]});
    return 0;
  }
  if (verb == "answer" && w.size() == 4 && w[2] == "drop") {
    Run("insert into tamper (code, action, name, value) values (?1, 'drop', ?2, '')", {w[1], w[3]});
    return 0;
  }
  if (verb == "answer" && w.size() == 5 && (w[2] == "set" || w[2] == "add")) {
    Run("insert into tamper (code, action, name, value) values (?1, ?2, ?3, ?4)",
        {w[1], w[2], w[3], w[4] == "-" ? string() : w[4]});
    return 0;
  }
  if (verb == "fail" && w.size() == 2 && w[1] == "clear") {
    Run("delete from fault");
    Run("delete from tamper");
    return 0;
  }
  if (verb == "fail" && w.size() >= 4 && (w[2] == "before" || w[2] == "after")) {
    // "fail confirm:42 after 2 -7 line lost" makes the next two confirmations of a "42" do their
    // work and then report -7 with "line lost". The code defaults to -1. A count of 0 or less
    // never strikes, since TakeFault asks for a remaining count above 0.
    int n = std::atoi(w[3].c_str());
    int code = w.size() > 4 ? std::atoi(w[4].c_str()) : -1;
    if (code >= 0) throw TFail{-1, "a fault's code must be negative"};
    string msg;
    for (size_t i = 5; i < w.size(); ++i) msg += (i > 5 ? " " : "") + w[i];
    if (msg.empty()) msg = "医保中心模拟故障";
    // The step is the table's key, so a new plan for the same step replaces the old one along with
    // its count.
    Run("insert or replace into fault values (?1, ?2, ?3, ?4, ?5)",
        {w[1], w[2], std::to_string(n), std::to_string(code), msg});
    return 0;
  }
  throw TFail{-1, "unknown command: " + command};
}

// Building a string from a null pointer is undefined, so null arguments are turned into empty
// texts first.
string Arg(const char* s) { return s ? s : ""; }

// The answer as a damaged line or a changed centre delivers it: the
// tampering planned for this code, taken once. Best effort: a database
// that cannot be read leaves the answer whole.
void TamperAnswer(const string& code) {
  try {
    OpenDatabase();
    auto rows = Query("select seq, action, name, value from tamper where code = ?1 order by seq", {code});
    for (const TRow& t : rows) {
      Run("delete from tamper where seq = ?1", {t[0]});
      if (t[1] == "cut") {
        // The cut counts bytes of the GBK text and may split a two-byte character. A length beyond
        // the answer changes nothing.
        size_t n = size_t(std::atol(t[3].c_str()));
        if (n < gOutput.size()) gOutput.resize(n);
        continue;
      }
      const string open = "<" + t[2] + ">", close = "</" + t[2] + ">";
      if (t[1] == "add") {
        size_t root = gOutput.find("<output>");
        if (root != string::npos) gOutput.insert(root + 8, open + XmlEscape(t[3]) + close);
        continue;
      }
      size_t from = gOutput.find(open);
      size_t to = from == string::npos ? string::npos : gOutput.find(close, from);
      // An element that is not in the answer, or has lost its end to a cut, is left alone; the
      // planned entry is used up all the same.
      if (to == string::npos) continue;
      if (t[1] == "drop") {
        gOutput.erase(from, to + close.size() - from);
        continue;
      }
      gOutput.replace(from + open.size(), to - from - open.size(), XmlEscape(t[3]));
    }
  } catch (...) {
  }
  CloseDatabaseUnlessOpen();
}

// Hands out a pointer into a global text instead of a copy, so the caller must not free it and
// must copy what it wants to keep. Callers may pass null for texts they do not need.
template <class T>
void Hand(const char** out, const T& value) {
  if (out) *out = value.c_str();
}

}  // namespace

YB_EXPORT int YbCentreOpen(const char** message) {
  int rc = Guarded("open", [] {
    gOpen = true;
    gMessage = "初始化成功";
    return 0;
  });
  // An "after" fault strikes once the work has already set gOpen, so it is taken back here. The
  // connection was kept while gOpen was true and therefore needs a second chance to be closed.
  if (rc < 0) {
    gOpen = false;
    CloseDatabaseUnlessOpen();
  }
  Hand(message, gMessage);
  return rc;
}

// The connection goes with the library, so nothing stays behind an unload.
__attribute__((destructor)) void YbCentreUnload() {
  if (gDb) sqlite3_close(gDb);
  gDb = nullptr;
}

YB_EXPORT int YbCentreClose(const char** message) {
  gOpen = false;
  CloseDatabaseUnlessOpen();
  gMessage = "释放成功";
  Hand(message, gMessage);
  return 0;
}

// Serves one business code; the code is also the step name for faults, so "fail 48 before 1"
// strikes the next pre-settlement. Code "03" is handled before the input is parsed and accepts a
// null input. The other codes, unknown ones included, fail with -2 first when the input is
// unusable.
YB_EXPORT int YbCentreCall(const char* code, const char* input, const char** serial, const char** checkCode,
                           const char** output, const char** message) {
  string c = Arg(code);
  int rc;
  if (!gOpen) {
    gSerial.clear();
    gCheck.clear();
    gOutput.clear();
    gMessage = "医保接口未初始化";
    rc = -1;
  } else {
    rc = Guarded(c, [&] {
      if (c == "03") return ReadCard();
      TInput in = ParseInput(input);
      if (c == "48") return PreSettle(in);
      if (c == "42") return CancelSettlement(in);
      if (c == "46" || c == "Q99A") return DownloadList(c, in);
      if (c == "Q48") return QuerySettlement(in);
      throw TFail{-1, "不支持的业务代码：" + c};
    });
    // Only successful answers are tampered with; after a failure the planned tampering waits for
    // the next success of the same code.
    if (rc >= 0) TamperAnswer(c);
  }
  Hand(serial, gSerial);
  Hand(checkCode, gCheck);
  Hand(output, gOutput);
  Hand(message, gMessage);
  return rc;
}

YB_EXPORT int YbCentreConfirm(const char* serial, const char* checkCode, const char** message) {
  string s = Arg(serial), check = Arg(checkCode);
  int rc;
  if (!gOpen) {
    gMessage = "医保接口未初始化";
    rc = -1;
  } else {
    rc = GuardedSteps([&] { return StepsOf("confirm", s); }, [&] {
      // Repeating a confirmation succeeds without booking twice, and the check code is not
      // compared again. A host whose first confirmation was committed but answered with an "after"
      // fault can therefore simply ask once more.
      if (!Query("select 1 from confirmed where serial = ?1", {s}).empty()) {
        gMessage = "交易已确认";
        return 0;
      }
      auto rows = Query("select kind, yka103, akc190, aac001, yab003, aka130, total, pooled, account, cash "
                        "from pending where serial = ?1 and checkcode = ?2",
                        {s, check});
      if (rows.empty()) throw TFail{-7, "没有待确认的交易：" + s};
      const TRow& p = rows[0];
      if (p[0] == "48") {
        Run("insert into settlement values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'settled', ?10)",
            {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], Now("%Y-%m-%d %H:%M:%S")});
        // The account part leaves the balance only now: a balance of 500 and an account part of
        // 14.80 give 485.20. SQLite reads the stored texts as numbers and printf writes two
        // decimals back.
        Run("update person set ykc194 = printf('%.2f', ykc194 - ?2) where aac001 = ?1", {p[3], p[8]});
      } else {
        // The sum and the person are taken from the settlement itself, so the cancellation gives
        // back exactly the account part that was booked.
        auto acc = Query("select account, aac001 from settlement where yka103 = ?1", {p[1]});
        Run("update settlement set state = 'cancelled' where yka103 = ?1", {p[1]});
        if (!acc.empty())
          Run("update person set ykc194 = printf('%.2f', ykc194 + ?2) where aac001 = ?1", {acc[0][1], acc[0][0]});
      }
      // Keeping the serial and its kind lets a repeated confirmation be recognised, and lets
      // KindOfSerial still find the kind once the pending row is gone.
      Run("insert into confirmed values (?1, ?2, ?3)", {s, p[0], p[1]});
      Run("delete from pending");
      gMessage = "交易确认成功";
      return 0;
    });
  }
  Hand(message, gMessage);
  return rc;
}

// Withdraws the pending transaction before it is confirmed. Balances and settlements need no
// repair, as they have not changed yet; withdrawing a "42" leaves its settlement "settled". A
// serial that is unknown or already confirmed fails with -8.
YB_EXPORT int YbCentreCancel(const char* serial, const char** message) {
  string s = Arg(serial);
  int rc;
  if (!gOpen) {
    gMessage = "医保接口未初始化";
    rc = -1;
  } else {
    rc = GuardedSteps([&] { return StepsOf("cancel", s); }, [&] {
      if (Query("select 1 from pending where serial = ?1", {s}).empty()) throw TFail{-8, "没有待撤销的交易：" + s};
      Run("delete from pending");
      gMessage = "交易已撤销";
      return 0;
    });
  }
  Hand(message, gMessage);
  return rc;
}

YB_EXPORT int YbCentreControl(const char* command, const char** answer) {
  string cmd = Arg(command);
  int rc = Guarded("control", [&] { return Control(cmd); });
  // Control answers its text, or the reason it failed.
  if (rc < 0) gOutput = gMessage;
  Hand(answer, gOutput);
  return rc;
}
