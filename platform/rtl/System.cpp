/*
 * Cuts and searches byte strings by 1-based position, and converts GUIDs between text, fields and
 * random bytes. Parsing checks the whole text before MakeGUID reads its digits, since MakeGUID
 * does not check them. No state is kept between calls.
 */
#include "platform/rtl/System.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>

#include "platform/rtl/SysUtils.h"

String Copy(std::string_view s, Integer index, Integer count) {
  if (index < 1) index = 1;
  // This test must come before substr, which throws when the start lies past the end; a count
  // running past the end is merely cut.
  if (count <= 0 || index > Length(s)) return String();
  size_t from = size_t(index - 1);
  return String(s.substr(from, size_t(count)));
}

Integer Pos(std::string_view sub, std::string_view s) {
  // find would report an empty text at offset 0, giving 1.
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : Integer(p + 1);
}

TGUID TGUID::FromString(std::string_view text) {
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  bool ok = text.size() == 38 && text[0] == '{' && text[37] == '}' && text[9] == '-' && text[14] == '-' &&
            text[19] == '-' && text[24] == '-';
  for (size_t i = 1; ok && i < 37; ++i)
    if (i != 9 && i != 14 && i != 19 && i != 24) ok = isHex(text[i]);
  if (!ok) throw EConvertError("'" + String(text) + "' is not a valid GUID value");
  char buf[39];
  text.copy(buf, 38);
  buf[38] = 0;
  return MakeGUID(buf);
}

String TGUID::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3, D4[0], D4[1],
                D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
  return buf;
}

int32_t CreateGUID(TGUID& guid) {
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // Fails before guid is touched, so the caller's value survives.
    if (n <= 0) return int32_t(0x80004005u);  // E_FAIL
    got += size_t(n);
  }
  std::memcpy(&guid.D1, bytes, 4);
  std::memcpy(&guid.D2, bytes + 4, 2);
  std::memcpy(&guid.D3, bytes + 6, 2);
  std::memcpy(guid.D4, bytes + 8, 8);
  // 0xABCD becomes 0x4BCD.
  guid.D3 = uint16_t((guid.D3 & 0x0FFF) | 0x4000);  // version 4
  guid.D4[0] = uint8_t((guid.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return 0;
}
