// uvqVariant: the value helpers under every filter, sort, group and storage
// routine of the framework, and the tagged variant stream.
//
// - VarCompare / VarCompareEx / VarArrayCompare: three-way comparisons with
//   fixed places for Null and arrays. A conversion error between two values
//   that cannot be compared answers -1, in BOTH directions: these are not
//   strict weak orders. Never hand them to std::sort or an ordered
//   container; TList::Sort (a merge sort) and the binary searches of this
//   library are safe with any answers.
// - Like / LikeStr: the LIKE matcher (GBK double-byte aware), and the
//   classification of a LIKE pattern.
// - The tagged variant stream (WriteVariantProc / ReadVariantProc): the one
//   binary form of a single variant; its bytes are documented in
//   uvqVariant.cpp next to the reader and the writer. The readers trust
//   nothing: a negative length or count, or one larger than the bytes left,
//   raises EReadError "输入流错误" before anything is allocated, and a read
//   that fails leaves the target variable as it was.
// - The fixed-width helpers write the untagged little-endian scalars of the
//   same formats.
#pragma once

#include "foundation/uvqDbDefines.h"
#include "platform/classes/ComponentStream.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Variant.h"

// ---- comparison ---------------------------------------------------------

Integer VarCompare(const Variant& A, const Variant& B);
Integer VarCompareEx(const Variant& A, const Variant& B);
Integer VarArrayCompare(const Variant& A, const Variant& B);
bool VarEquals(const Variant& A, const Variant& B);

// ---- pattern matching ---------------------------------------------------

bool Like(const char* Text, Integer TextLength, const char* Pattern, Integer PatternLength, char Percent,
          char Underscore, char Escape);
// Like over whole strings, escape fixed to backslash.
bool LikeStr(const String& Text, const String& Pattern, char Percent, char Underscore);
// Every run of two or more C becomes one C.
void PreparePatternStr(String& S, char C);

// A LIKE pattern prepared once for matching many texts, each as if both
// sides were upper-cased (Latin letters of single-byte characters): the
// answers are LikeStr(AnsiUpperCase(text), AnsiUpperCase(pattern), ...)
// without building either. A plain single-byte literal between wildcards
// at its ends ("abc", "abc%", "%abc", "%abc%") is searched for directly,
// folding the text as it is read; any other pattern upper-cases the text
// into a buffer kept from text to text and runs the matcher.
class TvqLikePattern {
 public:
  void Prepare(std::string_view APattern, char APercent, char AUnderscore);
  bool Matches(std::string_view AText);

 private:
  enum class TForm : uint8_t { lfGeneral, lfExact, lfPrefix, lfSuffix, lfContains };
  String FPattern;  // upper-cased
  String FLiteral;  // upper-cased, without the wildcards at its ends
  String FBuffer;
  TForm FForm = TForm::lfGeneral;
  char FPercent = '%';
  char FUnderscore = '_';
};

// The criteria model's upper-casing (as AnsiUpperCase) into a buffer that
// a caller reuses from text to text.
void UpperCaseInto(std::string_view S, String& Out);
uvqDbDefines::TvqFilterLikeOperator LikeOperatorByPattern(String& S, char C);

// ---- dates --------------------------------------------------------------

// The date part of D, its fraction dropped toward zero.
TDateTime DateOf(TDateTime D);
// The first day of the locale's week, 0 = Sunday .. 6 = Saturday.
Integer GetStartOfWeek();
TDateTime GetStartDateOfWeek(TDateTime D);

// ---- array values of filter conditions ----------------------------------

void VarBetweenArrayCreate(const Variant& V1, const Variant& V2, Variant& R);
void VarListArrayCreate(const Variant& V, Variant& R);
void VarListArrayAddValue(Variant& A, const Variant& V);

// ---- tests --------------------------------------------------------------

bool VarIsSoftNull(const Variant& V);
bool VarTypeIsCurrency(TVarType T);
bool VarTypeIsDate(TVarType T);
bool VarIsDate(const Variant& V);

// ---- the tagged variant stream ------------------------------------------

// The tags are the platform's component-stream value types (TStreamValueType,
// ComponentStream.h).
void WriteVariantProc(TStream& Stream, const Variant& V);
void ReadVariantProc(TStream& Stream, Variant& V);
Variant ReadVariantFunc(TStream& Stream);

// ---- fixed-width helpers (no tag, little-endian) ------------------------

void WriteBooleanProc(TStream& Stream, bool Value);
void ReadBooleanProc(TStream& Stream, bool& Value);
bool ReadBooleanFunc(TStream& Stream);
void WriteByteProc(TStream& Stream, Byte Value);
void ReadByteProc(TStream& Stream, Byte& Value);
Byte ReadByteFunc(TStream& Stream);
void WriteSmallIntProc(TStream& Stream, SmallInt Value);
void ReadSmallIntProc(TStream& Stream, SmallInt& Value);
SmallInt ReadSmallIntFunc(TStream& Stream);
void WriteWordProc(TStream& Stream, Word Value);
void ReadWordProc(TStream& Stream, Word& Value);
Word ReadWordFunc(TStream& Stream);
void WriteIntegerProc(TStream& Stream, Integer Value);
void ReadIntegerProc(TStream& Stream, Integer& Value);
Integer ReadIntegerFunc(TStream& Stream);
void WriteLargeIntProc(TStream& Stream, Int64 Value);
void ReadLargeIntProc(TStream& Stream, Int64& Value);
Int64 ReadLargeIntFunc(TStream& Stream);
// 10 bytes: the x87 80-bit extended float.
void WriteFloatProc(TStream& Stream, Extended Value);
void ReadFloatProc(TStream& Stream, Extended& Value);
void WriteDateTimeProc(TStream& Stream, TDateTime Value);
void ReadDateTimeProc(TStream& Stream, TDateTime& Value);
TDateTime ReadDateTimeFunc(TStream& Stream);
// The amount times 10000 as a signed 64-bit integer.
void WriteCurrencyProc(TStream& Stream, Currency Value);
void ReadCurrencyProc(TStream& Stream, Currency& Value);
void WriteStringProc(TStream& Stream, const String& Value);
void ReadStringProc(TStream& Stream, String& Value);
String ReadStringFunc(TStream& Stream);
void WriteWideStringProc(TStream& Stream, const WideString& Value);
void ReadWideStringProc(TStream& Stream, WideString& Value);
WideString ReadWideStringFunc(TStream& Stream);
