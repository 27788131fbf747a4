// Interim implementation; the exact platform rules replace it.
#include "platform/rtl/Format.h"

#include <cstdio>
#include <vector>

#include "platform/rtl/SysUtils.h"

String Format(std::string_view fmt, std::initializer_list<TVarRec> argList) {
  std::vector<TVarRec> args(argList);
  String out;
  size_t next = 0;
  auto bad = [&]() -> EConvertError {
    return EConvertError("Format '" + String(fmt) + "' invalid or incompatible with argument");
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) throw bad();
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    String spec = "%";
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '.' || (fmt[i] >= '0' && fmt[i] <= '9'))) spec += fmt[i++];
    if (i >= fmt.size() || next >= args.size()) throw bad();
    char conv = char(fmt[i] | 0x20);
    const TVarRec& a = args[next++];
    char buf[512];
    switch (conv) {
      case 'd':
        if (a.VType != TVarRec::vkInteger) throw bad();
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), static_cast<long long>(a.VInteger));
        break;
      case 'u':
        if (a.VType != TVarRec::vkInteger) throw bad();
        std::snprintf(buf, sizeof buf, (spec + "u").c_str(), unsigned(a.VInteger));
        break;
      case 'x':
        if (a.VType != TVarRec::vkInteger) throw bad();
        std::snprintf(buf, sizeof buf, (spec + "llX").c_str(), static_cast<unsigned long long>(a.VInteger));
        break;
      case 'f':
      case 'e':
      case 'g':
        if (a.VType != TVarRec::vkExtended) throw bad();
        std::snprintf(buf, sizeof buf, (spec + "L" + conv).c_str(), a.VExtended);
        break;
      case 's':
        if (a.VType == TVarRec::vkString) {
          out += String(a.VString);
          continue;
        }
        if (a.VType == TVarRec::vkChar) {
          out += char(a.VInteger);
          continue;
        }
        throw bad();
      default:
        throw bad();
    }
    out += buf;
  }
  return out;
}
