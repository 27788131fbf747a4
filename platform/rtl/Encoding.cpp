#include "platform/rtl/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Opening a converter costs more than converting a short text (names and
// values of an XML document), so each direction keeps one, reset before use,
// until the framework copy finalises; after that conversions open their own,
// so that nothing outlives an unloaded copy.
struct TConverterCache {
  std::mutex Lock;
  bool Closed = false;
  struct {
    const char* To;
    const char* From;
    iconv_t Cd;
  } Entries[6] = {{"UTF-8", "GBK", NoConverter},      {"GBK", "UTF-8", NoConverter},
                  {"UTF-16LE", "GBK", NoConverter},   {"GBK", "UTF-16LE", NoConverter},
                  {"UTF-16LE", "UTF-8", NoConverter}, {"UTF-8", "UTF-16LE", NoConverter}};
};

TConverterCache& Converters() {
  static TConverterCache cache;
  return cache;
}

std::string ConvertWith(iconv_t cd, const char* data, size_t size, size_t fromUnit, size_t toUnit,
                        bool wholeUtf8);

// Converts; '?' (in the target's unit size) replaces what cannot be
// converted, and the input skips the offending unit, or with wholeUtf8 the
// whole UTF-8 character that starts there.
std::string Convert(const char* to, const char* from, const char* data, size_t size, size_t fromUnit,
                    size_t toUnit, bool wholeUtf8 = false) {
  if (size == 0) return std::string();
  TConverterCache& cache = Converters();
  std::lock_guard<std::mutex> hold(cache.Lock);
  if (!cache.Closed)
    for (auto& e : cache.Entries)
      if (std::strcmp(e.To, to) == 0 && std::strcmp(e.From, from) == 0) {
        if (e.Cd == NoConverter) e.Cd = iconv_open(to, from);
        if (e.Cd == NoConverter) return std::string();
        iconv(e.Cd, nullptr, nullptr, nullptr, nullptr);
        return ConvertWith(e.Cd, data, size, fromUnit, toUnit, wholeUtf8);
      }
  iconv_t cd = iconv_open(to, from);
  if (cd == NoConverter) return std::string();
  std::string out = ConvertWith(cd, data, size, fromUnit, toUnit, wholeUtf8);
  iconv_close(cd);
  return out;
}

// The bytes of the well-formed UTF-8 character at p (left bytes remain);
// 1 for a stray or cut-off byte, which stands for itself.
size_t Utf8CharLength(const unsigned char* p, size_t left) {
  const size_t n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 && p[0] < 0xF0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 1;
  if (n > left) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

std::string ConvertWith(iconv_t cd, const char* data, size_t size, size_t fromUnit, size_t toUnit,
                        bool wholeUtf8) {
  std::string out;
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
    size_t skip = wholeUtf8 ? Utf8CharLength(reinterpret_cast<const unsigned char*>(in), inLeft)
                  : fromUnit < inLeft ? fromUnit
                                      : inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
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

void EncodingFinalize() {
  TConverterCache& cache = Converters();
  std::lock_guard<std::mutex> hold(cache.Lock);
  cache.Closed = true;
  for (auto& e : cache.Entries)
    if (e.Cd != NoConverter) {
      iconv_close(e.Cd);
      e.Cd = NoConverter;
    }
}

String GBKToUTF8(std::string_view gbk) {
  if (AllAscii(gbk)) return String(gbk);
  return Convert("UTF-8", "GBK", gbk.data(), gbk.size(), 1, 1);
}
String UTF8ToGBK(std::string_view utf8) {
  if (AllAscii(utf8)) return String(utf8);
  return Convert("GBK", "UTF-8", utf8.data(), utf8.size(), 1, 1);
}

String UTF8ToGBKPerCharacter(std::string_view utf8) {
  if (AllAscii(utf8)) return String(utf8);
  return Convert("GBK", "UTF-8", utf8.data(), utf8.size(), 1, 1, true);
}

WideString GBKToWide(std::string_view gbk) {
  // ASCII widens unit for unit (a typeid read through a grid cell).
  if (AllAscii(gbk)) return WideString(gbk.begin(), gbk.end());
  return BytesToWide(Convert("UTF-16LE", "GBK", gbk.data(), gbk.size(), 1, 2));
}

String WideToGBK(std::u16string_view wide) {
  bool ascii = true;
  for (char16_t c : wide) ascii = ascii && c < 0x80;
  if (ascii) return String(wide.begin(), wide.end());
  return Convert("GBK", "UTF-16LE", reinterpret_cast<const char*>(wide.data()), wide.size() * 2, 2, 1);
}

WideString UTF8ToWide(std::string_view utf8) {
  return BytesToWide(Convert("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), 1, 2));
}

String WideToUTF8(std::u16string_view wide) {
  return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(wide.data()), wide.size() * 2, 2, 1);
}
