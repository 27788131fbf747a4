/*
 * Writes a detail data packet as an .xlsx workbook into the folder named by KELO_EXPORT_DIR. The
 * packet is decoded, written to a temporary file in that folder and then linked to the first free
 * name, so an unfinished workbook never stands under the final name. Cells are typed on the way:
 * variants by their own type, texts by whether they read as a plain number or date. Texts arrive
 * in GBK and become UTF-8 for cells and file names; error messages go back to GBK.
 */
#include "host/vellum/VellumExport.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/db/Packets.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Counted in bytes, the usual Linux limit for one name in a folder. A Chinese character takes
// three of them in UTF-8.
constexpr size_t kMaxFileBytes = 255;
const std::string kExtension = ".xlsx";

// A name cut to AMax bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& AText, size_t AMax) {
  if (AText.size() <= AMax) return AText;
  // AText[n] is the first byte to be dropped. While it is a continuation byte the cut would fall
  // inside a character, so it moves back to that character's lead byte: "表格" (6 bytes) cut to 4
  // steps from 4 to 3 and leaves "表".
  size_t n = AMax;
  while (n > 0 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
  return AText.substr(0, n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text as a spreadsheet number: see the header. ADecimals and AGrouped
// describe its format.
bool ReadPlainNumber(const std::string& s, double& AValue, Integer& ADecimals, bool& AGrouped) {
  // For example "-1,234.50" gives -1234.5 with two decimals and grouping, while "12,34", "5." and
  // "0012" stay text.
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const size_t intStart = i;
  std::string digits;
  AGrouped = false;
  // Digits since the last comma. Zero at a comma means a leading or doubled one; after the first
  // comma every group must close with exactly three.
  size_t run = 0;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == ',')) {
    if (s[i] == ',') {
      // Groups of three after a first group of one to three digits.
      if (run == 0 || run > 3 || (AGrouped && run != 3)) return false;
      AGrouped = true;
      run = 0;
    } else {
      digits += s[i];
      ++run;
    }
    ++i;
  }
  if (digits.empty() || (AGrouped && run != 3)) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;  // a code such as "0012"
  if (s[intStart] == ',') return false;
  ADecimals = 0;
  std::string fraction;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) fraction += s[i++];
    if (fraction.empty()) return false;
    ADecimals = Integer(fraction.size());
  }
  if (i != s.size()) return false;
  // More significant digits than a double keeps would change the value.
  std::string significant = digits == "0" ? fraction : digits + fraction;
  // Leading zeros do not count: "0.00123" has the fraction "00123" and three significant digits. A
  // double holds any 15 decimal digits, so an 18-digit identity number stays text. A plain zero
  // finds no such digit and passes.
  const size_t first = significant.find_first_not_of('0');
  if (first != std::string::npos && significant.size() - first > 15) return false;
  AValue = std::strtod((std::string(s[0] == '-' ? "-" : "") + digits + "." + (fraction.empty() ? "0" : fraction)).c_str(), nullptr);
  return true;
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" as a date serial (the spreadsheet
// counts days from 1899-12-30 as TDateTime does).
bool ReadPlainDate(const std::string& s, double& AValue, bool& AHasTime) {
  // The length check comes first because the fixed positions below, up to s[18], are read without
  // further bounds checks.
  if (s.size() != 10 && s.size() != 19) return false;
  auto num = [&s](size_t from, size_t n, Integer& out) {
    out = 0;
    for (size_t k = from; k < from + n; ++k) {
      if (!IsDigit(s[k])) return false;
      out = out * 10 + (s[k] - '0');
    }
    return true;
  };
  Integer y, m, d;
  if (s[4] != '-' || s[7] != '-' || !num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d)) return false;
  // The spreadsheet's own calendar starts in 1900.
  if (y < 1900) return false;
  TDateTime date;
  // Refuses days that the calendar lacks, such as 2024-02-30, which then stay text.
  if (!TryEncodeDate(Word(y), Word(m), Word(d), date)) return false;
  AHasTime = s.size() == 19;
  if (AHasTime) {
    Integer hh, mm, ss;
    if (s[10] != ' ' || s[13] != ':' || s[16] != ':' || !num(11, 2, hh) || !num(14, 2, mm) || !num(17, 2, ss))
      return false;
    TDateTime time;
    if (!TryEncodeTime(Word(hh), Word(mm), Word(ss), 0, time)) return false;
    // The time is a fraction of a day, so noon adds 0.5 to the serial.
    date += time;
  }
  AValue = date;
  return true;
}

// Writes cells into one workbook and keeps its number formats. The formats belong to the workbook,
// which the writer does not own either, so neither may be used after workbook_close.
class TWorkbookWriter {
 public:
  explicit TWorkbookWriter(lxw_workbook* AWorkbook) : FBook(AWorkbook) {}

  lxw_format* Format(const std::string& ANumFormat) {
    // One format object per format string, shared by all cells that use it; otherwise each
    // formatted cell would add another to the workbook.
    auto it = FFormats.find(ANumFormat);
    if (it != FFormats.end()) return it->second;
    lxw_format* f = workbook_add_format(FBook);
    format_set_num_format(f, ANumFormat.c_str());
    FFormats[ANumFormat] = f;
    return f;
  }

  static std::string NumberFormat(Integer ADecimals, bool AGrouped) {
    std::string f = AGrouped ? "#,##0" : "0";
    // Two decimals with grouping give "#,##0.00", so the cell shows the digits as the text had
    // them.
    if (ADecimals > 0) f += "." + std::string(size_t(ADecimals), '0');
    return f;
  }

  void WriteText(lxw_worksheet* ASheet, lxw_row_t ARow, lxw_col_t ACol, const String& AText) {
    if (AText.empty()) return;
    double v;
    Integer decimals;
    bool grouped, hasTime;
    // The number test fails on a date, since it stops at the first "-" after the year. Only text
    // that is neither reaches the string branch, where GBK has to be converted.
    if (ReadPlainNumber(AText, v, decimals, grouped)) {
      worksheet_write_number(ASheet, ARow, ACol, v, Format(NumberFormat(decimals, grouped)));
    } else if (ReadPlainDate(AText, v, hasTime)) {
      worksheet_write_number(ASheet, ARow, ACol, v, Format(hasTime ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd"));
    } else {
      worksheet_write_string(ASheet, ARow, ACol, GBKToUTF8(AText).c_str(), nullptr);
    }
  }

  void WriteValue(lxw_worksheet* ASheet, lxw_row_t ARow, lxw_col_t ACol, const Variant& AValue) {
    // Null and empty values write no cell at all, rather than a zero or an empty string.
    if (AValue.IsNull() || AValue.IsEmpty()) return;
    const TVarType t = AValue.VType();
    if (t == varDate) {
      const double d = AValue.AsDouble();
      // A whole serial has no time part and is shown as a date only; that includes a date-time at
      // exactly midnight.
      worksheet_write_number(ASheet, ARow, ACol, d, Format(d == std::floor(d) ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss"));
    } else if (t == varBoolean) {
      worksheet_write_boolean(ASheet, ARow, ACol, AValue.AsBoolean(), nullptr);
    } else if (AValue.IsOrdinal()) {
      // The format "0" shows all digits of a long integer, where the general format would switch
      // to an exponent.
      worksheet_write_number(ASheet, ARow, ACol, AValue.AsDouble(), Format("0"));
    } else if (AValue.IsNumeric()) {
      worksheet_write_number(ASheet, ARow, ACol, AValue.AsDouble(), nullptr);
    } else {
      WriteText(ASheet, ARow, ACol, AValue.AsString());
    }
  }

 private:
  lxw_workbook* FBook;
  std::map<std::string, lxw_format*> FFormats;
};

// Writes the workbook to AFile; empty on success, else why not.
std::string WriteWorkbook(const std::string& AFile, const TDataPacket& APacket) {
  lxw_workbook_options options{};
  // In this mode the library keeps only the current row in memory, so rows must be written from
  // top to bottom: the header first, then the records in order. A cell for an earlier row would be
  // lost.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(AFile.c_str(), &options);
  if (!book) return std::strerror(errno ? errno : EIO);
  TWorkbookWriter writer(book);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* header = workbook_add_format(book);
  format_set_bold(header);
  const size_t columns = APacket.Fields.size();
  // Without the check, columns - 1 would wrap round for a packet with no fields.
  if (columns > 0) worksheet_set_column(sheet, 0, lxw_col_t(columns - 1), 14, nullptr);
  for (size_t c = 0; c < columns; ++c)
    worksheet_write_string(sheet, 0, lxw_col_t(c), GBKToUTF8(APacket.Fields[c].Name).c_str(), header);
  worksheet_freeze_panes(sheet, 1, 0);
  for (size_t r = 0; r < APacket.Records.size(); ++r) {
    const auto& rec = APacket.Records[r];
    // Row 0 is the header, so record r goes to row r + 1. A record shorter than the field list
    // leaves its last cells blank; surplus values are ignored.
    for (size_t c = 0; c < columns && c < rec.size(); ++c) writer.WriteValue(sheet, lxw_row_t(r + 1), lxw_col_t(c), rec[c]);
  }
  // The file is assembled here, so a full disk may show up only now. The call frees the workbook
  // even when it fails.
  const lxw_error e = workbook_close(book);
  if (e == LXW_NO_ERROR) return std::string();
  // Saved at once, before the string work below can change errno.
  const int sys = errno;
  std::string why = lxw_strerror(e);
  if (sys) why += std::string(": ") + std::strerror(sys);
  return why;
}

String Message(const std::string& AFileUtf8, const std::string& AWhy) {
  return "无法写入导出文件 " + UTF8ToGBK(AFileUtf8) + "：" + UTF8ToGBK(AWhy);
}

}  // namespace

std::string SafeExportFileName(const String& ATemplate) {
  std::string name = GBKToUTF8(ATemplate);
  // Works on bytes after the conversion: every byte of a multi-byte UTF-8 character is 0x80 or
  // above, so only real control characters and slashes match.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') c = '_';
  // Only leading dots are replaced: "..a.b" becomes "__a.b". The name can then be neither "." nor
  // ".." nor a hidden file.
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  if (name.find_first_not_of(' ') == std::string::npos) name = reinterpret_cast<const char*>(u8"表格");
  // Leaves 250 bytes, as ".xlsx" takes five.
  return CutUtf8(name, kMaxFileBytes - kExtension.size());
}

bool ExportDetailToXlsx(const String& ATemplate, const Variant& ADetail, String& AError) {
  const char* dirEnv = std::getenv("KELO_EXPORT_DIR");
  if (!dirEnv || !*dirEnv) {
    AError = "没有导出文件夹：KELO_EXPORT_DIR 未设置";
    return false;
  }
  std::string dir = dirEnv;
  if (dir.back() != '/') dir += '/';
  const std::string base = SafeExportFileName(ATemplate);
  TDataPacket packet;
  try {
    // A null or empty detail leaves the packet without fields, and a blank workbook is still
    // exported.
    if (!ADetail.IsNull() && !ADetail.IsEmpty()) packet = DecodeDataPacket(ADetail);
  } catch (const Exception& e) {
    AError = Message(dir + base + kExtension, GBKToUTF8(e.Message()));
    return false;
  }
  // The temporary file must be in the target folder, since a hard link cannot cross file systems.
  std::string tmp = dir + ".kelo-export-XXXXXX";
  // mkstemp replaces the X's in place, so tmp holds the real name afterwards. The descriptor is
  // only closed; the workbook is written by name.
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    AError = Message(dir + base + kExtension, std::strerror(errno));
    return false;
  }
  close(fd);
  const std::string why = WriteWorkbook(tmp, packet);
  if (!why.empty()) {
    unlink(tmp.c_str());
    AError = Message(dir + base + kExtension, why);
    return false;
  }
  // A link fails on a taken name, where a rename would replace the file.
  for (Integer n = 1; n < 10000; ++n) {
    // The plain name is tried first, then "name (2)", "name (3)" and so on.
    const std::string suffix = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
    // The base is cut again for each suffix: " (2)" takes four bytes, which leaves 246 for the
    // base.
    const std::string file = dir + CutUtf8(base, kMaxFileBytes - kExtension.size() - suffix.size()) + suffix + kExtension;
    if (link(tmp.c_str(), file.c_str()) == 0) {
      // The link gave the file a second name, so removing the temporary one leaves the workbook in
      // place.
      unlink(tmp.c_str());
      return true;
    }
    if (errno != EEXIST) {
      // Kept before unlink, which may set errno itself. Only a taken name moves on to the next
      // number; any other error ends the export.
      const int e = errno;
      unlink(tmp.c_str());
      AError = Message(file, std::strerror(e));
      return false;
    }
  }
  // All 9999 names were taken; the temporary file is removed here as on the other failures.
  unlink(tmp.c_str());
  AError = Message(dir + base + kExtension, std::strerror(EEXIST));
  return false;
}
