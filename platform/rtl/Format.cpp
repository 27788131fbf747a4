// Format's specifier parser and argument conversions: see Format.h.
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Walks one format string; `Next` is the argument the next specifier
// without an index takes.
class TFormatter {
 public:
  // Copies the argument records but only views the format text, which must outlive the formatter.
  TFormatter(std::string_view fmt, std::initializer_list<TVarRec> args) : FFmt(fmt), FArgs(args) {}

  String Run() {
    String out;
    for (size_t i = 0; i < FFmt.size();) {
      char c = FFmt[i++];
      // Going byte by byte is fine for GBK text, whose trail bytes start at 0x40 and so are never
      // a '%'.
      if (c != '%') {
        out += c;
        continue;
      }
      if (i < FFmt.size() && FFmt[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      i = Specifier(i, out);
    }
    return out;
  }

 private:
  std::string_view FFmt;
  std::vector<TVarRec> FArgs;
  size_t FNext = 0;

  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + String(FFmt) + "' invalid or incompatible with argument");
  }

  const TVarRec& TakeArg() {
    // Too few arguments, or an index past the last one, end here; surplus arguments are ignored.
    if (FNext >= FArgs.size()) Invalid();
    return FArgs[FNext++];
  }

  // A decimal number or "*" at i; -1 when neither is there.
  int ReadNumber(size_t& i) {
    // A "*" uses up an argument, so "%*.*f" takes the width, the precision and then the value, in
    // that order.
    if (i < FFmt.size() && FFmt[i] == '*') {
      ++i;
      const TVarRec& a = TakeArg();
      if (a.VType != TVarRec::vkInteger) Invalid();
      return int(a.VInteger);
    }
    if (i >= FFmt.size() || FFmt[i] < '0' || FFmt[i] > '9') return -1;
    // The running value is capped at 1048576, so a long row of digits cannot overflow.
    int64_t v = 0;
    while (i < FFmt.size() && FFmt[i] >= '0' && FFmt[i] <= '9') v = std::min<int64_t>(v * 10 + (FFmt[i++] - '0'), 1 << 20);
    return int(v);
  }

  size_t Specifier(size_t i, String& out) {
    // "n:" or "*:" picks the argument; without the colon the same
    // characters are the width, read below.
    size_t j = i;
    if (j < FFmt.size() && FFmt[j] == '*') ++j;
    else
      while (j < FFmt.size() && FFmt[j] >= '0' && FFmt[j] <= '9') ++j;
    if (j > i && j < FFmt.size() && FFmt[j] == ':') {
      // Later specifiers go on from here: in "%1:s %s" the second one takes argument 2.
      FNext = size_t(std::max(ReadNumber(i), 0));
      ++i;
    }
    bool left = false;
    if (i < FFmt.size() && FFmt[i] == '-') left = true, ++i;
    int width = ReadNumber(i);
    // -1 means not given and lets each conversion apply its own default, while a lone "." means 0.
    int precision = -1;
    if (i < FFmt.size() && FFmt[i] == '.') {
      ++i;
      precision = std::max(ReadNumber(i), 0);
    }
    if (i >= FFmt.size()) Invalid();
    // Setting this bit turns an ASCII capital into its small letter, so "%D" works like "%d".
    char type = char(FFmt[i++] | 0x20);
    String text = Convert(type, precision);
    // Width counts bytes and only pads; longer text is never cut. A width of -1 adds nothing.
    if (width > int(text.size())) {
      String pad(size_t(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
    return i;
  }

  String Convert(char type, int precision) {
    const TVarRec& a = TakeArg();
    bool isInt = a.VType == TVarRec::vkInteger || a.VType == TVarRec::vkInt64;
    switch (type) {
      case 'd': {
        if (!isInt) Invalid();
        // Negating as unsigned also works for the lowest Int64, whose magnitude no Int64 can hold.
        // The sign is added after the zeros, so "%.4d" turns -7 into "-0007".
        uint64_t magnitude = a.VInteger < 0 ? 0 - uint64_t(a.VInteger) : uint64_t(a.VInteger);
        return (a.VInteger < 0 ? "-" : "") + ZeroPad(std::to_string(magnitude), precision);
      }
      case 'u':
        if (!isInt) Invalid();
        return ZeroPad(std::to_string(Unsigned(a)), precision);
      case 'x': {
        if (!isInt) Invalid();
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(Unsigned(a)));
        return ZeroPad(buf, precision);
      }
      case 'p': {
        if (a.VType != TVarRec::vkPointer) Invalid();
        char buf[24];
        std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.VPointer)));
        return buf;
      }
      case 's':
        if (a.VType == TVarRec::vkChar) return String(1, char(a.VInteger));
        if (a.VType != TVarRec::vkString) Invalid();
        // Here the precision is the largest number of bytes taken from the text.
        return String(precision >= 0 ? a.VString.substr(0, size_t(precision)) : a.VString);
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm':
        // Integers are not converted: passing one to a float specifier raises EConvertError.
        if (a.VType != TVarRec::vkExtended) Invalid();
        return FloatText(type, a.VExtended, precision);
      default:
        Invalid();
    }
  }

  static uint64_t Unsigned(const TVarRec& a) {
    // An Integer is cut to 32 bits first, so -1 prints as 4294967295 under "%u", while an Int64 of
    // -1 prints as 18446744073709551615.
    return a.VType == TVarRec::vkInteger ? uint64_t(uint32_t(a.VInteger)) : uint64_t(a.VInteger);
  }

  static String ZeroPad(String digits, int minDigits) {
    if (minDigits > int(digits.size())) digits.insert(0, size_t(minDigits) - digits.size(), '0');
    return digits;
  }

  // For e and g the precision sets the significant digits, 15 by default. For f, n and m it sets
  // the decimals, with the significant digits fixed at 18.
  static String FloatText(char type, Extended v, int precision) {
    switch (type) {
      case 'e':
        return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3);
      case 'g':
        return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 3);
      case 'f':
        return FloatToStrF(v, ffFixed, 18, precision < 0 ? 2 : precision);
      case 'n':
        return FloatToStrF(v, ffNumber, 18, precision < 0 ? 2 : precision);
      default:
        return FloatToStrF(v, ffCurrency, 18, precision < 0 ? CurrencyDecimals : precision);
    }
  }
};

}  // namespace

String Format(std::string_view fmt, std::initializer_list<TVarRec> args) { return TFormatter(fmt, args).Run(); }
