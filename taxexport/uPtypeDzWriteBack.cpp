// The write-back of the invoicing client's results. Folder entries are
// listed and handled by their own (UTF-8) names, so that a result file
// whose name GBK cannot spell is read and moved like any other.
#include "taxexport/uPtypeDzWriteBack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

std::vector<String> split(const String& text, const String& separator) {
  std::vector<String> out;
  if (separator.empty()) {
    out.push_back(text);
    return out;
  }
  char sep = separator[0];
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = GBKCharLength(text, i);
    if (len == 1 && text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    i += len;
  }
  out.push_back(text.substr(start));
  return out;
}

namespace {

// The byte position of the first occurrence of what that starts on a
// character boundary; npos when none.
size_t FindText(const String& s, std::string_view what, size_t from = 0) {
  if (what.empty()) return from;
  for (size_t i = from; i + what.size() <= s.size(); i += GBKCharLength(s, i))
    if (s[i] == what[0] && std::string_view(s).substr(i, what.size()) == what) return i;
  return String::npos;
}

bool ValidUTF8(std::string_view s, bool& multiByte) {
  multiByte = false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    multiByte = true;
    i += len;
  }
  return true;
}

bool ValidGBK(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned c = p[i];
    if (c < 0x80) continue;
    if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return false;
    unsigned t = p[++i];
    if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
  }
  return true;
}

bool DecodeUTF16(std::string_view s, bool bigEndian, String& out) {
  if (s.size() % 2) return false;
  std::u16string w;
  w.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    w.push_back(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  out = WideToGBK(w);
  return true;
}

}  // namespace

bool DzDecodeResult(const std::string& bytes, String& content) {
  std::string_view s(bytes);
  String text;
  bool multiByte = false;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") {
    if (!ValidUTF8(s.substr(3), multiByte)) return false;
    text = UTF8ToGBK(s.substr(3));
  } else if (s.substr(0, 2) == "\xFF\xFE") {
    if (!DecodeUTF16(s.substr(2), false, text)) return false;
  } else if (s.substr(0, 2) == "\xFE\xFF") {
    if (!DecodeUTF16(s.substr(2), true, text)) return false;
  } else if (ValidUTF8(s, multiByte) && multiByte) {
    text = UTF8ToGBK(s);
  } else if (ValidGBK(s)) {
    text = String(s);
  } else {
    return false;
  }
  // The lines joined without separators.
  content.clear();
  content.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') content += c;
  return true;
}

TDzResultContent DzCutResult(const String& content) {
  TDzResultContent r;
  size_t close = FindText(content, "]");
  if (content.empty() || close == String::npos) return r;
  r.Head = content.substr(0, close + 1);
  size_t result = FindText(content, "开具结果");
  if (result != String::npos) r.Result = content.substr(result);
  static const std::string_view marker = "单据号:";
  size_t start = FindText(content, marker);
  size_t end = FindText(content, ",开具结果");
  if (start == String::npos || end == String::npos) return r;
  start += marker.size();
  if (end <= start) return r;
  // Rejoined: empty pieces before the first number drop out.
  for (const String& piece : split(content.substr(start, end - start), ",")) {
    if (r.Bills.empty())
      r.Bills = piece;
    else
      r.Bills += "," + piece;
  }
  return r;
}

namespace {

bool IsResultName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".txt";
}

// The result files of the folder (own names), in name order.
std::vector<std::string> ResultFiles(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !IsResultName(name)) continue;
    struct stat st {};
    if (stat((dir + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool ReadNative(const std::string& path, std::string& bytes, int& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  close(fd);
  return true;
}

String Shown(const std::string& native) { return FromOsFileName(native); }

String Why(const std::exception& e) {
  if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
  return e.what();
}

}  // namespace

TDzWriteBackResult DzWriteBack(const String& folder, Integer infoType, IDzExportHost& host) {
  TDzWriteBackResult result;
  if (folder.empty()) return result;
  String done = IncludeTrailingPathDelimiter(folder) + "Done";
  errno = 0;
  if (!DirectoryExists(done) && !ForceDirectories(done)) {
    int e = errno;
    throw EDzWriteBackError(Format("Cannot create the folder \"%s\" for the imported result files: %s",
                                   {done, SysErrorMessage(e)}));
  }
  std::string dir = OsFileName(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string doneNative = OsFileName(done);
  for (const std::string& name : ResultFiles(dir)) {
    std::string path = dir + "/" + name;
    std::string bytes;
    int error = 0;
    if (!ReadNative(path, bytes, error))
      throw EDzWriteBackError(Format("Cannot read the result file \"%s\" in \"%s\": %s It and the files after it "
                                     "stay in the folder.",
                                     {Shown(name), folder, SysErrorMessage(error)}));
    String content;
    if (!DzDecodeResult(bytes, content))
      throw EDzWriteBackError(Format("The result file \"%s\" in \"%s\" is neither GBK, UTF-8 nor UTF-16 text. It "
                                     "and the files after it stay in the folder.",
                                     {Shown(name), folder}));
    TDzResultContent cut = DzCutResult(content);
    if (!cut.Bills.empty() && !cut.Result.empty()) {
      try {
        host.UpdateBillIndexInfo(cut.Bills, infoType, cut.Head + cut.Result);
      } catch (const std::exception& e) {
        throw EDzWriteBackError(Format("The host could not write the result file \"%s\" into the bills %s: %s It "
                                       "and the files after it stay in the folder.",
                                       {Shown(name), cut.Bills, Why(e)}));
      }
      ++result.Updates;
    }
    try {
      NativeMoveFileReplacing(path, doneNative);
    } catch (const std::exception& e) {
      throw EDzWriteBackError(Format("Cannot move the result file \"%s\" into \"%s\": %s It stays in the folder%s; "
                                     "the files after it were not imported.",
                                     {Shown(name), done, Why(e),
                                      cut.Bills.empty() || cut.Result.empty()
                                          ? String()
                                          : " (its result is already in the bills " + cut.Bills + ")"}));
    }
    ++result.Files;
  }
  return result;
}
