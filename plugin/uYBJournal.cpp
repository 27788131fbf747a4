#include "plugin/uYBJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/xml/XMLDoc.h"
#include "plugin/VmSSCOMM.h"

bool TYBJournalEntry::HasStage(const String& stage) const {
  for (const String& s : Stages)
    if (s == stage) return true;
  return false;
}

void TYBJournalEntry::AddStage(const String& stage) {
  if (!HasStage(stage)) Stages.push_back(stage);
}

void TYBJournalEntry::DropStage(const String& stage) { std::erase(Stages, stage); }

String TYBJournalEntry::Value(const String& name) const {
  for (const TYBJournalValue& v : Values)
    if (SameText(v.Name, name)) return VarToStr(v.Value);
  return String();
}

String TYBJournal::FileName() { return DataPath() + PathDelim + "YBJournal.xml"; }

namespace {

String JournalChild(IXMLNode* node, const char* name) {
  ComPtr<IXMLNode> c = node->FindNode(name);
  if (!c) throw EYBJournalError(String("缺少元素") + name);
  return c->Text();
}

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
    ComPtr<IXMLNode> stages = e->FindNode("stages");
    for (Integer k = 0; stages && k < stages->ChildCount(); ++k) entry.Stages.push_back(stages->ChildNode(k)->Text());
    ComPtr<IXMLNode> values = e->FindNode("values");
    for (Integer k = 0; values && k < values->ChildCount(); ++k) {
      ComPtr<IXMLNode> v = values->ChildNode(k);
      TYBJournalValue value;
      value.Name = JournalChild(v.Get(), "name");
      String text = JournalChild(v.Get(), "text");
      if (JournalChild(v.Get(), "type") == "n") {
        Extended x = 0;
        if (!TryStrToFloat(text, x)) throw EYBJournalError("不是数字：" + text);
        value.Value = Variant(double(x));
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
    throw EYBJournalError("无法写入医保结算日志" + fileName + "：" + SysErrorMessage(err) + "。");
}

}  // namespace

std::vector<TYBJournalEntry> TYBJournal::Load() {
  String file = FileName();
  if (!FileExists(file)) return {};
  try {
    return ParseJournal(ReadFileText(file));
  } catch (const Exception& e) {
    String aside = file + ".bad-" + FormatDateTime("yyyymmddhhnnss", Now());
    if (!RenameFile(file, aside))
      throw EYBJournalError("医保结算日志" + file + "无法读取（" + e.Message() + "），也无法移到一边。");
    throw EYBJournalError("医保结算日志无法读取（" + e.Message() + "），已移到" + aside + "。");
  }
}

void TYBJournal::Save(const std::vector<TYBJournalEntry>& entries) {
  String file = FileName();
  if (entries.empty()) {
    if (FileExists(file) && !DeleteFile(file))
      throw EYBJournalError("无法删除医保结算日志" + file + "：" + SysErrorMessage(errno) + "。");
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
    ComPtr<IXMLNode> stages = e->AddChild("stages");
    for (const String& s : entry.Stages) CreateValueToXML(stages.Get(), "stage", s);
    ComPtr<IXMLNode> values = e->AddChild("values");
    for (const TYBJournalValue& v : entry.Values) {
      ComPtr<IXMLNode> node = values->AddChild("value");
      CreateValueToXML(node.Get(), "name", v.Name);
      bool number = v.Value.IsNumeric();
      CreateValueToXML(node.Get(), "type", number ? "n" : "s");
      CreateValueToXML(node.Get(), "text", number ? FloatToStr(Extended(v.Value.AsDouble())) : VarToStr(v.Value));
    }
  }
  WriteSynced(file, doc->XML());
}

void TYBJournal::Put(const TYBJournalEntry& entry) {
  auto entries = Load();
  bool replaced = false;
  for (auto& e : entries)
    if (e.Kind == entry.Kind && e.SettleID == entry.SettleID) {
      e = entry;
      replaced = true;
    }
  if (!replaced) entries.push_back(entry);
  Save(entries);
}

void TYBJournal::Remove(const String& kind, const String& settleID) {
  auto entries = Load();
  std::erase_if(entries, [&](const TYBJournalEntry& e) { return e.Kind == kind && e.SettleID == settleID; });
  Save(entries);
}

bool TYBJournal::Find(const String& kind, const String& settleID, TYBJournalEntry& entry) {
  for (const auto& e : Load())
    if (e.Kind == kind && e.SettleID == settleID) {
      entry = e;
      return true;
    }
  return false;
}
