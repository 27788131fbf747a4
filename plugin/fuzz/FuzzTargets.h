// The plug-in's reader of outside bytes under fuzzing, shared by its fuzz
// driver and the test that replays the seeds and mutates them: the data
// file tobr.DAT, which the user edits by hand.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/os/Files.h"
#include "plugin/UConfigSet.h"
#include "plugin/VmSSCOMM.h"

// The bytes become the data file; the keys the plug-in reads, and the name
// of the file's first line, read back trimmed. The file is removed again.
inline void FuzzConfigValue(const uint8_t* data, size_t size) {
  String file = DataPath() + PathDelim + "tobr.DAT";
  WriteFileBytes(file, data, size);
  String text(reinterpret_cast<const char*>(data), size);
  String firstName = text.substr(0, std::min(text.find('='), text.find('\n')));
  for (const String& key : {String("PosCode"), String("YBLog"), firstName}) {
    String v = GetConfigValue(key);
    if (Trim(v) != v) __builtin_trap();
  }
  DeleteFile(file);
}
