// uvqExpressions: the recursive-descent parser and the node evaluators.
//
// Grammar, lowest precedence first (see the header for the guarantees):
//   Expression := Simple [relop Simple]            relop: = <> < > <= >=
//   Simple     := Term { (+|-) Term } | Term (OR|XOR) Term
//   Term       := Factor { (*|/) Factor } | Factor (DIV|MOD|AND|SHL|SHR) Term
//   Factor     := (+|-|NOT) Factor | 'string' | number | ( Expression )
//               | TRUE | FALSE | [&]identifier [ ( Expression {, Expression} ) ]
// Every numeric literal is a float. Evaluation and typing follow the
// original's tables; the texts of every error are the original's.
#include "foundation/uvqExpressions.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

// Indexed by the ordinal of TExprType. The order also ranks the types: CommonType takes the lower
// ordinal, so String wins over Float, Float over Integer and Integer over Boolean.
const char* const NExprType[4] = {"String", "Float", "Integer", "Boolean"};
// Indexed by the ordinal of TOperator: ReadWord turns the index of a matching word straight into
// the operator, so this table, NOperator and the enumeration must keep one order. The function and
// cast names below follow TMF, TSF and TExprType for the same reason.
const char* const OpTokens[18] = {"NOT", "*", "/", "DIV", "MOD", "AND", "SHL", "SHR", "+",
                                  "-", "OR", "XOR", "=", "<>", "<", ">", "<=", ">="};
const char* const NOperator[18] = {"opNot", "opMult", "opDivide", "opDiv", "opMod", "opAnd",
                                   "opShl", "opShr", "opPlus", "opMinus", "opOr", "opXor",
                                   "opEq", "opNEQ", "opLT", "opGT", "opLTE", "opGTE"};
const char* const NMF[14] = {"TRUNC", "ROUND", "ABS", "ARCTAN", "COS", "EXP", "FRAC",
                             "INT", "LN", "PI", "SIN", "SQR", "SQRT", "POWER"};
const char* const NSF[5] = {"UPPER", "LOWER", "COPY", "POS", "LENGTH"};
const char* const NTypeCast[4] = {"STRING", "FLOAT", "INTEGER", "BOOLEAN"};
const char* const NBoolean[2] = {"FALSE", "TRUE"};

// Counts the live nodes: the base constructor adds one and the destructor takes it back, so it
// returns to its old value once a tree is freed.
Integer InstanceCount = 0;

namespace {

const char* TypeName(TExprType t) { return NExprType[int(t)]; }
const char* OpName(TOperator op) { return NOperator[int(op)]; }

[[noreturn]] void Raise(const char* text) { throw EExpression(text); }
[[noreturn]] void RaiseFmt(const char* fmt, std::initializer_list<TVarRec> args) {
  throw EExpression(Format(fmt, args));
}
[[noreturn]] void InternalError(int code) { RaiseFmt("Internal parser error. Code %d", {code}); }

bool IsRelational(TOperator op) { return op >= TOperator::opEq && op <= TOperator::opGTE; }

// The platform's floating-point errors for results the FPU would trap.
double CheckFloat(double r) {
  // Tested on the result rather than the arguments: the square root of -1 comes out as NaN and
  // raises here, so a caller gets an error instead of a NaN that would spread through the formula.
  if (std::isnan(r)) throw EInvalidOp("Invalid floating point operation");
  if (std::isinf(r)) throw EOverflow("Floating point overflow");
  return r;
}

Integer RoundHalfEven(double v) {
  v = CheckFloat(v);
  // Under the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(v);
  // Converting a double outside the int64_t range is undefined, so the bounds are tested first;
  // 2^63 itself is excluded because the largest int64_t is one less.
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) throw EInvalidOp("Invalid floating point operation");
  return Integer(uint32_t(uint64_t(int64_t(r))));  // the low 32 bits, as the original's Integer result
}

Integer TruncToInteger(double v) {
  v = CheckFloat(v);
  double r = std::trunc(v);
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) throw EInvalidOp("Invalid floating point operation");
  return Integer(uint32_t(uint64_t(int64_t(r))));
}

// Callers compute in 64 bits and cut the result here, so 2147483647 + 1 gives -2147483648 without
// a signed overflow on the way.
Integer Wrap(int64_t v) { return Integer(uint32_t(uint64_t(v))); }

}  // namespace

TExprType CommonType(TExprType a, TExprType b) { return a < b ? a : b; }

// Decides both whether the operator is allowed for the common operand type and what type comes
// out. The result type differs from the operand type in two cases: a comparison gives Boolean, and
// / on integers gives Float, so TRUNC(7) / TRUNC(2) is 3.5.
TExprType ResultType(TOperator op, TExprType operandType) {
  using enum TOperator;
  bool ok = false;
  TExprType result = operandType;
  switch (operandType) {
    case TExprType::ttString:
      ok = op == opPlus || IsRelational(op);
      break;
    case TExprType::ttFloat:
      ok = op == opMult || op == opDivide || op == opDiv || op == opPlus || op == opMinus || IsRelational(op);
      break;
    case TExprType::ttInteger:
      if (op == opDivide) {
        ok = true;
        result = TExprType::ttFloat;
      } else {
        ok = op == opNot || op == opMult || op == opDiv || op == opMod || op == opAnd || op == opShl ||
             op == opShr || op == opPlus || op == opMinus || op == opOr || op == opXor || IsRelational(op);
      }
      break;
    case TExprType::ttBoolean:
      ok = op == opNot || op == opAnd || op == opOr || op == opXor || op == opEq || op == opNEQ;
      break;
  }
  if (!ok) RaiseFmt("Operator %s incompatible with %s", {OpName(op), TypeName(operandType)});
  return IsRelational(op) ? TExprType::ttBoolean : result;
}

// ---- base node ------------------------------------------------------------

TvqExpression::TvqExpression() { ++InstanceCount; }

TvqExpression::~TvqExpression() {
  --InstanceCount;
  // Whoever sets FData must clear it before the node is freed; the assert is gone when NDEBUG is
  // defined.
  assert(FData == nullptr && "expression node freed while its Data is set");
}

TFieldType TvqExpression::DbFieldType() {
  // Typing can raise, for example for 'a' * 2, where the common type String does not allow opMult;
  // such a node is reported as ftFloat instead.
  try {
    switch (GetExprType()) {
      case TExprType::ttString: return TFieldType::ftString;
      case TExprType::ttInteger: return TFieldType::ftInteger;
      case TExprType::ttBoolean: return TFieldType::ftBoolean;
      case TExprType::ttFloat: return TFieldType::ftFloat;
    }
  } catch (const Exception&) {
  }
  return TFieldType::ftFloat;
}

// The base accessors convert one type into another: Boolean reads as Integer, Integer as Float,
// and each of these as text. A node class must override the accessor of its own type, otherwise
// the base raises.
String TvqExpression::GetAsString() {
  switch (ExprType()) {
    case TExprType::ttFloat: return FloatToStr(Extended(AsFloat()));
    case TExprType::ttInteger: return IntToStr(AsInteger());
    case TExprType::ttBoolean: return NBoolean[AsBoolean() ? 1 : 0];
    default: RaiseFmt("Cannot read %s as String", {TypeName(ExprType())});
  }
}

double TvqExpression::GetAsFloat() {
  TExprType t = ExprType();
  if (t == TExprType::ttInteger || t == TExprType::ttBoolean) return AsInteger();
  RaiseFmt("Cannot read %s as Float", {TypeName(t)});
}

Integer TvqExpression::GetAsInteger() {
  TExprType t = ExprType();
  if (t == TExprType::ttBoolean) return AsBoolean() ? 1 : 0;
  RaiseFmt("Cannot read %s as integer", {TypeName(t)});
}

bool TvqExpression::GetAsBoolean() { RaiseFmt("Cannot read %s as boolean", {TypeName(ExprType())}); }

String TvqFloatLiteral::GetAsString() { return FloatToStr(Extended(FAsFloat)); }

// ---- unary ----------------------------------------------------------------

TvqUnaryOp::TvqUnaryOp(TOperator op, TvqExpression* operand) : FOperand(operand), FOperator(op) {
  if (op != TOperator::opNot && op != TOperator::opPlus && op != TOperator::opMinus)
    RaiseFmt("%s is not simple unary operator", {OpName(op)});
  FOperandType = FOperand->ExprType();
}

TExprType TvqUnaryOp::GetExprType() { return ResultType(FOperator, FOperandType); }

double TvqUnaryOp::GetAsFloat() {
  switch (FOperator) {
    case TOperator::opPlus: return FOperand->AsFloat();
    case TOperator::opMinus: return -FOperand->AsFloat();
    default: return TvqExpression::GetAsFloat();
  }
}

Integer TvqUnaryOp::GetAsInteger() {
  switch (FOperator) {
    case TOperator::opPlus: return FOperand->AsInteger();
    case TOperator::opMinus: return Wrap(-int64_t(FOperand->AsInteger()));
    default:
      if (FOperandType != TExprType::ttInteger) InternalError(6);
      // On an integer NOT flips every bit: NOT TRUNC(5) gives -6.
      return ~FOperand->AsInteger();
  }
}

bool TvqUnaryOp::GetAsBoolean() {
  if (FOperator == TOperator::opNot) return !FOperand->AsBoolean();
  return TvqExpression::GetAsBoolean();
}

// ---- binary ---------------------------------------------------------------

TvqBinaryOp::TvqBinaryOp(TOperator op, TvqExpression* operand1, TvqExpression* operand2)
    : FOperand1(operand1), FOperand2(operand2), FLeftOp(dynamic_cast<TvqBinaryOp*>(operand1)), FOperator(op) {
  // A range test: the operators from opMult to opXor must stay together in TOperator, with opNot
  // before them and the relational ones after.
  if (op < TOperator::opMult || op > TOperator::opXor) RaiseFmt("%s is not a simple binary operator", {OpName(op)});
  // Asking the operands for their types makes a badly typed operand fail during parsing: 'a' * 2
  // alone parses and raises when it is read, but 'a' * 2 + 1 is refused at once.
  FOperandType = CommonType(FOperand1->ExprType(), FOperand2->ExprType());
}

TExprType TvqBinaryOp::GetExprType() { return ResultType(FOperator, FOperandType); }

// A run such as 1+2+...+n parses into a left-deep tree. Its nodes along the
// left edge that are asked through the same accessor are evaluated in a
// loop from the bottom up (left operand first, then each right operand, as
// the recursion would), and freed one at a time, so a long run costs no
// stack.
struct TvqLeftChain {
  // The nodes of type t down the left edge from top, top first.
  static std::vector<TvqBinaryOp*> Of(TvqBinaryOp* top, TExprType t) {
    std::vector<TvqBinaryOp*> chain{top};
    for (;;) {
      // FLeftOp is the left operand seen as a binary node, or null; it owns nothing. The walk also
      // stops where the type changes, because that node must be evaluated in its own type first
      // and then converted.
      TvqBinaryOp* left = chain.back()->FLeftOp;
      if (!left || left->ExprType() != t) return chain;
      chain.push_back(left);
    }
  }
  // get reads the lowest left operand, step joins one right operand. For 1 + 2 + 3 both nodes are
  // Float: get gives 1, the steps 3 and then 6. For 1 + 2 + 'a' the top is String but 1 + 2 is
  // Float, so the chain holds one node: get asks 1 + 2 for its text, 3, and the step gives 3a.
  template <class T, class Get, class Step>
  static T Fold(TvqBinaryOp* top, TExprType t, Get get, Step step) {
    TvqBinaryOp* left = top->FLeftOp;
    if (!left || left->ExprType() != t) return (top->*step)(get(top->FOperand1.get()));
    std::vector<TvqBinaryOp*> chain = Of(top, t);
    T v = get(chain.back()->FOperand1.get());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) v = ((*it)->*step)(std::move(v));
    return v;
  }
  static void Release(TvqExpressionPtr next) {
    // The left operand is taken out of b before b is freed, so the destructor of b finds FOperand1
    // empty and does not recurse. The loop ends at the first node that is not binary, which is
    // freed as next goes out of scope.
    while (auto* b = dynamic_cast<TvqBinaryOp*>(next.get())) {
      TvqExpressionPtr left = std::move(b->FOperand1);
      next = std::move(left);
    }
  }
};

TvqBinaryOp::~TvqBinaryOp() { TvqLeftChain::Release(std::move(FOperand1)); }

String TvqBinaryOp::GetAsString() {
  if (ExprType() != TExprType::ttString) return TvqExpression::GetAsString();
  return TvqLeftChain::Fold<String>(this, TExprType::ttString, [](TvqExpression* e) { return e->AsString(); },
                                    &TvqBinaryOp::StringStep);
}

String TvqBinaryOp::StringStep(String a) {
  if (FOperator != TOperator::opPlus) InternalError(10);
  a += FOperand2->AsString();
  return a;
}

double TvqBinaryOp::GetAsFloat() {
  switch (ExprType()) {
    case TExprType::ttString: return 0;
    case TExprType::ttFloat:
      return TvqLeftChain::Fold<double>(this, TExprType::ttFloat, [](TvqExpression* e) { return e->AsFloat(); },
                                        &TvqBinaryOp::FloatStep);
    default: return TvqExpression::GetAsFloat();
  }
}

double TvqBinaryOp::FloatStep(double a) {
  double b = FOperand2->AsFloat();
  switch (FOperator) {
    case TOperator::opMult: return CheckFloat(a * b);
    case TOperator::opPlus: return CheckFloat(a + b);
    case TOperator::opMinus: return CheckFloat(a - b);
    // Between floats DIV divides like /: the literals in 7 DIV 2 are floats, so it gives 3.5,
    // while TRUNC(7) DIV TRUNC(2) gives 3.
    case TOperator::opDivide: case TOperator::opDiv:
      // A divisor this close to zero gives 0, not an error.
      if (std::fabs(b) < 1e-9) return 0;
      return CheckFloat(a / b);
    default: InternalError(11);
  }
}

Integer TvqBinaryOp::GetAsInteger() {
  switch (ExprType()) {
    // A float result asked for as an integer is rounded, not cut: 5 / 2 gives 2 and 7 / 2 gives 4.
    case TExprType::ttFloat: return RoundHalfEven(AsFloat());
    case TExprType::ttInteger:
      return TvqLeftChain::Fold<Integer>(this, TExprType::ttInteger,
                                         [](TvqExpression* e) { return e->AsInteger(); }, &TvqBinaryOp::IntegerStep);
    default: return TvqExpression::GetAsInteger();
  }
}

Integer TvqBinaryOp::IntegerStep(Integer a) {
  Integer b = FOperand2->AsInteger();
  switch (FOperator) {
    case TOperator::opMult: return Wrap(int64_t(a) * b);
    case TOperator::opDiv:
      if (b == 0) return 0;
      // In 64 bits -2147483648 / -1 is an ordinary division, where 32 bits would overflow; the
      // result wraps to -2147483648.
      return Wrap(int64_t(a) / b);
    case TOperator::opMod:
      if (b == 0) throw EDivByZero("Division by zero");
      return Integer(int64_t(a) % b);
    case TOperator::opAnd: return a & b;
    case TOperator::opOr: return a | b;
    case TOperator::opXor: return a ^ b;
    // The lowest five bits of b count, since shifting 32 bits by 32 or more is undefined: a shift
    // by 33 moves by 1.
    case TOperator::opShl: return Integer(uint32_t(a) << (b & 31));
    // Shifted as unsigned, so zeros come in from the left and -1 shifted by 28 gives 15.
    case TOperator::opShr: return Integer(uint32_t(a) >> (b & 31));
    case TOperator::opPlus: return Wrap(int64_t(a) + b);
    case TOperator::opMinus: return Wrap(int64_t(a) - b);
    default: InternalError(12);
  }
}

bool TvqBinaryOp::GetAsBoolean() {
  if (ExprType() != TExprType::ttBoolean) return TvqExpression::GetAsBoolean();
  return TvqLeftChain::Fold<bool>(this, TExprType::ttBoolean, [](TvqExpression* e) { return e->AsBoolean(); },
                                  &TvqBinaryOp::BooleanStep);
}

bool TvqBinaryOp::BooleanStep(bool a) {
  switch (FOperator) {
    // The right operand is asked only when it decides.
    case TOperator::opAnd: return a && FOperand2->AsBoolean();
    case TOperator::opOr: return a || FOperand2->AsBoolean();
    case TOperator::opXor: return a != FOperand2->AsBoolean();
    default: InternalError(13);
  }
}

// ---- relational -----------------------------------------------------------

TvqRelationalOp::TvqRelationalOp(TOperator op, TvqExpression* operand1, TvqExpression* operand2)
    : FOperand1(operand1), FOperand2(operand2), FOperator(op) {
  if (!IsRelational(op)) RaiseFmt("%s is not relational operator", {OpName(op)});
}

namespace {
template <class T>
bool Relate(TOperator op, const T& a, const T& b) {
  switch (op) {
    case TOperator::opEq: return a == b;
    case TOperator::opNEQ: return a != b;
    case TOperator::opLT: return a < b;
    case TOperator::opGT: return a > b;
    case TOperator::opLTE: return a <= b;
    default: return a >= b;
  }
}
}  // namespace

bool TvqRelationalOp::GetAsBoolean() {
  // Both sides are read in the common type, so one string turns the comparison into text: '10' < 9
  // is TRUE, because the character 1 sorts before 9.
  switch (CommonType(FOperand1->ExprType(), FOperand2->ExprType())) {
    case TExprType::ttFloat: return Relate(FOperator, FOperand1->AsFloat(), FOperand2->AsFloat());
    case TExprType::ttInteger: return Relate(FOperator, FOperand1->AsInteger(), FOperand2->AsInteger());
    case TExprType::ttString: {
      // Byte by byte, case-sensitive, no locale.
      int c = FOperand1->AsString().compare(FOperand2->AsString());
      return Relate(FOperator, c, 0);
    }
    // Booleans can be equal or not, but have no order: TRUE > FALSE raises.
    case TExprType::ttBoolean:
      if (FOperator == TOperator::opEq) return FOperand1->AsBoolean() == FOperand2->AsBoolean();
      if (FOperator == TOperator::opNEQ) return FOperand1->AsBoolean() != FOperand2->AsBoolean();
      RaiseFmt("cannot apply %s to boolean operands", {OpName(FOperator)});
  }
  InternalError(13);
}

String TvqRelationalOp::GetAsString() { return NBoolean[AsBoolean() ? 1 : 0]; }
double TvqRelationalOp::GetAsFloat() { return AsBoolean() ? 1 : 0; }
Integer TvqRelationalOp::GetAsInteger() { return AsBoolean() ? 1 : 0; }

// ---- functions ------------------------------------------------------------

TvqParameterList::~TvqParameterList() {
  // The list owns its parameters and frees them last to first, then empties itself so that no
  // freed pointer stays in it.
  for (Integer i = Count() - 1; i >= 0; --i) FreeObject(Param(i));
  Clear();
}

// Runs at each read, before a parameter is evaluated, because a call with the wrong number or
// types of parameters still parses.
void TvqStringExpression::Check() {
  Integer n = ParameterCount();
  bool ok;
  switch (FOperator) {
    case TSF::sfPos: ok = n == 2; break;
    case TSF::sfCopy: {
      auto intLike = [](TExprType t) { return t == TExprType::ttInteger || t == TExprType::ttBoolean; };
      // COPY takes no float as start or count. Number literals are floats, so the two are written
      // as integers, for example COPY('abc', TRUNC(2), TRUNC(1)).
      ok = n == 3 && intLike(Param(1)->ExprType()) && intLike(Param(2)->ExprType());
      break;
    }
    default: ok = n == 1; break;
  }
  if (!ok) RaiseFmt("Invalid parameter to %s", {NSF[int(FOperator)]});
}

TExprType TvqStringExpression::GetExprType() {
  return FOperator == TSF::sfPos || FOperator == TSF::sfLength ? TExprType::ttInteger : TExprType::ttString;
}

String TvqStringExpression::GetAsString() {
  Check();
  switch (FOperator) {
    case TSF::sfUpper: return UpperCase(Param(0)->AsString());
    case TSF::sfLower: return LowerCase(Param(0)->AsString());
    case TSF::sfCopy: return Copy(Param(0)->AsString(), Param(1)->AsInteger(), Param(2)->AsInteger());
    default: return TvqExpression::GetAsString();
  }
}

Integer TvqStringExpression::GetAsInteger() {
  Check();
  switch (FOperator) {
    case TSF::sfPos: return Pos(Param(0)->AsString(), Param(1)->AsString());
    case TSF::sfLength: return Length(Param(0)->AsString());
    default: return TvqExpression::GetAsInteger();
  }
}

void TvqMathExpression::Check() {
  Integer n = ParameterCount();
  bool ok;
  switch (FOperator) {
    case TMF::mfPi: ok = true; break;
    case TMF::mfPower:
      ok = n == 2 && Param(0)->ExprType() != TExprType::ttString && Param(1)->ExprType() != TExprType::ttString;
      break;
    default: ok = n == 1 && Param(0)->ExprType() != TExprType::ttString; break;
  }
  if (!ok) RaiseFmt("Invalid parameter to %s", {NMF[int(FOperator)]});
}

TExprType TvqMathExpression::GetExprType() {
  return FOperator == TMF::mfTrunc || FOperator == TMF::mfRound ? TExprType::ttInteger : TExprType::ttFloat;
}

double TvqMathExpression::GetAsFloat() {
  Check();
  // PI comes before the read of Param(0), which it need not have. TRUNC and ROUND leave before it
  // too, so that their parameter is evaluated once.
  if (FOperator == TMF::mfPi) return 3.141592653589793;
  if (FOperator == TMF::mfTrunc || FOperator == TMF::mfRound) return AsInteger();
  double x = Param(0)->AsFloat();
  switch (FOperator) {
    case TMF::mfAbs: return std::fabs(x);
    case TMF::mfArcTan: return std::atan(x);
    case TMF::mfCos: return CheckFloat(std::cos(x));
    case TMF::mfSin: return CheckFloat(std::sin(x));
    case TMF::mfExp: return CheckFloat(std::exp(x));
    case TMF::mfFrac: return CheckFloat(x - std::trunc(x));
    case TMF::mfInt: return std::trunc(x);
    case TMF::mfLn:
      // Tested first, because the logarithm of 0 is minus infinity and CheckFloat would report it
      // as an overflow. A negative x gives NaN and the invalid-operation error.
      if (x == 0) throw EZeroDivide("Floating point division by zero");
      return CheckFloat(std::log(x));
    case TMF::mfSqr: return CheckFloat(x * x);
    case TMF::mfSqrt: return CheckFloat(std::sqrt(x));
    case TMF::mfPower: {
      // e raised to y * ln x: defined for x above 0 only.
      double y = Param(1)->AsFloat();
      if (x == 0) throw EZeroDivide("Floating point division by zero");
      // The inner check stops a negative x before the multiplication: POWER(-2, 2) raises rather
      // than giving 4.
      return CheckFloat(std::exp(y * CheckFloat(std::log(x))));
    }
    default: return TvqExpression::GetAsFloat();
  }
}

Integer TvqMathExpression::GetAsInteger() {
  Check();
  switch (FOperator) {
    case TMF::mfTrunc: return TruncToInteger(Param(0)->AsFloat());
    case TMF::mfRound: return RoundHalfEven(Param(0)->AsFloat());
    case TMF::mfAbs: {
      Integer v = Param(0)->AsInteger();
      return v < 0 ? Wrap(-int64_t(v)) : v;
    }
    default: return TvqExpression::GetAsInteger();
  }
}

TvqExpression* TvqTypeCast::Source() {
  if (ParameterCount() < 1) RaiseFmt("Invalid parameter to %s", {NTypeCast[int(FOperator)]});
  return Param(0);
}

String TvqTypeCast::GetAsString() { return Source()->AsString(); }
double TvqTypeCast::GetAsFloat() { return Source()->AsFloat(); }
// The conversion is the source's own: INTEGER(5 / 2) asks the division for an integer and gets 2.
Integer TvqTypeCast::GetAsInteger() { return Source()->AsInteger(); }
bool TvqTypeCast::GetAsBoolean() { return Source()->AsBoolean(); }

TvqExpression* TvqConditional::Chosen() {
  if (ParameterCount() != 3 || Param(0)->ExprType() != TExprType::ttBoolean) Raise("Invalid parameters to If");
  // Only the chosen branch is evaluated, so IF can guard a logarithm that would otherwise raise:
  // IF(X > 0, LN(X), 0).
  return Param(0)->AsBoolean() ? Param(1) : Param(2);
}

TExprType TvqConditional::GetExprType() {
  if (ParameterCount() != 3) Raise("Invalid parameters to If");
  // The type is that of the second parameter whichever branch is chosen, so typing a formula does
  // not evaluate the condition.
  return Param(1)->ExprType();
}

String TvqConditional::GetAsString() { return Chosen()->AsString(); }
double TvqConditional::GetAsFloat() { return Chosen()->AsFloat(); }
Integer TvqConditional::GetAsInteger() { return Chosen()->AsInteger(); }
bool TvqConditional::GetAsBoolean() { return Chosen()->AsBoolean(); }

// Expects the name in upper case, as ReadWord makes it, and answers null for a name it does not
// know, which leaves params with the caller. A node that is made takes the list.
TvqExpression* StandardFunctions(const String& name, TvqParameterList* params) {
  if (name == "IF") {
    if (!params || params->Count() != 3) Raise("语法错");
    return Create<TvqConditional>(params);
  }
  for (int i = 0; i < 4; ++i)
    if (name == NTypeCast[i]) return Create<TvqTypeCast>(params, TExprType(i));
  for (int i = 0; i < 14; ++i)
    if (name == NMF[i]) return Create<TvqMathExpression>(params, TMF(i));
  for (int i = 0; i < 5; ++i)
    if (name == NSF[i]) return Create<TvqStringExpression>(params, TSF(i));
  return nullptr;
}

// ---- the parser -----------------------------------------------------------

namespace {

// Holds only the text and the position of one parse; the levels below are
// the grammar's, each freeing what it built when it fails.
class TExprParser {
 public:
  // The text ends at the first zero character, if there is one; Cur() answers that character for
  // the end, so none may occur inside.
  TExprParser(const String& text, TIdentifierFunction callback)
      : FText(text.substr(0, text.find('\0'))), FCallback(callback) {}

  TvqExpressionPtr Parse() {
    // Null for a blank text, which then passes the end test, so the caller gets an empty pointer
    // and no error.
    TvqExpressionPtr root = Expression();
    // Also a text that starts with ")" or "," yields no tree yet stops early.
    if (!AtEnd()) Raise("incorrect syntax");
    return root;
  }

 private:
  struct TWord {
    TTokType Kind;
    TOperator Op = TOperator::opNot;
    bool Value = false;
    String Text;
  };

  const String FText;
  size_t FPos = 0;
  int FDepth = 0;
  TIdentifierFunction FCallback;

  bool AtEnd() const { return FPos >= FText.size(); }
  char Cur() const { return AtEnd() ? '\0' : FText[FPos]; }
  String CurText() const { return AtEnd() ? String() : String(1, FText[FPos]); }
  bool EndOfLevel() const { return AtEnd() || Cur() == ')' || Cur() == ','; }
  static bool IsBlank(char c) { return uint8_t(c) >= 1 && uint8_t(c) <= 32; }
  // Compared as uint8_t: where char is signed, the bytes above 127 of a Chinese field name are
  // negative and would fail the test. Besides letters this lets in everything above @, such as the
  // underscore.
  static bool IsIdentChar(char c) { return uint8_t(c) > uint8_t('@') || (c >= '0' && c <= '9'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(FText[FPos])) ++FPos;
  }

  TWord ReadWord(bool forceIdentifier) {
    TWord w;
    size_t start = FPos;
    // By character: the trail byte of a double-byte character may be "@"
    // or lower, which is no identifier character on its own.
    while (!AtEnd() && IsIdentChar(FText[FPos])) FPos += GBKCharLength(FText, FPos);
    // Identifiers are upper-cased as well, so the callback receives TOTAL for total.
    w.Text = UpperCase(FText.substr(start, FPos - start));
    w.Kind = TTokType::ttIdentifier;
    if (forceIdentifier) return w;
    for (int i = 0; i < 18; ++i) {
      if (w.Text == OpTokens[i]) {
        w.Kind = TTokType::ttOperator;
        w.Op = TOperator(i);
        return w;
      }
    }
    if (w.Text == NBoolean[0] || w.Text == NBoolean[1]) {
      w.Kind = TTokType::ttBooleanLiteral;
      w.Value = w.Text == NBoolean[1];
    }
    return w;
  }

  static TvqExpressionPtr Wrap(TvqExpression* node) { return TvqExpressionPtr(node); }
  // A node constructor owns its operands from the start: when it raises,
  // they go with it, so the holders let go before the call.
  static TvqExpressionPtr Binary(TOperator op, TvqExpressionPtr& a, TvqExpressionPtr b) {
    TvqExpression* left = a.release();
    return Wrap(Create<TvqBinaryOp>(op, left, b.release()));
  }

  TvqExpressionPtr Expression() {
    SkipBlanks();
    if (EndOfLevel()) return nullptr;
    // A comparison binds loosest, so X = 1 AND Y = 2 reads 1 AND Y as the right side and then
    // fails at the second =; each comparison needs its own parentheses.
    TvqExpressionPtr result = Simple();
    if (Cur() == '<' || Cur() == '=' || Cur() == '>') {
      String op(1, Cur());
      ++FPos;
      // At most two characters are taken, and the pair must be in the list below: => and == are
      // refused.
      if (Cur() == '<' || Cur() == '=' || Cur() == '>') op += FText[FPos++];
      TOperator rel;
      if (op == "=") rel = TOperator::opEq;
      else if (op == "<>") rel = TOperator::opNEQ;
      else if (op == "<") rel = TOperator::opLT;
      else if (op == ">") rel = TOperator::opGT;
      else if (op == "<=") rel = TOperator::opLTE;
      else if (op == ">=") rel = TOperator::opGTE;
      else RaiseFmt("%s not a valid operator", {op});
      TvqExpressionPtr right = Simple();
      TvqExpression* left = result.release();
      result = Wrap(Create<TvqRelationalOp>(rel, left, right.release()));
    }
    SkipBlanks();
    if (!EndOfLevel()) {
      // Text after a complete expression. The leftover is parsed as the
      // original did, so that its own errors keep their texts; whatever
      // it yields, the formula is refused rather than cut short.
      TvqExpressionPtr rest = Simple();
      // Reached when the leftover itself parses, as in 1 NOT 2.
      Raise("incorrect syntax");
    }
    return result;
  }

  TvqExpressionPtr Simple() {
    TvqExpressionPtr result = Term();
    SkipBlanks();
    if (AtEnd()) return result;
    char c = Cur();
    if (c == '+' || c == '-') {
      // Each round takes the tree so far as left operand: 10 - 3 - 2 becomes (10 - 3) - 2 and
      // gives 5.
      while (Cur() == '+' || Cur() == '-') {
        TOperator op = Cur() == '+' ? TOperator::opPlus : TOperator::opMinus;
        ++FPos;
        result = Binary(op, result, Term());
      }
      return result;
    }
    if (c == '*' || c == '/' || c == '<' || c == '=' || c == '>') return result;
    if (IsIdentChar(c)) {
      size_t start = FPos;
      TWord w = ReadWord(false);
      if (w.Kind == TTokType::ttIdentifier) RaiseFmt("Identifier %s not allowed here", {w.Text});
      if (w.Kind == TTokType::ttBooleanLiteral) Raise("Boolean literal not allowed here");
      // Returns after one OR or XOR, so A OR B OR C is refused and is written (A OR B) OR C.
      if (w.Op == TOperator::opOr || w.Op == TOperator::opXor) return Binary(w.Op, result, Term());
      FPos = start;
    }
    return result;
  }

  // Nesting (parentheses, signs, NOT, parameters, the right-associative
  // operators) is bounded so that a hostile text cannot exhaust the stack;
  // no formula a user writes comes near it. Runs of + - * / are loops.
  static constexpr int kMaxNesting = 256;
  struct TNest {
    TExprParser& P;
    explicit TNest(TExprParser& p) : P(p) {
      // Term and Factor each count one, so a pair of parentheses costs two: a number in 127 pairs
      // reaches 256 and passes, one in 128 raises.
      if (++P.FDepth > kMaxNesting) Raise("incorrect syntax");
    }
    ~TNest() { --P.FDepth; }
  };

  TvqExpressionPtr Term() {
    TNest nest(*this);
    TvqExpressionPtr result = Factor();
    for (;;) {
      SkipBlanks();
      if (EndOfLevel()) return result;
      char c = Cur();
      if (c == '*' || c == '/') {
        ++FPos;
        // The right operand is one Factor, so * and / run left to right: 8 / 4 / 2 gives 1.
        result = Binary(c == '*' ? TOperator::opMult : TOperator::opDivide, result, Factor());
        continue;
      }
      if (c == '+' || c == '-' || c == '<' || c == '=' || c == '>') return result;
      if (!IsIdentChar(c)) RaiseFmt("char %s in input stream", {CurText()});
      size_t start = FPos;
      TWord w = ReadWord(false);
      if (w.Kind == TTokType::ttIdentifier) RaiseFmt("Identifier %s not allowed here", {w.Text});
      if (w.Kind == TTokType::ttBooleanLiteral) Raise("Boolean literal not allowed here");
      switch (w.Op) {
        // For integers 20, 6 and 2, 20 DIV 6 DIV 2 is read as 20 DIV (6 DIV 2), which gives 6, not
        // 1.
        case TOperator::opDiv: case TOperator::opMod: case TOperator::opAnd:
        case TOperator::opShl: case TOperator::opShr:
          // These take the whole following Term: right-associative.
          result = Binary(w.Op, result, Term());
          continue;
        default:
          // OR, XOR and NOT are not for this level; going back to the start of the word lets
          // Simple read it again.
          FPos = start;
          return result;
      }
    }
  }

  TvqExpressionPtr Number() {
    String num;
    TNScan state = TNScan::nsMantissa;
    auto add = [&](char c) {
      num += c;
      ++FPos;
      if (num.size() > 28) Raise("Bad numeric format");
    };
    for (;;) {
      char c = Cur();
      // 1E-5 runs through the states like this: 1 in nsMantissa, E to nsExpFound, - accepted once
      // right after the E, 5 to nsFound. A character that cannot belong to a number ends it,
      // except in nsExpFound, where a digit must still come; 1E+5 is refused there.
      if (state == TNScan::nsMantissa || state == TNScan::nsDPFound) {
        if (IsDigit(c)) add(c);
        else if (c == '.' && state == TNScan::nsMantissa) add(c), state = TNScan::nsDPFound;
        else if (c == '.') Raise("Bad numeric format");
        else if (c == 'E' || c == 'e') add('E'), state = TNScan::nsExpFound;
        else break;
      } else if (state == TNScan::nsExpFound) {
        if (c == '-' && num.back() == 'E') add(c);
        else if (IsDigit(c)) add(c), state = TNScan::nsFound;
        else Raise("Bad numeric format");
      } else {
        if (IsDigit(c)) add(c);
        else if (c == '.' || c == 'E' || c == 'e') Raise("Bad numeric format");
        else break;
      }
    }
    // The platform's conversion; a value beyond a double overflows, as the
    // FPU's store of the converted value did.
    double v = CheckFloat(double(StrToFloat(num)));
    return Wrap(Create<TvqFloatLiteral>(v));
  }

  TvqExpressionPtr StringLiteral() {
    ++FPos;  // the opening quote
    String s;
    for (;;) {
      if (AtEnd()) Raise("Unterminated string");
      char c = FText[FPos++];
      if (c == '\'') {
        // Two quotes in a row stand for one: 'it''s' gives it's. A single one closes the literal.
        if (Cur() != '\'') break;
        ++FPos;
      }
      if (s.size() >= 256) Raise("String too long");
      s += c;
    }
    return Wrap(Create<TvqStringLiteral>(s));
  }

  TvqExpressionPtr Factor() {
    TNest nest(*this);
    SkipBlanks();
    char c = Cur();
    if (AtEnd()) Raise("Unexpected end of factor");
    if (c == '+' || c == '-') {
      ++FPos;
      // The sign takes one Factor, so it binds tighter than the binary operators: 2 - -3 gives 5.
      TvqExpressionPtr operand = Factor();
      return Wrap(Create<TvqUnaryOp>(c == '+' ? TOperator::opPlus : TOperator::opMinus, operand.release()));
    }
    if (c == '\'') return StringLiteral();
    if (IsDigit(c)) return Number();
    if (c == '(') {
      ++FPos;
      TvqExpressionPtr inner = Expression();
      if (Cur() != ')') Raise(" ) expected");
      // An empty pair of parentheses has no value to give.
      if (!inner) RaiseFmt("Syntax error [%s]", {CurText()});
      ++FPos;
      return inner;
    }
    if (c == '&' || IsIdentChar(c)) return Word();
    RaiseFmt("Syntax error [%s]", {CurText()});
  }

  TvqExpressionPtr Word() {
    bool amp = Cur() == '&';
    if (amp) ++FPos;
    TWord w = ReadWord(amp);
    if (w.Kind == TTokType::ttOperator) {
      if (w.Op != TOperator::opNot) RaiseFmt("%s not allowed here", {OpName(w.Op)});
      if (!AtEnd()) ++FPos;  // the one character after NOT, normally a blank
      // NOT takes one Factor, so NOT A AND B means (NOT A) AND B.
      TvqExpressionPtr operand = Factor();
      return Wrap(Create<TvqUnaryOp>(TOperator::opNot, operand.release()));
    }
    if (w.Kind == TTokType::ttBooleanLiteral) return Wrap(Create<TvqBooleanLiteral>(w.Value));
    SkipBlanks();
    TOwned<TvqParameterList> params;
    if (Cur() == '(') {
      // & marks a plain identifier, such as a field called LENGTH, which cannot take parameters.
      if (amp) RaiseFmt("Syntax error [%s]", {CurText()});
      params = MakeOwned<TvqParameterList>();
      do {
        ++FPos;  // the "(" or ","
        // Expression stops at the next comma or closing parenthesis. An empty slot gives null and
        // is refused, so a function without parameters is written without parentheses, as PI.
        TvqExpressionPtr p = Expression();
        if (!p) RaiseFmt("Syntax error [%s]", {CurText()});
        params->AddParam(p.release());
      } while (Cur() == ',');
      if (Cur() != ')') Raise("Incorrectly formed parameters");
      ++FPos;
    }
    TvqExpression* node = nullptr;
    if (!amp) node = StandardFunctions(w.Text, params.get());
    // The callback is asked second, so the standard names win unless & is written. It must leave
    // the list alone when it answers null, because params still frees it on the error below.
    if (!node && FCallback) node = FCallback(w.Text, params.get());
    if (!node) RaiseFmt("Unknown Identifier %s", {w.Text});
    params.release();  // the node took the list
    return Wrap(node);
  }
};

}  // namespace

TvqExpressionPtr CreateExpression(const String& text, TIdentifierFunction identifierFunction) {
  try {
    return TExprParser(text, identifierFunction).Parse();
  } catch (const EExpression&) {
    throw;
  } catch (const Exception& e) {
    // Errors of other classes, such as EOverflow from a number literal, become an EExpression with
    // the same text. This covers parsing; errors during evaluation, such as EDivByZero from MOD,
    // are not converted here.
    throw EExpression(e.Message());
  }
}
