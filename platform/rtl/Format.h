// Format: the original's printf-like formatter (%d %u %x %s %f %e %g %n %m
// %p, width, precision, "*" and index specifiers) over a list of tagged
// arguments.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/rtl/System.h"

// One argument of Format: an integer, a float, a text or a pointer.
struct TVarRec {
  enum Kind { vkInteger, vkExtended, vkString, vkPointer, vkChar } VType;
  Int64 VInteger = 0;
  Extended VExtended = 0;
  std::string_view VString;
  const void* VPointer = nullptr;

  TVarRec(int v) : VType(vkInteger), VInteger(v) {}
  TVarRec(long v) : VType(vkInteger), VInteger(v) {}
  TVarRec(long long v) : VType(vkInteger), VInteger(v) {}
  TVarRec(unsigned v) : VType(vkInteger), VInteger(v) {}
  TVarRec(unsigned long v) : VType(vkInteger), VInteger(Int64(v)) {}
  TVarRec(double v) : VType(vkExtended), VExtended(v) {}
  TVarRec(long double v) : VType(vkExtended), VExtended(v) {}
  TVarRec(char v) : VType(vkChar), VInteger(static_cast<unsigned char>(v)) {}
  TVarRec(const char* v) : VType(vkString), VString(v ? v : "") {}
  TVarRec(const String& v) : VType(vkString), VString(v) {}
  TVarRec(std::string_view v) : VType(vkString), VString(v) {}
  TVarRec(const void* v) : VType(vkPointer), VPointer(v) {}
};

// Raises EConvertError "Format '%s' invalid or incompatible with argument"
// for a specifier that does not match its argument or a missing argument.
String Format(std::string_view fmt, std::initializer_list<TVarRec> args);
