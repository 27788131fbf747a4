// The platform's readers of outside bytes under fuzzing, shared by the fuzz
// drivers and the tests that replay the seeds and mutate them. Each feeds
// bytes to one reader, accepts only the errors that reader documents for
// bad input, and checks what it promises for good input (what was read
// writes back and reads again the same; a failed load leaves the object as
// it was). Anything else escapes, and a crash or sanitizer report ends the
// run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/ComponentStream.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "platform/xml/XMLDoc.h"

namespace platformfuzz {

inline std::vector<uint8_t> Image(const TStreamComponent& c) {
  TMemoryStream ms;
  WriteComponentImage(ms, c);
  return ms.Data();
}

inline TStreamComponent ReadImage(const std::vector<uint8_t>& bytes) {
  TMemoryStream ms;
  ms.Data() = bytes;
  return ReadComponentImage(ms);
}

// A temporary file of this process holding the bytes, removed on scope exit.
struct TTempFile {
  String Name;
  TTempFile(const char* tag, const uint8_t* data, size_t size)
      : Name(IncludeTrailingPathDelimiter(GetTempDir()) + "kelo_fuzz_" + tag + "_" + std::to_string(getpid())) {
    WriteFileBytes(Name, data, size);
  }
  ~TTempFile() { DeleteFile(Name); }
};

}  // namespace platformfuzz

// The binary component stream: an image that reads writes back, and the
// written image reads to the same bytes again (the first write may
// normalise floats, so the second generation is compared).
inline void FuzzComponentImage(const uint8_t* data, size_t size) {
  using namespace platformfuzz;
  TStreamComponent c;
  try {
    c = ReadImage(std::vector<uint8_t>(data, data + size));
  } catch (const EReadError&) {
    return;
  }
  std::vector<uint8_t> once = Image(c);
  std::vector<uint8_t> twice = Image(ReadImage(once));
  if (once != twice) __builtin_trap();
}

inline Variant FuzzBytes(const uint8_t* data, size_t size) {
  return Variant::FromBytes(std::vector<uint8_t>(data, data + size));
}

// Data packets: what decodes encodes, and decodes to the same bytes again.
inline void FuzzDataPacket(const uint8_t* data, size_t size) {
  TDataPacket p;
  try {
    p = DecodeDataPacket(FuzzBytes(data, size));
  } catch (const EPacketError&) {
    return;
  }
  Variant once = EncodeDataPacket(p);
  Variant twice = EncodeDataPacket(DecodeDataPacket(once));
  if (once.Bytes() != twice.Bytes()) __builtin_trap();
}

inline void FuzzParamPacket(const uint8_t* data, size_t size) {
  std::vector<TPacketParam> p;
  try {
    p = DecodeParamPacket(FuzzBytes(data, size));
  } catch (const EPacketError&) {
    return;
  }
  Variant once = EncodeParamPacket(p);
  Variant twice = EncodeParamPacket(DecodeParamPacket(once));
  if (once.Bytes() != twice.Bytes()) __builtin_trap();
}

// Every value of every visible record through its field, as a grid reads
// it; a stored value its type cannot show may raise the platform's
// conversion errors, never crash.
inline void FuzzReadFields(TClientDataSet& ds) {
  int guard = 0;
  for (ds.First(); !ds.Eof() && guard++ < 100000; ds.Next()) {
    for (TField* f : ds.Fields().Items()) {
      try {
        (void)f->AsString();
        (void)f->DisplayText();
        (void)f->AsVariant();
      } catch (const EConvertError&) {
      } catch (const EDatabaseError&) {
      } catch (const EVariantError&) {
      }
    }
  }
}

// A small dataset that a refused packet must leave as it was.
inline TOwned<TClientDataSet> FuzzClientDataSetWithOneRecord() {
  TDataPacket p;
  p.Fields = {{"K", TFieldType::ftString, 4}};
  p.Records = {{Variant("k1")}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  return ds;
}

// TClientDataSet.SetData: a packet the dataset takes reads back through
// its fields, packs again (Data) and that packet loads too; a refused one
// leaves the dataset as it was. Closing frees every value.
inline void FuzzClientDataSet(const uint8_t* data, size_t size) {
  auto ds = FuzzClientDataSetWithOneRecord();
  try {
    ds->SetData(FuzzBytes(data, size));
  } catch (const Exception& e) {
    if (!dynamic_cast<const EPacketError*>(&e) && !dynamic_cast<const EDatabaseError*>(&e) &&
        !dynamic_cast<const EConvertError*>(&e) && !dynamic_cast<const EVariantError*>(&e))
      throw;
    if (!ds->Active() || ds->RecordCount() != 1 || ds->Fields(0)->AsString() != "k1") __builtin_trap();
    return;
  }
  FuzzReadFields(*ds);
  auto copy = MakeOwned<TClientDataSet>();
  copy->SetData(ds->Data());
  if (copy->RecordCount() != ds->RecordCount() || copy->FieldCount() != ds->FieldCount()) __builtin_trap();
  ds->Close();
  copy->Close();
  if (ds->Handles().LiveCount() != 0 || copy->Handles().LiveCount() != 0) __builtin_trap();
}

// A fixed dataset with a column of each kind a filter compares.
inline TOwned<TClientDataSet> FuzzFilterDataSet() {
  using enum TFieldType;
  TDataPacket p;
  p.Fields = {{"Code", ftString, 6}, {"名称", ftString, 20}, {"Price", ftFloat, 0}, {"Qty", ftInteger, 0},
              {"Day", ftDate, 0},    {"W", ftWideString, 10}, {"Ok", ftBoolean, 0}, {"Note", ftMemo, 0}};
  p.Records = {
      {Variant("A1"), Variant("阿司匹林"), Variant(12.5), Variant(int32_t(3)), Variant::FromDate(42409),
       Variant(WideString(u"wide")), Variant(true), Variant("memo")},
      {Variant("B2"), Variant("bandage"), Variant(3.0), Variant::Null(), Variant::Null(), Variant::Null(),
       Variant(false), Variant::Null()},
      {Variant("C3"), Variant("it's"), Variant::Null(), Variant(int32_t(-10)), Variant::FromDate(1),
       Variant(WideString(u"")), Variant::Null(), Variant("")},
  };
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  return ds;
}

// The filter text of a client dataset: a malformed one raises
// EDatabaseError when filtering starts; a taken one selects a subset of
// the records, and switching it off shows them all again. The first byte
// chooses the case option.
inline void FuzzClientFilter(const uint8_t* data, size_t size) {
  auto ds = FuzzFilterDataSet();
  if (size > 0 && (data[0] & 1)) ds->SetFilterOptions(TFilterOptions{TFilterOption::foCaseInsensitive});
  String text(reinterpret_cast<const char*>(data), size);
  if (size > 0) text.erase(0, 1);
  try {
    ds->SetFilter(text);
    ds->SetFiltered(true);
  } catch (const EDatabaseError&) {
    ds->SetFiltered(false);
    if (ds->RecordCount() != 3) __builtin_trap();
    return;
  }
  if (ds->RecordCount() > 3) __builtin_trap();
  FuzzReadFields(*ds);
  ds->SetFiltered(false);
  if (ds->RecordCount() != 3) __builtin_trap();
}

// Ini files: read whole when made; then any lookup answers.
inline void FuzzIniFile(const uint8_t* data, size_t size) {
  platformfuzz::TTempFile file("ini", data, size);
  auto ini = MakeOwned<TIniFile>(file.Name);
  // Section and key names taken from the text itself, so that lookups hit.
  auto lines = MakeOwned<TStringList>();
  lines->SetText(String(reinterpret_cast<const char*>(data), size));
  String section;
  for (Integer i = 0; i < lines->Count() && i < 200; ++i) {
    String line = Trim(lines->Get(i));
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      (void)ini->SectionExists(section);
      continue;
    }
    String key = Trim(line.substr(0, line.find('=')));
    (void)ini->ValueExists(section, key);
    (void)ini->ReadString(section, key, "def");
    (void)ini->ReadInteger(section, key, -1);
    (void)ini->ReadBool(section, key, true);
  }
  (void)ini->ReadString("", "", "");
}

// String lists: text, comma and delimited text, names and values, sorting.
// A list's CommaText reads back into the same items.
inline void FuzzStringList(const uint8_t* data, size_t size) {
  String text(reinterpret_cast<const char*>(data), size);
  auto l = MakeOwned<TStringList>();
  l->SetText(text);
  for (Integer i = 0; i < l->Count() && i < 200; ++i) {
    String name = l->Names(i);
    (void)l->Values(name);
    (void)l->IndexOfName(name);
  }
  auto check = [&](TStringList& list) {
    auto back = MakeOwned<TStringList>();
    back->SetCommaText(list.CommaText());
    if (back->Count() != list.Count()) __builtin_trap();
    for (Integer i = 0; i < list.Count(); ++i)
      if (back->Get(i) != list.Get(i)) __builtin_trap();
  };
  check(*l);
  l->SetCommaText(text);
  check(*l);
  l->Delimiter = ';';
  l->QuoteChar = '\'';
  l->SetDelimitedText(text);
  l->SetSorted(true);
  String probe;
  Integer at;
  for (Integer i = 0; i < l->Count() && i < 200; ++i)
    if (!l->Find(l->Get(i), at)) __builtin_trap();
  (void)l->Find(probe, at);
  auto back = MakeOwned<TStringList>();
  back->SetText(l->Text());
}

// The XML document: malformed text raises EDOMParseError; a loaded
// document walks, its text reloads, and saving it again gives the same.
inline void FuzzXMLDocument(const uint8_t* data, size_t size) {
  // A file is read in its declared encoding; the same bytes as a text are
  // GBK whatever they declare.
  {
    platformfuzz::TTempFile file("xml", data, size);
    auto fromFile = NewXMLDocument();
    try {
      fromFile->LoadFromFile(file.Name);
      (void)fromFile->DocumentElement();
    } catch (const EDOMParseError&) {
    }
  }
  auto doc = NewXMLDocument();
  try {
    doc->LoadFromXML(String(reinterpret_cast<const char*>(data), size));
  } catch (const EDOMParseError&) {
    return;
  }
  struct Walk {
    static void Node(const ComPtr<IXMLNode>& n, int depth) {
      if (!n || depth > 64) return;
      (void)n->NodeName();
      try {
        (void)n->Text();
        (void)n->NodeValue();
      } catch (const EXMLDocError&) {
      } catch (const EConvertError&) {
      }
      for (Integer i = 0; i < n->ChildCount() && i < 100; ++i) Node(n->ChildNode(i), depth + 1);
    }
  };
  Walk::Node(doc->DocumentElement(), 0);
  String once;
  try {
    once = doc->XML();
  } catch (const EXMLDocError&) {
    // Declared in an encoding that cannot be handed out as GBK text.
    return;
  }
  auto again = NewXMLDocument();
  again->LoadFromXML(once);
  if (again->XML() != once) __builtin_trap();
}
