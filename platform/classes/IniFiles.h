// TIniFile: reads the original's "name=value" settings files with
// [sections] (gdSystem.ini and the like).
//
// Reproduced: section and key names compare ASCII case-insensitively; a
// missing file, section or key gives the caller's default; a Boolean is
// read as an integer (0 is False, anything else True) and a value that is
// no integer gives the default. The file is read whole when the object is
// made; later reads do not look at the disk again. Writing is left out:
// nothing in the system writes these files.
//
// Format: lines separated by CR LF or LF; "[name]" starts a section; in a
// section, "key=value" (the key and the value trimmed of blanks); lines
// starting with ";" and lines without "=" are ignored; the first of two
// equal keys in a section wins.
#pragma once

#include <vector>

#include "platform/classes/Classes.h"

class TIniFile : public TObject {
 public:
  explicit TIniFile(const String& fileName);

  const String& FileName() const { return FFileName; }
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  String ReadString(std::string_view section, std::string_view key, const String& def) const;
  Integer ReadInteger(std::string_view section, std::string_view key, Integer def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

 private:
  struct TEntry {
    String Section, Key, Value;
  };
  const TEntry* Find(std::string_view section, std::string_view key) const;

  String FFileName;
  std::vector<TEntry> FEntries;
  std::vector<String> FSections;
};
