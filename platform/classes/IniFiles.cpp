/*
 * Parses a settings file once, in the constructor, into a flat list of entries in file order, each
 * carrying its section's name, and answers lookups from memory. Section names are also kept in a
 * list of their own, so a section without entries still exists. Value reads go through Find, a
 * linear search; ReadBool builds on ReadInteger, which converts the stored text on each call.
 */
#include "platform/classes/IniFiles.h"

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {
// Whether the last character of the line is "]": walked by character,
// since "]" may be the trail byte of a double-byte character.
bool EndsWithBracket(std::string_view line) {
  // Ends up at the start of the last character. If that is a double-byte one ending in the byte of
  // "]", last is size - 2 and the test fails.
  size_t last = 0;
  for (size_t i = 0; i < line.size(); i += GBKCharLength(line, i)) last = i;
  return !line.empty() && last == line.size() - 1 && line[last] == ']';
}
}  // namespace

TIniFile::TIniFile(const String& fileName) : FFileName(fileName) {
  if (!FileExists(fileName)) return;
  String text;
  try {
    text = ReadFileText(fileName);
  } catch (const Exception&) {
    return;  // unreadable counts as missing: every read gives its default
  }
  String section;
  bool inSection = false;
  size_t pos = 0;
  // With <=, empty text still gives one blank line, which is skipped. A last line without LF sets
  // pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == String::npos) end = text.size();
    String line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && EndsWithBracket(line)) {
      section = Trim(std::string_view(line).substr(1, line.size() - 2));
      inSection = true;
      FSections.push_back(section);
      continue;
    }
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find('=');
    if (!inSection || eq == String::npos) continue;
    FEntries.push_back(TEntry{section, Trim(std::string_view(line).substr(0, eq)),
                              Trim(std::string_view(line).substr(eq + 1))});
  }
}

const TIniFile::TEntry* TIniFile::Find(std::string_view section, std::string_view key) const {
  for (const TEntry& e : FEntries)
    if (SameText(e.Section, section) && SameText(e.Key, key)) return &e;
  return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
  for (const String& s : FSections)
    if (SameText(s, section)) return true;
  return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const { return Find(section, key) != nullptr; }

String TIniFile::ReadString(std::string_view section, std::string_view key, const String& def) const {
  const TEntry* e = Find(section, key);
  return e ? e->Value : def;
}

Integer TIniFile::ReadInteger(std::string_view section, std::string_view key, Integer def) const {
  const TEntry* e = Find(section, key);
  return e ? StrToIntDef(e->Value, def) : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}
