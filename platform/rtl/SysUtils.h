// Exceptions and the small string and path helpers of the original's
// SysUtils that every layer uses. Messages are GBK texts.
//
// Reproduced: the exception class names the system's code catches, Trim's
// rule (everything up to and including the space character is white),
// UpperCase/LowerCase/SameText/CompareText that fold Latin letters only and
// step over double-byte characters, path helpers with '/' as the delimiter. Left out: everything the system's code does not call.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/rtl/System.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message) : FMessage(std::move(message)) {}
  ~Exception() override = default;
  const char* what() const noexcept override { return FMessage.c_str(); }
  const String& Message() const { return FMessage; }
  void SetMessage(String m) { FMessage = std::move(m); }
  // The class name as the original reported it ("EConvertError").
  virtual const char* ClassName() const { return "Exception"; }

 private:
  String FMessage;
};

#define KELO_EXCEPTION(Name, Base)                                 \
  class Name : public Base {                                       \
   public:                                                         \
    using Base::Base;                                              \
    const char* ClassName() const override { return #Name; }       \
  }

// Silent exception: Application.HandleException shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
  const char* ClassName() const override { return "EAbort"; }
};

KELO_EXCEPTION(EConvertError, Exception);
KELO_EXCEPTION(EInOutError, Exception);
KELO_EXCEPTION(EOSError, Exception);
KELO_EXCEPTION(EExternal, Exception);
KELO_EXCEPTION(EIntError, EExternal);
KELO_EXCEPTION(EDivByZero, EIntError);
KELO_EXCEPTION(ERangeError, EIntError);
KELO_EXCEPTION(EIntOverflow, EIntError);
KELO_EXCEPTION(EMathError, EExternal);
KELO_EXCEPTION(EInvalidOp, EMathError);
KELO_EXCEPTION(EZeroDivide, EMathError);
KELO_EXCEPTION(EOverflow, EMathError);
KELO_EXCEPTION(EUnderflow, EMathError);
KELO_EXCEPTION(EInvalidPointer, Exception);
KELO_EXCEPTION(EInvalidCast, Exception);
KELO_EXCEPTION(EAssertionFailed, Exception);
KELO_EXCEPTION(EAccessViolation, EExternal);
KELO_EXCEPTION(EVariantError, Exception);
KELO_EXCEPTION(EListError, Exception);
KELO_EXCEPTION(EStringListError, Exception);
KELO_EXCEPTION(EIntfCastError, Exception);
KELO_EXCEPTION(ENotSupportedException, Exception);
// An operation that the object's present state forbids, and an insertion
// that a list refuses.
KELO_EXCEPTION(EInvalidOperation, Exception);
KELO_EXCEPTION(EInvalidInsert, Exception);
// The stream family: declared here so that the file layer (platform/os)
// raises them without depending on the stream classes above it.
KELO_EXCEPTION(EComponentError, Exception);
KELO_EXCEPTION(EStreamError, Exception);
KELO_EXCEPTION(EFileStreamError, EStreamError);
KELO_EXCEPTION(EFCreateError, EFileStreamError);
KELO_EXCEPTION(EFOpenError, EFileStreamError);
KELO_EXCEPTION(EReadError, EStreamError);
KELO_EXCEPTION(EWriteError, EStreamError);
KELO_EXCEPTION(EClassNotFound, EFileStreamError);

// Raises EAbort.
[[noreturn]] void Abort();

// White space for Trim is every byte up to and including ' ' (controls too).
String Trim(std::string_view s);
String TrimLeft(std::string_view s);
String TrimRight(std::string_view s);

// The one rule for runtime names (fields, components, parameters, print
// items, keys of name=value and ini files): equal ignoring the case of Latin
// letters, a GBK double-byte character being one unit whose trail byte is
// never folded. CompareText orders consistently with SameText (byte order of
// the upper-cased texts), and UpperCase gives a key for maps and hashes.
String UpperCase(std::string_view s);
String LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);

// Paths use '/'. "Backslash" helpers of the original add the delimiter.
constexpr char PathDelim = '/';
String IncludeTrailingPathDelimiter(std::string_view path);
String ExcludeTrailingPathDelimiter(std::string_view path);
String ExtractFilePath(std::string_view fileName);   // with the delimiter
String ExtractFileDir(std::string_view fileName);    // without it
String ExtractFileName(std::string_view fileName);
String ExtractFileExt(std::string_view fileName);    // ".txt", with the dot
String ChangeFileExt(std::string_view fileName, std::string_view ext);

String StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);
