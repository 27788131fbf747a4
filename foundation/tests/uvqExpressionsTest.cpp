/*
 * Checks the expression parser and evaluator from the outside: a text goes into CreateExpression,
 * and the test compares the value, the result type or the exact error text that comes out. Names
 * the grammar does not know are answered by a callback bound to a small resolver object, which has
 * to outlive the parse. Several tests compare InstanceCount before and after, so they also verify
 * that nodes are released after success and after failure. Others pin the limits: string length,
 * nesting depth, and long flat runs that must still evaluate.
 */
#include <gtest/gtest.h>

#include "foundation/uvqExpressions.h"

namespace {

// Parsing and evaluation share one try block, so an error from either phase comes back as its
// message. SIN(1, fails while parsing, whereas INTEGER(1.5) may only fail once its value is read.
// A blank text can give a null expression, which counts as no error.
String ErrorOf(const String& text, TIdentifierFunction cb = nullptr) {
  try {
    TvqExpressionPtr e = CreateExpression(text, cb);
    // Evaluated as its own type, as a calculated column reads it.
    if (e) {
      switch (e->ExprType()) {
        case TExprType::ttString: (void)e->AsString(); break;
        case TExprType::ttFloat: (void)e->AsFloat(); break;
        case TExprType::ttInteger: (void)e->AsInteger(); break;
        case TExprType::ttBoolean: (void)e->AsBoolean(); break;
      }
    }
    return "<no error>";
  } catch (const EExpression& ex) {
    return ex.Message();
  }
}

// Resolves A, B, C to Boolean literals and X, Y to numbers.
struct TResolver {
  // A name followed by parameters is refused at once, so A, B, C, X and Y work only as plain
  // identifiers. Names are compared in upper case, the form in which the parser hands them over. A
  // null result is what becomes "Unknown Identifier".
  TvqExpression* Resolve(const String& name, TvqParameterList* params) {
    if (params) return nullptr;
    if (name == "A" || name == "C") return Create<TvqBooleanLiteral>(true);
    if (name == "B") return Create<TvqBooleanLiteral>(false);
    if (name == "X") return Create<TvqFloatLiteral>(10);
    return nullptr;
  }
};

}  // namespace

TEST(ExpressionTest, Values) {
  // Number literals are Float even when whole, which is why MOD, SHL, SHR and the COPY positions
  // are wrapped in TRUNC. DIV does not truncate (7 DIV 2 is 3.5), dividing by zero or by a tiny
  // number yields 0, and ROUND takes halves to the even neighbour (2.5 to 2, 3.5 to 4). The minus
  // binds before SHR: -1 as 32 bits shifted right by 28 leaves 15, where -(1 SHR 28) would be 0.
  // LENGTH counts bytes, so two Chinese characters give 4.
  struct { const char* text; const char* asString; } cases[] = {
      {"1+2*3", "7"}, {"(1+2)*3", "9"}, {"7 DIV 2", "3.5"}, {"TRUNC(7) MOD TRUNC(2)", "1"},
      {"1/0", "0"}, {"1/0.0000000001", "0"}, {"NOT TRUE", "FALSE"}, {"'it''s'", "it's"},
      {"1E5", "100000"}, {"1E-2", "0.01"}, {"COPY('abcdef', TRUNC(2), TRUNC(3))", "bcd"},
      {"IF(1 > 0, 'a', 'b')", "a"}, {"'10' < 9", "TRUE"}, {"UPPER('abc') + LOWER('DEF')", "ABCdef"},
      {"POS('c', 'abcd')", "3"}, {"LENGTH('中文')", "4"}, {"ROUND(2.5)", "2"}, {"ROUND(3.5)", "4"},
      {"TRUNC(-2.7)", "-2"}, {"ABS(-3)", "3"}, {"SQR(3)", "9"}, {"POWER(2, 10)", "1024"},
      {"INT(2.7) + FRAC(0.5)", "2.5"}, {"TRUNC(6) SHL TRUNC(2)", "24"}, {"-TRUNC(1) SHR TRUNC(28)", "15"},
      {"TRUE AND FALSE", "FALSE"}, {"'a' + 1", "a1"}, {"  ", ""},
      // Latin letters only: "癮" (B0 61) and "癆" (B0 41) keep their trail bytes.
      {"UPPER('a癮') + LOWER('B癆')", "A癮b癆"},
  };
  for (auto& c : cases) {
    TvqExpressionPtr e = CreateExpression(c.text);
    // Blank text may yield no expression at all. That is accepted only where the expected text is
    // empty too; for the other rows a null pointer is a failure.
    if (!*c.asString && !e) continue;
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->AsString(), c.asString) << c.text;
  }
  EXPECT_EQ(CreateExpression("1+2*3")->ExprType(), TExprType::ttFloat);
}

TEST(ExpressionTest, DbFieldTypeFollowsTheResultType) {
  EXPECT_EQ(CreateExpression("'a'")->DbFieldType(), TFieldType::ftString);
  EXPECT_EQ(CreateExpression("1.5")->DbFieldType(), TFieldType::ftFloat);
  EXPECT_EQ(CreateExpression("TRUNC(1.5)")->DbFieldType(), TFieldType::ftInteger);
  EXPECT_EQ(CreateExpression("1 > 0")->DbFieldType(), TFieldType::ftBoolean);
}

TEST(ExpressionTest, PrecedenceAndGrouping) {
  TResolver r;
  TIdentifierFunction cb(&r, &TResolver::Resolve);
  // (A AND B) OR C is TRUE; A AND (B OR C) would be TRUE as well, so use
  // B AND A OR C, which is TRUE only when grouped as (B AND A) OR C.
  EXPECT_TRUE(CreateExpression("B AND A OR C", cb)->AsBoolean());
  // X DIV 2 * 5 groups as X DIV (2 * 5).
  EXPECT_EQ(CreateExpression("X DIV 2 * 5", cb)->AsFloat(), 1.0);
  // The ampersand marks an identifier and is not part of the name: the resolver must be asked for
  // X to answer 10. The error table shows the other side, where &IF is no longer the IF function
  // and its bracket becomes a syntax error.
  EXPECT_EQ(CreateExpression("&X + 1", cb)->AsFloat(), 11.0);
}

TEST(ExpressionTest, ErrorTexts) {
  TResolver r;
  TIdentifierFunction cb(&r, &TResolver::Resolve);
  // Messages are compared exactly, down to the leading space in " ) expected". The callback is
  // passed for each row, so A, B, C and X are known names here, and a row using them tests the
  // grammar instead of the lookup.
  struct { const char* text; const char* error; } cases[] = {
      {"7 MOD 2", "Operator opMod incompatible with Float"},
      {"A OR B OR C", "opOr not allowed here"},
      {"NOT(TRUE)", "incorrect syntax"},
      {"1E+5", "Bad numeric format"},
      {"1.2.3", "Bad numeric format"},
      {"1E", "Bad numeric format"},
      {"12345678901234567890123456789", "Bad numeric format"},
      {"'abc", "Unterminated string"},
      {"COPY('abcdef', 2, 3)", "Invalid parameter to COPY"},
      {"IF(TRUE, 1)", "语法错"},
      {"FOO", "Unknown Identifier FOO"},
      {"x癮", "Unknown Identifier X癮"},
      {"&IF(TRUE,1,2)", "Syntax error [(]"},
      {"1 =< 2", "=< not a valid operator"},
      {"1 2", "Identifier 2 not allowed here"},
      {"1 TRUE", "Boolean literal not allowed here"},
      {"1 (2)", "char ( in input stream"},
      {"(1", " ) expected"},
      {"1 +", "Unexpected end of factor"},
      {"#", "Syntax error [#]"},
      {"SIN(1,", "Syntax error []"},
      {"SIN(1 2", "Identifier 2 not allowed here"},
      {"FOO(1", "Incorrectly formed parameters"},
      {"TRUE < FALSE", "cannot apply opLT to boolean operands"},
      {"'a' * 2", "Operator opMult incompatible with String"},
      {"INTEGER(1.5)", "Cannot read Float as integer"},
      {"FLOAT('a')", "Cannot read String as Float"},
      {"STRING()", "Syntax error [)]"},
      {"STRING", "Invalid parameter to STRING"},
      {"IF(1, 2, 3)", "Invalid parameters to If"},
      {"SQRT('a')", "Invalid parameter to SQRT"},
      {"A OR B + C", "incorrect syntax"},
      {"A NOT B", "incorrect syntax"},
      {"1)", "incorrect syntax"},
      {")", "incorrect syntax"},
      {" , 1", "incorrect syntax"},
      {"(A NOT B)", "incorrect syntax"},
      {"1E400", "Floating point overflow"},
      {"()", "Syntax error [)]"},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.text, cb), c.error) << c.text;
  // The limit counts the characters between the quotes: 256 are accepted, 257 are not.
  EXPECT_EQ(ErrorOf("'" + String(256, 'x') + "'"), "<no error>");
  EXPECT_EQ(ErrorOf("'" + String(257, 'x') + "'"), "String too long");
}

TEST(ExpressionTest, NodeConstructorsCheckTheirOperator) {
  // Returns an empty string when nothing is thrown, so a constructor that wrongly accepts its
  // operator shows up as a mismatch with the expected message.
  auto err = [](auto make) {
    try {
      make();
      return String();
    } catch (const EExpression& e) {
      return e.Message();
    }
  };
  EXPECT_EQ(err([] { TOwned<TvqExpression>(Create<TvqUnaryOp>(TOperator::opMult, Create<TvqFloatLiteral>(1))); }),
            "opMult is not simple unary operator");
  EXPECT_EQ(err([] {
              TOwned<TvqExpression>(Create<TvqBinaryOp>(TOperator::opEq, Create<TvqFloatLiteral>(1), Create<TvqFloatLiteral>(2)));
            }),
            "opEq is not a simple binary operator");
  EXPECT_EQ(err([] {
              TOwned<TvqExpression>(Create<TvqRelationalOp>(TOperator::opPlus, Create<TvqFloatLiteral>(1), Create<TvqFloatLiteral>(2)));
            }),
            "opPlus is not relational operator");
  // opNot is a valid unary operator, so this node is built; the error comes from reading a Boolean
  // result as an integer.
  EXPECT_EQ(err([] { (void)TOwned<TvqExpression>(Create<TvqUnaryOp>(TOperator::opNot, Create<TvqBooleanLiteral>(true)))->AsInteger(); }),
            "Internal parser error. Code 6");
}

TEST(ExpressionTest, FailedParsesLeaveNoNodes) {
  Integer before = InstanceCount;
  // The messages are ignored here. What matters is that a parse stopped halfway, with operands
  // already created, gives them back.
  for (const char* t : {"1 + (2 * 'a' MOD 3", "A OR B + C", "IF(1,2)", "1 +", "SIN(1,2"}) (void)ErrorOf(t);
  EXPECT_EQ(InstanceCount, before);
}

namespace {
String Repeat(const String& s, int n) {
  String r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
// "first" joined n-1 times with "sep term".
String Joined(const String& first, const String& sep, int n) {
  // n counts the terms, not the separators: Joined("1", "+1", 3) is "1+1+1".
  String r = first;
  for (int i = 1; i < n; ++i) r += sep;
  return r;
}
}  // namespace

TEST(ExpressionTest, DeepNestingIsASyntaxErrorNotACrash) {
  Integer before = InstanceCount;
  // Brackets, signs, NOT, function calls and AND chains all run into the depth limit, and each
  // must end in an ordinary error instead of exhausting the stack. Only the first 12 characters
  // are printed on failure, because the texts run to hundreds of thousands.
  for (const String& text : std::vector<String>{Repeat("(", 20000) + "1" + Repeat(")", 20000), Repeat("-", 50000) + "1",
                             Repeat("NOT ", 50000) + "TRUE", Joined("TRUE", " AND TRUE", 50000),
                             Repeat("SIN(", 20000) + "1" + Repeat(")", 20000)})
    EXPECT_EQ(ErrorOf(text), "incorrect syntax") << text.substr(0, 12);
  EXPECT_EQ(InstanceCount, before);
  // Nesting a person writes is well inside the limit.
  EXPECT_EQ(CreateExpression(Repeat("(", 60) + "1+2" + Repeat(")", 60))->AsString(), "3");
  // An even number of signs cancels out, so 100 of them leave 2.
  EXPECT_EQ(CreateExpression(Repeat("-", 100) + "2")->AsFloat(), 2);
}

TEST(ExpressionTest, LongFlatRunsEvaluateAndFree) {
  Integer before = InstanceCount;
  const int n = 100000;
  {
    // The inner block ends the life of sum before InstanceCount is compared; without it the tree
    // would still be alive at that point.
    TvqExpressionPtr sum = CreateExpression(Joined("1", "+1", n));
    EXPECT_EQ(sum->AsFloat(), n);
    EXPECT_EQ(sum->AsInteger(), n);
    EXPECT_EQ(sum->AsString(), "100000");
    // Shows that minus groups from the left: 2 less 99999 ones is -99997. Grouped from the right,
    // the ones would cancel in pairs and give 1.
    EXPECT_EQ(CreateExpression(Joined("2", "-1", n))->AsFloat(), 2 - (n - 1));
    EXPECT_EQ(CreateExpression(Joined("1", "*1", n))->AsFloat(), 1);
    EXPECT_EQ(CreateExpression(Joined("TRUNC(1)", "+TRUNC(1)", n))->AsInteger(), n);
    EXPECT_EQ(CreateExpression(Joined("'a'", "+'a'", n))->AsString(), String(size_t(n), 'a'));
    // Mixed types along the run: the text compares as text.
    EXPECT_EQ(CreateExpression(Joined("1", "+1", 1000) + "+'x'")->AsString(), "1000x");
  }
  EXPECT_EQ(InstanceCount, before);
}

// Identifiers are read by character: a double-byte character whose trail
// byte is "@" (烜 9F 40, 誁 D5 40) or below stays whole inside the name.
TEST(ExpressionTest, IdentifiersKeepDoubleByteCharactersWhole) {
  struct TNames {
    std::vector<String> Asked;
    TvqExpression* Resolve(const String& name, TvqParameterList* params) {
      // Recorded before any decision, so the test can see exactly which names the parser asked
      // for, refused ones included.
      Asked.push_back(name);
      if (params) return nullptr;
      if (name == "烜A" || name == "单价誁") return Create<TvqFloatLiteral>(3);
      return nullptr;
    }
  } names;
  TIdentifierFunction cb(&names, &TNames::Resolve);
  struct {
    const char* Text;
    const char* Value;
  } cases[] = {{"烜a * 2", "6"}, {"单价誁+1", "4"}, {"(烜a)", "3"}};
  for (auto& c : cases) {
    // The list is shared by all rows, and the size check below expects the lookups of one text
    // only.
    names.Asked.clear();
    TvqExpressionPtr e;
    try {
      e = CreateExpression(c.Text, cb);
    } catch (const EExpression& ex) {
      ADD_FAILURE() << c.Text << ": " << ex.Message();
      // Without an expression the assertion below would end the whole test; going on lets the
      // remaining rows run.
      continue;
    }
    ASSERT_TRUE(e) << c.Text;
    EXPECT_EQ(e->AsString(), c.Value) << c.Text;
    // Exactly one lookup proves that the name was not split at a trail byte into two identifiers.
    ASSERT_EQ(names.Asked.size(), 1u) << c.Text;
  }
  EXPECT_EQ(ErrorOf("誁 + 1", cb), "Unknown Identifier 誁");
}
