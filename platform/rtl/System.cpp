#include "platform/rtl/System.h"

#include <cstdio>

#include "platform/rtl/SysUtils.h"

String Copy(std::string_view s, Integer index, Integer count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > Length(s)) return String();
  size_t from = size_t(index - 1);
  return String(s.substr(from, size_t(count)));
}

Integer Pos(std::string_view sub, std::string_view s) {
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
