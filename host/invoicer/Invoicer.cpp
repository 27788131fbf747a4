/*
 * Works through the import folder file by file: read, check, number, write the result, move the
 * file away, print a line. The counter file links one run to the next and is read before the first
 * file is touched. For each valid invoice the new number is on disk before the result that names
 * it, so an interruption can leave a gap in the numbers but not a repeat. A failure of one file is
 * noted for the exit code and the loop goes on; only a counter that cannot be written ends the run
 * early.
 */
#include "host/invoicer/Invoicer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/invoicer/InvoiceCheck.h"
#include "host/invoicer/ResultFile.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitMissing = 3;
constexpr const char* kCounterFile = ".fphm";

std::string Utf8(std::string_view gbk) { return GBKToUTF8(gbk); }

// The name must be longer than the extension, so a file called just ".xml" is passed over and
// InvoicerMain can cut four characters and still have a stem.
bool HasXmlExtension(const std::string& name) {
  return name.size() > 4 && SameText(std::string_view(name).substr(name.size() - 4), ".xml");
}

// The import files below root, sorted by their path below it.
std::vector<fs::path> ImportFiles(const fs::path& root, std::string& error) {
  std::vector<fs::path> files;
  // Names on disk are compared as UTF-8.
  const std::string imported = Utf8("已导入");
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code sec;
    // Tested first because is_directory and is_regular_file follow links.
    if (e.is_symlink(sec)) continue;
    if (e.is_directory(sec)) {
      // Without this, files moved away by an earlier run would be found and issued again.
      if (e.path().filename() == imported) it.disable_recursion_pending();
      continue;
    }
    if (e.is_regular_file(sec) && HasXmlExtension(e.path().filename().string())) files.push_back(e.path());
  }
  // An error ends the walk, but the files found up to then are still returned.
  if (ec) error = ec.message();
  // Directory order is unspecified; sorting fixes which file gets which number.
  std::sort(files.begin(), files.end(),
            [&](const fs::path& a, const fs::path& b) { return a.lexically_relative(root) < b.lexically_relative(root); });
  return files;
}

bool ReadAll(const fs::path& path, std::string& out, int& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close can overwrite it.
      error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  close(fd);
  return true;
}

// The last invoice number issued; false for a counter file that is no
// number (numbers must not repeat, so the run stops).
bool ReadCounter(const fs::path& file, uint32_t& last, std::string& error) {
  last = 0;
  std::string text;
  int e = 0;
  if (!ReadAll(file, text, e)) {
    // No counter file yet means nothing was issued: last stays 0 and the first number is 1.
    if (e == ENOENT) return true;
    error = file.string() + ": " + std::strerror(e);
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // At most nine digits, so the value fits uint32_t and stoul cannot throw. An empty file is
  // refused rather than read as 0, which would start the numbers over.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    error = file.string() + ": not an invoice number";
    return false;
  }
  last = uint32_t(std::stoul(text));
  return true;
}

// Replaces the counter whole: a temporary beside it, synced, renamed.
bool WriteCounter(const fs::path& file, uint32_t last, std::string& error) {
  fs::path temp = file;
  temp += ".tmp";
  std::string text = std::to_string(last) + "\n";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
  int e = errno;
  // close can report a late write error. It counts only when nothing failed before, so that the
  // first error is the one reported.
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  // rename swaps the file in one step: a reader finds either the old number or the new one, not a
  // half-written file.
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    error = file.string() + ": " + std::strerror(e);
  }
  return ok;
}

// Cuts a UTF-8 name to at most max bytes on a character boundary.
std::string CutUtf8(const std::string& s, size_t max) {
  // Also guards the loop below, which reads s[max].
  if (s.size() <= max) return s;
  // s[n] is the first byte to be dropped; while it is a continuation byte, the cut would split a
  // character. With max 255 and a three-byte character at 253 to 255, n steps back to 253.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Writes the result under the first free name "<stem>.TXT", "<stem> (2).TXT",
// ...; answers its path.
fs::path WriteResult(const fs::path& dir, const std::string& stem, const std::string& bytes) {
  for (int n = 1; n < 10000; ++n) {
    std::string suffix = n == 1 ? ".TXT" : " (" + std::to_string(n) + ").TXT";
    // A file name holds at most 255 bytes, so the stem gives way to the suffix: " (2).TXT" takes 8
    // and leaves 247.
    fs::path target = dir / (CutUtf8(stem, 255 - suffix.size()) + suffix);
    if (NativeWriteNewFile(target.string(), bytes.data(), bytes.size())) return target;
  }
  throw EFileOperationError("No free result file name for \"" + UTF8ToGBK(stem) + "\"", EEXIST,
                            UTF8ToGBK(dir.string()), UTF8ToGBK(stem));
}

struct TOptions {
  fs::path Import, Results;
  TResultEncoding Encoding = TResultEncoding::GBK;
};

// The option may stand anywhere among the words, and the last one given wins. Other words count as
// paths, so an unknown option makes too many of them and fails.
bool ParseArgs(const std::vector<std::string>& args, TOptions& o) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--result-encoding") {
      if (i + 1 >= args.size() || !ParseResultEncoding(args[i + 1], o.Encoding)) return false;
      ++i;
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.size() != 2 || paths[0].empty() || paths[1].empty()) return false;
  o.Import = paths[0];
  o.Results = paths[1];
  return true;
}

}  // namespace

int InvoicerMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TOptions o;
  if (!ParseArgs(args, o)) {
    err << "usage: kelohost invoicer IMPORT RESULTS [--result-encoding gbk|utf-8|utf-8-bom|utf-16]\n";
    return ExitUsage;
  }
  std::error_code ec;
  if (!fs::is_directory(o.Import, ec)) {
    err << "invoicer: no folder " << o.Import.string() << "\n";
    return ExitMissing;
  }
  fs::create_directories(o.Results, ec);
  // Decides by whether the folder is there, not by the error of create_directories.
  if (!fs::is_directory(o.Results, ec)) {
    err << "invoicer: cannot make the folder " << o.Results.string() << "\n";
    return ExitFailed;
  }
  const fs::path counterFile = o.Results / kCounterFile;
  uint32_t last = 0;
  std::string error;
  if (!ReadCounter(counterFile, last, error)) {
    err << "invoicer: " << error << "\n";
    return ExitFailed;
  }
  std::vector<fs::path> files = ImportFiles(o.Import, error);
  bool failed = false;
  if (!error.empty()) {
    err << "invoicer: " << o.Import.string() << ": " << error << "\n";
    // An incomplete listing does not stop the run: the files found are handled, but the exit code
    // tells of the failure.
    failed = true;
  }
  for (const fs::path& file : files) {
    std::string shown = file.lexically_relative(o.Import).string();
    std::string bytes;
    int e = 0;
    if (!ReadAll(file, bytes, e)) {
      err << "invoicer: " << shown << ": " << std::strerror(e) << "\n";
      failed = true;
      continue;
    }
    TInvoiceCheck check = CheckInvoice(bytes);
    uint32_t number = 0;
    if (check.Valid) {
      number = last + 1;
      // Written before the result. If a later step fails for this file, its number stays used:
      // after 41, a failed 42 is followed by 43.
      if (!WriteCounter(counterFile, number, error)) {
        err << "invoicer: " << error << "\n";
        // Going on without a stored number could issue it again in the next run.
        return ExitFailed;
      }
      last = number;
    } else {
      failed = true;
    }
    std::string text = ResultText(check, number);
    fs::path result;
    try {
      std::string stem = file.filename().string();
      stem.resize(stem.size() - 4);
      result = WriteResult(o.Results, stem, EncodeResult(text, o.Encoding));
      fs::path imported = file.parent_path() / Utf8("已导入");
      std::error_code mec;
      fs::create_directory(imported, mec);
      NativeMoveFileReplacing(file.string(), imported.string());
    } catch (const Exception& ex) {
      // Not imported: no result may speak for it.
      if (!result.empty()) unlink(result.c_str());
      err << "invoicer: " << shown << ": " << Utf8(ex.Message()) << "\n";
      failed = true;
      continue;
    }
    // The result line without its head and line ends.
    std::string line = text.substr(text.find("\r\n") + 2);
    line.resize(line.size() - 2);
    out << shown << ": " << Utf8(line) << " -> " << result.filename().string() << "\n";
  }
  return failed ? ExitFailed : ExitOk;
}
