// The export's journal of invoices not yet marked.
#include "taxexport/uPtypeDzJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <tuple>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

// The head of the journals this program writes; journals of before
// named no database, no bill numbers and no temporaries ("KpJournal 1").
constexpr const char* kJournalHead = "KpJournal 2";
constexpr const char* kJournalHeadBefore = "KpJournal 1";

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

// One entry as the journal holds it, "entry" to "end":
//   db=<the host's database name>      (when the host gave one)
//   file=<the invoice file>
//   temp=<its temporary>               (while it is not under its name)
//   bills=<the invoice's bill numbers>
//   written=0|1
//   bill=<id> <number>                 (each bill of the marks)
//   mark=L <id> <ord> | mark=B <id>    (in the order they are sent)
String EntryText(const TDzJournalEntry& e) {
  String t = "entry\n";
  if (!e.Database.empty()) t += "db=" + JournalEscape(e.Database) + "\n";
  t += "file=" + JournalEscape(e.File) + "\n";
  if (!e.Temp.empty()) t += "temp=" + JournalEscape(e.Temp) + "\n";
  t += "bills=" + JournalEscape(e.Bills) + "\n";
  t += String("written=") + (e.Written ? "1" : "0") + "\n";
  for (const auto& [id, number] : e.Numbers) t += "bill=" + IntToStr(id) + " " + JournalEscape(number) + "\n";
  for (const TDzMark& m : e.Marks)
    t += m.Line ? "mark=L " + IntToStr(m.BillId) + " " + IntToStr(m.Ord) + "\n" : "mark=B " + IntToStr(m.BillId) + "\n";
  t += "end\n";
  return t;
}

String JournalText(const std::vector<TDzJournalEntry>& entries) {
  String t = String(kJournalHead) + "\n";
  for (const TDzJournalEntry& e : entries) t += EntryText(e);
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

// One line of an entry into e; false when it is no line of an entry.
bool ParseEntryLine(const String& l, TDzJournalEntry& e) {
  size_t eq = l.find('=');
  if (eq == String::npos) return false;
  String key = l.substr(0, eq), value;
  if (!JournalUnescape(l.substr(eq + 1), value)) return false;
  if (key == "file") {
    e.File = value;
  } else if (key == "temp") {
    e.Temp = value;
  } else if (key == "db") {
    e.Database = value;
  } else if (key == "bills") {
    e.Bills = value;
  } else if (key == "written") {
    if (value != "0" && value != "1") return false;
    e.Written = value == "1";
  } else if (key == "bill") {
    size_t sp = value.find(' ');
    Integer id = 0;
    if (sp == String::npos || !TryStrToInt(value.substr(0, sp), id)) return false;
    e.Numbers.emplace_back(id, value.substr(sp + 1));
  } else if (key == "mark") {
    TDzMark m;
    if (!ParseMark(value, m)) return false;
    e.Marks.push_back(m);
  } else {
    return false;
  }
  return true;
}

// What a journal's text holds: the entries that read whole, and from
// which line on (1-based) the first one that does not begins.
struct TJournalRead {
  bool Journal = false;  // the head is one this program wrote
  std::vector<TDzJournalEntry> Entries;
  Integer FirstBadLine = 0;  // 0: every entry reads whole
  Integer BadEntries = 0;
};

// Reads entry by entry: an entry with a line it cannot read, or cut off
// before its "end" (the last line may even lack its line feed), is passed
// over up to the next "entry"; the others are kept.
TJournalRead ParseJournal(const String& text) {
  TJournalRead r;
  std::vector<String> lines;
  size_t from = 0;
  bool lastWhole = true;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == String::npos) {
      lines.push_back(text.substr(from));
      lastWhole = false;
      break;
    }
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  if (lines.empty() || (!lastWhole && lines.size() == 1) ||
      (lines[0] != kJournalHead && lines[0] != kJournalHeadBefore))
    return r;
  r.Journal = true;
  auto bad = [&](size_t line) {
    ++r.BadEntries;
    if (r.FirstBadLine == 0) r.FirstBadLine = Integer(line) + 1;
  };
  size_t i = 1;
  while (i < lines.size()) {
    const size_t first = i;
    if (lines[i] != "entry") {
      // Not the start of an entry: passed over up to the next one.
      bad(i);
      while (i < lines.size() && lines[i] != "entry") ++i;
      continue;
    }
    TDzJournalEntry e;
    bool ok = true, ended = false;
    for (++i; i < lines.size(); ++i) {
      const bool cut = i + 1 == lines.size() && !lastWhole;
      if (lines[i] == "entry") break;
      if (lines[i] == "end" && !cut) {
        ended = true;
        ++i;
        break;
      }
      if (cut || !ParseEntryLine(lines[i], e)) ok = false;
    }
    if (ok && ended && !e.File.empty())
      r.Entries.push_back(std::move(e));
    else
      bad(first);
  }
  return r;
}

String NowStamp() { return FormatDateTime("yyyymmddhhnnss", Now()); }

// A new name beside the journal for what is set aside.
String AsideName(const String& journal, Integer copy) {
  return journal + ".bad-" + NowStamp() + (copy > 1 ? "-" + IntToStr(copy) : String());
}

}  // namespace

std::vector<TDzJournalEntry> TDzJournal::Load(String* ANotice) const {
  if (!FileExists(FFileName)) return {};
  String text;
  bool read = true;
  try {
    text = ReadFileText(FFileName);
  } catch (const Exception&) {
    read = false;
  }
  TJournalRead r;
  if (read) r = ParseJournal(text);
  if (r.Journal && r.BadEntries == 0) return std::move(r.Entries);
  if (r.Journal) {
    // Cut short or damaged in places: the whole text goes aside (nothing
    // of it is lost), the entries that read whole stay and are finished.
    String aside;
    for (Integer copy = 1; copy < 100 && aside.empty(); ++copy) {
      try {
        const String name = AsideName(FFileName, copy);
        if (WriteNewFileText(name, text)) aside = name;
      } catch (const Exception&) {
        break;
      }
    }
    if (!aside.empty()) {
      Save(r.Entries);
      if (ANotice)
        *ANotice = Format("导出记录文件“%s”有%d条记录已损坏或不完整（从第%d行起），无法得知其中的发票是否已标记；"
                          "整个文件已另存为“%s”，请在“显示全部单据（包含已经导出的）”中核对最近导出的单据。"
                          "其余%d条完整的记录照常补做标记。",
                          {FFileName, r.BadEntries, r.FirstBadLine, aside, Integer(r.Entries.size())});
      return std::move(r.Entries);
    }
    throw EDzJournalError(Format("导出记录文件“%s”有%d条记录已损坏或不完整（从第%d行起），又无法另存一份。"
                                 "请检查这个文件后再导出。",
                                 {FFileName, r.BadEntries, r.FirstBadLine}));
  }
  const String why = read ? String("第1行无法识别") : String("文件无法读取");
  const String aside = AsideName(FFileName, 1);
  if (read && RenameFile(FFileName, aside))
    throw EDzJournalError(Format("导出记录文件“%s”已损坏（%s），已改名为“%s”。其中记下的发票是否已标记无法得知，"
                                 "请在“显示全部单据（包含已经导出的）”中核对最近导出的单据。",
                                 {FFileName, why, aside}));
  throw EDzJournalError(Format("导出记录文件“%s”无法读取（%s）。请检查这个文件后再导出。", {FFileName, why}));
}

String TDzJournal::Text(const std::vector<TDzJournalEntry>& AEntries) { return JournalText(AEntries); }

void TDzJournal::Save(const std::vector<TDzJournalEntry>& AEntries) const {
  if (AEntries.empty()) {
    // Unsynced on purpose: a deletion lost in a power cut brings back
    // entries whose marks were all sent; finishing them again marks
    // nothing new.
    errno = 0;
    if (FileExists(FFileName) && !DeleteFile(FFileName))
      throw EDzJournalError(
          Format("导出记录文件“%s”无法删除：%s。", {FFileName, DzSystemReason(errno ? errno : EIO)}));
    return;
  }
  if (int err = ReplaceFileSynced(FFileName, JournalText(AEntries)))
    throw EDzJournalError(Format("导出记录文件“%s”无法写入：%s。", {FFileName, DzSystemReason(err)}));
}

String TDzJournal::SetAside(const TDzJournalEntry& AEntry) const {
  const String text = String(kJournalHead) + "\n" + EntryText(AEntry);
  int err = EEXIST;
  for (Integer copy = 1; copy < 100; ++copy) {
    const String aside = AsideName(FFileName, copy);
    try {
      if (WriteNewFileText(aside, text)) return aside;
    } catch (const EFileOperationError& e) {
      err = e.ErrorCode();
      break;
    }
  }
  throw EDzJournalError(Format("导出记录无法另存到“%s”旁边：%s。", {FFileName, DzSystemReason(err)}));
}

namespace {

// Bills and lines of marks for a message: "XS-1第1、2行，XS-2" (each bill
// once, in the order met).
String JournalMarksText(const std::vector<TDzMark>& marks, const std::map<Integer, String>& numbers) {
  std::vector<Integer> order;
  std::map<Integer, String> lines;
  for (const TDzMark& m : marks) {
    auto [it, fresh] = lines.emplace(m.BillId, String());
    if (fresh) order.push_back(m.BillId);
    if (m.Line) it->second += (it->second.empty() ? "" : "、") + IntToStr(m.Ord);
  }
  String s;
  for (Integer id : order) {
    auto n = numbers.find(id);
    String bill = n != numbers.end() && !n->second.empty() ? "单据" + n->second + "（单据ID " + IntToStr(id) + "）"
                                                           : "单据ID " + IntToStr(id) + "的单据";
    const String& l = lines[id];
    s += (s.empty() ? "" : "，") + bill + (l.empty() ? String() : "第" + l + "行");
  }
  return s;
}

enum class TDzOwner : uint8_t {
  Here,        // this database's: finish it
  Elsewhere,   // names another database: leave it
  Unmatched,   // names none, and its bills do not check here: set aside
  Unknown,     // the host failed while asked: keep it for next time
};

// Whose entry e is. An entry naming its database is compared by name
// when the host gives one; otherwise each bill id of its marks must be
// held by the host under the bill's number (journals of before list the
// numbers of the invoice only, without ids: each id must then be one of
// theirs). numbers receives each bill's number as far as it is known;
// why, for Unmatched, the bills that do not check.
TDzOwner OwnerOf(const TDzJournalEntry& e, const String& here, IDzExportHost& host,
                 std::map<Integer, String>& numbers, String& why) {
  for (const auto& [id, number] : e.Numbers) numbers.emplace(id, number);
  if (!e.Database.empty() && !here.empty()) return e.Database == here ? TDzOwner::Here : TDzOwner::Elsewhere;
  std::set<Integer> ids;
  for (const TDzMark& m : e.Marks) ids.insert(m.BillId);
  try {
    if (e.Numbers.empty()) {
      // A journal of before: the numbers of the invoice, joined with ",".
      size_t from = 0;
      while (from <= e.Bills.size()) {
        size_t comma = e.Bills.find(',', from);
        if (comma == String::npos) comma = e.Bills.size();
        const String number = Trim(e.Bills.substr(from, comma - from));
        from = comma + 1;
        if (number.empty()) continue;
        for (const TDzMark& held : host.HeldUnder(number, false))
          if (ids.count(held.BillId)) numbers.emplace(held.BillId, number);
      }
    }
    std::vector<TDzMark> unmatched;
    for (Integer id : ids) {
      auto n = numbers.find(id);
      bool held = false;
      if (n != numbers.end())
        for (const TDzMark& m : host.HeldUnder(n->second, false)) held = held || m.BillId == id;
      if (!held) unmatched.push_back({false, id, 0});
    }
    if (unmatched.empty()) return TDzOwner::Here;
    why = JournalMarksText(unmatched, numbers);
    return TDzOwner::Unmatched;
  } catch (const std::exception& x) {
    why = DzHostReason(x);
    return TDzOwner::Unknown;
  }
}

// Whether the host can never make mark m: it holds no such bill (or line)
// under the bill's number. A host that fails to answer may still make it.
bool MarkCannotBeMade(const TDzMark& m, const std::map<Integer, String>& numbers, IDzExportHost& host) {
  auto n = numbers.find(m.BillId);
  if (n == numbers.end()) return false;
  try {
    for (const TDzMark& held : host.HeldUnder(n->second, m.Line))
      if (held.BillId == m.BillId && (!m.Line || held.Ord == m.Ord)) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Puts an entry's written temporary under the entry's name (another
// free one when that is taken). False, with why, when it cannot be done now.
bool PlaceEntryFile(TDzJournalEntry& e, String& why) {
  if (e.Temp.empty()) return true;
  try {
    String name = e.File;
    for (Integer copy = 2;; ++copy) {
      const TStagedPlace p = PlaceStagedFile(e.Temp, name);
      if (p != TStagedPlace::Taken) break;
      if (copy > 9999) {
        why = Format("以“%s”开头的文件名都已被占用", {e.File});
        return false;
      }
      const String ext = ExtractFileExt(e.File);
      name = e.File.substr(0, e.File.size() - ext.size()) + " (" + IntToStr(copy) + ")" + ext;
    }
    // A temporary already gone was placed before the export stopped; the
    // invoicing client may have taken the file since.
    e.File = name;
    e.Temp.clear();
    e.Written = true;
    return true;
  } catch (const std::exception& x) {
    why = DzHostReason(x);
    return false;
  }
}

}  // namespace

std::vector<TDzMark> DzDistinctMarks(const std::vector<TDzMark>& AMarks) {
  std::vector<TDzMark> out;
  std::set<std::tuple<bool, Integer, Integer>> seen;
  for (const TDzMark& m : AMarks)
    if (seen.emplace(m.Line, m.BillId, m.Ord).second) out.push_back(m);
  return out;
}

TDzJournalFinish DzFinishJournal(const TDzJournal& AJournal, IDzExportHost& AHost, IDzExportUI& AUI,
                                 const String& ATail, bool ANameForeign) {
  TDzJournalFinish r;
  std::vector<TDzJournalEntry> entries;
  try {
    String notice;
    entries = AJournal.Load(&notice);
    if (!notice.empty()) AUI.ShowError(notice + ATail);
  } catch (const Exception& e) {
    ++r.Left;
    AUI.ShowError(e.Message() + ATail);
    return r;
  }
  if (entries.empty()) return r;
  String here;
  try {
    here = AHost.DatabaseName();
  } catch (const std::exception&) {
    // No name: the bills' numbers decide.
  }
  std::vector<TDzJournalEntry> left;
  bool changed = false;
  for (TDzJournalEntry e : entries) {
    // An entry of a journal of before, made before its file: the file is
    // there when the write got through before the export stopped.
    if (!e.Written && e.Temp.empty() && !FileExists(e.File)) {
      ++r.Dropped;
      changed = true;
      continue;
    }
    std::map<Integer, String> numbers;
    String why;
    const TDzOwner owner = OwnerOf(e, here, AHost, numbers, why);
    if (owner == TDzOwner::Elsewhere) {
      ++r.Foreign;
      left.push_back(e);
      if (ANameForeign)
        AUI.ShowMsg(Format("导出记录中的发票文件“%s”（单据%s）是在账套“%s”中导出的，不是现在的账套“%s”；"
                           "它的单据不在这里标记。这条记录保留不动，在原来的账套中打开本窗口时再补做标记。%s",
                           {e.File, e.Bills, e.Database, here, ATail}));
      continue;
    }
    if (owner == TDzOwner::Unmatched) {
      try {
        const String aside = AJournal.SetAside(e);
        ++r.SetAside;
        changed = true;
        AUI.ShowError(Format("导出记录中的发票文件“%s”（单据%s）没有记下它属于哪个账套，而现在的账套中核对不上%s；"
                             "为了不标记别的单据，这条记录没有补做标记，已移到“%s”，以后不再提示。"
                             "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据，不要重复开票。%s",
                             {e.File, e.Bills, why, aside, ATail}));
      } catch (const Exception& x) {
        ++r.Left;
        left.push_back(e);
        AUI.ShowError(x.Message() + ATail);
      }
      continue;
    }
    for (const TDzMark& m : e.Marks) r.Exported.emplace_back(m, e.File);
    if (owner == TDzOwner::Unknown) {
      ++r.Left;
      left.push_back(e);
      AUI.ShowError(Format("无法核对导出记录中的发票文件“%s”（单据%s）是否属于现在的账套：%s。这条记录保留不动，"
                           "这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。%s",
                           {e.File, e.Bills, why, ATail}));
      continue;
    }
    const String before = e.File;
    if (!PlaceEntryFile(e, why)) {
      ++r.Left;
      left.push_back(e);
      AUI.ShowError(Format("上次导出时，发票文件“%s”（单据%s）已经写好，但没有来得及放到它的名字下；这次又没有成功：%s。"
                           "这些单据不会再次导出；下次打开本窗口或导出数据时再试。%s",
                           {e.File, e.Bills, why, ATail}));
      continue;
    }
    if (e.File != before) {
      for (auto& [m, file] : r.Exported)
        if (file == before) file = e.File;
    }
    changed = true;
    // Marks the host can never make are left out, and said once; the
    // others are sent as long as the host takes them.
    std::vector<TDzMark> marks = DzDistinctMarks(e.Marks), never, pending;
    String failure;
    for (size_t k = 0; k < marks.size(); ++k) {
      const TDzMark& m = marks[k];
      try {
        if (m.Line)
          AHost.UpdateInvoceTag(m.BillId, m.Ord);
        else
          AHost.UpdateFlag(m.BillId);
      } catch (const std::exception& x) {
        if (MarkCannotBeMade(m, numbers, AHost)) {
          never.push_back(m);
          continue;
        }
        failure = DzHostReason(x);
        pending.assign(marks.begin() + std::ptrdiff_t(k), marks.end());
        break;
      }
    }
    if (!never.empty()) {
      String aside;
      try {
        aside = AJournal.SetAside(e);
      } catch (const Exception& x) {
        aside.clear();
        AUI.ShowError(x.Message() + ATail);
      }
      if (!aside.empty()) {
        ++r.SetAside;
        AUI.ShowError(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；补做标记时，"
                             "主程序中已经没有%s，这些标记永远无法补做。这条导出记录已另存为“%s”，以后不再提示；"
                             "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据。%s",
                             {e.File, e.Bills, JournalMarksText(never, numbers), aside, ATail}));
      } else {
        // Not set aside: the marks stay in, to be tried again.
        pending.insert(pending.begin(), never.begin(), never.end());
      }
    }
    if (!pending.empty()) {
      ++r.Left;
      e.Marks = pending;
      left.push_back(e);
      if (!failure.empty())
        AUI.ShowError(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；这次补做标记"
                             "又失败了：%s。发票文件保留不动，这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。%s",
                             {e.File, e.Bills, failure, ATail}));
      continue;
    }
    if (!never.empty()) continue;
    ++r.Finished;
    AUI.ShowMsg(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；现已补做标记，"
                       "这些单据不会再次导出。%s",
                       {e.File, e.Bills, ATail}));
  }
  if (!changed) return r;
  try {
    AJournal.Save(left);
  } catch (const Exception& x) {
    // The entries stay as they were: finishing them again marks nothing new.
    AUI.ShowError(x.Message() + "已补做的标记不受影响，下次会再核对一次。" + ATail);
  }
  return r;
}
