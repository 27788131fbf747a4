#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Encoding.h"

void Abort() { throw EAbort(); }

namespace {
bool IsWhite(char c) { return static_cast<unsigned char>(c) <= ' '; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
}  // namespace

String Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

String TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsWhite(s[i])) ++i;
  return String(s.substr(i));
}

String TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsWhite(s[n - 1])) --n;
  return String(s.substr(0, n));
}

// Runtime names compare ignoring the case of Latin letters only. A GBK
// double-byte character is one unit whose trail byte is never folded: "癆"
// (B0 41) and "癮" (B0 61) are two names, though their trail bytes are "A"
// and "a".
String UpperCase(std::string_view s) {
  String r(s);
  for (size_t i = 0; i < r.size(); i += GBKCharLength(r, i)) r[i] = AsciiUpper(r[i]);
  return r;
}

String LowerCase(std::string_view s) {
  String r(s);
  for (size_t i = 0; i < r.size(); i += GBKCharLength(r, i)) r[i] = AsciiLower(r[i]);
  return r;
}

// The byte order of the two texts upper-cased as UpperCase does, without
// building them. While the texts agree, their characters start at the same
// places (a lead byte is never folded), so one position serves both.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n;) {
    int d = int(static_cast<unsigned char>(AsciiUpper(a[i]))) - int(static_cast<unsigned char>(AsciiUpper(b[i])));
    if (d != 0) return d;
    if (GBKCharLength(a, i) == 1 || i + 1 >= n) {
      ++i;
      continue;
    }
    d = int(static_cast<unsigned char>(a[i + 1])) - int(static_cast<unsigned char>(b[i + 1]));
    if (d != 0) return d;
    i += 2;
  }
  return int(a.size()) - int(b.size());
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int CompareStr(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int d = int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  return int(a.size()) - int(b.size());
}

String IncludeTrailingPathDelimiter(std::string_view path) {
  String r(path);
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

String ExcludeTrailingPathDelimiter(std::string_view path) {
  String r(path);
  if (r.size() > 1 && r.back() == PathDelim) r.pop_back();
  return r;
}

String ExtractFilePath(std::string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  return p == std::string_view::npos ? String() : String(fileName.substr(0, p + 1));
}

String ExtractFileDir(std::string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  if (p == std::string_view::npos) return String();
  if (p == 0) return "/";
  return String(fileName.substr(0, p));
}

String ExtractFileName(std::string_view fileName) {
  size_t p = fileName.rfind(PathDelim);
  return String(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

String ExtractFileExt(std::string_view fileName) {
  String name = ExtractFileName(fileName);
  size_t p = name.rfind('.');
  return p == String::npos ? String() : name.substr(p);
}

String ChangeFileExt(std::string_view fileName, std::string_view ext) {
  String path = ExtractFilePath(fileName);
  String name = ExtractFileName(fileName);
  size_t p = name.rfind('.');
  if (p != String::npos) name.resize(p);
  return path + name + String(ext);
}

String StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return String(s);
  String r;
  size_t i = 0;
  for (;;) {
    size_t p = s.find(from, i);
    if (p == std::string_view::npos) break;
    r.append(s.substr(i, p - i)).append(to);
    i = p + from.size();
  }
  r.append(s.substr(i));
  return r;
}
