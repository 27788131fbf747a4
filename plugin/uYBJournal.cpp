/*
 * Keeps unfinished settlements and reversals in one XML file that is always read and written as a
 * whole. Load turns the file into entries through ParseJournal; Save builds a complete document
 * and hands it to WriteSynced. Put, Remove and Find hold no state between calls and start from a
 * fresh Load, so an unreadable journal stops them with EYBJournalError before they change or
 * return anything.
 */
#include "plugin/uYBJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/xml/XMLDoc.h"
#include "plugin/UFileErrors.h"
#include "plugin/VmSSCOMM.h"

// Stages match exactly, whereas Value finds its names without regard to Latin case.
bool TYBJournalEntry::HasStage(const String& stage) const {
  for (const String& s : Stages)
    if (s == stage) return true;
  return false;
}

void TYBJournalEntry::AddStage(const String& stage) {
  if (!HasStage(stage)) Stages.push_back(stage);
}

void TYBJournalEntry::DropStage(const String& stage) { std::erase(Stages, stage); }

// The first match wins. A missing name gives the same empty string as a stored empty text, and a
// refused number is not reported here; Damaged tells of that.
String TYBJournalEntry::Value(const String& name) const {
  for (const TYBJournalValue& v : Values)
    if (SameText(v.Name, name)) return VarToStr(v.Value);
  return String();
}

bool TYBJournalEntry::Damaged() const {
  for (const TYBJournalValue& v : Values)
    if (v.Refused) return true;
  return false;
}

String TYBJournalEntry::DamagedValues() const {
  String out;
  for (const TYBJournalValue& v : Values)
    if (v.Refused) out += (out.empty() ? "" : "、") + v.Name + "=" + v.RefusedText;
  return out;
}

String TYBJournal::FileName() { return DataPath() + PathDelim + "YBJournal.xml"; }

namespace {

// For required elements: a missing one throws, which ends the whole parse and makes Load set the
// file aside. An element that is present but empty passes. Optional elements go through FindNode
// directly.
String JournalChild(IXMLNode* node, const char* name) {
  ComPtr<IXMLNode> c = node->FindNode(name);
  if (!c) throw EYBJournalError(String("缺少元素") + name);
  return c->Text();
}

// A number of the journal: an optional sign, digits with at most one ".",
// an optional exponent; read straight into a double (correctly rounded)
// and taken only when finite and not lost to underflow. False for anything
// else, "INF" and "NAN" included.
bool JournalNumber(const String& text, double& value) {
  std::string_view t(text);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    // from_chars accepts a leading minus but no plus, so either sign is taken off here and a minus
    // is put back at the end.
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." alone
  // fails.
  size_t i = 0, digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return false;
  }
  // Leftover characters refuse the text: "1.2.3" stops at its second point, "12a" at the letter.
  if (i != t.size()) return false;
  double v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The scan above checks only the form. "1e400" and "1e-400" get through it and are refused here,
  // since from_chars reports them as out of range.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

// The shortest text that reads back to the same double; "" for a number
// that is not finite.
String JournalNumberText(double v) {
  if (!std::isfinite(v)) return String();
  char buf[64];
  // Without a precision argument to_chars picks the shortest round-trip form, which for a double
  // fits well within 64 characters. It may write an exponent with a sign, such as "1e+23", which
  // JournalNumber accepts.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return String(buf, res.ptr);
}

// Unlike a bad number among the values, a bad id throws and so condemns the whole journal.
Integer JournalInt(const String& text) {
  Integer v = 0;
  if (!TryStrToInt(text, v)) throw EYBJournalError("不是数字：" + text);
  return v;
}

std::vector<TYBJournalEntry> ParseJournal(const String& xml) {
  std::vector<TYBJournalEntry> out;
  ComPtr<IXMLDocument> doc = NewXMLDocument();
  doc->LoadFromXML(xml);
  ComPtr<IXMLNode> root = doc->DocumentElement();
  if (!root || root->NodeName() != "journal") throw EYBJournalError("缺少根元素journal");
  for (Integer i = 0; i < root->ChildCount(); ++i) {
    ComPtr<IXMLNode> e = root->ChildNode(i);
    TYBJournalEntry entry;
    entry.Kind = JournalChild(e.Get(), "kind");
    if (entry.Kind != "settle" && entry.Kind != "reback") throw EYBJournalError("未知的记录类别" + entry.Kind);
    entry.SettleID = JournalChild(e.Get(), "settleid");
    entry.BillID = JournalInt(JournalChild(e.Get(), "billid"));
    entry.SSID = JournalInt(JournalChild(e.Get(), "ssid"));
    if (ComPtr<IXMLNode> code = e->FindNode("billcode")) entry.BillCode = code->Text();
    ComPtr<IXMLNode> stages = e->FindNode("stages");
    // Testing stages in the loop condition makes a missing element read as no stages; values below
    // works the same way.
    for (Integer k = 0; stages && k < stages->ChildCount(); ++k) entry.Stages.push_back(stages->ChildNode(k)->Text());
    ComPtr<IXMLNode> values = e->FindNode("values");
    for (Integer k = 0; values && k < values->ChildCount(); ++k) {
      ComPtr<IXMLNode> v = values->ChildNode(k);
      TYBJournalValue value;
      value.Name = JournalChild(v.Get(), "name");
      String text = JournalChild(v.Get(), "text");
      // Any type other than "n" is read as text.
      if (JournalChild(v.Get(), "type") == "n") {
        double x = 0;
        if (JournalNumber(text, x)) {
          value.Value = Variant(x);
        } else {
          value.Refused = true;
          value.RefusedText = text;
        }
      } else {
        value.Value = Variant(text);
      }
      entry.Values.push_back(std::move(value));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Whole and synced: a temporary beside the journal, synced, renamed over
// it, the folder synced.
void WriteSynced(const String& fileName, const String& text) {
  if (int err = ReplaceFileSynced(fileName, text))
    throw EYBJournalError(FileFailureText("医保结算日志", fileName, "无法写入", err));
}

// What the cashier can do about a journal that cannot be read: the
// settlement numbers its text still shows are named (an unfinished one
// may have charged a patient), with the ways to check and cancel them.
String DamagedJournalCheck(const String& text) {
  std::vector<String> named;
  const String open = "<settleid>";
  // Searches the raw text, since the XML could not be parsed, and stops after ten different
  // numbers.
  for (size_t at = text.find(open); at != String::npos && named.size() < 10; at = text.find(open, at + 1)) {
    size_t from = at + open.size(), to = from;
    // The cast matters: isalnum is undefined for negative char values, which bytes of non-ASCII
    // text can be.
    while (to < text.size() && to - from < 40 &&
           (std::isalnum(static_cast<unsigned char>(text[to])) || text[to] == '-' || text[to] == '_'))
      ++to;
    // Only a number closed directly by "<" counts. A file cut off after "<settleid>12" names
    // nothing, as the 12 may be incomplete; a number longer than 40 characters is dropped too.
    if (to == from || to >= text.size() || text[to] != '<') continue;
    const String number = text.substr(from, to - from);
    // A settlement and its reversal can carry the same number, which is listed once.
    bool seen = false;
    for (const String& n : named) seen |= n == number;
    if (!seen) named.push_back(number);
  }
  if (named.empty()) return "请对照医保中心的结算记录核对其中尚未完成的结算。";
  String list;
  for (const String& n : named) list += (list.empty() ? "" : "、") + n;
  return "其中可以辨认的医保结算号：" + list +
         "。请在“结算信息查询”中下载参保人的结算记录核对这些结算：医保中心已结算而没有零售单的，请在“取消结算”中选择“医保结算号”，输入结算号查找并取消此结算。";
}

}  // namespace

std::vector<TYBJournalEntry> TYBJournal::Load() {
  String file = FileName();
  // No file means no entries, matching Save, which deletes the file when the list is empty.
  if (!FileExists(file)) return {};
  String text;
  try {
    text = ReadFileText(file);
  } catch (const Exception& e) {
    // Not read at all: the file stays as it is for the next try.
    throw EYBJournalError("医保结算日志“" + file + "”无法读取（" + e.Message() + "）。请检查该文件的权限和所在的磁盘后再试。");
  }
  try {
    return ParseJournal(text);
  } catch (const Exception& e) {
    // Two journals damaged within one second each get a name of their
    // own: the time, then a counter.
    const String stamp = file + ".bad-" + FormatDateTime("yyyymmddhhnnss", Now());
    const String check = DamagedJournalCheck(text);
    String aside;
    int renameError = 0;
    // The first try has no counter, the second ends in "-2", the third in "-3".
    for (Integer n = 1; n < 1000 && aside.empty(); ++n) {
      const String name = n == 1 ? stamp : stamp + "-" + IntToStr(n);
      // Cleared so that an error left by an earlier call is not reported as the cause of this one.
      errno = 0;
      if (RenameFile(file, name)) {
        aside = name;
      } else {
        renameError = errno ? errno : EIO;
        // Another name helps only if this one is taken; any other failure would repeat, so the
        // loop ends.
        if (!FileExists(name) && !DirectoryExists(name)) break;
      }
    }
    if (aside.empty())
      throw EYBJournalError(FileFailureText("医保结算日志", file, "内容已损坏，而且无法另存", renameError) + check);
    // With the file moved, the next Load finds none and returns an empty list, so this message has
    // to carry the new name and the settlement numbers.
    throw EYBJournalError("医保结算日志“" + file + "”内容已损坏，无法读出，已另存为“" + ExtractFileName(aside) + "”。" +
                          check);
  }
}

void TYBJournal::Save(const std::vector<TYBJournalEntry>& entries) {
  String file = FileName();
  if (entries.empty()) {
    if (FileExists(file) && !DeleteFile(file))
      throw EYBJournalError(FileFailureText("医保结算日志", file, "无法删除", errno));
    return;
  }
  ComPtr<IXMLDocument> doc = GetXMLDocument();
  ComPtr<IXMLNode> root = doc->AddChild("journal");
  for (const TYBJournalEntry& entry : entries) {
    ComPtr<IXMLNode> e = root->AddChild("entry");
    CreateValueToXML(e.Get(), "kind", entry.Kind);
    CreateValueToXML(e.Get(), "settleid", entry.SettleID);
    CreateValueToXML(e.Get(), "billid", IntToStr(entry.BillID));
    CreateValueToXML(e.Get(), "ssid", IntToStr(entry.SSID));
    if (!entry.BillCode.empty()) CreateValueToXML(e.Get(), "billcode", entry.BillCode);
    ComPtr<IXMLNode> stages = e->AddChild("stages");
    for (const String& s : entry.Stages) CreateValueToXML(stages.Get(), "stage", s);
    ComPtr<IXMLNode> values = e->AddChild("values");
    for (const TYBJournalValue& v : entry.Values) {
      ComPtr<IXMLNode> node = values->AddChild("value");
      CreateValueToXML(node.Get(), "name", v.Name);
      // A refused number keeps type "n", so the next Load tests it again and a corrected text
      // becomes a number.
      bool number = v.Refused || v.Value.IsNumeric();
      String text;
      if (v.Refused) {
        text = v.RefusedText;
      } else if (number) {
        text = JournalNumberText(v.Value.AsDouble());
        // Empty means NaN or infinity. Throwing here leaves the file untouched, because nothing is
        // written until the document is complete.
        if (text.empty())
          throw EYBJournalError("医保结算号" + entry.SettleID + "的" + v.Name + "不是有效的数字（" +
                                FloatToStr(Extended(v.Value.AsDouble())) + "），无法写入医保结算日志。");
      } else {
        text = VarToStr(v.Value);
      }
      CreateValueToXML(node.Get(), "type", number ? "n" : "s");
      CreateValueToXML(node.Get(), "text", text);
    }
  }
  WriteSynced(file, doc->XML());
}

// If Load throws, the entry is not recorded and the caller gets the error.
void TYBJournal::Put(const TYBJournalEntry& entry) {
  auto entries = Load();
  bool replaced = false;
  // Kind is part of the key, so a settlement and its reversal stand side by side under one number.
  for (auto& e : entries)
    if (e.Kind == entry.Kind && e.SettleID == entry.SettleID) {
      e = entry;
      replaced = true;
    }
  if (!replaced) entries.push_back(entry);
  Save(entries);
}

// Removing an entry that does not exist is no error, and removing the last one deletes the file
// through Save.
void TYBJournal::Remove(const String& kind, const String& settleID) {
  auto entries = Load();
  std::erase_if(entries, [&](const TYBJournalEntry& e) { return e.Kind == kind && e.SettleID == settleID; });
  Save(entries);
}

// Hands out a copy, so changes reach the journal only through Put. When nothing matches, entry
// keeps what the caller had in it.
bool TYBJournal::Find(const String& kind, const String& settleID, TYBJournalEntry& entry) {
  for (const auto& e : Load())
    if (e.Kind == kind && e.SettleID == settleID) {
      entry = e;
      return true;
    }
  return false;
}
