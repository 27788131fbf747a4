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

// The centre's answers: the bytes are read once as an answer and as a card
// answer; every element the plug-in reads comes back as text, every number
// finite.
#include <cmath>

#include "plugin/UCardInfo.h"
#include "plugin/uYBJournal.h"

inline void FuzzYbAnswer(const uint8_t* data, size_t size) {
  String text(reinterpret_cast<const char*>(data), size);
  TYBAnswer answer(text);
  for (const char* name : {"aac001", "aac003", "ykc194", "ykb904", "ykb001", "akc087", "akc190", "x"}) {
    if (!std::isfinite(double(answer.Number(name)))) __builtin_trap();
    if (answer.Value(name) != GetOutPutXMLValue(text, name)) __builtin_trap();
  }
  TYBCard card;
  card.GetData(text);
  if (!std::isfinite(double(card.Bala())) || !std::isfinite(double(card.TSXELJ()))) __builtin_trap();
  // The one-answer cache would make the next input's path depend on this one.
  ForgetLastAnswer();
}

// The settlement journal: the bytes become the journal; it reads, or is
// moved aside with an error, and never stays unreadable in place. What
// reads saves and reads again to the same entries: the writer is
// deterministic, so the same entries write the same text.
inline void FuzzYbJournal(const uint8_t* data, size_t size) {
  String file = TYBJournal::FileName();
  WriteFileBytes(file, data, size);
  try {
    auto entries = TYBJournal::Load();
    TYBJournal::Save(entries);
    const String saved = FileExists(file) ? ReadFileText(file) : String();
    auto again = TYBJournal::Load();
    if (again.size() != entries.size()) __builtin_trap();
    TYBJournal::Save(again);
    if ((FileExists(file) ? ReadFileText(file) : String()) != saved) __builtin_trap();
  } catch (const EYBJournalError&) {
    if (FileExists(file)) __builtin_trap();
  }
  DeleteFile(file);
  for (const String& f : ListFiles(DataPath(), "YBJournal.xml.bad-*")) DeleteFile(DataPath() + PathDelim + f);
}
