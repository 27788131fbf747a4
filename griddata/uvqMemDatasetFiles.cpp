// The in-memory dataset's delimited text files, its versioned binary
// stream and the holder of the stored binary data ("Data").
//
// Text file: lines of GBK text ended by CR LF. Line 1: the names of the
// fields that are neither calculated, lookup nor blob fields, in field
// order, joined by DelimiterChar (TAB by default). Every further line: one
// record, the same fields' edit texts (empty for null), joined the same
// way. Values are neither quoted nor escaped, so a value holding the
// delimiter or a line break does not read back as written.
//
// Binary stream (read only; all integers little-endian):
//   [optional] "Ver" + 8-byte double version (below 1 counts as 1);
//              without it the version is 0 and reading restarts at the
//              start position
//   int32 N, then N descriptors: int32 Size, int16 type number (1 string,
//     2 smallint, 3 integer, 4 word, 5 boolean, 6 float, 7 currency, 8 BCD,
//     9 date, 10 time, 11 date-time, 12 autoinc, 13 blob, 14 memo,
//     15 graphic, 16 formatted memo, 17 Paradox OLE, 18 dBASE OLE,
//     19 typed binary, 20 wide string, 21 large integer), int16 name
//     length (0..255, else "The data is incorrect"), name bytes (up to the
//     first zero)
//   records until the end: per descriptor one value, encoded by the type
//   of the dataset field of that name:
//     string      int32 L, L bytes of text and zero; L <= 1 is null
//     wide string int32 C; C > 0: flag byte, 2C bytes UTF-16LE; 0 is null
//     blob kinds  int32 L, L bytes
//     others      version >= 1: flag byte; then Size native bytes
//   a descriptor without a field is skipped by its type number.
// Every length is checked against what is left before use: a negative or
// oversized length, or a value cut short, ends the load as an incomplete
// record (dropped). A record that consumes no byte ends the load too.
#include <algorithm>

#include "griddata/uvqMemDataset.h"
#include "platform/classes/StringList.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"

using enum TFieldType;
using enum TDataSetState;

namespace {

// Splits a line the loader's way: pieces up to each delimiter; the rest
// is the last piece; an empty rest adds nothing.
std::vector<String> SplitLine(const String& line, char delim) {
  std::vector<String> parts;
  size_t pos = 0;
  while (true) {
    size_t d = line.find(delim, pos);
    if (d == String::npos) {
      if (pos < line.size()) parts.push_back(line.substr(pos));
      break;
    }
    parts.push_back(line.substr(pos, d - pos));
    pos = d + 1;
  }
  return parts;
}

bool TextField(TField* f) {
  return f->FieldKind() != TFieldKind::fkCalculated && f->FieldKind() != TFieldKind::fkLookup && !f->IsBlob();
}

// Bounds-checked reading over the stream's bytes.
struct ByteReader {
  const std::vector<uint8_t>& Bytes;
  size_t Pos = 0;
  size_t Left() const { return Bytes.size() - Pos; }
  bool Take(void* out, Int64 n) {
    if (n < 0 || Int64(Left()) < n) return false;
    if (n > 0) std::memcpy(out, Bytes.data() + Pos, size_t(n));
    Pos += size_t(n);
    return true;
  }
  bool Skip(Int64 n) {
    if (n < 0 || Int64(Left()) < n) return false;
    Pos += size_t(n);
    return true;
  }
  template <class T>
  bool Read(T& v) {
    return Take(&v, sizeof v);
  }
};

struct ReadField {
  String FieldName;
  TField* Field = nullptr;  // nil: unknown column
  TvqMemField* Column = nullptr;
  Integer Size = 0;
  Integer TypeNo = 0;
  bool Ignored = false;  // the first field's column, replaced by the record number
};

}  // namespace

// ---- text files -----------------------------------------------------------------

void TvqCustomMemData::SaveToTextFile(const String& fileName) {
  if (!Active()) return;
  std::vector<TField*> fields;
  for (TField* f : Fields().Items())
    if (TextField(f)) fields.push_back(f);
  String out;
  auto addLine = [&](auto get) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) out += FDelimiterChar;
      out += get(fields[i]);
    }
    out += "\r\n";
  };
  {
    DisableControls();
    Finally enable{[&] { EnableControls(); }};
    TBookmark bm = Bookmark();
    addLine([](TField* f) { return f->FieldName(); });
    First();
    while (!Eof()) {
      addLine([](TField* f) { return f->Text(); });
      Next();
    }
    if (!bm.empty() && BookmarkValid(bm)) GotoBookmark(bm);
  }
  WriteFileText(fileName, out);
}

void TvqCustomMemData::LoadFromTextFile(const String& fileName) {
  String text = ReadFileText(fileName);
  TOwned<TStringList> lines = MakeOwned<TStringList>();
  lines->SetText(text);
  if (lines->Count() == 0) return;
  FLoadFlag = true;
  DisableControls();
  // Every way out leaves the dataset browsing, its controls enabled and
  // its records sorted: a failed line cancels only its own record.
  auto finish = [&] {
    if (State() == dsEdit || State() == dsInsert) {
      try {
        Cancel();
      } catch (...) {
      }
    }
    FLoadFlag = false;
    try {
      if (Active()) {
        First();
        MakeSort();
      }
    } catch (...) {
      EnableControls();
      throw;
    }
    EnableControls();
  };
  try {
    Close();
    Open();
    std::vector<String> names = SplitLine(lines->Get(0), FDelimiterChar);
    std::vector<TField*> map;
    for (const String& n : names) {
      TField* f = FindField(n);
      map.push_back(f && TextField(f) ? f : nullptr);
    }
    for (Integer i = 1; i < lines->Count(); ++i) {
      std::vector<String> parts = SplitLine(lines->Get(i), FDelimiterChar);
      Append();
      // Pieces beyond the header's names have no column and are ignored.
      for (size_t k = 0; k < parts.size() && k < map.size(); ++k)
        if (map[k] && !parts[k].empty()) map[k]->SetEditText(parts[k]);
      Post();
    }
  } catch (...) {
    try {
      finish();
    } catch (...) {
    }
    throw;
  }
  finish();
}

// ---- binary stream -----------------------------------------------------------------

void TvqCustomMemData::AppendLoadedRecord(uint8_t* values, uint64_t* blobs) {
  FData->Values().push_back(values);
  FBookMarks.push_back(++FLastBookmark);
  if (BlobFieldCount() > 0) FBlobList.push_back(blobs);
}

void TvqCustomMemData::EndLoad() {
  FLoadFlag = false;
  FillBookMarks();
  if (!Active()) return;
  MakeSort();
  UpdateFilters();
  if (!FIsFiltered) First();
  Resync({});
  Refresh();
}

void TvqCustomMemData::LoadFromStream(TStream& stream) {
  std::vector<uint8_t> bytes(size_t(stream.Remaining()));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), Int64(bytes.size()));
  DisableControls();
  Finally enable{[&] { EnableControls(); }};
  FLoadFlag = true;
  try {
    Close();
    Open();
    FLoadFlag = true;
  } catch (...) {
    FLoadFlag = false;
    throw;
  }
  try {
    ByteReader r{bytes};
    double version = 0;
    if (r.Left() >= 3 && std::memcmp(bytes.data(), "Ver", 3) == 0) {
      r.Pos = 3;
      double v;
      if (!r.Read(v)) {
        EndLoad();
        return;
      }
      version = v >= 1 ? v : 1;
    }
    int32_t count = 0;
    std::vector<ReadField> descs;
    // Descriptors that cannot all be read leave no record to read.
    bool readable = r.Read(count);
    for (int32_t i = 0; readable && i < count; ++i) {
      int32_t size;
      int16_t typeNo, nameLen;
      char name[256];
      readable = r.Read(size) && r.Read(typeNo) && r.Read(nameLen);
      if (readable && (nameLen < 0 || nameLen > 255)) throw Exception("The data is incorrect");
      readable = readable && r.Take(name, nameLen);
      if (!readable) break;
      ReadField d;
      d.FieldName.assign(name, strnlen(name, size_t(nameLen)));
      d.Size = size;
      d.TypeNo = typeNo;
      d.Field = FindField(d.FieldName);
      if (d.Field && !d.Field->IsBlob()) {
        d.Column = FData->IndexOf(d.Field);
        if (!d.Column) d.Field = nullptr;
      }
      descs.push_back(std::move(d));
    }
    // The record number goes into the first field when it is a 4-byte integer.
    TvqMemField* recNoColumn = nullptr;
    if (FieldCount() > 0) {
      TField* first = Fields().Fields(0);
      TvqMemField* col = FData->IndexOf(first);
      if (col && (col->DataType() == ftInteger || col->DataType() == ftAutoInc)) recNoColumn = col;
    }
    for (ReadField& d : descs)
      if (recNoColumn && d.Column == recNoColumn) d.Ignored = true;
    bool v1 = version >= 1;
    std::vector<uint8_t> tmp;
    while (readable && !descs.empty() && r.Left() > 0) {
      size_t start = r.Pos;
      uint8_t* values = FData->NewRecord();
      uint64_t* blobs = nullptr;
      bool complete = true;
      auto fail = [&] {
        complete = false;
        return false;
      };
      for (ReadField& d : descs) {
        TField* f = d.Field;
        TFieldType t = f ? f->DataType() : ftUnknown;
        if (!f) {
          // Unknown column: skip by its type number.
          int tn = d.TypeNo;
          if (tn == 1 || (tn >= 13 && tn <= 19)) {
            int32_t L;
            if (!r.Read(L) || !r.Skip(L)) { fail(); break; }
          } else if (tn == 20) {
            int32_t C;
            if (!r.Read(C) || C < 0 || (C > 0 && !r.Skip(1 + 2 * Int64(C)))) { fail(); break; }
          } else {
            if ((v1 && !r.Skip(1)) || !r.Skip(d.Size)) { fail(); break; }
          }
          continue;
        }
        if (f->IsBlob()) {
          int32_t L;
          if (!r.Read(L) || L < 0 || Int64(r.Left()) < L) { fail(); break; }
          String data(reinterpret_cast<const char*>(bytes.data() + r.Pos), size_t(L));
          r.Pos += size_t(L);
          if (!data.empty()) {
            if (!blobs) {
              blobs = static_cast<uint64_t*>(std::calloc(size_t(BlobFieldCount()), sizeof(uint64_t)));
              if (!blobs) throw std::bad_alloc();
            }
            Handles().Free(blobs[f->Offset()]);
            blobs[f->Offset()] = Handles().NewBlob(std::move(data));
          }
          continue;
        }
        TvqMemField* col = d.Column;
        uint8_t* cell = values + col->OffSet();
        if (t == ftString || t == ftFixedChar) {
          int32_t L;
          if (!r.Read(L) || L < 0 || Int64(r.Left()) < L) { fail(); break; }
          const char* text = reinterpret_cast<const char*>(bytes.data() + r.Pos);
          size_t len = strnlen(text, size_t(L));
          r.Pos += size_t(L);
          if (L > 1 && !d.Ignored) {
            size_t n = std::min(len, size_t(f->Size()));
            std::memset(cell + 1, 0, size_t(col->DataSize()));
            std::memcpy(cell + 1, text, n);
            cell[0] = 1;
          }
        } else if (t == ftWideString) {
          int32_t C;
          if (!r.Read(C) || C < 0) { fail(); break; }
          if (C > 0) {
            uint8_t flag;
            if (!r.Read(flag) || Int64(r.Left()) < 2 * Int64(C)) { fail(); break; }
            WideString w(size_t(C), u'\0');
            std::memcpy(w.data(), bytes.data() + r.Pos, size_t(C) * 2);
            r.Pos += size_t(C) * 2;
            if (flag && !d.Ignored) {
              if (cell[0]) Handles().Free(LoadNative<uint64_t>(cell + 1));
              StoreNative<uint64_t>(cell + 1, Handles().NewWide(std::move(w)));
              cell[0] = 1;
            }
          }
        } else {
          uint8_t flag = 1;
          if (v1 && !r.Read(flag)) { fail(); break; }
          if (d.Size < 0 || Int64(r.Left()) < d.Size) { fail(); break; }
          tmp.assign(size_t(std::max(d.Size, col->DataSize())), 0);
          r.Take(tmp.data(), d.Size);
          if (flag && !d.Ignored) {
            std::memcpy(cell + 1, tmp.data(), size_t(col->DataSize()));
            cell[0] = 1;
          }
        }
      }
      if (!complete || r.Pos == start) {
        FData->FreeRecord(values);
        if (blobs) {
          FinalizeBlobData(blobs);
          std::free(blobs);
        }
        break;
      }
      if (recNoColumn) {
        StoreNative<int32_t>(values + recNoColumn->ValueOffSet(), FData->RecordCount() + 1);
        values[recNoColumn->OffSet()] = 1;
      }
      AppendLoadedRecord(values, blobs);
    }
  } catch (...) {
    try {
      EndLoad();
    } catch (...) {
    }
    throw;
  }
  EndLoad();
}

// ---- stored data ------------------------------------------------------------------

TvqMemPersistent::TvqMemPersistent(TvqCustomMemData* ds) : FStream(MakeOwned<TMemoryStream>()), FMemData(ds) {}

TvqMemPersistent::~TvqMemPersistent() = default;

void TvqMemPersistent::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TvqMemPersistent*>(source)) {
    FOption = s->FOption;
    FStream->Data() = s->FStream->Data();
    FStream->SetPosition(0);
    return;
  }
  TPersistent::Assign(source);
}

void TvqMemPersistent::LoadData() {
  if (!HasData() || FIsLoadFromPersistent) return;
  FIsLoadFromPersistent = true;
  Finally done{[&] { FIsLoadFromPersistent = false; }};
  FStream->SetPosition(0);
  FMemData->LoadFromStream(*FStream);
}

void TvqMemPersistent::ReadData(TStream& stream) {
  FStream->Clear();
  if (stream.Remaining() > 0) FStream->CopyFrom(stream, stream.Remaining());
  FStream->SetPosition(0);
}

void TvqMemPersistent::WriteData(TStream& stream) {
  if (FStream->Size() > 0) stream.WriteBuffer(FStream->Memory(), FStream->Size());
}

void TvqMemPersistent::DefineProperties(std::vector<TStreamProperty>& properties, const String& prefix) {
  static const char* const kOptions[] = {"poNone", "poActive", "poLoad"};
  if (FOption != TvqMemPersistentOption::poActive)
    properties.push_back({prefix + "Option", TStreamValue::Ident(kOptions[int(FOption)])});
  if (HasData()) properties.push_back({prefix + "Data", TStreamValue::Binary(FStream->Data())});
}

bool TvqMemPersistent::ReadProperty(const String& name, const TStreamValue& value) {
  if (SameText(name, "Data") && value.Kind == vaBinary) {
    FStream->Clear();
    if (!value.Bytes.empty()) FStream->WriteBuffer(value.Bytes.data(), Int64(value.Bytes.size()));
    FStream->SetPosition(0);
    return true;
  }
  if (SameText(name, "Option") && value.Kind == vaIdent) {
    if (SameText(value.Str, "poNone"))
      FOption = TvqMemPersistentOption::poNone;
    else if (SameText(value.Str, "poLoad"))
      FOption = TvqMemPersistentOption::poLoad;
    else if (SameText(value.Str, "poActive"))
      FOption = TvqMemPersistentOption::poActive;
    else
      throw EReadError("Invalid property value");
    return true;
  }
  return false;
}
