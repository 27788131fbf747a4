// The export's journal of invoices not yet marked.
#include "taxexport/uPtypeDzJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

constexpr const char* kJournalHead = "KpJournal 1";

// Values are kept on one line: "\" , line feed and carriage return escaped.
String JournalEscape(const String& s) {
  String out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

bool JournalUnescape(const String& s, String& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] == '\\')
      out += '\\';
    else if (s[i] == 'n')
      out += '\n';
    else if (s[i] == 'r')
      out += '\r';
    else
      return false;
  }
  return true;
}

String JournalText(const std::vector<TDzJournalEntry>& entries) {
  String t = String(kJournalHead) + "\n";
  for (const TDzJournalEntry& e : entries) {
    t += "entry\n";
    t += "file=" + JournalEscape(e.File) + "\n";
    t += "bills=" + JournalEscape(e.Bills) + "\n";
    t += String("written=") + (e.Written ? "1" : "0") + "\n";
    for (const TDzMark& m : e.Marks)
      t += m.Line ? "mark=L " + IntToStr(m.BillId) + " " + IntToStr(m.Ord) + "\n" : "mark=B " + IntToStr(m.BillId) + "\n";
    t += "end\n";
  }
  return t;
}

bool ParseMark(const String& v, TDzMark& m) {
  std::vector<String> parts;
  size_t from = 0;
  for (;;) {
    size_t sp = v.find(' ', from);
    parts.push_back(v.substr(from, sp == String::npos ? String::npos : sp - from));
    if (sp == String::npos) break;
    from = sp + 1;
  }
  if (parts.size() == 3 && parts[0] == "L") {
    m.Line = true;
    return TryStrToInt(parts[1], m.BillId) && TryStrToInt(parts[2], m.Ord);
  }
  if (parts.size() == 2 && parts[0] == "B") {
    m.Line = false;
    return TryStrToInt(parts[1], m.BillId);
  }
  return false;
}

// The entries of the journal's text; false (with the line number) when it
// is not a journal this program wrote.
bool ParseJournal(const String& text, std::vector<TDzJournalEntry>& out, Integer& badLine) {
  out.clear();
  std::vector<String> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == String::npos) {
      badLine = Integer(lines.size()) + 1;  // cut short: the last line lacks its end
      return false;
    }
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  badLine = 1;
  if (lines.empty() || lines[0] != kJournalHead) return false;
  TDzJournalEntry* e = nullptr;
  bool haveFile = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    badLine = Integer(i) + 1;
    const String& l = lines[i];
    if (!e) {
      if (l != "entry") return false;
      out.emplace_back();
      e = &out.back();
      haveFile = false;
      continue;
    }
    if (l == "end") {
      if (!haveFile) return false;
      e = nullptr;
      continue;
    }
    size_t eq = l.find('=');
    if (eq == String::npos) return false;
    String key = l.substr(0, eq), value;
    if (!JournalUnescape(l.substr(eq + 1), value)) return false;
    if (key == "file") {
      e->File = value;
      haveFile = !value.empty();
    } else if (key == "bills") {
      e->Bills = value;
    } else if (key == "written") {
      if (value != "0" && value != "1") return false;
      e->Written = value == "1";
    } else if (key == "mark") {
      TDzMark m;
      if (!ParseMark(value, m)) return false;
      e->Marks.push_back(m);
    } else {
      return false;
    }
  }
  badLine = Integer(lines.size());
  return e == nullptr;
}

}  // namespace

std::vector<TDzJournalEntry> TDzJournal::Load() const {
  std::vector<TDzJournalEntry> entries;
  if (!FileExists(FFileName)) return entries;
  String text;
  Integer badLine = 0;
  bool read = true;
  try {
    text = ReadFileText(FFileName);
  } catch (const Exception&) {
    read = false;
  }
  if (read && ParseJournal(text, entries, badLine)) return entries;
  const String why = read ? "第" + IntToStr(badLine) + "行无法识别" : String("文件无法读取");
  const String aside = FFileName + ".bad-" + FormatDateTime("yyyymmddhhnnss", Now());
  if (read && RenameFile(FFileName, aside))
    throw EDzJournalError(Format("导出记录文件“%s”已损坏（%s），已改名为“%s”。其中记下的发票是否已标记无法得知，"
                                 "请在“显示全部单据（包含已经导出的）”中核对最近导出的单据。",
                                 {FFileName, why, aside}));
  throw EDzJournalError(Format("导出记录文件“%s”无法读取（%s）。请检查这个文件后再导出。", {FFileName, why}));
}

void TDzJournal::Save(const std::vector<TDzJournalEntry>& AEntries) const {
  if (AEntries.empty()) {
    errno = 0;
    if (FileExists(FFileName) && !DeleteFile(FFileName))
      throw EDzJournalError(
          Format("导出记录文件“%s”无法删除：%s。", {FFileName, DzSystemReason(errno ? errno : EIO)}));
    return;
  }
  if (int err = ReplaceFileSynced(FFileName, JournalText(AEntries)))
    throw EDzJournalError(Format("导出记录文件“%s”无法写入：%s。", {FFileName, DzSystemReason(err)}));
}

TDzJournalFinish DzFinishJournal(const TDzJournal& AJournal, IDzExportHost& AHost, IDzExportUI& AUI,
                                 const String& ATail) {
  TDzJournalFinish r;
  std::vector<TDzJournalEntry> entries;
  try {
    entries = AJournal.Load();
  } catch (const Exception& e) {
    ++r.Left;
    AUI.ShowError(e.Message() + ATail);
    return r;
  }
  if (entries.empty()) return r;
  std::vector<TDzJournalEntry> left;
  for (const TDzJournalEntry& e : entries) {
    // An entry made before its file: the file is there when the write got
    // through before the export stopped.
    if (!e.Written && !FileExists(e.File)) {
      ++r.Dropped;
      continue;
    }
    for (const TDzMark& m : e.Marks) r.Exported.emplace_back(m, e.File);
    try {
      for (const TDzMark& m : e.Marks) {
        if (m.Line)
          AHost.UpdateInvoceTag(m.BillId, m.Ord);
        else
          AHost.UpdateFlag(m.BillId);
      }
      ++r.Finished;
      AUI.ShowMsg(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；现已补做标记，"
                         "这些单据不会再次导出。%s",
                         {e.File, e.Bills, ATail}));
    } catch (const std::exception& x) {
      ++r.Left;
      left.push_back(e);
      AUI.ShowError(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；这次补做标记"
                           "又失败了：%s。发票文件保留不动，这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。%s",
                           {e.File, e.Bills, DzHostReason(x), ATail}));
    }
  }
  try {
    AJournal.Save(left);
  } catch (const Exception& x) {
    // The entries stay as they were: finishing them again marks nothing new.
    AUI.ShowError(x.Message() + "已补做的标记不受影响，下次会再核对一次。" + ATail);
  }
  return r;
}
