#include "platform/rtl/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Converts with one iconv descriptor per call; '?' (in the target's unit size)
// replaces what cannot be converted, and the input skips the offending unit.
std::string Convert(const char* to, const char* from, const char* data, size_t size, size_t fromUnit,
                    size_t toUnit) {
  std::string out;
  if (size == 0) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::vector<char> buf(size * 4 + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  while (inLeft > 0) {
    char* o = buf.data();
    size_t oLeft = buf.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), size_t(o - buf.data()));
    if (r != size_t(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (cut short): replace one input unit and go on.
    if (toUnit == 2) out.append("?\0", 2);
    else out += '?';
    size_t skip = fromUnit < inLeft ? fromUnit : inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

WideString BytesToWide(const std::string& bytes) {
  WideString w(bytes.size() / 2, u'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * 2);
  return w;
}

// GBK and UTF-8 spell ASCII alike: such texts (names, numbers, codes, most
// of what crosses to libxml2 and SQLite) need no converter.
bool AllAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

String GBKToUTF8(std::string_view gbk) {
  if (AllAscii(gbk)) return String(gbk);
  return Convert("UTF-8", "GBK", gbk.data(), gbk.size(), 1, 1);
}
String UTF8ToGBK(std::string_view utf8) {
  if (AllAscii(utf8)) return String(utf8);
  return Convert("GBK", "UTF-8", utf8.data(), utf8.size(), 1, 1);
}

WideString GBKToWide(std::string_view gbk) {
  return BytesToWide(Convert("UTF-16LE", "GBK", gbk.data(), gbk.size(), 1, 2));
}

String WideToGBK(std::u16string_view wide) {
  return Convert("GBK", "UTF-16LE", reinterpret_cast<const char*>(wide.data()), wide.size() * 2, 2, 1);
}

WideString UTF8ToWide(std::string_view utf8) {
  return BytesToWide(Convert("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), 1, 2));
}

String WideToUTF8(std::u16string_view wide) {
  return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(wide.data()), wide.size() * 2, 2, 1);
}
