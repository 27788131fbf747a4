// uvqExpressions: the formula language of calculated columns and footers.
//
// CreateExpression parses a text into a typed tree of nodes that evaluates
// as a string, a float, an integer or a Boolean. Callers resolve their own
// identifiers through a callback and may derive their own function nodes
// from TvqFunction. The caller owns the tree it gets back; every node owns
// its operands and parameter lists.
//
// Guarantees beyond the original: the whole text is consumed or the parse
// fails ("incorrect syntax" for text left over after a complete
// expression, where the original silently kept only the last piece); a
// cast without a parameter raises "Invalid parameter to %s"; an empty pair
// of parentheses raises "Syntax error [)]". Every error is EExpression and
// a failed parse leaves no node behind.
#pragma once

#include "platform/classes/Classes.h"
#include "platform/db/FieldBytes.h"

KELO_EXCEPTION(EExpression, Exception);

enum class TExprType : uint8_t { ttString = 0, ttFloat = 1, ttInteger = 2, ttBoolean = 3 };

enum class TOperator : uint8_t {
  opNot, opMult, opDivide, opDiv, opMod, opAnd, opShl, opShr, opPlus, opMinus, opOr, opXor,
  opEq, opNEQ, opLT, opGT, opLTE, opGTE
};

enum class TTokType : uint8_t { ttIdentifier = 0, ttOperator = 1, ttBooleanLiteral = 2 };
enum class TNScan : uint8_t { nsMantissa = 0, nsDPFound = 1, nsExpFound = 2, nsFound = 3 };

enum class TMF : uint8_t {
  mfTrunc, mfRound, mfAbs, mfArcTan, mfCos, mfExp, mfFrac, mfInt, mfLn, mfPi, mfSin, mfSqr, mfSqrt, mfPower
};
enum class TSF : uint8_t { sfUpper, sfLower, sfCopy, sfPos, sfLength };

// Names used in messages and by the scanner.
extern const char* const NExprType[4];
extern const char* const OpTokens[18];
extern const char* const NOperator[18];
extern const char* const NMF[14];
extern const char* const NSF[5];
extern const char* const NTypeCast[4];
extern const char* const NBoolean[2];

TExprType CommonType(TExprType a, TExprType b);
// The type of an operator applied to operands of a type; raises
// "Operator %s incompatible with %s".
TExprType ResultType(TOperator op, TExprType operandType);

// The number of live nodes.
extern Integer InstanceCount;

class TvqExpression : public TObject {
 public:
  TvqExpression();
  ~TvqExpression() override;

  String AsString() { return GetAsString(); }
  double AsFloat() { return GetAsFloat(); }
  Integer AsInteger() { return GetAsInteger(); }
  bool AsBoolean() { return GetAsBoolean(); }
  TExprType ExprType() { return GetExprType(); }
  // The dataset field type of the result; ftFloat when asking raises.
  TFieldType DbFieldType();

  // Free for the caller's use; must be nil again when the node is freed.
  void* Data() const { return FData; }
  void SetData(void* data) { FData = data; }

  virtual String GetAsString();
  virtual double GetAsFloat();
  virtual Integer GetAsInteger();
  virtual bool GetAsBoolean();
  virtual TExprType GetExprType() = 0;

 private:
  void* FData = nullptr;
};

using TvqExpressionPtr = TOwned<TvqExpression>;

class TvqStringLiteral : public TvqExpression {
 public:
  explicit TvqStringLiteral(const String& value) : FAsString(value) {}
  String GetAsString() override { return FAsString; }
  TExprType GetExprType() override { return TExprType::ttString; }

 private:
  String FAsString;
};

class TvqFloatLiteral : public TvqExpression {
 public:
  explicit TvqFloatLiteral(double value) : FAsFloat(value) {}
  String GetAsString() override;
  double GetAsFloat() override { return FAsFloat; }
  TExprType GetExprType() override { return TExprType::ttFloat; }

 private:
  double FAsFloat;
};

class TvqBooleanLiteral : public TvqExpression {
 public:
  explicit TvqBooleanLiteral(bool value) : FAsBoolean(value) {}
  String GetAsString() override { return NBoolean[FAsBoolean ? 1 : 0]; }
  double GetAsFloat() override { return FAsBoolean ? 1 : 0; }
  Integer GetAsInteger() override { return FAsBoolean ? 1 : 0; }
  bool GetAsBoolean() override { return FAsBoolean; }
  TExprType GetExprType() override { return TExprType::ttBoolean; }

 private:
  bool FAsBoolean;
};

class TvqUnaryOp : public TvqExpression {
 public:
  // Takes the operand. Only opNot, opPlus and opMinus.
  TvqUnaryOp(TOperator op, TvqExpression* operand);
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override;

  TvqExpression* Operand() const { return FOperand.get(); }
  TOperator Operator() const { return FOperator; }
  TExprType OperandType() const { return FOperandType; }

 private:
  TvqExpressionPtr FOperand;
  TExprType FOperandType;
  TOperator FOperator;
};

class TvqBinaryOp : public TvqExpression {
 public:
  // Takes both operands. Only opMult .. opXor.
  TvqBinaryOp(TOperator op, TvqExpression* operand1, TvqExpression* operand2);
  ~TvqBinaryOp() override;
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override;

  TvqExpression* Operand1() const { return FOperand1.get(); }
  TvqExpression* Operand2() const { return FOperand2.get(); }
  TOperator Operator() const { return FOperator; }
  TExprType OperandType() const { return FOperandType; }

 private:
  friend struct TvqLeftChain;
  // One node's operation with the left operand's value already known.
  String StringStep(String a);
  double FloatStep(double a);
  Integer IntegerStep(Integer a);
  bool BooleanStep(bool a);

  TvqExpressionPtr FOperand1, FOperand2;
  // The left operand when it is a binary operation itself: every
  // evaluation asks, and the operand is fixed from construction.
  TvqBinaryOp* FLeftOp;
  TOperator FOperator;
  TExprType FOperandType;
};

class TvqRelationalOp : public TvqExpression {
 public:
  // Takes both operands. Only opEq .. opGTE.
  TvqRelationalOp(TOperator op, TvqExpression* operand1, TvqExpression* operand2);
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override { return TExprType::ttBoolean; }

  TvqExpression* Operand1() const { return FOperand1.get(); }
  TvqExpression* Operand2() const { return FOperand2.get(); }
  TOperator Operator() const { return FOperator; }

 private:
  TvqExpressionPtr FOperand1, FOperand2;
  TOperator FOperator;
};

// The parameter nodes of a function, in order; owns them.
class TvqParameterList : public TList {
 public:
  ~TvqParameterList() override;
  TvqExpression* Param(Integer index) const { return static_cast<TvqExpression*>(Get(index)); }
  // Takes the node.
  void AddParam(TvqExpression* node) { Add(node); }
};

class TvqFunction : public TvqExpression {
 public:
  // Takes the list (which may be nil).
  explicit TvqFunction(TvqParameterList* params) : FParameterList(params) {}
  Integer ParameterCount() const { return FParameterList ? FParameterList->Count() : 0; }
  TvqExpression* Param(Integer index) const { return FParameterList->Param(index); }
  TvqParameterList* ParameterList() const { return FParameterList.get(); }

 private:
  TOwned<TvqParameterList> FParameterList;
};

class TvqStringExpression : public TvqFunction {
 public:
  TvqStringExpression(TvqParameterList* params, TSF op) : TvqFunction(params), FOperator(op) {}
  String GetAsString() override;
  Integer GetAsInteger() override;
  TExprType GetExprType() override;

 private:
  void Check();
  TSF FOperator;
};

class TvqMathExpression : public TvqFunction {
 public:
  TvqMathExpression(TvqParameterList* params, TMF op) : TvqFunction(params), FOperator(op) {}
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  TExprType GetExprType() override;

 private:
  void Check();
  TMF FOperator;
};

class TvqTypeCast : public TvqFunction {
 public:
  TvqTypeCast(TvqParameterList* params, TExprType op) : TvqFunction(params), FOperator(op) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override { return FOperator; }

 private:
  TvqExpression* Source();
  TExprType FOperator;
};

class TvqConditional : public TvqFunction {
 public:
  explicit TvqConditional(TvqParameterList* params) : TvqFunction(params) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override;

 private:
  TvqExpression* Chosen();
};

// The caller's resolver of identifiers: (upper-cased name, parameter list or
// nil) -> a new node, or nil. A node returned takes over the list.
using TIdentifierFunction = Delegate<TvqExpression*(const String& identifier, TvqParameterList* params)>;

// The tree for the text; nil for an empty or all-blank text.
TvqExpressionPtr CreateExpression(const String& text, TIdentifierFunction identifierFunction = nullptr);
// The built-in function node for an upper-case name (taking the list), or
// nil (the list stays the caller's).
TvqExpression* StandardFunctions(const String& name, TvqParameterList* params);
