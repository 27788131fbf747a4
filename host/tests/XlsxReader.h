// Reads an .xlsx workbook back with a reader other than the one that wrote
// it (openpyxl, through the system's python3), cell by cell: its kind
// ("n" number, "d" date, "s" text, "b" Boolean), its value as the reader
// prints it and its number format; plus the frozen cell of the sheet.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include <map>
#include <string>
#include <utility>

struct TXlsxCell {
  std::string Kind, Value, Format;
};

struct TXlsxSheet {
  bool Read = false;
  std::string Error;
  std::string Frozen;
  std::map<std::pair<int, int>, TXlsxCell> Cells;  // (row, column) from 1
  const TXlsxCell* At(int ARow, int ACol) const {
    auto it = Cells.find({ARow, ACol});
    return it == Cells.end() ? nullptr : &it->second;
  }
  // Every row's text as the reader sees it (rows and columns from 1).
  int Rows() const {
    int n = 0;
    for (const auto& [k, v] : Cells) n = std::max(n, k.first);
    return n;
  }
};

inline TXlsxSheet ReadXlsx(const std::string& AFileUtf8) {
  // Fields are separated by a unit separator, records by a record
  // separator: cell texts may hold tabs and breaks.
  static const char* script =
      "import sys, datetime, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb.worksheets[0]\n"
      "out = [str(ws.freeze_panes)]\n"
      "for row in ws.iter_rows():\n"
      "  for c in row:\n"
      "    v = c.value\n"
      "    if v is None: continue\n"
      "    if isinstance(v, bool): k, t = 'b', str(v)\n"
      "    elif isinstance(v, datetime.datetime): k, t = 'd', v.isoformat(sep=' ')\n"
      "    elif isinstance(v, (int, float)): k, t = 'n', repr(float(v))\n"
      "    else: k, t = 's', str(v)\n"
      "    out.append('\\x1f'.join([str(c.row), str(c.column), k, t, str(c.number_format)]))\n"
      "sys.stdout.buffer.write('\\x1e'.join(out).encode('utf-8'))\n";
  TXlsxSheet sheet;
  char scriptFile[] = "/tmp/kelo_xlsx_reader_XXXXXX";
  const int fd = mkstemp(scriptFile);
  if (fd < 0) return sheet;
  const bool written = write(fd, script, strlen(script)) == ssize_t(strlen(script));
  close(fd);
  std::string quoted = "'";
  for (char c : AFileUtf8) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string cmd = "/usr/bin/python3 " + std::string(scriptFile) + " " + quoted + " 2>&1";
  FILE* p = written ? popen(cmd.c_str(), "r") : nullptr;
  if (!p) {
    unlink(scriptFile);
    return sheet;
  }
  std::string text;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int rc = pclose(p);
  unlink(scriptFile);
  if (rc != 0) {
    sheet.Error = text;
    return sheet;
  }
  sheet.Read = true;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    size_t end = text.find('\x1e', start);
    if (end == std::string::npos) end = text.size();
    std::string rec = text.substr(start, end - start);
    if (first) {
      sheet.Frozen = rec;
      first = false;
    } else if (!rec.empty()) {
      std::string f[5];
      size_t s = 0;
      for (int i = 0; i < 5; ++i) {
        size_t e = i < 4 ? rec.find('\x1f', s) : rec.size();
        if (e == std::string::npos) e = rec.size();
        f[i] = rec.substr(s, e - s);
        s = e + 1;
      }
      sheet.Cells[{std::stoi(f[0]), std::stoi(f[1])}] = {f[2], f[3], f[4]};
    }
    start = end + 1;
  }
  return sheet;
}
