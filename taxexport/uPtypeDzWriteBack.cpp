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
    if (c <= 0x80) continue;  // 0x80: the euro sign
    if (c == 0xFF || i + 1 >= s.size()) return false;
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


}  // namespace

namespace {

// A free name for the file in the folder: its own, else " (2)", " (3)"...
// before the extension.
std::string FreeNativeName(const std::string& dir, const std::string& name) {
  struct stat st {};
  if (lstat((dir + "/" + name).c_str(), &st) != 0) return name;
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (lstat((dir + "/" + candidate).c_str(), &st) != 0) return candidate;
  }
}

// Makes the sub-folder of the write-back folder, or names what stands in
// its way.
void NeedFolder(const String& folder, const String& sub, const String& full) {
  struct stat st {};
  if (stat(OsFileName(full).c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw EDzWriteBackError(Format("回写文件夹“%s”中的“%s”是一个文件，不是文件夹，结果文件无法移入。请把这个文件改名"
                                   "或移走。",
                                   {folder, sub}));
  }
  errno = 0;
  if (!ForceDirectories(full))
    throw EDzWriteBackError(Format("无法在回写文件夹“%s”中建立文件夹“%s”：%s。",
                                   {folder, sub, DzSystemReason(errno ? errno : EIO)}));
}

// A file's bill numbers, sorted into those the host holds and those it
// does not.
struct TDzBillsKnown {
  std::vector<String> Known, Unknown;
};

TDzBillsKnown SortBills(const String& bills, IDzExportHost& host) {
  TDzBillsKnown r;
  for (const String& b : DzBillNumbers(bills, host)) (host.BillKnown(b) ? r.Known : r.Unknown).push_back(b);
  return r;
}

// Bill numbers joined as the host takes them.
String JoinedForHost(const std::vector<String>& bills) {
  String out;
  for (const String& b : bills) out += (out.empty() ? "" : ",") + b;
  return out;
}

// Bill numbers as a sentence names them: "XS-1、XS-2".
String JoinedForReading(const std::vector<String>& bills) {
  String out;
  for (const String& b : bills) out += (out.empty() ? "" : "、") + b;
  return out;
}

// The bills of a file whose invoice the client refused, each number whole.
std::vector<String> RefusedBills(const String& bills, IDzExportHost& host) {
  try {
    return DzBillNumbers(bills, host);
  } catch (const std::exception&) {
    std::vector<String> pieces;
    for (const String& b : split(bills, ","))
      if (!b.empty()) pieces.push_back(b);
    return pieces;
  }
}

}  // namespace

std::vector<String> DzBillNumbers(const String& bills, IDzExportHost& host) {
  // No number of a sale holds this many commas.
  constexpr size_t kMaxPieces = 8;
  std::vector<String> pieces;
  for (const String& b : split(bills, ","))
    if (!b.empty()) pieces.push_back(b);
  std::vector<String> out;
  for (size_t i = 0; i < pieces.size();) {
    size_t take = 1;
    if (!host.BillKnown(pieces[i])) {
      for (size_t j = std::min(pieces.size(), i + kMaxPieces); j > i + 1; --j) {
        String joined = pieces[i];
        for (size_t k = i + 1; k < j; ++k) joined += "," + pieces[k];
        if (host.BillKnown(joined)) {
          take = j - i;
          break;
        }
      }
    }
    String number = pieces[i];
    for (size_t k = i + 1; k < i + take; ++k) number += "," + pieces[k];
    out.push_back(number);
    i += take;
  }
  return out;
}

bool DzResultRefused(const String& result, String& reason) {
  static const std::string_view marker = "开具结果";
  if (result.compare(0, marker.size(), marker) != 0) return false;
  std::string_view rest = std::string_view(result).substr(marker.size());
  auto skipSeparator = [&rest] {
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    else if (rest.substr(0, 2) == "：") rest.remove_prefix(2);
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  };
  skipSeparator();
  static const std::string_view failed = "失败";
  if (rest.substr(0, failed.size()) != failed) return false;
  rest.remove_prefix(failed.size());
  skipSeparator();
  reason = Trim(String(rest));
  return true;
}

void DzWriteBackInto(const String& folder, Integer infoType, IDzExportHost& host, TDzWriteBackResult& result) {
  if (folder.empty()) return;
  const String done = IncludeTrailingPathDelimiter(folder) + kDzDoneFolder;
  const String failed = IncludeTrailingPathDelimiter(folder) + kDzFailedFolder;
  NeedFolder(folder, kDzDoneFolder, done);
  std::string dir = OsFileName(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string doneNative = OsFileName(done);
  const String stays = "它和其后的结果文件留在回写文件夹中，下次导出时再导入。";
  for (const std::string& name : ResultFiles(dir)) {
    const std::string path = dir + "/" + name;
    // A file that can never be imported goes aside, named with its reason
    // (and the name it has now, when one in Failed took its own), and the
    // import goes on with the next. What of it was written says so.
    auto setAside = [&](const String& why, const String& written = String()) {
      NeedFolder(folder, kDzFailedFolder, failed);
      const std::string newName = FreeNativeName(OsFileName(failed), name);
      const std::string target = OsFileName(failed) + "/" + newName;
      if (rename(path.c_str(), target.c_str()) != 0)
        throw EDzWriteBackError(Format("结果文件“%s”%s，也未能移到文件夹“%s”中：%s。%s%s",
                                       {Shown(name), why, failed, DzSystemReason(errno), written, stays}));
      result.SetAside.push_back(Shown(newName));
      const String renamed =
          newName == name ? String()
                          : Format("，因其中已有同名文件，改名为“%s”", {Shown(newName)});
      result.Problems.push_back(Format("结果文件“%s”%s，已移到回写文件夹的“%s”文件夹中%s，请核对后处理；%s其余结果文件照常导入。",
                                       {Shown(name), why, String(kDzFailedFolder), renamed, written}));
    };
    std::string bytes;
    int error = 0;
    if (!ReadNative(path, bytes, error))
      throw EDzWriteBackError(Format("回写文件夹“%s”中的结果文件“%s”无法读取：%s。%s",
                                     {folder, Shown(name), DzSystemReason(error), stays}));
    String content;
    if (!DzDecodeResult(bytes, content)) {
      setAside("既不是GBK文本，也不是UTF-8或UTF-16文本，无法导入");
      continue;
    }
    TDzResultContent cut = DzCutResult(content);
    // A result that says the client refused the invoice is written all the
    // same (it is what the client answered); the user is told afterwards.
    String reason;
    const bool refused = DzResultRefused(cut.Result, reason);
    auto noteRefusal = [&](const std::vector<String>& bills) {
      if (refused) result.Refused.push_back({Shown(name), bills, reason});
    };
    if (!cut.Bills.empty() && !cut.Result.empty()) {
      try {
        host.UpdateBillIndexInfo(cut.Bills, infoType, cut.Head + cut.Result);
      } catch (const std::exception& e) {
        // Which it is: bills the host does not hold (never importable), or
        // a host that fails for now.
        TDzBillsKnown known;
        try {
          known = SortBills(cut.Bills, host);
        } catch (const std::exception&) {
          known = TDzBillsKnown();
        }
        if (!known.Unknown.empty()) {
          // The bills the host holds get their result all the same; only
          // the others keep the file from Done.
          String written;
          if (!known.Known.empty()) {
            try {
              host.UpdateBillIndexInfo(JoinedForHost(known.Known), infoType, cut.Head + cut.Result);
            } catch (const std::exception& again) {
              throw EDzWriteBackError(Format("结果文件“%s”的开票结果未能写入单据%s：%s。%s",
                                             {Shown(name), JoinedForHost(known.Known), DzHostReason(again), stays}));
            }
            ++result.Updates;
            noteRefusal(known.Known);
            written = Format("文件中的单据%s的开票结果已经写入；", {JoinedForReading(known.Known)});
          }
          setAside(Format("中的单据%s在主程序中不存在（%s），开票结果无法写回",
                          {JoinedForReading(known.Unknown), DzHostReason(e)}),
                   written);
          continue;
        }
        throw EDzWriteBackError(Format("结果文件“%s”的开票结果未能写入单据%s：%s。%s",
                                       {Shown(name), cut.Bills, DzHostReason(e), stays}));
      }
      ++result.Updates;
      if (refused) noteRefusal(RefusedBills(cut.Bills, host));
    } else if (refused && !cut.Head.empty()) {
      noteRefusal({});
    }
    try {
      NativeMoveFileReplacing(path, doneNative);
    } catch (const std::exception& e) {
      throw EDzWriteBackError(Format("结果文件“%s”未能移入文件夹“%s”：%s。它留在回写文件夹中%s，其后的结果文件没有导入。",
                                     {Shown(name), done, DzHostReason(e),
                                      cut.Bills.empty() || cut.Result.empty()
                                          ? String()
                                          : "（它的开票结果已经写入单据" + cut.Bills + "，再导入一次结果不变）"}));
    }
    ++result.Files;
  }
}

TDzWriteBackResult DzWriteBack(const String& folder, Integer infoType, IDzExportHost& host) {
  TDzWriteBackResult result;
  DzWriteBackInto(folder, infoType, host, result);
  return result;
}

namespace {

// One box for every invoice the client refused: which bills, why, and how
// to export them again. Their bills stay marked as exported, so the
// default query no longer offers them; the query that shows exported
// bills does, and they can be ticked and exported again from there.
String RefusedInvoicesText(const std::vector<TDzRefusedInvoice>& refused, Integer infoType) {
  String list;
  for (const TDzRefusedInvoice& r : refused) {
    const String what = r.Bills.empty() ? Format("结果文件“%s”（未写明单据号）", {r.File})
                                        : "单据" + JoinedForReading(r.Bills);
    list += (list.empty() ? "" : "；") + what + (r.Reason.empty() ? String() : "（" + r.Reason + "）");
  }
  return Format("澄星开票未能开具以下发票：%s。这些单据已标记为已导出，开票结果已写入单据的%s，默认查询不再显示它们。"
                "要重新导出，请勾选“显示全部单据（包含已经导出的）”后查询，核对并改正这些单据后重新勾选导出。",
                {list, String(infoType == 1 ? "附加说明" : "摘要")});
}

}  // namespace

bool DzImportResults(const String& folder, Integer infoType, IDzExportHost& host, IDzExportUI& ui) {
  TDzWriteBackResult r;
  try {
    DzWriteBackInto(folder, infoType, host, r);
  } catch (const EDzWriteBackError& e) {
    for (const String& p : r.Problems) ui.ShowError(p);
    if (!r.Refused.empty()) ui.ShowError(RefusedInvoicesText(r.Refused, infoType));
    ui.ShowError(e.Message() + "本次没有导出数据。");
    return false;
  }
  for (const String& p : r.Problems) ui.ShowError(p);
  if (!r.Refused.empty()) ui.ShowError(RefusedInvoicesText(r.Refused, infoType));
  return true;
}
