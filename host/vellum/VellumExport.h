// The report library stand-in's export: a detail data packet written as
// an .xlsx workbook through libxlsxwriter.
//
// The file is "<template>.xlsx" in the folder of the environment variable
// KELO_EXPORT_DIR. The template name becomes a safe file name: control
// characters, "/" and leading dots turn into "_", a blank name into
// "表格", and name and extension keep to 255 UTF-8 bytes (cut on a
// character); a name already taken gets " (2)", " (3)", ... The workbook
// is written to a temporary file in the folder and linked to its name only
// when complete, so a failed export leaves nothing behind and never
// replaces another file.
//
// The sheet holds the packet's field names in the first row (frozen) and
// one row per record. Typed fields keep their type; a text cell that reads
// as a plain number (optional "-", digits grouped by "," or not, optional
// decimals, no leading zero, at most 15 significant digits) is written as
// that number with a format of the same decimals and grouping, and a text
// that is a valid "yyyy-mm-dd" date as a date: the grid's print texts
// become numbers and dates a spreadsheet computes with. Codes such as
// "00012" and impossible dates such as "2024-02-30" stay texts.
#pragma once

#include "platform/rtl/Variant.h"

// Writes ADetail (a data packet) under ATemplate; false with a message
// (GBK) naming the file when it cannot.
bool ExportDetailToXlsx(const String& ATemplate, const Variant& ADetail, String& AError);
// The file name (UTF-8, without folder) a template name is written under
// before any " (n)" for a taken name.
std::string SafeExportFileName(const String& ATemplate);
