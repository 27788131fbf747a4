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
#include "plugin/UFileErrors.h"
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
//   leftin=<database name>             (each database where the user said it
//                                       is another one's: not asked there again)
//   copied=1                           (one of those holds all its bills)
//   done=1                             (finished in its database; kept only
//                                       to refuse its rows in such a copy)
//   mark=L <id> <ord> | mark=B <id>    (in the order they are sent)
String EntryText(const TDzJournalEntry& e) {
  String t = "entry\n";
  if (!e.Database.empty()) t += "db=" + JournalEscape(e.Database) + "\n";
  t += "file=" + JournalEscape(e.File) + "\n";
  if (!e.Temp.empty()) t += "temp=" + JournalEscape(e.Temp) + "\n";
  t += "bills=" + JournalEscape(e.Bills) + "\n";
  t += String("written=") + (e.Written ? "1" : "0") + "\n";
  for (const auto& [id, number] : e.Numbers) t += "bill=" + IntToStr(id) + " " + JournalEscape(number) + "\n";
  for (const String& db : e.LeftIn) t += "leftin=" + JournalEscape(db) + "\n";
  if (e.Copied) t += "copied=1\n";
  if (e.Done) t += "done=1\n";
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
  } else if (key == "leftin") {
    e.LeftIn.push_back(value);
  } else if (key == "copied") {
    if (value != "1") return false;
    e.Copied = true;
  } else if (key == "done") {
    if (value != "1") return false;
    e.Done = true;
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
      throw EDzJournalError(FileFailureText("导出记录文件", FFileName, "无法删除", errno ? errno : EIO));
    return;
  }
  if (int err = ReplaceFileSynced(FFileName, JournalText(AEntries)))
    throw EDzJournalError(FileFailureText("导出记录文件", FFileName, "无法写入", err));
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

// Whether the host holds every bill of the entry's marks under the number
// the entry recorded for it. Raises what the host raises.
bool HeldUnderTheirNumbers(const TDzJournalEntry& e, const std::map<Integer, String>& numbers, IDzExportHost& host,
                           std::vector<TDzMark>* unmatched = nullptr) {
  std::set<Integer> ids;
  for (const TDzMark& m : e.Marks) ids.insert(m.BillId);
  bool all = true;
  for (Integer id : ids) {
    auto n = numbers.find(id);
    bool held = false;
    if (n != numbers.end())
      for (const TDzMark& m : host.HeldUnder(n->second, false)) held = held || m.BillId == id;
    if (held) continue;
    all = false;
    if (!unmatched) break;
    unmatched->push_back({false, id, 0});
  }
  return all;
}

// Whose entry e is. An entry naming its database is compared by name
// when the host gives one; otherwise each bill id of its marks must be
// held by the host under the bill's number (journals of before list the
// numbers of the invoice only, without ids: each id must then be one of
// theirs). numbers receives each bill's number as far as it is known;
// why, for Unmatched, the bills that do not check.
TDzOwner OwnerOf(const TDzJournalEntry& e, const String& here, const String& hereUnknown, IDzExportHost& host,
                 std::map<Integer, String>& numbers, String& why) {
  for (const auto& [id, number] : e.Numbers) numbers.emplace(id, number);
  if (!e.Database.empty() && !here.empty()) return e.Database == here ? TDzOwner::Here : TDzOwner::Elsewhere;
  // A host that failed to name its database may be a copy of the one the
  // entry names, holding the same bills under the same numbers: the
  // numbers cannot tell, the name will.
  if (!e.Database.empty() && !hereUnknown.empty()) {
    why = Format("记录中的账套是“%s”，而主程序现在无法给出当前账套的名称（%s）", {e.Database, hereUnknown});
    return TDzOwner::Unknown;
  }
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
    if (HeldUnderTheirNumbers(e, numbers, host, &unmatched)) return TDzOwner::Here;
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

String UnreachableText(const TFileLookup& l) {
  return Format("所在的文件夹“%s”现在无法访问（%s）", {l.Folder, DzSystemReason(l.Error)});
}

enum class TDzPlaced : uint8_t { Placed, Unreachable, Failed };

// Puts an entry's written temporary under the entry's name (another
// free one when that is taken). A temporary is taken as placed only when
// its folder answers that it no longer holds it; a folder that cannot be
// reached decides nothing. Otherwise why says what stands in the way.
TDzPlaced PlaceEntryFile(TDzJournalEntry& e, String& why) {
  if (e.Temp.empty()) return TDzPlaced::Placed;
  const TFileLookup staged = LookUpFile(e.Temp);
  if (staged.Presence == TFilePresence::Unknown) {
    why = UnreachableText(staged);
    return TDzPlaced::Unreachable;
  }
  try {
    String name = e.File;
    // A temporary its folder no longer holds was placed before the export
    // stopped; the invoicing client may have taken the file since.
    for (Integer copy = 2; staged.Presence == TFilePresence::Present; ++copy) {
      const TStagedPlace p = PlaceStagedFile(e.Temp, name);
      if (p != TStagedPlace::Taken) break;
      if (copy > 9999) {
        why = Format("以“%s”开头的文件名都已被占用", {e.File});
        return TDzPlaced::Failed;
      }
      const String ext = ExtractFileExt(e.File);
      name = e.File.substr(0, e.File.size() - ext.size()) + " (" + IntToStr(copy) + ")" + ext;
    }
    e.File = name;
    e.Temp.clear();
    e.Written = true;
    return TDzPlaced::Placed;
  } catch (const EFileOperationError& x) {
    why = x.ErrorCode() == ENOENT || x.ErrorCode() == ENOTDIR || x.ErrorCode() == EACCES
              ? UnreachableText({TFilePresence::Unknown, x.ErrorCode(), x.Folder()})
              : DzHostReason(x);
    return TDzPlaced::Failed;
  } catch (const std::exception& x) {
    why = DzHostReason(x);
    return TDzPlaced::Failed;
  }
}

// How one entry ended this time, and the sentence that says so.
enum class TDzEnd : uint8_t { Finished, Dropped, Left, Foreign, SetAside };
struct TDzEnded {
  TDzEnd End;
  String File, Bills, Text;
};

// How many invoices a box names by their files before it counts the rest.
constexpr size_t kNamedInBox = 3;

String InvoiceName(const TDzEnded& e) { return Format("“%s”（单据%s）", {e.File, e.Bills}); }

// The whole list into a new file beside the journal; answers its name, or
// the reason it could not be written after "!".
String WriteList(const TDzJournal& journal, const std::vector<TDzEnded>& ended) {
  static constexpr const char* kState[] = {"已补做标记", "没有写出，已删除", "保留", "其他账套的，保留", "已另存"};
  String text = "补做标记 " + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "\n";
  for (const TDzEnded& e : ended)
    if (e.End != TDzEnd::Dropped) text += String(kState[size_t(e.End)]) + "\t" + e.File + "\t" + e.Bills + "\t" + e.Text + "\n";
  int err = EEXIST;
  for (Integer copy = 1; copy < 100; ++copy) {
    const String name = journal.FileName() + ".list-" + NowStamp() + (copy > 1 ? "-" + IntToStr(copy) : String()) + ".txt";
    try {
      if (WriteNewFileText(name, text)) return name;
    } catch (const EFileOperationError& x) {
      err = x.ErrorCode();
      break;
    }
  }
  return "!" + DzSystemReason(err);
}

// Where the whole list is, for a box that names only the first few.
String ListSentence(const String& list) {
  if (list.empty()) return String();
  if (list[0] == '!') return "完整清单未能写出（" + list.substr(1) + "）。";
  return "完整清单已写入“" + list + "”。";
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
  String here, hereUnknown;
  try {
    here = AHost.DatabaseName();
  } catch (const std::exception& x) {
    // No name: the bills' numbers decide for entries that name none.
    hereUnknown = DzHostReason(x);
  }

  // Entries of another database whose every bill this one holds under its
  // recorded number: this may be that database, moved or restored under
  // another name, or a copy of it. Only the user can tell; asked once for
  // all of them, and not again here once the answer was "another one".
  bool changed = false;
  if (ANameForeign && !here.empty()) {
    std::vector<size_t> same, other;
    for (size_t i = 0; i < entries.size(); ++i) {
      TDzJournalEntry& e = entries[i];
      if (e.Done || e.Database.empty() || e.Database == here ||
          std::find(e.LeftIn.begin(), e.LeftIn.end(), here) != e.LeftIn.end())
        continue;
      std::map<Integer, String> numbers(e.Numbers.begin(), e.Numbers.end());
      bool held = false;
      try {
        held = !e.Numbers.empty() && HeldUnderTheirNumbers(e, numbers, AHost);
      } catch (const std::exception&) {
        continue;  // asked again when the host answers
      }
      (held ? same : other).push_back(i);
    }
    auto listed = [&](const std::vector<size_t>& which) {
      String names, databases;
      for (size_t k = 0; k < which.size() && k < kNamedInBox; ++k)
        names += (k ? "、" : "") + Format("“%s”（单据%s）", {entries[which[k]].File, entries[which[k]].Bills});
      if (which.size() > kNamedInBox) names += "等";
      std::set<String> seen;
      for (size_t i : which)
        if (seen.insert(entries[i].Database).second)
          databases += (databases.empty() ? "“" : "、“") + entries[i].Database + "”";
      return std::make_pair(names, databases);
    };
    if (!same.empty()) {
      const auto [names, databases] = listed(same);
      const bool yes = AUI.Ask(Format(
          "导出记录中有%d张发票（%s）是在账套%s中导出的，不是现在的账套“%s”；但它们的单据在现在的账套中都有，单据编号也相同。"
          "如果现在的账套就是原来那个（数据库文件移动或改过名，或从备份恢复），请选“是”：现在补做标记，这些单据不会再次导出。"
          "如果这是另一个账套（例如复制出来的账套），请选“否”：这些记录保留不动，在这个账套中不再询问；"
          "这些单据在这里仍然不能导出，请到原来的账套中打开本窗口补做标记。%s",
          {Integer(same.size()), names, databases, here, ATail}));
      for (size_t i : same) {
        if (yes)
          entries[i].Database = here;
        else {
          entries[i].LeftIn.push_back(here);
          entries[i].Copied = true;
        }
      }
      changed = true;
    }
    if (!other.empty()) {
      const auto [names, databases] = listed(other);
      AUI.ShowMsg(Format("导出记录中有%d张发票（%s）是在账套%s中导出的，不是现在的账套“%s”；它们的单据不在这里标记。"
                         "这些记录保留不动，在原来的账套中打开本窗口时再补做标记；在这个账套中不再提示。%s",
                         {Integer(other.size()), names, databases, here, ATail}));
      for (size_t i : other) entries[i].LeftIn.push_back(here);
      changed = true;
    }
  }

  std::vector<TDzJournalEntry> left;
  std::vector<TDzEnded> ended;
  for (TDzJournalEntry e : entries) {
    TDzEnded end{TDzEnd::Left, e.File, e.Bills, String()};
    auto keep = [&](TDzEnd how, String text) {
      end.End = how;
      end.Text = std::move(text);
      left.push_back(e);
    };
    if (e.Done) {
      // Nothing to finish; a database other than its own (a copy the user
      // named, or one like it) still holds the bills unmarked.
      left.push_back(e);
      if (e.Database != here) {
        for (const TDzMark& m : e.Marks)
          for (const auto& [id, number] : e.Numbers)
            if (id == m.BillId) r.Elsewhere.push_back({m, number, e.File});
      }
      continue;
    }
    // An entry of a journal of before, made before its file: the file is
    // there when the write got through before the export stopped. Gone
    // only when its folder says so.
    if (!e.Written && e.Temp.empty()) {
      const TFileLookup l = LookUpFile(e.File);
      if (l.Presence == TFilePresence::Absent) {
        ++r.Dropped;
        changed = true;
        end.End = TDzEnd::Dropped;
        ended.push_back(end);
        continue;
      }
      if (l.Presence == TFilePresence::Unknown) {
        ++r.Left;
        for (const TDzMark& m : e.Marks) r.Exported.emplace_back(m, e.File);
        keep(TDzEnd::Left, Format("发票文件“%s”（单据%s）%s，无法得知它是否已经写好；这条记录保留不动，单据没有标记为"
                                  "已导出，也不会再次导出；文件夹可以访问后，打开本窗口或导出数据时再补做。",
                                  {e.File, e.Bills, UnreachableText(l)}));
        ended.push_back(end);
        continue;
      }
    }
    std::map<Integer, String> numbers;
    String why;
    const TDzOwner owner = OwnerOf(e, here, hereUnknown, AHost, numbers, why);
    if (owner == TDzOwner::Elsewhere) {
      ++r.Foreign;
      for (const TDzMark& m : e.Marks) {
        auto n = numbers.find(m.BillId);
        r.Elsewhere.push_back({m, n != numbers.end() ? n->second : String(), e.File});
      }
      keep(TDzEnd::Foreign, String());
      ended.push_back(end);
      continue;
    }
    if (owner == TDzOwner::Unmatched) {
      try {
        const String aside = AJournal.SetAside(e);
        ++r.SetAside;
        changed = true;
        end.End = TDzEnd::SetAside;
        end.Text = Format("导出记录中的发票文件“%s”（单据%s）没有记下它属于哪个账套，而现在的账套中核对不上%s；"
                          "为了不标记别的单据，这条记录没有补做标记，已移到“%s”，以后不再提示。"
                          "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据，不要重复开票。",
                          {e.File, e.Bills, why, aside});
      } catch (const Exception& x) {
        ++r.Left;
        keep(TDzEnd::Left, x.Message());
      }
      ended.push_back(end);
      continue;
    }
    for (const TDzMark& m : e.Marks) r.Exported.emplace_back(m, e.File);
    if (owner == TDzOwner::Unknown) {
      ++r.Left;
      keep(TDzEnd::Left, Format("无法核对导出记录中的发票文件“%s”（单据%s）是否属于现在的账套：%s。这条记录保留不动，"
                                "这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。",
                                {e.File, e.Bills, why}));
      ended.push_back(end);
      continue;
    }
    const String before = e.File;
    const TDzPlaced placed = PlaceEntryFile(e, why);
    if (placed != TDzPlaced::Placed) {
      ++r.Left;
      keep(TDzEnd::Left,
           placed == TDzPlaced::Unreachable
               ? Format("上次导出时，发票文件“%s”（单据%s）已经写好，但不知道有没有放到它的名字下：它%s。"
                        "这条记录保留不动，单据没有标记为已导出，也不会再次导出；文件夹可以访问后，"
                        "打开本窗口或导出数据时再放好文件并补做标记。",
                        {e.File, e.Bills, why})
               : Format("上次导出时，发票文件“%s”（单据%s）已经写好，但没有来得及放到它的名字下；这次又没有成功：%s。"
                        "这些单据不会再次导出；下次打开本窗口或导出数据时再试。",
                        {e.File, e.Bills, why}));
      ended.push_back(end);
      continue;
    }
    if (e.File != before) {
      for (auto& [m, file] : r.Exported)
        if (file == before) file = e.File;
      end.File = e.File;
    }
    changed = true;
    // Marks the host can never make are left out; the others are sent as
    // long as the host takes them.
    std::vector<TDzMark> marks = DzDistinctMarks(e.Marks), never, pending;
    String failure;
    // The name alone does not make the bills the same: a backup restored
    // under it, or ids handed out again, put other bills under the entry's
    // ids. A mark goes only to a bill held under its recorded number.
    std::set<Integer> notHeld;
    try {
      std::vector<TDzMark> unmatched;
      HeldUnderTheirNumbers(e, numbers, AHost, &unmatched);
      for (const TDzMark& u : unmatched)
        if (numbers.count(u.BillId)) notHeld.insert(u.BillId);
    } catch (const std::exception& x) {
      failure = DzHostReason(x);
      pending = marks;
    }
    for (size_t k = 0; k < marks.size() && pending.empty(); ++k) {
      const TDzMark& m = marks[k];
      if (notHeld.count(m.BillId)) {
        never.push_back(m);
        continue;
      }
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
    if (!pending.empty()) {
      // Marks that may still be made keep the whole entry, those that can
      // never be made with them (they are looked at again next time): an
      // entry is either kept or set aside, never both.
      ++r.Left;
      e.Marks = never;
      e.Marks.insert(e.Marks.end(), pending.begin(), pending.end());
      String text = Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；这次补做标记"
                           "又失败了：%s。",
                           {e.File, e.Bills, failure});
      if (!never.empty())
        text += "另外，主程序中已经没有" + JournalMarksText(never, numbers) + "，这些标记永远无法补做。";
      text += "发票文件保留不动，这条记录也保留，这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。";
      keep(TDzEnd::Left, text);
      ended.push_back(end);
      continue;
    }
    if (!never.empty()) {
      try {
        const String aside = AJournal.SetAside(e);
        ++r.SetAside;
        end.End = TDzEnd::SetAside;
        end.Text = Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；补做标记时，"
                          "主程序中已经没有%s，这些标记永远无法补做。这条导出记录已另存为“%s”，以后不再提示；"
                          "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据。",
                          {e.File, e.Bills, JournalMarksText(never, numbers), aside});
      } catch (const Exception& x) {
        // Not set aside: the marks stay in, to be looked at again.
        ++r.Left;
        e.Marks = never;
        keep(TDzEnd::Left, x.Message());
      }
      ended.push_back(end);
      continue;
    }
    ++r.Finished;
    end.End = TDzEnd::Finished;
    ended.push_back(end);
    // A copy the user named still holds these bills unmarked: the box
    // there promised they stay refused.
    if (e.Copied) {
      e.Done = true;
      e.Marks = marks;
      left.push_back(e);
    }
  }

  // One box for what was finished, one for what could not be: after a
  // crash amid a thousand invoices, two boxes, not a thousand.
  std::vector<const TDzEnded*> finished, trouble;
  for (const TDzEnded& e : ended) {
    if (e.End == TDzEnd::Finished) finished.push_back(&e);
    if (e.End == TDzEnd::SetAside || (e.End == TDzEnd::Left && !e.Text.empty())) trouble.push_back(&e);
  }
  String list;
  if (finished.size() > kNamedInBox || trouble.size() > kNamedInBox) list = WriteList(AJournal, ended);
  if (finished.size() == 1) {
    AUI.ShowMsg(Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；现已补做标记，"
                       "这些单据不会再次导出。%s",
                       {finished[0]->File, finished[0]->Bills, ATail}));
  } else if (!finished.empty()) {
    String names;
    for (size_t k = 0; k < finished.size() && k < kNamedInBox; ++k) names += (k ? "、" : "") + InvoiceName(*finished[k]);
    AUI.ShowMsg(Format("上次导出时，有%d张发票的文件已经保存，但单据没有全部标记为已导出；现已补做标记，"
                       "这些单据不会再次导出。它们是%s%s。%s%s",
                       {Integer(finished.size()), names, String(finished.size() > kNamedInBox ? "等" : ""),
                        finished.size() > kNamedInBox ? ListSentence(list) : String(), ATail}));
  }
  if (trouble.size() == 1) {
    AUI.ShowError(trouble[0]->Text + ATail);
  } else if (!trouble.empty()) {
    String text = Format("上次导出的发票中，有%d张没能补做完：", {Integer(trouble.size())});
    for (size_t k = 0; k < trouble.size() && k < kNamedInBox; ++k)
      text += "\n" + IntToStr(Integer(k) + 1) + ". " + trouble[k]->Text;
    if (trouble.size() > kNamedInBox)
      text += Format("\n……其余%d张的情况相似。", {Integer(trouble.size() - kNamedInBox)}) + ListSentence(list);
    AUI.ShowError(text + ATail);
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
