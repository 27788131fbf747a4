// The export's journal of invoices not yet marked.
#include "taxexport/uPtypeDzJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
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
//   dbfile=<device>:<inode>[ <birth>]  (its file, when the name is a file's)
//   file=<the invoice file>
//   temp=<its temporary>               (while it is not under its name)
//   tempin=<device>:<inode>[ <birth>]  (the folder it was staged in)
//   bills=<the invoice's bill numbers>
//   written=0|1                        (0 with a claim and no temp: no file
//                                       was placed, the claim is still to
//                                       be given back)
//   bill=<id> <number>                 (each bill of the marks)
//   leftin=<database name>             (each database where the user said it
//                                       is another one's: not asked there again)
//   copied=1                           (one of those holds all its bills)
//   done=1                             (finished in its database; kept only
//                                       to refuse its rows in such a copy)
//   asidein=<device>:<inode>[ <birth>] (done: the file under its database's
//                                       name held none of its bills)
//   heldnone=<device>:<inode>[ <birth>] (not placed: the file under its
//                                       database's name held none of its
//                                       bills)
//   heldnoneas=<size> <mtime> <ctime>  (that file as it was then)
//   takenfrom=<device>:<inode>[ <birth>] (the file that issued it, lost:
//                                       the database here took it over)
//   claim=<the export's claim>         (at the host, on the marks)
//   mark=L <id> <ord> | mark=B <id>    (in the order they are sent)
String EntryText(const TDzJournalEntry& e) {
  String t = "entry\n";
  if (!e.Database.empty()) t += "db=" + JournalEscape(e.Database) + "\n";
  if (!e.DatabaseFile.empty()) t += "dbfile=" + JournalEscape(e.DatabaseFile) + "\n";
  t += "file=" + JournalEscape(e.File) + "\n";
  if (!e.Temp.empty()) t += "temp=" + JournalEscape(e.Temp) + "\n";
  if (!e.Temp.empty() && !e.TempIn.empty()) t += "tempin=" + JournalEscape(e.TempIn) + "\n";
  t += "bills=" + JournalEscape(e.Bills) + "\n";
  t += String("written=") + (e.Written ? "1" : "0") + "\n";
  for (const auto& [id, number] : e.Numbers) t += "bill=" + IntToStr(id) + " " + JournalEscape(number) + "\n";
  for (const String& db : e.LeftIn) t += "leftin=" + JournalEscape(db) + "\n";
  if (e.Copied) t += "copied=1\n";
  if (e.Done) t += "done=1\n";
  if (!e.AsideIn.empty()) t += "asidein=" + JournalEscape(e.AsideIn) + "\n";
  if (!e.HeldNoneIn.empty()) t += "heldnone=" + JournalEscape(e.HeldNoneIn) + "\n";
  if (!e.HeldNoneIn.empty() && !e.HeldNoneAs.empty()) t += "heldnoneas=" + JournalEscape(e.HeldNoneAs) + "\n";
  if (!e.TakenFrom.empty()) t += "takenfrom=" + JournalEscape(e.TakenFrom) + "\n";
  if (!e.Claim.empty()) t += "claim=" + JournalEscape(e.Claim) + "\n";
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
  } else if (key == "tempin") {
    e.TempIn = value;
  } else if (key == "db") {
    e.Database = value;
  } else if (key == "dbfile") {
    e.DatabaseFile = value;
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
  } else if (key == "asidein") {
    e.AsideIn = value;
  } else if (key == "heldnone") {
    e.HeldNoneIn = value;
  } else if (key == "heldnoneas") {
    e.HeldNoneAs = value;
  } else if (key == "takenfrom") {
    e.TakenFrom = value;
  } else if (key == "claim") {
    e.Claim = value;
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

constinit TDzJournalLockPause DzJournalLockPause = nullptr;
constinit TDzJournalTransitionHook DzJournalTransitionHook = nullptr;

namespace {

constexpr const char* kLockHead = "KpLock ";

// This machine's name, for what a lock or a claim says of its holder.
String JournalMachineName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  return host[0] ? UTF8ToGBK(host) : String("（未知）");
}

// Where this process runs, as a holder is named in a message.
String JournalHolderText() {
  return Format("计算机“%s”上的进程%d", {JournalMachineName(), Integer(getpid())});
}

String RandomHex(size_t digits) {
  std::string bytes(digits / 2, '\0');
  bool got = false;
  if (FILE* f = std::fopen("/dev/urandom", "rb")) {
    got = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
  }
  if (!got) {
    uint64_t seed = uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(Now() * 86400000.0);
    for (char& c : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      c = char(seed >> 56);
    }
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += hex[uint8_t(c) >> 4];
    out += hex[uint8_t(c) & 15];
  }
  return out;
}

// The folder a journal is in, as the lock file names it: "<device>:<inode>",
// then its birth time ("<seconds>.<nanoseconds>") where the file system
// keeps one. A copy of the folder carries none of them: a new folder has an
// inode and a birth time of its own, and no program can set a birth time
// back. The device number is not the folder's own: another mount of the
// same folder (after a restart, a share seen from two terminal servers)
// shows another. Empty when the folder cannot be looked at.
struct TDzFolderIdentity {
  unsigned long long Dev = 0, Ino = 0;
  long long Born = 0;
  unsigned Nanos = 0;
  bool HasBorn = false;
  std::string Text() const {
    std::string t = std::to_string(Dev) + ":" + std::to_string(Ino);
    if (HasBorn) t += " " + std::to_string(Born) + "." + std::to_string(Nanos);
    return t;
  }
};

// The same of any file (a database's): a file put under the name another
// had shows another inode or birth time.
bool JournalFileIdentity(const String& name, TDzFolderIdentity& id) {
  struct statx st;
  if (statx(AT_FDCWD, OsFileName(name).c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return false;
  id.Dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  id.Ino = st.stx_ino;
  // A birth time of zero is one the file system does not really keep.
  id.HasBorn = (st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0);
  if (id.HasBorn) id.Born = st.stx_btime.tv_sec, id.Nanos = st.stx_btime.tv_nsec;
  return true;
}

bool JournalFolderIdentity(const String& journal, TDzFolderIdentity& id) {
  String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(journal));
  if (folder.empty()) folder = ".";
  return JournalFileIdentity(folder, id);
}

// Reads what a lock file's first line says of its folder (after the id).
bool ParseFolderIdentity(const std::string& text, TDzFolderIdentity& id) {
  unsigned long long dev = 0, ino = 0;
  long long born = 0;
  unsigned nanos = 0;
  char tail = 0;
  const int n = std::sscanf(text.c_str(), "%llu:%llu %lld.%u%c", &dev, &ino, &born, &nanos, &tail);
  if (n != 2 && n != 4) return false;
  id = TDzFolderIdentity{dev, ino, born, nanos, n == 4};
  return id.Text() == text;
}

// Whether a lock file's folder is this one. Where both sides know the birth
// time, the inode and the birth time tell, whatever device the mount
// shows; otherwise the device and the inode, as a lock file written where
// no birth time is kept says.
bool SameJournalFolder(const TDzFolderIdentity& recorded, const TDzFolderIdentity& here) {
  if (recorded.HasBorn && here.HasBorn)
    return recorded.Ino == here.Ino && recorded.Born == here.Born && recorded.Nanos == here.Nanos;
  return recorded.Dev == here.Dev && recorded.Ino == here.Ino;
}

void PauseForLock(unsigned ms) {
  if (DzJournalLockPause) {
    DzJournalLockPause(ms);
    return;
  }
  timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

TDzJournalLock::~TDzJournalLock() {
  // The holder's line goes with the lock: it names who holds it now.
  if (FFd >= 0 && FHead > 0) (void)ftruncate(FFd, FHead);
  UnlockFile(FFd);
}

bool TDzJournalLock::Take(const TDzJournal& AJournal, String& AWhy) {
  if (FFd >= 0) return true;
  const String name = AJournal.FileName() + ".lock";
  for (int attempt = 1;; ++attempt) {
    const int e = TryLockFile(name, FFd);
    if (e == 0) break;
    if (e != EWOULDBLOCK) {
      AWhy = FileFailureText("导出记录文件的锁", name, "无法写入", e);
      return false;
    }
    if (attempt >= kDzJournalLockAttempts) {
      // The holder wrote where it runs on the lock file's second line.
      String holder;
      try {
        const String text = ReadFileText(name);
        const size_t nl = text.find('\n');
        if (nl != String::npos) holder = Trim(text.substr(nl + 1));
      } catch (const Exception&) {
      }
      AWhy = Format("导出记录文件“%s”正在被另一次导出使用（%s），等了一会儿仍未用完；为了不重复开票，这次不能导出。"
                    "请等另一次导出结束后再试。",
                    {AJournal.FileName(), holder.empty() ? String("无法得知是哪一个") : holder});
      return false;
    }
    PauseForLock(kDzJournalLockPauseMs);
  }
  // The id, then who holds the lock now. The id stands for this folder
  // only: a plug-in folder installed by copying another carries its lock
  // file along, and two journals tagging their temporaries alike would
  // sweep each other's. The first line names the folder it was written in
  // (TDzFolderIdentity); a line naming another folder, or none, is this
  // folder's first: a new id. So does a lock file of before (the id
  // alone): it names no folder, so a copy of it cannot be told from its
  // original. No sweep removes a temporary of the old id any more; an
  // entry naming one places it while it is there, and is set aside
  // unmarked when it is gone without its file.
  std::string text(256, '\0');
  const ssize_t n = pread(FFd, text.data(), text.size(), 0);
  text.resize(n > 0 ? size_t(n) : 0);
  const size_t head = std::strlen(kLockHead);
  TDzFolderIdentity folder, recorded;
  const bool known = JournalFolderIdentity(AJournal.FileName(), folder);
  const std::string here = known ? folder.Text() : std::string();
  const size_t nl = text.find('\n');
  const bool idRead = nl != std::string::npos && nl >= head + 16 && text.compare(0, head, kLockHead) == 0 &&
                      std::all_of(text.begin() + std::ptrdiff_t(head), text.begin() + std::ptrdiff_t(head + 16),
                                  [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  const bool sameFolder = idRead && known && nl > head + 17 && text[head + 16] == ' ' &&
                          ParseFolderIdentity(text.substr(head + 17, nl - head - 17), recorded) &&
                          SameJournalFolder(recorded, folder);
  // A lock file written before the folder's birth time was named: the id
  // stays, and the line names it from now on. (Another mount's device
  // number is left as it is: two terminal servers would rewrite it in turn.)
  const bool restated = sameFolder && !recorded.HasBorn && folder.HasBorn;
  if (sameFolder && !restated) {
    FId = text.substr(head, 16);
    FHead = off_t(nl + 1);
  } else {
    FId = sameFolder ? text.substr(head, 16) : RandomHex(16);
    errno = 0;
    const std::string first = kLockHead + FId + " " + here + "\n";
    if (ftruncate(FFd, 0) != 0 || pwrite(FFd, first.data(), first.size(), 0) != ssize_t(first.size()) ||
        fsync(FFd) != 0) {
      const int e = errno ? errno : EIO;
      // No id could be kept: the file goes, as it came (a full disk).
      DeleteFile(name);
      UnlockFile(FFd);
      AWhy = FileFailureText("导出记录文件的锁", name, "无法写入", e);
      return false;
    }
    FHead = off_t(first.size());
  }
  const std::string holder = std::string(JournalHolderText()) + "\n";
  if (pwrite(FFd, holder.data(), holder.size(), FHead) == ssize_t(holder.size()))
    (void)ftruncate(FFd, FHead + off_t(holder.size()));
  return true;
}

String TDzJournalLock::NewClaim() const {
  return Format("%s，%s #%s", {JournalHolderText(), FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()), String(RandomHex(16))});
}

String DzClaimWhere(const String& AHolder) {
  const size_t hash = AHolder.rfind(" #");
  const String where = hash == String::npos ? AHolder : AHolder.substr(0, hash);
  return where.empty() ? String("另一次导出") : "另一次导出（" + where + "）";
}

// Whether the file or folder under name is the one an identity's text
// recorded; none when either cannot be told (nothing recorded, a journal
// of before, a name that cannot be looked at).
static std::optional<bool> IsRecordedFile(const String& recorded, const String& name) {
  TDzFolderIdentity was, now;
  if (recorded.empty() || !ParseFolderIdentity(recorded, was) || !JournalFileIdentity(name, now)) return std::nullopt;
  return SameJournalFolder(was, now);
}

String DzJournalFolderIdentity(const TDzJournal& AJournal) {
  TDzFolderIdentity id;
  return JournalFolderIdentity(AJournal.FileName(), id) ? String(id.Text()) : String();
}

// A file's size and times of change, as text: equal while nothing was
// written to it (an opening that only reads keeps them); empty when it
// cannot be looked at. A copy written over it in place changes them, and
// a time set back by a restoring tool still changes the ctime.
static String DatabaseFileStateText(const String& name) {
  struct statx st;
  if (name.empty() || name[0] != '/' ||
      statx(AT_FDCWD, OsFileName(name).c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_CTIME, &st) != 0 ||
      (st.stx_mask & (STATX_SIZE | STATX_MTIME | STATX_CTIME)) != (STATX_SIZE | STATX_MTIME | STATX_CTIME))
    return String();
  return std::to_string(st.stx_size) + " " + std::to_string(st.stx_mtime.tv_sec) + "." +
         std::to_string(st.stx_mtime.tv_nsec) + " " + std::to_string(st.stx_ctime.tv_sec) + "." +
         std::to_string(st.stx_ctime.tv_nsec);
}

String DzDatabaseFileIdentity(const String& ADatabase) {
  TDzFolderIdentity id;
  if (ADatabase.empty() || ADatabase[0] != '/' || !JournalFileIdentity(ADatabase, id)) return String();
  return id.Text();
}

String DzStagingFolderIdentity(const String& ATemp) {
  const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(ATemp));
  TDzFolderIdentity id;
  if (folder.empty() || !JournalFileIdentity(folder, id)) return String();
  return id.Text();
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

// How many of the entry's bills the host holds under their recorded
// numbers: none, some or all. Raises what the host raises.
enum class TDzHeld : uint8_t { None, Some, All };
TDzHeld HowManyHeld(const TDzJournalEntry& e, IDzExportHost& host) {
  const std::map<Integer, String> numbers(e.Numbers.begin(), e.Numbers.end());
  std::vector<TDzMark> unmatched;
  std::set<Integer> ids;
  for (const TDzMark& m : e.Marks) ids.insert(m.BillId);
  HeldUnderTheirNumbers(e, numbers, host, &unmatched);
  return unmatched.empty() ? TDzHeld::All : unmatched.size() < ids.size() ? TDzHeld::Some : TDzHeld::None;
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

String NotKnownPlacedText(const TDzJournalEntry& e, const String& why) {
  return Format("上次导出时，发票文件“%s”（单据%s）已经写好，但不知道有没有放到它的名字下：它%s。"
                "这条记录保留不动，单据没有标记为已导出，也不会再次导出；文件夹可以访问后，"
                "打开本窗口或导出数据时再放好文件并补做标记。",
                {e.File, e.Bills, why});
}

enum class TDzPlaced : uint8_t { Placed, Unreachable, Failed, Unknown, MaybeTaken, FolderRenewed, TakenAway };

// Whether the folder under the name of the one an entry's temporary was
// staged in is another folder now (deleted and made again, or another put
// there): what it holds or lacks says nothing of that temporary. False
// when either cannot be told (a journal of before, a folder that cannot be
// looked at: its look-ups decide that).
bool StagedInAnotherFolder(const TDzJournalEntry& e) {
  const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(e.Temp));
  return !e.Temp.empty() && !folder.empty() && IsRecordedFile(e.TempIn, folder) == false;
}

// Puts an entry's written temporary under the entry's name (another
// free one when that is taken). A temporary is taken as placed only when
// its folder answers that it no longer holds it; a folder that cannot be
// reached decides nothing. Otherwise why says what stands in the way.
TDzPlaced PlaceEntryFile(TDzJournalEntry& e, const std::string& journalId, String& why) {
  if (e.Temp.empty()) return TDzPlaced::Placed;
  const TFileLookup staged = LookUpFile(e.Temp);
  if (staged.Presence == TFilePresence::Unknown) {
    why = UnreachableText(staged);
    return TDzPlaced::Unreachable;
  }
  // The folder it was staged in is gone, and the file with it if it was
  // ever placed there: another folder's contents prove nothing.
  if (StagedInAnotherFolder(e)) return TDzPlaced::FolderRenewed;
  // Stopped while linked from its placing name (a folder with no
  // exclusive rename): under its name, it is placed; not there, the link
  // may have been made and the file taken by the invoicing client since.
  String temp = e.Temp;
  TFileLookup placing;
  placing.Presence = TFilePresence::Absent;
  if (staged.Presence == TFilePresence::Absent) {
    temp = DurablePlacingName(e.Temp);
    placing = LookUpFile(temp);
    if (placing.Presence == TFilePresence::Unknown) {
      why = UnreachableText(placing);
      return TDzPlaced::Unreachable;
    }
    if (placing.Presence == TFilePresence::Present && !StagedFileIsUnder(temp, e.File))
      return TDzPlaced::MaybeTaken;
    // Taken away since the claim was asked (a copy of this plug-in folder
    // voiding it): never placed, nor ever to be; not gone for placed.
    if (placing.Presence == TFilePresence::Absent) {
      const TFileLookup away = LookUpFile(DurableTakenAwayName(e.Temp));
      if (away.Presence == TFilePresence::Unknown) {
        why = UnreachableText(away);
        return TDzPlaced::Unreachable;
      }
      if (away.Presence == TFilePresence::Present) return TDzPlaced::TakenAway;
    }
  }
  // Only this journal's sweep removes a temporary carrying its id, and
  // only when no entry names it: such a one gone was placed. Anything else
  // gone (a temporary of a journal of before, or of another journal) may
  // have been removed by another copy of the program: unless its file is
  // there, nothing tells that it was ever placed.
  if (staged.Presence == TFilePresence::Absent && placing.Presence == TFilePresence::Absent &&
      DurableTemporaryOwner(OsFileName(ExtractFileName(e.Temp))) != journalId) {
    const TFileLookup file = LookUpFile(e.File);
    if (file.Presence == TFilePresence::Unknown) {
      why = UnreachableText(file);
      return TDzPlaced::Unreachable;
    }
    if (file.Presence == TFilePresence::Absent) return TDzPlaced::Unknown;
  }
  try {
    String name = e.File;
    // A temporary its folder no longer holds was placed before the export
    // stopped; the invoicing client may have taken the file since.
    for (Integer copy = 2;
         staged.Presence == TFilePresence::Present || placing.Presence == TFilePresence::Present; ++copy) {
      const TStagedPlace p = PlaceStagedFile(temp, name);
      // Gone from under this placing since it was looked up (its folder
      // deleted, or a copy of this plug-in folder placing it): nothing
      // tells that it was ever placed.
      if (p == TStagedPlace::Missing) return TDzPlaced::Unknown;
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
    e.TempIn.clear();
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

bool DzTakeStagedAway(const String& ATemp, const String& AFile, String& AWhere) {
  const String away = DurableTakenAwayName(ATemp);
  // Something under the placing name is a placing under way (its link).
  TFileLookup before = LookUpFile(DurablePlacingName(ATemp));
  const bool placing = before.Presence != TFilePresence::Absent;
  if (!placing) before = LookUpFile(away);
  int moveError = 0;
  if (before.Presence == TFilePresence::Absent && rename(OsFileName(ATemp).c_str(), OsFileName(away).c_str()) != 0)
    moveError = errno;
  const bool moved = before.Presence == TFilePresence::Absent && moveError == 0;
  const TFileLookup under = moved ? LookUpFile(AFile) : TFileLookup{};
  if (under.Presence == TFilePresence::Absent) return true;
  if (placing)
    AWhere = "放出时用的名字下已有文件或无法查看";
  else if (before.Presence != TFilePresence::Absent)
    AWhere = "移开时用的名字下已有文件或无法查看";
  else if (!moved)
    AWhere = moveError == ENOENT ? String("已不在原处") : "无法移开（" + FileErrorReason(moveError) + "）";
  else
    AWhere = "移开后发票的名字下有文件或无法查看";
  return false;
}

bool DzIsReleaseEntry(const TDzJournalEntry& AEntry) {
  return !AEntry.Written && AEntry.Temp.empty() && !AEntry.Claim.empty();
}

TDzJournalEntry DzReleaseEntry(const TDzJournalEntry& AEntry, const std::vector<TDzMark>& AMarks) {
  TDzJournalEntry r;
  r.File = AEntry.File;
  r.Bills = AEntry.Bills;
  r.Database = AEntry.Database;
  // The claims are that file's: another put under the name cannot give
  // them back.
  r.DatabaseFile = AEntry.DatabaseFile;
  r.Claim = AEntry.Claim;
  r.Marks = AMarks;
  for (const auto& n : AEntry.Numbers)
    if (std::any_of(AMarks.begin(), AMarks.end(), [&](const TDzMark& m) { return m.BillId == n.first; }))
      r.Numbers.push_back(n);
  return r;
}

std::vector<TDzMark> DzDistinctMarks(const std::vector<TDzMark>& AMarks) {
  std::vector<TDzMark> out;
  std::set<std::tuple<bool, Integer, Integer>> seen;
  for (const TDzMark& m : AMarks)
    if (seen.emplace(m.Line, m.BillId, m.Ord).second) out.push_back(m);
  return out;
}

namespace {

// ---- the recovery as states -----------------------------------------------------------
//
// Each entry the recovery meets is in one of these states, and leaves it by
// one of the named transitions (DzJournalTransitionHook hears each name):
//   Done       finished in its database, kept for a copy's refusal:
//              "done:kept", or "done:put-back", "done:issuer" or
//              "done:lost-came-back" on to Owned
//   Unwritten  its file may never have been written (journals of before):
//              "unwritten:dropped", "unwritten:unreachable", or on to Owned
//   Owned      whose database is it:
//              "owner:foreign", "owner:unmatched-set-aside",
//              "owner:unmatched-kept", "owner:unknown", or on to Claimed
//   Claimed    its bills still this export's at the host:
//              "claim:lost-dropped", "claim:gone-dropped", "claim:unknown-kept",
//              "claim:unreachable", "claim:placing-kept",
//              "claim:taken-away-dropped", or on to Placing
//   Placing    its file under its name:
//              "place:unreachable", "place:failed", "place:taken-away-kept",
//              "place:unknown-set-aside",
//              "place:unknown-kept", "place:maybe-taken-set-aside",
//              "place:maybe-taken-kept", "place:renewed-set-aside",
//              "place:renewed-kept", or on to Marking
//   Marking    its marks sent:
//              "mark:failed-kept", "mark:never-set-aside", "mark:never-kept",
//              "mark:finished", "mark:finished-kept-for-copy", "mark:already"
//   Release    no file placed, its claims still to give back (the host
//              failed when they were first given back):
//              "release:given-back", "release:failed-kept"
// The question about entries of another database has its own:
// "ask:moved", "ask:copy", "ask:copy-still-there", "ask:same-file",
// "ask:issued-elsewhere", "ask:not-held", "ask:moved-bills-gone", "ask:not-moved-bills-gone",
// "ask:lost-taken-over", "ask:lost-waits", "ask:lost-none-taken-over",
// "ask:lost-none-waits" (then "claim:taken-none-voided"), and
// the journal as a whole "journal:unreadable" and
// "journal:locked".

void Transition(const char* name) {
  if (DzJournalTransitionHook) DzJournalTransitionHook(name);
}

struct TDzRecovery {
  const TDzJournal& Journal;
  IDzExportHost& Host;
  const std::string& JournalId;
  String Here, HereUnknown;
  TDzJournalFinish R;
  std::vector<TDzJournalEntry> Left;
  std::vector<TDzEnded> Ended;
  bool Changed = false;
  // Temporaries of invoices voided here: removed only once the journal no
  // longer names them, or a failed write leaves an entry whose temporary is
  // gone, which the next opening takes for a placed invoice.
  std::vector<String> Voided;
  // This plug-in folder at the host, when it asks again for a claim whose
  // invoice it will not place (DzJournalFolderIdentity); empty when its
  // folder cannot be looked at.
  String Folder = String();
};

// The entry stays in the journal, with the sentence that says why.
void KeepEntry(TDzRecovery& x, const TDzJournalEntry& e, TDzEnd how, String text, const char* name) {
  if (how == TDzEnd::Foreign)
    ++x.R.Foreign;
  else
    ++x.R.Left;
  x.Left.push_back(e);
  x.Ended.push_back({how, e.File, e.Bills, std::move(text)});
  Transition(name);
}

// Whether the database here is another file than the one that issued the
// entry's invoice (both known): a copy the user took for it, or a file put
// under its name.
bool IssuedInAnotherFile(const TDzRecovery& x, const TDzJournalEntry& e) {
  return !x.Here.empty() && x.Here[0] == '/' && IsRecordedFile(e.DatabaseFile, x.Here) == false;
}

// A copy the user named holds the entry's bills unmarked: whatever ends
// the entry here, its invoice exists, and the box there promised they stay
// refused. Always: another database may hold them (see RecoverMarking).
// Placed: the invoice was placed and its marks made here; when this is
// another file than the one that issued it, that file (moved away, and a
// copy taken for it here) still holds the bills unmarked: the entry is kept
// for it, to be finished there (see RecoverDone). So is one taken over from
// a file the user said is lost: should that file come back, it holds the
// bills unmarked too.
void KeepForCopies(TDzRecovery& x, const TDzJournalEntry& e, const std::vector<TDzMark>& marks, bool always = false,
                   bool placed = false) {
  const bool issuerElsewhere = placed && IssuedInAnotherFile(x, e);
  const bool forIssuer = issuerElsewhere || (placed && !e.TakenFrom.empty());
  if (!e.Copied && !always && !forIssuer) return;
  TDzJournalEntry done = e;
  done.Done = true;
  done.Temp.clear();
  done.TempIn.clear();
  done.HeldNoneIn.clear();
  done.HeldNoneAs.clear();
  done.Marks = marks;
  // Only an invoice placed is finished in the file that issued it (or in
  // the lost one it was taken over from, come back).
  if (!forIssuer) {
    done.DatabaseFile.clear();
    done.TakenFrom.clear();
  } else if (!issuerElsewhere) {
    done.DatabaseFile = e.TakenFrom;
    done.TakenFrom.clear();
  }
  // Kept because the database under its name holds none of its bills: that
  // database's file, to tell another put under the name.
  TDzFolderIdentity here;
  if (always && !x.Here.empty() && x.Here[0] == '/' && e.Database == x.Here &&
      JournalFileIdentity(x.Here, here))
    done.AsideIn = here.Text();
  x.Left.push_back(done);
}

// The entry goes into a file of its own beside the journal; kept when
// that cannot be written.
void SetEntryAside(TDzRecovery& x, TDzJournalEntry& e, const std::function<String(const String&)>& text,
                   const std::vector<TDzMark>& keepMarks, const char* name, const char* keptName,
                   bool keepDone = false, bool placed = false) {
  try {
    const String aside = x.Journal.SetAside(e);
    ++x.R.SetAside;
    x.Changed = true;
    x.Ended.push_back({TDzEnd::SetAside, e.File, e.Bills, text(aside)});
    KeepForCopies(x, e, e.Marks, keepDone, placed);
    Transition(name);
  } catch (const Exception& err) {
    e.Marks = keepMarks;
    KeepEntry(x, e, TDzEnd::Left, err.Message(), keptName);
  }
}

// Gives the export's claims on marks back to the host (no file of theirs
// was placed). When the host fails, an entry that only gives them back
// stays in the journal (no file, not written, the claim and the marks) and
// the sentence answered says so; else an empty text.
String GiveBackClaims(TDzRecovery& x, const TDzJournalEntry& e, const std::vector<TDzMark>& marks,
                      const std::map<Integer, String>& numbers) {
  if (e.Claim.empty() || marks.empty()) return String();
  try {
    x.Host.Claim(e.Claim, marks, true);
    return String();
  } catch (const std::exception& err) {
    x.Left.push_back(DzReleaseEntry(e, marks));
    x.Changed = true;
    return Format("%s仍被这次导出占用，交还给主程序时出错：%s；下次打开本窗口或导出数据时会再交还，在此之前它们不能导出。",
                  {JournalMarksText(marks, numbers), DzHostReason(err)});
  }
}

// Gives back, of the export's claims on marks, only what stands for the
// folders that place nothing (asked by such a folder from free, by no
// other since): the rest another folder may be placing an invoice under. freed: what went back.
// The sentence answered names what stays claimed, else an empty text.
String GiveBackAloneOnly(TDzRecovery& x, const TDzJournalEntry& e, const std::vector<TDzMark>& marks,
                         const std::map<Integer, String>& numbers, std::vector<TDzMark>& freed) {
  freed.clear();
  if (e.Claim.empty() || marks.empty()) return String();
  std::vector<TDzMark> kept = marks;
  String failed;
  if (!x.Folder.empty()) {
    try {
      kept.clear();
      for (const TDzClaim& c : x.Host.Claim(e.Claim, marks, true, x.Folder)) (c.Alone ? freed : kept).push_back(c.Mark);
    } catch (const std::exception& err) {
      // What went back before the failure stands for no other folder:
      // nothing here tells which, so none is said to be free.
      freed.clear();
      kept = marks;
      failed = DzHostReason(err);
    }
  }
  if (kept.empty()) return String();
  return Format("%s仍被这次导出占用，没有交还给主程序：这张发票的临时文件是另一个插件文件夹（本文件夹是从它复制的）"
                "写的，那个文件夹可能正在放出它%s。在那个插件文件夹中打开本窗口会补做标记或交还；在此之前它们不能导出，"
                "请在开票软件中核对是否已开票。",
                {JournalMarksText(kept, numbers), failed.empty() ? String() : "（交还时出错：" + failed + "）"});
}

// Done: nothing to finish; a database other than its own (a copy the user
// named, or one like it) still holds the bills unmarked. One kept because
// the database under its name held none of its bills is finished when
// another file under that name holds them all: the database that issued
// it, put back under its name. One finished in another file than the one
// that issued it is finished in that file, under whatever name it has
// now; so is one taken over from a file the user said is lost, should that
// file come back: its marks are made there, nothing is placed again. False
// when the entry ended here.
bool RecoverDone(TDzRecovery& x, TDzJournalEntry& e) {
  TDzFolderIdentity recorded, now;
  if (!e.AsideIn.empty() && e.Database == x.Here && ParseFolderIdentity(e.AsideIn, recorded) &&
      JournalFileIdentity(x.Here, now) && !SameJournalFolder(recorded, now)) {
    std::map<Integer, String> numbers(e.Numbers.begin(), e.Numbers.end());
    bool held = false;
    try {
      held = !e.Numbers.empty() && HeldUnderTheirNumbers(e, numbers, x.Host);
    } catch (const std::exception&) {
      held = false;  // looked at again when the host answers
    }
    if (held) {
      e.Done = false;
      e.AsideIn.clear();
      x.Changed = true;
      Transition("done:put-back");
      return true;
    }
  }
  const bool isPath = !x.Here.empty() && x.Here[0] == '/';
  const bool issuer = isPath && IsRecordedFile(e.DatabaseFile, x.Here) == true;
  const bool lostCameBack = isPath && !issuer && IsRecordedFile(e.TakenFrom, x.Here) == true;
  // The issuer finishes its marks under any name, its own among them (put
  // back there after another file under the name kept the entry for it).
  if (issuer || (e.Database != x.Here && lostCameBack)) {
    e.Done = false;
    e.Database = x.Here;
    if (lostCameBack) e.DatabaseFile = e.TakenFrom;
    e.TakenFrom.clear();
    e.AsideIn.clear();
    x.Changed = true;
    Transition(lostCameBack ? "done:lost-came-back" : "done:issuer");
    return true;
  }
  x.Left.push_back(e);
  // Refused in another database, and in another file under its name (a
  // backup of before its marks put back there, say).
  if (e.Database != x.Here || IssuedInAnotherFile(x, e))
    for (const TDzMark& m : e.Marks)
      for (const auto& [id, number] : e.Numbers)
        if (id == m.BillId) x.R.Elsewhere.push_back({m, number, e.File});
  Transition("done:kept");
  return false;
}

// Unwritten (a journal of before made its entry before the file): the file
// is there when the write got through. False when the entry ended here.
bool RecoverUnwritten(TDzRecovery& x, const TDzJournalEntry& e) {
  const TFileLookup l = LookUpFile(e.File);
  if (l.Presence == TFilePresence::Absent) {
    ++x.R.Dropped;
    x.Changed = true;
    x.Ended.push_back({TDzEnd::Dropped, e.File, e.Bills, String()});
    Transition("unwritten:dropped");
    return false;
  }
  if (l.Presence == TFilePresence::Unknown) {
    for (const TDzMark& m : e.Marks) x.R.Exported.emplace_back(m, e.File);
    KeepEntry(x, e, TDzEnd::Left,
              Format("发票文件“%s”（单据%s）%s，无法得知它是否已经写好；这条记录保留不动，单据没有标记为"
                     "已导出，也不会再次导出；文件夹可以访问后，打开本窗口或导出数据时再补做。",
                     {e.File, e.Bills, UnreachableText(l)}),
              "unwritten:unreachable");
    return false;
  }
  return true;
}

// Whether the name is a database file's full name (the host stand-in names
// its database so).
bool IsDatabasePath(const String& name) { return !name.empty() && name[0] == '/'; }

// Where the file that issued an entry is now (FindIssuer).
enum class TDzIssuer : uint8_t { Found, Unknown, Lost };
TDzIssuer FindIssuer(const TDzJournalEntry& e, const String& here);

// Owned: whose database the entry is. False when the entry ended here.
bool RecoverOwned(TDzRecovery& x, TDzJournalEntry& e, std::map<Integer, String>& numbers) {
  String why;
  const TDzOwner owner = OwnerOf(e, x.Here, x.HereUnknown, x.Host, numbers, why);
  if (owner == TDzOwner::Elsewhere) {
    for (const TDzMark& m : e.Marks) {
      auto n = numbers.find(m.BillId);
      x.R.Elsewhere.push_back({m, n != numbers.end() ? n->second : String(), e.File});
    }
    KeepEntry(x, e, TDzEnd::Foreign, String(), "owner:foreign");
    return false;
  }
  if (owner == TDzOwner::Unmatched) {
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format("导出记录中的发票文件“%s”（单据%s）没有记下它属于哪个账套，而现在的账套中核对不上%s；"
                        "为了不标记别的单据，这条记录没有补做标记，已移到“%s”，以后不再提示。"
                        "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据，不要重复开票。",
                        {e.File, e.Bills, why, aside});
        },
        e.Marks, "owner:unmatched-set-aside", "owner:unmatched-kept");
    return false;
  }
  // Not placed yet, and issued by another file than the one under the
  // name now (a new database made under the name of one moved away, the
  // year's archived): bills it does not hold under their numbers are not
  // deleted, they are that file's. Voided here, the invoice is lost and the
  // bills stay claimed there by an export no journal names any more. The
  // entry waits for that file, which finishes it under whatever name it
  // has (AskAboutForeign). So does a claim left to give back: it is that
  // file's, and given back here it frees nothing (unless that file is
  // lost, and its claims with it).
  const bool release = DzIsReleaseEntry(e);
  if (owner == TDzOwner::Here && (!e.Temp.empty() || release) && IssuedInAnotherFile(x, e) &&
      !(release && FindIssuer(e, x.Here) == TDzIssuer::Lost)) {
    bool held = false;
    String failed;
    std::vector<TDzMark> unmatched;
    try {
      held = HeldUnderTheirNumbers(e, numbers, x.Host, &unmatched);
    } catch (const std::exception& err) {
      failed = DzHostReason(err);
    }
    // A claim left to give back stays its file's even where this one, a
    // copy put under the name, holds every bill: given back here, the
    // entry would go and that file's claim stay for good.
    if (!held || release) {
      for (const TDzMark& m : e.Marks) {
        auto n = numbers.find(m.BillId);
        x.R.Elsewhere.push_back({m, n != numbers.end() ? n->second : String(), e.File});
      }
      std::set<Integer> ids;
      for (const TDzMark& m : e.Marks) ids.insert(m.BillId);
      // Some of the bills here: a copy of the issuer with the others
      // deleted since. Its bills stay refused once the issuer ends the
      // entry, as a copy the user named; the issuer is asked as for any
      // copy, never taken for the one file under the name holding none.
      const bool partly = failed.empty() && !held && unmatched.size() < ids.size();
      if ((partly || held) && !e.Copied) {
        e.Copied = true;
        x.Changed = true;
      }
      // This file, seen to hold none of the bills: the issuer, moved, takes
      // the entry without a question only while this one stands under the
      // name (AskAboutForeign).
      const String heldNone = failed.empty() && !partly && !held ? DzDatabaseFileIdentity(x.Here) : String();
      const String heldNoneAs = heldNone.empty() ? String() : DatabaseFileStateText(x.Here);
      if (!heldNone.empty() && (heldNone != e.HeldNoneIn || heldNoneAs != e.HeldNoneAs)) {
        e.HeldNoneIn = heldNone;
        e.HeldNoneAs = heldNoneAs;
        x.Changed = true;
      }
      const String finish = release ? "把单据交还给主程序" : "放出发票并补做标记";
      KeepEntry(x, e, TDzEnd::Left,
                partly || held
                    ? Format("导出记录中的发票文件“%s”（单据%s）还没有放出，导出它的是另一个数据库文件：现在的账套“%s”"
                             "是后来放在这个名字下的另一个文件，%s（可能是复制出来的账套）。"
                             "这条记录保留不动，这些单据在这里不能导出；请在导出它的账套中打开本窗口，%s。",
                             {e.File, e.Bills, x.Here, String(held ? "有这些单据" : "只有其中一部分单据"), finish})
                : failed.empty()
                    ? Format("导出记录中的发票文件“%s”（单据%s）还没有放出，导出它的是另一个数据库文件：现在的账套“%s”"
                             "是后来放在这个名字下的另一个文件，它的单据在这里没有。这条记录保留不动，留给导出它的"
                             "数据库文件（它可能已移动或改名）：请在那个账套中打开本窗口，%s。",
                             {e.File, e.Bills, x.Here, finish})
                    : Format("无法核对导出记录中的发票文件“%s”（单据%s）的单据是否在现在的账套中：%s。这条记录保留不动，"
                             "这些单据不会再次导出；下次打开本窗口或导出数据时再补做。",
                             {e.File, e.Bills, failed}),
                failed.empty() ? "owner:issuer-elsewhere" : "owner:unknown");
      return false;
    }
  }
  for (const TDzMark& m : e.Marks) x.R.Exported.emplace_back(m, e.File);
  if (owner == TDzOwner::Unknown) {
    KeepEntry(x, e, TDzEnd::Left,
              Format("无法核对导出记录中的发票文件“%s”（单据%s）是否属于现在的账套：%s。这条记录保留不动，"
                     "这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。",
                     {e.File, e.Bills, why}),
              "owner:unknown");
    return false;
  }
  return true;
}

// Release: an export that placed no file of these marks could not give
// their claims back; given back now in their own database.
void RecoverRelease(TDzRecovery& x, TDzJournalEntry& e) {
  // The file that holds the claims gives them back under whatever name it
  // has now (moved, or to another disk).
  const bool fileKnown = !e.DatabaseFile.empty() && IsDatabasePath(x.Here);
  if (fileKnown && e.Database != x.Here && IsRecordedFile(e.DatabaseFile, x.Here) == true) {
    e.Database = x.Here;
    x.Changed = true;
  }
  // Another file under its name, its own nowhere to be found: what this one
  // holds of the claims goes back (their invoice was never placed), and the
  // entry stays, saying nothing, for that file should it come back.
  const bool forLostFile =
      fileKnown && e.Database == x.Here && IssuedInAnotherFile(x, e) && FindIssuer(e, x.Here) == TDzIssuer::Lost;
  std::map<Integer, String> numbers;
  if (!RecoverOwned(x, e, numbers)) return;
  // No invoice holds them: nothing to refuse once they are free.
  std::erase_if(x.R.Exported, [&](const std::pair<TDzMark, String>& m) { return m.second == e.File; });
  try {
    x.Host.Claim(e.Claim, DzDistinctMarks(e.Marks), true);
  } catch (const std::exception& err) {
    for (const TDzMark& m : e.Marks) x.R.Exported.emplace_back(m, e.File);
    KeepEntry(x, e, TDzEnd::Left,
              Format("上次导出没有放出的发票（单据%s）仍占用着%s，交还给主程序时又出错了：%s。这些单据暂时不能导出；"
                     "下次打开本窗口或导出数据时再交还。",
                     {e.Bills, JournalMarksText(e.Marks, numbers), DzHostReason(err)}),
              "release:failed-kept");
    return;
  }
  if (forLostFile) {
    x.Left.push_back(e);
    Transition("release:kept-for-lost-file");
    return;
  }
  ++x.R.Dropped;
  x.Changed = true;
  x.Ended.push_back({TDzEnd::Dropped, e.File, e.Bills, String()});
  Transition("release:given-back");
}

// Whether nothing of the entry's invoice is left to place: its temporary,
// its placing name and its file all answer that they are not there.
bool NothingToPlace(const TDzJournalEntry& e) {
  return !e.Temp.empty() && LookUpFile(e.Temp).Presence == TFilePresence::Absent &&
         LookUpFile(DurablePlacingName(e.Temp)).Presence == TFilePresence::Absent &&
         LookUpFile(e.File).Presence == TFilePresence::Absent;
}

// Vanished: nothing of the invoice is left to place, and the claim was
// asked for this folder alone. Every bill still held stands for the
// folders that place nothing: the claim was free when one of them asked
// (so no invoice placed under it holds them unmarked: a placed invoice
// keeps its claim until its marks) and no folder that may place has asked
// under it since (so none is placing under it now; another copy that
// asked for itself alone places nothing either). The claim is given back
// at the host only where it still stands so, in the same step: an opening
// of the folder this one was copied from asks the claim it shares before
// it places, and what it asked for is never given back. False when the entry
// ended here; true when something else decides (a claim shared).
bool GiveBackAlone(TDzRecovery& x, TDzJournalEntry& e, const std::vector<TDzMark>& marks,
                   const std::vector<TDzMark>& got, const std::vector<TDzMark>& gone,
                   const std::map<Integer, String>& numbers) {
  std::vector<TDzClaim> back;
  try {
    back = x.Host.Claim(e.Claim, got, true, x.Folder);
  } catch (const std::exception& err) {
    // What the host gave back before it failed stands for this folder
    // alone when asked again: the next opening gives it back.
    KeepEntry(x, e, TDzEnd::Left,
              Format("上次导出时写好的发票文件“%s”（单据%s）没有放出，%s交还给主程序时出错：%s。这条记录保留不动，"
                     "在此之前这些单据不能导出；下次打开本窗口或导出数据时再交还。",
                     {e.File, e.Bills, JournalMarksText(got, numbers), DzHostReason(err)}),
              "claim:alone-kept");
    return false;
  }
  std::vector<TDzMark> given, kept;
  for (const TDzClaim& c : back) (c.Alone ? given : kept).push_back(c.Mark);
  if (given.empty()) return true;
  if (!kept.empty()) {
    // Another asked for some of them meanwhile and may place an invoice
    // holding them: those stay its; nothing is placed from here, since
    // the bills given back are free.
    e.Marks = kept;
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format("上次导出时，发票文件“%s”（单据%s）已经写好，但它的临时文件和文件本身都已不在。%s没有导出，"
                        "可以重新导出；%s仍被另一次导出使用，无法得知它们是否已开票，不会再次导出。这条记录已另存为"
                        "“%s”，以后不再提示。请在开票软件中核对这些单据是否已开票。",
                        {e.File, e.Bills, JournalMarksText(given, numbers), JournalMarksText(kept, numbers), aside});
        },
        kept, "claim:alone-partly-set-aside", "claim:alone-partly-kept");
    return false;
  }
  ++x.R.Lost;
  x.Changed = true;
  String why = Format("它的临时文件和文件本身都已不在，主程序中也没有别的导出占用%s", {JournalMarksText(got, numbers)});
  if (!gone.empty()) why += Format("，%s已从主程序中删除", {JournalMarksText(gone, numbers)});
  x.Ended.push_back({TDzEnd::SetAside, e.File, e.Bills,
                     Format("上次导出时写好的发票文件“%s”（单据%s）没有放出：%s。这张发票作废，%s没有导出，可以重新导出。",
                            {e.File, e.Bills, why, JournalMarksText(got, numbers)})});
  KeepForCopies(x, e, marks);
  Transition("claim:alone-given-back");
  return false;
}

// Claimed: the export's claim on the bills is asked again (the same claim
// gets them again); a file not yet placed whose bills another export got
// is never placed. allMarked: every mark was made already. False when the
// entry ended here.
bool RecoverClaimed(TDzRecovery& x, TDzJournalEntry& e, const std::vector<TDzMark>& marks,
                    const std::map<Integer, String>& numbers, bool& allMarked) {
  allMarked = false;
  if (e.Claim.empty()) return true;
  // Taken over from a lost file by a database holding none of its bills
  // under their numbers: they went with that file, and the invoice ends as
  // one whose bills were all deleted (voided, or left to its placing when
  // it may be out). Its claim is not asked again: a bill given one of
  // their ids since would be got for it, and the invoice placed.
  bool noneHere = false;
  if (!e.TakenFrom.empty() && !e.Temp.empty()) {
    try {
      noneHere = HowManyHeld(e, x.Host) == TDzHeld::None;
    } catch (const std::exception& err) {
      KeepEntry(x, e, TDzEnd::Left,
                Format("无法向主程序核对发票文件“%s”（单据%s）的单据是否在现在的账套中：%s。这条记录保留不动，"
                       "这些单据不会再次导出；下次打开本窗口或导出数据时再补做。",
                       {e.File, e.Bills, DzHostReason(err)}),
                "claim:unknown-kept");
      return false;
    }
  }
  // Nothing left to place: this opening places nothing of it, whatever
  // comes back under the names later, so the claim is asked for this
  // folder alone (see GiveBackAlone).
  const bool vanished = !noneHere && !x.Folder.empty() && NothingToPlace(e);
  // A temporary another journal staged (this folder a copy of the one that
  // made the entry): that folder may have given the claim back already,
  // having taken the temporary away or voided the invoice. Asked plainly,
  // the claim would be taken anew for an invoice nobody places, and this
  // folder gives back only what stands for it alone: the bills stay claimed
  // for good. So it is asked for this folder alone first, and asked plainly
  // (shared, as any placing needs it) only once the invoice is to be placed.
  const bool foreign = !noneHere && !vanished && !x.Folder.empty() && !e.Temp.empty() &&
                       DurableTemporaryOwner(OsFileName(ExtractFileName(e.Temp))) != x.JournalId;
  for (bool byFolder = foreign;; byFolder = false) {
    std::vector<TDzClaim> answers;
    try {
      if (noneHere)
        for (const TDzMark& m : marks) answers.push_back({m, false, false, String(), false});
      else
        answers = x.Host.Claim(e.Claim, marks, false, vanished || byFolder ? x.Folder : String());
    } catch (const std::exception& err) {
      KeepEntry(x, e, TDzEnd::Left,
                Format("无法向主程序确认发票文件“%s”（单据%s）的单据仍由这次导出开票：%s。这条记录保留不动，"
                       "这些单据不会再次导出；下次打开本窗口或导出数据时再补做。",
                       {e.File, e.Bills, DzHostReason(err)}),
                "claim:unknown-kept");
      return false;
    }
    std::vector<TDzMark> lost, got, gone;
    String holder;
    allMarked = !answers.empty();
    bool alone = vanished;
    for (const TDzClaim& c : answers) {
      (c.Got ? got : c.Held ? lost : gone).push_back(c.Mark);
      if (!c.Got && c.Held && holder.empty()) holder = c.Holder;
      allMarked = allMarked && c.Exported;
      if (c.Got) alone = alone && c.Alone && !c.Exported;
    }
    // A file already under its name was placed while the claim held.
    if (e.Temp.empty()) return true;
    if (alone && lost.empty() && !got.empty() && !GiveBackAlone(x, e, marks, got, gone, numbers))
      return false;
    // Asked for this folder alone: whatever is still to decide, nothing is
    // placed from here (the sign that nothing is, should it come back under
    // its name now, is kept by the next opening).
    if (vanished && !NothingToPlace(e)) {
      KeepEntry(x, e, TDzEnd::Left,
                Format("上次导出时写好的发票文件“%s”（单据%"
                       "s）刚刚又出现在它的文件夹中；这条记录保留不动，单据没有标记为"
                       "已导出，也不会再次导出；下次打开本窗口或导出数据时再补做。",
                       {e.File, e.Bills}),
                "claim:alone-came-back");
      return false;
    }
    // Renamed for its link under its name: it may have been placed; the
    // placing decides, nothing is voided.
    const bool notStaged = LookUpFile(e.Temp).Presence == TFilePresence::Absent;
    if (notStaged && LookUpFile(DurablePlacingName(e.Temp)).Presence == TFilePresence::Present) {
      if (byFolder) continue;
      return true;
    }
    // Taken away before its claims went back (an export or an opening
    // stopped before its journal dropped the entry; or one of a copied
    // plug-in folder): no placing finds it there, so it was never placed and
    // never will be. It is voided, what was got given back.
    const bool takenAway =
        notStaged && LookUpFile(DurableTakenAwayName(e.Temp)).Presence == TFilePresence::Present;
    // A temporary whose file is under its name already (linked there, the
    // stop came before its unlink) was placed: it is no longer staged.
    const TFileLookup temp = LookUpFile(e.Temp);
    // One found in a folder made anew under the name (copied back, say) is
    // not known to be unplaced: the placing decides.
    const bool staged = temp.Presence == TFilePresence::Present && !StagedFileIsUnder(e.Temp, e.File) &&
                        !StagedInAnotherFolder(e);
    // A bill deleted since took its claim along, and with it any sign that
    // another export got it meanwhile and wrote its invoice (as an export
    // does, the invoice of a deleted bill is not placed). Once the file is
    // under its name it was placed while the claim held: its mark fails
    // where it is sent. A temporary that cannot be looked up tells neither:
    // placed, the invoice may be the bill's second.
    if (lost.empty() && !gone.empty() && temp.Presence == TFilePresence::Unknown) {
      KeepEntry(
          x, e, TDzEnd::Left,
          Format("上次导出时写好的发票文件“%s”（单据%s）中，%s已从主程序中删除；它的临时文件%s，"
                 "无法得知这张发票是否已经放出。这条记录保留不动，单据没有标记为已导出，也不会再次导出；"
                 "文件夹可以访问后，打开本窗口或导出数据时再补做。",
                 {e.File, e.Bills, JournalMarksText(gone, numbers), UnreachableText(temp)}),
          "claim:unreachable");
      return false;
    }
    if (!takenAway && lost.empty() && (gone.empty() || !staged)) {
      // Nothing is placed from here while its folder cannot be looked at:
      // the claim stays as asked until an opening can tell.
      if (byFolder && temp.Presence == TFilePresence::Unknown) {
        KeepEntry(x, e, TDzEnd::Left, NotKnownPlacedText(e, UnreachableText(temp)), "place:unreachable");
        return false;
      }
      if (byFolder) continue;
      return true;
    }
    // A temporary another journal staged (this folder a copy of the one that
    // made the entry, with its journal): that folder may have asked the
    // claim both share and be placing the invoice under it right now. Given
    // back from here, its bills are exported again while that invoice is
    // placed: only what stands for this folder alone goes back.
    const bool stagedHere = DurableTemporaryOwner(OsFileName(ExtractFileName(e.Temp))) == x.JournalId;
    // Only this journal removes a temporary carrying its id: one of another
    // journal (this folder a copy of the one that staged it) is left to
    // that journal, which would take it gone for placed. A copy of this
    // folder may have asked the same claim and be placing this very
    // temporary: before the claim goes back, the temporary is taken away
    // under a name of its own, where a placing no longer finds it and an
    // opening after a stop takes it for never placed (not for placed, as a
    // temporary simply gone would be). It goes once the journal no longer
    // names the entry. Taken already (gone from under its name), or a file
    // under the invoice's name (a placing's claim on it), the claim stays.
    if (staged && stagedHere) {
      String where;
      if (!DzTakeStagedAway(e.Temp, e.File, where)) {
        KeepEntry(
            x, e, TDzEnd::Left,
            Format("上次导出时写好的发票文件“%s”（单据%s）中，%s。这张发票没有从这里放出，但它的临时文件%s，"
                   "可能已由另一个插件文件夹（从本文件夹复制的）放出。为了不重复开票，这条记录保留不动，"
                   "单据没有标记为已导出，也不会再次导出；请在开票软件中核对这些单据是否已开票，"
                   "下次打开本窗口或导出数据时再补做。",
                   {e.File, e.Bills,
                    lost.empty()
                        ? Format("%s已从主程序中删除", {JournalMarksText(gone, numbers)})
                        : Format("%s已由%s导出", {JournalMarksText(lost, numbers), DzClaimWhere(holder)}),
                    where}),
            "claim:placing-kept");
        return false;
      }
    }
    if (noneHere) {
      // Whatever claim of the export still stands on their ids here goes
      // back: no folder places this invoice in this database.
      const String notReleased = GiveBackClaims(x, e, marks, numbers);
      // The lost file, should it come back, still holds the claims: they
      // wait for it there.
      if (!e.TakenFrom.empty()) {
        TDzJournalEntry r = DzReleaseEntry(e, marks);
        r.DatabaseFile = e.TakenFrom;
        x.Left.push_back(r);
      }
      ++x.R.Lost;
      x.Changed = true;
      x.Ended.push_back(
          {TDzEnd::SetAside, e.File, e.Bills,
           Format("上次导出时写好的发票文件“%s”（单据%s）没有放出：导出它的数据库文件已经永久丢失，"
                  "现在的账套中没有这些单据。这张发票作废，不会放出，这些单据不会开票。",
                  {e.File, e.Bills}) +
               notReleased});
      KeepForCopies(x, e, marks);
      Transition("claim:taken-none-voided");
      return false;
    }
    std::vector<TDzMark> freed = got;
    const String notReleased =
        stagedHere ? GiveBackClaims(x, e, got, numbers) : GiveBackAloneOnly(x, e, got, numbers, freed);
    ++x.R.Lost;
    x.Changed = true;
    String why;
    if (!lost.empty()) why = Format("%s已由%s导出", {JournalMarksText(lost, numbers), DzClaimWhere(holder)});
    if (!gone.empty())
      why += (why.empty() ? "" : "，") + Format("%s已从主程序中删除", {JournalMarksText(gone, numbers)});
    if (takenAway) why += String(why.empty() ? "" : "，") + "它的临时文件已被移开，不会再放出";
    x.Ended.push_back({TDzEnd::SetAside, e.File, e.Bills,
                       Format("上次导出时写好的发票文件“%s”（单据%s）没有放出：%s。这张发票作废，"
                              "这些单据不会重复开票。",
                              {e.File, e.Bills, why}) +
                           (freed.empty() || (stagedHere && !notReleased.empty())
                                ? String()
                                : Format("%s没有导出，可以重新导出。", {JournalMarksText(freed, numbers)})) +
                           notReleased});
    // The other export's invoice holds the bills: a copy told they stay
    // refused there still holds them unmarked.
    KeepForCopies(x, e, marks);
    Transition(!lost.empty()   ? "claim:lost-dropped"
               : !gone.empty() ? "claim:gone-dropped"
                               : "claim:taken-away-dropped");
    return false;
  }
}

// Placing: the file under its name. False when the entry ended here.
bool RecoverPlacing(TDzRecovery& x, TDzJournalEntry& e) {
  const String before = e.File;
  String why;
  const TDzPlaced placed = PlaceEntryFile(e, x.JournalId, why);
  if (placed == TDzPlaced::Unknown) {
    // Whether the invoice ever reached the invoicing client cannot be told:
    // neither marked (it may not exist) nor offered again (it may). The
    // claim stays: the file may well have been placed (the temporary is
    // another journal's, whose entry is lost or finished elsewhere) and
    // taken, and a claim given back here lets the next export write the
    // bills again. Its refusal names the export, for the user to check.
    // Even a claim the host had to take anew proves nothing once another
    // has asked under it: a copied plug-in folder shares it with the
    // original, whose opening may place the invoice under it between this
    // asking and the look-up. Only one that still stands for this folder
    // alone is given back (GiveBackAlone), before this.
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format("上次导出时，发票文件“%s”（单据%s）已经写好，但它的临时文件“%s”已不在，文件本身也不在，"
                        "无法得知它是否已被开票软件取走。单据没有标记为已导出；这条记录已另存为“%s”，以后不再提示。"
                        "为了不重复开票，主程序仍把这些单据记为那次导出的，它们不会再次导出（导出时会说明是哪一次导出）。"
                        "请在开票软件中核对这些单据是否已开票。",
                        {e.File, e.Bills, ExtractFileName(e.Temp), aside});
        },
        e.Marks, "place:unknown-set-aside", "place:unknown-kept");
    return false;
  }
  if (placed == TDzPlaced::FolderRenewed) {
    // The folder was deleted, with the temporary or the placed file in it,
    // and made again: the invoice may have been placed there and taken by
    // the invoicing client before, or never. Neither marked nor placed
    // from what the new folder holds; its bills stay claimed.
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format("上次导出时，发票文件“%s”（单据%s）已经写好，但它所在的文件夹“%s”后来被删除或换成了另一个同名"
                        "文件夹，无法得知这张发票是否已经放出、是否已被开票软件取走。单据没有标记为已导出；这条记录"
                        "已另存为“%s”，以后不再提示。为了不重复开票，主程序仍把这些单据记为那次导出的，它们不会再次"
                        "导出（导出时会说明是哪一次导出）。请在开票软件中核对这些单据是否已开票。",
                        {e.File, e.Bills, ExcludeTrailingPathDelimiter(ExtractFilePath(e.Temp)), aside});
        },
        e.Marks, "place:renewed-set-aside", "place:renewed-kept");
    return false;
  }
  if (placed == TDzPlaced::MaybeTaken) {
    // Linked under its name, it may have been taken and issued: placed
    // again it is issued twice, voided its bills are exported again. It
    // stays unplaced and its bills claimed; the user checks the client.
    const String placing = DurablePlacingName(e.Temp);
    const Integer before = x.R.SetAside;
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format(
              "上次导出时，发票文件“%s”（单据%s）正在放到它的名字下时中断了；它可能已经放好并已被开票软件"
              "取走，也可能没有，无法得知。为了不重复开票，这张发票不再放出，单据没有标记为已导出，"
              "也不会再次导出；这条记录已另存为“%s”，以后不再提示。请在开票软件中核对这些单据是否已开票。",
              {e.File, e.Bills, aside});
        },
        e.Marks, "place:maybe-taken-set-aside", "place:maybe-taken-kept");
    // Its placing name goes once the journal no longer names it.
    if (x.R.SetAside != before && DurableTemporaryOwner(OsFileName(ExtractFileName(placing))) == x.JournalId)
      x.Voided.push_back(placing);
    return false;
  }
  if (placed == TDzPlaced::TakenAway) {
    // Its claim is the one to give back now, by the next opening, which
    // finds the temporary taken away before it asks.
    KeepEntry(x, e, TDzEnd::Left,
              Format("上次导出时写好的发票文件“%s”（单据%s）没有放出：它刚刚被移开，准备作废。这条记录保留不动，"
                     "单据没有标记为已导出，也不会再次导出；下次打开本窗口或导出数据时再补做。",
                     {e.File, e.Bills}),
              "place:taken-away-kept");
    return false;
  }
  if (placed != TDzPlaced::Placed) {
    KeepEntry(x, e, TDzEnd::Left,
              placed == TDzPlaced::Unreachable
                  ? NotKnownPlacedText(e, why)
                  : Format("上次导出时，发票文件“%s”（单据%s）已经写好，但没有来得及放到它的名字下；这次又没有成功：%s。"
                           "这些单据不会再次导出；下次打开本窗口或导出数据时再试。",
                           {e.File, e.Bills, why}),
              placed == TDzPlaced::Unreachable ? "place:unreachable" : "place:failed");
    return false;
  }
  if (e.File != before)
    for (auto& [m, file] : x.R.Exported)
      if (file == before) file = e.File;
  x.Changed = true;
  return true;
}

// Marking: every mark sent, those the host can never make left out.
void RecoverMarking(TDzRecovery& x, TDzJournalEntry& e, const std::vector<TDzMark>& marks,
                    const std::map<Integer, String>& numbers, bool allMarked) {
  if (allMarked) {
    // A kill after the marks, before the journal lost the entry: nothing
    // was left to do.
    ++x.R.Marked;
    KeepForCopies(x, e, marks, false, true);
    Transition("mark:already");
    return;
  }
  std::vector<TDzMark> never, pending;
  String failure;
  // The name alone does not make the bills the same: a backup restored
  // under it, or ids handed out again, put other bills under the entry's
  // ids. A mark goes only to a bill held under its recorded number.
  std::set<Integer> notHeld;
  try {
    std::vector<TDzMark> unmatched;
    HeldUnderTheirNumbers(e, numbers, x.Host, &unmatched);
    for (const TDzMark& u : unmatched)
      if (numbers.count(u.BillId)) notHeld.insert(u.BillId);
  } catch (const std::exception& err) {
    failure = DzHostReason(err);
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
        x.Host.UpdateInvoceTag(m.BillId, m.Ord);
      else
        x.Host.UpdateFlag(m.BillId);
    } catch (const std::exception& err) {
      if (MarkCannotBeMade(m, numbers, x.Host)) {
        never.push_back(m);
        continue;
      }
      failure = DzHostFailure(err);
      pending.assign(marks.begin() + std::ptrdiff_t(k), marks.end());
      break;
    }
  }
  if (!pending.empty()) {
    // Marks that may still be made keep the whole entry, those that can
    // never be made with them (they are looked at again next time): an
    // entry is either kept or set aside, never both.
    e.Marks = never;
    e.Marks.insert(e.Marks.end(), pending.begin(), pending.end());
    String text = Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；这次补做标记"
                         "又失败了：%s。",
                         {e.File, e.Bills, failure});
    if (!never.empty()) text += "另外，主程序中已经没有" + JournalMarksText(never, numbers) + "，这些标记永远无法补做。";
    text += "发票文件保留不动，这条记录也保留，这些单据不会再次导出；下次打开本窗口或导出数据时再补做标记。";
    KeepEntry(x, e, TDzEnd::Left, text, "mark:failed-kept");
    return;
  }
  if (!never.empty()) {
    // Not one of its bills here under its number: the database under the
    // entry's name may be another one made under a moved one's name (the
    // year's database archived, a new one in its place). The one that
    // issued the invoice, under whatever name it has now, holds the bills
    // unmarked: there they stay refused.
    std::set<Integer> ids;
    for (const TDzMark& m : marks) ids.insert(m.BillId);
    const bool noneHere = notHeld.size() == ids.size();
    SetEntryAside(
        x, e,
        [&](const String& aside) {
          return Format("上次导出时，发票文件“%s”（单据%s）已经保存，但单据没有全部标记为已导出；补做标记时，"
                        "主程序中已经没有%s，这些标记永远无法补做。这条导出记录已另存为“%s”，以后不再提示；"
                        "请在“显示全部单据（包含已经导出的）”中核对这张发票的单据。",
                        {e.File, e.Bills, JournalMarksText(never, numbers), aside});
        },
        never, "mark:never-set-aside", "mark:never-kept", noneHere, true);
    return;
  }
  ++x.R.Finished;
  x.Ended.push_back({TDzEnd::Finished, e.File, e.Bills, String()});
  KeepForCopies(x, e, marks, false, true);
  Transition(e.Copied ? "mark:finished-kept-for-copy" : "mark:finished");
}

// One entry through its states.
void RecoverEntryStates(TDzRecovery& x, TDzJournalEntry e) {
  if (e.Done && !RecoverDone(x, e)) return;
  if (DzIsReleaseEntry(e)) return RecoverRelease(x, e);
  if (!e.Written && e.Temp.empty() && !RecoverUnwritten(x, e)) return;
  std::map<Integer, String> numbers;
  if (!RecoverOwned(x, e, numbers)) return;
  const std::vector<TDzMark> marks = DzDistinctMarks(e.Marks);
  bool allMarked = false;
  if (!RecoverClaimed(x, e, marks, numbers, allMarked)) return;
  if (!RecoverPlacing(x, e)) return;
  RecoverMarking(x, e, marks, numbers, allMarked);
}

void RecoverEntry(TDzRecovery& x, const TDzJournalEntry& e) {
  RecoverEntryStates(x, e);
  // This journal's temporary taken away goes once no entry names it (one
  // of another journal is that journal's to remove: gone, it would read
  // there as placed).
  if (e.Temp.empty() || DurableTemporaryOwner(OsFileName(ExtractFileName(e.Temp))) != x.JournalId) return;
  if (std::none_of(x.Left.begin(), x.Left.end(), [&](const TDzJournalEntry& l) { return l.Temp == e.Temp; }))
    x.Voided.push_back(DurableTakenAwayName(e.Temp));
}

// Whether two database names are one file (a link, or one path spelt two
// ways).
bool SameDatabaseFile(const String& a, const String& b) {
  if (!IsDatabasePath(a) || !IsDatabasePath(b)) return false;
  struct stat sa, sb;
  return stat(OsFileName(a).c_str(), &sa) == 0 && stat(OsFileName(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether the entry's invoice is not placed (or its folder cannot tell) and
// the database here is not the file that issued it: only that file places
// it (or one that took it over from that file, lost). So is one taken
// away before its claims went back: only that file voids it, giving back
// the claims it holds.
bool StagedForItsIssuer(const TDzRecovery& x, const TDzJournalEntry& e) {
  if (!IssuedInAnotherFile(x, e) || e.Temp.empty()) return false;
  const TFilePresence temp = LookUpFile(e.Temp).Presence;
  if (temp == TFilePresence::Unknown || (temp == TFilePresence::Present && !StagedFileIsUnder(e.Temp, e.File)))
    return true;
  return temp == TFilePresence::Absent &&
         LookUpFile(DurableTakenAwayName(e.Temp)).Presence != TFilePresence::Absent;
}

// Whether the entry's invoice is surely not out: its temporary is there, in
// the very folder it was staged in, and nothing stands under its placing
// name or its own. Any name that cannot be looked at tells nothing.
bool SurelyUnplaced(const TDzJournalEntry& e) {
  if (e.Temp.empty()) return false;
  const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(e.Temp));
  return IsRecordedFile(e.TempIn, folder) == true && LookUpFile(e.Temp).Presence == TFilePresence::Present &&
         LookUpFile(DurablePlacingName(e.Temp)).Presence == TFilePresence::Absent &&
         LookUpFile(e.File).Presence == TFilePresence::Absent;
}

// Where the file that issued an entry is now, as far as the journal can
// look: under the name it had, or moved within its folder or the folder of
// the database here. Unknown: a folder that cannot be read
// (a disk away), or an entry that names no file. Lost: in none of them.
TDzIssuer FindIssuer(const TDzJournalEntry& e, const String& here) {
  TDzFolderIdentity wanted;
  if (e.DatabaseFile.empty() || !ParseFolderIdentity(e.DatabaseFile, wanted)) return TDzIssuer::Unknown;
  std::vector<String> folders;
  for (const String& name : {e.Database, here}) {
    const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(name));
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  if (folders.empty()) return TDzIssuer::Unknown;
  for (const String& folder : folders) {
    DIR* d = opendir(OsFileName(folder).c_str());
    if (!d) {
      // A folder gone with its disk holds nothing of it.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return TDzIssuer::Unknown;
    }
    bool unreadable = false;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(d);
      if (!entry) {
        unreadable = errno != 0;
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const String path = IncludeTrailingPathDelimiter(folder) + FromOsFileName(name);
      TDzFolderIdentity now;
      if (!JournalFileIdentity(path, now) || !SameJournalFolder(wanted, now)) continue;
      closedir(d);
      return TDzIssuer::Found;
    }
    closedir(d);
    if (unreadable) return TDzIssuer::Unknown;
  }
  return TDzIssuer::Lost;
}

// Entries of another database whose every bill this one holds under its
// recorded number: this may be that database, moved or restored under
// another name, or a copy of it. Only the user can tell; asked once for
// each database they name, and not again here once the answer was "another one" while the
// database the entry names is still where it was. A database whose
// recorded file is still there, another file, is a copy: not asked.
void AskAboutForeign(TDzRecovery& x, std::vector<TDzJournalEntry>& entries, IDzExportUI& ui, const String& tail) {
  std::vector<size_t> same, other, stillThere, gone, unknown, issuedElsewhere, lostIssuer;
  // Of a lost file, none of their bills here: surely not out, or maybe.
  std::vector<size_t> lostNone, lostNoneMaybeOut;
  auto lostNoneOf = [&](const TDzJournalEntry& e) -> std::vector<size_t>& {
    return SurelyUnplaced(e) ? lostNone : lostNoneMaybeOut;
  };
  std::set<size_t> partly;  // of other and gone: some of the bills held here
  int unknownError = 0;
  const String& here = x.Here;
  for (size_t i = 0; i < entries.size(); ++i) {
    TDzJournalEntry& e = entries[i];
    // A claim left to give back, opened in the very file that holds it:
    // given back there (RecoverRelease), whatever the name says.
    if (!e.Done && DzIsReleaseEntry(e) && IsDatabasePath(here) && IsRecordedFile(e.DatabaseFile, here) == true)
      continue;
    // Under this very name, though another file issued it, lost (another
    // database put under the name since, its backup say), and some or none
    // of its bills here: asked as below for a backup under another name.
    // (All of them here, it finishes the entry as its issuer would.)
    if (!e.Done && e.Database == here && IsDatabasePath(here) && IssuedInAnotherFile(x, e) && !e.Numbers.empty() &&
        !e.Claim.empty() && !e.Temp.empty() && FindIssuer(e, here) == TDzIssuer::Lost) {
      try {
        const TDzHeld held = HowManyHeld(e, x.Host);
        if (held == TDzHeld::None) lostNoneOf(e).push_back(i);
        if (held == TDzHeld::Some) lostIssuer.push_back(i);
      } catch (const std::exception&) {
        // asked when the host answers
      }
      continue;
    }
    // Placed, its marks left to the file that issued it (made elsewhere,
    // see KeepForCopies), and that file lost: this one, holding its bills,
    // may be its backup put back, which only the user can tell. Left as it
    // is, the bills would be refused here for good, never marked. (One
    // finished under this very name was taken over here, and is kept only
    // for the lost file's return.)
    if (e.Done && e.Database != here && IsDatabasePath(here) && IsRecordedFile(e.DatabaseFile, here) == false &&
        IsRecordedFile(e.TakenFrom, here) != true && !e.Numbers.empty() &&
        FindIssuer(e, here) == TDzIssuer::Lost) {
      try {
        if (HowManyHeld(e, x.Host) != TDzHeld::None) lostIssuer.push_back(i);
      } catch (const std::exception&) {
        // asked when the host answers
      }
      continue;
    }
    if (e.Done || e.Database.empty() || e.Database == here) continue;
    if (SameDatabaseFile(e.Database, here)) {
      e.Database = here;
      x.Changed = true;
      Transition("ask:same-file");
      continue;
    }
    // The very file that issued the invoice, moved or renamed, while the
    // file under its old name is the one whose opening found none of its
    // bills there (a new one made there): its entry, whatever the name
    // says. Any other file there may be a copy of the issuer put back,
    // holding the bills unmarked, whose export would invoice them again:
    // the user is asked as always, or that copy places the invoice. One
    // known as a copy (the entry kept for copies once finished) keeps
    // refusing the bills, whoever finishes it.
    if (IsDatabasePath(here) && IsRecordedFile(e.DatabaseFile, here) == true &&
        IsDatabasePath(e.Database) && IsRecordedFile(e.DatabaseFile, e.Database) == false &&
        (e.Copied || (IsRecordedFile(e.HeldNoneIn, e.Database) == true && !e.HeldNoneAs.empty() &&
                      DatabaseFileStateText(e.Database) == e.HeldNoneAs))) {
      e.Database = here;
      e.HeldNoneIn.clear();
      e.HeldNoneAs.clear();
      e.LeftIn.erase(std::remove(e.LeftIn.begin(), e.LeftIn.end(), here), e.LeftIn.end());
      x.Changed = true;
      Transition("ask:issuer");
      continue;
    }
    const bool answered = std::find(e.LeftIn.begin(), e.LeftIn.end(), here) != e.LeftIn.end();
    const bool isFile = IsDatabasePath(e.Database);
    const TFileLookup look = isFile ? LookUpFile(e.Database) : TFileLookup{};
    const TFilePresence recorded = look.Presence;
    const bool folderGone =
        recorded == TFilePresence::Unknown && (look.Error == ENOENT || look.Error == ENOTDIR);
    // The file that issued it is no longer under its name (gone, or another
    // file there), nor is this database that file, and it is nowhere to be
    // found (its disk failed, or it was copied elsewhere and deleted): this
    // may be its backup put back, which only the user can tell. Asked at
    // each opening while that file stays lost ("否" or no answer: the entry
    // waits), whatever was answered before. An invoice already placed whose
    // name is free is asked about as always (below), and so is one that
    // may be, some of its bills here.
    const bool otherUnderTheName =
        recorded == TFilePresence::Present && IsRecordedFile(e.DatabaseFile, e.Database) == false;
    const bool staged = (recorded == TFilePresence::Absent || folderGone) && StagedForItsIssuer(x, e);
    const bool notPlacedHere = (recorded == TFilePresence::Absent || folderGone) && !e.Temp.empty();
    if (isFile && IssuedInAnotherFile(x, e) && !e.Numbers.empty() &&
        (otherUnderTheName || staged || notPlacedHere) && FindIssuer(e, here) == TDzIssuer::Lost) {
      TDzHeld held = TDzHeld::None;
      try {
        held = HowManyHeld(e, x.Host);
      } catch (const std::exception&) {
        continue;  // asked when the host answers
      }
      if (held != TDzHeld::None && (otherUnderTheName || staged)) {
        lostIssuer.push_back(i);
        continue;
      }
      // None of them here (entered after the backup was taken, or deleted
      // since): taken over, the invoice is ended as the lost file would
      // end one whose bills were all deleted (RecoverClaimed): voided
      // while it is surely not out, else set aside for the user to check
      // the invoicing client.
      if (held == TDzHeld::None && !e.Claim.empty() && !e.Temp.empty()) {
        lostNoneOf(e).push_back(i);
        continue;
      }
    }
    // "否" stands while the database it was said of is still there; while
    // its file is gone (moved here, it may be, whatever bills were deleted
    // since), the user can answer again: a "否" taken by default would
    // otherwise keep the entry for a name no database has any more.
    if (answered && recorded != TFilePresence::Absent) continue;
    // Whether the recorded file is still there cannot be told (its disk
    // answers with an error): a question now would let a copy's "是"
    // finish an entry its own database still needs. It waits. A folder
    // missing on the way says the file is not there: asked as before.
    if (isFile && recorded == TFilePresence::Unknown && !folderGone) {
      if (!unknownError) unknownError = look.Error ? look.Error : EIO;
      unknown.push_back(i);
      continue;
    }
    // Its invoice not placed yet, and this not the file that issued it (a
    // copy, though the user may take it for that one moved): placed from
    // here under a claim taken here, while the file that issued it, under
    // its new name, exports the same bills under its own claims, the bills
    // would be invoiced twice. Only that file places it; not asked.
    if (recorded != TFilePresence::Present && StagedForItsIssuer(x, e)) {
      if (!answered) issuedElsewhere.push_back(i);
      continue;
    }
    // Nor while the file that issued it is found under another name (moved
    // or renamed, and still there): a "是" here, in a copy the user takes
    // for it, would void or place the invoice from the copy and refuse its
    // bills in that file for good. Only that file finishes it.
    if (recorded != TFilePresence::Present && !e.Temp.empty() && IsDatabasePath(here) &&
        IsRecordedFile(e.DatabaseFile, here) == false && FindIssuer(e, here) == TDzIssuer::Found) {
      if (!answered) issuedElsewhere.push_back(i);
      continue;
    }
    std::map<Integer, String> numbers(e.Numbers.begin(), e.Numbers.end());
    bool held = false;
    std::vector<TDzMark> unmatched;
    try {
      held = !e.Numbers.empty() && HeldUnderTheirNumbers(e, numbers, x.Host, &unmatched);
    } catch (const std::exception&) {
      continue;  // asked again when the host answers
    }
    if (!held) {
      // Some of its bills here under their numbers: a copy that lacks the
      // others (deleted in it since). Told they stay with the original, it
      // keeps refusing them once the original ends the entry.
      std::set<Integer> ids;
      for (const TDzMark& m : e.Marks) ids.insert(m.BillId);
      if (!e.Numbers.empty() && unmatched.size() < ids.size()) partly.insert(i);
      // Its database's file gone from its place: this may be that
      // database moved, with some of the bills deleted since. Left alone,
      // the entry would wait for good for a name no database has any more.
      (recorded == TFilePresence::Absent ? gone : other).push_back(i);
    } else if (recorded == TFilePresence::Present) {
      if (!answered) stillThere.push_back(i);
    } else {
      same.push_back(i);
    }
  }
  auto listed = [&](const std::vector<size_t>& which) {
    String names, databases;
    for (size_t k = 0; k < which.size() && k < kNamedInBox; ++k)
      names += (k ? "、" : "") + Format("“%s”（单据%s）", {entries[which[k]].File, entries[which[k]].Bills});
    if (which.size() > kNamedInBox) names += "等";
    std::set<String> seen;
    for (size_t i : which)
      if (seen.insert(entries[i].Database).second) databases += (databases.empty() ? "“" : "、“") + entries[i].Database + "”";
    return std::make_pair(names, databases);
  };
  auto copied = [&](size_t i) {
    TDzJournalEntry& e = entries[i];
    if (std::find(e.LeftIn.begin(), e.LeftIn.end(), here) == e.LeftIn.end()) e.LeftIn.push_back(here);
    e.Copied = true;
  };
  // The answer to a question about the entries: "是" makes them this
  // database's; "否" leaves them, once, as another database's (as a copy's
  // when asCopy: every bill is held here unmarked).
  auto answered = [&](const std::vector<size_t>& which, bool yes, bool asCopy) {
    for (size_t i : which) {
      TDzJournalEntry& e = entries[i];
      if (yes) {
        // Said to be the original, put back from a backup, while the file
        // that issued the entry is nowhere to be found: this one takes it
        // over, as on the question about a lost file. Left the lost file's,
        // the entry would wait for it for good (RecoverOwned).
        if (IssuedInAnotherFile(x, e) && FindIssuer(e, here) == TDzIssuer::Lost) {
          e.TakenFrom = e.DatabaseFile;
          e.DatabaseFile = DzDatabaseFileIdentity(here);
        }
        e.Database = here;
        e.HeldNoneIn.clear();
        e.HeldNoneAs.clear();
        e.LeftIn.erase(std::remove(e.LeftIn.begin(), e.LeftIn.end(), here), e.LeftIn.end());
      } else if (asCopy || partly.count(i)) {
        copied(i);
      } else if (std::find(e.LeftIn.begin(), e.LeftIn.end(), here) == e.LeftIn.end()) {
        e.LeftIn.push_back(here);
      }
    }
    x.Changed = true;
  };
  if (!unknown.empty()) {
    const auto [names, databases] = listed(unknown);
    ui.ShowMsg(Format("导出记录中有%d张发票（%s）是在账套%s中导出的，不是现在的账套“%s”；那个数据库文件现在无法查看（%s），"
                      "无法判断现在的账套是不是原来那个，所以现在不询问，也不在这里标记。这些记录保留不动，"
                      "下次打开本窗口时再判断。%s",
                      {Integer(unknown.size()), names, databases, here, DzSystemReason(unknownError), tail}));
    Transition("ask:unknown-waits");
  }
  // One question for each database the entries name: the user may take
  // one for this database moved and another for a copy of it, and one
  // answer for both would mark the other's bills here or keep them for good.
  auto byDatabase = [&](const std::vector<size_t>& which) {
    std::vector<std::vector<size_t>> groups;
    std::map<String, size_t> at;
    for (size_t i : which) {
      const auto [it, fresh] = at.emplace(entries[i].Database, groups.size());
      if (fresh) groups.emplace_back();
      groups[it->second].push_back(i);
    }
    return groups;
  };
  for (const std::vector<size_t>& group : byDatabase(same)) {
    const auto [names, databases] = listed(group);
    const bool yes = ui.Ask(Format(
        "导出记录中有%d张发票（%s）是在账套%s中导出的，不是现在的账套“%s”；但它们的单据在现在的账套中都有，单据编号也相同。"
        "如果现在的账套就是原来那个（数据库文件移动或改过名，或从备份恢复），请选“是”：现在补做标记，这些单据不会再次导出。"
        "如果这是另一个账套（例如复制出来的账套），请选“否”：这些记录保留不动，在这个账套中不再询问；"
        "这些单据在这里仍然不能导出，请到原来的账套中打开本窗口补做标记。%s",
        {Integer(group.size()), names, databases, here, tail}));
    answered(group, yes, true);
    Transition(yes ? "ask:moved" : "ask:copy");
  }
  for (const std::vector<size_t>& group : byDatabase(gone)) {
    const auto [names, databases] = listed(group);
    const bool yes = ui.Ask(Format(
        "导出记录中有%d张发票（%s）是在账套%s中导出的，那个数据库文件已经不在原处；它们的单据在现在的账套“%s”中"
        "有的已经没有了（可能已被删除）。如果现在的账套就是原来那个（数据库文件移动或改过名，或从备份恢复），"
        "请选“是”：现在补做还能补做的标记，补做不了的另存并说明。如果这是另一个账套，请选“否”：这些记录保留不动，"
        "在原来的账套中打开本窗口时再补做标记；在这个账套中不再询问。%s",
        {Integer(group.size()), names, databases, here, tail}));
    answered(group, yes, false);
    Transition(yes ? "ask:moved-bills-gone" : "ask:not-moved-bills-gone");
  }
  for (const std::vector<size_t>& group : byDatabase(lostIssuer)) {
    const auto [names, databases] = listed(group);
    const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(entries[group[0]].Database));
    const bool yes = ui.Ask(Format(
        "导出记录中有%d张发票（%s）是在账套%s中导出的，还没有补做完；只有导出它们的那个数据库文件才能放出它们并补做标记，"
        "但它已经不在原处，在原来的文件夹“%s”和现在账套的文件夹中也都找不到。现在的账套“%s”中有这些发票的单据。"
        "如果原来那个数据库文件已经永久丢失（例如硬盘损坏，或复制到别处后删除了），而现在的账套是从它的备份恢复的，"
        "请选“是”：现在的账套接手这些发票，放出还没有放出的发票并补做标记；原来那个数据库文件以后即使又出现，"
        "也不会再放出这些发票。如果原来那个数据库文件还在（移动或改过名），或者现在的账套是复制出来的，请选“否”："
        "这些记录保留不动，这些单据在这里仍然不能导出；请在原来那个数据库文件的账套中打开本窗口。"
        "确实丢失时，请再在这里打开本窗口并选“是”。%s",
        {Integer(group.size()), names, databases, folder, here, tail}));
    for (size_t i : group) {
      TDzJournalEntry& e = entries[i];
      if (yes) {
        // This file takes the entry as the one that issued it; the lost
        // one is kept to be known should it come back. One placed already
        // has its marks made here.
        e.TakenFrom = e.DatabaseFile;
        e.DatabaseFile = DzDatabaseFileIdentity(here);
        e.Database = here;
        e.HeldNoneIn.clear();
        e.HeldNoneAs.clear();
        e.LeftIn.erase(std::remove(e.LeftIn.begin(), e.LeftIn.end(), here), e.LeftIn.end());
        e.Done = false;
        e.AsideIn.clear();
      } else if (!e.Done) {
        copied(i);
      }
    }
    x.Changed = true;
    Transition(yes ? "ask:lost-taken-over" : "ask:lost-waits");
  }
  for (const bool maybeOut : {false, true}) {
    for (const std::vector<size_t>& group : byDatabase(maybeOut ? lostNoneMaybeOut : lostNone)) {
      const auto [names, databases] = listed(group);
      const String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(entries[group[0]].Database));
      const String underTheName = entries[group[0]].Database == here ? "（现在这个名字下的是另一个数据库文件）" : "";
      const String state = maybeOut ? "还没有补做完，无法得知它们是否已经放出（可能已被开票软件取走）" : "还没有放出";
      const String onYes =
          maybeOut ? "这些单据已随原来的数据库文件丢失，现在的账套接手这些记录，不再放出这些发票；无法得知已经放出的，"
                     "记录另存，以后不再提示，请在开票软件中核对这些发票是否已开具"
                   : "这些单据已随原来的数据库文件丢失，现在的账套接手这些发票并把它们作废，不会放出，它们的临时文件也会删除";
      const bool yes = ui.Ask(Format(
          "导出记录中有%d张发票（%s）是在账套%s中导出的，%s；只有导出它们的那个数据库文件才能放出它们并补做标记，"
          "但它已经不在原处%s，在原来的文件夹“%s”和现在账套的文件夹中也都找不到。现在的账套“%s”中没有这些发票的单据"
          "（可能是备份之后才录入的，或已被删除）。如果原来那个数据库文件已经永久丢失（例如硬盘损坏，或复制到别处后删除了），"
          "而现在的账套是从它的备份恢复的，请选“是”：%s；原来那个数据库文件以后即使又出现，也不会再放出这些发票。"
          "如果原来那个数据库文件还在（移动或改过名），或者现在的账套是复制出来的，请选“否”：这些记录保留不动；"
          "请在原来那个数据库文件的账套中打开本窗口。确实丢失时，请再在这里打开本窗口并选“是”。%s",
          {Integer(group.size()), names, databases, state, underTheName, folder, here, onYes, tail}));
      // "否": it waits for the lost file, asked again at the next opening;
      // none of its bills are here to refuse.
      if (!yes) {
        Transition("ask:lost-none-waits");
        continue;
      }
      std::vector<TDzJournalEntry> before;
      for (size_t i : group) {
        TDzJournalEntry& e = entries[i];
        before.push_back(e);
        e.TakenFrom = e.DatabaseFile;
        e.DatabaseFile = DzDatabaseFileIdentity(here);
        e.Database = here;
        e.HeldNoneIn.clear();
        e.HeldNoneAs.clear();
        e.LeftIn.erase(std::remove(e.LeftIn.begin(), e.LeftIn.end(), here), e.LeftIn.end());
      }
      // Written before it is ended here: a stop amid a voiding (the
      // temporary taken away) must find the entry this database's, which
      // voids it; the lost file's, it
      // would wait for that file for good. Not written, nothing is taken
      // over: asked again.
      bool taken = true;
      try {
        x.Journal.Save(entries);
      } catch (const Exception&) {
        for (size_t k = 0; k < group.size(); ++k) entries[group[k]] = before[k];
        taken = false;
      }
      x.Changed = true;
      Transition(taken ? "ask:lost-none-taken-over" : "ask:lost-none-waits");
    }
  }
  if (!stillThere.empty()) {
    const auto [names, databases] = listed(stillThere);
    ui.ShowMsg(Format("导出记录中有%d张发票（%s）是在账套%s中导出的，它的数据库文件仍在原处；现在的账套“%s”是另一个"
                      "（例如复制出来的账套），虽然单据编号相同。这些单据在这里不能导出，也不在这里标记；"
                      "请到原来的账套中打开本窗口补做标记。在这个账套中不再提示。%s",
                      {Integer(stillThere.size()), names, databases, here, tail}));
    for (size_t i : stillThere) copied(i);
    Transition("ask:copy-still-there");
    x.Changed = true;
  }
  if (!issuedElsewhere.empty()) {
    const auto [names, databases] = listed(issuedElsewhere);
    ui.ShowMsg(Format("导出记录中有%d张发票（%s）是在账套%s中导出的，还没有放出；现在的账套“%s”不是导出它们的那个"
                      "数据库文件（例如复制出来的账套），这些发票只能由那个数据库文件放出并补做标记。这些单据在这里"
                      "不能导出，也不在这里标记；请在原来的账套（它的数据库文件可能已移动或改名）中打开本窗口。"
                      "在这个账套中不再提示。%s",
                      {Integer(issuedElsewhere.size()), names, databases, here, tail}));
    for (size_t i : issuedElsewhere) copied(i);
    Transition("ask:issued-elsewhere");
    x.Changed = true;
  }
  if (!other.empty()) {
    const auto [names, databases] = listed(other);
    ui.ShowMsg(Format("导出记录中有%d张发票（%s）是在账套%s中导出的，不是现在的账套“%s”；它们的单据不在这里标记。"
                      "这些记录保留不动，在原来的账套中打开本窗口时再补做标记；在这个账套中不再提示。%s",
                      {Integer(other.size()), names, databases, here, tail}));
    for (size_t i : other) {
      if (partly.count(i))
        copied(i);
      else
        entries[i].LeftIn.push_back(here);
    }
    Transition("ask:not-held");
    x.Changed = true;
  }
}

}  // namespace

const char* const DzJournalTransitions[] = {
    "journal:unreadable",        "journal:locked",        "ask:same-file",
    "ask:moved",                 "ask:copy",              "ask:copy-still-there",
    "ask:not-held",              "ask:issued-elsewhere",  "done:kept",             "done:put-back",
    "done:issuer",               "ask:issuer",            "owner:issuer-elsewhere",
    "unwritten:dropped",
    "unwritten:unreachable",     "owner:foreign",         "owner:unmatched-set-aside",
    "owner:unmatched-kept",      "owner:unknown",         "claim:unknown-kept",
    "claim:lost-dropped",        "claim:gone-dropped",    "claim:unreachable",
    "place:unknown-set-aside",   "place:unknown-kept",
    "place:unreachable",         "place:failed",          "mark:already",
    "place:maybe-taken-set-aside", "place:maybe-taken-kept", "place:renewed-set-aside", "place:renewed-kept",
    "mark:failed-kept",          "mark:never-set-aside",  "mark:never-kept",
    "mark:finished",             "mark:finished-kept-for-copy",
    "release:given-back",        "release:failed-kept",   "release:kept-for-lost-file",
    "claim:alone-given-back",    "claim:alone-kept",      "claim:alone-partly-set-aside",
    "claim:alone-partly-kept",   "claim:alone-came-back", "claim:placing-kept",
    "ask:moved-bills-gone",      "ask:not-moved-bills-gone", "ask:unknown-waits",
    "ask:lost-taken-over",       "ask:lost-waits",        "done:lost-came-back",
    "ask:lost-none-taken-over",  "ask:lost-none-waits",   "claim:taken-none-voided",
    "claim:taken-away-dropped",  "place:taken-away-kept",
    nullptr,
};

TDzJournalFinish DzFinishJournal(const TDzJournal& AJournal, IDzExportHost& AHost, IDzExportUI& AUI,
                                 const String& ATail, bool ANameForeign, const TDzJournalLock* AHeld) {
  // No journal, nothing to finish (and no lock file made for it).
  if (!AHeld && !FileExists(AJournal.FileName())) return TDzJournalFinish();
  TDzJournalLock own;
  if (!AHeld) {
    String why;
    if (!own.Take(AJournal, why)) {
      TDzJournalFinish r;
      ++r.Left;
      AUI.ShowError(why + ATail);
      Transition("journal:locked");
      return r;
    }
  }
  const TDzJournalLock& lock = AHeld ? *AHeld : own;
  TDzRecovery x{AJournal, AHost, lock.Id(), String(), String(), TDzJournalFinish(), {}, {}, false, {}};
  x.Folder = DzJournalFolderIdentity(AJournal);
  std::vector<TDzJournalEntry> entries;
  try {
    String notice;
    entries = AJournal.Load(&notice);
    if (!notice.empty()) AUI.ShowError(notice + ATail);
  } catch (const Exception& e) {
    ++x.R.Left;
    AUI.ShowError(e.Message() + ATail);
    Transition("journal:unreadable");
    return x.R;
  }
  if (entries.empty()) return x.R;
  try {
    x.Here = AHost.DatabaseName();
    // An empty name cannot tell one database from another.
    if (x.Here.empty()) x.HereUnknown = "主程序给出的账套名称是空的";
  } catch (const std::exception& err) {
    // No name: the bills' numbers decide for entries that name none.
    x.HereUnknown = DzHostReason(err);
  }

  if (ANameForeign && !x.Here.empty()) AskAboutForeign(x, entries, AUI, ATail);
  for (TDzJournalEntry& e : entries) RecoverEntry(x, std::move(e));

  // One box for what was finished, one for what could not be: after a
  // crash amid a thousand invoices, two boxes, not a thousand.
  std::vector<const TDzEnded*> finished, trouble;
  for (const TDzEnded& e : x.Ended) {
    if (e.End == TDzEnd::Finished) finished.push_back(&e);
    if (e.End == TDzEnd::SetAside || (e.End == TDzEnd::Left && !e.Text.empty())) trouble.push_back(&e);
  }
  String list;
  if (finished.size() > kNamedInBox || trouble.size() > kNamedInBox) list = WriteList(AJournal, x.Ended);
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
    // Without the whole list, an invoice set aside is named here or never
    // (it is not said again); those kept come back at the next opening.
    const bool listed = !list.empty() && list[0] != '!';
    size_t named = 0;
    for (const TDzEnded* e : trouble)
      if (named < kNamedInBox || (!listed && e->End == TDzEnd::SetAside))
        text += "\n" + IntToStr(Integer(++named)) + ". " + e->Text;
    if (trouble.size() > named)
      text += Format(listed ? "\n……其余%d张的情况相似。"
                            : "\n……其余%d张的记录保留不动，下次打开本窗口或导出数据时再说明。",
                     {Integer(trouble.size() - named)}) +
              ListSentence(list);
    AUI.ShowError(text + ATail);
  }

  if (!x.Changed) return x.R;
  try {
    AJournal.Save(x.Left);
    for (const String& temp : x.Voided) DeleteFile(temp);
  } catch (const Exception& err) {
    // The entries stay as they were: finishing them again marks nothing new.
    AUI.ShowError(err.Message() + "已补做的标记不受影响，下次会再核对一次。" + ATail);
  }
  return x.R;
}
