/*
 * Turns the text of an Execute statement into a call of a registered procedure, and holds one such
 * procedure, which keeps ordered function lists per control number and operator.
 * RunExecuteStatement has the parser read the text in one pass from left to right, checks the name
 * and the argument count against the database, then pairs arguments with parameter names by
 * position. A refused text raises EHostDatabaseError before RunProc is reached.
 * RegisterServiceProcs must have run on a database before rk_ControlRelateFuncs can be called
 * there by name.
 */
#include "host/HostProcCall.h"

#include <climits>

#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One cursor, FPos, moves forward through the text. The text is held by reference, so it must
// outlive the parser, and an object serves a single Parse call.
class TParser {
 public:
  explicit TParser(const String& text) : FText(text) {}

  TExecuteStatement Parse() {
    TExecuteStatement st;
    SkipSpace();
    String keyword = Word();
    if (!SameText(keyword, "Execute") && !SameText(keyword, "Exec")) Fail("it is no \"Execute\" statement");
    if (!AtSpace()) Fail("a procedure name must follow \"Execute\"");
    SkipSpace();
    st.ProcName = Word();
    if (st.ProcName.empty()) Fail("a procedure name must follow \"Execute\"");
    SkipSpace();
    // A call without arguments is accepted. After a comma the loop goes straight to Argument, so
    // "Exec p 1," is refused for a missing argument.
    if (!AtEnd() && Peek() != ';') {
      for (;;) {
        st.Args.push_back(Argument());
        SkipSpace();
        if (AtEnd() || Peek() != ',') break;
        ++FPos;
        SkipSpace();
      }
    }
    // One semicolon may close the call; after it only white space is accepted, which keeps a
    // second statement out.
    if (!AtEnd() && Peek() == ';') ++FPos;
    SkipSpace();
    if (!AtEnd()) Fail(Format("unexpected text at position %d", {Integer(FPos) + 1}));
    return st;
  }

 private:
  [[noreturn]] void Fail(const String& why) {
    throw EHostDatabaseError("Refused statement (" + why + "): " + FText);
  }
  bool AtEnd() const { return FPos >= FText.size(); }
  char Peek() const { return FText[FPos]; }
  bool AtSpace() const { return !AtEnd() && IsSpace(Peek()); }
  void SkipSpace() {
    while (AtSpace()) ++FPos;
  }
  // Answers "" and leaves FPos alone when no letter or underscore stands here, which Parse tests
  // for. A dot ends the word, so in "Exec a.b" the name is "a" and ".b" is then refused as an
  // argument.
  String Word() {
    size_t from = FPos;
    if (!AtEnd() && IsLetter(Peek()))
      while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()))) ++FPos;
    return FText.substr(from, FPos - from);
  }
  Variant Argument() {
    if (AtEnd()) Fail("an argument is missing");
    if (Peek() == '\'') return Variant(Literal());
    size_t from = FPos;
    if (Peek() == '-' || Peek() == '+') ++FPos;
    size_t digits = FPos;
    while (!AtEnd() && IsDigit(Peek())) ++FPos;
    // Refuses a sign without digits and a number that runs into other text: 1.5 stops at the dot,
    // 12ab at the "a".
    if (FPos == digits || (!AtEnd() && !IsSpace(Peek()) && Peek() != ',' && Peek() != ';'))
      Fail(Format("argument %d is neither a quoted text nor a whole number", {Integer(FArgs) + 1}));
    Int64 n;
    // Parsing in 64 bits lets 2147483648 be compared with the limit and refused, where a direct
    // cast to Integer would change its value.
    if (!TryStrToInt64(FText.substr(from, FPos - from), n) || n < INT32_MIN || n > INT32_MAX)
      Fail(Format("argument %d is out of the integer range", {Integer(FArgs) + 1}));
    ++FArgs;
    return Variant(Integer(n));
  }
  String Literal() {
    String value;
    if (!ReadQuotedText(FText, FPos, value)) Fail("a quoted text is not closed");
    ++FArgs;
    return value;
  }

  const String& FText;
  size_t FPos = 0;
  size_t FArgs = 0;
};

// The whole-number items of a comma list, in order, each once; raises for
// an item that is no positive whole number.
std::vector<Integer> FunctionIds(const String& list) {
  std::vector<Integer> ids;
  size_t from = 0;
  while (from <= list.size() && !Trim(list).empty()) {
    size_t comma = list.find(',', from);
    size_t to = comma == String::npos ? list.size() : comma;
    String item = Trim(list.substr(from, to - from));
    Integer id;
    // Zero is refused because function 0 marks a stored but empty list. An empty item fails here
    // too, so "3,,5" and "3," raise, while a wholly blank list never enters the loop and gives no
    // ids.
    if (!TryStrToInt(item, id) || id <= 0)
      throw EHostDatabaseError("rk_ControlRelateFuncs: \"" + item + "\" is no function id in \"" + list + "\"");
    bool seen = false;
    for (Integer x : ids) seen = seen || x == id;
    if (!seen) ids.push_back(id);
    if (comma == String::npos) break;
    from = comma + 1;
  }
  return ids;
}

}  // namespace

// For 'it''s' with APos 0, the quote at 3 is followed by another, so "it" and one quote are taken
// and the search resumes at 5; the quote at 6 closes the text and APos becomes 7. When no closing
// quote is found, APos is unchanged but AValue may hold a part of the text.
bool ReadQuotedText(const String& AText, size_t& APos, String& AValue) {
  AValue.clear();
  for (size_t from = APos + 1;;) {
    size_t q = AText.find('\'', from);
    if (q == String::npos) return false;
    AValue.append(AText, from, q - from);
    if (q + 1 < AText.size() && AText[q + 1] == '\'') {
      AValue += '\'';
      from = q + 2;
      continue;
    }
    APos = q + 1;
    return true;
  }
}

TExecuteStatement ParseExecuteStatement(const String& ASQL) { return TParser(ASQL).Parse(); }

Integer RunExecuteStatement(THostDatabase& db, const String& ASQL) {
  TExecuteStatement st = ParseExecuteStatement(ASQL);
  if (!db.HasProc(st.ProcName)) throw EHostDatabaseError("Refused statement (unknown procedure " + st.ProcName + "): " + ASQL);
  std::vector<String> names = db.ProcParamNames(st.ProcName);
  if (st.Args.size() > names.size())
    throw EHostDatabaseError(Format("Refused statement (%s takes %d arguments, not %d): %s",
                                    {st.ProcName, Integer(names.size()), Integer(st.Args.size()), ASQL}));
  TProcCall call;
  // The count check above keeps this range inside names. With fewer arguments than parameters,
  // only the leading names are passed.
  call.ParamNames.assign(names.begin(), names.begin() + long(st.Args.size()));
  call.ParamValues = st.Args;
  return db.RunProc(st.ProcName, call);
}

Integer rk_ControlRelateFuncs(THostDatabase& db, TProcCall& call) {
  Variant modeArg = call.Param("@cMode"), controlArg = call.Param("@ControlNo");
  String mode = UpperCase(modeArg.IsNull() ? String() : Trim(modeArg.AsString()));
  String etype = call.Param("@EtypeID").IsNull() ? String() : call.Param("@EtypeID").AsString();
  // A control number that is null, empty or not numeric stays 0 and is refused below with the
  // negative ones.
  Integer control = 0;
  if (!controlArg.IsNull() && !controlArg.IsEmpty() && !TryStrToInt(Trim(controlArg.AsString()), control))
    control = 0;
  if (control <= 0) throw EHostDatabaseError("rk_ControlRelateFuncs: no control number");
  if (mode == "C") {
    String owner = etype;
    // The count includes the function 0 row, so an operator with an emptied list still counts as
    // having one; the query below then drops that row and gives no rows instead of the default.
    bool own = !etype.empty() &&
               db.Query("select count(*) from ControlRelateFuncs where EtypeID = ?1 and ControlNo = ?2",
                        {Variant(etype), Variant(control)})
                       .Records[0][0]
                       .AsInteger() > 0;
    if (!own) owner = String();
    call.Result = db.Query(
        "select FID, Ord from ControlRelateFuncs where EtypeID = ?1 and ControlNo = ?2 and FID > 0 order by Ord, FID",
        {Variant(owner), Variant(control)});
    return 0;
  }
  if (mode == "W") {
    // The list is parsed before the transaction opens, so a bad item raises while the stored list
    // is still untouched. With an empty @EtypeID this mode writes the default list.
    std::vector<Integer> ids = FunctionIds(call.Param("@FIDs").IsNull() ? String() : call.Param("@FIDs").AsString());
    db.InTransaction([&] {
      db.Execute("delete from ControlRelateFuncs where EtypeID = ?1 and ControlNo = ?2", {Variant(etype), Variant(control)});
      // An emptied list is kept by a row of function 0, so that it is not
      // taken for "nothing stored" and replaced by the default.
      if (ids.empty())
        db.Execute("insert into ControlRelateFuncs(EtypeID, ControlNo, FID, Ord) values (?1, ?2, 0, 0)",
                   {Variant(etype), Variant(control)});
      for (size_t i = 0; i < ids.size(); ++i)
        db.Execute("insert into ControlRelateFuncs(EtypeID, ControlNo, FID, Ord) values (?1, ?2, ?3, ?4)",
                   {Variant(etype), Variant(control), Variant(ids[i]), Variant(Integer(i) + 1)});
    });
    return 0;
  }
  if (mode == "B") {
    // The default itself is no operator's list to take back.
    if (etype.empty()) throw EHostDatabaseError("rk_ControlRelateFuncs: 'B' needs an operator");
    db.Execute("delete from ControlRelateFuncs where EtypeID = ?1 and ControlNo = ?2", {Variant(etype), Variant(control)});
    return 0;
  }
  throw EHostDatabaseError("rk_ControlRelateFuncs: unknown mode '" + mode + "'");
}

void RegisterServiceProcs(THostDatabase& db) {
  // Statement text fills these names by position, so their order is part of the call format: in
  // "Execute rk_ControlRelateFuncs 'C', '', 12" the 12 becomes @ControlNo.
  db.RegisterProc("rk_ControlRelateFuncs", &rk_ControlRelateFuncs,
                  {"@cMode", "@sParam", "@ControlNo", "@FIDs", "@EtypeID"});
}
