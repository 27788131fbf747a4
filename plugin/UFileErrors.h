// The plug-in's own files (its settings, log, journals, the export's
// folders) in the user's words: what the system answered, and what the
// user can do about it. Every box about such a file builds its text here,
// so that a read-only or full disk reads alike wherever it is met.
#pragma once

#include <exception>

#include "platform/rtl/SysUtils.h"

// The system's reason for an errno, no end mark ("磁盘空间不足"); an errno
// without a text of its own gives its number and the system's own words.
String FileErrorReason(int AError);
// What the user can do about it, a whole sentence ("请清理磁盘空间后再试。").
String FileErrorAdvice(int AError);
// The errno a file operation failed with (EFileOperationError), else 0.
int FileErrorCode(const std::exception& AError);
// "<AWhat>“<AFile>”<AFailed>：<reason>。<advice>" for a failed file
// operation; for another failure its own message stands for the reason and
// no advice follows. AFailed says what failed ("无法写入", "无法读取").
String FileFailureText(const String& AWhat, const String& AFile, const String& AFailed,
                       const std::exception& AError);
String FileFailureText(const String& AWhat, const String& AFile, const String& AFailed, int AError);
