/*
 * Wraps POSIX file calls for callers that hold GBK names. Each name passes through OsName on its
 * way to the system, and names and error texts coming back pass through FromOs. Whole-file writes
 * go to NativeSaveFile, while reads and appends work on a descriptor opened here. Simple
 * operations answer a bool or -1; the read, write and append functions raise exceptions instead.
 * No state is shared between calls.
 */
#include "platform/os/Files.h"

#include "platform/os/DurableFiles.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/Encoding.h"

namespace {

String ToOs(std::string_view gbk) { return GBKToUTF8(gbk); }

// A byte from 0x80 up marks text that needs converting. The cast matters: plain char may be signed
// and would then never reach 0x80.
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

String OsName(std::string_view gbk) { return OsFileName(gbk); }
String FromOs(std::string_view utf8) { return FromOsFileName(utf8); }

}  // namespace

// Paths are usually ASCII; spare the iconv round trip then.
String OsFileName(std::string_view gbk) { return IsAscii(gbk) ? String(gbk) : ToOs(gbk); }
String FromOsFileName(std::string_view utf8) { return IsAscii(utf8) ? String(utf8) : UTF8ToGBK(utf8); }

String SysErrorMessage(int error) {
  char buf[256];
  // This strerror_r returns the text's address, which need not be buf, so only the returned
  // pointer is read.
  const char* msg = strerror_r(error, buf, sizeof buf);
  return FromOs(msg);
}

bool FileExists(std::string_view fileName) {
  struct stat st;
  // stat follows links, so a link to a regular file counts and a dangling one does not.
  return !fileName.empty() && stat(OsName(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view dir) {
  struct stat st;
  return !dir.empty() && stat(OsName(dir).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(std::string_view dir) { return mkdir(OsName(dir).c_str(), 0777) == 0; }

bool ForceDirectories(std::string_view dir) {
  String d = ExcludeTrailingPathDelimiter(dir);
  if (d.empty()) return false;
  if (DirectoryExists(d)) return true;
  String parent = ExtractFileDir(d);
  // Parents come first: for a/b/c with only a present, the call for a/b makes b before c is tried.
  // The parent != d test ends the recursion where a path is its own parent.
  if (!parent.empty() && parent != d && !ForceDirectories(parent)) return false;
  if (CreateDir(d)) return true;
  // errno tells the caller why; the check below must not overwrite it.
  int e = errno;
  if (DirectoryExists(d)) return true;  // made by someone else meanwhile
  errno = e == EEXIST ? ENOTDIR : e;    // a file stands where the folder should
  return false;
}

bool DeleteFile(std::string_view fileName) { return unlink(OsName(fileName).c_str()) == 0; }

bool RenameFile(std::string_view oldName, std::string_view newName) {
  // The original's RenameFile fails when the target exists.
  if (FileExists(newName) || DirectoryExists(newName)) return false;
  return rename(OsName(oldName).c_str(), OsName(newName).c_str()) == 0;
}

Int64 FileSize(std::string_view fileName) {
  struct stat st;
  if (stat(OsName(fileName).c_str(), &st) != 0) return -1;
  return Int64(st.st_size);
}

std::vector<uint8_t> ReadFileBytes(std::string_view fileName) {
  int fd = open(OsName(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + String(fileName) + "\". " + SysErrorMessage(errno));
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the reason is kept first.
      int e = errno;
      close(fd);
      throw EReadError("Cannot read file \"" + String(fileName) + "\". " + SysErrorMessage(e));
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  close(fd);
  return data;
}

String ReadFileText(std::string_view fileName) {
  std::vector<uint8_t> b = ReadFileBytes(fileName);
  return String(b.begin(), b.end());
}

// Writes every byte, retrying after interruptions; answers 0 or the errno.
static int WriteAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked: 4 of 10 leaves 6 for the next round.
    p += n;
    size -= size_t(n);
  }
  return 0;
}

void WriteFileBytes(std::string_view fileName, const void* data, size_t size) {
  // The durable layer's whole-file save: a temporary of its own, synced,
  // renamed over the name.
  TFileStep step = TFileStep::Create;
  const int e = NativeSaveFile(OsName(fileName), data, size, &step);
  if (e == 0) return;
  // The step that failed picks the exception: writing and syncing raise EWriteError, any other
  // step, such as creating the temporary, EFCreateError.
  if (step == TFileStep::Write || step == TFileStep::Sync || step == TFileStep::SyncFolder)
    throw EWriteError("Cannot write file \"" + String(fileName) + "\". " + SysErrorMessage(e));
  throw EFCreateError("Cannot create file \"" + String(fileName) + "\". " + SysErrorMessage(e));
}

void WriteFileText(std::string_view fileName, std::string_view text) {
  WriteFileBytes(fileName, text.data(), text.size());
}

void AppendFileText(std::string_view fileName, std::string_view text) {
  int fd = open(OsName(fileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + String(fileName) + "\". " + SysErrorMessage(errno));
  if (int e = WriteAll(fd, text.data(), text.size())) {
    close(fd);
    throw EWriteError("Cannot write file \"" + String(fileName) + "\". " + SysErrorMessage(e));
  }
  // Some file systems report a failed write only at close, so its result counts as a write error
  // too.
  if (close(fd) != 0) {
    int e = errno;
    throw EWriteError("Cannot write file \"" + String(fileName) + "\". " + SysErrorMessage(e));
  }
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Iterative '*' matching with one backtrack point, a character at a
  // time: a double-byte character is one unit for '?' and '*', and letters
  // compare as names do (its trail byte is never folded).
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    size_t nl = GBKCharLength(name, n);
    size_t ml = m < mask.size() ? GBKCharLength(mask, m) : 0;
    if (m < mask.size() && (mask[m] == '?' || SameText(mask.substr(m, ml), name.substr(n, nl)))) {
      n += nl, m += ml;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // Mismatch after a star: let the star take one more character and retry. For a.txt against
      // *.TXT, a fails against the dot, starN moves from 0 to 1, and .txt then matches to the end.
      m = starM + 1;
      starN += GBKCharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // A mask with anything but stars left over fails here: a.t does not match a.t?.
  return m == mask.size();
}

std::vector<String> ListFiles(std::string_view dir, std::string_view mask, bool wantDirs) {
  std::vector<String> out;
  DIR* d = opendir(OsName(dir).c_str());
  // A folder that cannot be opened reads the same as an empty one.
  if (!d) return out;
  String base = IncludeTrailingPathDelimiter(dir);
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    String name = FromOs(e->d_name);
    if (!MatchesMask(name, mask)) continue;
    // Asked of the file system and following links, so a link to a folder lists as a folder.
    bool isDir = DirectoryExists(base + name);
    if (isDir != wantDirs) continue;
    out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

String GetModuleFileNameOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
    char real[PATH_MAX];
    // The loader may hold a relative or linked name; realpath makes it full, and the loader's own
    // text serves when that fails.
    if (realpath(info.dli_fname, real)) return FromOs(real);
    return FromOs(info.dli_fname);
  }
  char exe[PATH_MAX];
  // readlink adds no terminator, so one byte of exe stays free for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return String();
  exe[n] = 0;
  return FromOs(exe);
}

String GetExeFileName() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return String();
  exe[n] = 0;
  return FromOs(exe);
}

String GetTempDir() {
  const char* t = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return IncludeTrailingPathDelimiter(t && *t ? FromOs(t) : String("/tmp"));
}
