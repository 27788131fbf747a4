#include "platform/os/DurableFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <limits>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/os/Files.h"
#include "platform/os/StepHook.h"
#include "platform/rtl/Encoding.h"

namespace {

constinit TFileFaults* gFaults = nullptr;
// Live TFileSyncsOff scopes.
constinit int gSyncsOff = 0;
constinit uint64_t gSyncs = 0;

// fsync, counted; skipped while a TFileSyncsOff lives.
int CountedSync(int fd) {
  if (gSyncsOff > 0) return 0;
  ++gSyncs;
  return fsync(fd);
}

constexpr std::string_view kStepNames[] = {"file.Create", "file.Write",   "file.Sync",    "file.Rename",
                                           "file.Link",   "file.SyncFolder", "file.Read", "file.Compare",
                                           "file.Remove", "file.LookUp", "file.Lock"};
static_assert(std::size(kStepNames) == size_t(TFileStep::Lock) + 1, "a name for every step");

int Injected(TFileStep step, const std::string& path) {
  int e = StepPoint(kStepNames[size_t(step)], path);
  if (e == 0 && gFaults) e = gFaults->Check(step, path);
  // A fault of -SIGKILL is a test's crash at this very step: nothing
  // after it runs.
  if (e < 0) kill(getpid(), -e);
  return e;
}

// Runs a system call unless a fault is injected for the step; answers 0 or
// the errno.
template <typename F>
int Step(TFileStep step, const std::string& path, F call) {
  if (int e = Injected(step, path)) return e;
  return call() < 0 ? errno : 0;
}

std::string ToNative(std::string_view gbk) { return OsFileName(gbk); }
String FromNative(std::string_view utf8) { return FromOsFileName(utf8); }

std::string DirOf(const std::string& path) {
  size_t p = path.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return path.substr(0, p);
}
std::string NameOf(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
  String folder = FromNative(DirOf(path)), name = FromNative(NameOf(path));
  throw EFileOperationError(String(what) + " \"" + name + "\" in folder \"" + folder + "\". " +
                                SysErrorMessage(error),
                            error, folder, name);
}

int WriteAll(int fd, const std::string& path, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (int e = Injected(TFileStep::Write, path)) return e;
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    size -= size_t(n);
  }
  return 0;
}

int SyncFolder(const std::string& dir) {
  if (int e = Injected(TFileStep::SyncFolder, dir)) return e;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = CountedSync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a folder at all; their names are as
  // durable as they get.
  return e == EINVAL || e == EOPNOTSUPP ? 0 : e;
}

// This machine's tag in the temporaries' names: eight hex digits of its
// host name (FNV-1a), so that a folder shared by several machines tells
// their writers apart, whose process ids mean nothing here.
const char* MachineTag() {
  static constinit char tag[9] = {};
  if (tag[0] == 0) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    uint32_t h = 2166136261u;
    for (const char* c = host; *c; ++c) h = (h ^ uint8_t(*c)) * 16777619u;
    std::snprintf(tag, sizeof tag, "%08x", unsigned(h));
  }
  return tag;
}

// A new temporary in dir for the file forPath, opened for writing, its name
// in tempPath; a whole-file save's (save) or a batch's. (Faults are
// matched against forPath: the temporary's name means nothing to a test.)
int CreateTemp(const std::string& dir, const std::string& forPath, std::string& tempPath, int& fd,
               bool save = false, const std::string& owner = std::string()) {
  static constinit unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[128];
    std::snprintf(name, sizeof name, "/.kelo-%ld-%u-%s%s%s%s.tmp", long(getpid()), ++counter, MachineTag(),
                  owner.empty() ? "" : "-j", owner.c_str(), save ? ".save" : "");
    tempPath = dir + name;
    if (int e = Injected(TFileStep::Create, forPath)) return e;
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Closes fd (when open) and removes the temporary; keeps errno-free.
void Discard(int& fd, const std::string& tempPath) {
  if (fd >= 0) close(fd);
  fd = -1;
  if (!tempPath.empty()) unlink(tempPath.c_str());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

enum class TPlace { Placed, Taken, Failed };

// A temporary's name with another ending in place of ".tmp".
std::string RenamedTemp(const std::string& temp, std::string_view suffix) {
  constexpr std::string_view tmp = ".tmp";
  const bool ends = temp.size() >= tmp.size() && temp.compare(temp.size() - tmp.size(), tmp.size(), tmp) == 0;
  return (ends ? temp.substr(0, temp.size() - tmp.size()) : temp) + std::string(suffix);
}
// A batch's temporary under the name it takes while it is linked under its
// final name: ".kelo-…-j<owner>.placing.tmp".
std::string PlacingName(const std::string& temp) { return RenamedTemp(temp, ".placing.tmp"); }

// Puts the synced temporary under path without replacing anything. Failed
// (error set) leaves the temporary there and path as it was. showPlacing:
// a journal names the temporary; where the link fallback places it, it is
// linked from its placing name, so that a stop between the link and the
// unlink shows the link may have been made, even once the file under its
// name was taken away.
TPlace PlaceNoReplace(const std::string& temp, const std::string& path, int& error,
                      bool showPlacing = false) {
  error = Step(TFileStep::Rename, path,
               [&] { return renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE); });
  if (error == 0) return TPlace::Placed;
  if (error == EEXIST) return TPlace::Taken;
  // The file system (or the kernel) has no exclusive rename.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return TPlace::Failed;
  const std::string linked = showPlacing ? PlacingName(temp) : temp;
  if (showPlacing && rename(temp.c_str(), linked.c_str()) != 0) {
    error = errno;
    return TPlace::Failed;
  }
  error = Step(TFileStep::Link, path, [&] { return link(linked.c_str(), path.c_str()); });
  if (error == 0) {
    // Placed whatever the unlink answers: a placing name left over goes
    // with the journal's finishing or the sweep.
    Step(TFileStep::Remove, path, [&] { return unlink(linked.c_str()); });
    return TPlace::Placed;
  }
  // Not linked: the temporary takes its own name again.
  if (showPlacing && rename(linked.c_str(), temp.c_str()) != 0) return TPlace::Failed;
  if (error == EEXIST) return TPlace::Taken;
  // No hard links either: claim the name, then rename over the claim.
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) return TPlace::Failed;
  int claim = -1;
  error = Step(TFileStep::Create, path, [&] {
    claim = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return claim;
  });
  if (error == EEXIST) return TPlace::Taken;
  if (error != 0) return TPlace::Failed;
  close(claim);
  error = Step(TFileStep::Rename, path, [&] { return rename(temp.c_str(), path.c_str()); });
  if (error == 0) return TPlace::Placed;
  unlink(path.c_str());
  return TPlace::Failed;
}

}  // namespace

TFileFaults::TFileFaults(std::vector<TFileFault> faults) {
  for (TFileFault& f : faults) FFaults.push_back(TState{f, ToNative(f.PathPart)});
  gFaults = this;
}

TFileSyncsOff::TFileSyncsOff() { ++gSyncsOff; }
TFileSyncsOff::~TFileSyncsOff() { --gSyncsOff; }

TFileFaults::~TFileFaults() {
  if (gFaults == this) gFaults = nullptr;
}

int TFileFaults::Check(TFileStep step, const std::string& nativePath) {
  // Every fault counts the steps it matches, also those another one fails.
  int error = 0;
  for (TState& s : FFaults) {
    if (s.Fault.Step != step) continue;
    if (!s.NativePart.empty() && nativePath.find(s.NativePart) == std::string::npos) continue;
    if (s.Seen++ < s.Fault.Skip || error != 0) continue;
    if (s.Fault.Times != 0 && s.Failed >= s.Fault.Times) continue;
    ++s.Failed;
    error = s.Fault.Error;
  }
  if (error != 0) ++FHits;
  return error;
}

bool NativeWriteNewFile(const std::string& path, const void* data, size_t size) {
  if (Exists(path)) return false;
  std::string dir = DirOf(path), temp;
  int fd = -1;
  if (int e = CreateTemp(dir, path, temp, fd)) Fail("Cannot create file", path, e);
  int e = WriteAll(fd, path, data, size);
  if (e == 0) e = Step(TFileStep::Sync, path, [&] { return CountedSync(fd); });
  if (e == 0) {
    int rc = close(fd);
    fd = -1;
    if (rc != 0) e = errno;
  }
  if (e != 0) {
    Discard(fd, temp);
    Fail("Cannot write file", path, e);
  }
  TPlace place = PlaceNoReplace(temp, path, e);
  if (place == TPlace::Taken) {
    Discard(fd, temp);
    return false;
  }
  if (place == TPlace::Failed) {
    Discard(fd, temp);
    Fail("Cannot create file", path, e);
  }
  if (int se = SyncFolder(dir)) {
    // Not known to be on the disk: the caller must not count on it.
    unlink(path.c_str());
    Fail("Cannot save file", path, se);
  }
  return true;
}

namespace {

// Reads everything from fd at its start; answers 0 or the errno.
int ReadAll(int fd, const std::string& path, std::string& out) {
  out.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    if (int e = Injected(TFileStep::Read, path)) return e;
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buf, size_t(n));
    at += n;
  }
}

// Copies source into a temporary of dir, synced and compared; answers 0 or
// the errno and leaves no temporary on failure.
int CopyCompared(const std::string& source, const std::string& target, std::string& temp) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::string bytes;
  int e = ReadAll(in, source, bytes);
  struct stat st{};
  if (e == 0 && fstat(in, &st) != 0) e = errno;
  close(in);
  if (e != 0) return e;
  int fd = -1;
  if ((e = CreateTemp(DirOf(target), target, temp, fd)) != 0) {
    temp.clear();
    return e;
  }
  fchmod(fd, st.st_mode & 07777);
  e = WriteAll(fd, target, bytes.data(), bytes.size());
  if (e == 0) e = Step(TFileStep::Sync, target, [&] { return CountedSync(fd); });
  if (e == 0) {
    int rc = close(fd);
    fd = -1;
    if (rc != 0) e = errno;
  }
  if (e == 0) {
    // What the target file system holds now, read back, against the source.
    int back = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    std::string copy;
    if (back < 0) e = errno;
    else {
      e = ReadAll(back, target, copy);
      close(back);
    }
    if (e == 0 && (Injected(TFileStep::Compare, target) != 0 || copy != bytes)) e = EIO;
  }
  if (e != 0) Discard(fd, temp);
  return e;
}

}  // namespace

std::string NativeMoveFileReplacing(const std::string& path, const std::string& targetDir) {
  std::string dir = targetDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string target = dir + "/" + NameOf(path);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) Fail("Cannot move file", path, errno);
  if (!S_ISREG(st.st_mode)) Fail("Cannot move file", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  struct stat tst;
  if (lstat(target.c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) Fail("Cannot replace file", target, EISDIR);
  if (lstat(dir.c_str(), &tst) != 0) Fail("Cannot move file into folder", target, errno);
  int e = Step(TFileStep::Rename, target, [&] { return rename(path.c_str(), target.c_str()); });
  if (e == 0) {
    if (int se = SyncFolder(dir)) Fail("Moved but cannot save file", target, se);
    if (int se = SyncFolder(DirOf(path))) Fail("Moved but cannot save the removal of file", path, se);
    return target;
  }
  if (e != EXDEV) Fail("Cannot move file", target, e);
  std::string temp;
  if ((e = CopyCompared(path, target, temp)) != 0) Fail("Cannot copy file", target, e);
  e = Step(TFileStep::Rename, target, [&] { return rename(temp.c_str(), target.c_str()); });
  if (e != 0) {
    unlink(temp.c_str());
    Fail("Cannot copy file", target, e);
  }
  if ((e = SyncFolder(dir)) != 0) {
    // The copy is not known to be on the disk: the source stays the one.
    unlink(target.c_str());
    Fail("Cannot copy file", target, e);
  }
  e = Step(TFileStep::Remove, path, [&] { return unlink(path.c_str()); });
  if (e != 0) {
    // The source stays the one copy: the move did not happen.
    unlink(target.c_str());
    SyncFolder(dir);
    Fail("Cannot delete file", path, e);
  }
  if (int se = SyncFolder(DirOf(path))) Fail("Moved but cannot save the removal of file", path, se);
  return target;
}

bool WriteNewFile(std::string_view fileName, const void* data, size_t size) {
  return NativeWriteNewFile(ToNative(fileName), data, size);
}

bool WriteNewFileText(std::string_view fileName, std::string_view text) {
  return WriteNewFile(fileName, text.data(), text.size());
}

String MoveFileReplacing(std::string_view fileName, std::string_view targetDir) {
  return FromNative(NativeMoveFileReplacing(ToNative(fileName), ToNative(targetDir)));
}

int ReplaceFileSynced(std::string_view fileName, std::string_view text) {
  return NativeSaveFile(ToNative(fileName), text.data(), text.size());
}

int NativeSaveFile(const std::string& path, const void* data, size_t size, TFileStep* failedStep) {
  const std::string dir = DirOf(path);
  std::string temp;
  int fd = -1;
  TFileStep step = TFileStep::Create;
  int e = CreateTemp(dir, path, temp, fd, true);
  if (e == 0) {
    step = TFileStep::Write;
    e = WriteAll(fd, path, data, size);
  }
  if (e == 0) {
    step = TFileStep::Sync;
    e = Step(TFileStep::Sync, path, [&] { return CountedSync(fd); });
  }
  if (e == 0) {
    int rc = close(fd);
    fd = -1;
    if (rc != 0) e = errno;
  }
  if (e == 0) {
    step = TFileStep::Rename;
    e = Step(TFileStep::Rename, path, [&] { return rename(temp.c_str(), path.c_str()); });
    if (e == 0) temp.clear();
  }
  if (e != 0) {
    if (fd >= 0 || !temp.empty()) Discard(fd, temp);
    if (failedStep) *failedStep = step;
    return e;
  }
  if ((e = SyncFolder(dir)) != 0) {
    if (failedStep) *failedStep = TFileStep::SyncFolder;
    return e;
  }
  // The save went through: what earlier saves here left behind can go.
  RemoveStaleTemporaries(FromNative(dir), TStaleTemporaries{});
  return 0;
}

void SaveFileDurably(std::string_view fileName, const void* data, size_t size) {
  const std::string path = ToNative(fileName);
  TFileStep step = TFileStep::Create;
  if (int e = NativeSaveFile(path, data, size, &step))
    Fail(step == TFileStep::Write || step == TFileStep::Sync ? "Cannot write file"
         : step == TFileStep::SyncFolder                     ? "Cannot save file"
                                                              : "Cannot create file",
         path, e);
}

void SaveFileDurablyText(std::string_view fileName, std::string_view text) {
  SaveFileDurably(fileName, text.data(), text.size());
}

int NativeAppendFile(const std::string& path, std::string_view text) {
  int fd = -1;
  if (int e = Step(TFileStep::Create, path, [&] {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        return fd;
      }))
    return e;
  int e = WriteAll(fd, path, text.data(), text.size());
  if (close(fd) != 0 && e == 0) e = errno;
  return e;
}

// ---- stale temporaries ---------------------------------------------------------------

namespace {

// What a temporary's name says of its writer.
struct TTempName {
  long Pid = 0;
  bool Tagged = false, Ours = false, Save = false;
  std::string_view Owner;  // the writer's journal (a batch's), empty when none
};

// The highest process id this system hands out: a name beyond it names
// no writer that ever ran here.
long PidMax() {
  static constinit long max = 0;
  if (max == 0) {
    long v = 0;
    if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
      if (std::fscanf(f, "%ld", &v) != 1) v = 0;
      std::fclose(f);
    }
    max = v > 0 ? v : long(std::numeric_limits<pid_t>::max());
  }
  return max;
}

constexpr size_t kOwnerDigits = 16;

bool IsOwnerTag(std::string_view tag) {
  return tag.size() == kOwnerDigits &&
         std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Parses ".kelo-<pid>-<n>[-<tag>][.save].tmp"; false for any other name.
bool ParseTempName(std::string_view name, TTempName& out) {
  constexpr std::string_view prefix = ".kelo-";
  if (name.substr(0, prefix.size()) != prefix) return false;
  size_t i = prefix.size();
  auto digits = [&](long* value) {
    size_t start = i;
    long v = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - start < 12) v = v * 10 + (name[i++] - '0');
    if (value) *value = v;
    return i > start && (i >= name.size() || name[i] < '0' || name[i] > '9');
  };
  // Only what the writer prints: no leading zero, a pid a process can have.
  if (name.size() > i && name[i] == '0') return false;
  if (!digits(&out.Pid) || out.Pid <= 0 || out.Pid > PidMax() || i >= name.size() ||
      name[i++] != '-' || !digits(nullptr))
    return false;
  if (i < name.size() && name[i] == '-') {
    const std::string_view tag = name.substr(i + 1, 8);
    if (tag.size() != 8 || !std::all_of(tag.begin(), tag.end(), [](char c) { return std::isxdigit(uint8_t(c)); }))
      return false;
    out.Tagged = true;
    out.Ours = tag == MachineTag();
    i += 9;
    if (name.substr(i, 2) == "-j") {
      const std::string_view owner = name.substr(i + 2, kOwnerDigits);
      if (!IsOwnerTag(owner)) return false;
      out.Owner = owner;
      i += 2 + kOwnerDigits;
    }
  }
  std::string_view rest = name.substr(i);
  if (rest == ".save.tmp" && out.Tagged && out.Owner.empty()) out.Save = true;
  else if (rest != ".tmp" && ((rest != ".placing.tmp" && rest != ".away.tmp") || !out.Tagged))
    return false;
  return true;
}

// Whether the process runs (or may: a process of another user answers
// EPERM).
bool ProcessRuns(long pid) { return kill(pid_t(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

bool IsDurableTemporaryName(std::string_view name) {
  TTempName t;
  return ParseTempName(name, t);
}

std::string DurableTemporaryOwner(std::string_view name) {
  TTempName t;
  return ParseTempName(name, t) ? std::string(t.Owner) : std::string();
}

void TDurableBatch::SetOwner(std::string_view owner) {
  if (!IsOwnerTag(owner)) throw EFileOperationError("Not an owner tag: " + std::string(owner), EINVAL, "", "");
  FOwner = owner;
}

namespace {

// Whether the open file fd is the one under path (not one removed or
// replaced since it was opened).
bool IsFileUnderName(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// A lock file this user may not write (another user made it, under their
// umask) in a folder this user may: its lock is taken through a read-only
// opening, and the file replaced, locked, by one of this user's with the
// same text. EAGAIN when the file under the name changed meanwhile,
// ENOENT when there is none (the folder refused to make it).
int TakeOverLockFile(const std::string& path, int& fd) {
  int old = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (old < 0) return errno;
  if (flock(old, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    close(old);
    return e;
  }
  if (!IsFileUnderName(old, path)) {
    close(old);
    return EAGAIN;
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(old, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string temp;
  int made = -1;
  if (int e = CreateTemp(dir, path, temp, made)) {
    close(old);
    return e;
  }
  close(made);
  int e = 0;
  errno = 0;
  made = open(temp.c_str(), O_RDWR | O_CLOEXEC);
  if (made < 0 || flock(made, LOCK_EX | LOCK_NB) != 0 ||
      write(made, text.data(), text.size()) != ssize_t(text.size()) || fsync(made) != 0 ||
      rename(temp.c_str(), path.c_str()) != 0)
    e = errno ? errno : EIO;
  if (e != 0) {
    if (made >= 0) close(made);
    unlink(temp.c_str());
    close(old);
    return e;
  }
  // The new file is under the name, locked, before the old one lets go.
  close(old);
  fd = made;
  return 0;
}

}  // namespace

int TryLockFile(std::string_view fileName, int& fd) {
  fd = -1;
  const std::string path = ToNative(fileName);
  if (int e = Injected(TFileStep::Lock, path)) return e;
  // What the last attempt met: a folder that cannot make the file is not
  // a lock another export holds.
  int refused = EWOULDBLOCK;
  for (int attempt = 0; attempt < 10; ++attempt) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
      const int e = TakeOverLockFile(path, fd);
      refused = e == ENOENT ? EACCES : EWOULDBLOCK;
      if (e == EAGAIN || e == ENOENT) continue;
      return e;
    }
    if (fd < 0) return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
      close(fd);
      fd = -1;
      return e;
    }
    // A holder that removed the file before letting go leaves this lock
    // on a file no one else opens: only the one under the name counts.
    if (IsFileUnderName(fd, path)) return 0;
    close(fd);
    fd = -1;
    refused = EWOULDBLOCK;
  }
  return refused;
}

void UnlockFile(int& fd) {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
  fd = -1;
}

size_t RemoveStaleTemporaries(std::string_view dir, const TStaleTemporaries& what) {
  const std::string native = ToNative(dir);
  DIR* d = opendir(native.empty() ? "." : native.c_str());
  if (!d) return 0;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    TTempName t;
    if (!ParseTempName(e->d_name, t)) continue;
    if (!t.Save && !what.Staged) continue;
    // A batch's temporary is its journal's: one of another journal (another
    // copy of the program exporting into the same folder), or of none
    // known, may still be placed by it.
    if (!t.Save && !what.Owner.empty() && t.Owner != what.Owner) continue;
    if (t.Tagged ? !t.Ours : !what.Untagged) continue;
    if (t.Pid == long(getpid()) || ProcessRuns(t.Pid)) continue;
    if (what.Keep && what.Keep(FromNative(e->d_name))) continue;
    stale.push_back(e->d_name);
  }
  closedir(d);
  size_t removed = 0;
  for (const std::string& name : stale) {
    const std::string full = (native.empty() ? std::string(".") : native) + "/" + name;
    struct stat st;
    // Only files: a folder of that name is nobody's temporary.
    if (StepPoint("file.Sweep", full) != 0) continue;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(full.c_str()) == 0) ++removed;
  }
  return removed;
}

// ---- batches -----------------------------------------------------------------------

namespace {

// The syncs of a batch run on a few threads at once: a journalling file
// system commits syncs that wait together in one go, where one after the
// other each waits for a commit of its own. The threads touch nothing but
// the names and errnos handed to them.
struct TParallelSyncs {
  const std::vector<std::string>* Paths = nullptr;
  std::vector<int>* Errors = nullptr;
  std::atomic<size_t> Next{0};
};

void* ParallelSyncWorker(void* arg) {
  auto* work = static_cast<TParallelSyncs*>(arg);
  for (;;) {
    size_t i = work->Next.fetch_add(1);
    if (i >= work->Paths->size()) return nullptr;
    int fd = open((*work->Paths)[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      (*work->Errors)[i] = errno;
      continue;
    }
    (*work->Errors)[i] = fsync(fd) == 0 ? 0 : errno;
    close(fd);
  }
}

// Syncs the files, side by side; errors[i] gets file i's errno or 0.
void SyncSideBySide(const std::vector<std::string>& paths, std::vector<int>& errors) {
  errors.assign(paths.size(), 0);
  if (paths.empty() || gSyncsOff > 0) return;
  gSyncs += paths.size();
  TParallelSyncs work;
  work.Paths = &paths;
  work.Errors = &errors;
  // Eight measured best: fewer wait for more commits, more contend.
  constexpr size_t kMaxThreads = 8;
  std::vector<pthread_t> threads;
  for (size_t t = 1; t < std::min(paths.size(), kMaxThreads); ++t) {
    pthread_t th;
    if (pthread_create(&th, nullptr, &ParallelSyncWorker, &work) != 0) break;
    threads.push_back(th);
  }
  ParallelSyncWorker(&work);  // this thread takes its share too
  for (pthread_t th : threads) pthread_join(th, nullptr);
}

}  // namespace

TDurableBatch::~TDurableBatch() {
  if (FKeep) return;
  for (const TStaged& f : FFiles)
    if (!f.Placed && !f.Temp.empty()) unlink(f.Temp.c_str());
}

size_t TDurableBatch::Stage(std::string_view fileName, std::string_view text) {
  const std::string path = ToNative(fileName);
  std::string temp;
  int fd = -1;
  if (int e = CreateTemp(DirOf(path), path, temp, fd, false, FOwner)) Fail("Cannot create file", path, e);
  int e = WriteAll(fd, path, text.data(), text.size());
  if (e == 0) {
    int rc = close(fd);
    fd = -1;
    if (rc != 0) e = errno;
  }
  if (e != 0) {
    ::Discard(fd, temp);
    Fail("Cannot write file", path, e);
  }
  FFiles.push_back(TStaged{temp, path});
  return FFiles.size() - 1;
}

String TDurableBatch::StagedName(size_t i) const { return FromNative(FFiles.at(i).Temp); }

void TDurableBatch::Sync() {
  // Per file to sync: its index and its errno; an injected fault stands in
  // for the sync, the others go to the threads.
  std::vector<std::pair<size_t, int>> outcome;
  std::vector<std::string> real;
  std::vector<size_t> realAt;
  for (size_t i = 0; i < FFiles.size(); ++i) {
    TStaged& f = FFiles[i];
    if (f.Synced || f.Placed || f.Temp.empty()) continue;
    // Faults are asked here, on this thread, in the order of the files.
    const int e = Injected(TFileStep::Sync, f.For);
    if (e == 0) {
      real.push_back(f.Temp);
      realAt.push_back(outcome.size());
    }
    outcome.emplace_back(i, e);
  }
  std::vector<int> errors;
  SyncSideBySide(real, errors);
  for (size_t r = 0; r < real.size(); ++r) outcome[realAt[r]].second = errors[r];
  for (const auto& [i, e] : outcome) {
    if (e != 0) Fail("Cannot write file", FFiles[i].For, e);
    FFiles[i].Synced = true;
  }
}

void TDurableBatch::NoteFolder(const std::string& path) {
  const std::string dir = DirOf(path);
  if (std::find(FFoldersToSync.begin(), FFoldersToSync.end(), dir) == FFoldersToSync.end())
    FFoldersToSync.push_back(dir);
}

bool TDurableBatch::Place(size_t i, std::string_view fileName) {
  TStaged& f = FFiles.at(i);
  if (f.Placed || f.Temp.empty()) Fail("Cannot create file", ToNative(fileName), ENOENT);
  const std::string path = ToNative(fileName);
  int e = 0;
  TPlace place = PlaceNoReplace(f.Temp, path, e, true);
  if (place == TPlace::Taken) return false;
  if (place == TPlace::Failed) Fail("Cannot create file", path, e);
  f.Placed = true;
  f.For = path;
  NoteFolder(path);
  return true;
}

void TDurableBatch::Replace(size_t i, std::string_view fileName) {
  TStaged& f = FFiles.at(i);
  const std::string path = ToNative(fileName);
  if (f.Placed || f.Temp.empty()) Fail("Cannot replace file", path, ENOENT);
  if (int e = Step(TFileStep::Rename, path, [&] { return rename(f.Temp.c_str(), path.c_str()); }))
    Fail("Cannot replace file", path, e);
  f.Placed = true;
  f.For = path;
  NoteFolder(path);
}

void TDurableBatch::SyncFolders() {
  std::vector<std::string> dirs = std::move(FFoldersToSync);
  FFoldersToSync.clear();
  for (const std::string& dir : dirs)
    if (int e = SyncFolder(dir)) Fail("Cannot save the folder of file", dir + "/", e);
}

void TDurableBatch::Keep(size_t i) {
  TStaged& f = FFiles.at(i);
  if (!f.Placed) f.Temp.clear();
}

void TDurableBatch::Discard(size_t i) {
  TStaged& f = FFiles.at(i);
  if (f.Placed || f.Temp.empty()) return;
  unlink(f.Temp.c_str());
  f.Temp.clear();
}

TFileLookup NativeLookUpFile(const std::string& path) {
  TFileLookup r;
  auto unknown = [&](int error, const std::string& dir) {
    r.Presence = TFilePresence::Unknown;
    r.Error = error;
    r.Folder = FromNative(dir);
    return r;
  };
  const std::string dir = DirOf(path);
  struct stat st;
  if (int e = Injected(TFileStep::LookUp, path)) return unknown(e, dir);
  if (lstat(path.c_str(), &st) == 0) {
    r.Presence = TFilePresence::Present;
    return r;
  }
  const int e = errno;
  // ENOENT also comes from a missing folder on the way: only a folder that
  // answers can say its name is not in it.
  if (e != ENOENT) return unknown(e, dir);
  struct stat ds;
  if (stat(dir.c_str(), &ds) != 0) return unknown(errno, dir);
  if (!S_ISDIR(ds.st_mode)) return unknown(ENOTDIR, dir);
  // The folder may have come back between the two looks.
  if (lstat(path.c_str(), &st) == 0) {
    r.Presence = TFilePresence::Present;
    return r;
  }
  if (errno != ENOENT) return unknown(errno, dir);
  r.Presence = TFilePresence::Absent;
  return r;
}

TFileLookup LookUpFile(std::string_view fileName) { return NativeLookUpFile(ToNative(fileName)); }

TStagedPlace PlaceStagedFile(std::string_view tempName, std::string_view fileName) {
  const std::string temp = ToNative(tempName), path = ToNative(fileName);
  const TFileLookup staged = NativeLookUpFile(temp);
  if (staged.Presence == TFilePresence::Absent) return TStagedPlace::Missing;
  if (staged.Presence == TFilePresence::Unknown) Fail("Cannot reach the folder of file", temp, staged.Error);
  struct stat ts, ps;
  if (lstat(temp.c_str(), &ts) != 0) Fail("Cannot reach the folder of file", temp, errno);
  if (lstat(path.c_str(), &ps) == 0) {
    // The link fallback stopped between its link and its unlink: the name
    // holds this very file already.
    if (ps.st_dev != ts.st_dev || ps.st_ino != ts.st_ino) return TStagedPlace::Taken;
    unlink(temp.c_str());
  } else {
    int e = 0;
    TPlace place = PlaceNoReplace(temp, path, e, true);
    if (place == TPlace::Taken) return TStagedPlace::Taken;
    if (place == TPlace::Failed) Fail("Cannot create file", path, e);
  }
  if (int e = SyncFolder(DirOf(path))) Fail("Cannot save file", path, e);
  return TStagedPlace::Placed;
}

bool StagedFileIsUnder(std::string_view tempName, std::string_view fileName) {
  struct stat ts, ps;
  return lstat(ToNative(tempName).c_str(), &ts) == 0 && lstat(ToNative(fileName).c_str(), &ps) == 0 &&
         ts.st_dev == ps.st_dev && ts.st_ino == ps.st_ino;
}

String DurablePlacingName(std::string_view tempName) {
  return FromNative(PlacingName(ToNative(tempName)));
}

String DurableTakenAwayName(std::string_view tempName) {
  return FromNative(RenamedTemp(ToNative(tempName), ".away.tmp"));
}

uint64_t DurableSyncCount() { return gSyncs; }
