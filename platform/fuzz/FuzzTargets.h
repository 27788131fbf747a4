// The platform's readers of outside bytes under fuzzing, shared by the fuzz
// drivers and the tests that replay the seeds and mutate them. Each feeds
// bytes to one reader, accepts only the errors that reader documents for
// bad input, and checks what it promises for good input (what was read
// writes back and reads again the same; a failed load leaves the object as
// it was). Anything else escapes, and a crash or sanitizer report ends the
// run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/classes/ComponentStream.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "platform/rtl/Currency.h"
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

// ---- a client dataset under an edit script -------------------------------------

namespace platformfuzz {

// The bytes of an edit script, read one at a time (0 past the end).
struct TEditScript {
  const uint8_t* P;
  size_t Left;
  uint8_t Next() {
    if (Left == 0) return 0;
    --Left;
    return *P++;
  }
  Int64 Next64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(Next()) << (8 * i);
    return Int64(v);
  }
  String Text() {
    String t;
    for (size_t n = Next() % 12; n > 0 && Left > 0; --n) t += char(Next());
    return t;
  }
};

// A value as the rows compare it, by the field's type: what a packet
// carries for a field and what its field reads must give the same text.
inline String EditCell(TFieldType t, const Variant& v) {
  using enum TFieldType;
  if (v.IsNull() || v.IsEmpty()) return "null";
  auto bits = [](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return IntToStr(Int64(b));
  };
  switch (t) {
    case ftString: case ftFixedChar: return "s" + v.AsString();
    case ftWideString: {
      const WideString w = VarToWideStr(v);
      return "w" + String(reinterpret_cast<const char*>(w.data()), w.size() * 2);
    }
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return "i" + IntToStr(v.AsInt64());
    case ftFloat: return "f" + bits(v.AsDouble());
    case ftCurrency: return "c" + IntToStr(v.AsCurrencyRaw());
    case ftBoolean: return v.AsBoolean() ? "t" : "f";
    case ftDate: case ftTime: case ftDateTime: return "d" + bits(v.AsDateTime());
    case ftBCD: case ftFMTBcd: return "b" + BcdToStr(StrToBcd(v.AsString()));
    default:
      if (v.IsByteArray()) return "y" + String(v.Bytes().begin(), v.Bytes().end());
      return "y" + v.AsString();
  }
}

using TEditRows = std::vector<std::vector<String>>;

// The rows a dataset's packet gives back, after checking that the packet
// declares sizes that cover its texts and reloads into the same packet.
inline TEditRows EditRowsOf(TClientDataSet& ds, TClientDataSet& scratch) {
  using enum TFieldType;
  const Variant data = ds.Data();
  const TDataPacket p = DecodeDataPacket(data);
  TEditRows rows;
  for (const auto& rec : p.Records) {
    std::vector<String> row;
    for (size_t f = 0; f < p.Fields.size(); ++f) {
      const TPacketField& field = p.Fields[f];
      if (field.DataType == ftString || field.DataType == ftFixedChar || field.DataType == ftWideString) {
        if (field.Size < 1) __builtin_trap();
        if (!rec[f].IsNull() && rec[f].AsString().size() > field.Size) __builtin_trap();
      }
      row.push_back(EditCell(field.DataType, rec[f]));
    }
    rows.push_back(std::move(row));
  }
  scratch.SetData(data);
  if (scratch.Data().Bytes() != data.Bytes()) __builtin_trap();
  return rows;
}

// A packet the dataset took gives back the values it holds as they came,
// where a value is of its declared field's own kind: integers (a smallint
// or word column holds no other), currency amounts, texts up to a zero
// byte, wide texts.
inline void EditCheckTaken(const Variant& data, const std::vector<TFieldType>& types, const TEditRows& rows) {
  using enum TFieldType;
  const TDataPacket p = DecodeDataPacket(data);
  if (p.Records.size() != rows.size() || p.Fields.size() != types.size()) __builtin_trap();
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t f = 0; f < types.size(); ++f) {
      const Variant& v = p.Records[r][f];
      String want;
      switch (p.Fields[f].DataType) {
        case ftSmallint: case ftWord: case ftInteger: case ftLargeint:
          if (!v.IsOrdinal()) continue;
          want = "i" + IntToStr(v.AsInt64());
          break;
        case ftCurrency:
          if (v.VType() != varCurrency) continue;
          want = "c" + IntToStr(v.AsCurrencyRaw());
          break;
        case ftString: case ftFixedChar:
          if (v.VType() != varString) continue;
          want = "s" + v.AsString().substr(0, v.AsString().find('\0'));
          break;
        case ftWideString:
          if (v.VType() != varOleStr) continue;
          want = EditCell(ftWideString, v);
          break;
        default: continue;
      }
      if (rows[r][f] != want) __builtin_trap();
    }
}

// A dataset with a field of every kind a packet carries, for inputs whose
// packet does not load.
inline Variant EditFallbackPacket() {
  using enum TFieldType;
  TDataPacket p;
  p.Fields = {{"S", ftString, 4},     {"Si", ftSmallint, 0},   {"I", ftInteger, 0},  {"W", ftWord, 0},
              {"B", ftBoolean, 0},    {"F", ftFloat, 0},       {"C", ftCurrency, 0}, {"D", ftDate, 0},
              {"T", ftTime, 0},       {"Dt", ftDateTime, 0},   {"Bl", ftBlob, 0},    {"M", ftMemo, 0},
              {"Ws", ftWideString, 3}, {"L", ftLargeint, 0},   {"Fb", ftFMTBcd, 0},  {"Bc", ftBCD, 0}};
  p.Records = {
      {Variant("ab"), Variant(int16_t(-2)), Variant(int32_t(7)), Variant(uint16_t(65535)), Variant(true), Variant(0.5),
       Variant::FromCurrencyRaw((Int64(1) << 53) + 1), Variant::FromDate(45000), Variant::FromDate(0.25),
       Variant::FromDate(45000.5), Variant("old bytes"), Variant("备注"), Variant(WideString(u"宽")),
       Variant(int64_t(1) << 40), Variant::FromFMTBcd("12.345"), Variant::FromFMTBcd("-1.5")},
  };
  p.Records.push_back(std::vector<Variant>(p.Fields.size(), Variant::Null()));
  return EncodeDataPacket(p);
}

// Sets a field of the edited record to a value the script makes for its type.
inline void EditSetField(TField* f, TEditScript& s) {
  using enum TFieldType;
  switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
      const uint8_t shift = s.Next() % 64;
      f->SetAsLargeInt(s.Next64() >> shift);
      break;
    }
    case ftFloat: case ftCurrency: {
      const uint8_t how = s.Next();
      const Int64 raw = s.Next64();
      double d;
      if (how & 1) {
        std::memcpy(&d, &raw, 8);
      } else {
        d = double(raw >> (how % 64)) / 10000.0;
      }
      f->SetAsFloat(d);
      break;
    }
    case ftBoolean: f->SetAsBoolean(s.Next() & 1); break;
    case ftDate: case ftTime: case ftDateTime: {
      const int16_t day = int16_t(s.Next() | (s.Next() << 8));
      f->SetAsDateTime(double(day) + s.Next() / 256.0);
      break;
    }
    case ftBCD: case ftFMTBcd: f->SetAsString(IntToStr(int32_t(s.Next64())) + "." + IntToStr(s.Next())); break;
    default: f->SetAsString(s.Text()); break;
  }
}

}  // namespace platformfuzz

// A client dataset loaded from a packet (a fixed one when the input's does
// not load) and edited by a script beside a plain list of its rows: go to a
// record, edit and post, insert, append, delete, edit and cancel, clear a
// field, SetData(Data()), move. After every step the dataset's packet gives
// back the rows, declares text sizes that cover its texts and reloads into
// the same packet; a value a field cannot hold is refused and changes
// nothing. Closing frees every value.
//
// Input: a 2-byte little-endian packet length, the packet, then the script:
// one byte a step (its kind), followed by what the step needs.
inline void FuzzClientEdits(const uint8_t* data, size_t size) {
  using namespace platformfuzz;
  using enum TDataSetState;
  const size_t declared = size >= 2 ? size_t(data[0] | (data[1] << 8)) : 0;
  const size_t packetSize = std::min(declared, size >= 2 ? size - 2 : 0);
  TEditScript s{data + 2 + packetSize, size >= 2 ? size - 2 - packetSize : 0};
  if (size < 2) s = {data, 0};
  auto ds = MakeOwned<TClientDataSet>();
  auto scratch = MakeOwned<TClientDataSet>();
  try {
    ds->SetData(FuzzBytes(data + 2, packetSize));
  } catch (const Exception& e) {
    if (!dynamic_cast<const EPacketError*>(&e) && !dynamic_cast<const EDatabaseError*>(&e) &&
        !dynamic_cast<const EConvertError*>(&e) && !dynamic_cast<const EVariantError*>(&e))
      throw;
  }
  const bool taken = ds->Active();
  if (!ds->Active() || ds->RecordCount() > 200) ds->SetData(EditFallbackPacket());
  std::vector<TFieldType> types;
  for (TField* f : ds->Fields().Items()) types.push_back(f->DataType());
  TEditRows rows = EditRowsOf(*ds, *scratch);
  if (taken && Integer(rows.size()) == ds->RecordCount()) EditCheckTaken(FuzzBytes(data + 2, packetSize), types, rows);
  const size_t fields = types.size();
  if (fields == 0) return;

  // The values an edit leaves in the buffer, as the rows expect them after
  // the post: a cleared field is null whatever it held; an amount the
  // buffer still shows as the record's keeps its raw amount.
  auto expected = [&](std::vector<String> row, const std::vector<int>& touched) {
    for (size_t f = 0; f < fields; ++f) {
      if (touched[f] == 0) continue;
      TField* field = ds->Fields(Integer(f));
      if (touched[f] == 2) {
        row[f] = "null";
        continue;
      }
      const Variant v = field->AsVariant();
      if (types[f] == TFieldType::ftCurrency && !v.IsNull()) {
        if (row[f] != "null" && Currency::FromScaled(StrToInt64(row[f].substr(1))).ToDouble() == v.AsDouble()) continue;
        // The field took the amount: it must be one that currency holds.
        Int64 raw = 0;
        try {
          raw = Currency(v.AsDouble()).Scaled();
        } catch (const EMathError&) {
          __builtin_trap();
        }
        if (raw == std::numeric_limits<Int64>::min()) __builtin_trap();
        row[f] = "c" + IntToStr(raw);
        continue;
      }
      row[f] = EditCell(types[f], v);
    }
    return row;
  };
  // Sets (or clears) a few fields of the edited record from the script.
  auto setFields = [&](std::vector<int>& touched, bool clear) {
    for (int n = 1 + s.Next() % 3; n > 0; --n) {
      const size_t f = s.Next() % fields;
      if (clear) {
        ds->Fields(Integer(f))->Clear();
        touched[f] = 2;
      } else {
        EditSetField(ds->Fields(Integer(f)), s);
        touched[f] = 1;
      }
    }
  };
  auto step = [&](uint8_t op) {
    const Integer count = ds->RecordCount();
    switch (op % 9) {
      case 0:
        if (count > 0) ds->SetRecNo(Integer(s.Next()) % count + 1);
        break;
      case 1: case 5: case 6: {
        if (count == 0) break;
        const size_t at = size_t(ds->RecNo() - 1);
        std::vector<int> touched(fields, 0);
        ds->Edit();
        setFields(touched, op % 9 == 6);
        if (op % 9 == 5) {
          ds->Cancel();
          break;
        }
        std::vector<String> row = expected(rows[at], touched);
        ds->Post();
        if (size_t(ds->RecNo() - 1) != at) __builtin_trap();
        rows[at] = std::move(row);
        break;
      }
      case 2: case 3: {
        std::vector<int> touched(fields, 0);
        if (op % 9 == 2)
          ds->Insert();
        else
          ds->Append();
        setFields(touched, false);
        std::vector<String> row = expected(std::vector<String>(fields, "null"), touched);
        ds->Post();
        const size_t at = size_t(ds->RecNo() - 1);
        if (op % 9 == 3 && at != rows.size()) __builtin_trap();
        if (at > rows.size()) __builtin_trap();
        rows.insert(rows.begin() + ptrdiff_t(at), std::move(row));
        break;
      }
      case 4:
        if (count == 0) break;
        rows.erase(rows.begin() + (ds->RecNo() - 1));
        ds->Delete();
        break;
      case 7: ds->SetData(ds->Data()); break;
      default:
        switch (s.Next() % 4) {
          case 0: ds->First(); break;
          case 1: ds->Next(); break;
          case 2: ds->Prior(); break;
          default: ds->Last(); break;
        }
        break;
    }
  };
  for (int steps = 0; steps < 64 && s.Left > 0; ++steps) {
    const TEditRows before = rows;
    try {
      step(s.Next());
    } catch (const Exception& e) {
      if (!dynamic_cast<const EDatabaseError*>(&e) && !dynamic_cast<const EConvertError*>(&e) &&
          !dynamic_cast<const EVariantError*>(&e) && !dynamic_cast<const EMathError*>(&e))
        throw;
      // Refused: the dataset is as it was.
      if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
      rows = before;
    }
    if (EditRowsOf(*ds, *scratch) != rows) __builtin_trap();
    if (ds->RecordCount() != Integer(rows.size())) __builtin_trap();
  }
  ds->Close();
  scratch->Close();
  if (ds->Handles().LiveCount() != 0 || scratch->Handles().LiveCount() != 0) __builtin_trap();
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
